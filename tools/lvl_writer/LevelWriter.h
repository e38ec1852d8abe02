#pragma once

#include "tools/lvl_writer/TrackSource.h"

#include <cstdint>
#include <vector>

namespace tools
{

// The ".lvl" bytes of a track: a header chunk, one 'COMP' chunk with the heightmap component (its
// own save writes theme, profile and ground ids) and one 'NODE' chunk with the placements grouped
// by template in order of first use. Rotations are stored so that the level rebuilds them exactly.
std::vector<uint8_t> writeLevel(const sTrackSource& track);

// The height a placement stands on: the voxel ground's top at that distance (the lowest ground
// over the unit step, in whole blocks), which the road also follows to within a block.
float placementGroundHeight(const sTrackSource& track, float distance);

} // namespace tools
