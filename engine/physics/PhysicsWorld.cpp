/*
 * Builds, steps and tears down a Bullet world and supplies its pair filter and contact callback.
 * init creates the parts and then the world that borrows them; shutdown frees them again, after
 * which init can build anew. Stepping, tuning, constraint and ground plane calls do nothing while
 * there is no world. During a step, Bullet asks the filter which objects may pair and reports new
 * contacts to contactAdded, which passes them to one handler shared by all worlds in the process.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/BulletRigidBody.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <LinearMath/btDefaultMotionState.h>

#include <strings.h>

namespace Tesk
{

int32_t physicsMaterialFromName(const char* name)
{
    // The order must follow ePhysicsMaterial from Wood on, because the id is the position plus
    // one: "stone" at index 3 gives 4.
    static const char* const kNames[] = {"wood", "metal", "rubber", "stone", "carmetal"};
    if (!name)
        return ePhysicsMaterial::None;
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(name, kNames[i]) == 0)
            return i + 1;
    return ePhysicsMaterial::None;
}

bool BulletFilterCallback::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    // Both directions must pass. Group 8 with mask 16 against group 1 with mask 0xFFFF fails: 8 is
    // in the second mask, but 1 & 16 is 0.
    if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
        !(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask))
        return false;
    auto* object0 = static_cast<btCollisionObject*>(proxy0->m_clientObject);
    auto* object1 = static_cast<btCollisionObject*>(proxy1->m_clientObject);
    return !(object0 && object1 && object0->isStaticObject() && object1->isStaticObject());
}

namespace
{
ContactAddedHandler gContactHandler = nullptr;
}

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld()
{
    // A virtual call in a destructor runs this class's version, so an override of shutdown in a
    // derived class is not reached from here.
    shutdown();
}

void PhysicsWorld::init(const float3& gravity, int solverIterations, bool continuousCollision, bool softBodies)
{
    if (mDynamicsWorld)
        return;
    mSoftBodies = softBodies;

    btDefaultCollisionConstructionInfo info;
    // Manifolds and collision algorithms come from these preallocated pools; beyond 4096 Bullet
    // falls back to slower heap allocation.
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_useEpaPenetrationAlgorithm = 1;
    // A soft-rigid world needs this configuration, since the default one has no collision
    // algorithms for soft bodies.
    if (softBodies)
        mConfiguration = new btSoftBodyRigidBodyCollisionConfiguration(info);
    else
        mConfiguration = new btDefaultCollisionConfiguration(info);

    mDispatcher = new btCollisionDispatcher(mConfiguration);
    mBroadphase = new btDbvtBroadphase();
    mSolver = new btSequentialImpulseConstraintSolver();

    // Created in both modes, so getSoftBodyWorldInfo is non-null after init, but its broadphase
    // and dispatcher are set only with soft bodies on.
    mSoftBodyInfo = new btSoftBodyWorldInfo();
    mSoftBodyInfo->air_density = 1.2f;
    mSoftBodyInfo->water_density = 0;
    mSoftBodyInfo->water_offset = 0;
    mSoftBodyInfo->m_gravity.setValue(0, -10, 0);
    if (softBodies)
    {
        mSoftBodyInfo->m_broadphase = mBroadphase;
        mSoftBodyInfo->m_dispatcher = mDispatcher;
        mDynamicsWorld = new btSoftRigidDynamicsWorld(mDispatcher, mBroadphase, mSolver, mConfiguration);
        mSoftBodyInfo->m_sparsesdf.Initialize(2383);
        mSoftBodyInfo->m_gravity.setValue(0, -10, 0);
    }
    else
    {
        mDynamicsWorld = new btDiscreteDynamicsWorld(mDispatcher, mBroadphase, mSolver, mConfiguration);
    }

    mFilter = new BulletFilterCallback();
    // The pair cache keeps only the pointer, so the filter has to outlive the broadphase and is
    // deleted after it.
    mBroadphase->getOverlappingPairCache()->setOverlapFilterCallback(mFilter);

    btContactSolverInfo& solver = mDynamicsWorld->getSolverInfo();
    solver.m_numIterations = solverIterations;
    solver.m_erp = 0.2f;
    // Far below Bullet's 0.85: stacked level props settle without the warm start pumping energy in.
    solver.m_warmstartingFactor = 0.05f;
    solver.m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
    mDynamicsWorld->getDispatchInfo().m_useContinuous = continuousCollision;

    // Bullet's default shows motion states a fixed step late. The wheels read the chassis through its
    // motion state, and springs acting on where it was a step ago pump energy in (negative damping of
    // stiffness x dt).
    mDynamicsWorld->setLatencyMotionStateInterpolation(false);
    mDynamicsWorld->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    // Only active objects need fresh bounds each step; sleeping level geometry is the bulk.
    mDynamicsWorld->setForceUpdateAllAabbs(false);
}

void PhysicsWorld::shutdown()
{
    if (mDynamicsWorld)
    {
        // Going from the end keeps the indexes still to be visited valid while each removal
        // shrinks the array.
        for (int i = mDynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i)
        {
            btCollisionObject* object = mDynamicsWorld->getCollisionObjectArray()[i];
            // Bullet does not delete a body's motion state, and the pointer to it is lost once the
            // body is gone.
            if (btRigidBody* body = btRigidBody::upcast(object); body && body->getMotionState())
                delete body->getMotionState();
            // Removal takes the object's broadphase proxy and pairs with it, so it must come
            // before the delete.
            mDynamicsWorld->removeCollisionObject(object);
            delete object;
        }
    }
    // The world goes before the parts it borrows, because its destructor may still use them. The
    // configuration follows the dispatcher, which takes its memory from the configuration's pools.
    delete mDynamicsWorld;
    mDynamicsWorld = nullptr;
    delete mSolver;
    mSolver = nullptr;
    delete mDispatcher;
    mDispatcher = nullptr;
    delete mBroadphase;
    mBroadphase = nullptr;
    delete mConfiguration;
    mConfiguration = nullptr;
    delete mFilter;
    mFilter = nullptr;
    delete mSoftBodyInfo;
    mSoftBodyInfo = nullptr;
    // Shapes go last, when no body refers to them any more.
    for (int i = 0; i < mOwnedShapes.size(); ++i)
        delete mOwnedShapes[i];
    mOwnedShapes.clear();
}

void PhysicsWorld::step(int maxSubSteps, float dt)
{
    if (!mDynamicsWorld)
        return;
    // A dt of 0.06 gives 3 steps and carries about 0.01 s to the next call. With maxSubSteps 2
    // only 2 run and the third step's time is dropped, so the simulation slows down instead of
    // catching up. A maxSubSteps of 0 makes Bullet take one step of length dt.
    mDynamicsWorld->stepSimulation(dt, maxSubSteps, kFixedStep);
    // Drops distance field cells that have not been used for 256 calls, which keeps the cache from
    // growing without end.
    if (mSoftBodies)
        mSoftBodyInfo->m_sparsesdf.GarbageCollect(256);
}

BulletRigidBody* PhysicsWorld::createRigidBody(BulletShape* shape, const btTransform& transform, int group, int mask)
{
    auto* body = new BulletRigidBody(this);
    body->create(shape, transform, group, mask);
    return body;
}

btRigidBody* PhysicsWorld::addGroundPlane()
{
    if (!mDynamicsWorld)
        return nullptr;
    auto* shape = new btStaticPlaneShape(btVector3(0, 1, 0), 0);
    // Neither the body nor the Bullet world deletes a shape, so it is recorded here for shutdown;
    // the body and its motion state are freed by the object loop there.
    mOwnedShapes.push_back(shape);
    auto* state = new btDefaultMotionState(btTransform::getIdentity());
    // Mass 0 makes the body static, so it needs no inertia and the filter keeps it from pairing
    // with other static objects.
    btRigidBody::btRigidBodyConstructionInfo info(0, state, shape, btVector3(0, 0, 0));
    info.m_friction = 0.85f;
    info.m_restitution = 0;
    auto* body = new btRigidBody(info);
    mDynamicsWorld->addRigidBody(body, eCollisionGroup::Static, eCollisionGroup::All);
    return body;
}

void PhysicsWorld::setContinuousCollision(bool on)
{
    // The setting lives in the Bullet world alone: a call before init is lost, and init applies
    // its own argument.
    if (mDynamicsWorld)
        mDynamicsWorld->getDispatchInfo().m_useContinuous = on;
}

void PhysicsWorld::setSolverIterations(int iterations)
{
    if (mDynamicsWorld)
        mDynamicsWorld->getSolverInfo().m_numIterations = iterations;
}

void PhysicsWorld::setGravity(const btVector3& gravity)
{
    if (mDynamicsWorld)
        mDynamicsWorld->setGravity(gravity);
}

void PhysicsWorld::addConstraint(btTypedConstraint* constraint)
{
    // Bullet only borrows the constraint and shutdown deletes none, so ownership stays with the
    // caller.
    if (mDynamicsWorld && constraint)
        mDynamicsWorld->addConstraint(constraint, false);
}

void PhysicsWorld::removeConstraint(btTypedConstraint* constraint)
{
    if (mDynamicsWorld && constraint)
        mDynamicsWorld->removeConstraint(constraint);
}

btSoftRigidDynamicsWorld* PhysicsWorld::getSoftRigidWorld() const
{
    // The cast holds because init builds the soft-rigid type exactly when mSoftBodies is set.
    // After shutdown the flag may still be true, but the result is null.
    return mSoftBodies ? static_cast<btSoftRigidDynamicsWorld*>(mDynamicsWorld) : nullptr;
}

btDynamicsWorld* PhysicsWorld::getDynamicsWorld() const
{
    return mDynamicsWorld;
}

sPhysicsMaterial& PhysicsWorld::getMaterial(int id)
{
    return mMaterials[(id >= 0 && id < ePhysicsMaterial::Count) ? id : 0];
}

void PhysicsWorld::installContactCallback(ContactAddedHandler handler)
{
    gContactHandler = handler;
    gContactAddedCallback = &PhysicsWorld::contactAdded;
}

// Bullet calls this only if one of the two objects has the CF_CUSTOM_MATERIAL_CALLBACK flag, which
// addGroundPlane does not set on its plane.
bool PhysicsWorld::contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int, int,
                                const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    // Object 1 is the triangle mesh when there is one; the utility ignores other shapes.
    btAdjustInternalEdgeContacts(cp, wrap1, wrap0, part1, index1);
    // The cast is unchecked, so the user pointer of an object that gets here must be a cActor or
    // null.
    auto* actor0 = static_cast<cActor*>(wrap0->getCollisionObject()->getUserPointer());
    auto* actor1 = static_cast<cActor*>(wrap1->getCollisionObject()->getUserPointer());
    // The edge correction may have turned the normal, so the handler has to run after it to get
    // the final one.
    if ((actor0 || actor1) && gContactHandler)
        gContactHandler(actor0, actor1, cp.getPositionWorldOnA(), cp.m_normalWorldOnB);
    return true;
}

} // namespace Tesk
