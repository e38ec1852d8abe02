/*
 * Switches a mesh node between riding on the chassis and being a free box body. Bounds and local
 * transform are read at the moment of detaching, so they must be set before it. Velocities take
 * effect only while the body exists, and reattaching drops the body and lets the part come off
 * again.
 */
#include "game/vehicles/cVehiclePart.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsWorld.h"

using namespace Tesk;

cVehiclePart::cVehiclePart(int32_t nodeId, bool detachable, const std::string& name)
    : mNodeId(nodeId), mDetachable(detachable), mName(name)
{}

// The body goes before the shape it was made on.
cVehiclePart::~cVehiclePart()
{
    // Members are destroyed in reverse order of declaration, which alone would free mShape ahead
    // of mBody.
    reattach();
}

void cVehiclePart::setBounds(const btVector3& minimum, const btVector3& maximum)
{
    mBoundsMin = minimum;
    mBoundsMax = maximum;
}

void cVehiclePart::setLocalTransform(const float* m)
{
    // Bullet takes the basis row by row, so the first row is gathered from m[0], m[4] and m[8].
    mLocalTransform.setBasis(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]));
    mLocalTransform.setOrigin(btVector3(m[12], m[13], m[14]));
}

btTransform cVehiclePart::getTransform() const
{
    return mBody ? mBody->getTransform() : btTransform::getIdentity();
}

void cVehiclePart::detach(PhysicsWorld* world, const btTransform& chassis)
{
    if (mBody || mState == Detached || !mDetachable || world == nullptr)
        return;
    const btVector3 size = (mBoundsMax - mBoundsMin).absolute();
    const float full[3] = {float(size.x()), float(size.y()), float(size.z())};
    mShape = std::make_unique<BulletShapeBox>();
    mShape->create(btTransform::getIdentity(), full, kMass);
    mBody.reset(world->createRigidBody(mShape.get(), chassis * mLocalTransform, kGroup, kMask));
    mState = Detached;
}

void cVehiclePart::setVelocities(const btVector3& linear, const btVector3& angular)
{
    if (!mBody)
        return;
    mBody->setLinearVelocity(linear);
    mBody->setAngularVelocity(angular);
}

void cVehiclePart::reattach()
{
    mBody.reset();
    mShape.reset();
    mState = Attached;
}
