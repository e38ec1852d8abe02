#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// A road texture: kRoadTextureSize texels square, RGBA8, top row first. The road builder maps it
// as 16 texels to a world unit both ways: rows 0-15 are the skirt under the road's near edge
// (columns follow the height, rows the distance), rows 64-123 the surface from its far edge to
// its near edge (columns along the track, repeating every 8 units), rows 124-127 the bevel down
// to the skirt. Made procedurally in blocks of 4 texels: the same bytes on every run.
const int kRoadTextureSize = 128;

struct sRoadTexture
{
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * kRoadTextureSize + size_t(x)) * 4]; }
};

// "green" (a dirt track through the grass), "sahara" (sand with ripples), "winter" (packed snow);
// false for another theme.
bool makeRoadTexture(const std::string& theme, sRoadTexture& out);

// Writes "levels/themes/<theme>/road.png" below the data folder for each of the three themes;
// false with the failing file's name.
bool writeRoadTextures(const std::string& dataFolder, std::string& failed);

} // namespace tools
