#pragma once

#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btTransform.h>

class btRigidBody;

namespace Tesk
{

class BulletRigidBody;
class PhysicsWorld;

// What a WHEEL of a vehicle definition becomes. Vectors are in chassis coordinates; the travel is
// stored x 100 (the limits are rest length -/+ travel / 100).
struct sWheelDesc
{
    btVector3 connectionPoint{0, 0, 0};
    btVector3 direction{0, -1, 0};
    btVector3 axle{-1, 0, 0};
    float restLength = 1.0f;
    float travel = 500.0f;
    float stiffness = 25.0f; // per unit of chassis mass
    float dampingCompression = 1.0f;
    float dampingRelaxation = 3.0f;
    float camberMin = 0.0f; // radians, on the ground
    float camberMax = 0.0f; // radians, in the air
    float radius = 0.3f;
    bool steered = false;
    float driveRatio = 1.0f; // share of the engine's drive; 0 rolls freely
};

// One ray-cast wheel of a BulletVehicle: a suspension ray into group-16 ground, a spring and damper
// whose force the vehicle applies to the chassis as impulses, and a spin integrated from the tyre,
// drive and brake torques. Not a Bullet object. update and integrateSpin run in the physics task;
// setters and the car actor's direct reads and writes of the public fields on the main thread while
// no physics task runs. Lengths in metres, spin in rad/s, torques in N*m, forces in N.
class BulletWheel
{
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    static constexpr float kInertia = 1.2f;
    static constexpr float kMaxSteering = 0.75f;
    static constexpr float kMaxSpin = 200.0f;

    BulletWheel(const sWheelDesc& desc, PhysicsWorld* world, BulletRigidBody* chassis);
    virtual ~BulletWheel() = default;

    // One suspension step of an enabled wheel: ray, length, contact, camber, spring force, visual length.
    virtual void update(float dt);
    // Hard point, suspension direction and axle in world space from the chassis motion state.
    void updateWorldFrame();
    // Closest hit of a group-4 ray on group-16 rigid bodies that respond to contacts.
    void rayCast(const btVector3& from, const btVector3& to);
    // The hub in chassis coordinates.
    btVector3 getContactPoint() const;
    // Spin from the tyre torque (stopping at the ground spin), then the drive torque; both cleared.
    void integrateSpin(bool locked, float dt);
    // The spin the accumulated tyre torque brings the wheel to at the next integration, before the
    // drive torque (the engine's rev limiter plans with it).
    float spinAfterTyre(float dt) const;
    // Radians, clamped to +/-0.75.
    void setSteering(float angle);
    float getSteering() const { return mSteering; }
    // The wheel model's transform: x along the axle, y forward, z up; steering, camber and spin applied.
    btTransform getTransform() const;

    void setDampingCompression(float v) { mDampingCompression = v; }
    float getDampingCompression() const { return mDampingCompression; }
    void setDampingRelaxation(float v) { mDampingRelaxation = v; }
    float getDampingRelaxation() const { return mDampingRelaxation; }
    void setStiffness(float v) { mStiffness = v; }
    float getStiffness() const { return mStiffness; }
    // Also moves the limits to the new rest length -/+ travel / 100.
    void setRestLength(float length);
    float getRestLength() const { return mRestLength; }
    void setRadius(float radius);
    float getRadius() const { return mRadius; }
    // Moment of inertia of the wheel alone (the engine's comes on top while in gear).
    float getInertia() const { return mInertia; }
    void setConnectionHeight(float y) { mLocalHardPoint.setY(y); }
    void setDriveRatio(float ratio) { mDriveRatio = ratio; }
    float getMinLength() const { return mMinLength; }
    float getMaxLength() const { return mMaxLength; }
    void saveTuning();
    // Puts the saved tuning back (the length limits stay as they are).
    void restoreTuning();
    // No contact, no ground body, suspension and visual length at rest.
    void reset();

    // Per-step state, public for the vehicle and the car actor.
    btVector3 mContactNormal{0, 1, 0};
    btVector3 mContactPoint{0, 0, 0};
    btVector3 mPreviousContactPoint{0, 0, 0};
    float mSuspensionLength;
    float mVisualSuspensionLength;
    btVector3 mHardPoint{0, 0, 0};
    btVector3 mDirection{0, -1, 0};
    btVector3 mAxle{1, 0, 0};
    bool mInContact = false;
    btRigidBody* mGroundBody = nullptr;
    float mHitFraction = 0;
    btVector3 mLocalHardPoint;
    btVector3 mLocalDirection;
    btVector3 mLocalAxle;
    float mCamber = 0;
    float mSpinAngle = 0; // degrees, within (-360, 360)
    float mSlip = 0;
    float mEngineInertia = 0;
    float mClippedInvContactFactor = 1;
    float mSuspensionVelocity = 0; // negative while compressing
    float mSuspensionForce = 0;
    float mLastSuspensionVelocity = 0;
    bool mLastContact = false;
    float mLastSuspensionLength = 0;
    bool mSteered;
    float mDriveRatio;
    float mSpin = 0;
    float mTyreTorque = 0;
    float mDriveTorque = 0;
    float mGroundSpin = 0;
    bool mEnabled = true;
    bool mSmoothSuspension = true;
    float mCompression = 0;
    float mLoad = 0;

private:
    PhysicsWorld* mWorld;
    BulletRigidBody* mChassis;
    float mRadius;
    float mInertia = kInertia;
    float mRestLength;
    float mTravel;
    float mCamberMin, mCamberMax;
    float mStiffness;
    float mDampingCompression, mDampingRelaxation;
    float mMinLength, mMaxLength;
    float mSteering = 0;
    float mSaved[5] = {};
};

} // namespace Tesk
