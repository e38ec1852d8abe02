/*
 * Builds a drivable car from a vehicle record and runs it: Bullet moves the chassis, and the
 * models, effects and damage follow. setVehicleInfo has to come before onAddedToWorld, because
 * buildCar reads the file names it stored. postPhysicsUpdate steps the car model; update places
 * parts and wheels and applies the nitro, ramp and balance pushes; contact calls lower the
 * durability. The car model in mCar is shared by nearly all of this and stays empty without a
 * physics world or with a refused definition, which turns the driving calls into no-ops.
 */
#include "game/vehicles/cActorVehicle.h"

#include "engine/core/cLogger.h"
#include "engine/core/cObject.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorParticle.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>

#include <algorithm>
#include <cmath>

using namespace Tesk;

namespace
{

// Gives null when no game data exists, so callers test the result before they read from it.
const sVehicleInfo* catalogRecord(int32_t id)
{
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    return data != nullptr ? data->getVehicle(id) : nullptr;
}

// Is the actor of the named class? A class not registered (yet) matches nothing.
bool isOfClass(const cActor* actor, const char* name)
{
    const sClassInfo* info = findClass(name);
    // Class records are compared by address, so an actor of a class derived from the named one
    // does not match.
    return actor != nullptr && info != nullptr && actor->getClass() == info;
}

// The user car whose upgrades tune a vehicle: the current car when it drives that vehicle, else
// the first car that does; -1 when the player has none.
int32_t tunedCar(const cUserData& user, int32_t vehicleId)
{
    const int32_t current = user.getCurrentCar();
    if (user.getCarVehicle(current) == vehicleId && user.getCar(current) != nullptr)
        return current;
    for (int32_t i = 0; i < user.getCarCount(); ++i)
        if (user.getCarVehicle(i) == vehicleId)
            return i;
    return -1;
}

// The fraction is not clamped: a t above 1 runs past the end value. A pair of 10 and 20 at t =
// 0.25 gives 12.5.
float lerp(const sTuningPair& pair, float t)
{
    return pair.start + (pair.end - pair.start) * t;
}

btTransform makeTransform(const float3& position, const btQuaternion& orientation)
{
    return btTransform(orientation, btVector3(position.x, position.y, position.z));
}

// The node matrix (column-major) of a transform whose basis is scaled uniformly.
void toNodeMatrix(const btTransform& t, float scale, float* m)
{
    for (int c = 0; c < 3; ++c)
    {
        // Bullet's basis is indexed row first and the node matrix column first, hence the swapped
        // indices: row 1, column 2 lands in m[8 + 1] = m[9]. The scale touches the basis but not
        // the translation in m[12] to m[14], so scaling a model does not move it.
        for (int r = 0; r < 3; ++r)
            m[c * 4 + r] = float(t.getBasis()[r][c]) * scale;
        m[c * 4 + 3] = 0;
    }
    m[12] = float(t.getOrigin().x());
    m[13] = float(t.getOrigin().y());
    m[14] = float(t.getOrigin().z());
    m[15] = 1;
}

void setNodeTransform(cRenderNode& node, const btTransform& t, float scale)
{
    float m[16];
    toNodeMatrix(t, scale, m);
    node.setTransformMatrix(m);
}

// The game's random draw: uniform in [0, 1).
float random01()
{
    return float(rand()) / 2147483648.0f;
}

void countStatistic(int value)
{
    // Statistics are numbered from 1 and stored from 0, so statistic 4 is counters[3]. A value of
    // 0 would index before the array.
    if (cUserData* user = cSingleton<cUserData>::mSingleton)
        ++user->mStats.counters[value - 1];
}

} // namespace

// Entries are stored in wheel order, and applyWheelParams matches them to wheels by that index
// alone.
void captureWheelParams(tWheelParamsList& list, const BulletVehicle& car)
{
    list.clear();
    for (const auto& wheel : car.getWheels())
    {
        auto params = std::make_unique<sWheelParams>();
        params->restLength = wheel->getRestLength();
        params->compressionDamping = wheel->getDampingCompression();
        params->relaxationDamping = wheel->getDampingRelaxation();
        params->stiffness = wheel->getStiffness();
        params->radius = wheel->getRadius();
        list.push_back(std::move(params));
    }
}

void applyWheelParams(const tWheelParamsList& list, BulletVehicle& car)
{
    const auto& wheels = car.getWheels();
    // A list taken from a car with another number of wheels is ignored as a whole; a partial copy
    // would leave the wheels with mixed suspension.
    if (list.empty() || list.size() != wheels.size())
        return;
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        wheels[i]->setDampingCompression(list[i]->compressionDamping);
        wheels[i]->setDampingRelaxation(list[i]->relaxationDamping);
        wheels[i]->setStiffness(list[i]->stiffness);
        wheels[i]->setRestLength(list[i]->restLength);
        wheels[i]->setRadius(list[i]->radius);
    }
}

// The list is output here, not input: the wheels restore their own tuning first, and the list is
// then filled again so that it agrees with them.
void restoreWheelParams(tWheelParamsList& list, BulletVehicle& car)
{
    for (const auto& wheel : car.getWheels())
        wheel->restoreTuning();
    captureWheelParams(list, car);
}

sClassInfo* cActorVehicle::sClass = nullptr;

void cActorVehicle::registerClass()
{
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cActorVehicle", "cActorMesh", &newInstance);
}

cActorVehicle::cActorVehicle() = default;

cActorVehicle::~cActorVehicle()
{
    // A virtual call inside a destructor runs this class's version, so an override in a derived
    // class is not reached from here. After a normal removal this is a second call, which is why
    // the steps there must cope with members that are already empty.
    onRemovedFromWorld();
    if (mNitroLoopSound)
        mNitroLoopSound->stop();
}

// Only names and the id are stored; nothing is loaded. buildCar reads them when the car enters a
// world, so a call after that does not change the car already built.
void cActorVehicle::setVehicleInfo(const sVehicleInfo* info)
{
    if (info == nullptr)
        return;
    mVehicleId = info->id;
    setRenderModelFilename(info->getChassisMeshFilename(0).c_str());
    mWheelModelFile = info->wheelMesh;
    if (info->hasRightWheelMesh)
    {
        mHasRightWheelModel = true;
        mRightWheelModelFile = info->rightWheelMesh;
    }
    setPhysicsFilename(info->physicsFile.c_str());
}

void cActorVehicle::onAddedToWorld(cGameWorld* world)
{
    cActor::onAddedToWorld(world);
    // The body's node has to exist before buildCar, which looks it up to set its transform and to
    // collect the body parts.
    createNode();
    buildCar(world);
}

void cActorVehicle::addDebrisTemplates(const sVehicleInfo& record)
{
    // The thrown wheel piece uses the scale of wheel 0, so createWheelModels has to run first. The
    // number 3 is the template key that detachWheel passes to spawn.
    mDebris->addTemplate(3, record.wheelMesh.c_str(), record.wheelPhysics.c_str(), mWheelModelScales[0]);
}

void cActorVehicle::buildCar(cGameWorld* world)
{
    // Both corners start at zero, so a car without a chassis body ends up with a chassis size of
    // 0.
    btVector3 boundsMin(0, 0, 0), boundsMax(0, 0, 0);
    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    if (!getPhysicsFilename().empty() && physics != nullptr)
    {
        const btQuaternion rotation(mOrientation.x, mOrientation.y, mOrientation.z, mOrientation.w);
        mCar = std::make_unique<BulletVehicle>(physics);
        mCar->load(getPhysicsFilename().c_str(), makeTransform(mPosition, rotation));
        // A damaged definition gives no car rather than half of one.
        mBuildError = mCar->getLoadError();
        if (!mBuildError.empty())
        {
            logMessage(kLogError, "Car refused: vehicle definition %s: %s", getPhysicsFilename().c_str(),
                       mBuildError.c_str());
            mCar.reset();
        }
    }
    if (mCar)
    {
        if (BulletRigidBody* chassis = mCar->getChassis(); chassis != nullptr && chassis->getBody() != nullptr)
        {
            // Links the chassis body back to this actor, so that code which finds the body can
            // find the car.
            chassis->setActor(this);
            chassis->getBody()->getAabb(boundsMin, boundsMax);
        }
        captureWheelParams(mSavedWheelParams, *mCar);
        applyWheelParams(mSavedWheelParams, *mCar);
    }

    // The body node stays at the identity because updateBodyParts writes chassis x local place
    // into the mesh nodes below it. Any transform left here would be applied on top of that and
    // shift the whole body.
    if (cRenderNodeModel* body = getModelNode())
        body->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    createWheelModels();

    const sVehicleInfo* record = catalogRecord(mVehicleId);
    // The spawner must exist before addDebrisTemplates, which uses it without a test.
    mDebris = std::make_unique<cDebrisSpawner>(world);
    if (record != nullptr)
        addDebrisTemplates(*record);
    if (const sVehicleInfo* info = record)
    {
        mSeatPosition = info->driverPos;
        mEnginePosition = info->enginePos;
        mWheelWidth = info->wheelWidth;
        mBalanceForce = info->balanceForce;
    }
    collectBodyParts();
    if (const sVehicleInfo* info = catalogRecord(mVehicleId))
    {
        // Full health comes from the record at this point. applyTuning can later change the
        // maximum, and reset then copies that new maximum into the durability.
        mDurability = mMaxDurability = info->bodyStrength;
        mWheelStrength = info->wheelStrength;
        std::fill(std::begin(mWheelHealth), std::end(mWheelHealth), mWheelStrength);
    }
    createEngineSmoke();
    if (const sVehicleInfo* info = catalogRecord(mVehicleId))
        createSounds(*info);
    mBrakeHeld = false;
    if (mDetailLevel <= 1)
        createBlobShadow();
    createNitroFlame();

    const btVector3 size = boundsMax - boundsMin;
    mChassisSize = {float(size.x()), float(size.y()), float(size.z())};
    // Continuous collision detection keeps a fast chassis from passing through thin geometry
    // between two physics steps.
    if (mCar && mCar->getChassis() != nullptr)
        mCar->getChassis()->setCcd(1.0f, 0.2f);
    updateBlobShadow();
}

void cActorVehicle::createWheelModels()
{
    if (mWheelModelFile.empty() || !mCar || mCar->getWheels().empty())
        return;
    // Both models are loaded at once because their bounds are measured below to work out the wheel
    // scale.
    cRenderResourceModel wheel(mWheelModelFile.c_str(), 0);
    wheel.loadNow();
    cRenderResourceModel right(mHasRightWheelModel ? mRightWheelModelFile.c_str() : mWheelModelFile.c_str(), 0);
    right.loadNow();
    cRenderWorld* render = getWorld() != nullptr ? getWorld()->getRenderWorld() : nullptr;
    const auto& wheels = mCar->getWheels();
    for (size_t i = 0; i < wheels.size() && i < size_t(kMaxWheels); ++i)
    {
        // A hard point with negative x marks the right side of the car.
        const bool rightSide = wheels[i]->mLocalHardPoint.x() < 0;
        mWheelModels[i] = std::make_unique<cRenderNodeModel>(render, rightSide ? right : wheel);
        float3 lo, hi;
        mWheelModels[i]->getLocalAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
        // The scale makes the drawn wheel as large as the simulated one. A mesh 1.0 high has a
        // half height of 0.5, so a wheel radius of 0.35 gives a scale of 0.7.
        const float halfHeight = (hi.y - lo.y) * 0.5f;
        // An empty model has no height to fit; it keeps its own size.
        mWheelModelScales[i] = halfHeight > 0 ? wheels[i]->getRadius() / halfHeight : 1.0f;
    }
}

// Also called by the destructor, so it may run twice. Sounds are tested for null, and resetting an
// empty pointer does nothing.
void cActorVehicle::onRemovedFromWorld()
{
    for (cSoundSource* sound : {mRollingSound.get(), mSkidSound.get(), mBrakeOnSound.get(), mBrakeOffSound.get()})
        if (sound != nullptr)
            sound->stop();
    for (int i = 0; i < kMaxWheels; ++i)
    {
        mWheelModels[i].reset();
        mWheelSmoke[i].reset();
        mWheelDirt[i].reset();
    }
    mEngineSmoke.reset();
    mNitroFlame.reset();
    mBlobShadowLight.reset();
    mDebris.reset();
    // The driver's joint and body hang on the chassis: they go first.
    detachDriver();
    mCar.reset();
    destroyBodyParts();
    cActorMesh::onRemovedFromWorld();
}

void cActorVehicle::postPhysicsUpdate(float dt)
{
    if (mCar)
        mCar->update(dt);
}

float3 cActorVehicle::getChassisPosition() const
{
    if (!mCar)
        return {};
    const btVector3 p = mCar->getChassisTransform().getOrigin();
    return {float(p.x()), float(p.y()), float(p.z())};
}

void cActorVehicle::placeWheelModels(float dt)
{
    const auto& wheels = mCar->getWheels();
    for (size_t i = 0; i < wheels.size() && i < size_t(kMaxWheels); ++i)
    {
        btTransform w = wheels[i]->getTransform();
        // Left wheels, and right wheels with a model of their own, are turned by about half a turn
        // (3.14 rad) around their own y axis. A right wheel that borrows the left model skips the
        // turn, so the same mesh faces the other way there.
        if (!(wheels[i]->mLocalHardPoint.x() < 0 && !mHasRightWheelModel))
            w.setBasis(w.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), 3.14f)));
        if (mWheelModels[i])
            setNodeTransform(*mWheelModels[i], w, mWheelModelScales[i] * mScale);
        // Advanced once per wheel, so a car with more wheels plays its smoke faster.
        if (mEngineSmoke)
        {
            mEngineSmoke->advance(dt);
            mEngineSmoke->setEmitting(isEngineSmoking());
        }
    }
}

void cActorVehicle::update(float dt)
{
    if (!mCar)
        return;
    // Passing the chassis lets the replay record its motion; the ghost car passes null to the same
    // call.
    if (mReplay)
        mReplay->update(mCar->getChassis(), dt);
    updateBodyParts(mCar->getChassisTransform());
    updateBlobShadow();
    placeWheelModels(dt);
    updateDriver(dt);
    updateNitroFlame();
    updateSounds(dt);

    if (mDamageCooldown > 0)
        mDamageCooldown = std::max(0.0f, mDamageCooldown - dt);
    const BulletVehicleEngine* engine = mCar->getEngine();
    mEngineSounds.update(dt, engine != nullptr ? engine->mRpm : 0.0f);
    if (mDebris)
        mDebris->update(dt);
    updateNitro(dt);
    // Holds the largest contact impulse since the last update. The calls above still see that
    // value, while the ones below see 0, so code that reacts to hits has to run before this line.
    mLargestImpulse = 0;
    updateWheelEffects(dt);
    updateEngineSmoke();
    applySpeedRamps(dt);
    applyBalance(dt);
}

void cActorVehicle::startReplayRecording()
{
    if (!mReplay)
        mReplay = std::make_unique<cReplay>();
    mReplay->reset();
    // The id is written after reset, so nothing reset does can overwrite it, and before recording
    // starts.
    mReplay->mVehicleId = mVehicleId;
    mReplay->startRecording();
}

void cActorVehicle::stopReplayRecording()
{
    if (mReplay)
        mReplay->stop();
}

bool cActorVehicle::saveReplay(const char* fileName, int32_t replayId)
{
    return mReplay && mReplay->save(fileName, replayId);
}

btVector3 cActorVehicle::forwardAxis() const
{
    // Column 2 of the basis is the car's own z axis in world coordinates. There is no null test
    // here; pushForward calls it only after it has found a chassis.
    return mCar->getChassisTransform().getBasis().getColumn(2);
}

void cActorVehicle::pushForward(float force, float dt)
{
    // Force times time makes an impulse, so the push does not depend on the frame rate. Nitro at
    // 12000 over 1/60 s with boost 1 gives 200.
    if (BulletRigidBody* chassis = mCar ? mCar->getChassis() : nullptr)
        chassis->applyImpulse(forwardAxis() * (dt * force * mBoostStrength), btVector3(0, 0, 0));
}

// Starting and burning take separate frames: the first update with time left only sets the flag
// and plays the start sound. With 0.05 s and steps of 0.02 s the next three updates leave 0.03,
// 0.01 and -0.01; all three push, and the last one also ends the burn.
void cActorVehicle::updateNitro(float dt)
{
    if (mNitroBurning)
    {
        if (mNitroTime <= 0)
            return;
        mNitroTime -= dt;
        if (mNitroTime < 0)
        {
            mNitroBurning = false;
            playNitroEnd();
        }
        pushForward(kNitroForce, dt);
    }
    else if (mNitroTime > 0)
    {
        mNitroBurning = true;
        playNitroStart();
    }
}

void cActorVehicle::applySpeedRamps(float dt)
{
    if (!mCar)
        return;
    for (const auto& wheel : mCar->getWheels())
    {
        const btRigidBody* ground = wheel->mGroundBody;
        // Bodies carry their owning actor as the user pointer.
        const auto* owner = ground != nullptr ? static_cast<const cActor*>(ground->getUserPointer()) : nullptr;
        if (isOfClass(owner, "cActorSpeedRamp"))
        {
            pushForward(kRampForce, dt);
            // One wheel on a ramp is enough, and leaving here limits the push to one per frame
            // however many wheels touch it.
            return;
        }
    }
}

// Turns the nose back down when the car stands on its rear wheels. Wheels 0 and 1 are taken as the
// front pair, or wheel 0 alone on a two-wheeler.
void cActorVehicle::applyBalance(float dt)
{
    if (!mCar || mCar->getChassis() == nullptr)
        return;
    const auto& wheels = mCar->getWheels();
    const size_t n = wheels.size();
    size_t inContact = 0;
    btVector3 normal(0, 1, 0);
    for (const auto& wheel : wheels)
        if (wheel->mInContact && inContact++ == 0)
            normal = wheel->mContactNormal;
    const bool frontUp = n >= 3 && !wheels[0]->mInContact && !wheels[1]->mInContact;
    // A four-wheeler counts as tipping when wheels 0 and 1 are in the air and both others touch.
    // With only one rear wheel down, or none, no torque is applied.
    const bool tipping = (inContact == 2 && frontUp) || (inContact == 1 && n == 2 && !wheels[0]->mInContact);
    if (!tipping)
        return;
    const btVector3 up = mCar->getChassisTransform().getBasis().getColumn(1);
    // Both vectors have length 1, so the dot product is the cosine of the lean: below 0.85 means
    // more than about 32 degrees from the ground normal. Multiplying by the mass gives heavy and
    // light cars a similar response.
    if (up.dot(normal) < 0.85f)
        mCar->getChassis()->applyTorque(btVector3(mBalanceForce * dt * mCar->getChassis()->getMass(), 0, 0));
}

void cActorVehicle::onContact(const btManifoldPoint& contact, cActor* other)
{
    onContactImpulse(contact.getAppliedImpulse(), contact.getPositionWorldOnA());
    // Lava takes all durability at once. Contacts repeat while the car lies in it, and the test
    // for at least 1 keeps the statistic from being counted again for each of them.
    if (isOfClass(other, "cActorLava") && mDurability >= 1)
    {
        mDurability = 0;
        if (cUserData* user = cSingleton<cUserData>::mSingleton)
            ++user->mStats.counters[0];
    }
}

void cActorVehicle::onContactImpulse(float impulse, const btVector3& position)
{
    // The touch flag and the largest impulse are updated before the damage test, so weak hits and
    // hits during the cooldown still register in both.
    if (impulse > 0)
        mTouched = true;
    mLargestImpulse = std::max(mLargestImpulse, impulse);
    if (!(impulse > kDamageImpulse) || mDamageCooldown >= 0.00001f)
        return;
    // The division is cut to whole points: an impulse of 650 costs 2, and one just over 400 costs
    // 1. The maximum with 0 keeps durability from going negative, and the one-second cooldown
    // makes a long scrape cost once per second instead of once per contact.
    mDurability = std::max(0, mDurability - int32_t(impulse / 300.0f));
    mDamageCooldown = 1.0f;
    cGameWorld* world = getWorld();
    // The damage is already booked here; a car outside a world just gets no sparks.
    if (world == nullptr)
        return;
    cSmartPtr<cActorParticle> sparks(static_cast<cActorParticle*>(createObject("cActorParticle")));
    if (!sparks)
        return;
    sparks->setEffectFilename("particles/collide.pyro");
    sparks->setMaterialFilename("particle.material");
    sparks->setPosition({float(position.x()), float(position.y()), float(position.z())});
    sparks->setScale(50);
    // The car keeps no reference to the sparks after this method, so the effect has to remove
    // itself when it is done.
    sparks->setRemoveOnFinish(true);
    world->addActor(sparks.get());
}

bool cActorVehicle::isEngineSmoking() const
{
    if (mDurability > 29)
        return false;
    // With a maximum of 100, smoke starts at 19, as 20 is exactly a fifth. With a maximum of 200 a
    // fifth would be 40, but the test above holds it back until 29. Testing the maximum first also
    // avoids a division by zero.
    return mMaxDurability <= 0 || float(mDurability) / float(mMaxDurability) < 0.2f;
}

// Undoes what explode and detachWheel did: wheels are enabled and shown again, loose parts go back
// on the body, and debris is removed. Durability returns to the current maximum, including any
// change made by applyTuning.
void cActorVehicle::reset()
{
    if (mCar)
        mCar->reset();
    mDurability = mMaxDurability;
    mNitroBurning = false;
    mNitroTime = 0;
    if (mNitroLoopSound)
        mNitroLoopSound->stop();
    std::fill(std::begin(mWheelHealth), std::end(mWheelHealth), mWheelStrength);
    if (mCar)
        for (const auto& wheel : mCar->getWheels())
            wheel->mEnabled = true;
    for (auto& node : mWheelModels)
        if (node)
            node->setFlags(modelFlags(), true);
    reattachBodyParts();
    if (mDebris)
        mDebris->removeAll();
}

void cActorVehicle::collectBodyParts()
{
    const cRenderNodeModel* body = getModelNode();
    if (body == nullptr || body->getNode() == 0)
        return;
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(body->getNode(), false))
    {
        const std::string name = cRenderNodeModel::getNodeName(mesh);
        // A mesh is marked as a part that may fall when "fallpart" occurs anywhere in its name, in
        // lower case: "door_fallpart_l" qualifies, "Fallpart" does not.
        auto part = std::make_unique<cVehiclePart>(int32_t(mesh), name.find("fallpart") != std::string::npos, name);
        float3 lo, hi;
        cRenderNodeModel::getNodeLocalAABB(mesh, &lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
        part->setBounds(btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z));
        const float* relative = nullptr;
        cRenderNodeModel::getNodeTransformMatrices(mesh, &relative, nullptr);
        // The mesh's place in the model is read before updateBodyParts first overwrites the node's
        // matrix; afterwards the node no longer holds it.
        if (relative != nullptr)
            part->setLocalTransform(relative);
        mBodyParts.push_back(std::move(part));
    }
}

void cActorVehicle::updateBodyParts(const btTransform& chassis)
{
    float m[16];
    for (const auto& part : mBodyParts)
    {
        // A loose part follows its own body. An attached one is first placed within the model and
        // then carried along by the chassis, so the order of the product matters.
        const btTransform t =
            part->getState() == cVehiclePart::Detached ? part->getTransform() : chassis * part->getLocalTransform();
        toNodeMatrix(t, 1.0f, m);
        cRenderNodeModel::setNodeTransformMatrix(H3DNodeId(part->getNodeId()), m);
    }
}

void cActorVehicle::reattachBodyParts()
{
    for (const auto& part : mBodyParts)
        if (part->getState() == cVehiclePart::Detached)
            part->reattach();
}

void cActorVehicle::destroyBodyParts()
{
    mBodyParts.clear();
}

void cActorVehicle::detachWheel(int index)
{
    if (!mCar || index < 0 || size_t(index) >= mCar->getWheels().size() || index >= kMaxWheels)
        return;
    BulletWheel& wheel = *mCar->getWheels()[size_t(index)];
    // Leaving early for a wheel that is already off prevents a second piece of debris and a second
    // count in the statistics.
    if (!wheel.mEnabled)
        return;
    mWheelHealth[index] = 0;
    // The place is copied before the wheel is disabled, because the debris below starts from it.
    const btTransform w = wheel.getTransform();
    wheel.mEnabled = false;
    wheel.mLastSuspensionVelocity = 0;
    // applyBalance and applySpeedRamps read these contact fields without testing whether the wheel
    // is enabled. Old values would let a lost wheel still count as touching or trigger a ramp.
    wheel.mInContact = false;
    wheel.mGroundBody = nullptr;
    if (mWheelModels[index])
        mWheelModels[index]->setFlags(15, true);
    if (mDebris)
    {
        // The piece flies up at 2 to 7 and sideways at -2 to 2.
        const float up = 2 + 5 * random01();
        const float side = 4 * random01() - 2;
        const btVector3& p = w.getOrigin();
        mDebris->spawn(3, float3{float(p.x()), float(p.y()), float(p.z())}, float3{0, up, side}, 10.0f);
    }
    countStatistic(4);
}

void cActorVehicle::throwChassis()
{
    BulletRigidBody* chassis = mCar ? mCar->getChassis() : nullptr;
    if (chassis == nullptr)
        return;
    const btVector3 v = chassis->getLinearVelocity();
    const btVector3 w = chassis->getAngularVelocity();
    const float up = 5 + 5 * random01();
    // Sideways speed is dropped and the speed along world z is kept, with 5 to 10 upwards. The
    // spin is added to what the chassis already has, up to 5 on each axis.
    chassis->setLinearVelocity(btVector3(0, up, v.z()));
    const float wx = 5 * random01(), wy = 5 * random01(), wz = 5 * random01();
    chassis->setAngularVelocity(w + btVector3(wx, wy, wz));
    // A car that came to rest sleeps, and a sleeping body ignores new velocities.
    chassis->activate();
}

void cActorVehicle::placeNode(cRenderNode& node, const btTransform& t, float scale)
{
    setNodeTransform(node, t, scale);
}

void cActorVehicle::playExplosionSound()
{
    if (cAudioEngine* audio = cSingleton<cAudioEngine>::mSingleton)
        audio->createSound("sounds/explode.wav", 0)->setVolume(1.0f);
}

void cActorVehicle::explode()
{
    if (!mCar)
        return;
    PhysicsWorld* physics = getWorld() != nullptr ? getWorld()->getPhysicsWorld() : nullptr;
    const btTransform chassis =
        mCar->getChassis() != nullptr ? mCar->getChassis()->getTransform() : mCar->getChassisTransform();
    for (const auto& part : mBodyParts)
    {
        // Parts that are already loose keep flying as they are, so a second explosion does not
        // restart them.
        if (!part->isDetachable() || part->getState() == cVehiclePart::Detached)
            continue;
        part->detach(physics, chassis);
        // Each random number gets its own local because C++ leaves the order of evaluating
        // function arguments open. This way the draws from rand() are used in a fixed order.
        const float up = 2 + 2 * random01();
        const float side = 4 * random01() - 2;
        const float sx = 5 + 5 * random01(), sy = 5 + 5 * random01(), sz = 5 + 5 * random01();
        part->setVelocities(btVector3(0, up, side), btVector3(sx, sy, sz));
    }
    throwChassis();
    // detachWheel skips wheels that are already off and indices from kMaxWheels up, so the loop
    // needs no tests of its own.
    for (int i = 0; i < int(mCar->getWheels().size()); ++i)
        detachWheel(i);
    playExplosionSound();
}

void cActorVehicle::setThrottle(float value)
{
    if (mCar)
        mCar->setThrottle(value);
}

void cActorVehicle::setSteering(int, float angle)
{
    if (mCar)
        mCar->setSteering(angle);
}

void cActorVehicle::setWheelsLocked(bool locked)
{
    if (mCar)
        mCar->setWheelsLocked(locked);
}

void cActorVehicle::setSmoothSuspension(bool smooth)
{
    if (mCar)
        mCar->setSmoothSuspension(smooth);
}

void cActorVehicle::resetWheelGrip()
{
    // Runs over the grip slots and not the wheels, so no multiplier is left behind whatever the
    // number of wheels.
    if (mCar)
        for (int i = 0; i < BulletVehicle::kGripSlots; ++i)
            mCar->setGripMultiplier(i, 1.0f);
}

void cActorVehicle::placeAt(const float3& position, const btQuaternion& orientation)
{
    if (mCar)
        mCar->proceedToTransform(makeTransform(position, orientation));
}

void cActorVehicle::wakeUp()
{
    if (BulletRigidBody* chassis = mCar ? mCar->getChassis() : nullptr)
        chassis->activate();
}

void cActorVehicle::resetEngine()
{
    if (BulletVehicleEngine* engine = mCar ? mCar->getEngine() : nullptr)
    {
        engine->setGear(0);
        engine->mRpm = engine->getIdleRpm();
    }
    // The engine sound is stopped even when the car has no model or engine.
    mEngineSounds.stop();
}

// Each upgrade level becomes a fraction between a start and an end value, and results are set
// outright, not added. Calling it again after a level changes is therefore fine. It needs the car
// model, so it has to follow onAddedToWorld.
void cActorVehicle::applyTuning(const sVehicleInfo& info)
{
    if (!mCar)
        return;
    const cUserData* user = cSingleton<cUserData>::mSingleton;
    const int32_t car = user != nullptr ? tunedCar(*user, info.id) : -1;
    auto fraction = [&](const sTuningGroup& group, int32_t type) {
        const int32_t level = car >= 0 ? user->getCarUpgradeLevel(car, type) : 0;
        // The first level is 0, so five levels span four steps and level 2 gives 2 / 4 = 0.5.
        // Fewer than two levels would divide by zero or less, so such a group stays at its start
        // value, as does a vehicle the player has no car for.
        return group.levels >= 2 ? float(level) / float(group.levels - 1) : 0.0f;
    };
    const auto& wheels = mCar->getWheels();

    const sDrivetrainTuning& drive = info.drivetrain;
    const float td = fraction(drive, eUpgradeType::Drivetrain);
    // The record holds a fixed number of ratios, so wheels beyond that keep the ratio they have.
    for (size_t i = 0; i < wheels.size() && i < size_t(sDrivetrainTuning::kMaxWheels); ++i)
        wheels[i]->setDriveRatio(lerp({drive.driveRatioStart[i], drive.driveRatioEnd[i]}, td));
    mCar->setForwardFriction(lerp(drive.friction, td));

    const float te = fraction(info.engine, eUpgradeType::Engine);
    mFuelRate = lerp(info.engine.fuel, te);
    mCar->setTorqueScale(lerp(info.engine.torque, te));

    const float tc = fraction(info.chassis, eUpgradeType::Chassis);
    mBoostStrength = lerp(info.chassis.boost, tc);
    // Half of the chassis upgrades give 1 + 0.65 x 0.5 = 1.325.
    mLiftFactor = info.chassis.levels >= 2 ? 1.0f + 0.65f * tc : 1.0f;
    mMaxDurability = int32_t(lerp(info.chassis.durability, tc));

    const sSuspensionTuning& susp = info.suspension;
    const float ts = fraction(susp, eUpgradeType::Suspension);
    // These writes replace the suspension values captured in mSavedWheelParams, and
    // applyWheelParams can put those back. The connection height is not part of that list.
    for (const auto& wheel : wheels)
    {
        wheel->setDampingCompression(lerp(susp.compression, ts));
        wheel->setRestLength(lerp(susp.length, ts));
        wheel->setDampingRelaxation(lerp(susp.relaxation, ts));
        wheel->setStiffness(lerp(susp.stiffness, ts));
        wheel->setConnectionHeight(lerp(susp.ypos, ts));
    }
}
