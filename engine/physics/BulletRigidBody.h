#pragma once

#include "engine/physics/PhysicsTypes.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btMotionState.h>

#include <cstdint>

namespace Tesk
{

class cActor;
class BulletShape;
class PhysicsWorld;

// Holds one world transform; Bullet reads and writes a body's transform through it (interpolated
// between fixed steps).
class TeskMotionState : public btMotionState
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit TeskMotionState(const btTransform& transform) : mTransform(transform) {}
    void getWorldTransform(btTransform& transform) const override { transform = mTransform; }
    void setWorldTransform(const btTransform& transform) override { mTransform = transform; }

private:
    btTransform mTransform;
};

// A rigid body of a PhysicsWorld made from a BulletShape. The Bullet body's user pointer is the owning
// actor (or null), so contacts and ray hits lead back to actors. The wrapper owns its Bullet body and
// motion state, not its shape; it must be destroyed before its world. Creation, destruction and the
// setters run on the main thread; forces and velocities also from the vehicle step in the physics task.
// Before create every setter does nothing and isSleeping answers true.
class BulletRigidBody
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit BulletRigidBody(PhysicsWorld* world) : mWorld(world) {}
    virtual ~BulletRigidBody();
    BulletRigidBody(const BulletRigidBody&) = delete;
    BulletRigidBody& operator=(const BulletRigidBody&) = delete;

    // Builds the body on the shape (static when the shape's mass is 0) at the world transform and adds
    // it to the world with the collision group and mask (16-bit, see eCollisionGroup). The material id
    // is copied from the shape. A shape without a Bullet shape builds nothing.
    virtual void create(BulletShape* shape, const btTransform& transform, int group = eCollisionGroup::Default,
                        int mask = eCollisionGroup::All);

    // Changes group and mask. A body already in the world is taken out and added back, so pairs the
    // broadphase holds are examined again under the new filter.
    void setCollisionFilter(int group, int mask);
    int getCollisionGroup() const;
    int getCollisionMask() const;

    // Teleport: motion state and body take the transform and the bounding box is refreshed at once;
    // velocities are kept.
    void setTransform(const btTransform& transform);
    // Kinematic motion: world and interpolation transforms both set.
    void proceedToTransform(const btTransform& transform);
    // The motion state's (interpolated) transform.
    btTransform getTransform() const;
    // The body's own world transform.
    btTransform getCenterOfMassTransform() const;

    // 0 for a static body.
    float getMass() const;
    // Velocity of a point given relative to the centre of mass, in world axes.
    btVector3 getVelocityInLocalPoint(const btVector3& relative) const;
    const btVector3& getLinearVelocity() const;
    const btVector3& getAngularVelocity() const;
    void setLinearVelocity(const btVector3& v);
    void setAngularVelocity(const btVector3& v);
    // Accumulated until the next step; relative position from the centre of mass in world axes.
    void applyForce(const btVector3& force, const btVector3& relative);
    void applyImpulse(const btVector3& impulse, const btVector3& relative);
    void applyTorque(const btVector3& torque);

    void setActor(cActor* actor);
    cActor* getActor() const;
    void setNoContactResponse();
    void setKinematic();
    void activate();
    void sleep();
    bool isSleeping() const;
    void disableDeactivation();
    // Velocities 0, accumulated force and torque cleared.
    void stop();
    void setSleepingThresholds(float linear, float angular);
    void setCcd(float motionThreshold, float sweptSphereRadius);
    void setFriction(float friction);

    btRigidBody* getBody() const { return mBody; }
    int32_t getMaterial() const { return mMaterial; }
    PhysicsWorld* getWorld() const { return mWorld; }

private:
    btRigidBody* mBody = nullptr;
    int32_t mMaterial = ePhysicsMaterial::None;
    PhysicsWorld* mWorld;
};

// A world direction expressed in the axes of a transform's basis.
inline btVector3 inverseRotate(const btMatrix3x3& basis, const btVector3& v)
{
    return basis.transpose() * v;
}

} // namespace Tesk
