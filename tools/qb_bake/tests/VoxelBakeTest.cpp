#include "engine/horde3d/formats/GeometryFile.h"
#include "game/voxel/QubicleFile.h"
#include "tools/qb_bake/VoxelBake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

// Two matrices: a 2 x 1 x 1 bar (ten faces) and a lone block (six faces), with their masks.
std::vector<uint8_t> twoMatrices()
{
    std::vector<sQubicleMatrix> m(2);
    m[0].name = "bar";
    m[0].sizeX = 2;
    m[0].sizeY = m[0].sizeZ = 1;
    m[0].words = {0x7D0000FFu, 0x7B00FF00u};
    m[1].name = "cube";
    m[1].sizeX = m[1].sizeY = m[1].sizeZ = 1;
    m[1].posY = 3;
    m[1].words = {0xFF804020u}; // glass in the file: baked like any block
    return writeQubicle(m, true);
}

TEST(VoxelBake, AMatrixBecomesAModelTextAndItsGeometry)
{
    tools::sBakedVoxelModel baked;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "bar", "props/bar.h3d", "props/bar.geo", 0.5f, baked, error))
        << error;
    EXPECT_EQ(baked.faces, 10);
    EXPECT_EQ(baked.modelText, "<Model name=\"props/bar.h3d\" geometry=\"props/bar.geo\">"
                               "<Mesh name=\"voxel_mesh\" primType=\"0\" material=\"voxel_diff_ao.material\" "
                               "batchStart=\"0\" batchCount=\"60\" vertRStart=\"0\" vertREnd=\"39\"/></Model>");

    Horde3D::GeometryData geometry;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Horde3D::readGeometryFile(baked.geometry.data(), baked.geometry.size(), geometry, error, warnings))
        << error;
    // Blocks of two colours merge no faces: ten, of four vertices each.
    EXPECT_EQ(geometry.vertexCount, 40u);
    EXPECT_EQ(geometry.indexCount, 60u);
    float minX = 1, maxX = 0;
    for (const auto& p : geometry.positions)
    {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
    }
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxX, 1.0f) << "two voxels of 0.5";
    // Plain colours: red / 256 in the fraction of the first coordinate, on the first block's faces
    // (those reaching x = 0) and green's on the second's.
    for (size_t i = 0; i < geometry.positions.size(); ++i)
    {
        const float red = geometry.statics[i].u0 - std::floor(geometry.statics[i].u0);
        const float green = geometry.statics[i].v0 - std::floor(geometry.statics[i].v0);
        if (geometry.positions[i][0] == 0.0f)
            EXPECT_FLOAT_EQ(red, 255.0f / 256.0f) << "vertex " << i;
        if (geometry.positions[i][0] == 1.0f)
            EXPECT_FLOAT_EQ(green, 255.0f / 256.0f) << "vertex " << i;
    }

    // Without a name the first matrix; glass faces of a file are drawn as plain blocks.
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "cube", "c.h3d", "c.geo", 1.0f, baked, error)) << error;
    EXPECT_EQ(baked.faces, 6);
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "", "b.h3d", "b.geo", 1.0f, baked, error)) << error;
    EXPECT_EQ(baked.faces, 10);

    // A see-through model names its mesh into the translucent class, with its own material.
    tools::sBakeOptions ghost;
    ghost.material = "ghost.material";
    ghost.meshName = "Translucent.ghost";
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "cube", "g.h3d", "g.geo", 1.0f, baked, error, ghost)) << error;
    EXPECT_EQ(baked.modelText, "<Model name=\"g.h3d\" geometry=\"g.geo\">"
                               "<Mesh name=\"Translucent.ghost\" primType=\"0\" material=\"ghost.material\" "
                               "batchStart=\"0\" batchCount=\"36\" vertRStart=\"0\" vertREnd=\"23\"/></Model>");
}

// A tile laid end to end along z: its last slice meets its first. A 2 x 1 x 2 L of three blocks of
// one colour has 3 x 6 - 2 x 2 = 14 faces, which merge into 10: each of the top and the bottom into
// the column at x = 0 and the block beside it, the two -x faces into one and the two -z faces of the
// row at z = 0 into one. Repeated along z, the full column at x = 0 loses its -z face at z = 0 and
// its +z face at z = 1 (each end covers the other), while the block at x = 1, z = 0 keeps its -z
// face: the cell it meets at the far end is empty.
TEST(VoxelBake, TilesRepeatingAlongZMakeNoFacesWhereTheirEndsMeet)
{
    std::vector<sQubicleMatrix> m(1);
    m[0].name = "tile";
    m[0].sizeX = m[0].sizeZ = 2;
    m[0].sizeY = 1;
    // x fastest, then z; the top byte holds the file's solid bit and face mask (+x, -x, +y, -y, +z,
    // -z from bit 1): the faces between the three blocks are hidden.
    m[0].words = {0x5D804020u, 0x7B804020u, 0x3F804020u, 0u};
    const std::vector<uint8_t> qb = writeQubicle(m, true);
    tools::sBakedVoxelModel baked;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelModel(qb, "", "t.h3d", "t.geo", 1.0f, baked, error)) << error;
    EXPECT_EQ(baked.faces, 10);
    tools::sBakeOptions repeating;
    repeating.repeatsAlongZ = true;
    ASSERT_TRUE(tools::bakeVoxelModel(qb, "", "t.h3d", "t.geo", 1.0f, baked, error, repeating)) << error;
    EXPECT_EQ(baked.faces, 9);

    Horde3D::GeometryData geometry;
    std::vector<std::string> warnings;
    ASSERT_TRUE(Horde3D::readGeometryFile(baked.geometry.data(), baked.geometry.size(), geometry, error, warnings))
        << error;
    // The only face left at the ends (z = 0 and z = 2): -z, at z = 0, from x = 1 to 2.
    ASSERT_EQ(geometry.tangents.size(), geometry.positions.size());
    int endVertices = 0;
    for (size_t i = 0; i < geometry.positions.size(); ++i)
        if (std::abs(geometry.tangents[i].normal[2]) > 0.5f && geometry.positions[i][2] != 1.0f)
        {
            ++endVertices;
            EXPECT_LT(geometry.tangents[i].normal[2], -0.5f);
            EXPECT_EQ(geometry.positions[i][2], 0.0f);
            EXPECT_GE(geometry.positions[i][0], 1.0f);
        }
    EXPECT_EQ(endVertices, 4);
}

TEST(VoxelBake, UnreadableFilesAndMissingMatricesAreRefused)
{
    tools::sBakedVoxelModel baked;
    std::string error;
    EXPECT_FALSE(tools::bakeVoxelModel({1, 2, 3}, "", "m.h3d", "m.geo", 1.0f, baked, error));
    EXPECT_EQ(error, "not a Qubicle file");
    EXPECT_FALSE(tools::bakeVoxelModel(twoMatrices(), "wheel", "m.h3d", "m.geo", 1.0f, baked, error));
    EXPECT_EQ(error, "no matrix 'wheel'");
}

} // namespace

namespace
{
// One matrix of grey blocks where `solid` says, each word with the solid bit and the mask of the
// faces that no neighbour covers (+x, -x, +y, -y, +z, -z from bit 1 of the top byte).
template <typename Solid> std::vector<uint8_t> oneColour(int sx, int sy, int sz, Solid solid)
{
    std::vector<sQubicleMatrix> m(1);
    m[0].name = "m";
    m[0].sizeX = sx;
    m[0].sizeY = sy;
    m[0].sizeZ = sz;
    auto at = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < sx && y < sy && z < sz && solid(x, y, z);
    };
    const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int z = 0; z < sz; ++z)
        for (int y = 0; y < sy; ++y)
            for (int x = 0; x < sx; ++x)
            {
                uint32_t top = 0;
                if (at(x, y, z))
                {
                    top = 1;
                    for (int f = 0; f < 6; ++f)
                        if (!at(x + step[f][0], y + step[f][1], z + step[f][2]))
                            top |= 2u << f;
                }
                m[0].words.push_back(top == 0 ? 0u : (top << 24) | 0x808080u);
            }
    return writeQubicle(m, false);
}

Horde3D::GeometryData readBaked(const tools::sBakedVoxelModel& baked)
{
    Horde3D::GeometryData geometry;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_TRUE(Horde3D::readGeometryFile(baked.geometry.data(), baked.geometry.size(), geometry, error, warnings))
        << error;
    return geometry;
}
} // namespace

// A 32 x 1 x 32 plate baked in chunks of 16 cells without its underside: the top merges into four
// 16 x 16 rectangles (a merged rectangle is at most 16 cells a side), each side into two 16-cell
// strips, and no face looks down. Every mesh holds the faces of one chunk, by their middles: the
// side faces at x = 32 and z = 32 lie in chunks of their own.
TEST(VoxelBake, ChunksAndHiddenSides)
{
    tools::sBakeOptions options;
    options.chunkCells = 16;
    options.hiddenDirections = tools::bakeDirectionBit("-y");
    EXPECT_EQ(tools::bakeDirectionBit("up"), 0u);
    tools::sBakedVoxelModel baked;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelModel(oneColour(32, 1, 32, [](int, int, int) { return true; }), "", "p.h3d", "p.geo",
                                      1.0f, baked, error, options))
        << error;
    EXPECT_EQ(baked.faces, 4 + 4 * 2);
    const Horde3D::GeometryData geometry = readBaked(baked);
    for (const auto& t : geometry.tangents)
        EXPECT_GT(t.normal[1], -0.5f) << "a face looking down";

    // The model's meshes: consecutive runs of whole faces, one chunk each.
    std::vector<std::pair<int, int>> runs;
    for (size_t at = baked.modelText.find("vertRStart=\""); at != std::string::npos;
         at = baked.modelText.find("vertRStart=\"", at + 1))
    {
        const int start = std::atoi(baked.modelText.c_str() + at + 12);
        const size_t end = baked.modelText.find("vertREnd=\"", at);
        runs.emplace_back(start, std::atoi(baked.modelText.c_str() + end + 10));
    }
    ASSERT_EQ(runs.size(), 8u) << baked.modelText;
    int next = 0;
    for (const auto& [start, end] : runs)
    {
        EXPECT_EQ(start, next);
        next = end + 1;
        std::set<std::pair<int, int>> chunks;
        for (int v = start; v <= end; v += 4)
        {
            float x = 0, z = 0;
            for (int k = 0; k < 4; ++k)
            {
                x += geometry.positions[size_t(v + k)][0] / 4;
                z += geometry.positions[size_t(v + k)][2] / 4;
            }
            chunks.emplace(int(std::floor(x / 16)), int(std::floor(z / 16)));
        }
        EXPECT_EQ(chunks.size(), 1u) << "vertices " << start << " to " << end;
    }
    EXPECT_EQ(next, int(geometry.vertexCount));
}

// A 4 x 3 x 4 floor with a wall two blocks high along its far row: the floor's top darkens towards
// the wall's foot, so it merges only along the wall, row by row; baked open, every corner is open
// (1) and the top before the wall merges into one rectangle.
TEST(VoxelBake, OpenModelsHaveNoOcclusionAndMergeMore)
{
    const std::vector<uint8_t> qb = oneColour(4, 3, 4, [](int, int y, int z) { return y == 0 || z == 3; });
    tools::sBakedVoxelModel occluded, open;
    std::string error;
    ASSERT_TRUE(tools::bakeVoxelModel(qb, "", "o.h3d", "o.geo", 1.0f, occluded, error)) << error;
    tools::sBakeOptions options;
    options.open = true;
    ASSERT_TRUE(tools::bakeVoxelModel(qb, "", "o.h3d", "o.geo", 1.0f, open, error, options)) << error;
    // Quads of the floor's top (at y = 1), and whether every corner is open.
    auto floorTop = [](const Horde3D::GeometryData& geometry, bool& allOpen) {
        int vertices = 0;
        allOpen = true;
        for (size_t i = 0; i < geometry.positions.size(); ++i)
        {
            allOpen = allOpen && geometry.statics[i].v1 == 1.0f;
            vertices += geometry.tangents[i].normal[1] > 0.5f && geometry.positions[i][1] == 1.0f ? 1 : 0;
        }
        return vertices / 4;
    };
    bool allOpen = false;
    EXPECT_GT(floorTop(readBaked(occluded), allOpen), 1);
    EXPECT_FALSE(allOpen);
    EXPECT_EQ(floorTop(readBaked(open), allOpen), 1);
    EXPECT_TRUE(allOpen);
}
