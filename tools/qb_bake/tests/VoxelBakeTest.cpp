#include "engine/horde3d/formats/GeometryFile.h"
#include "game/voxel/QubicleFile.h"
#include "tools/qb_bake/VoxelBake.h"

#include <gtest/gtest.h>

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
