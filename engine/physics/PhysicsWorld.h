#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"
#include "engine/physics/PhysicsTypes.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionConfiguration;
class btCollisionShape;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btManifoldPoint;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btSoftRigidDynamicsWorld;
class btTypedConstraint;
struct btCollisionObjectWrapper;
struct btSoftBodyWorldInfo;

namespace Tesk
{

class cActor;
class BulletRigidBody;
class BulletShape;

// Broadphase pair filter: each proxy's group must be in the other's mask, and two static objects
// never pair.
class BulletFilterCallback : public btOverlapFilterCallback
{
public:
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// Receives every new contact point of a body made by BulletRigidBody (see installContactCallback):
// the two actors from the bodies' user pointers (at least one is non-null), the contact's world
// position on object 0 and its world normal on object 1. Runs inside the physics step.
using ContactAddedHandler = void (*)(cActor* actor0, cActor* actor1, const btVector3& positionOnA,
                                     const btVector3& normalOnB);

// One Bullet dynamics world with its broadphase, dispatcher, solver, pair filter, six material
// records and soft-body world info. Reference counted; the owning game world holds the only strong
// reference. Stepped in the game world's physics task; everything else (bodies, joints, ropes,
// queries) on the main thread while no physics task runs. Nothing here locks.
class PhysicsWorld : public cSmartPtrBase
{
public:
    // Fixed internal step of the simulation, seconds.
    static constexpr float kFixedStep = 1.0f / 60.0f;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Deletes every collision object (last first, with its motion state), then the Bullet world and
    // its parts. Wrappers still pointing at bodies must be gone before.
    virtual void shutdown();
    // Builds the Bullet world once: gravity (m/s^2), solver iterations, continuous collision, soft
    // bodies (a soft-rigid world that can simulate ropes).
    virtual void init(const float3& gravity, int solverIterations, bool continuousCollision, bool softBodies);

    // Advances by dt seconds in fixed steps of 1/60 s, at most maxSubSteps of them; motion states show
    // the last step moved on by the time left over (never a step behind).
    void step(int maxSubSteps, float dt);

    // A new body on the shape at the transform in the given group and mask; the caller owns it.
    BulletRigidBody* createRigidBody(BulletShape* shape, const btTransform& transform,
                                     int group = eCollisionGroup::Default, int mask = eCollisionGroup::All);
    // An infinite static plane y = 0 (friction 0.85, group 16, mask 0xFFFF) owned by the world; no
    // wrapper, no user pointer.
    btRigidBody* addGroundPlane();

    void setContinuousCollision(bool on);
    void setSolverIterations(int iterations);
    void setGravity(const btVector3& gravity);
    // Collisions between the linked bodies stay enabled.
    void addConstraint(btTypedConstraint* constraint);
    void removeConstraint(btTypedConstraint* constraint);

    btSoftRigidDynamicsWorld* getSoftRigidWorld() const;
    btDynamicsWorld* getDynamicsWorld() const;
    btSoftBodyWorldInfo* getSoftBodyWorldInfo() const { return mSoftBodyInfo; }
    bool hasSoftBodies() const { return mSoftBodies; }
    // Material record of an id 0-5; ids out of range get the record of 0.
    sPhysicsMaterial& getMaterial(int id);

    // Installs the process-wide contact-added callback: internal-edge correction for triangle meshes,
    // then the handler (may be null). Bullet's callback is global, so the last call wins.
    static void installContactCallback(ContactAddedHandler handler);
    static bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                             const btCollisionObjectWrapper* wrap1, int part1, int index1);

private:
    btDiscreteDynamicsWorld* mDynamicsWorld = nullptr;
    btBroadphaseInterface* mBroadphase = nullptr;
    btCollisionDispatcher* mDispatcher = nullptr;
    btSequentialImpulseConstraintSolver* mSolver = nullptr;
    btCollisionConfiguration* mConfiguration = nullptr;
    BulletFilterCallback* mFilter = nullptr;
    sPhysicsMaterial mMaterials[ePhysicsMaterial::Count];
    btSoftBodyWorldInfo* mSoftBodyInfo = nullptr;
    bool mSoftBodies = false;
    btAlignedObjectArray<btCollisionShape*> mOwnedShapes;
};

} // namespace Tesk
