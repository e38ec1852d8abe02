#pragma once

#include "engine/physics/BulletVehicleEngine.h"
#include "engine/physics/BulletWheel.h"

#include <LinearMath/btTransform.h>

#include <memory>
#include <string>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Tesk
{

class BulletRigidBody;
class BulletShape;
class PhysicsWorld;

// The engine's ray-cast car: one rigid chassis carried by BulletWheels, with its own tyre model
// (constant 7000 N load per wheel in contact), brakes, air drag and an optional engine with automatic
// gearbox. Bullet sees only the chassis body, ray queries, impulses and forces. Built from a vehicle
// definition file by load. update runs once per game-world physics step in the physics task and
// touches only this car; inputs, switches and queries come from the main thread while no physics task
// runs. A vehicle whose definition gave no chassis does nothing when stepped and answers neutral
// values. Destroy it before its world.
class BulletVehicle
{
public:
    static constexpr int kGripSlots = 8;
    static constexpr float kBrakeTorque = 280.0f; // N*m per unit of brake input and of "brakeforce"
    static constexpr float kTyreLoad = 7000.0f;   // N

    explicit BulletVehicle(PhysicsWorld* world);
    ~BulletVehicle();
    BulletVehicle(const BulletVehicle&) = delete;
    BulletVehicle& operator=(const BulletVehicle&) = delete;

    // Reads the definition file and builds chassis (at the start transform), wheels, grip and engine.
    void load(const char* fileName, const btTransform& start);
    // The same from the file's bytes; the name only goes into warnings. Numbers that are not finite, or
    // negative or zero where the car cannot work with them, are refused with a warning and read as absent.
    void loadFromMemory(const uint8_t* xml, size_t size, const btTransform& start, const char* fileName = "");
    // What made the last load fail, "" when the definition gave a chassis with wheels: "missing",
    // "not XML (...)", "no VEHICLE element", "no CHASSIS with a usable SHAPE", "no WHEELS with a
    // WHEEL". Nothing of it is logged here: the caller names the file and what it refuses.
    const std::string& getLoadError() const { return mLoadError; }
    void loadChassis(const pugi::xml_node& chassis, const btTransform& start);
    void loadWheels(const pugi::xml_node& wheels);
    void loadEngine(const pugi::xml_node& engine);
    void addSlipCurvePoint(float slip, float force);

    // One vehicle step of dt seconds: suspension, tyres, engine, automatic brake, brakes, drag.
    void update(float dt);
    void updateSuspension(float dt);
    void updateFriction();
    void applyBrakes(float dt, float brake);
    void applyAirDrag(float dt);

    void setThrottle(float v) { mThrottle = v; }
    float getThrottle() const { return mThrottle; }
    void setBrake(float v) { mBrake = v; }
    float getBrake() const { return mBrake; }
    // Every steered wheel takes the angle (radians, clamped by the wheel).
    void setSteering(float angle);
    // While set every wheel's spin restarts from 0 each step and the engine model pauses.
    void setWheelsLocked(bool locked) { mWheelsLocked = locked; }
    void setEngineRunning(bool running);
    void setForwardFriction(float grip) { mForwardGrip = grip; }
    void setTorqueScale(float scale);
    void setSmoothSuspension(bool smooth);
    void setLowSpinSlipWindow(float window) { mLowSpinWindow = window; }
    // Chassis at rest, wheels reset with no spin, torque or steering, engine in neutral at idle.
    void reset();
    void proceedToTransform(const btTransform& transform);

    BulletRigidBody* getChassis() const { return mChassis.get(); }
    BulletVehicleEngine* getEngine() const { return mEngine.get(); }
    const std::vector<std::unique_ptr<BulletWheel>>& getWheels() const { return mWheels; }
    // The chassis motion-state transform (interpolated) / the body's own.
    btTransform getChassisTransform() const;
    btTransform getChassisWorldTransform() const;
    btVector3 getLinearVelocity() const;
    // Along the chassis +z axis, m/s.
    float getForwardSpeed() const;
    // Extents of the chassis shape's world-axis bounding box.
    btVector3 getChassisSize() const;
    // 1 for an index out of range.
    float getWheelRadius(int index) const;
    int getNumWheelsInContact() const;
    // Mean spin of the driven wheels (drive ratio above 0) and their count; 0 when none.
    float getDrivenWheelSpin(int& count) const;
    float getMeanDrivenSpin() const;
    float getMeanTyreTorque() const;
    float getMeanDriveTorque() const;
    // Sum of spin x radius over all wheels / their count (m/s).
    float getWheelSpeed() const;

    float getSideGrip() const { return mSideGrip; }
    float getForwardGrip() const { return mForwardGrip; }
    float getAirDrag() const { return mAirDrag; }
    float getRollingResistance() const { return mRollingResistance; }
    float getBrakeTorque() const { return mBrakeTorque; }
    float getGripMultiplier(int index) const;
    void setGripMultiplier(int index, float multiplier);
    struct sSlipPoint
    {
        float slip, force;
    };
    const std::vector<sSlipPoint>& getSlipCurve() const { return mSlipCurve; }

    // Tyre model tuning (slip speeds in m/s, spins in rad/s).
    float mGripFalloffStart = 0.2f;
    float mGripFalloffEnd = 0.4f;
    float mSlidingGripFactor = 0.7f;
    float mHighSpinWindow = 3.0f;
    float mSpinThreshold = 10.0f;

    // Grip factor after fall-off for a slip speed, signed like it (before the linear window).
    float gripFalloff(float grip, float slipSpeed) const;
    // Lateral linear window at a wheel spin.
    float lateralWindow(float spin) const;

private:
    template <class F> float meanOverDriven(F value, int* count) const;

    PhysicsWorld* mWorld;
    std::unique_ptr<BulletRigidBody> mChassis;
    std::unique_ptr<BulletVehicleEngine> mEngine;
    std::vector<std::unique_ptr<BulletWheel>> mWheels;
    float mSideGrip = 4.0f;
    float mForwardGrip = 4.0f;
    float mGripMultipliers[kGripSlots] = {1, 1, 1, 1, 1, 1, 1, 1};
    float mThrottle = 0;
    float mBrake = 0;
    bool mWheelsLocked = false;
    float mBrakeTorque = kBrakeTorque;
    float mRollingResistance = 2.5f;
    float mAirDrag = 0.5f;
    float mLowSpinWindow = 0.5f;
    std::vector<std::unique_ptr<BulletShape>> mShapes;
    std::vector<sSlipPoint> mSlipCurve;
    std::string mDefinitionName; // the definition file, named in warnings
    std::string mLoadError;
};

} // namespace Tesk
