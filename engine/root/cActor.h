#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstdint>

namespace Tesk
{

class cGameWorld;

// Everything that lives in a game world. This is the part the world relies on: identity, world
// membership and the hooks it calls; placement, meshes, bodies and effects come with the actor
// classes. Reference-counted: the world holds one reference while the actor is in it.
// Main thread only, except postPhysicsUpdate, which may run on a worker during the physics step.
class cActor : public cSmartPtrBase
{
public:
    struct eState
    {
        enum Enum : int32_t
        {
            New = 0,
            InWorld = 1,
            RemovalPending = 2,
            Removed = 3,
        };
    };

    cActor() = default;
    ~cActor() override = default;

    // After each physics step (dt in seconds); may run on a worker thread.
    virtual void postPhysicsUpdate(float dt) {}
    // Once a frame (dt in seconds, scaled by the world's time scale).
    virtual void update(float dt) {}
    virtual void reset() {}
    // The world added the actor and holds its reference.
    virtual void onAddedToWorld(cGameWorld* world) { mWorld = world; }
    // The world lets the actor go (its flush of removals, or its destruction).
    virtual void onRemovedFromWorld() {}

    int32_t getUID() const { return mUID; }
    void setUID(int32_t uid) { mUID = uid; }
    int32_t getState() const { return mState; }
    void setState(int32_t state) { mState = state; }
    cGameWorld* getWorld() const { return mWorld; }
    void clearWorld() { mWorld = nullptr; }
    // Asks the actor's world to remove it; nothing outside a world.
    void removeFromWorld();

private:
    int32_t mUID = 0;
    int32_t mState = eState::New;
    cGameWorld* mWorld = nullptr;
};

} // namespace Tesk
