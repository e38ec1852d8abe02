#pragma once

#include "engine/render/tests/RenderTestSupport.h"
#include "game/voxel/cVoxelDesc.h"

#include <memory>

namespace voxel_test
{

// Scenes of the build's data folder (PEXARO_DATA_DIR of the test program) with the voxel
// description that builds voxel models for them.
class VoxelSceneTest : public render_test::DataSceneTest
{
protected:
    VoxelSceneTest() : DataSceneTest(PEXARO_DATA_DIR) {}

    void SetUp() override
    {
        DataSceneTest::SetUp();
        mDesc = std::make_unique<cVoxelDesc>();
    }
    // The models it built go before it.
    void TearDown() override
    {
        mNodes.clear();
        mModels.clear();
        mDesc.reset();
        DataSceneTest::TearDown();
    }

    std::unique_ptr<cVoxelDesc> mDesc;
};

} // namespace voxel_test
