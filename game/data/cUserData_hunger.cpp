// The animals' hunger countdowns and the feeding reminder.
#include "game/data/cUserData.h"

#include "engine/core/cLogger.h"
#include "engine/core/cTimer.h"
#include "engine/platform/net/cDeviceAndSystem.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{

// Refused rather than stored: an entry holds 8 bits of each, so a larger value would alias another
// animal.
bool validAnimal(uint32_t type, uint32_t index)
{
    if (type >= 256)
        Tesk::logMessage(Tesk::kLogError, "Invalid animals type");
    if (index >= 256)
        Tesk::logMessage(Tesk::kLogError, "Invalid animals index");
    return type < 256 && index < 256;
}

void rescheduleReminder()
{
    cDeviceAndSystem* system = cDeviceAndSystem::mInstance;
    if (!system)
        return;
    system->cancelLocalNotification("feed");
    system->scheduleLocalNotification("feed", cUserData::kFeedSeconds, "Your animals are hungry!",
                                      "Come back and feed them!");
}

} // namespace

void cUserData::feedAnimal(uint32_t type, uint32_t index)
{
    if (!validAnimal(type, index))
        return;
    rescheduleReminder();
    for (sHungerEntry& entry : mHunger)
    {
        if (entry.type == type && entry.index == index)
        {
            entry.seconds = uint16_t(kFeedSeconds + std::rand() % 16);
            return;
        }
    }
    // A newly listed animal starts hungry.
    mHunger.push_back({uint8_t(type), uint8_t(index), 0});
}

bool cUserData::isAnimalHungry(uint32_t type, uint32_t index)
{
    if (!validAnimal(type, index))
        return false;
    for (const sHungerEntry& entry : mHunger)
        if (entry.type == type && entry.index == index)
            return entry.seconds == 0;
    feedAnimal(type, index);
    return false;
}

void cUserData::onHungerTick()
{
    advanceHungerClock(Tesk::getUnixTime());
}

void cUserData::advanceHungerClock(int64_t now)
{
    if (now == mHungerClock)
        return;
    // A damaged save may hold any 64-bit clock: the difference saturates instead of overflowing.
    int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, mHungerClock, &elapsed))
        elapsed = now > mHungerClock ? INT64_MAX : INT64_MIN;
    // A clock set backward lowers nothing; the countdowns go on from the new time.
    if (elapsed >= 1)
    {
        const uint16_t step = uint16_t(std::min<int64_t>(elapsed, 65535));
        for (sHungerEntry& entry : mHunger)
            entry.seconds = entry.seconds > step ? uint16_t(entry.seconds - step) : 0;
    }
    mHungerClock = now;
}
