#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The emote and reward icons: one atlas of 4 x 4 tiles, shown by a camera-facing quad whose
// material uniform "tileIndex" picks the tile (row by row from the top left).
namespace tools
{

const int kEmoteTile = 32;                  // pixels per tile side
const int kEmoteAtlasSize = 4 * kEmoteTile; // pixels per atlas side

// RGBA rows from the top.
std::vector<uint8_t> paintEmoteAtlas();

struct sBakedBillboard
{
    std::string modelText;
    std::string materialText;
    std::vector<uint8_t> geometry;
};

// A quad of side `size` centred on the origin, drawn with "NAME.material" and the atlas
// "NAME.png" (NAME a data path without extension); its mesh node's name picks its render class.
bool bakeBillboard(const std::string& name, float size, sBakedBillboard& out, std::string& error,
                   const std::string& meshName = "emote");

} // namespace tools
