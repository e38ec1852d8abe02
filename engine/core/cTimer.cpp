/*
 * Reads the monotonic clock as nanosecond ticks, holds the factor that turns ticks into seconds,
 * and supplies a wall clock that can be pinned.
 */
#include "engine/core/cTimer.h"
#include "engine/core/cSingleton.h"

#include <atomic>
#include <ctime>

namespace Tesk
{

cTimer::cTimer()
{
    cSingleton<cTimer>::mSingleton = this;
    // CLOCK_MONOTONIC counts nanoseconds: a timebase of 1/1.
    setTimebase(1, 1);
}

cTimer::~cTimer()
{
    cSingleton<cTimer>::mSingleton = nullptr;
}

void cTimer::setTimebase(uint32_t numer, uint32_t denom)
{
    // A timebase of 125/3 gives ticks of about 41.67 ns.
    mSecondsPerTick = denom == 0 ? 0.0 : double(numer) * 1e-9 / double(denom);
}

uint64_t cTimer::getTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

namespace
{
std::atomic<int64_t> gPinnedUnixTime{0};
}

int64_t getUnixTime()
{
    // Loaded once, so the test and the returned value agree even if another thread changes the
    // pin.
    const int64_t pinned = gPinnedUnixTime.load(std::memory_order_relaxed);
    return pinned != 0 ? pinned : int64_t(std::time(nullptr));
}

void setUnixTimeOverride(int64_t seconds)
{
    gPinnedUnixTime.store(seconds, std::memory_order_relaxed);
}

} // namespace Tesk
