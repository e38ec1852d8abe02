#pragma once

#include <cstdint>

namespace Engine
{

class CRandom;

// One-dimensional gradient noise over cells of width 1, with Perlin's cubic fade.
struct CNoiseTables
{
    int32_t perm[512]; // a permutation of 0 ... 511
    float grad[512];   // gradients in [-1, 1) in steps of 1/512

    // Fills the tables from generator: grad first, then a shuffle of perm.
    void Build(CRandom& generator);
    // The gradient of cell c (any integer; taken modulo 512).
    float Gradient(int64_t c) const;
};

// The process-wide tables, built on first use from a generator of their own with a fixed seed, so
// they are the same on every run and machine and leave the C library's rand() sequence alone.
const CNoiseTables& GetNoiseTables();

// The integral of the noise over [min(x0, x1) + 10000, max(x0, x1) + 10000]: the drift that
// particles' noise motion adds over a step. 0 for bounds that are not finite.
float NoiseIntegral(float x0, float x1);

} // namespace Engine
