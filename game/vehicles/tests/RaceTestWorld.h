#pragma once

#include "engine/root/cGameWorld.h"
#include "game/vehicles/cActorVehicle.h"

// A race world as far as a car needs one (tests and benchmarks): the contacts of the last physics
// step handed out once a frame, then the player car's wheel contacts, then the world's update.
class RaceTestWorld : public Tesk::cGameWorld
{
public:
    RaceTestWorld() : cGameWorld(false, false, true) {}
    void update(float dt) override
    {
        dispatchContacts();
        if (mCar != nullptr)
            mCar->dispatchWheelContacts();
        cGameWorld::update(dt);
    }
    cActorVehicle* mCar = nullptr;
};
