#include "engine/core/cTimer.h"
#include "engine/core/cSingleton.h"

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
    mSecondsPerTick = denom == 0 ? 0.0 : double(numer) * 1e-9 / double(denom);
}

uint64_t cTimer::getTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int64_t getUnixTime()
{
    return int64_t(std::time(nullptr));
}

} // namespace Tesk
