/*
 * Settles what touching, flying, landing and crashing do to the car of a race and to the player's
 * coins. A contact is passed to the world that owns the actors, and onActorContact decides what
 * the car's touch sets off. Mines and lava only set the car's mDurability to 0; the wreck itself
 * is crashCar's work. Coins won go both to the user's currency and to mRunCoins, so the two must
 * be raised together. A constraint to the ground holds the car in a plane until crashCar widens
 * its limits.
 */
#include "game/worlds/cGameWorldRUX.h"

#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cActorParticle.h"
#include "game/actors/Hazards.h"
#include "game/actors/Pickups.h"
#include "game/actors/ReactiveBridges.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/cAirtimeWidget.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <LinearMath/btVector3.h>

#include <algorithm>
#include <cstdlib>

using Tesk::cActor;
using Tesk::float3;

namespace
{

constexpr float kPi = 3.14159265f;
constexpr float kSoundVolume = 0.75f;
// Statistic values of the progress blob counted here.
constexpr int kCrashStatistic = 3;
constexpr int kNitroStatistic = 8;
// The chest markers of the progress bar carry this tag plus the chest's index.
constexpr int kChestMarkerTag = 100;
constexpr float kAirLeanDelay = 0.15f;
constexpr float kAirLeanRate = 1.0f; // rad/s the pedals can pitch the car up to
constexpr float kPerfectLanding = 0.992f;

// Values count from 1 while the array counts from 0: the nitro statistic 8 lands in counters[7],
// and a value of 0 would write in front of the array. Without a user nothing is counted.
void countStatistic(int value)
{
    if (cUserData* user = cUserData::mSingleton)
        ++user->mStats.counters[value - 1];
}

void addAchievement(int key, int amount)
{
    if (cAchievementManager* achievements = cAchievementManager::mSingleton)
        achievements->addProgress(key, amount);
}

void addCoins(int amount)
{
    if (cUserData* user = cUserData::mSingleton)
        user->addCurrency(eCurrency::Coins, amount);
}

// The pickup pop: a little higher for each of five random steps.
void playPop()
{
    playSound("sounds/pop.wav", kSoundVolume, 1.0f + float(std::rand() % 5) / 12.0f);
}

int currentTrack()
{
    const cUserData* user = cUserData::mSingleton;
    return user != nullptr ? user->getCurrentTrack() : 0;
}

bool inWorld(const cActor* actor)
{
    return actor->getState() == cActor::eState::InWorld;
}

// The copies of coins show the amount they paid; the other pickups copy their own model.
const char* copyModelOf(int32_t type)
{
    switch (type)
    {
    case cActorIgnot::Bronze:
        return "models/Resources/coin_1.h3d";
    case cActorIgnot::Silver:
        return "models/Resources/coin_5.h3d";
    case cActorIgnot::Gold:
        return "models/Resources/coin_20.h3d";
    default:
        return nullptr;
    }
}

// Limits how far the chassis may stray from the ground body: x within xMin to xMax, z from 0 to
// 10000. The car may turn fully about x, its pitch axis, while angularLimit bounds the other two.
// With zeros it is pinned to the driving plane; crashCar calls this again on the same constraint
// with wider values.
void setPlaneLimits(btGeneric6DofConstraint& c, float xMin, float xMax, float angularLimit)
{
    // A lower limit above the upper one leaves the axis free.
    c.setLinearLowerLimit(btVector3(xMin, 10000.0f, 0.0f));
    c.setLinearUpperLimit(btVector3(xMax, -10000.0f, 10000.0f));
    c.setAngularLowerLimit(btVector3(-kPi, -angularLimit, -angularLimit));
    c.setAngularUpperLimit(btVector3(kPi, angularLimit, angularLimit));
}

} // namespace

void cGameWorldRUX::dispatchContacts()
{
    Tesk::cGameWorld::dispatchContacts();
    if (mCar != nullptr)
        mCar->dispatchWheelContacts();
}

void cGameWorldRUX::checkWheelHazards()
{
    if (mCar == nullptr)
        return;
    mCar->resetWheelGrip();
    const Tesk::BulletVehicle* model = mCar->getCarModel();
    if (model == nullptr)
        return;
    const auto& wheels = model->getWheels();
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        const btRigidBody* ground = wheels[i]->mGroundBody;
        // The user pointer is cast without a check, so a body that a wheel can stand on must carry
        // a cActor or null there.
        const auto* owner = ground != nullptr ? static_cast<const cActor*>(ground->getUserPointer()) : nullptr;
        if (dynamic_cast<const cActorLava*>(owner) == nullptr)
            continue;
        mCar->detachWheel(int(i));
        mCar->mDurability = 0;
    }
}

// Uses no member of its own object but finds the world from the actors: actorB's if it has one,
// otherwise actorA's. With neither in a world the contact is dropped. Either actor may reach the
// receiver as null.
void cGameWorldRUX::onPhysicsContactAdded(cActor* actorA, cActor* actorB, const btVector3& positionOnA,
                                          const btVector3& normalOnB)
{
    cActor* owner = actorB != nullptr && actorB->getWorld() != nullptr ? actorB : actorA;
    if (Tesk::cGameWorld* world = owner != nullptr ? owner->getWorld() : nullptr)
        world->onContactAdded(actorA, actorB, positionOnA, normalOnB);
}

// Expects the touched thing first and the car second; a pair with anything else in second place is
// ignored. The mine and pickup branches check inWorld() before they act, because one touch can
// arrive as several contact points.
void cGameWorldRUX::onActorContact(cActor* actor, cActor* other)
{
    if (actor == nullptr || other == nullptr || !isCar(other))
        return;
    if (auto* nitro = dynamic_cast<Tesk::cActorNitro*>(actor))
    {
        if (mCar != nullptr)
            mCar->startNitro(nitro->getLifeTime() <= 1.0f, nitro->getLifeTime());
        if (inWorld(nitro))
            countStatistic(kNitroStatistic);
        removeActor(nitro);
        return;
    }
    if (auto* mine = dynamic_cast<Tesk::cActorMine*>(actor))
    {
        // A mine on the way to the start line waits for the race; one touched twice goes off once.
        if (mRacePhase != kPhaseRacing || !inWorld(mine))
            return;
        if (mCar != nullptr)
            mCar->mDurability = 0;
        if (mMineExplosion != nullptr)
        {
            mMineExplosion->setPosition(mine->getPosition());
            mMineExplosion->setOrientation(explosionOrientation());
            mMineExplosion->play();
        }
        playSound("sounds/explode2.wav", kSoundVolume);
        removeActor(mine);
        return;
    }
    if (auto* bridge = dynamic_cast<cActorFallingBridge*>(actor))
    {
        bridge->startFalling();
        return;
    }
    auto* ignot = dynamic_cast<cActorIgnot*>(actor);
    // Several contact points of one frame reach a pickup: only the first, while it is still in the
    // world, collects it.
    if (ignot == nullptr || !inWorld(ignot))
        return;
    // Paying comes before removal, because collectPickup() still reads the pickup's kind, place
    // and model. The counters follow once coins and fuel are booked.
    collectPickup(*ignot);
    removeActor(ignot);
    updateCounters();
}

// Pays by kind, then leaves a copy of the pickup where it stood. Where copyModelOf() gives null,
// as for fuel, corn and chests, the copy takes the pickup's own model.
void cGameWorldRUX::collectPickup(cActorIgnot& ignot)
{
    const int32_t type = ignot.getType();
    const char* copyModel = copyModelOf(type);
    switch (type)
    {
    case cActorIgnot::Bronze:
    case cActorIgnot::Silver:
    case cActorIgnot::Gold:
    {
        const int amount = type == cActorIgnot::Bronze ? 1 : type == cActorIgnot::Silver ? 5 : 20;
        playPop();
        addCoins(amount);
        mRunCoins += amount;
        // Each coin kind feeds its own achievements (bronze, silver, gold: keys 0, 1, 2).
        addAchievement(cAchievementManager::kKeyBronzeCoin + (type - cActorIgnot::Bronze), 1);
        break;
    }
    case cActorIgnot::Fuel:
        playPop();
        playSound("sounds/fuelgulp.wav", kSoundVolume);
        mFuel = 100.0f;
        addAchievement(cAchievementManager::kKeyFuel, 1);
        break;
    case cActorIgnot::Corn:
        playPop();
        if (cUserData* user = cUserData::mSingleton)
            user->addCurrency(eCurrency::Corn, 1);
        break;
    case cActorIgnot::Chest:
        collectChest(ignot);
        break;
    default:
        // An unknown kind pays nothing but still leaves the track.
        return;
    }
    addPickedCopy(ignot, copyModel != nullptr ? copyModel : ignot.getRenderModelFilename().c_str());
}

// A chest found for the first time is only noted in mPickedChests; one the user already has pays
// coins at once. With no user it is treated as new. Its marker on the progress bar goes in both
// cases.
void cGameWorldRUX::collectChest(cActorIgnot& chest)
{
    const int32_t index = chest.getChestSlot();
    if (mProgressContainer != nullptr && mProgressContainer->getChildByTag(kChestMarkerTag + index) != nullptr)
        mProgressContainer->removeChildByTag(kChestMarkerTag + index);
    const int32_t track = currentTrack();
    const cUserData* user = cUserData::mSingleton;
    if (user == nullptr || !user->isTrackChestCollected(track, index))
    {
        // A new chest pays when the run ends.
        mPickedChests.push_back(index);
        playSound("sounds/gift.wav", kSoundVolume);
    }
    else
    {
        // Later tracks and later chests pay more: track 2 with chest 1 gives 30 + 25 + 25 = 80,
        // and track 0 with chest 0 gives 25.
        const int32_t coins = 15 * track + 25 * index + 25;
        addCoins(coins);
        mRunCoins += coins;
        playSound("sounds/cash.wav", kSoundVolume);
        updateCounters();
        showCoinLabel(chest.getPosition(), coins);
    }
    if (mCar != nullptr)
        mCar->showDriverEmote(1, 3.0f);
}

void cGameWorldRUX::showCoinLabel(const float3& position, int32_t coins)
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    float sx = 0.0f, sy = 0.0f;
    if (mHudRoot == nullptr || mCamera == nullptr || gui == nullptr || !mCamera->worldToScreen(position, sx, sy))
        return;
    // sx and sy are fractions of the screen: 0.5 on a GUI 960 wide becomes 480. The label is a
    // child of the HUD, so the point is then brought into the HUD's space.
    const Tesk::sGuiVec2 onScreen(sx * gui->getSize().x, sy * gui->getSize().y);
    auto* label = new Tesk::cLabel(Tesk::formatGuiText("\x01%d", coins), "fonts/font_small.fnt");
    label->setPosition(mHudRoot->convertToNodeSpace(onScreen));
    mHudRoot->addChild(label, kChestLabelZ);
    label->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.5f), new Tesk::cGuiRemove()));
}

void cGameWorldRUX::addPickedCopy(const cActorIgnot& pickup, const char* model)
{
    Tesk::cSmartPtr<cActorPickedIgnot> copy(new cActorPickedIgnot());
    copy->setRenderModelFilename(model);
    copy->setPosition(pickup.getPosition());
    copy->setOrientation(pickup.getOrientation());
    addActor(copy.get());
}

void cGameWorldRUX::attachPlaneConstraint()
{
    const cLevelComponent_Heightmap* heightmap = getHeightmap();
    attachPlaneConstraintTo(heightmap != nullptr ? heightmap->getCollisionBody() : nullptr);
}

// Does nothing when a constraint already exists or when the ground, the chassis or the physics is
// absent, so tying the car to another ground needs removePlaneConstraint() first.
void cGameWorldRUX::attachPlaneConstraintTo(Tesk::BulletRigidBody* ground)
{
    const Tesk::BulletVehicle* model = mCar != nullptr ? mCar->getCarModel() : nullptr;
    Tesk::BulletRigidBody* chassis = model != nullptr ? model->getChassis() : nullptr;
    if (mPlaneConstraint || ground == nullptr || chassis == nullptr || !hasPhysics())
        return;
    // Both frames are identity, so the limits compare the bodies' own origins, and the final true
    // measures the linear ones along the ground's axes rather than the chassis'.
    mPlaneConstraint = std::make_unique<btGeneric6DofConstraint>(
        *ground->getBody(), *chassis->getBody(), btTransform::getIdentity(), btTransform::getIdentity(), true);
    setPlaneLimits(*mPlaneConstraint, 0.0f, 0.0f, 0.0f);
    getPhysicsWorld()->addConstraint(mPlaneConstraint.get());
}

void cGameWorldRUX::removePlaneConstraint()
{
    if (!mPlaneConstraint)
        return;
    // The physics world keeps a bare pointer, so the constraint has to leave it before reset()
    // frees the object; the other way round the next step would work on freed memory.
    if (hasPhysics())
        getPhysicsWorld()->removeConstraint(mPlaneConstraint.get());
    mPlaneConstraint.reset();
}

void cGameWorldRUX::updateAirLean(float dt)
{
    if (mCar == nullptr)
        return;
    const Tesk::BulletVehicle* model = mCar->getCarModel();
    if (model == nullptr)
        return;
    if (model->getNumWheelsInContact() > 0)
    {
        mAirborne = false;
        mAirborneTime = 0.0f;
        return;
    }
    if (!mAirborne)
    {
        mAirborne = true;
        mAirborneTime = 0.0f;
    }
    else
        mAirborneTime += dt;
    Tesk::BulletRigidBody* chassis = model->getChassis();
    const float mass = chassis != nullptr ? chassis->getMass() : 0.0f;
    // Without a chassis the mass is 0, so this return also covers the null pointer used below.
    if (mAirborneTime <= kAirLeanDelay || !(mass > 0.0f))
        return;
    // Heavier cars turn more slowly. A mass of 800 gives 5 * dt, about 0.083 rad/s per frame at 60
    // frames a second, so from rest the limit of 1 is reached in 12 frames.
    const float step = (5.0f * dt / mass) * 800.0f;
    btVector3 rate = chassis->getAngularVelocity();
    // The pedals pitch the car up to the rate and never past it; faster spins come from the jump.
    if (mBrakeInput != -1 && rate.x() < kAirLeanRate)
        rate.setX(std::min(rate.x() + step, kAirLeanRate));
    else if (mGasInput != -1 && rate.x() > -kAirLeanRate)
        rate.setX(std::max(rate.x() - step, -kAirLeanRate));
    else
        return;
    chassis->setAngularVelocity(rate);
}

// Pays for a flight once the car is down, and until then keeps the badge in step with the
// tracker's count.
void cGameWorldRUX::updateAirTime(float dt)
{
    if (mAirtimeTracker.getCar() != mCar)
        mAirtimeTracker.setCar(mCar);
    mAirtimeTracker.update(dt * getTimeScale());
    const cAirtimeTracker::sState state = mAirtimeTracker.getState();
    if (!state.airborne && state.count >= 1)
    {
        if (mCar != nullptr)
            mCar->showDriverEmote(0, 3.0f);
        // state is a copy, so its count still pays below although the tracker is cleared here.
        // Clearing it keeps the next frame from paying the same landing again.
        mAirtimeTracker.setCount(0, 0);
        int coins = state.count * 25;
        if (mAirtimeBadge != nullptr)
        {
            if (isPerfectLanding())
            {
                // A perfect landing doubles the pay: a count of 3 gives 150 instead of 75. It is
                // judged only while a badge is up.
                coins = state.count * 50;
                mAirtimeBadge->setCount(1, coins);
                mAirtimeBadge->showPerfectLanding();
                addAchievement(cAchievementManager::kKeyPerfectLanding, 1);
                mAirtimeBadge->dismiss(1.5f);
            }
            else
                mAirtimeBadge->dismiss(1.0f);
            mAirtimeBadge = nullptr;
        }
        addCoins(coins);
        mRunCoins += coins;
        updateCounters();
        return;
    }
    if (!state.airborne || state.count == state.shownCount)
        return;
    if (state.count == 1 && mAirtimeBadge == nullptr && mHudRoot != nullptr)
    {
        mAirtimeBadge = new cAirtimeWidget();
        mHudRoot->addChild(mAirtimeBadge, kAirtimeBadgeZ);
        mAirtimeBadge->build(1, 10);
    }
    else if (state.count >= 2 && mAirtimeBadge != nullptr)
    {
        mAirtimeBadge->setCount(state.count, state.count * 10);
        mAirtimeTracker.setCount(state.count, state.count);
    }
}

// Compares the chassis' up axis with the normal under the first wheel found in contact, or with
// straight up when no wheel touches. The limit of 0.992 is a cosine and allows a tilt of about 7
// degrees.
bool cGameWorldRUX::isPerfectLanding() const
{
    const Tesk::BulletVehicle* model = mCar != nullptr ? mCar->getCarModel() : nullptr;
    if (model == nullptr)
        return false;
    btVector3 normal(0.0f, 1.0f, 0.0f);
    for (const auto& wheel : model->getWheels())
        if (wheel->mInContact)
        {
            normal = wheel->mContactNormal;
            break;
        }
    if (normal.length2() > 0.0f)
        normal.normalize();
    // Square on the ground whatever its slope: the chassis' own up axis against the ground's normal.
    const btVector3 up = model->getChassisTransform().getBasis().getColumn(1);
    return normal.dot(up) > kPerfectLanding;
}

// The plane limits are widened first, even with no car to explode, so that the wreck can drift
// from -2.5 to 3 across the plane and roll over about the other axes too.
void cGameWorldRUX::crashCar()
{
    if (mPlaneConstraint)
        setPlaneLimits(*mPlaneConstraint, -2.5f, 3.0f, kPi);
    if (mCar == nullptr)
        return;
    mCar->explode();
    if (Tesk::BulletVehicle* model = mCar->getCarModel())
        model->setEngineRunning(false);
    countStatistic(kCrashStatistic);
    mShakeAmplitude = 1.0f;
    mShakeDecay = 6.0f;
    if (randomUnit() < 0.4f)
        getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGameWorldRUX::startSlowMotion), this,
                                 Tesk::eEventFlags::OneShot, 0.1f);
    const float3 chassis = mCar->getChassisPosition();
    if (mExplosion != nullptr)
    {
        Tesk::cSmartPtr<Tesk::cActorParticle> fire(new Tesk::cActorParticle());
        fire->setEffectFilename("particles/carexplode.pyro");
        fire->setMaterialFilename("particle.material");
        fire->setPosition(chassis + float3{0.0f, 1.0f, 0.0f});
        fire->setScale(50.0f);
        fire->setRemoveOnFinish(true);
        addActor(fire.get());
    }
    // One paratrooper is kept at a time: the one from an earlier crash is removed before its
    // successor takes over mParatrooper.
    if (cActor* earlier = mParatrooper.get())
        removeActor(earlier);
    Tesk::cSmartPtr<cActorParatrooper> paratrooper(new cActorParatrooper());
    paratrooper->setRenderModelFilename("models/driver/player.h3d");
    paratrooper->setPosition(chassis + float3{15.0f, 15.0f, 0.0f});
    paratrooper->setOrientation(explosionOrientation());
    addActor(paratrooper.get());
    mParatrooper = paratrooper.get();
}

// A pending end is removed before the new one is queued; otherwise the end of an earlier slow
// motion would cut this one short.
void cGameWorldRUX::startSlowMotion(float)
{
    const auto end = fastdelegate::MakeDelegate(this, &cGameWorldRUX::endSlowMotion);
    getEventQueue().removeEvent(end);
    getEventQueue().addEvent(end, this, Tesk::eEventFlags::OneShot, 2.0f);
    mTimeScaleRequest = 0.1f;
}

void cGameWorldRUX::endSlowMotion(float)
{
    mTimeScaleRequest = 1.0f;
}

void cGameWorldRUX::setupMaterialSounds()
{
    if (hasPhysics())
    {
        Tesk::PhysicsWorld& physics = *getPhysicsWorld();
        physics.getMaterial(Tesk::ePhysicsMaterial::Wood).impactSound = "sounds/materials/wood.wav";
        physics.getMaterial(Tesk::ePhysicsMaterial::Wood).breakSound = "sounds/materials/woodbrake.wav";
        physics.getMaterial(Tesk::ePhysicsMaterial::Metal).impactSound = "sounds/materials/metal.wav";
        physics.getMaterial(Tesk::ePhysicsMaterial::Stone).impactSound = "sounds/materials/stone.wav";
        physics.getMaterial(Tesk::ePhysicsMaterial::CarMetal).impactSound = "sounds/materials/carmetal.wav";
    }
    std::fill(std::begin(mSoundCooldowns), std::end(mSoundCooldowns), 0.0f);
}
