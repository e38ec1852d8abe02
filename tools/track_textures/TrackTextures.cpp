/*
 * Paints the road texture of each theme from a small colour table and writes it as a PNG into that
 * theme's folder. makeRoadTexture picks the colours by theme name and asks roadBlock for the
 * colour of each 4-texel block, so the picture is made of flat squares. The variation comes from
 * hash, which depends only on block and salt, so repeated runs give the same picture. Block rows
 * have fixed meanings: skirt, an unmapped band, the surface from edge to edge, and the bevel.
 */
#include "tools/track_textures/TrackTextures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tools
{

namespace
{

struct sRgb
{
    int r, g, b;
};

// The colours of one theme's road.
struct sRoadColours
{
    sRgb surface, surfaceDark, rut, verge, vergeDark, bevel;
    sRgb strata[4]; // skirt layers, repeating with the height
    bool ripples;   // sand ripples across the surface
};

// A repeatable value in [0, 1) per block and salt.
float hash(int x, int y, int salt)
{
    // Negative inputs are fine, as the conversion and the products wrap at 32 bits. Only the low
    // 16 bits are used at the end, so the largest result is 65535/65536, just under 1.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFu) / 65536.0f;
}

// t = 0 gives a and t = 1 gives b; fractions are cut off. Going from 150 to 98 with t = 0.7 gives
// 113.6, stored as 113.
sRgb mixRgb(const sRgb& a, const sRgb& b, float t)
{
    return {int(float(a.r) + (float(b.r) - float(a.r)) * t), int(float(a.g) + (float(b.g) - float(a.g)) * t),
            int(float(a.b) + (float(b.b) - float(a.b)) * t)};
}

// The clamp matters for bright colours: 252 * 1.07 is 269, which would wrap to 13 when stored as a
// byte.
sRgb shade(const sRgb& c, float f)
{
    return {std::clamp(int(float(c.r) * f), 0, 255), std::clamp(int(float(c.g) * f), 0, 255),
            std::clamp(int(float(c.b) * f), 0, 255)};
}

// The colour of the block (bx, by), blocks of 4 texels, 32 to a side.
sRgb roadBlock(const sRoadColours& c, int bx, int by)
{
    // Brightness varies between 0.92 and just under 1.08. Each use of hash here has its own salt,
    // so that stones, verge and ruts do not follow the same pattern.
    const float grain = 0.92f + 0.16f * hash(bx, by, 1);
    if (by < 4)
    {
        // Skirt: layers of earth along the height (columns), a stone here and there.
        const int layer = (bx / 3) % 4;
        // Each layer is three blocks wide and the four repeat after twelve: block 13 gives 4 % 4,
        // the first layer again.
        sRgb s = c.strata[layer];
        if (hash(bx, by, 2) > 0.88f)
            s = shade(s, 0.75f);
        return shade(s, grain);
    }
    if (by < 16)
        return shade(c.surfaceDark, grain); // not mapped; kept neutral for filtering at the edges
    if (by >= 31)
        return shade(c.bevel, grain);
    // Surface, from the far edge (block row 16) to the near edge (30).
    const int across = by - 16;
    // The surface is 15 rows, 0 to 14, and its tests mirror each other around row 7. Order
    // matters: edges and ruts return first, so ripples reach only the rows left over.
    if (across == 0 || across == 14)
        return shade(hash(bx, by, 3) > 0.5f ? c.verge : c.vergeDark, grain);
    if (across == 1 || across == 13)
        return shade(mixRgb(c.surface, c.verge, hash(bx, by, 4) > 0.6f ? 0.7f : 0.2f), grain);
    // Two pairs of wheel ruts.
    if (across == 4 || across == 5 || across == 9 || across == 10)
        return shade(mixRgb(c.rut, c.surfaceDark, hash(bx, by, 5) * 0.5f), grain);
    sRgb s = hash(bx, by, 6) > 0.8f ? c.surfaceDark : c.surface;
    // The stripes shift by one block every three rows and so run at a slant: row 0 darkens blocks
    // 0, 4, 8, row 6 darkens 2, 6, 10.
    if (c.ripples && (bx + (across / 3)) % 4 == 0)
        s = mixRgb(s, c.surfaceDark, 0.6f);
    return shade(s, grain);
}

} // namespace

// Returns false for an unknown theme and leaves out untouched. The colour lists are filled by
// position, so they must follow the field order of sRoadColours.
bool makeRoadTexture(const std::string& theme, sRoadTexture& out)
{
    sRoadColours c;
    if (theme == "green")
        c = {{150, 112, 72},
             {122, 90, 58},
             {98, 72, 48},
             {98, 158, 60},
             {70, 122, 46},
             {86, 146, 56},
             {{132, 92, 56}, {112, 78, 48}, {146, 104, 64}, {96, 70, 46}},
             false};
    else if (theme == "sahara")
        c = {{232, 200, 138},
             {218, 184, 122},
             {200, 164, 106},
             {214, 178, 118},
             {198, 160, 102},
             {222, 186, 124},
             {{206, 150, 88}, {184, 110, 70}, {222, 178, 116}, {176, 92, 62}},
             true};
    else if (theme == "winter")
        c = {{236, 242, 248},
             {212, 222, 234},
             {168, 184, 204},
             {244, 248, 252},
             {200, 214, 230},
             {240, 246, 252},
             {{112, 98, 88}, {138, 152, 168}, {96, 84, 76}, {160, 176, 192}},
             false};
    else
        return false;
    // Filling with 255 also sets the alpha, which the loop below does not write.
    out.rgba.assign(size_t(kRoadTextureSize) * kRoadTextureSize * 4, 255);
    for (int y = 0; y < kRoadTextureSize; ++y)
        for (int x = 0; x < kRoadTextureSize; ++x)
        {
            const sRgb s = roadBlock(c, x / 4, y / 4);
            uint8_t* p = &out.rgba[(size_t(y) * kRoadTextureSize + size_t(x)) * 4];
            p[0] = uint8_t(s.r);
            p[1] = uint8_t(s.g);
            p[2] = uint8_t(s.b);
        }
    return true;
}

// Stops at the first file that cannot be written and names it in failed; textures written before
// it stay. A theme added to this list also needs its colours in makeRoadTexture, whose result is
// not checked here.
bool writeRoadTextures(const std::string& dataFolder, std::string& failed)
{
    for (const char* theme : {"green", "sahara", "winter"})
    {
        sRoadTexture texture;
        makeRoadTexture(theme, texture);
        const std::filesystem::path path = std::filesystem::path(dataFolder) / "levels/themes" / theme / "road.png";
        std::error_code ignored;
        // An error here needs no handling of its own: without the folder the write below fails and
        // is reported.
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (!stbi_write_png(path.c_str(), kRoadTextureSize, kRoadTextureSize, 4, texture.rgba.data(),
                            kRoadTextureSize * 4))
        {
            failed = path.string();
            return false;
        }
    }
    return true;
}

} // namespace tools
