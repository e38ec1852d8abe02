#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cObject.h"

#include <cstdint>

class btManifoldPoint;

namespace Tesk
{

class cGameWorld;
class cRenderNode;

// Everything that lives in a game world: placement, identity, world membership and the hooks the
// world calls. Reflective ("cActor": UID, Position, Orientation, Scale), so levels create and
// configure actors by name. Reference-counted: the world holds one reference while the actor is
// in it. Main thread only, except postPhysicsUpdate, which may run on a worker during the physics
// step (it must not touch GUI or render state then).
class cActor : public cObject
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

    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActor(); }
    // Registers "cActor" with its properties (the game world does this once).
    static void registerClass();

    virtual float3 getPosition() const { return mPosition; }
    virtual void setPosition(const float3& position) { mPosition = position; }
    virtual void setOrientation(const float4& orientation) { mOrientation = orientation; }
    virtual void setScale(float scale) { mScale = scale; }
    // After each physics step (dt in seconds); may run on a worker thread.
    virtual void postPhysicsUpdate(float dt) {}
    // Once a frame (dt in seconds, scaled by the world's time scale).
    virtual void update(float dt) {}
    virtual void reset() {}
    // The node that shows the actor, or null.
    virtual cRenderNode* getRenderNode() { return nullptr; }
    virtual bool ownsRenderNode(cRenderNode* node) { return false; }
    // One contact point of a pair of colliding bodies owned by actors, once for each of the two.
    virtual void onContact(const btManifoldPoint& contact, cActor* other) {}
    // Once a frame for each wheel of the player's car resting on a body of this actor.
    virtual void onWheelContact(float value) {}
    // Stored only: the actor this one is attached to.
    virtual void setParent(cActor* parent) { mParent = parent; }
    // The world added the actor and holds its reference.
    virtual void onAddedToWorld(cGameWorld* world) { mWorld = world; }
    // The world lets the actor go (its flush of removals, or its destruction).
    virtual void onRemovedFromWorld() {}

    const float4& getOrientation() const { return mOrientation; }
    float getScale() const { return mScale; }
    int32_t getUID() const { return mUID; }
    void setUID(int32_t uid) { mUID = uid; }
    int32_t getState() const { return mState; }
    void setState(int32_t state) { mState = state; }
    cGameWorld* getWorld() const { return mWorld; }
    void clearWorld() { mWorld = nullptr; }
    cActor* getParent() const { return mParent; }
    // Asks the actor's world to remove it; nothing outside a world.
    void removeFromWorld();

protected:
    float3 mPosition;
    float4 mOrientation{0, 0, 0, 1};
    float mScale = 1.0f;

private:
    int32_t mUID = 0;
    int32_t mState = eState::New;
    cGameWorld* mWorld = nullptr;
    cActor* mParent = nullptr;
};

} // namespace Tesk
