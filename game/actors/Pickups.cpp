/*
 * Runs the things a car can drive through and collect: single pickups, clouds that scatter many of
 * them from an XML pattern, and bobbing bonus sensors. A contact does not push the car; it is
 * handed to the world, which decides what it means. Body and render node are placed separately, so
 * wobble, bob and spin touch only the node while the body stays at the logical place. A cloud
 * keeps its coin records apart from the pickups it spawned, which lets a reset rebuild them
 * without reading the file again. Each sClass is null until its registerClass has run.
 */
#include "game/actors/IRaceWorld.h"
#include "game/actors/Pickups.h"

#include "engine/core/cFileManager.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/data/cUserData.h"
#include "game/levels/cHeightfield.h"

#include <pugixml.hpp>

#include <cmath>

using namespace Tesk;

namespace
{
constexpr float kDegrees = 3.14159265f / 180.0f;
}

// ---- cActorPickable

sClassInfo* cActorPickable::sClass = nullptr;

void cActorPickable::registerClass()
{
    sClass = Tesk::registerClass("cActorPickable", "cActorMesh", &newInstance);
}

void cActorPickable::takeBaseHeading()
{
    // The angle is in radians: update adds mWobble to it only after scaling that by kDegrees. The
    // wobble goes to the node and not into mOrientation, so the heading taken here does not drift.
    mBaseHeading = getOrientationYPR().y;
}

void cActorPickable::onAddedToWorld(cGameWorld* world)
{
    cActorMesh::onAddedToWorld(world);
    if (BulletRigidBody* body = getPhysicsBody())
        body->setNoContactResponse();
    // A random head start, up to 0.5 s if randomUnit spans 0 to 1, against a wobble cycle of about
    // 0.6 s (2 pi / 10.5), so pickups do not all swing in step.
    mPhase = 0.5f * randomUnit();
    takeBaseHeading();
    syncPhysicsTransform();
}

// Splits the height into how far the parent floats above the ground and how high the ground is
// under the pickup. With the parent at y 12 over ground at 10 the offset is 2; if the ground at
// the pickup's z is 11, syncPhysicsTransform puts the body at 13. The ground is looked up by z
// alone. Without a race ground the last two heights stay in use, and without a parent nothing
// changes.
void cActorPickable::snapToGround()
{
    cActor* parent = getParent();
    if (parent == nullptr)
        return;
    mParentPosition = parent->getPosition();
    if (const cHeightfield* ground = raceHeightfield(raceWorldIn(getWorld())))
    {
        mGroundOffset = mParentPosition.y - ground->getHeight(mParentPosition.z);
        mGroundHeight = ground->getHeight(mPosition.z + mParentPosition.z);
    }
}

void cActorPickable::syncPhysicsTransform()
{
    BulletRigidBody* body = getPhysicsBody();
    if (body == nullptr)
        return;
    float3 p = mPosition;
    // The body stands on the ground under the parent's offset; the node adds the actor's own y.
    if (getParent() != nullptr)
        p = float3{mPosition.x + mParentPosition.x, mGroundHeight + mGroundOffset, mPosition.z + mParentPosition.z};
    body->setTransform(toTransform(p, mOrientation));
}

void cActorPickable::setPosition(const float3& position)
{
    // The base call comes first because the ground is sampled at the new z, and the body comes
    // last because it is placed from the values snapToGround leaves.
    cActorMesh::setPosition(position);
    snapToGround();
    syncPhysicsTransform();
}

void cActorPickable::setOrientation(const float4& orientation)
{
    cActorMesh::setOrientation(orientation);
    takeBaseHeading();
}

void cActorPickable::setOrientationYPR(float3 angles)
{
    cActorMesh::setOrientationYPR(angles);
    takeBaseHeading();
}

void cActorPickable::setParent(cActor* parent)
{
    // The parent must be stored before snapping, which reads it back through getParent. The body
    // takes the new values only at the next syncPhysicsTransform.
    cActor::setParent(parent);
    snapToGround();
}

void cActorPickable::update(float dt)
{
    cActorMesh::update(dt);
    mElapsed += dt;
    cRenderNodeModel* node = getModelNode();
    if (node == nullptr)
        return;
    float3 p = mPosition;
    if (cActor* parent = getParent())
    {
        // x and z follow the parent's current position, while the ground height and offset are
        // still those of the last snapToGround.
        const float3 pp = parent->getPosition();
        p = float3{mPosition.x + pp.x, mGroundHeight + mGroundOffset + mPosition.y, mPosition.z + pp.z};
    }
    mWobble = 20.0f * std::sin((mElapsed + mPhase) * 10.5f);
    node->setTransform(p.x, p.y, p.z, 0, mBaseHeading + mWobble * kDegrees, 0, 1, 1, 1);
}

void cActorPickable::onContact(const btManifoldPoint&, cActor* other)
{
    if (cGameWorld* world = getWorld())
        world->onActorContact(this, other);
}

// ---- cActorIgnot

sClassInfo* cActorIgnot::sClass = nullptr;

void cActorIgnot::registerClass()
{
    sClass = Tesk::registerClass("cActorIgnot", "cActorPickable", &newInstance);
    sClass->properties.push_back(new cProperty_int("Type", 0, "", &cActorIgnot::getType, &cActorIgnot::setType));
    sClass->properties.push_back(
        new cProperty_int("Contains", 0, "", &cActorIgnot::getContains, &cActorIgnot::setContains));
}

const char* cActorIgnot::modelForType(int32_t type)
{
    switch (type)
    {
    case Silver:
        return "models/Resources/coin_silver.h3d";
    case Gold:
        return "models/Resources/coin_gold.h3d";
    case Fuel:
        return "models/Resources/fuel.h3d";
    case Corn:
        return "models/Resources/corn.h3d";
    default:
        return "models/Resources/coin_bronze.h3d";
    }
}

void cActorIgnot::onAddedToWorld(cGameWorld* world)
{
    cActor::setScale(1.0f);
    cActor::onAddedToWorld(world); // the race world is asked for below, before the node exists
    if (IRaceWorld* race = raceWorldIn(getWorld()); race != nullptr && mType == Chest)
    {
        // A chest takes a slot on entering a race, and track and slot together look it up in the
        // user data. One already collected shows the cash model instead. Without user data the
        // track is 0 and the model stays as it was set.
        mChestSlot = race->takeChestSlot();
        cUserData* progress = cUserData::mSingleton;
        mTrack = progress != nullptr ? progress->getCurrentTrack() : 0;
        if (progress != nullptr && progress->isTrackChestCollected(mTrack, mChestSlot))
            setRenderModelFilename("models/Resources/cash.h3d");
    }
    cActorPickable::onAddedToWorld(world);
    sleepBody();
}

// ---- cActorPickupCloud

sClassInfo* cActorPickupCloud::sClass = nullptr;

void cActorPickupCloud::registerClass()
{
    sClass = Tesk::registerClass("cActorPickupCloud", "cActorMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_string("CloudFile", 0, "", &cActorPickupCloud::getCloudFile, &cActorPickupCloud::setCloudFile));
}

cActorPickupCloud::cActorPickupCloud() = default;
cActorPickupCloud::~cActorPickupCloud() = default;

void cActorPickupCloud::loadCloudFile(const std::string& name)
{
    mCoins.clear();
    std::vector<char> text;
    // "none" is the property's own value for a cloud without a file.
    if (name != "none" && readLevelFile(name, "CloudFile", text))
        parseCloud(text.data(), text.size(), name);
}

void cActorPickupCloud::parseCloud(const char* text, size_t size, const std::string& name)
{
    // Old records go first, so a text that fails to parse leaves an empty cloud. pugixml reads a
    // missing attribute as 0, so a COIN without a type is bronze.
    mCoins.clear();
    pugi::xml_document doc;
    if (!parseLevelXml(text, size, "COINCLOUD", "Coin cloud", name, doc))
        return;
    for (pugi::xml_node coin : doc.child("COINCLOUD").children("COIN"))
    {
        auto record = std::make_unique<sCoinRecord>();
        record->x = coin.attribute("posx").as_float();
        record->y = coin.attribute("posy").as_float();
        record->z = coin.attribute("posz").as_float();
        record->type = coin.attribute("type").as_int();
        mCoins.push_back(std::move(record));
    }
}

void cActorPickupCloud::spawnPickups()
{
    cGameWorld* world = getWorld();
    if (world == nullptr)
        return;
    const cHeightfield* ground = raceHeightfield(raceWorldIn(getWorld()));
    const float3 c = mPosition;
    // The cloud's height over the ground, carried over to each coin. A cloud at y 8 over ground at
    // 5 gives 3; a coin with y 1 where the ground is at 6 then ends at 3 + 6 + 1 = 10. Without a
    // ground the same coin sits at 8 + 1 = 9.
    const float d0 = ground != nullptr ? c.y - ground->getHeight(c.z) : 0.0f;
    for (const auto& r : mCoins)
    {
        cSmartPtr<cActorIgnot> ignot(new cActorIgnot());
        const float y = ground != nullptr ? d0 + ground->getHeight(c.z + r->z) + r->y : c.y + r->y;
        ignot->setPosition(float3{c.x + r->x, y, c.z + r->z});
        // One in a hundred turns to corn, and stays corn for later spawns.
        if (randomUnit() < 0.01f)
            r->type = cActorIgnot::Corn;
        // Type and file names are set before addActor, because the pickup's onAddedToWorld works
        // from them.
        ignot->setType(r->type);
        ignot->setRenderModelFilename(cActorIgnot::modelForType(r->type));
        ignot->setPhysicsFilename("models/Resources/ignot.xml");
        world->addActor(ignot.get());
        // Held weakly, so the cloud does not keep a collected pickup alive; users of mSpawned must
        // expect null.
        mSpawned.emplace_back(ignot.get());
    }
    if (cRenderNodeModel* node = getModelNode())
        node->setFlags(15, true);
}

// Skips pickups that are gone or no longer in a world, such as collected ones. Each is asked for
// its own world, since the cloud has already run its base removal when onRemovedFromWorld calls
// this.
void cActorPickupCloud::removeSpawned()
{
    for (auto& weak : mSpawned)
        if (cActorIgnot* ignot = weak.get();
            ignot != nullptr && ignot->getState() == cActor::eState::InWorld && ignot->getWorld() != nullptr)
            ignot->getWorld()->removeActor(ignot);
    mSpawned.clear();
}

void cActorPickupCloud::onAddedToWorld(cGameWorld* world)
{
    cActorMesh::onAddedToWorld(world);
    loadCloudFile(mCloudFile);
    spawnPickups();
}

void cActorPickupCloud::setPosition(const float3& position)
{
    cActorMesh::setPosition(position);
    for (auto& weak : mSpawned)
        if (cActorIgnot* ignot = weak.get())
            ignot->setPosition(ignot->getPosition());
}

void cActorPickupCloud::reset()
{
    cActorMesh::reset();
    // Leftover pickups must go before the pattern is spawned again, or the uncollected ones would
    // be doubled.
    removeSpawned();
    spawnPickups();
}

void cActorPickupCloud::onRemovedFromWorld()
{
    cActorMesh::onRemovedFromWorld();
    removeSpawned();
    mCoins.clear();
}

void cActorPickupCloud::syncRenderTransform()
{
    if (cRenderNodeModel* node = getModelNode())
        node->setTransformComponents(mPosition.x, mPosition.y, mPosition.z, mOrientation.x, mOrientation.y,
                                     mOrientation.z, mOrientation.w, 0.4f, 0.4f, 0.4f);
}

// ---- bobbing, nitro

void sBobbing::start(float y)
{
    baseHeight = y;
    heightOffset = 0.15f * randomUnit();
}

void sBobbing::update(cActorMesh& actor, float dt)
{
    elapsed += dt;
    cRenderNodeModel* node = actor.getModelNode();
    if (node == nullptr)
        return;
    // With a base of 2 and an offset of 0.1 the node swings between 1.8 and 2.4, once in about 1.4
    // s (2 pi / 4.5). The spin of 200 degrees per second makes a full turn in 1.8 s.
    const float y = baseHeight + 0.3f * std::sin(4.5f * elapsed) + heightOffset;
    spin += 200.0f * dt;
    const float3 p = actor.getPosition();
    node->setTransform(p.x, y, p.z, 0, spin * kDegrees, 0, 1, 1, 1);
}

void cActorBobbingSensor::onAddedToWorld(cGameWorld* world)
{
    cActorMesh::onAddedToWorld(world);
    if (BulletRigidBody* body = getPhysicsBody())
    {
        body->setNoContactResponse();
        body->setCollisionFilter(1, 2); // meets cars only
    }
    mBob.start(mPosition.y);
}

void cActorBobbingSensor::setPosition(const float3& position)
{
    cActorMesh::setPosition(position);
    // Only the base height moves; offset and elapsed time stay, so the bob carries on from the
    // same phase.
    mBob.baseHeight = position.y;
}

void cActorBobbingSensor::update(float dt)
{
    cActorMesh::update(dt);
    mBob.update(*this, dt);
}

void cActorBobbingSensor::onContact(const btManifoldPoint&, cActor* other)
{
    if (cGameWorld* world = getWorld())
        world->onActorContact(this, other);
}

namespace Tesk
{

sClassInfo* cActorNitro::sClass = nullptr;

void cActorNitro::registerClass()
{
    // The parent is given as cActorMesh because cActorBobbingSensor has no class record of its
    // own, which is also why LifeTime is registered here.
    sClass = Tesk::registerClass("cActorNitro", "cActorMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float("LifeTime", 0, "", &cActorNitro::getLifeTime, &cActorNitro::setLifeTime));
}

} // namespace Tesk

// ---- cActorPickedIgnot

void cActorPickedIgnot::update(float dt)
{
    // A life of 1 drained at 2 per second lasts about half a second, in which the copy climbs
    // about 2.5 units.
    mLife -= 2.0f * dt;
    if (mLife < 0)
        removeFromWorld();
    mPosition.y += 5.0f * dt;
    syncRenderTransform();
}
