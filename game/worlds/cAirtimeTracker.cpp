/*
 * Turns the car's contacts into a count per jump, one frame at a time. The one-argument update
 * reads the contacts and hands them to the other update, which alone changes the airborne flag. A
 * landing keeps the count; setCount or the next takeoff clears it.
 */
#include "game/worlds/cAirtimeTracker.h"

#include "engine/physics/BulletVehicle.h"
#include "game/actors/ActorSupport.h"
#include "game/vehicles/cActorVehicle.h"

void cAirtimeTracker::setCar(cActorVehicle* car)
{
    mCar = car;
}

void cAirtimeTracker::update(float dt)
{
    cActorVehicle* car = mCar.get();
    if (car == nullptr)
        return;
    const Tesk::BulletVehicle* model = car->getCarModel();
    const bool wheelsDown = model != nullptr && model->getNumWheelsInContact() > 0;
    update(dt, wheelsDown || car->mTouched);
}

void cAirtimeTracker::update(float dt, bool touching)
{
    if (mAirborne)
        mTimer += dt;
    if (touching)
    {
        // The count stays for the race world to pay on this landing.
        if (mAirborne)
        {
            mAirborne = false;
            mTimer = 0.0f;
        }
        return;
    }
    // The takeoff frame only starts the timer; its own dt is not counted.
    if (!mAirborne)
    {
        mAirborne = true;
        mTimer = 0.0f;
        mCount = 0;
        mShownCount = 0;
        return;
    }
    if (mCount > 0)
    {
        // The shown count trails by one: just past 0.75 s the pair is 1 and 0, about 0.5 s later 2
        // and 1.
        if (mTimer > kNextCount)
        {
            mTimer = 0.0f;
            mShownCount = mCount;
            ++mCount;
        }
        return;
    }
    if (mTimer > kFirstCount)
    {
        mTimer = 0.0f;
        mCount = 1;
        mShownCount = 0;
        playSound("sounds/star.wav", 0.75f);
    }
}

void cAirtimeTracker::setCount(int32_t count, int32_t shownCount)
{
    mCount = count;
    mShownCount = shownCount;
    if (count == 0)
        mTimer = 0.0f;
}
