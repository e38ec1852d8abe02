/*
 * Models one wheel as a ray cast from the chassis along the suspension. Each step, update finds
 * the ground and derives the suspension length, damper velocity and spring force from it; the
 * force is only stored here, not applied to the chassis. integrateSpin then turns the tyre and
 * drive torques gathered in the members into spin and clears them, so they must be written before
 * it runs. getTransform combines suspension, steering, camber and spin into the wheel's pose.
 */
#include "engine/physics/BulletWheel.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include <algorithm>
#include <cmath>

namespace Tesk
{

BulletWheel::BulletWheel(const sWheelDesc& desc, PhysicsWorld* world, BulletRigidBody* chassis)
    : mSuspensionLength(desc.restLength), mVisualSuspensionLength(desc.restLength),
      mLocalHardPoint(desc.connectionPoint), mLocalDirection(desc.direction), mLocalAxle(desc.axle),
      mSteered(desc.steered), mDriveRatio(desc.driveRatio), mWorld(world), mChassis(chassis), mRadius(desc.radius),
      mRestLength(desc.restLength), mTravel(desc.travel), mCamberMin(desc.camberMin), mCamberMax(desc.camberMax),
      mStiffness(desc.stiffness), mDampingCompression(desc.dampingCompression),
      mDampingRelaxation(desc.dampingRelaxation), mMinLength(desc.restLength - desc.travel / 100.0f),
      mMaxLength(desc.restLength + desc.travel / 100.0f)
{
    // Snapshots the values from the definition so that restoreTuning has something to return to
    // before anyone calls saveTuning.
    saveTuning();
}

void BulletWheel::updateWorldFrame()
{
    const btTransform chassis = mChassis ? mChassis->getTransform() : btTransform::getIdentity();
    mHardPoint = chassis * mLocalHardPoint;
    // Directions take only the rotation; the full transform would add the chassis position to
    // them.
    mDirection = chassis.getBasis() * mLocalDirection;
    mAxle = chassis.getBasis() * mLocalAxle;
}

void BulletWheel::rayCast(const btVector3& from, const btVector3& to)
{
    // Cleared first, so that every early return below leaves the wheel in the air.
    mInContact = false;
    mGroundBody = nullptr;
    btDynamicsWorld* dynamics = mWorld ? mWorld->getDynamicsWorld() : nullptr;
    if (!dynamics)
        return;
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    // Only bodies in the Static group carry a wheel. The chassis is in the Vehicle group, so the
    // ray, which starts at the car, passes through it.
    ray.m_collisionFilterGroup = eCollisionGroup::WheelRay;
    ray.m_collisionFilterMask = eCollisionGroup::Static;
    dynamics->rayTest(from, to, ray);
    if (!ray.hasHit())
        return;
    btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject));
    // upcast gives null for a collision object that is not a rigid body; a body without contact
    // response does not hold anything up either.
    if (!body || body->hasContactResponse() == false)
        return;
    mContactPoint = ray.m_hitPointWorld;
    mContactNormal = ray.m_hitNormalWorld;
    mHitFraction = ray.m_closestHitFraction;
    mGroundBody = body;
    mInContact = true;
}

void BulletWheel::update(float dt)
{
    updateWorldFrame();
    mLastSuspensionVelocity = 0;

    // Reaches exactly to the bottom of the tyre at rest length, so a hit means the spring is at
    // rest or compressed. With rest length 0.5 and radius 0.3 the ray is 0.8 long; a hit at
    // fraction 0.75 lies 0.6 down and leaves a suspension length of 0.3.
    const float rayLength = mRestLength + mRadius;
    mPreviousContactPoint = mContactPoint;
    const btVector3 end = mHardPoint + mDirection * rayLength;
    mContactPoint = end;
    rayCast(mHardPoint, end);

    // Ground steeper than about 45 degrees to the suspension carries only part of the spring.
    const float slope = std::fabs(mDirection.dot(mContactNormal)) < 0.7f ? 0.3f : 1.0f;

    const btRigidBody* chassisBody = mChassis ? mChassis->getBody() : nullptr;
    if (mInContact && mGroundBody != chassisBody)
    {
        // Not std::clamp: a negative travel in a definition puts the minimum above the maximum.
        mSuspensionLength = std::min(std::max(rayLength * mHitFraction - mRadius, mMinLength), mMaxLength);
        mContactPoint = mHardPoint + mDirection * (rayLength * mHitFraction);
        const float d = mDirection.dot(mContactNormal);
        // The direction points down and the normal up, so d is -1 on ground square to the
        // suspension. The limit keeps -1 / d from growing without bound: at -0.1 it is already the
        // 10 used here.
        if (d >= -0.1f)
        {
            mClippedInvContactFactor = 10.0f;
            mSuspensionVelocity = 0;
        }
        else
        {
            mClippedInvContactFactor = -1.0f / d;
            // getVelocityInLocalPoint expects an offset from the centre of mass, not a world
            // position.
            const btVector3 centre = mChassis->getCenterOfMassTransform().getOrigin();
            mSuspensionVelocity = mClippedInvContactFactor *
                                  mContactNormal.dot(mChassis->getVelocityInLocalPoint(mContactPoint - centre));
        }
        if (mCamber > mCamberMin)
            mCamber = std::max(mCamberMin, mCamber - 3.0f * dt);
    }
    else
    {
        mInContact = false;
        mGroundBody = nullptr;
        mSuspensionLength = mRestLength;
        mSuspensionVelocity = 0;
        // Gives the wheel in the air a normal parallel to the suspension instead of one left over
        // from the last ground.
        mContactNormal = mDirection;
        mClippedInvContactFactor = 1.0f;
        if (mCamber < mCamberMax)
            mCamber += 3.0f * dt;
    }

    mSuspensionForce = 0;
    if (mInContact)
    {
        const float mass = mChassis->getMass();
        const float damping = mSuspensionVelocity < 0 ? mDampingCompression : mDampingRelaxation;
        const float spring = slope * mStiffness * (mRestLength - mSuspensionLength) * mClippedInvContactFactor;
        // Stiffness and damping are per unit of chassis mass, and a negative velocity means
        // compression. With mass 1000, spring term 5, velocity -0.1 and damping 4 the force is
        // 1000 * (5 + 0.4) = 5400. The floor of 0 lets the suspension push but never pull the car
        // down.
        mSuspensionForce = std::max(0.0f, mass * (spring - mSuspensionVelocity * damping));
    }

    // The fraction of the rest length taken up: 0.3 out of 0.5 gives 0.4. The rest length must not
    // be 0.
    mCompression = 1.0f - mSuspensionLength / mRestLength;
    mLastContact = mInContact;
    mLastSuspensionLength = mSuspensionLength;
    mLastSuspensionVelocity = mSuspensionVelocity;

    if (mSmoothSuspension)
    {
        // Limits only the length used by getTransform, to 2 units per second (0.04 in a step of
        // 0.02 s). The spring force keeps using the unsmoothed length.
        const float maxMove = 2.0f * dt;
        const float delta = mSuspensionLength - mVisualSuspensionLength;
        mVisualSuspensionLength += std::clamp(delta, -maxMove, maxMove);
    }
    else
    {
        mVisualSuspensionLength = mSuspensionLength;
    }
}

// The result is in chassis space and lies at the suspension length without the radius, unlike
// mContactPoint, which is the world position of the ray hit.
btVector3 BulletWheel::getContactPoint() const
{
    return mLocalHardPoint + mLocalDirection * mSuspensionLength;
}

// Changes nothing, so the engine's rev limiter can ask for the coming spin before integrateSpin
// applies the same result. Both must keep sharing this calculation.
float BulletWheel::spinAfterTyre(float dt) const
{
    const float spin = mSpin + mTyreTorque * dt / (mInertia + mEngineInertia);
    // The tyre can bring the wheel to rolling speed but never push it past.
    const float g = mGroundSpin;
    if ((mSpin > g && spin < g) || (mSpin < g && spin > g))
        return g;
    return spin;
}

void BulletWheel::integrateSpin(bool locked, float dt)
{
    // A locked or disabled wheel starts from 0 and is still brought toward rolling speed.
    if (locked || !mEnabled)
    {
        // The wheel takes the ground spin only if that lies between its old spin and 0: from 10
        // with ground spin 5 it ends at 5, from 3 it stays at 0.
        const float before = mSpin;
        mSpin = 0;
        const float g = mGroundSpin;
        if ((before > g && mSpin < g) || (before < g && mSpin > g))
            mSpin = g;
    }
    else
        mSpin = spinAfterTyre(dt);
    mTyreTorque = 0;

    // Divides by the wheel's inertia alone, without the engine's; the rev limiter works out its
    // headroom with the same divisor.
    mSpin += mDriveTorque * dt / mInertia;
    mDriveTorque = 0;
    mSpin = std::clamp(mSpin, -kMaxSpin, kMaxSpin);
    // The angle is kept in degrees and wrapped; fmod keeps the sign, so it runs between -360 and
    // 360.
    mSpinAngle = std::fmod(mSpinAngle + mSpin * dt * 57.29578f, 360.0f);
}

void BulletWheel::setSteering(float angle)
{
    mSteering = std::clamp(angle, -kMaxSteering, kMaxSteering);
}

btTransform BulletWheel::getTransform() const
{
    const btVector3 forward = mAxle.cross(mDirection).normalized();
    const btVector3 up = -mDirection;
    // The constructor fills rows, so the transpose used below has axle, forward and up as columns
    // and maps the wheel's own x, y and z onto them.
    const btMatrix3x3 frame(mAxle.x(), mAxle.y(), mAxle.z(), forward.x(), forward.y(), forward.z(), up.x(), up.y(),
                            up.z());

    // The two sides of the car tilt mirror-wise.
    const float camber = mLocalHardPoint.x() < 0 ? mCamber : -mCamber;
    const btMatrix3x3 steer(btQuaternion((-mDirection).normalized(), mSteering));
    const btMatrix3x3 tilt(btQuaternion(forward, camber));
    const btMatrix3x3 spin(btQuaternion(mAxle.normalized(), -mSpinAngle * SIMD_RADS_PER_DEG));
    // Applied from right to left: the wheel rolls about its axle, is then steered, and is tilted
    // last.
    const btMatrix3x3 rotation = tilt * steer * spin;
    return btTransform(rotation * frame.transpose(), mHardPoint + mDirection * mVisualSuspensionLength);
}

void BulletWheel::setRestLength(float length)
{
    // The limits are derived from the rest length and have to move with it.
    mRestLength = length;
    mMinLength = length - mTravel / 100.0f;
    mMaxLength = length + mTravel / 100.0f;
}

void BulletWheel::setRadius(float radius)
{
    mRadius = radius;
    mInertia = kInertia;
}

void BulletWheel::saveTuning()
{
    // The slot order is shared with restoreTuning; change both together.
    mSaved[0] = mDampingCompression;
    mSaved[1] = mDampingRelaxation;
    mSaved[2] = mStiffness;
    mSaved[3] = mRestLength;
    mSaved[4] = mRadius;
}

void BulletWheel::restoreTuning()
{
    mDampingCompression = mSaved[0];
    mDampingRelaxation = mSaved[1];
    mStiffness = mSaved[2];
    mRestLength = mSaved[3];
    mRadius = mSaved[4];
    mInertia = kInertia;
}

// Covers contact and suspension only. Spin, torques and steering keep their values, so a caller
// that wants the wheel at a standstill must clear those itself.
void BulletWheel::reset()
{
    mInContact = false;
    mGroundBody = nullptr;
    mSuspensionLength = mRestLength;
    mVisualSuspensionLength = mRestLength;
}

} // namespace Tesk
