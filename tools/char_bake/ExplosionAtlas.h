#pragma once

#include "tools/char_bake/EmoteAtlas.h"

#include <cstdint>
#include <string>
#include <vector>

// The explosion flash: a voxel fireball swelling, cooling and breaking up into smoke over the 4 x 4
// tiles of one atlas (row by row from the top left), shown on a camera-facing quad that steps
// through them at 24 tiles a second (shaders/explosion.shader).
namespace tools
{

const int kExplosionTile = 64; // pixels per tile side
const int kExplosionTiles = 4; // tiles across and down
const int kExplosionAtlasSize = kExplosionTiles * kExplosionTile;

// RGBA rows from the top; transparent black around the blocks.
std::vector<uint8_t> paintExplosionAtlas();

// The quad of side `size` for the atlas "NAME.png", in the translucent class, drawn with
// "NAME.material": the explosion shader with the tile grid "Tile" and "tileIndex" 0.
bool bakeExplosion(const std::string& name, float size, sBakedBillboard& out, std::string& error);

} // namespace tools
