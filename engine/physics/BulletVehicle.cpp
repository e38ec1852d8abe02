/*
 * Simulates a car as one rigid chassis carried by wheels that are not bodies themselves. Each
 * update first runs the wheels' suspension, then turns their contact data into tyre forces on the
 * chassis, then runs the engine, the brakes and the drag. The stages talk through fields on the
 * wheels, such as mSuspensionForce, mSpin, mTyreTorque and mDriveTorque, so their order matters.
 * Suspension acts by impulses that change the chassis velocity at once, while tyre and drag forces
 * pile up until the world steps.
 */
#include "engine/physics/BulletVehicle.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <algorithm>
#include <cmath>

namespace Tesk
{

BulletVehicle::BulletVehicle(PhysicsWorld* world) : mWorld(world) {}

BulletVehicle::~BulletVehicle()
{
    // The body goes before the shape it was made from.
    mChassis.reset();
    // Bullet bodies do not own their shapes, so the shapes can be freed only now.
    mShapes.clear();
}

void BulletVehicle::setSteering(float angle)
{
    for (const auto& wheel : mWheels)
        if (wheel->mSteered)
            wheel->setSteering(angle);
}

void BulletVehicle::setEngineRunning(bool running)
{
    if (mEngine)
        mEngine->setRunning(running);
}

void BulletVehicle::setTorqueScale(float scale)
{
    if (mEngine)
        mEngine->setTorqueScale(scale);
}

void BulletVehicle::setSmoothSuspension(bool smooth)
{
    for (const auto& wheel : mWheels)
        wheel->mSmoothSuspension = smooth;
}

// Brings the car to rest where it stands: velocities, spins, drive torques and steering go to
// zero, and the engine to gear 0 at idle speed. The transform is not touched.
void BulletVehicle::reset()
{
    if (mChassis)
    {
        mChassis->setLinearVelocity(btVector3(0, 0, 0));
        mChassis->setAngularVelocity(btVector3(0, 0, 0));
    }
    for (const auto& wheel : mWheels)
    {
        wheel->reset();
        wheel->mSpin = 0;
        wheel->mDriveTorque = 0;
        wheel->setSteering(0);
    }
    if (mEngine)
    {
        mEngine->setGear(0);
        mEngine->mRpm = mEngine->getIdleRpm();
    }
}

void BulletVehicle::proceedToTransform(const btTransform& transform)
{
    if (mChassis)
        mChassis->proceedToTransform(transform);
}

btTransform BulletVehicle::getChassisTransform() const
{
    return mChassis ? mChassis->getTransform() : btTransform::getIdentity();
}

btTransform BulletVehicle::getChassisWorldTransform() const
{
    return mChassis ? mChassis->getCenterOfMassTransform() : btTransform::getIdentity();
}

btVector3 BulletVehicle::getLinearVelocity() const
{
    return mChassis ? mChassis->getLinearVelocity() : btVector3(0, 0, 0);
}

float BulletVehicle::getForwardSpeed() const
{
    if (!mChassis)
        return 0;
    // Column 2 of the basis is the chassis Z axis in world space, the car's forward direction, so
    // rolling backwards gives a negative speed.
    return mChassis->getLinearVelocity().dot(getChassisTransform().getBasis().getColumn(2));
}

btVector3 BulletVehicle::getChassisSize() const
{
    if (!mChassis || !mChassis->getBody())
        return btVector3(0, 0, 0);
    btVector3 min, max;
    // The box is aligned to the world axes, so the size depends on the heading: a 2 by 4 footprint
    // turned by 45 degrees measures about 4.24 both ways.
    mChassis->getBody()->getCollisionShape()->getAabb(mChassis->getCenterOfMassTransform(), min, max);
    return (max - min).absolute();
}

float BulletVehicle::getWheelRadius(int index) const
{
    // An unknown wheel gets radius 1 rather than 0, so a caller can still divide by it.
    if (index < 0 || index >= int(mWheels.size()))
        return 1.0f;
    return mWheels[index]->getRadius();
}

int BulletVehicle::getNumWheelsInContact() const
{
    return int(std::count_if(mWheels.begin(), mWheels.end(), [](const auto& w) { return w->mInContact; }));
}

// Averages a value over the wheels with a positive mDriveRatio and, if asked, reports how many
// there were. Without driven wheels the mean is 0, not a division by zero.
template <class F> float BulletVehicle::meanOverDriven(F value, int* count) const
{
    float sum = 0;
    int n = 0;
    for (const auto& wheel : mWheels)
    {
        if (wheel->mDriveRatio > 0)
        {
            sum += value(*wheel);
            ++n;
        }
    }
    if (count)
        *count = n;
    return n ? sum / float(n) : 0.0f;
}

float BulletVehicle::getDrivenWheelSpin(int& count) const
{
    return meanOverDriven([](const BulletWheel& w) { return w.mSpin; }, &count);
}

float BulletVehicle::getMeanDrivenSpin() const
{
    return meanOverDriven([](const BulletWheel& w) { return w.mSpin; }, nullptr);
}

float BulletVehicle::getMeanTyreTorque() const
{
    return meanOverDriven([](const BulletWheel& w) { return w.mTyreTorque; }, nullptr);
}

float BulletVehicle::getMeanDriveTorque() const
{
    return meanOverDriven([](const BulletWheel& w) { return w.mDriveTorque; }, nullptr);
}

float BulletVehicle::getWheelSpeed() const
{
    // Averages rim speed over all wheels, driven or not; a wheel with spin 50 and radius 0.3
    // contributes 15.
    float sum = 0;
    for (const auto& wheel : mWheels)
        sum += wheel->mSpin * wheel->getRadius();
    return sum / float(mWheels.empty() ? 1 : mWheels.size());
}

float BulletVehicle::getGripMultiplier(int index) const
{
    // Wheels beyond the slots get the neutral multiplier 1, so updateFriction can ask for any
    // index.
    return index >= 0 && index < kGripSlots ? mGripMultipliers[index] : 1.0f;
}

void BulletVehicle::setGripMultiplier(int index, float multiplier)
{
    if (index >= 0 && index < kGripSlots)
        mGripMultipliers[index] = multiplier;
}

void BulletVehicle::update(float dt)
{
    if (!mChassis || !mChassis->getBody())
        return;
    // Local copies, so the swap for reverse leaves the stored pedal inputs as they were.
    float throttle = mThrottle;
    float brake = mBrake;
    // In reverse the brake pedal drives backwards and the throttle brakes.
    if (mEngine && mEngine->getGear() == -1)
        std::swap(throttle, brake);

    // Suspension goes first because friction reads the contact point, normal and force of this
    // step.
    updateSuspension(dt);
    updateFriction();
    // With no wheel on the ground the engine gets zero throttle, and with locked wheels it is not
    // updated at all.
    if (mEngine && !mWheelsLocked)
        mEngine->update(dt, getNumWheelsInContact() > 0 ? throttle : 0.0f);

    // Holding the throttle in a forward gear while rolling back against the engine holds the car.
    if (mEngine && mEngine->getGear() >= 1 && std::fabs(getMeanTyreTorque()) > std::fabs(getMeanDriveTorque()) &&
        getMeanDrivenSpin() < 0 && mThrottle > 0.5f)
        brake = 1.0f;

    // Runs after the engine and the roll-back test, so that test compares drive torque before this
    // step's braking is taken off.
    applyBrakes(dt, brake);
    applyAirDrag(dt);
}

void BulletVehicle::updateSuspension(float dt)
{
    const btVector3 chassisCentre = mChassis->getCenterOfMassTransform().getOrigin();
    for (const auto& wheel : mWheels)
    {
        if (!wheel->mEnabled)
        {
            // A disabled wheel stands still and drops its pointer to the body it last stood on.
            wheel->mSpin = 0;
            wheel->mGroundBody = nullptr;
            continue;
        }
        wheel->update(dt);
        // Force times dt: 6000 over 0.01 gives an impulse of 60 along the contact normal. Applied
        // at the contact point, it also pitches and rolls the chassis.
        const btVector3 impulse = wheel->mContactNormal * wheel->mSuspensionForce * dt;
        mChassis->applyImpulse(impulse, wheel->mContactPoint - chassisCentre);
        if (btRigidBody* ground = wheel->mGroundBody)
        {
            // Scaling by the mass makes the linear speed change -0.002 times the impulse for light
            // and heavy bodies alike. For a static body the 1 only avoids dividing by zero, as
            // Bullet ignores impulses on it.
            const float mass = ground->getInvMass() != 0.0f ? 1.0f / ground->getInvMass() : 1.0f;
            ground->applyImpulse(impulse * (mass * -0.002f),
                                 wheel->mContactPoint - ground->getCenterOfMassTransform().getOrigin());
        }
        // This runs before friction, engine and brakes, so torques they write now can affect the
        // spin only in the next step.
        wheel->integrateSpin(mWheelsLocked, dt);
    }
}

float BulletVehicle::gripFalloff(float grip, float slipSpeed) const
{
    // Full grip up to the start speed, then a straight fall to the sliding factor at the end
    // speed. With start 2, end 6 and factor 0.6, a slip of 4 keeps 1 - 0.4 * 2 / 4 = 0.8 of the
    // grip. The middle branch needs a speed between the two, so its divisor is positive.
    const float speed = std::fabs(slipSpeed);
    if (speed > mGripFalloffEnd)
        grip *= mSlidingGripFactor;
    else if (speed > mGripFalloffStart)
        grip *=
            1.0f - (1.0f - mSlidingGripFactor) * (speed - mGripFalloffStart) / (mGripFalloffEnd - mGripFalloffStart);
    // The result carries the sign of the slip; the caller subtracts it, so the force opposes the
    // sliding.
    return slipSpeed < 0 ? -grip : grip;
}

float BulletVehicle::lateralWindow(float spin) const
{
    const float s = std::fabs(spin);
    if (s <= mSpinThreshold)
        return mLowSpinWindow;
    // The blend is 0 at the threshold, two thirds at 1.5 times it and 1 from twice it onwards, so
    // the window changes without a jump.
    return mLowSpinWindow + std::min(1.0f, 2.0f - 2.0f * mSpinThreshold / s) * (mHighSpinWindow - mLowSpinWindow);
}

void BulletVehicle::updateFriction()
{
    constexpr float kForwardWindow = 3.0f;
    constexpr float kMaxLoad = 6500.0f;
    const btTransform chassis = mChassis->getTransform();
    const btMatrix3x3& basis = chassis.getBasis();
    const btVector3 up = basis * btVector3(0, 1, 0);
    const btVector3& linear = mChassis->getLinearVelocity();
    const btVector3& angular = mChassis->getAngularVelocity();
    const float forwardSpeed = getForwardSpeed();

    // Forces applied in this loop do not change the velocities until the world steps, so each
    // wheel works from the same chassis motion.
    for (size_t i = 0; i < mWheels.size(); ++i)
    {
        BulletWheel& wheel = *mWheels[i];
        if (!wheel.mInContact || !wheel.mEnabled)
            continue;
        const float steer = wheel.getSteering();
        const btVector3 steeredForward = basis * btVector3(std::sin(steer), 0, std::cos(steer));
        const btVector3 side = up.cross(steeredForward).normalized();
        const btVector3& normal = wheel.mContactNormal;
        // Lateral and forward are rebuilt from the contact normal, so both lie in the ground plane
        // even on a slope.
        const btVector3 lateral = normal.cross(steeredForward).normalized();
        const btVector3 forward = lateral.cross(normal);
        const btVector3 contact = wheel.mContactPoint;

        // Slip velocity of the tyre's contact patch against the ground.
        const btVector3 hub = chassis * wheel.getContactPoint();
        // The spin term points backwards for a positive spin. With the contact 0.3 straight below
        // the hub, spin 50 cancels a car speed of 15, and the slip of a freely rolling wheel is
        // zero.
        btVector3 slip =
            mChassis->getVelocityInLocalPoint(contact - chassis.getOrigin()) + wheel.mSpin * side.cross(contact - hub);
        if (const btRigidBody* ground = wheel.mGroundBody)
        {
            // The motion state's transform is preferred because the chassis transform above comes
            // from one too.
            btTransform groundTransform = ground->getWorldTransform();
            if (ground->getMotionState())
                ground->getMotionState()->getWorldTransform(groundTransform);
            slip -=
                ground->getLinearVelocity() + ground->getAngularVelocity().cross(contact - groundTransform.getOrigin());
        }
        const float multiplier = getGripMultiplier(int(i));
        btVector3 force(0, 0, 0);

        const float v = lateral.dot(slip);
        float mu = gripFalloff(mSideGrip * multiplier, v);
        // Inside the window the force shrinks with the slip to zero, so it does not flip at full
        // strength when the slip changes sign.
        const float window = lateralWindow(wheel.mSpin);
        if (std::fabs(v) < window)
            mu *= std::fabs(v) / window;
        force -= lateral * (mu * kTyreLoad);

        // Slip ratio: spin 60 at radius 0.3 is 18, which against a speed of 15 gives 0.2. Near
        // standstill the division would blow up, so 1 is used.
        wheel.mSlip = std::fabs(forwardSpeed) > 0.01f
                          ? (wheel.mSpin * wheel.getRadius() - forwardSpeed) / std::fabs(forwardSpeed)
                          : 1.0f;

        const float u = forward.dot(slip);
        float muForward = gripFalloff(mForwardGrip * multiplier, u);
        if (std::fabs(u) < kForwardWindow)
            muForward *= std::fabs(u) / kForwardWindow;
        // Negative when the wheel turns faster than the ground passes: the chassis is then pushed
        // forward, and the same value slows the wheel through mTyreTorque.
        const float longitudinal = kTyreLoad * muForward;
        force -= forward * longitudinal;

        // The spin at which the wheel would roll along with the chassis, for example 15 / 0.3 =
        // 50.
        wheel.mGroundSpin = forward.dot(linear + angular.cross(basis * wheel.mLocalHardPoint)) / wheel.getRadius();

        // The rolling term takes the hub point in chassis axes as it is, unrotated.
        const float load = std::min(wheel.mSuspensionForce, kMaxLoad);
        const btVector3 hubVelocity = linear + angular.cross(wheel.getContactPoint());
        wheel.mTyreTorque +=
            wheel.getRadius() * longitudinal - mRollingResistance * load * forward.dot(hubVelocity) * wheel.getRadius();
        wheel.mLoad = load;

        // Forward cross side points up, so the force acts half a unit above the contact, which
        // shortens its lever arm and makes the body lean less.
        mChassis->applyForce(force, (contact - chassis.getOrigin()) + 0.5f * steeredForward.cross(side));
    }
}

void BulletVehicle::applyBrakes(float dt, float brake)
{
    if (brake < 0.001f)
        return;
    const float torque = mBrakeTorque * brake;
    for (const auto& wheel : mWheels)
    {
        // A brake stops a wheel but never turns it backwards.
        const float change = torque * dt / wheel->getInertia();
        if (wheel->mSpin > 0)
        {
            if (wheel->mSpin - change < 0)
                wheel->mSpin = 0;
            else
                wheel->mDriveTorque -= torque;
        }
        else if (wheel->mSpin < 0)
        {
            if (wheel->mSpin + change > 0)
                wheel->mSpin = 0;
            else
                wheel->mDriveTorque += torque;
        }
    }
}

void BulletVehicle::applyAirDrag(float dt)
{
    const btVector3 drag = -mChassis->getLinearVelocity() * (mAirDrag * dt * 1000.0f);
    // A zero offset puts the drag through the centre of mass, so it slows the car without turning
    // it.
    mChassis->applyForce(drag, btVector3(0, 0, 0));
}

} // namespace Tesk
