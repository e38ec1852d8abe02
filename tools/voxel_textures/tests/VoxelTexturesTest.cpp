/*
 * Checks the generated textures from two sides. One test writes the PNG files into a temporary
 * folder and reads back their sizes, then samples texels of images made directly in memory. The
 * other parses the shipped voxel description and compares its atlas name, dimensions and tile
 * indices with the generator's constants, so a change to the atlas layout must be made on both
 * sides.
 */
#include "game/voxel/cVoxelDesc.h"
#include "testing/FileText.h"
#include "testing/TempDir.h"
#include "tools/voxel_textures/VoxelTextures.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>

namespace
{

TEST(VoxelTextures, TheFilesHaveTheSizesTheirUsersExpect)
{
    testing_support::TempDir data;
    std::string failed;
    ASSERT_TRUE(tools::writeVoxelTextures(data.path(), failed)) << failed;
    const struct
    {
        const char* name;
        int width, height;
    } files[] = {{"vehicles/Common/palette.png", 1024, 8},
                 {"vehicles/Common/noise.png", 32, 32},
                 {"vehicles/Common/glass.png", 32, 32},
                 {"levels/voxel_atlas.png", 128, 32}};
    for (const auto& f : files)
    {
        int w = 0, h = 0, n = 0;
        // stbi_info reads the dimensions without decoding the pixels; a missing or unreadable file
        // ends the test here.
        ASSERT_EQ(stbi_info((data / f.name).c_str(), &w, &h, &n), 1) << f.name;
        EXPECT_EQ(w, f.width) << f.name;
        EXPECT_EQ(h, f.height) << f.name;
    }

    // Glass lets light through; the block grain darkens the rim of every face.
    const tools::sImage glass = tools::makeGlassTexture(), noise = tools::makeNoiseTexture();
    // This texel misses both the streaks (16 + 3 = 19) and the rim, so its alpha is 0.42, stored
    // as 107; a streak would give 179.
    EXPECT_LT(glass.at(16, 3)[3], 160);
    EXPECT_LT(noise.at(0, 16)[0], noise.at(16, 16)[0]);
}

TEST(VoxelTextures, TheTerrainPaletteNamesTilesOfTheAtlas)
{
    // The description shipped in the data folder, against the atlas this tool makes.
    const std::string text = testing_support::readFileText(PEXARO_SOURCE_DATA "/levels/voxeldesc.json");
    ASSERT_FALSE(text.empty());
    cVoxelDesc desc;
    desc.readDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const tools::sImage atlas = tools::makeTerrainAtlas();
    EXPECT_EQ(desc.getAtlasTexture(), "levels/voxel_atlas.png");
    EXPECT_EQ(desc.getAtlasWidth(), atlas.width);
    EXPECT_EQ(desc.getAtlasHeight(), atlas.height);
    EXPECT_EQ(desc.getTileSize(), tools::kAtlasTile);
    // With an empty palette the loop below would pass without checking a tile.
    ASSERT_FALSE(desc.getPalette().empty());
    // 8 * 2 = 16 tiles, so valid indices run from 0 to 15.
    const int tiles = tools::kAtlasTilesPerRow * tools::kAtlasRows;
    for (const sVoxelPaletteEntry& e : desc.getPalette())
        for (int tile : {e.topTile, e.sideTile, e.side2Tile})
        {
            EXPECT_GE(tile, 0) << std::hex << e.color;
            EXPECT_LT(tile, tiles) << std::hex << e.color;
        }
}

} // namespace
