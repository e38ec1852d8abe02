#pragma once

#include <cstdint>

namespace Tesk
{

// Engine service: the current frame time and the monotonic tick clock.
// The frame time is written by the director on the main thread once a frame; the tick functions
// keep no state and may be called from any thread.
class cTimer
{
public:
    cTimer();
    ~cTimer();
    cTimer(const cTimer&) = delete;
    cTimer& operator=(const cTimer&) = delete;

    float getFrameTime() const { return mFrameTime; }
    void setFrameTime(float dt) { mFrameTime = dt; }

    // Monotonic tick counter (nanoseconds on Linux).
    static uint64_t getTicks();
    // Seconds per tick times (to - from); the difference is unsigned, so to < from gives a huge value.
    double ticksToSeconds(uint64_t from, uint64_t to) const { return mSecondsPerTick * double(to - from); }
    double getSecondsPerTick() const { return mSecondsPerTick; }
    // Sets the tick length from a timebase numerator/denominator (0 when the denominator is 0).
    void setTimebase(uint32_t numer, uint32_t denom);

private:
    float mFrameTime = 0.0f;
    double mSecondsPerTick = 0.0;
};

// Seconds since 1970-01-01 UTC, or the pinned time while one is set.
int64_t getUnixTime();
// Pins the wall clock at a second (0: the real clock again), so that what a deterministic run
// stamps with the time (the progress's hunger clock) repeats from run to run. Any thread.
void setUnixTimeOverride(int64_t seconds);

} // namespace Tesk
