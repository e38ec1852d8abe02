#pragma once

#include <cstdint>

namespace Tesk
{

// Engine service kept for the state stack's checkpoint before every state enter. It tracks nothing:
// its four counters stay zero and the checkpoint does nothing. Created by the engine root and
// reachable through cSingleton<cMemory>::mSingleton while it exists.
class cMemory
{
public:
    cMemory();
    ~cMemory();
    cMemory(const cMemory&) = delete;
    cMemory& operator=(const cMemory&) = delete;

    // Called with the name of the state about to be entered.
    void checkpoint(const char* stateName);

    // Counter 0..3; always 0 (0 also for an index out of range).
    int32_t getCounter(int index) const { return index >= 0 && index < 4 ? mCounters[index] : 0; }

private:
    int32_t mCounters[4] = {};
};

} // namespace Tesk
