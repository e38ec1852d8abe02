/*
 * Implements four bridges that react when a wheel touches them: one sinks, one blows up, one
 * shakes and collapses, one shuttles along z. The wheel contact mainly records that the bridge was
 * touched; the motion or countdown then runs in update or postPhysicsUpdate. The exploding and
 * falling bridges are not deleted when they go: their bodies are parked far below the track, so
 * reset can bring them back. The moving bridge is instead dragged by a helper body welded to it.
 */
#include "game/actors/IRaceWorld.h"
#include "game/actors/ReactiveBridges.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/vehicles/cDebrisSpawner.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>

using namespace Tesk;

// ---- cActorDescendingBridge

sClassInfo* cActorDescendingBridge::sClass = nullptr;

void cActorDescendingBridge::registerClass()
{
    sClass = Tesk::registerClass("cActorDescendingBridge", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float("Time", 0, "", &cActorDescendingBridge::getTime, &cActorDescendingBridge::setTime));
    sClass->properties.push_back(new cProperty_float("DescendSpeed", 0, "", &cActorDescendingBridge::getDescendSpeed,
                                                     &cActorDescendingBridge::setDescendSpeed));
}

void cActorDescendingBridge::onWheelContact(float)
{
    mTriggered = true;
}

void cActorDescendingBridge::postPhysicsUpdate(float dt)
{
    BulletRigidBody* body = getPhysicsBody();
    if (!mTriggered || mStopped || body == nullptr)
        return;
    btTransform t = body->getTransform();
    // The body is moved directly by speed times dt: at DescendSpeed 2 a step of 0.02 s lowers it
    // by 0.04. Only the body's height changes here; mPosition is not written.
    t.getOrigin().setY(t.getOrigin().y() - mDescendSpeed * dt);
    body->setTransform(t);
}

void cActorDescendingBridge::reset()
{
    cActorRuxMesh::reset();
    syncPhysicsTransform();
}

// ---- cActorExplodingBridge

sClassInfo* cActorExplodingBridge::sClass = nullptr;

void cActorExplodingBridge::registerClass()
{
    sClass = Tesk::registerClass("cActorExplodingBridge", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(new cProperty_float("ExplosionDelay", 0, "", &cActorExplodingBridge::getExplosionDelay,
                                                     &cActorExplodingBridge::setExplosionDelay));
    sClass->properties.push_back(
        new cProperty_float("Impulse", 0, "", &cActorExplodingBridge::getImpulse, &cActorExplodingBridge::setImpulse));
}

void cActorExplodingBridge::onWheelContact(float)
{
    // The first touch starts the countdown and later ones do not restart it, so a car staying on
    // the bridge cannot put off the explosion. The contact flag is still set each time, as update
    // needs to know whether a wheel is there at the end.
    if (!mCounting)
    {
        mCounting = true;
        mTimeLeft = mDelay;
    }
    mWheelContact = true;
}

void cActorExplodingBridge::update(float dt)
{
    cActorRuxMesh::update(dt);
    if (mCounting)
    {
        mTimeLeft -= dt;
        if (mTimeLeft <= 0)
        {
            mCounting = false;
            if (BulletRigidBody* body = getPhysicsBody())
            {
                // Parking the body at y -5000 takes the bridge away from the car, and sleep keeps
                // the simulation from moving it on.
                body->setTransform(
                    btTransform(btQuaternion::getIdentity(), btVector3(mPosition.x, -5000, mPosition.z)));
                body->sleep();
            }
            // The node has not followed the body yet: its box is still where the car stands.
            if (IRaceWorld* race = raceWorldIn(getWorld()); race != nullptr && mWheelContact)
            {
                // The lift covers the bridge's extent along z: a centre at 100 with a length of 8
                // gives 96 to 104. It is applied only if a wheel touched the bridge since the
                // previous update, so a car that has already left gets no push.
                const float3 c = getWorldBoundsCenter();
                const float3 s = getWorldBoundsSize();
                race->applyLiftImpulse(mPosition.x, mPosition.y, mPosition.z, mImpulse, c.z - 0.5f * s.z,
                                       c.z + 0.5f * s.z);
            }
        }
    }
    // Cleared on every update, so the flag means contact since the last one and not contact at
    // some time.
    mWheelContact = false;
}

void cActorExplodingBridge::reset()
{
    mCounting = false;
    mTimeLeft = mDelay;
    cActorRuxMesh::reset();
    syncPhysicsTransform();
}

// ---- cActorFallingBridge

sClassInfo* cActorFallingBridge::sClass = nullptr;

void cActorFallingBridge::registerClass()
{
    sClass = Tesk::registerClass("cActorFallingBridge", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_float("Time", 0, "", &cActorFallingBridge::getTime, &cActorFallingBridge::setTime));
}

cActorFallingBridge::cActorFallingBridge() = default;
cActorFallingBridge::~cActorFallingBridge() = default;

void cActorFallingBridge::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    // The spawner is bound to the world it is given, so a new one is made on each entry and
    // dropped on removal.
    mDebris = std::make_unique<cDebrisSpawner>(world);
    mDebris->addTemplate(0, "models/objects/block_weak.h3d", "models/objects/block.xml", 1.5f);
}

void cActorFallingBridge::onRemovedFromWorld()
{
    cActorRuxMesh::onRemovedFromWorld();
    mDebris.reset();
}

void cActorFallingBridge::startFalling()
{
    // mStarted stays set after the collapse, so the countdown and its sound begin once per reset.
    if (mStarted)
        return;
    mStarted = true;
    mTimeLeft = mTime;
    playSound("sounds/rocks.wav", 0.65f);
}

void cActorFallingBridge::onWheelContact(float)
{
    startFalling();
}

void cActorFallingBridge::onContact(const btManifoldPoint&, cActor* other)
{
    if (cGameWorld* world = getWorld())
        world->onActorContact(this, other);
}

void cActorFallingBridge::update(float dt)
{
    cActorRuxMesh::update(dt);
    if (mStarted && !mFallen)
    {
        mTimeLeft -= dt;
        BulletRigidBody* body = getPhysicsBody();
        if (mTimeLeft > 0)
        {
            if (body != nullptr)
            {
                // Each shake starts from mPosition and not from the last shaken pose, so the
                // offsets do not add up. With randomUnit in 0 to 1 each axis moves by at most
                // 0.025 either way.
                float3 shaken = mPosition;
                shaken.x += randomUnit() * 0.05f - 0.025f;
                shaken.y += randomUnit() * 0.05f - 0.025f;
                shaken.z += randomUnit() * 0.05f - 0.025f;
                body->setTransform(toTransform(shaken, mOrientation));
                body->sleep();
            }
        }
        else
        {
            mFallen = true;
            // The node still stands where the bridge was: its box sizes the rubble.
            const float3 size = getWorldBoundsSize();
            if (body != nullptr)
            {
                body->setTransform(
                    btTransform(btQuaternion::getIdentity(), btVector3(mPosition.x, -5000, mPosition.z)));
                body->sleep();
            }
            // More blocks at the lowest detail level, not fewer.
            const int count = detailLevel() == 0 ? 10 : 5;
            for (int i = 0; i < count && mDebris; ++i)
            {
                // Blocks are spread evenly over the bridge's box: with mPosition.x at 10 and a
                // width of 4, x falls between 8 and 12. All of them start at the bridge's own
                // height.
                const float x = mPosition.x + randomUnit() * size.x - 0.5f * size.x;
                const float z = mPosition.z + randomUnit() * size.z - 0.5f * size.z;
                mDebris->spawnTumbling(0, float3{x, mPosition.y, z}, float3{}, float3{}, 8.0f);
            }
            playSound("sounds/rocksfall.wav", 0.65f);
        }
    }
    // Runs in every state of the bridge, so rubble keeps being updated after mFallen has ended the
    // countdown branch.
    if (mDebris)
        mDebris->update(dt);
}

void cActorFallingBridge::reset()
{
    mStarted = false;
    mTimeLeft = mTime;
    // The base reset comes before the body is synced, which lifts a parked body back from y -5000.
    // Rubble already spawned is not touched here.
    cActorRuxMesh::reset();
    syncPhysicsTransform();
    mFallen = false;
}

// ---- cActorMovingBridge

sClassInfo* cActorMovingBridge::sClass = nullptr;

void cActorMovingBridge::registerClass()
{
    sClass = Tesk::registerClass("cActorMovingBridge", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(new cProperty_float("TravelDistance", 0, "", &cActorMovingBridge::getTravelDistance,
                                                     &cActorMovingBridge::setTravelDistance));
    sClass->properties.push_back(
        new cProperty_float("MoveSpeed", 0, "", &cActorMovingBridge::getMoveSpeed, &cActorMovingBridge::setMoveSpeed));
}

cActorMovingBridge::cActorMovingBridge() = default;

cActorMovingBridge::~cActorMovingBridge()
{
    mWeld.reset();
    mSlider.reset();
    mSliderShape.reset();
}

// Builds a kinematic sphere at the body's pose and welds the bridge to it. A kinematic body goes
// where it is put, whatever load is on the bridge, and the bridge follows through the constraint.
// A second call while a slider exists builds nothing.
void cActorMovingBridge::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    BulletRigidBody* body = getPhysicsBody();
    if (body == nullptr || body->getBody() == nullptr || mSlider)
        return;
    // A sleeping bridge would not follow the slider, so deactivation is switched off before the
    // weld is made.
    body->disableDeactivation();
    body->activate();
    mSliderShape = std::make_unique<BulletShapeSphere>();
    const float radius = 0.5f;
    mSliderShape->create(btTransform::getIdentity(), &radius, 0.0f);
    mSlider.reset(body->getWorld()->createRigidBody(mSliderShape.get(), body->getTransform()));
    mSlider->setNoContactResponse();
    mSlider->setKinematic();
    mSlider->setCollisionFilter(256, 256);
    // Both frames are the identity and both bodies start at the same pose, so the weld is
    // satisfied from the beginning and causes no jerk. Equal lower and upper limits of 0 lock all
    // six axes.
    mWeld = std::make_unique<btGeneric6DofConstraint>(*mSlider->getBody(), *body->getBody(), btTransform::getIdentity(),
                                                      btTransform::getIdentity(), true);
    mWeld->setLinearLowerLimit(btVector3(0, 0, 0));
    mWeld->setLinearUpperLimit(btVector3(0, 0, 0));
    mWeld->setAngularLowerLimit(btVector3(0, 0, 0));
    mWeld->setAngularUpperLimit(btVector3(0, 0, 0));
    body->getWorld()->addConstraint(mWeld.get());
}

void cActorMovingBridge::removeSlider()
{
    // The constraint refers to both bodies, so it leaves the physics world while they still exist.
    // Then the weld goes before the slider, and the slider before the shape it uses.
    if (mWeld && mSlider)
        mSlider->getWorld()->removeConstraint(mWeld.get());
    mWeld.reset();
    mSlider.reset();
    mSliderShape.reset();
}

void cActorMovingBridge::onRemovedFromWorld()
{
    // Must run before the base class gives up the bridge's body, which the weld still refers to.
    removeSlider();
    cActorRuxMesh::onRemovedFromWorld();
}

void cActorMovingBridge::onWheelContact(float)
{
    mStarted = true;
    if (BulletRigidBody* body = getPhysicsBody(); body != nullptr && body->isSleeping())
        body->activate();
}

// Shuttles the slider between mPosition.z and mPosition.z + mTravel, turning when a step passes an
// end. From z 10 with a travel of 20 and a speed of 4, a 0.5 s step at z 29 would reach 31; it is
// cut to 30 and the next step goes back to 28. This relies on mPosition staying at the start while
// the body moves. With a travel of 0 or less the bridge does not set off.
void cActorMovingBridge::postPhysicsUpdate(float dt)
{
    if (!mStarted || !mSlider)
        return;
    btTransform t = mSlider->getTransform();
    float z = float(t.getOrigin().z());
    const float z0 = mPosition.z;
    const float end = z0 + mTravel;
    if (mForward)
    {
        if (z < end)
        {
            z += mSpeed * dt;
            if (z > end)
            {
                z = end;
                mForward = false;
            }
        }
    }
    else if (z > z0)
    {
        z -= mSpeed * dt;
        if (z < z0)
        {
            z = z0;
            mForward = true;
        }
    }
    t.getOrigin().setZ(z);
    mSlider->setTransform(t);
}

void cActorMovingBridge::placeSlider()
{
    if (!mSlider)
        return;
    btTransform t = mSlider->getTransform();
    // Only the origin is replaced; the slider keeps its rotation. Before the slider exists there
    // is nothing to place.
    t.setOrigin(btVector3(mPosition.x, mPosition.y, mPosition.z));
    mSlider->setTransform(t);
}

void cActorMovingBridge::setPosition(const float3& position)
{
    cActorRuxMesh::setPosition(position);
    placeSlider();
}

void cActorMovingBridge::reset()
{
    if (BulletRigidBody* body = getPhysicsBody())
    {
        // The bridge's old motion is stopped first, then the slider returns to the start and the
        // weld draws the awake body after it. Clearing mStarted makes the bridge wait there for
        // the next wheel.
        body->stop();
        body->activate();
    }
    mForward = true;
    placeSlider();
    mStarted = false;
}
