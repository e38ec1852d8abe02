#pragma once

#include <cstdint>
#include <vector>

// A track's height profile: one height per sample, sample i at distance i x spacing along +z.
// Owned by the heightmap component; read by the race world and pickups.
class cHeightfield
{
public:
    // Copies count samples, or zeros for null.
    cHeightfield(const float* samples, uint32_t count, float spacing);

    // Linear between the two samples around the distance; the first sample before the track, the
    // last beyond it.
    float getHeight(float distance) const;
    // The smallest and largest sample.
    void getRange(float& min, float& max) const;

    uint32_t getCount() const { return uint32_t(mSamples.size()); }
    float getSpacing() const { return mSpacing; }
    const std::vector<float>& getSamples() const { return mSamples; }
    // spacing x count, in world units.
    float getLength() const { return mSpacing * float(mSamples.size()); }
    // The builders' unit steps: ceil(spacing x count).
    uint32_t getStepCount() const;

private:
    std::vector<float> mSamples;
    float mSpacing;
};
