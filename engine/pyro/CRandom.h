#pragma once

#include <cstdint>

namespace Engine
{

// The library's random generator: 17 words walked by two cursors, a handful of integer operations
// per draw. Every random choice of the particle simulation comes from the one process-wide
// instance (GetRandom), which seeds itself from the processor clock; tests reseed it with Seed.
class CRandom
{
public:
    CRandom();
    explicit CRandom(uint32_t nSeed) { Seed(nSeed); }

    void Seed(uint32_t nSeed);

    uint32_t Rand();
    // Rand() / (2^32 - 1): 0 to 1, both ends included.
    float RandUnit();
    // -1 to 1.
    float RandSigned();
    // 0 to 2 pi.
    float RandAngle();

    // The words and the cursors' word indices, for tests of the walk.
    const uint32_t* GetState() const { return m_State; }
    int GetCursorA() const { return m_nCursorA; }
    int GetCursorB() const { return m_nCursorB; }

private:
    uint32_t m_State[17];
    int m_nCursorA;
    int m_nCursorB;
};

CRandom& GetRandom();

} // namespace Engine
