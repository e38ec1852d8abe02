#include "tools/voxel_textures/VoxelTextures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

namespace tools
{

namespace
{
// A repeatable value in [0, 1) for a texel and a seed.
float hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFFu) / float(0x1000000);
}

// Smooth value noise over a lattice of `cell` texels, wrapping at `period` texels.
float smoothNoise(int x, int y, int cell, int period, int seed)
{
    const float fx = float(x) / float(cell), fy = float(y) / float(cell);
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = fx - float(x0), ty = fy - float(y0);
    const int cells = std::max(1, period / cell);
    auto at = [&](int i, int j) { return hash(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

struct sColor
{
    float r, g, b;
};

sColor scaled(sColor c, float s)
{
    return {c.r * s, c.g * s, c.b * s};
}
sColor mixed(sColor a, sColor b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void put(sImage& image, int x, int y, sColor c, float alpha = 1.0f)
{
    uint8_t* p = image.at(x, y);
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    p[0] = byte(c.r);
    p[1] = byte(c.g);
    p[2] = byte(c.b);
    p[3] = byte(alpha);
}

sColor rgb(int r, int g, int b)
{
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f};
}

// Texel (x, y) of a tile, 0..15, y = 0 the tile's top row.
using tTile = std::function<sColor(int x, int y)>;

// A ground material: a base colour broken up by soft patches and single-texel grain.
tTile speckled(sColor base, float patches, float grain, int seed)
{
    return [=](int x, int y) {
        const float p = smoothNoise(x, y, 4, kAtlasTile, seed) - 0.5f;
        const float g = hash(x, y, seed + 1) - 0.5f;
        return scaled(base, 1.0f + p * patches + g * grain);
    };
}

// A top layer (grass, snow, sand) hanging over what lies below, with a ragged lower edge.
tTile layered(tTile top, tTile below, int depth, int seed)
{
    return [=](int x, int y) {
        const int edge = depth + int(hash(x, 0, seed) * 3.0f) - 1;
        if (y < edge)
            return top(x, y);
        // A darker seam just under the layer.
        return y == edge ? scaled(below(x, y), 0.8f) : below(x, y);
    };
}

// Scattered single texels of other colours over a tile.
tTile dotted(tTile base, std::vector<sColor> dots, float density, int seed)
{
    return [=](int x, int y) {
        const float h = hash(x, y, seed);
        if (h < density)
            return dots[size_t(hash(x, y, seed + 7) * float(dots.size())) % dots.size()];
        return base(x, y);
    };
}

// Horizontal bands (sandstone, strata).
tTile banded(sColor a, sColor b, int seed)
{
    return [=](int x, int y) {
        const float wave = smoothNoise(x, 0, 8, kAtlasTile, seed) * 2.0f;
        const float band = 0.5f + 0.5f * std::sin((float(y) + wave) * 1.3f);
        return scaled(mixed(a, b, band), 1.0f + (hash(x, y, seed + 3) - 0.5f) * 0.08f);
    };
}

// Rough stone: irregular lumps (the nearest of jittered points, wrapping with the tile) with dark
// cracks where two lumps meet, each lump its own shade and lit from its upper left.
tTile stony(sColor base, int seed)
{
    return [=](int x, int y) {
        const int cell = 5, cells = 3; // 15 texels of lumps repeat over the 16 of the tile
        float best = 1e9f, second = 1e9f;
        int bestId = 0;
        float bx = 0, by = 0;
        for (int j = -1; j <= cells; ++j)
            for (int i = -1; i <= cells; ++i)
            {
                const int id = ((j + cells) % cells) * cells + (i + cells) % cells;
                const float px = (float(i) + 0.2f + 0.6f * hash(id, 0, seed)) * float(cell) * 16.0f / 15.0f;
                const float py = (float(j) + 0.2f + 0.6f * hash(id, 1, seed)) * float(cell) * 16.0f / 15.0f;
                const float d = (px - float(x)) * (px - float(x)) + (py - float(y)) * (py - float(y));
                if (d < best)
                {
                    second = best;
                    best = d;
                    bestId = id;
                    bx = px;
                    by = py;
                }
                else if (d < second)
                    second = d;
            }
        if (std::sqrt(second) - std::sqrt(best) < 1.0f)
            return scaled(base, 0.68f);
        // Lighter toward the lump's upper left.
        const float light = ((bx - float(x)) + (by - float(y))) * 0.025f;
        return scaled(base, 0.88f + 0.18f * hash(bestId, 2, seed) + light + (hash(x, y, seed + 2) - 0.5f) * 0.06f);
    };
}

std::vector<tTile> atlasTiles()
{
    const tTile grass =
        dotted(speckled(rgb(96, 164, 58), 0.22f, 0.12f, 11), {rgb(132, 196, 80), rgb(70, 128, 44)}, 0.12f, 12);
    const tTile dirt =
        dotted(speckled(rgb(128, 86, 52), 0.18f, 0.1f, 21), {rgb(160, 120, 84), rgb(96, 64, 40)}, 0.06f, 22);
    const tTile rock = stony(rgb(124, 126, 134), 31);
    const tTile flowers = dotted(grass, {rgb(250, 220, 70), rgb(250, 250, 250), rgb(230, 80, 90)}, 0.05f, 41);
    const tTile sand = [](int x, int y) {
        const float ripple =
            0.5f + 0.5f * std::sin((float(x) * 0.5f + float(y) * 1.1f) + smoothNoise(x, y, 8, kAtlasTile, 51) * 3.0f);
        return scaled(rgb(232, 202, 132), 0.94f + 0.08f * ripple + (hash(x, y, 52) - 0.5f) * 0.06f);
    };
    const tTile sandstone = banded(rgb(206, 150, 88), rgb(184, 122, 70), 61);
    const tTile redRock = stony(rgb(176, 92, 62), 71);
    const tTile snow = dotted(speckled(rgb(242, 247, 252), 0.05f, 0.03f, 81), {rgb(210, 228, 246)}, 0.08f, 82);
    const tTile frozenDirt = dotted(speckled(rgb(112, 98, 90), 0.16f, 0.08f, 91), {rgb(200, 214, 226)}, 0.07f, 92);
    const tTile ice = [](int x, int y) {
        const float streak = std::fabs(std::sin(float(x + 2 * y) * 0.45f));
        return mixed(scaled(rgb(160, 208, 236), 0.95f + 0.1f * smoothNoise(x, y, 6, kAtlasTile, 101)),
                     rgb(236, 248, 255), streak > 0.97f ? 0.7f : 0.0f);
    };
    const tTile frozenRock = stony(rgb(138, 152, 168), 111);
    const tTile darkGrass = speckled(rgb(70, 128, 48), 0.25f, 0.12f, 121);
    const tTile gravel = [](int x, int y) {
        const float n = smoothNoise(x, y, 2, kAtlasTile, 131);
        return scaled(rgb(150, 142, 130), 0.75f + 0.45f * n);
    };
    return {
        grass,                            // 0 grass top
        layered(grass, dirt, 5, 13),      // 1 grass side
        dirt,                             // 2 dirt
        rock,                             // 3 rock
        flowers,                          // 4 meadow top
        sand,                             // 5 sand top
        layered(sand, sandstone, 4, 53),  // 6 sand side
        sandstone,                        // 7 sandstone
        redRock,                          // 8 red rock
        snow,                             // 9 snow top
        layered(snow, frozenDirt, 5, 83), // 10 snow side
        frozenDirt,                       // 11 frozen dirt
        ice,                              // 12 ice
        frozenRock,                       // 13 frozen rock
        darkGrass,                        // 14 dark grass top
        gravel,                           // 15 gravel
    };
}

// Distance in texels from a texel of a square to its nearest edge.
int edgeDistance(int x, int y, int size)
{
    return std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
}
} // namespace

sImage makePaletteTexture()
{
    sImage image(1024, 8);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            put(image, x, y, {1, 1, 1});
    return image;
}

sImage makeNoiseTexture()
{
    // Every body face shows one block: a dark rim, a light bevel inside it, a grainy middle. The
    // bevel is the same on all four sides, since faces are mapped in different orientations.
    sImage image(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const int d = edgeDistance(x, y, 32);
            float v = 0.93f + (smoothNoise(x, y, 8, 32, 1) - 0.5f) * 0.06f + (hash(x, y, 2) - 0.5f) * 0.05f;
            if (d == 0)
                v = 0.74f;
            else if (d == 1)
                v = 1.0f;
            else if (d == 2)
                v = 0.97f;
            put(image, x, y, {v, v, v});
        }
    return image;
}

sImage makeGlassTexture()
{
    // A light tint, mostly see-through, with two bright diagonal streaks and a firmer rim.
    sImage image(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const int diagonal = (x + y) % 32;
            const bool streak = (diagonal >= 6 && diagonal <= 8) || (diagonal >= 12 && diagonal <= 13);
            const int d = edgeDistance(x, y, 32);
            sColor c{0.86f, 0.93f, 1.0f};
            float alpha = 0.42f;
            if (streak)
            {
                c = {1, 1, 1};
                alpha = 0.7f;
            }
            if (d == 0)
            {
                c = {0.7f, 0.76f, 0.82f};
                alpha = 0.85f;
            }
            put(image, x, y, c, alpha);
        }
    return image;
}

sImage makeTerrainAtlas()
{
    sImage image(kAtlasTile * kAtlasTilesPerRow, kAtlasTile * kAtlasRows);
    const std::vector<tTile> tiles = atlasTiles();
    for (size_t t = 0; t < tiles.size(); ++t)
    {
        const int tx = int(t) % kAtlasTilesPerRow * kAtlasTile, ty = int(t) / kAtlasTilesPerRow * kAtlasTile;
        for (int y = 0; y < kAtlasTile; ++y)
            for (int x = 0; x < kAtlasTile; ++x)
                put(image, tx + x, ty + y, tiles[t](x, y));
    }
    return image;
}

bool writeVoxelTextures(const std::string& dataFolder, std::string& failed)
{
    const std::pair<const char*, sImage> files[] = {
        {"vehicles/Common/palette.png", makePaletteTexture()},
        {"vehicles/Common/noise.png", makeNoiseTexture()},
        {"vehicles/Common/glass.png", makeGlassTexture()},
        {"levels/voxel_atlas.png", makeTerrainAtlas()},
    };
    for (const auto& [name, image] : files)
    {
        const std::filesystem::path path = std::filesystem::path(dataFolder) / name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4))
        {
            failed = path.string();
            return false;
        }
    }
    return true;
}

} // namespace tools
