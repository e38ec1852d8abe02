#include "engine/pyro/CRandom.h"

#include <ctime>

namespace Engine
{

CRandom::CRandom()
{
    Seed(uint32_t(std::clock()));
}

void CRandom::Seed(uint32_t nSeed)
{
    uint32_t t = nSeed;
    for (uint32_t& word : m_State)
    {
        word = (t + 341392369u) ^ (t - 97832771u);
        t = ((t >> 7) | (t << 25)) + 1734929173u;
    }
    m_nCursorA = 0;
    m_nCursorB = 1;
}

uint32_t CRandom::Rand()
{
    const uint32_t a = m_State[m_nCursorA];
    const uint32_t b = m_State[m_nCursorB];
    const uint32_t k = ((a + b) << 7) ^ (b >> 7);
    const uint32_t r = b + 371u * k - 1260060265u;
    m_State[m_nCursorA] = a ^ r;
    m_State[m_nCursorB] = b + k + 317u * r * r + 2342812u;

    // Both cursors step on together, except that the second one wraps alone, so the gap between
    // them grows by one word every 17 draws. Where they land on one word they step on again: from
    // (s0, s0) together up to (s16, s16), where the second wraps alone and they part.
    do
    {
        if (m_nCursorB == 16)
            m_nCursorB = 0;
        else
        {
            m_nCursorA = m_nCursorA == 16 ? 0 : m_nCursorA + 1;
            ++m_nCursorB;
        }
    } while (m_nCursorA == m_nCursorB);
    return r;
}

float CRandom::RandUnit()
{
    return float(double(Rand()) / 4294967295.0);
}

float CRandom::RandSigned()
{
    return float(2.0 * (double(Rand()) / 4294967295.0) - 1.0);
}

float CRandom::RandAngle()
{
    return float(double(Rand()) / 4294967295.0 * 6.283185307179586);
}

CRandom& GetRandom()
{
    static CRandom random;
    return random;
}

} // namespace Engine
