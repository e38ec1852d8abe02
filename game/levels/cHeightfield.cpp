/*
 * Keeps evenly spaced heights and answers with the height at any distance, the range of heights
 * and the track's length in whole steps.
 */
#include "game/levels/cHeightfield.h"

#include <algorithm>
#include <cmath>

cHeightfield::cHeightfield(const float* samples, uint32_t count, float spacing) : mSpacing(spacing)
{
    if (samples != nullptr)
        mSamples.assign(samples, samples + count);
    else
        mSamples.assign(count, 0.0f);
}

float cHeightfield::getHeight(float distance) const
{
    if (mSamples.empty())
        return 0.0f;
    const float u = distance / mSpacing;
    // Written so that NaN lands on the first sample too.
    if (!(u > 0.0f))
        return mSamples.front();
    if (u >= float(mSamples.size() - 1))
        return mSamples.back();
    // u is below the last index here, so sample k + 1 exists. With spacing 2, distance 3 gives u =
    // 1.5 and the mean of samples 1 and 2.
    const float i = std::floor(u);
    const float f = u - i;
    const size_t k = size_t(i);
    return (1.0f - f) * mSamples[k] + f * mSamples[k + 1];
}

void cHeightfield::getRange(float& min, float& max) const
{
    min = max = mSamples.empty() ? 0.0f : mSamples.front();
    for (float s : mSamples)
    {
        min = std::min(min, s);
        max = std::max(max, s);
    }
}

uint32_t cHeightfield::getStepCount() const
{
    // In float, as the length is: 0.1 x 10 makes one step, not two.
    const float steps = std::ceil(mSpacing * float(mSamples.size()));
    // The upper bound keeps the conversion within uint32_t; NaN fails the comparisons and gives 0.
    return steps > 0.0f && steps < 4.0e9f ? uint32_t(steps) : 0u;
}
