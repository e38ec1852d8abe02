#pragma once

#include "engine/core/cEventQueue.h"
#include "engine/core/cSmartPtr.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderWorld.h"
#include "engine/root/cActor.h"

#include <vector>

namespace Tesk
{

// The container in which actors live: owns them (one reference each), adds them at once and
// removes them at its next update, updates them every frame, advances its own event queue and
// steps its physics in fixed 0.01 s steps, inline or as a phase-1 frame task that overlaps the
// GUI render. A game state creates one world, calls update once a frame and deletes it.
//
// Threads: everything runs on the main thread except the physics step with every actor's
// postPhysicsUpdate, which with parallel tasks on runs on a worker from the frame's task start to
// the next frame's join. Until then the main thread must not add actors or read what
// postPhysicsUpdate writes. Destroying a world first joins a physics step still running.
class cGameWorld : public cWeakPtrBase
{
public:
    // The game's worlds pass (false, false, true).
    cGameWorld(bool continuousCollision, bool softBodies, bool withPhysics);
    ~cGameWorld() override;
    cGameWorld(const cGameWorld&) = delete;
    cGameWorld& operator=(const cGameWorld&) = delete;

    // First actor in list order with the uid, or null.
    virtual cActor* findActorByUID(int32_t uid);
    virtual void update(float dt);
    // After each physics step, after every actor's postPhysicsUpdate.
    virtual void onPhysicsStep(float dt) {}
    virtual void onActorContact(cActor* actor, cActor* other) {}
    // A new contact point between the bodies of two actors (one may be null), as the game's
    // contact-added callback installed in the physics world reports it: the point on A and the
    // normal on B, in world space. Runs inside the physics step.
    virtual void onContactAdded(cActor* actorA, cActor* actorB, const btVector3& positionOnA,
                                const btVector3& normalOnB)
    {}
    virtual void onWorldSetup() {}
    // Called by addActor for every actor it takes, before the actor's onAddedToWorld: a world of the
    // game hands the actor there whatever the actor asks of that world.
    virtual void onActorAdding(cActor& actor) {}
    virtual void onTick(float dt) {}
    virtual void flushRemovedActors();
    // Hands every contact point of the physics world's current manifolds to the actors of its two
    // bodies (cActor::onContact with the other's actor, null for a body without one); a body
    // without an actor is skipped. For the worlds to call once a frame after the physics step has
    // joined, never from inside it.
    void dispatchContacts();

    // Adds the actor and calls its onAddedToWorld. An actor that is already in a world is refused:
    // a second entry would give it a second node and body.
    void addActor(cActor* actor);
    // Queues the actor's removal for the next update; it keeps being updated until then. An actor
    // of another world, or one not in a world, is left alone.
    void removeActor(cActor* actor);

    // Registers the engine's actor classes once (later calls do nothing).
    static void registerEngineClasses();

    size_t getActorCount() const { return mActors.size(); }
    cActor* getActor(size_t index) const { return mActors[index].get(); }
    size_t getPendingRemovalCount() const { return mPendingRemovals.size(); }
    cEventQueue& getEventQueue() { return mEventQueue; }
    float getTimeScale() const { return mTimeScale; }
    void setTimeScale(float scale) { mTimeScale = scale; }
    float getPhysicsTime() const { return mPhysicsTime; }
    bool hasPhysics() const { return mPhysicsWorld.get() != nullptr; }
    PhysicsWorld* getPhysicsWorld() const { return mPhysicsWorld.get(); }
    // The render scene of this world; its nodes die with it at the latest.
    cRenderWorld* getRenderWorld() const { return mRenderWorld.get(); }
    bool isEditorWorld() const { return mEditorWorld; }
    bool isFixedStep() const { return mFixedStep; }
    const float3& getBoundsMin() const { return mBoundsMin; }
    const float3& getBoundsMax() const { return mBoundsMax; }
    void setBounds(const float3& min, const float3& max)
    {
        mBoundsMin = min;
        mBoundsMax = max;
    }

protected:
    // The physics step: fixed 0.01 s steps while more than 0.01 s is accumulated.
    void stepPhysics();

private:
    std::vector<cSmartPtr<cActor>> mActors;
    std::vector<cSmartPtr<cActor>> mPendingRemovals;
    cSmartPtr<PhysicsWorld> mPhysicsWorld; // empty for worlds without physics
    cSmartPtr<cRenderWorld> mRenderWorld;
    float mPhysicsTime = 0.0f;
    float mTimeScale = 1.0f;
    cEventQueue mEventQueue;
    float3 mBoundsMin{-5000.0f, -5000.0f, -5000.0f};
    float3 mBoundsMax{5000.0f, 5000.0f, 5000.0f};
    bool mEditorWorld = false;
    bool mFixedStep = true;
};

} // namespace Tesk
