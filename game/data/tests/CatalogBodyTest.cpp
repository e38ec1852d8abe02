/*
 * Builds car bodies from Qubicle files written into a temporary folder and checks which file and
 * matrix a body comes from. An index of 0 or more picks one of the vehicle's body files, -1 gives
 * the empty box and -2 a filled body. The calls run in a fixed order: one before a cVoxelDesc
 * exists, the rest after it.
 */
#include "engine/core/cFileManager.h"
#include "game/data/CatalogBody.h"
#include "game/data/cGameData.h"
#include "game/voxel/QubicleFile.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{

// A vehicle of two body files: the second's "chassis" matrix is 2 x 1 x 1 of red and blue blocks at
// (-1, 0, 0); the first has only a "base" matrix.
TEST(CatalogBody, AVehicleStartsFromItsBodyFileOrAnEmptyBoxOfIt)
{
    testing_support::TempDir dir;
    Tesk::cFileManager files(dir.path(), 0u, dir / "user");
    sQubicleMatrix chassis;
    chassis.name = "chassis";
    chassis.sizeX = 2;
    chassis.sizeY = chassis.sizeZ = 1;
    chassis.posX = -1;
    chassis.words = {0xFF0000FFu, 0xFFFF0000u};
    sQubicleMatrix base = chassis;
    base.name = "base";
    for (const auto& [name, matrices] :
         {std::pair{"first.qb", std::vector{base}}, std::pair{"second.qb", std::vector{base, chassis}}})
    {
        const std::vector<uint8_t> bytes = writeQubicle(matrices, false);
        // The unnamed stream closes at the end of the statement, so each file is complete before
        // makeCatalogBody reads it.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    sVehicleInfo vehicle;
    vehicle.chassisMeshes = {"first.qb", "second.qb"};

    // Must come before desc is built: index 1 is valid, and the same call succeeds further down,
    // so only the absent description can make it fail.
    EXPECT_EQ(makeCatalogBody(vehicle, 1), nullptr) << "no voxel description";
    cVoxelDesc desc;
    testing_support::LogCapture log;
    EXPECT_EQ(makeCatalogBody(vehicle, 0), nullptr) << "no chassis matrix in the first file";
    EXPECT_EQ(makeCatalogBody(vehicle, 2), nullptr) << "no third file";

    std::unique_ptr<cVoxelVolume> built = makeCatalogBody(vehicle, 1);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getOriginX(), -1);
    ASSERT_NE(built->getColorTable(), nullptr);
    uint32_t word = 0;
    EXPECT_TRUE(built->getVoxel(-1, 0, 0, word));
    EXPECT_TRUE(built->getVoxel(0, 0, 0, word));
    // A custom car begun empty: the same box, nothing in it; the cached model stays whole.
    vehicle.chassisMeshes = {"second.qb"};
    std::unique_ptr<cVoxelVolume> empty = makeCatalogBody(vehicle, -1);
    ASSERT_NE(empty, nullptr);
    // The voxel count is the number of cells in the box, 2 * 1 * 1, whether or not they are solid.
    EXPECT_EQ(empty->getVoxelCount(), 2u);
    EXPECT_FALSE(empty->getVoxel(-1, 0, 0, word));
    EXPECT_FALSE(empty->getVoxel(0, 0, 0, word));
    EXPECT_NE(makeCatalogBody(vehicle, -2), nullptr);
    EXPECT_TRUE(makeCatalogBody(vehicle, -2)->getVoxel(0, 0, 0, word));
}

} // namespace
