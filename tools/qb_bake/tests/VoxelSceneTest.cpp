#include "engine/horde3d/formats/GeometryFile.h"
#include "tools/qb_bake/VoxelScene.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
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
// A post of two blocks, one on the other (six faces once the sides of the two blocks are merged), its
// origin at its foot's corner.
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

    // A mesh per material, each with its parts' faces.
    ASSERT_TRUE(tools::bakeVoxelScene("source b block.voxels\npart b 1 0 0 0\nmaterial g.material\npart b 1 5 0 5 "
                                      "onground\npart b 1 9 0 9\n",
                                      files({{"block.voxels", kBlock}}), "s.h3d", "s.geo", baked, error))
        << error;
    EXPECT_EQ(baked.model.modelText,
              "<Model name=\"s.h3d\" geometry=\"s.geo\">"
              "<Mesh name=\"voxel_mesh\" primType=\"0\" material=\"voxel_scenery.material\" batchStart=\"0\" "
              "batchCount=\"36\" vertRStart=\"0\" vertREnd=\"23\"/>"
              "<Mesh name=\"voxel_mesh\" primType=\"0\" material=\"g.material\" batchStart=\"36\" "
              "batchCount=\"66\" vertRStart=\"24\" vertREnd=\"67\"/></Model>");
}

// The surface the triangles of a baked scene cover.
float surfaceArea(const tools::sBakedScene& scene)
{
    Horde3D::GeometryData geometry;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(
        Horde3D::readGeometryFile(scene.model.geometry.data(), scene.model.geometry.size(), geometry, error, warnings))
        << error;
    auto index = [&geometry](size_t i) -> uint32_t {
        if (geometry.indices16)
            return uint32_t(geometry.indexData[i * 2]) | uint32_t(geometry.indexData[i * 2 + 1]) << 8;
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = v << 8 | geometry.indexData[i * 4 + size_t(b)];
        return v;
    };
    float area = 0.0f;
    for (size_t t = 0; t + 2 < geometry.indexCount; t += 3)
    {
        const auto& a = geometry.positions[index(t)];
        const auto& b = geometry.positions[index(t + 1)];
        const auto& c = geometry.positions[index(t + 2)];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

// Merged faces cover what the blocks' faces covered, no more and no less, also where a merged
// rectangle takes a corner of another face on its edge (the L's two front faces) and in a second
// part placed after it.
TEST(VoxelScene, MergedFacesCoverTheBlocksSurface)
{
    const std::string l = "colour w ffffff\nmatrix l 0 0 0 2 2 1\nbox w 0 0 0 1 0 0\nbox w 0 1 0 0 1 0\n";
    tools::sBakedScene baked;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelScene("source l l.voxels\nsource p post.voxels\npart p 0.5 -4 0 0\n"
                                      "part l 2 3 0 1 90\n",
                                      files({{"l.voxels", l}, {"post.voxels", kPost}}), "s.h3d", "s.geo", baked, error))
        << error;
    // Post: four sides of 0.5 x 1 and two ends of 0.25. L of three blocks of 2: 14 block faces of 4.
    EXPECT_NEAR(surfaceArea(baked), 4 * 0.5f + 2 * 0.25f + 14 * 4.0f, 1e-3f);
    EXPECT_LT(baked.model.faces, 6 + 14) << "the faces of each side are merged";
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
    EXPECT_EQ(baked.model.faces, 12) << "the other scene's post is a footprint only";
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

TEST(VoxelScene, ASoftenedWalkMapIsTheMeanOfNineBilinearTapsAroundEachPixel)
{
    // One blocked cell, (10, 8): the picture's block columns 160 .. 167 and rows 72 .. 79 are dark.
    // A cell of 1.5 is 8 texels across: taps 1.5 apart are 8 texels apart and read whole texels;
    // 0.84375 apart they are 4.5 texels apart and read halfway between two.
    const struct
    {
        const char* soften;
        int x, y;
        int expected;
    } cases[] = {
        {"1.5", 163, 75, 227},     // inside: the middle tap alone is dark, 255 * 8 / 9
        {"1.5", 171, 75, 227},     // the next block: its left tap
        {"1.5", 171, 83, 227},     // the diagonal block: its corner tap
        {"1.5", 179, 75, 255},     // two blocks away: no tap reaches it
        {"0.84375", 163, 75, 191}, // (3 * 255 + 255 + 0 + 127.5 + 255 + 127.5 + 191.25) / 9
        {"0.84375", 172, 75, 234}, // (255 + 127.5 + 191.25 + 6 * 255) / 9
    };
    for (const auto& c : cases)
    {
        const std::string scene = std::string("source post post.voxels\npart post 0.5 0 0 0\nblock 9 -14 10 -13\n") +
                                  "walkmap map.png 24.51 -25.65 1.5 soften " + c.soften + "\n";
        tools::sBakedScene baked;
        std::string error;
        ASSERT_TRUE(tools::bakeVoxelScene(scene, files({{"post.voxels", kPost}}), "s.h3d", "s.geo", baked, error))
            << error;
        ASSERT_EQ(baked.blocked[8][10], 1);
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels =
            stbi_load_from_memory(baked.walkMapPng.data(), int(baked.walkMapPng.size()), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(w, 256);
        EXPECT_EQ(int(pixels[(size_t(c.y) * 256 + size_t(c.x)) * 3]), c.expected)
            << "soften " << c.soften << " at " << c.x << ", " << c.y;
        stbi_image_free(pixels);
    }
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
        {"source b block.voxels\npart b 1 0 0 0\nwalkmap m.png 0 0 1 soften 0\n",
         "line 3: walkmap takes only 'soften' and a distance above 0 after the cell size"},
        {"source b block.voxels\npart b 1 0 0 0\nwalkmap m.png 0 0 1 blur 2\n",
         "line 3: walkmap takes only 'soften' and a distance above 0 after the cell size"},
    };
    for (const auto& c : cases)
    {
        tools::sBakedScene baked;
        std::string error;
        EXPECT_FALSE(tools::bakeVoxelScene(c.scene, read, "s.h3d", "s.geo", baked, error)) << c.scene;
        EXPECT_EQ(error, c.error) << c.scene;
    }
    // 2730 blocks apart from each other give 6 faces of 4 vertices each: 65520 vertices fit, one more
    // block does not.
    std::string many = "colour w ffffff\nmatrix m 0 0 0 106 1 106\n";
    for (int i = 0; i < 2731; ++i)
        many += "box w " + std::to_string(2 * (i % 53)) + " 0 " + std::to_string(2 * (i / 53)) + " " +
                std::to_string(2 * (i % 53)) + " 0 " + std::to_string(2 * (i / 53)) + "\n";
    tools::sBakedScene baked;
    std::string error;
    EXPECT_FALSE(tools::bakeVoxelScene("source m many.voxels\npart m 1 0 0 0\n", files({{"many.voxels", many}}),
                                       "s.h3d", "s.geo", baked, error));
    EXPECT_EQ(error, "16386 faces of 65544 vertices, more than the 65536 vertices a model may have: m: 16386");
}

} // namespace
