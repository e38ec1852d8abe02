/*
 * Marker actors placed in a level. The gates, the speed ramp and the gravity modifier only
 * register their classes here, the last with its editable properties. The trigger does more: it
 * builds a box body on entering a world with physics, and passes contacts on to that world.
 */
#include "game/actors/Markers.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"

using namespace Tesk;

sClassInfo* cActorStartGate::sClass = nullptr;
sClassInfo* cActorEndGate::sClass = nullptr;
sClassInfo* cActorSpeedRamp::sClass = nullptr;
sClassInfo* cActorGravityModifier::sClass = nullptr;

void cActorStartGate::registerClass()
{
    sClass = Tesk::registerClass("cActorStartGate", "cActorMesh", &newInstance);
}

void cActorEndGate::registerClass()
{
    sClass = Tesk::registerClass("cActorEndGate", "cActorMesh", &newInstance);
}

void cActorSpeedRamp::registerClass()
{
    sClass = Tesk::registerClass("cActorSpeedRamp", "cActorRuxMesh", &newInstance);
}

void cActorGravityModifier::registerClass()
{
    sClass = Tesk::registerClass("cActorGravityModifier", "cActorMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float3("Gravity", 0, "", &cActorGravityModifier::getGravity, &cActorGravityModifier::setGravity));
    sClass->properties.push_back(new cProperty_float("LifeTime", 0, "", &cActorGravityModifier::getLifeTime,
                                                     &cActorGravityModifier::setLifeTime));
}

namespace Tesk
{

sClassInfo* cActorTrigger::sClass = nullptr;

void cActorTrigger::registerClass()
{
    sClass = Tesk::registerClass("cActorTrigger", "cActor", &newInstance);
}

cActorTrigger::cActorTrigger() = default;

// The body goes before the shape, because it was created with a plain pointer to that shape.
// onRemovedFromWorld keeps the same order.
cActorTrigger::~cActorTrigger()
{
    mBody.reset();
    mShape.reset();
}

void cActorTrigger::onAddedToWorld(cGameWorld* world)
{
    cActor::onAddedToWorld(world);
    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    if (physics == nullptr)
        return;
    mShape = std::make_unique<BulletShapeBox>();
    const float size[3] = {mSize.x, mSize.y, mSize.z};
    mShape->create(btTransform::getIdentity(), size, 0.0f);
    // The body takes the position and orientation the actor has at this moment, so both should be
    // set before the trigger is added.
    mBody.reset(physics->createRigidBody(mShape.get(), toTransform(mPosition, mOrientation)));
    // Links the body back to this actor, so that a contact on the body can be traced to its
    // trigger.
    mBody->setActor(this);
    // Things pass through the box instead of bouncing off it; the contact is wanted only as a
    // signal.
    mBody->setNoContactResponse();
}

void cActorTrigger::onRemovedFromWorld()
{
    mBody.reset();
    mShape.reset();
}

void cActorTrigger::onContact(const btManifoldPoint&, cActor* other)
{
    if (cGameWorld* world = getWorld())
        world->onActorContact(this, other);
}

} // namespace Tesk
