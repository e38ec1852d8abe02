#pragma once

#include "engine/core/VectorMath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// One template placed along the track.
struct sTrackPlacement
{
    std::string templateName; // "package:template"
    float distance = 0.0f;    // along +z
    float x = 0.0f;
    float dy = 0.0f;  // above the ground at that distance
    float yaw = 0.0f; // degrees about +y, then pitch about +x, then roll about +z
    float pitch = 0.0f;
    float roll = 0.0f;
    float scale = 1.0f;
    // Non-zero: stands on the smooth profile at that distance rather than on the voxel ground (for
    // what must meet the road's surface exactly, like a slab at a kicker's lip).
    float profile = 0.0f;
    int line = 0;
};

// A track as its description gives it: the theme, the sampled height profile, the ground id of
// every ground segment and the placed templates.
struct sTrackSource
{
    std::string theme;
    float spacing = 1.0f;
    std::vector<float> heights; // sample i at distance i x spacing; length = spacing x count
    int32_t segmentLength = 16; // the theme's ground model depth
    std::vector<int32_t> groundIds;
    std::vector<sTrackPlacement> placements;

    float length() const { return spacing * float(heights.size()); }
};

// Reads a track description (see README.md); false with "line N: what" in error.
bool parseTrackSource(const std::string& text, sTrackSource& out, std::string& error);

// The rotation of a placement: yaw about +y, pitch about +x, roll about +z (degrees), applied
// roll first.
Tesk::float4 placementRotation(const sTrackPlacement& placement);

} // namespace tools
