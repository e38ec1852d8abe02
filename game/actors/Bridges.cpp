/*
 * Two kinds of actor held by Bullet hinges: a bridge built from a chain of segments, and a single
 * mesh that turns about a fixed point. Both create their hinges on entering the world, once the
 * bodies exist, and take them out before the base class handles the removal. The actors own the
 * hinges while the physics world refers to them by pointer, so a hinge has to leave that world
 * before it is destroyed. Property values are read on entry; changing one later doesn't alter
 * hinges already made.
 */
#include "game/actors/Bridges.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include <cmath>

using namespace Tesk;

namespace
{
void setHingeLimit(btHingeConstraint& hinge, float low, float high)
{
    // The last three arguments are softness, bias and relaxation. For Bullet a low limit above the
    // high one means that the hinge turns freely.
    hinge.setLimit(low, high, 0.9f, 0.3f, 1.0f);
}

// More segments than this is no bridge but a typo in the level data.
constexpr float kMaxSegments = 1000.0f;
} // namespace

// ---- cActorChainBridge

sClassInfo* cActorChainBridge::sClass = nullptr;

void cActorChainBridge::registerClass()
{
    // getClass() returns sClass, which is null until this has run.
    sClass = Tesk::registerClass("cActorChainBridge", "cActorMultiMesh", &newInstance);
    sClass->properties.push_back(new cProperty_string("SegmentRenderFileName", 0, "",
                                                      &cActorChainBridge::getSegmentRenderFileName,
                                                      &cActorChainBridge::setSegmentRenderFileName));
    sClass->properties.push_back(new cProperty_string("SegmentPhysicsFileName", 0, "",
                                                      &cActorChainBridge::getSegmentPhysicsFileName,
                                                      &cActorChainBridge::setSegmentPhysicsFileName));
    sClass->properties.push_back(
        new cProperty_float("BridgeLen", 0, "", &cActorChainBridge::getBridgeLen, &cActorChainBridge::setBridgeLen));
    sClass->properties.push_back(
        new cProperty_float("SegmentLen", 0, "", &cActorChainBridge::getSegmentLen, &cActorChainBridge::setSegmentLen));
}

cActorChainBridge::cActorChainBridge() = default;

cActorChainBridge::~cActorChainBridge()
{
    // Runs before the base class destroys the segment bodies, which the hinges refer to.
    removeHinges();
}

int cActorChainBridge::segmentCount() const
{
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!(mSegmentLen > 0) || !std::isfinite(mSegmentLen) || !std::isfinite(mBridgeLen))
    {
        logMessage(kLogError, "Chain bridge: segment length %g refused", double(mSegmentLen));
        return 0;
    }
    const float count = mBridgeLen / mSegmentLen;
    // Tested before the conversion to int, which is undefined for values that don't fit. A tiny
    // segment length can make the quotient infinite, and this catches it too.
    if (count > kMaxSegments)
    {
        logMessage(kLogError, "Chain bridge: %g segments refused", double(count));
        return 0;
    }
    // Truncates: a length of 7 with segments of 2 gives 3.5 and so 3 segments, leaving 1 unit
    // uncovered. A negative bridge length gives 0.
    return count > 0 ? int(count) : 0;
}

void cActorChainBridge::onAddedToWorld(cGameWorld* world)
{
    // Calls cActor directly and not the immediate base class, because the segments are added and
    // built below.
    cActor::onAddedToWorld(world);
    const int count = segmentCount();
    // Places the segment centres half a segment in: with the defaults of 20 and 2 there are ten,
    // at z = 1, 3 and so on up to 19, covering 0 to 20.
    for (int i = 0; i < count; ++i)
        addSubMesh(mSegmentRender, mSegmentPhysics, float3{0, 0, (float(i) + 0.5f) * mSegmentLen}, float4{0, 0, 0, 1});

    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    btDynamicsWorld* dynamics = physics != nullptr ? physics->getDynamicsWorld() : nullptr;
    const float half = 0.5f * mSegmentLen;
    const btVector3 axis(-1, 0, 0);
    BulletRigidBody* previous = nullptr;
    // Without segments this wraps to the largest size_t, but the loop then has no pass that would
    // use it.
    const size_t last = getSubMeshCount() - 1;
    for (size_t i = 0; i < getSubMeshCount(); ++i)
    {
        buildSubMesh(i);
        BulletRigidBody* body = mBodies.back().get();
        if (body == nullptr || dynamics == nullptr)
            continue;
        body->setCollisionFilter(16, 7);
        std::vector<btHingeConstraint*> made;
        // Both pivots name the same spot in each body's own frame: with half = 1, segment 0 at z =
        // 1 and segment 1 at z = 3 meet at z = 2. The axis runs across the bridge, so the joint
        // bends up and down.
        if (previous != nullptr)
            made.push_back(new btHingeConstraint(*previous->getBody(), *body->getBody(), btVector3(0, 0, half),
                                                 btVector3(0, 0, -half), axis, axis, false));
        // The constructor with one body ties it to the world. The factor 1.1 puts the anchor a
        // little beyond the plank's edge: at z = 20.1 for the last of ten default segments, and at
        // -0.1 for the first.
        if (i == last)
            made.push_back(new btHingeConstraint(*body->getBody(), btVector3(0, 0, 1.1f * half), axis, false));
        else if (i == 0)
            made.push_back(new btHingeConstraint(*body->getBody(), btVector3(0, 0, -1.1f * half), axis, false));
        for (btHingeConstraint* hinge : made)
        {
            setHingeLimit(*hinge, -3.14f, 3.14f);
            // The true turns off collision between the two linked bodies, whose edges touch at the
            // joint.
            dynamics->addConstraint(hinge, true);
            // Takes ownership; the dynamics world keeps the raw pointer, so removeHinges must run
            // before this entry goes.
            mHinges.emplace_back(hinge);
        }
        // Keeps the planks from falling asleep, so the chain goes on reacting to load.
        body->disableDeactivation();
        body->activate();
        previous = body;
    }
}

void cActorChainBridge::removeHinges()
{
    PhysicsWorld* physics = getWorld() != nullptr ? getWorld()->getPhysicsWorld() : nullptr;
    // Without a physics world the hinges are just destroyed. The list is empty afterwards, so the
    // destructor may call this again after onRemovedFromWorld.
    for (auto& hinge : mHinges)
        if (physics != nullptr)
            physics->removeConstraint(hinge.get());
    mHinges.clear();
}

void cActorChainBridge::onRemovedFromWorld()
{
    // Comes first because the hinges refer to bodies that the calls below may release.
    removeHinges();
    cActorMultiMesh::onRemovedFromWorld();
    // The segments are laid out again on the next entry.
    clearSubMeshes();
}

void cActorChainBridge::updatePhysicsBodies()
{
    for (size_t i = 0; i < mBodies.size(); ++i)
    {
        // Entries can be null for segments without a body; they keep their place so that index i
        // means the same segment in both lists.
        if (!mBodies[i])
            continue;
        mBodies[i]->setTransform(subMeshTransform(i));
        mBodies[i]->activate();
    }
}

// ---- cActorConstrained

sClassInfo* cActorConstrained::sClass = nullptr;

void cActorConstrained::registerClass()
{
    sClass = Tesk::registerClass("cActorConstrained", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(new cProperty_float3("ConnectionPoint", 0, "", &cActorConstrained::getConnectionPoint,
                                                      &cActorConstrained::setConnectionPoint));
    sClass->properties.push_back(new cProperty_float3("ConnectionAxis", 0, "", &cActorConstrained::getConnectionAxis,
                                                      &cActorConstrained::setConnectionAxis));
    sClass->properties.push_back(
        new cProperty_float("LimitMin", 0, "", &cActorConstrained::getLimitMin, &cActorConstrained::setLimitMin));
    sClass->properties.push_back(
        new cProperty_float("LimitMax", 0, "", &cActorConstrained::getLimitMax, &cActorConstrained::setLimitMax));
}

cActorConstrained::cActorConstrained() = default;
// Defined here, where btHingeConstraint is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
cActorConstrained::~cActorConstrained() = default;

void cActorConstrained::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    BulletRigidBody* body = getPhysicsBody();
    // Without a body the actor stays an ordinary mesh and mHinge stays null, which
    // onRemovedFromWorld allows for.
    if (body == nullptr || body->getBody() == nullptr)
        return;
    // Point and axis are in the body's frame, so the hinge follows wherever the actor was placed.
    mHinge = std::make_unique<btHingeConstraint>(*body->getBody(), btVector3(mPoint.x, mPoint.y, mPoint.z),
                                                 btVector3(mAxis.x, mAxis.y, mAxis.z), false);
    body->getWorld()->addConstraint(mHinge.get());
    setHingeLimit(*mHinge, mLimitMin, mLimitMax);
}

void cActorConstrained::onWheelContact(float)
{
    // This body may fall asleep, unlike the bridge planks, and a sleeping body wouldn't swing
    // under a wheel. The contact value isn't used.
    if (BulletRigidBody* body = getPhysicsBody())
        body->activate();
}

void cActorConstrained::reset()
{
    cActorRuxMesh::reset();
    // Follows the base reset so that the sync works from the state which that reset leaves.
    syncPhysicsTransform();
}

void cActorConstrained::onRemovedFromWorld()
{
    if (mHinge)
    {
        // The hinge leaves the physics world while the body can still be reached, and is destroyed
        // before the base class runs its own removal.
        if (BulletRigidBody* body = getPhysicsBody())
            body->getWorld()->removeConstraint(mHinge.get());
        mHinge.reset();
    }
    cActorRuxMesh::onRemovedFromWorld();
}
