/*
 * Wraps one Bullet rigid body and keeps it registered with the dynamics world of mWorld, when
 * there is one. create builds the body from a shape, and the destructor takes it out of the world
 * and frees it. Before create, setters do nothing and getters answer with zero, identity or null.
 * The body and its motion state are owned here, while the collision shape is borrowed and must
 * outlive the body. The position is held both in the motion state and in the body, and the methods
 * differ in which of the two they touch.
 */
#include "engine/physics/BulletRigidBody.h"

#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

namespace Tesk
{

namespace
{
// Two getters return a reference, so the zero they give without a body has to outlive the call.
const btVector3 kZero(0, 0, 0);
}

BulletRigidBody::~BulletRigidBody()
{
    if (!mBody)
        return;
    // Bullet does not own the motion state, so it is freed here and then detached, which keeps the
    // removal below from reaching a dead object.
    delete mBody->getMotionState();
    mBody->setMotionState(nullptr);
    if (btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr)
    {
        // No contact point of another body may keep pointing at this one.
        btDispatcher* dispatcher = dynamics->getDispatcher();
        // Clearing a manifold drops its points but leaves it in the dispatcher, so count and the
        // indices stay valid throughout the loop.
        const int count = dispatcher->getNumManifolds();
        for (int i = 0; i < count; ++i)
        {
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            if (m->getBody0() == mBody || m->getBody1() == mBody)
                m->clearManifold();
        }
        mBody->setUserPointer(nullptr);
        dynamics->removeRigidBody(mBody);
    }
    delete mBody;
    mBody = nullptr;
    mWorld = nullptr;
}

// Does nothing if a body already exists or the shape has no collision shape. Without a world the
// body is made but not added, and group and mask are lost.
void BulletRigidBody::create(BulletShape* shape, const btTransform& transform, int group, int mask)
{
    if (mBody || !shape || !shape->getCollisionShape())
        return;
    btCollisionShape* collision = shape->getCollisionShape();
    const float mass = shape->getMass();
    btVector3 inertia(0, 0, 0);
    // Mass 0 means a static body to Bullet, and its inertia stays zero.
    if (mass != 0.0f)
        collision->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, new TeskMotionState(transform), collision, inertia);
    mBody = new btRigidBody(info);
    // Bullet calls the contact-added callback only for contacts where one of the objects carries
    // this flag.
    mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    if (btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr)
        dynamics->addRigidBody(mBody, group, mask);
    mMaterial = shape->getMaterial();
}

// Has an effect only while the body is in a world; otherwise the new filter is not remembered.
void BulletRigidBody::setCollisionFilter(int group, int mask)
{
    if (!mBody)
        return;
    btBroadphaseProxy* proxy = mBody->getBroadphaseHandle();
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (proxy && dynamics)
    {
        // Writing the proxy alone would leave pairs made under the old filter in place.
        dynamics->removeRigidBody(mBody);
        dynamics->addRigidBody(mBody, group, mask);
    }
}

int BulletRigidBody::getCollisionGroup() const
{
    return mBody && mBody->getBroadphaseHandle() ? mBody->getBroadphaseHandle()->m_collisionFilterGroup : 0;
}

int BulletRigidBody::getCollisionMask() const
{
    return mBody && mBody->getBroadphaseHandle() ? mBody->getBroadphaseHandle()->m_collisionFilterMask : 0;
}

void BulletRigidBody::setTransform(const btTransform& transform)
{
    if (!mBody)
        return;
    if (btMotionState* ms = mBody->getMotionState())
    {
        ms->setWorldTransform(transform);
        // The body takes what the motion state reports back, so the two agree even if the state
        // alters the transform.
        btTransform fromState;
        ms->getWorldTransform(fromState);
        mBody->setWorldTransform(fromState);
    }
    else
    {
        mBody->setWorldTransform(transform);
    }
    // Without this a step that runs no fixed sub-step would interpolate from the old place.
    mBody->setInterpolationWorldTransform(mBody->getWorldTransform());
    // Refreshes the bounds at once, so queries made before the next step find the body in its new
    // place.
    if (btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr)
        if (mBody->getBroadphaseHandle())
            dynamics->updateSingleAabb(mBody);
}

// Moves the body without writing the motion state, so getTransform, which prefers the state, can
// lag behind getCenterOfMassTransform.
void BulletRigidBody::proceedToTransform(const btTransform& transform)
{
    if (mBody)
        mBody->proceedToTransform(transform);
}

btTransform BulletRigidBody::getTransform() const
{
    btTransform t = btTransform::getIdentity();
    if (mBody && mBody->getMotionState())
        mBody->getMotionState()->getWorldTransform(t);
    else if (mBody)
        t = mBody->getWorldTransform();
    return t;
}

btTransform BulletRigidBody::getCenterOfMassTransform() const
{
    return mBody ? mBody->getCenterOfMassTransform() : btTransform::getIdentity();
}

float BulletRigidBody::getMass() const
{
    // Bullet stores the inverse mass, and 0 there marks a body that forces cannot move. A mass of
    // 4 is stored as 0.25 and comes back as 1 / 0.25 = 4.
    if (!mBody || mBody->getInvMass() == 0.0f)
        return 0.0f;
    return 1.0f / mBody->getInvMass();
}

// Adds the spin at that offset to the linear velocity: turning at (0, 0, 2), the point (1, 0, 0)
// gains (0, 2, 0).
btVector3 BulletRigidBody::getVelocityInLocalPoint(const btVector3& relative) const
{
    return mBody ? mBody->getVelocityInLocalPoint(relative) : kZero;
}

const btVector3& BulletRigidBody::getLinearVelocity() const
{
    return mBody ? mBody->getLinearVelocity() : kZero;
}

const btVector3& BulletRigidBody::getAngularVelocity() const
{
    return mBody ? mBody->getAngularVelocity() : kZero;
}

void BulletRigidBody::setLinearVelocity(const btVector3& v)
{
    if (mBody)
        mBody->setLinearVelocity(v);
}

void BulletRigidBody::setAngularVelocity(const btVector3& v)
{
    if (mBody)
        mBody->setAngularVelocity(v);
}

// The force adds up until the next step uses it, whereas applyImpulse changes the velocity at
// once. relative is the offset from the centre of mass, in world axes.
void BulletRigidBody::applyForce(const btVector3& force, const btVector3& relative)
{
    if (mBody)
        mBody->applyForce(force, relative);
}

void BulletRigidBody::applyImpulse(const btVector3& impulse, const btVector3& relative)
{
    if (mBody)
        mBody->applyImpulse(impulse, relative);
}

void BulletRigidBody::applyTorque(const btVector3& torque)
{
    if (mBody)
        mBody->applyTorque(torque);
}

void BulletRigidBody::setActor(cActor* actor)
{
    if (mBody)
        mBody->setUserPointer(actor);
}

// The cast is valid only for a pointer stored as a cActor, as setActor does. The actor is not
// owned.
cActor* BulletRigidBody::getActor() const
{
    return mBody ? static_cast<cActor*>(mBody->getUserPointer()) : nullptr;
}

// Contacts are still detected, but they no longer push the bodies apart.
void BulletRigidBody::setNoContactResponse()
{
    if (mBody)
        mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

void BulletRigidBody::setKinematic()
{
    if (mBody)
        mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
}

void BulletRigidBody::activate()
{
    // Passing true wakes static and kinematic bodies too, which Bullet otherwise skips.
    if (mBody)
        mBody->activate(true);
}

void BulletRigidBody::sleep()
{
    // Forcing the state also overrides an earlier disableDeactivation, which a plain state change
    // would not.
    if (mBody)
        mBody->forceActivationState(ISLAND_SLEEPING);
}

bool BulletRigidBody::isSleeping() const
{
    return !mBody || mBody->getActivationState() == ISLAND_SLEEPING;
}

void BulletRigidBody::disableDeactivation()
{
    if (!mBody)
        return;
    const int state = mBody->getActivationState();
    // A body whose simulation is disabled is left alone, since forcing the new state would start
    // simulating it again.
    if (state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION)
        mBody->forceActivationState(DISABLE_DEACTIVATION);
}

void BulletRigidBody::stop()
{
    if (!mBody)
        return;
    mBody->setLinearVelocity(kZero);
    mBody->setAngularVelocity(kZero);
    // Forces gathered since the last step would otherwise set the body moving again.
    mBody->clearForces();
}

void BulletRigidBody::setSleepingThresholds(float linear, float angular)
{
    if (mBody)
        mBody->setSleepingThresholds(linear, angular);
}

// Bullet sweeps the sphere only when a step moves the body farther than the threshold, and 0 turns
// this off. At speed 60 a 1/60 step covers 1 unit, which passes a threshold of 0.5.
void BulletRigidBody::setCcd(float motionThreshold, float sweptSphereRadius)
{
    if (!mBody)
        return;
    mBody->setCcdMotionThreshold(motionThreshold);
    mBody->setCcdSweptSphereRadius(sweptSphereRadius);
}

void BulletRigidBody::setFriction(float friction)
{
    if (mBody)
        mBody->setFriction(friction);
}

} // namespace Tesk
