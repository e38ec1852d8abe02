#pragma once

#include <vector>

namespace Tesk
{

class BulletVehicle;

// The drivetrain of a BulletVehicle: engine speed from a torque curve, up to seven gear ratios (gear 0
// is neutral), a reverse and a differential ratio, and an automatic gearbox that also chooses between
// forward and reverse from the pedals. Stepped with its vehicle in the physics task; the car actor
// reads rpm and gear and calls setGear on the main thread while no physics task runs.
class BulletVehicleEngine
{
public:
    static constexpr int kMaxGears = 7;
    // rpm = engine speed (rad/s) x this.
    static constexpr float kRpmPerRadPerSecond = 9.549579f;

    BulletVehicleEngine() = default;

    void setup(BulletVehicle* vehicle, float idleRpm, float maxRpm, float friction, float inertia);
    // Points in ascending rpm.
    void addTorquePoint(float rpm, float torque);
    // Gear 0 (neutral) first. At most seven ratios are kept and the gear count never exceeds them.
    void setGearbox(const float* ratios, int count, float differentialRatio, float reverseRatio);

    // Engine step: writes drive torque and engine inertia into the driven wheels, then shifts.
    void update(float dt, float throttle);
    // Table torque at an rpm (clamped to the table's ends, linear between points; 0 for no table).
    float getTorque(float rpm) const;
    void updateGearShift(float dt);
    void shiftUp(float torque);
    void shiftDown(float torque);

    void setGear(int gear) { mGear = gear; }
    int getGear() const { return mGear; }
    void setRunning(bool running) { mRunning = running; }
    bool isRunning() const { return mRunning; }
    void setTorqueScale(float scale) { mTorqueScale = scale; }
    float getTorqueScale() const { return mTorqueScale; }
    int getGearCount() const { return mGearCount; }
    float getGearRatio(int gear) const;
    float getIdleRpm() const { return mIdleRpm; }
    float getMaxRpm() const { return mMaxRpm; }
    float getEngineSpeed() const { return mEngineSpeed; }
    float getFriction() const { return mFriction; }
    float getInertia() const { return mInertia; }
    float getDifferentialRatio() const { return mDifferentialRatio; }
    float getReverseRatio() const { return mReverseRatio; }

    // Read directly by the car actor; the vehicle's reset sets it to the idle rpm.
    float mRpm = 0;

private:
    float mEngineSpeed = 0;
    int mGear = 0;
    BulletVehicle* mVehicle = nullptr;
    float mFriction = 25;
    int mGearCount = 5;
    float mGearRatios[kMaxGears] = {0.0f, 2.3f, 1.9f, 1.6f, 1.3f, 1.0f, 0.8f};
    float mReverseRatio = -1.2f;
    float mDifferentialRatio = 3.6f;
    float mIdleRpm = 1000;
    float mMaxRpm = 7000;
    float mInertia = 0.17f;
    float mUpShiftTimer = 0;
    float mDownShiftTimer = 0;
    bool mRunning = true;
    float mTorqueScale = 1;
    struct sTorquePoint
    {
        float rpm, torque;
    };
    std::vector<sTorquePoint> mTorqueTable;

    friend class BulletVehicle;
};

} // namespace Tesk
