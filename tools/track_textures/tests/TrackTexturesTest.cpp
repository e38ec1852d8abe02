#include "tools/track_textures/TrackTextures.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

int brightness(const tools::sRoadTexture& t, int x, int y)
{
    const uint8_t* p = t.at(x, y);
    return p[0] + p[1] + p[2];
}

// The mean colour of the texels of a row band, over the whole width.
std::array<int, 3> mean(const tools::sRoadTexture& t, int firstRow, int lastRow)
{
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = firstRow; y <= lastRow; ++y)
        for (int x = 0; x < tools::kRoadTextureSize; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[c] += t.at(x, y)[c];
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

} // namespace

TEST(TrackTextures, EachThemeHasItsRoadWithRutsVergesAndSkirt)
{
    const struct
    {
        const char* theme;
        int dominant; // channel of the surface colour that leads: red for dirt and sand, blue for snow
    } themes[] = {{"green", 0}, {"sahara", 0}, {"winter", 2}};
    for (const auto& t : themes)
    {
        SCOPED_TRACE(t.theme);
        tools::sRoadTexture a, b;
        ASSERT_TRUE(tools::makeRoadTexture(t.theme, a));
        ASSERT_TRUE(tools::makeRoadTexture(t.theme, b));
        EXPECT_EQ(a.rgba, b.rgba) << "the same bytes on every run";
        ASSERT_EQ(a.rgba.size(), size_t(tools::kRoadTextureSize * tools::kRoadTextureSize * 4));

        // Surface rows 72-79 (between verge and ruts) against the ruts, rows 80-87.
        const std::array<int, 3> surface = mean(a, 72, 79), rut = mean(a, 80, 87);
        EXPECT_LT(rut[0] + rut[1] + rut[2], surface[0] + surface[1] + surface[2]);
        EXPECT_GE(surface[size_t(t.dominant)], surface[0]);
        EXPECT_GE(surface[size_t(t.dominant)], surface[2]);
        // Opaque everywhere.
        for (size_t i = 3; i < a.rgba.size(); i += 4)
            ASSERT_EQ(a.rgba[i], 255);
        // Blocks of 4 texels: the voxel look.
        EXPECT_EQ(brightness(a, 40, 100), brightness(a, 43, 103));
    }
    // The green track has grass at its far verge; the skirt is earth.
    tools::sRoadTexture green;
    tools::makeRoadTexture("green", green);
    const std::array<int, 3> verge = mean(green, 64, 67), skirt = mean(green, 0, 15);
    EXPECT_GT(verge[1], verge[0]);
    EXPECT_GT(skirt[0], skirt[2]);

    tools::sRoadTexture none;
    EXPECT_FALSE(tools::makeRoadTexture("islands", none));
}
