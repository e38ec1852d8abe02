#include "engine/horde3d/formats/GeometryFile.h"
#include "game/voxel/QubicleFile.h"
#include "tools/qb_bake/VoxelBake.h"

#include <gtest/gtest.h>

#include <cmath>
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
    EXPECT_EQ(geometry.vertexCount, 40u);
    EXPECT_EQ(geometry.indexCount, 60u);
    // The +x face of the bar's first block is hidden; its first face is -x, at x = 0.
    EXPECT_FLOAT_EQ(geometry.positions[0][0], 0.0f);
    float maxX = 0;
    for (const auto& p : geometry.positions)
        maxX = std::max(maxX, p[0]);
    EXPECT_FLOAT_EQ(maxX, 1.0f) << "two voxels of 0.5";
    // Plain colours: red / 256 in the fraction of the first coordinate.
    EXPECT_FLOAT_EQ(geometry.statics[0].u0 - float(int(geometry.statics[0].u0)), 255.0f / 256.0f);

    // Without a name the first matrix; glass faces of a file are drawn as plain blocks.
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "cube", "c.h3d", "c.geo", 1.0f, baked, error)) << error;
    EXPECT_EQ(baked.faces, 6);
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "", "b.h3d", "b.geo", 1.0f, baked, error)) << error;
    EXPECT_EQ(baked.faces, 10);

    // A see-through model names its mesh into the translucent class, with its own material.
    ASSERT_TRUE(tools::bakeVoxelModel(twoMatrices(), "cube", "g.h3d", "g.geo", 1.0f, baked, error, "ghost.material",
                                      "Translucent.ghost"))
        << error;
    EXPECT_EQ(baked.modelText, "<Model name=\"g.h3d\" geometry=\"g.geo\">"
                               "<Mesh name=\"Translucent.ghost\" primType=\"0\" material=\"ghost.material\" "
                               "batchStart=\"0\" batchCount=\"36\" vertRStart=\"0\" vertREnd=\"23\"/></Model>");
}

// A tile laid end to end along z: its last slice meets its first. A 2 x 1 x 2 L of three blocks has
// 3 x 6 - 2 x 2 = 14 faces; repeated along z, the full column at x = 0 loses its -z face at z = 0
// and its +z face at z = 1 (each end covers the other), while the block at x = 1, z = 0 keeps its
// -z face: the cell it meets at the far end is empty.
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
    EXPECT_EQ(baked.faces, 14);
    ASSERT_TRUE(tools::bakeVoxelModel(qb, "", "t.h3d", "t.geo", 1.0f, baked, error, tools::kDefaultBakeMaterial,
                                      tools::kDefaultBakeMeshName, true))
        << error;
    EXPECT_EQ(baked.faces, 12);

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
