#include "tools/char_bake/ExplosionAtlas.h"

#include "tools/gui_images/VoxelScene.h"

#include <algorithm>
#include <cmath>

namespace tools
{

namespace
{

const int kRadius = 10; // blocks from the centre to the edge of the fireball's box

// A repeatable value in [0, 1) per block, so every tile breaks up the same ball.
float blockNoise(int x, int y, int z, uint32_t salt)
{
    uint32_t h = uint32_t(x + 64) * 73856093u ^ uint32_t(y + 64) * 19349663u ^ uint32_t(z + 64) * 83492791u ^ salt;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xFFFFFFu) / 16777216.0f;
}

uint32_t word(uint32_t rrggbb)
{
    // The voxel words carry red in the low byte; any flag bit makes the block solid.
    const uint32_t r = (rrggbb >> 16) & 0xFF, g = (rrggbb >> 8) & 0xFF, b = rrggbb & 0xFF;
    return 0x7E000000u | r | (g << 8) | (b << 16);
}

// Heat 1 at a young core down to 0 at the cool rim: white, yellow, orange, red, then smoke that
// darkens as the ball ages.
uint32_t heatColour(float heat, float age)
{
    if (heat > 0.78f)
        return 0xFFF4C0;
    if (heat > 0.58f)
        return 0xFFD040;
    if (heat > 0.40f)
        return 0xFF8A1C;
    if (heat > 0.24f)
        return 0xD8401A;
    return age < 0.6f ? 0x8A8078 : 0x6A6460;
}

sVoxelModel fireball(int frame)
{
    const float t = float(frame) / float(kExplosionTiles * kExplosionTiles - 1);
    // Swells fast, then holds; the smoke drifts up and thins out in the second half.
    const float radius = 4.0f + 5.0f * (1.0f - std::pow(1.0f - t, 3.0f));
    const float rise = 3.0f * t * t;
    const float thinning = std::max(0.0f, t - 0.45f) * 1.7f;
    sVoxelModel m;
    m.sizeX = m.sizeY = m.sizeZ = 2 * kRadius + 1;
    m.originX = m.originY = m.originZ = -kRadius;
    m.words.assign(size_t(m.sizeX) * size_t(m.sizeY) * size_t(m.sizeZ), 0);
    for (int k = 0; k < m.sizeZ; ++k)
        for (int j = 0; j < m.sizeY; ++j)
            for (int i = 0; i < m.sizeX; ++i)
            {
                const int x = i - kRadius, y = j - kRadius, z = k - kRadius;
                const float dy = float(y) - rise;
                const float d = std::sqrt(float(x * x + z * z) + dy * dy);
                const float lump = 0.78f + 0.38f * blockNoise(x / 2, y / 2, z / 2, 17u);
                if (d > radius * lump || blockNoise(x, y, z, 91u) < thinning)
                    continue;
                // Mostly the surface shows: it burns white-hot at first and cools as the ball ages,
                // a little cooler towards the rim and in patches.
                const float heat = 1.25f * std::pow(1.0f - t, 1.3f) - 0.35f * d / (radius * lump) +
                                   0.3f * (blockNoise(x, y, z, 33u) - 0.5f);
                m.words[(size_t(k) * size_t(m.sizeY) + size_t(j)) * size_t(m.sizeX) + size_t(i)] =
                    word(heatColour(heat, t));
            }
    // Sparks flung out along fixed directions while the ball is young.
    if (t < 0.6f)
        for (int s = 0; s < 10; ++s)
        {
            const float a = 6.2831853f * blockNoise(s, 0, 0, 5u), e = 1.4f * blockNoise(s, 1, 0, 5u) - 0.3f;
            const float reach = std::min(float(kRadius), radius * 1.35f + 1.0f);
            const int x = int(std::lround(std::cos(a) * std::cos(e) * reach));
            const int y = int(std::lround(std::sin(e) * reach));
            const int z = int(std::lround(std::sin(a) * std::cos(e) * reach));
            if (std::abs(x) <= kRadius && std::abs(y) <= kRadius && std::abs(z) <= kRadius)
                m.words[(size_t(z + kRadius) * size_t(m.sizeY) + size_t(y + kRadius)) * size_t(m.sizeX) +
                        size_t(x + kRadius)] = word(t < 0.3f ? 0xFFD040 : 0xFF8A1C);
        }
    return m;
}

} // namespace

std::vector<uint8_t> paintExplosionAtlas()
{
    cCanvas atlas(kExplosionAtlasSize, kExplosionAtlasSize);
    sVoxelView view;
    view.yaw = 20.0f;
    view.pitch = 15.0f;
    view.pixelsPerUnit = float(kExplosionTile) / float(2 * kRadius + 1);
    // Fire is its own light: little shading and no cast shadows.
    view.ambient = 0.85f;
    view.diffuse = 0.3f;
    view.shadow = 1.0f;
    view.supersample = 2;
    for (int tile = 0; tile < kExplosionTiles * kExplosionTiles; ++tile)
    {
        const sRect rect{(tile % kExplosionTiles) * kExplosionTile, (tile / kExplosionTiles) * kExplosionTile,
                         kExplosionTile, kExplosionTile};
        cCanvas frame(kExplosionTile, kExplosionTile);
        renderVoxelScene(frame, {0, 0, kExplosionTile, kExplosionTile}, {fireball(tile)}, view);
        // The last smoke fades out rather than vanishing at once.
        const float t = float(tile) / float(kExplosionTiles * kExplosionTiles - 1);
        atlas.composite(frame, rect.x, rect.y, std::min(1.0f, 1.0f - 2.0f * (t - 0.6f)));
    }
    return atlas.toRgba8();
}

bool bakeExplosion(const std::string& name, float size, sBakedBillboard& out, std::string& error)
{
    if (!bakeBillboard(name, size, out, error, "Translucent.explosion"))
        return false;
    out.materialText = "<Material>\n  <Shader source=\"shaders/explosion.shader\"/>\n  <Uniform name=\"Tile\" a=\"" +
                       std::to_string(kExplosionTiles) + "\" b=\"" + std::to_string(kExplosionTiles) +
                       "\" c=\"0\" d=\"0\"/>\n  <Uniform name=\"tileIndex\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>\n"
                       "  <Sampler name=\"albedoMap\" map=\"" +
                       name + ".png\"/>\n</Material>\n";
    return true;
}

} // namespace tools
