#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// An RGBA8 image, top row first (as image files store it).
struct sImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    sImage(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The textures of the voxel materials, made procedurally (the same bytes on every run):
// the 1024 x 8 palette (white until a colour table is uploaded), the 32 x 32 block grain that every
// body face shows, the 32 x 32 glass (tint and opacity), and the terrain atlas of 16-texel tiles.
sImage makePaletteTexture();
sImage makeNoiseTexture();
sImage makeGlassTexture();
sImage makeTerrainAtlas();

// Atlas layout, in tiles of kAtlasTile texels, kAtlasTilesPerRow to a row.
const int kAtlasTile = 16;
const int kAtlasTilesPerRow = 8;
const int kAtlasRows = 2;

// Writes every texture below the data folder under the names the materials use; false with the
// failing file's name.
bool writeVoxelTextures(const std::string& dataFolder, std::string& failed);

} // namespace tools
