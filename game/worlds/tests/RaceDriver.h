#pragma once

#include "engine/gui/cGuiManager.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/shell/sInputEvent.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/cGameWorldRUX.h"

#include <algorithm>
#include <cmath>

namespace race_test
{

// A player who holds the gas: each call of `drive` decides the pedals for the coming frame and
// presses or releases the arrow keys the race reads, as platform key records through the GUI (the
// path a keyboard takes). The race's first gas press starts the run.
//
// The rule: on the ground hold the gas, but coast while a jump's lip (the profile falling more
// than kLipDrop within one metre) lies within kLookAhead seconds of travel ahead of the car's
// front, so it does not leave the kicker at full throttle; in the air, after the lean delay, tip
// the nose toward the slope ahead (brake pitches it down, gas up) until it is within kLevelTolerance
// of it, so the car lands on its wheels.
class cScriptedDriver
{
public:
    static constexpr float kLipDrop = 0.8f;        // m per m of track: steeper than any hill or ramp
    static constexpr float kLookAhead = 0.7f;      // s
    static constexpr float kMinLookAhead = 4.0f;   // m, the kicker's last metres at a crawl
    static constexpr float kLevelTolerance = 0.2f; // rad, about 11 degrees

    explicit cScriptedDriver(cGameWorldRUX& race) : mRace(race) {}
    ~cScriptedDriver() { releaseAll(); }
    cScriptedDriver(const cScriptedDriver&) = delete;
    cScriptedDriver& operator=(const cScriptedDriver&) = delete;

    // Decides and presses; call once before each race update.
    void drive()
    {
        // An empty tank lets go of the pedals in the race; a refill needs a new press.
        if (mRace.getFuel() <= 0.0f)
        {
            mGas = mBrake = false;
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
                gas = !lipAhead(std::fabs(velocity.z()));
            else
            {
                const float error = pitch(*model) - slopeAngle(velocity.z());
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

private:
    bool lipAhead(float speed)
    {
        const float front = mRace.getCarFront();
        const float reach = std::max(kMinLookAhead, speed * kLookAhead);
        mCoasting = false;
        for (float z = front; z < front + reach && !mCoasting; z += 0.5f)
            mCoasting = mRace.getGroundHeight(z) - mRace.getGroundHeight(z + 1.0f) > kLipDrop;
        return mCoasting;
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
    bool mGas = false;
    bool mBrake = false;
    bool mCoasting = false;
    bool mLipSeen = false;
};

} // namespace race_test
