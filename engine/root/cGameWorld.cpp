/*
 * Holds a list of actors with a render world and, optionally, a physics world, and advances them
 * together. An actor joins at once, but its removal is only queued and carried out at the start of
 * the next update or in the destructor, so the actor list doesn't shrink while update walks it.
 * Each update adds its time to mPhysicsTime, which stepPhysics uses up, either directly before the
 * actors' updates or later as a frame task on a worker.
 */
#include "engine/root/cGameWorld.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cActorParticle.h"
#include "engine/root/cGameEngine.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include <algorithm>
#include <vector>

namespace Tesk
{

void cActor::removeFromWorld()
{
    if (mWorld)
        mWorld->removeActor(this);
}

cGameWorld::cGameWorld(bool continuousCollision, bool softBodies, bool withPhysics)
{
    if (withPhysics)
    {
        mPhysicsWorld = new PhysicsWorld();
        mPhysicsWorld->init(float3{0.0f, -9.81f, 0.0f}, 10, continuousCollision, softBodies);
    }
    mRenderWorld = new cRenderWorld();
}

cGameWorld::~cGameWorld()
{
    // A physics step of this world may still run on a worker: it walks the actor list.
    if (mPhysicsWorld)
        if (cGameEngine* engine = cSingleton<cGameEngine>::mSingleton)
            engine->waitForFrameTasks();
    // Removals already asked for are finished first; the loop below handles the actors still
    // listed.
    flushRemovedActors();
    for (const cSmartPtr<cActor>& actor : mActors)
    {
        // An actor whose removal another one asked for during this teardown still lets go of its
        // body before the physics world goes.
        const int32_t state = actor->getState();
        if (state == cActor::eState::InWorld || state == cActor::eState::RemovalPending)
            actor->onRemovedFromWorld();
        // An actor held elsewhere must never reach this world again.
        actor->clearWorld();
        actor->setState(cActor::eState::Removed);
    }
    while (!mActors.empty())
        mActors.pop_back();
    // The next world loads its physics descriptions again. The simulation goes first: its bodies
    // were made on the cached shapes.
    if (mPhysicsWorld)
    {
        mPhysicsWorld.reset();
        if (cPhysicsMeshManager* meshes = cSingleton<cPhysicsMeshManager>::mSingleton)
            meshes->releaseAll();
    }
}

cActor* cGameWorld::findActorByUID(int32_t uid)
{
    // An actor waiting for removal is still found, as it stays in the list until the flush. If two
    // share a UID, the one added first is returned.
    for (const cSmartPtr<cActor>& actor : mActors)
        if (actor->getUID() == uid)
            return actor.get();
    return nullptr;
}

void cGameWorld::addActor(cActor* actor)
{
    if (!actor)
        return;
    const int32_t state = actor->getState();
    bool refused = false;
    // A removed actor may be added again; one that is in a world or waiting to leave may not.
    if (state != cActor::eState::New && state != cActor::eState::Removed)
    {
        logMessage(kLogError, "Invalid actor state in addActor");
        refused = true;
    }
    if (actor->getWorld())
    {
        logMessage(kLogError, "Actor is already in a gameworld");
        refused = true;
    }
    if (refused)
        return;
    // The list takes its reference before the hooks run. The state changes last, so during
    // onAddedToWorld the actor is not yet InWorld, and a removal requested from there on a new
    // actor is refused.
    mActors.emplace_back(actor);
    onActorAdding(*actor);
    actor->onAddedToWorld(this);
    actor->setState(cActor::eState::InWorld);
}

void cGameWorld::removeActor(cActor* actor)
{
    if (!actor)
        return;
    const int32_t state = actor->getState();
    if (state == cActor::eState::Removed || state == cActor::eState::New)
    {
        logMessage(kLogError, "Invalid state");
        return;
    }
    if (actor->getWorld() != this)
    {
        logMessage(kLogError, "Actor is not in this gameworld");
        return;
    }
    // A repeated request is ignored; queued twice, the actor would get onRemovedFromWorld twice.
    if (state == cActor::eState::RemovalPending)
        return;
    // Until the flush the actor stays in mActors and is still updated.
    actor->setState(cActor::eState::RemovalPending);
    mPendingRemovals.emplace_back(actor);
}

void cGameWorld::flushRemovedActors()
{
    // Re-read the size each time: onRemovedFromWorld may ask for more removals.
    for (size_t i = 0; i < mPendingRemovals.size(); ++i)
    {
        // The queue's own reference keeps this pointer valid, even when the hook below makes the
        // queue grow or the actor is erased from mActors.
        cActor* actor = mPendingRemovals[i].get();
        actor->onRemovedFromWorld();
        actor->setState(cActor::eState::Removed);
        actor->clearWorld();
        auto it = std::find_if(mActors.begin(), mActors.end(),
                               [actor](const cSmartPtr<cActor>& a) { return a.get() == actor; });
        if (it != mActors.end())
            mActors.erase(it);
    }
    // Actors that nobody else holds are destroyed here, after the hooks of the whole batch have
    // run.
    mPendingRemovals.clear();
}

void cGameWorld::update(float dt)
{
    flushRemovedActors();
    // A long frame is cut short: after 0.5 s the world moves on by 0.1 s only, which also limits
    // the physics time added per update.
    const float step = std::min(dt, 0.1f);
    mPhysicsTime += step;
    cGameEngine* engine = cSingleton<cGameEngine>::mSingleton;
    const bool parallel = engine && engine->isParallelTasks();
    // Run directly, physics comes before the actors, so their updates see this frame's body
    // transforms. As a frame task it starts after them, and they see the result of an earlier
    // step.
    if (mPhysicsWorld && !parallel)
        stepPhysics();
    // Actors added during the loop are first updated next frame.
    const size_t count = mActors.size();
    for (size_t i = 0; i < count; ++i)
        mActors[i]->update(step * mTimeScale);
    // Events run on unscaled time, unlike the actors' updates above.
    mEventQueue.update(step);
    if (mPhysicsWorld && parallel)
        engine->addFrameTask(1, this, fastdelegate::MakeDelegate(this, &cGameWorld::stepPhysics));
}

void cGameWorld::dispatchContacts()
{
    btDynamicsWorld* dynamics = mPhysicsWorld ? mPhysicsWorld->getDynamicsWorld() : nullptr;
    btDispatcher* dispatcher = dynamics != nullptr ? dynamics->getDispatcher() : nullptr;
    if (dispatcher == nullptr)
        return;
    // A handler may take a body out of the world, which frees its manifolds: the points are copied
    // first. Actors stay alive until the next update flushes removals.
    struct sContact
    {
        btManifoldPoint point;
        cActor* a;
        cActor* b;
    };
    std::vector<sContact> contacts;
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        // The user pointer is read as a cActor, so a body in this world must carry exactly that
        // type or null.
        auto* a = static_cast<cActor*>(manifold->getBody0()->getUserPointer());
        auto* b = static_cast<cActor*>(manifold->getBody1()->getUserPointer());
        // Contacts between two bodies without actors concern nobody. If only one has an actor,
        // that actor is told with null as the other side.
        if (a == nullptr && b == nullptr)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
            contacts.push_back({manifold->getContactPoint(p), a, b});
    }
    for (const sContact& contact : contacts)
    {
        if (contact.a != nullptr)
            contact.a->onContact(contact.point, contact.b);
        // The second actor gets the same point, not a mirrored one: its A and B sides remain those
        // of the manifold.
        if (contact.b != nullptr)
            contact.b->onContact(contact.point, contact.a);
    }
}

// When run as a frame task, this and the actors' postPhysicsUpdate calls happen on a worker
// thread, at the same time as the GUI's rendering.
void cGameWorld::stepPhysics()
{
    if (mFixedStep)
    {
        // Uses up the time in slices of 0.01 s and carries the rest over: 0.035 s gives three
        // steps and leaves about 0.005 s for the next call. The time scale changes the length of a
        // step, not the number of steps; at 0.5 each one simulates 0.005 s.
        while (mPhysicsTime - 0.01f > 0.0f)
        {
            const float dt = mTimeScale * 0.01f;
            mPhysicsWorld->step(1, dt);
            for (size_t i = 0; i < mActors.size(); ++i)
                mActors[i]->postPhysicsUpdate(dt);
            onPhysicsStep(dt);
            mPhysicsTime -= 0.01f;
        }
        return;
    }
    mPhysicsWorld->step(5, mPhysicsTime);
    for (size_t i = 0; i < mActors.size(); ++i)
        mActors[i]->postPhysicsUpdate(mPhysicsTime);
    onPhysicsStep(mPhysicsTime);
    // This mode spends all the collected time in one call, so nothing is carried over.
    mPhysicsTime = 0.0f;
}

void cGameWorld::registerEngineClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The base class goes first, since the other two name it as their parent.
    cActor::registerClass();
    cActorMesh::registerClass();
    cActorParticle::registerClass();
}

} // namespace Tesk
