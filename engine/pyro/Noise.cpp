#include "engine/pyro/Noise.h"

#include "engine/pyro/CRandom.h"

#include <cmath>
#include <utility>

namespace Engine
{

void CNoiseTables::Build(CRandom& generator)
{
    for (int i = 0; i < 512; ++i)
    {
        perm[i] = i;
        grad[i] = float(int(generator.Rand() % 1024) - 512) / 512.0f;
    }
    for (int i = 511; i >= 1; --i)
        std::swap(perm[i], perm[generator.Rand() % 512]);
}

float CNoiseTables::Gradient(int64_t c) const
{
    const int64_t cell = ((c % 512) + 512) % 512;
    return grad[perm[cell]];
}

const CNoiseTables& GetNoiseTables()
{
    static const CNoiseTables tables = [] {
        CNoiseTables built;
        CRandom generator(0x9E3779B9u);
        built.Build(generator);
        return built;
    }();
    return tables;
}

namespace
{
// The integral from 0 to f within one cell whose edges have the gradients g0 and g1.
float cellIntegral(float g0, float g1, float f)
{
    const float f2 = f * f;
    const float f3 = f2 * f;
    const float f4 = f3 * f;
    const float f5 = f4 * f;
    return (10 * g0 * f2 - 20 * g1 * f3 + (25 * g1 - 15 * g0) * f4 + 8 * (g0 - g1) * f5) / 20;
}
} // namespace

float NoiseIntegral(float x0, float x1)
{
    const float lo = std::fmin(x0, x1) + 10000.0f;
    const float hi = std::fmax(x0, x1) + 10000.0f;
    // Cells are counted in 64 bits; beyond that a float has no fraction left anyway.
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > 1e18f || std::fabs(hi) > 1e18f)
        return 0.0f;
    const CNoiseTables& tables = GetNoiseTables();
    const float floor0 = std::floor(lo);
    const float floor1 = std::floor(hi);
    const int64_t c0 = int64_t(floor0);
    const int64_t c1 = int64_t(floor1);
    const float t0 = lo - floor0;
    const float t1 = hi - floor1;
    const float g00 = tables.Gradient(c0);
    const float g01 = tables.Gradient(c0 + 1);
    if (c0 == c1)
        return cellIntegral(g00, g01, t1) - cellIntegral(g00, g01, t0);
    // A whole cell c integrates to 0.15 (g(c) - g(c + 1)), so the whole cells between the ends sum
    // (telescoping) to 0.15 (g(c0 + 1) - g(c1)): one lookup pair however far apart the ends are.
    const float g10 = tables.Gradient(c1);
    const float g11 = tables.Gradient(c1 + 1);
    const float first = 0.15f * (g00 - g01) - cellIntegral(g00, g01, t0);
    const float middle = 0.15f * (g01 - g10);
    return first + middle + cellIntegral(g10, g11, t1);
}

} // namespace Engine
