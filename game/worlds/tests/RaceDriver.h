#pragma once

#include "engine/gui/cGuiManager.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/shell/sInputEvent.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/cGameWorldRUX.h"
#include "testing/Jumps.h"

#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace race_test
{

// A player who holds the gas: each call of `drive` decides the pedals for the coming frame and
// presses or releases the arrow keys the race reads, as platform key records through the GUI (the
// path a keyboard takes). The race's first gas press starts the run.
//
// The rule: on the ground hold the gas, but coast while a jump's lip (the profile falling more
// than testing_support::kLipDrop within one metre) lies within kLookAhead seconds of travel ahead of the car's
// front, so it does not leave the kicker at full throttle; in the air, after the lean delay, tip
// the nose toward the slope ahead (brake pitches it down, gas up) until it is within kLevelTolerance
// of it, so the car lands on its wheels.
//
// A fast car also flies off crests and lips farther than their landings reach and comes down on
// the flat or the next rise. So the driver brakes where it could not shed enough speed before the
// next point where it would leave the ground too fast: for each lip or crest within kPlanAhead, the
// top of the band of speeds from kFloorSpeed up at which a point thrown along the ground there
// comes down at most kHardLanding into the ground, counting the climb to it and kBrakeDecel of braking. Where
// no such speed exists the driver only coasts; where full speed lands soft (a dip to fly over) it
// keeps the gas on to the lip.
class cScriptedDriver
{
public:
    static constexpr float kLookAhead = 0.7f;      // s
    static constexpr float kMinLookAhead = 4.0f;   // m, the kicker's last metres at a crawl
    static constexpr float kLevelTolerance = 0.2f; // rad, about 11 degrees
    static constexpr float kLead = 0.25f;          // s
    static constexpr float kPlanAhead = 80.0f;     // m
    static constexpr float kBrakeDecel = 5.0f;     // m/s^2 counted on when braking
    static constexpr float kHardLanding = testing_support::kHardLanding;
    static constexpr float kFloorSpeed = 12.0f;    // m/s: slower, a car tips off a lip nose first
    static constexpr float kTopSpeed = 40.0f;      // m/s: no limit
    static constexpr float kNoSoftLanding = 41.0f; // no limit either

    explicit cScriptedDriver(cGameWorldRUX& race) : mRace(race), mGravity(raceGravity(race)) {}
    ~cScriptedDriver() { releaseAll(); }
    cScriptedDriver(const cScriptedDriver&) = delete;
    cScriptedDriver& operator=(const cScriptedDriver&) = delete;

    // Decides and presses; call once before each race update.
    void drive()
    {
        // An empty tank lets go of the pedals in the race, and the driver lets go of the keys: a
        // refill needs a new press, and a key still held when the race is ready again would start it.
        if (mRace.getFuel() <= 0.0f)
        {
            releaseAll();
            return;
        }
        bool gas = false, brake = false;
        const cActorVoxelVehicle* car = mRace.getCar();
        const Tesk::BulletVehicle* model = car != nullptr ? car->getCarModel() : nullptr;
        const int32_t phase = mRace.getRacePhase();
        if (model != nullptr && !mRace.isPaused() && phase == cGameWorldRUX::kPhaseReady)
            gas = true;
        else if (model != nullptr && !mRace.isPaused() && phase == cGameWorldRUX::kPhaseRacing)
        {
            const btVector3 velocity = model->getLinearVelocity();
            if (model->getNumWheelsInContact() > 0)
            {
                const float speed = std::fabs(velocity.z());
                // Coasting up a kicker sheds speed fast: a car braked down for it needs the gas
                // again below the floor.
                gas = !lipAhead(speed) || (mBraked && speed < kFloorSpeed);
                if (tooFastAhead(speed))
                {
                    gas = false;
                    brake = mBraked = true;
                }
            }
            else
            {
                mBraked = false;
                // Where the nose will be kLead seconds on, so a turn under way is stopped in time.
                const float error = pitch(*model) + kLead * pitchRate(*model) - slopeAngle(velocity.z());
                brake = error > kLevelTolerance;
                gas = error < -kLevelTolerance;
            }
        }
        press(cocos2d::eKeyCode::Gas, mGas, gas);
        press(cocos2d::eKeyCode::Brake, mBrake, brake);
        mLipSeen = mLipSeen || mCoasting;
    }

    void releaseAll()
    {
        press(cocos2d::eKeyCode::Gas, mGas, false);
        press(cocos2d::eKeyCode::Brake, mBrake, false);
    }

    bool gasHeld() const { return mGas; }
    bool brakeHeld() const { return mBrake; }
    // Whether the driver has coasted toward a lip at least once.
    bool sawLip() const { return mLipSeen; }

    // The chassis' nose angle above the horizontal (radians, up positive).
    static float pitch(const Tesk::BulletVehicle& model)
    {
        const btVector3 forward = model.getChassisWorldTransform().getBasis().getColumn(2);
        return std::atan2(forward.y(), std::sqrt(forward.x() * forward.x() + forward.z() * forward.z()));
    }

    // How fast the nose rises (radians a second, down negative): the forward axis turned by the
    // chassis' spin.
    static float pitchRate(const Tesk::BulletVehicle& model)
    {
        const btVector3 forward = model.getChassisWorldTransform().getBasis().getColumn(2);
        const btVector3 turning = model.getChassis()->getAngularVelocity().cross(forward);
        const float level = std::sqrt(forward.x() * forward.x() + forward.z() * forward.z());
        return level > 1e-3f ? float(turning.y()) / level : 0.0f;
    }

private:
    bool lipAhead(float speed)
    {
        const float front = mRace.getCarFront();
        const float reach = std::max(kMinLookAhead, speed * kLookAhead);
        mCoasting = false;
        // A lip whose landing takes full speed (a dip to clear) is met at full speed.
        for (float z = front; z < front + reach && !mCoasting; z += 0.5f)
            mCoasting = testing_support::isLip(ground(), z) && safeSpeedAt(z) != kTopSpeed;
        return mCoasting;
    }
    bool tooFastAhead(float speed)
    {
        const float front = mRace.getCarFront();
        const float here = mRace.getGroundHeight(front);
        for (float z = std::ceil(front * 2.0f) * 0.5f; z < front + kPlanAhead; z += 0.5f)
        {
            const float safe = safeSpeedAt(z);
            if (safe >= kTopSpeed)
                continue;
            const float climb = mRace.getGroundHeight(z) - here;
            const float room = std::max(0.0f, z - front - 2.0f);
            if (speed * speed > safe * safe + 2.0f * mGravity * climb + 2.0f * kBrakeDecel * room)
                return true;
        }
        return false;
    }
    // The speed limit at z (on a 0.5 m grid), worked out once: kTopSpeed where the ground does not
    // fall away (neither a lip nor a crest) or where a throw at top speed lands soft.
    float safeSpeedAt(float z)
    {
        const size_t i = size_t(std::max(0.0f, z) * 2.0f);
        if (i >= mSafeSpeeds.size())
            mSafeSpeeds.resize(i + 1, -1.0f);
        float& safe = mSafeSpeeds[i];
        if (safe >= 0.0f)
            return safe;
        safe = kTopSpeed;
        const float before = mRace.getGroundHeight(z - 1.0f), at = mRace.getGroundHeight(z),
                    after = mRace.getGroundHeight(z + 1.0f);
        const bool crest = 2.0f * at - before - after > 0.005f;
        if (!testing_support::isLip(ground(), z) && !crest)
            return safe;
        const float angle = testing_support::launchAngle(ground(), z);
        // Where even a slow car comes down hard, braking only makes it tip off nose first: no
        // limit, but no full speed either.
        if (landingImpact(z, angle, kFloorSpeed) > kHardLanding)
            return safe = kNoSoftLanding;
        // The top of the soft band above the floor: a lucky speed far above it (a throw over a whole
        // dip) is no speed to aim at.
        for (safe = kFloorSpeed; safe < kTopSpeed; safe += 2.0f)
            if (landingImpact(z, angle, safe + 2.0f) > kHardLanding)
                return safe;
        return safe = kTopSpeed;
    }
    float landingImpact(float z0, float angle, float speed) const
    {
        return testing_support::landingImpact(ground(), z0, mRace.getGroundHeight(z0), angle, speed, mGravity);
    }
    // The race's ground height as a function of the distance.
    struct sGround
    {
        const cGameWorldRUX& race;
        float operator()(float z) const { return race.getGroundHeight(z); }
    };
    sGround ground() const { return {mRace}; }
    static float raceGravity(const cGameWorldRUX& race)
    {
        const Tesk::PhysicsWorld* physics = race.getPhysicsWorld();
        return physics != nullptr && physics->getDynamicsWorld() != nullptr
                   ? -float(physics->getDynamicsWorld()->getGravity().y())
                   : 11.81f;
    }
    // The profile's angle where the car will come down: half a second of travel ahead.
    float slopeAngle(float speedZ) const
    {
        const float z = mRace.getCarFront() + std::max(0.0f, speedZ) * 0.5f;
        return std::atan2(mRace.getGroundHeight(z + 1.0f) - mRace.getGroundHeight(z - 1.0f), 2.0f);
    }
    static void press(int32_t key, bool& held, bool want)
    {
        if (held == want)
            return;
        held = want;
        Tesk::dispatchPlatformEvent(
            cocos2d::sInputEvent::ints(want ? cocos2d::eInputEvent::KeyDown : cocos2d::eInputEvent::KeyUp, key));
    }

    cGameWorldRUX& mRace;
    const float mGravity; // m/s^2 down, the race's physics world's
    bool mGas = false;
    bool mBrake = false;
    bool mCoasting = false;
    bool mLipSeen = false;
    bool mBraked = false;           // for the coming lip or crest, since the car last flew
    std::vector<float> mSafeSpeeds; // by 0.5 m of track; negative until worked out
};

} // namespace race_test
