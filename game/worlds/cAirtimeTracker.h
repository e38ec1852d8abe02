#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstdint>

class cActorVehicle;

// Counts how long the player's car has been in the air during one jump: the first count after
// 0.75 s without contact, one more every 0.5 s after that. A wheel on the ground or the body
// touching anything ends the jump; the count then stays until the race world has paid it and set it
// back with setCount(0, 0). The race world owns one and runs it every racing frame. Main thread only
// (it reads the car after the frame's physics step has joined).
class cAirtimeTracker
{
public:
    struct sState
    {
        int32_t count = 0;
        int32_t shownCount = 0;
        bool airborne = false;
    };

    static constexpr float kFirstCount = 0.75f; // seconds in the air before the first count
    static constexpr float kNextCount = 0.5f;   // seconds per further count

    // The car whose contacts are watched; held weakly, so a car gone from the world stops the count.
    void setCar(cActorVehicle* car);
    cActorVehicle* getCar() const { return mCar.get(); }

    // One frame of dt seconds (the race world passes dt x its time scale) with the car's contacts:
    // any wheel on the ground, or the body touched something this frame.
    void update(float dt);
    // The same with the contact given, for a car the caller has read itself; no car needed.
    void update(float dt, bool touching);
    sState getState() const { return {mCount, mShownCount, mAirborne}; }
    // A count of 0 also restarts the timer.
    void setCount(int32_t count, int32_t shownCount);
    float getTimer() const { return mTimer; }

private:
    float mTimer = 0.0f;
    int32_t mCount = 0;
    int32_t mShownCount = 0;
    Tesk::cWeakPtr<cActorVehicle> mCar;
    bool mAirborne = false;
};
