#include "engine/horde3d/formats/GeometryFile.h"
#include "tools/qb_bake/VoxelScene.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{

// Sources by file name, as the scene's folder would hold them.
tools::tReadSource files(std::map<std::string, std::string> texts)
{
    return [texts](const std::string& file, std::string& text) {
        const auto found = texts.find(file);
        if (found == texts.end())
            return false;
        text = found->second;
        return true;
    };
}

const std::string kBlock = "colour w ffffff\nmatrix block 0 0 0 1 1 1\nbox w 0 0 0 0 0 0\n";
// A post of two blocks, one on the other (ten faces), its origin at its foot's corner.
const std::string kPost = "colour w ffffff\nmatrix post 0 0 0 1 2 1\nbox w 0 0 0 0 1 0\n";

struct sBounds
{
    float min[3] = {1e9f, 1e9f, 1e9f};
    float max[3] = {-1e9f, -1e9f, -1e9f};
};

sBounds bounds(const tools::sBakedScene& scene)
{
    Horde3D::GeometryData geometry;
    std::vector<std::string> warnings;
    std::string error;
    sBounds b;
    EXPECT_TRUE(
        Horde3D::readGeometryFile(scene.model.geometry.data(), scene.model.geometry.size(), geometry, error, warnings))
        << error;
    for (const auto& p : geometry.positions)
        for (int a = 0; a < 3; ++a)
        {
            b.min[a] = std::min(b.min[a], p[a]);
            b.max[a] = std::max(b.max[a], p[a]);
        }
    return b;
}

TEST(VoxelScene, PartsArePlacedScaledAndTurnedInOneModel)
{
    tools::sBakedScene baked;
    std::string error;
    // A block at 2 units a block moved to (10, 1, 0) and turned 90 degrees: +x goes to -z.
    ASSERT_TRUE(tools::bakeVoxelScene("source b block.voxels\npart b 2 10 1 0 90\n", files({{"block.voxels", kBlock}}),
                                      "s.h3d", "s.geo", baked, error))
        << error;
    EXPECT_EQ(baked.model.faces, 6);
    EXPECT_EQ(baked.model.modelText.find("material=\"voxel_scenery.material\"") != std::string::npos, true);
    sBounds b = bounds(baked);
    EXPECT_NEAR(b.min[0], 10.0f, 1e-5f);
    EXPECT_NEAR(b.max[0], 12.0f, 1e-5f);
    EXPECT_NEAR(b.min[1], 1.0f, 1e-5f);
    EXPECT_NEAR(b.max[1], 3.0f, 1e-5f);
    EXPECT_NEAR(b.min[2], -2.0f, 1e-5f);
    EXPECT_NEAR(b.max[2], 0.0f, 1e-5f);

    // Two parts of one source, one on the ground (no downward face), under another material.
    ASSERT_TRUE(tools::bakeVoxelScene("material m.material\nsource b block.voxels\npart b 1 0 0 0 onground\n"
                                      "part b 1 5 0 5\n",
                                      files({{"block.voxels", kBlock}}), "s.h3d", "s.geo", baked, error))
        << error;
    EXPECT_EQ(baked.model.faces, 11);
    EXPECT_NE(baked.model.modelText.find("material=\"m.material\""), std::string::npos);
    ASSERT_EQ(baked.facesBySource.size(), 1u);
    EXPECT_EQ(baked.facesBySource[0].second, 11);
}

TEST(VoxelScene, SolidPartsBlockTheWalkMapCellsTheFarmReadsBack)
{
    // A grid whose cell (cx, cy) has its centre at (24.51 - 1.5 cx, -25.65 + 1.5 cy), as the farm's.
    const std::string scene = "source post post.voxels\nfootprints other.scene\n"
                              "part post 0.5 9.51 0 -13.65 solid\n" // cell (10, 8)
                              "part post 0.5 3.51 0 -13.65\n"       // cell (14, 8): not solid
                              "block 24 20 25 21\n"                 // cell (0, 31): no block for 31
                              "walkmap map.png 24.51 -25.65 1.5\n";
    const std::string other = "source post post.voxels\npart post 0.5 -20.49 0 -4.65 solid\n"; // cell (30, 14)
    tools::sBakedScene baked;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelScene(scene, files({{"post.voxels", kPost}, {"other.scene", other}}), "s.h3d", "s.geo",
                                      baked, error))
        << error;
    EXPECT_EQ(baked.model.faces, 20) << "the other scene's post is a footprint only";
    EXPECT_EQ(baked.walkMapFile, "map.png");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(baked.walkMapPng.data(), int(baked.walkMapPng.size()), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    // The farm's reading: the strip ending at pixel column e is cell x max(31 - e / 8, 0), the rows
    // 8k .. 8k + 7 cell y max(k - 1, 0); a block with 7 or more dark pixels is blocked.
    std::vector<std::string> blocked;
    for (int e = 256; e >= 8; e -= 8)
        for (int k = 0; k < 32; ++k)
        {
            int dark = 0;
            for (int y = 8 * k; y < 8 * k + 8; ++y)
                for (int x = e - 8; x < e; ++x)
                {
                    const stbi_uc* p = pixels + (size_t(y) * 256 + size_t(x)) * 3;
                    dark += p[0] + p[1] + p[2] < 3 ? 1 : 0;
                }
            if (dark >= 7)
                blocked.push_back(std::to_string(std::max(31 - e / 8, 0)) + "," + std::to_string(std::max(k - 1, 0)));
        }
    stbi_image_free(pixels);
    std::sort(blocked.begin(), blocked.end());
    EXPECT_EQ(blocked, (std::vector<std::string>{"10,8", "30,14"}));
    EXPECT_EQ(baked.blocked[8][10], 1);
    EXPECT_EQ(baked.blocked[14][30], 1);
    EXPECT_EQ(baked.blocked[8][14], 0);
}

TEST(VoxelScene, BadScenesAndModelsTooLargeForTheRendererAreRefused)
{
    const auto read = files({{"block.voxels", kBlock}, {"bad.voxels", "box w 0 0 0 1 1 1\n"}});
    const struct
    {
        std::string scene;
        std::string error;
    } cases[] = {
        {"", "the scene places no part"},
        {"source b block.voxels\npart c 1 0 0 0\n", "line 2: unknown source 'c'"},
        {"source b block.voxels\npart b 0 0 0 0\n", "line 2: part needs a source, a scale above 0 and a place"},
        {"source b block.voxels\npart b 1 0 0 0 sideways\n", "line 2: unknown word 'sideways'"},
        {"teleport 1 2\n", "line 1: unknown command 'teleport'"},
        {"source b block.voxels\npart b:wheel 1 0 0 0\n", "line 2: no matrix 'wheel' in b"},
        {"source m missing.voxels\npart m 1 0 0 0\n", "cannot read source missing.voxels"},
        {"source b bad.voxels\npart b 1 0 0 0\n", "bad.voxels: line 1: box before any matrix"},
        {"footprints none.scene\n", "line 1: cannot read scene none.scene"},
    };
    for (const auto& c : cases)
    {
        tools::sBakedScene baked;
        std::string error;
        EXPECT_FALSE(tools::bakeVoxelScene(c.scene, read, "s.h3d", "s.geo", baked, error)) << c.scene;
        EXPECT_EQ(error, c.error) << c.scene;
    }
    // 2730 blocks apart from each other give 6 faces each: 16380 fit, one more block does not.
    std::string many = "colour w ffffff\nmatrix m 0 0 0 106 1 106\n";
    for (int i = 0; i < 2731; ++i)
        many += "box w " + std::to_string(2 * (i % 53)) + " 0 " + std::to_string(2 * (i / 53)) + " " +
                std::to_string(2 * (i % 53)) + " 0 " + std::to_string(2 * (i / 53)) + "\n";
    tools::sBakedScene baked;
    std::string error;
    EXPECT_FALSE(tools::bakeVoxelScene("source m many.voxels\npart m 1 0 0 0\n", files({{"many.voxels", many}}),
                                       "s.h3d", "s.geo", baked, error));
    EXPECT_EQ(error, "16386 faces, more than the 16384 a model may have: m: 16386");
}

} // namespace
