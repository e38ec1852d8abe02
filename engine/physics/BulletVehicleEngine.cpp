#include "engine/physics/BulletVehicleEngine.h"

#include "engine/physics/BulletVehicle.h"
#include "engine/physics/BulletWheel.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

namespace
{
constexpr float kShiftPause = 1.5f; // seconds without torque-driven shifts after a shift
constexpr float kTimerEpsilon = 0.0001f;
constexpr float kDownShiftRpmLimit = 8000.0f;
} // namespace

void BulletVehicleEngine::setup(BulletVehicle* vehicle, float idleRpm, float maxRpm, float friction, float inertia)
{
    mVehicle = vehicle;
    mIdleRpm = idleRpm;
    mMaxRpm = maxRpm;
    mFriction = friction;
    mInertia = inertia;
}

void BulletVehicleEngine::addTorquePoint(float rpm, float torque)
{
    mTorqueTable.push_back({rpm, torque});
}

void BulletVehicleEngine::setGearbox(const float* ratios, int count, float differentialRatio, float reverseRatio)
{
    // Gears past the stored ratios would read outside them.
    mGearCount = std::clamp(count, 0, kMaxGears);
    for (int i = 0; i < mGearCount; ++i)
        mGearRatios[i] = ratios[i];
    mDifferentialRatio = differentialRatio;
    mReverseRatio = reverseRatio;
}

float BulletVehicleEngine::getGearRatio(int gear) const
{
    if (gear < 0)
        return mReverseRatio;
    return gear < kMaxGears ? mGearRatios[gear] : 0.0f;
}

float BulletVehicleEngine::getTorque(float rpm) const
{
    // A NaN engine speed compares false with every point and would slip past both ends.
    if (mTorqueTable.empty() || std::isnan(rpm))
        return 0;
    if (rpm <= mTorqueTable.front().rpm)
        return mTorqueTable.front().torque;
    if (rpm >= mTorqueTable.back().rpm)
        return mTorqueTable.back().torque;
    // Bounded by the last point whatever the table's order.
    size_t i = 1;
    while (i + 1 < mTorqueTable.size() && mTorqueTable[i].rpm <= rpm)
        ++i;
    const sTorquePoint& a = mTorqueTable[i - 1];
    const sTorquePoint& b = mTorqueTable[i];
    if (b.rpm <= a.rpm)
        return b.torque;
    return a.torque + (b.torque - a.torque) * (rpm - a.rpm) / (b.rpm - a.rpm);
}

void BulletVehicleEngine::update(float dt, float throttle)
{
    if (!mRunning)
    {
        mRpm = 0;
        mEngineSpeed = 0;
        return;
    }
    const float ratio = getGearRatio(mGear);
    const float curve = getTorque(mRpm) * mTorqueScale * throttle;
    if (ratio == 0.0f)
    {
        // Free revving stops at the top rpm too.
        const float limited = mEngineSpeed * kRpmPerRadPerSecond < mMaxRpm ? curve : 0.0f;
        mEngineSpeed += (limited - mFriction) / mInertia * dt;
    }
    else if (mVehicle)
    {
        const float meanSpin = mVehicle->getMeanDrivenSpin();
        // The rev limiter, wheel by wheel: a driven wheel turns the engine at its top rpm at this spin
        // (in the gear's direction), and the curve drives it no faster than that at the next spin
        // integration (after the tyre torque already gathered for it). Capping only the reading let
        // the curve's last point push a wheel past it, the faster the more the other driven wheels
        // lagged (a wheel in the air counts in the mean at its own spin).
        const float gearing = std::fabs(ratio * mDifferentialRatio);
        const float topSpin = gearing > 0 ? mMaxRpm / (kRpmPerRadPerSecond * gearing) : 1e30f;
        const float direction = ratio > 0 ? 1.0f : -1.0f;
        for (const auto& wheel : mVehicle->getWheels())
        {
            const float d = wheel->mDriveRatio;
            if (d <= 0)
                continue;
            wheel->mEngineInertia = ratio * ratio * mInertia * d;
            const float engineBraking = -(std::fabs(ratio) * mFriction * d) * wheel->mSpin;
            const float headroom =
                dt > 0 ? std::max(0.0f, (topSpin - direction * wheel->spinAfterTyre(dt)) * wheel->getInertia() / dt)
                       : 1e30f;
            const float push = std::min(std::fabs(ratio) * curve * d, headroom);
            const float drive = direction * push - ratio * mFriction * d;
            wheel->mDriveTorque = wheel->mInContact ? engineBraking + drive : engineBraking;
        }
        mEngineSpeed = ratio * meanSpin * mDifferentialRatio;
    }
    // The reading is limited too: in neutral the speed itself keeps falling below idle. Raised to idle
    // first, then capped, so a definition whose idle exceeds its maximum still reads a defined value.
    mRpm = std::min(std::max(mEngineSpeed * kRpmPerRadPerSecond, mIdleRpm), mMaxRpm);
    updateGearShift(dt);
}

void BulletVehicleEngine::updateGearShift(float dt)
{
    if (!mVehicle)
        return;
    const float wheelSpeed = mVehicle->getWheelSpeed();
    const float drivenSpin = mVehicle->getMeanDrivenSpin();
    const float throttle = mVehicle->getThrottle();
    const float brake = mVehicle->getBrake();

    if (brake > 0.9f && (wheelSpeed < 1.5f || drivenSpin < -5.0f) && mGear >= 0)
    {
        mGear = -1;
        return;
    }
    if (mGear < 0 && throttle > 0.9f && (wheelSpeed < 1.5f || drivenSpin > 5.0f))
    {
        mGear = 0;
        return;
    }

    const float delta = throttle - brake;
    if (delta < 0)
    {
        if (mGear == 1 && wheelSpeed < 1.5f)
            mGear = 0;
        else if (mGear >= 2)
            shiftDown(mRpm < mMaxRpm ? getTorque(mRpm) : 0.0f);
    }
    else if (delta > 0.1f)
    {
        if (mGear == -1)
            mGear = 0;
        else if (mGear == 0)
            mGear = 1;
        else
        {
            shiftUp(getTorque(mRpm));
            shiftDown(getTorque(mRpm));
        }
    }
    mUpShiftTimer = std::max(0.0f, mUpShiftTimer - dt);
    mDownShiftTimer = std::max(0.0f, mDownShiftTimer - dt);
}

void BulletVehicleEngine::shiftUp(float torque)
{
    const int g = mGear;
    if (std::fabs(getGearRatio(g)) <= 0.01f || g >= mGearCount - 1 || !mVehicle)
        return;
    const float next = getGearRatio(g + 1);
    const float rpm = mVehicle->getMeanDrivenSpin() * next * mDifferentialRatio * kRpmPerRadPerSecond;
    const float nextTorque = rpm < mMaxRpm ? getTorque(rpm) : 0.0f;
    if (torque > 0 && mVehicle->getThrottle() > 0 && nextTorque * next > getGearRatio(g) * torque &&
        mUpShiftTimer < kTimerEpsilon)
    {
        mGear = g + 1;
        mUpShiftTimer = kShiftPause;
        mDownShiftTimer = kShiftPause;
    }
}

void BulletVehicleEngine::shiftDown(float torque)
{
    const int g = mGear;
    if (g == 1 || !mVehicle)
        return;
    const float lower = getGearRatio(g - 1);
    const float drivenSpin = mVehicle->getMeanDrivenSpin();
    const float rpm = drivenSpin * lower * mDifferentialRatio * kRpmPerRadPerSecond;
    const float lowerTorque = rpm < kDownShiftRpmLimit ? getTorque(rpm) : 0.0f;
    if ((lowerTorque * lower > getGearRatio(g) * torque && mDownShiftTimer < kTimerEpsilon) || drivenSpin < 0)
    {
        mGear = g - 1;
        mUpShiftTimer = kShiftPause;
        mDownShiftTimer = kShiftPause;
    }
}

} // namespace Tesk
