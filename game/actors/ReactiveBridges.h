#pragma once

#include "game/actors/cActorRuxMesh.h"

#include <memory>

class btGeneric6DofConstraint;
class cDebrisSpawner;

namespace Tesk
{
class BulletShapeSphere;
}

// Sinks at DescendSpeed units a second once a wheel has touched it, until the race world stops it
// at the end of the run. Reflective ("cActorDescendingBridge": Time, DescendSpeed).
class cActorDescendingBridge : public cActorRuxMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorDescendingBridge(); }
    static void registerClass();

    void postPhysicsUpdate(float dt) override;
    void reset() override;
    void onWheelContact(float value) override;
    // Freezes the bridge where it is.
    void stop() { mStopped = true; }

    float getTime() const { return mTime; }
    void setTime(float v) { mTime = v; }
    float getDescendSpeed() const { return mDescendSpeed; }
    void setDescendSpeed(float v) { mDescendSpeed = v; }
    bool isTriggered() const { return mTriggered; }
    bool isStopped() const { return mStopped; }

private:
    float mTime = 2;
    float mDescendSpeed = 1;
    bool mTriggered = false;
    bool mStopped = false;
};

// Vanishes ExplosionDelay seconds after the first wheel contact; a car with a wheel on it at that
// moment is thrown up. Reflective ("cActorExplodingBridge": ExplosionDelay, Impulse).
class cActorExplodingBridge : public cActorRuxMesh
{
public:
    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorExplodingBridge(); }
    static void registerClass();

    void update(float dt) override;
    void reset() override;
    void onWheelContact(float value) override;

    float getExplosionDelay() const { return mDelay; }
    void setExplosionDelay(float v) { mDelay = v; }
    float getImpulse() const { return mImpulse; }
    void setImpulse(float v) { mImpulse = v; }
    bool isCounting() const { return mCounting; }
    float getTimeLeft() const { return mTimeLeft; }

private:
    float mDelay = 1;
    float mImpulse = 12000;
    bool mCounting = false;
    float mTimeLeft = 1;
    bool mWheelContact = false;
};

// Once touched by a wheel or the car's body, shakes for Time seconds, then collapses into
// tumbling blocks. Reflective ("cActorFallingBridge": Time).
class cActorFallingBridge : public cActorRuxMesh
{
public:
    cActorFallingBridge();
    ~cActorFallingBridge() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorFallingBridge(); }
    static void registerClass();

    void update(float dt) override;
    void reset() override;
    void onContact(const btManifoldPoint& contact, Tesk::cActor* other) override;
    void onWheelContact(float value) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    // The race world's answer to the car's body touching the bridge; once only.
    void startFalling();

    float getTime() const { return mTime; }
    void setTime(float v) { mTime = v; }
    bool isStarted() const { return mStarted; }
    bool hasFallen() const { return mFallen; }
    float getTimeLeft() const { return mTimeLeft; }
    cDebrisSpawner* getDebris() const { return mDebris.get(); }

private:
    float mTime = 2;
    bool mStarted = false;
    float mTimeLeft = 2;
    bool mFallen = false;
    std::unique_ptr<cDebrisSpawner> mDebris;
};

// Once touched, slides back and forth along world z over TravelDistance at MoveSpeed, welded to a
// kinematic carrier. Reflective ("cActorMovingBridge": TravelDistance, MoveSpeed).
class cActorMovingBridge : public cActorRuxMesh
{
public:
    cActorMovingBridge();
    ~cActorMovingBridge() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorMovingBridge(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void postPhysicsUpdate(float dt) override;
    void reset() override;
    void onWheelContact(float value) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;

    float getTravelDistance() const { return mTravel; }
    void setTravelDistance(float v) { mTravel = v; }
    float getMoveSpeed() const { return mSpeed; }
    void setMoveSpeed(float v) { mSpeed = v; }
    bool isStarted() const { return mStarted; }
    bool isMovingForward() const { return mForward; }
    Tesk::BulletRigidBody* getSlider() const { return mSlider.get(); }

private:
    void placeSlider();
    void removeSlider();

    float mTravel = 7;
    float mSpeed = 1;
    bool mForward = true;
    bool mStarted = false;
    std::unique_ptr<Tesk::BulletRigidBody> mSlider;
    std::unique_ptr<Tesk::BulletShapeSphere> mSliderShape;
    std::unique_ptr<btGeneric6DofConstraint> mWeld;
};
