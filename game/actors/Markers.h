#pragma once

#include "engine/root/cActorMesh.h"
#include "game/actors/Pickups.h"
#include "game/actors/cActorRuxMesh.h"

#include <memory>

namespace Tesk
{
class BulletShapeBox;
}

// The race starts at the last start gate of the world's actor list and ends at the last end gate.
// Reflective ("cActorStartGate", "cActorEndGate"; no properties of their own).
class cActorStartGate : public Tesk::cActorMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorStartGate(); }
    static void registerClass();
};

class cActorEndGate : public Tesk::cActorMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorEndGate(); }
    static void registerClass();
};

// A mesh the car pushes itself forward on while a wheel stands on it (the car looks for it); it is
// never reset. Reflective ("cActorSpeedRamp").
class cActorSpeedRamp : public cActorRuxMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorSpeedRamp(); }
    static void registerClass();

    void postPhysicsUpdate(float dt) override {}
    void reset() override {}
};

// A bobbing, spinning sensor that reports its contacts to the world; Gravity and LifeTime are
// kept for the world. Reflective ("cActorGravityModifier": Gravity, LifeTime).
class cActorGravityModifier : public cActorBobbingSensor
{
public:
    cActorGravityModifier() : cActorBobbingSensor(3.0f) {}
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorGravityModifier(); }
    static void registerClass();

    Tesk::float3 getGravity() const { return mGravity; }
    void setGravity(const Tesk::float3& g) { mGravity = g; }

private:
    Tesk::float3 mGravity{0, -9.81f, 0};
};

namespace Tesk
{
// An invisible fixed box (1 x 1 x 1) that reports what touches it to the world. The body stays
// where it was made: later placements only store the values. Reflective ("cActorTrigger").
class cActorTrigger : public cActor
{
public:
    cActorTrigger();
    ~cActorTrigger() override;

    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActorTrigger(); }
    static void registerClass();

    void onContact(const btManifoldPoint& contact, cActor* other) override;
    void onAddedToWorld(cGameWorld* world) override;
    void onRemovedFromWorld() override;

    BulletRigidBody* getBody() const { return mBody.get(); }

private:
    float3 mSize{1, 1, 1};
    std::unique_ptr<BulletRigidBody> mBody;
    std::unique_ptr<BulletShapeBox> mShape;
};
} // namespace Tesk
