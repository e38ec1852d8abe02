#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace track_test
{

using Tesk::kGraphicsLevels;
using Tesk::sGraphicsLevel;

// The renderer on the shared offscreen context, a file manager over a data folder (the build's,
// unless a test passes its own), the voxel description, the level library of "levels/project.json"
// and a game world with physics for the level. Main thread.
class TrackTest : public ::testing::Test
{
protected:
    void SetUp() override { open(PEXARO_DATA_DIR); }
    void TearDown() override;
    // Replaces the data folder (and everything read from it).
    void open(const std::string& dataFolder);
    void close();

    // Loads the level file into a new level of a new world; false when it did not load.
    bool loadLevel(const char* file);
    cLevelComponent_Heightmap* ground() const;

    // A camera like the race's beside the track at distance z: side distance, height above the
    // ground and the yaw of a car going at speed. Its pipeline is that of the level.
    void placeCamera(const sGraphicsLevel& level, float z, float speed);
    // Draws the world into a texture of the given size; written as a PNG when named.
    render_test::sImage shoot(const std::string& pngName, int width = 960, int height = 640);
    std::array<float, 2> screen(const Tesk::float3& p) const;

    testing_support::TempDir mUser;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<Tesk::cRenderRoot> mRoot;
    std::unique_ptr<cVoxelDesc> mDesc;
    std::unique_ptr<cLevelLibrary> mLibrary;
    std::unique_ptr<Tesk::cGameWorld> mWorld;
    std::unique_ptr<cLevel> mLevel;
    std::unique_ptr<Tesk::cRenderResourcePipeline> mPipeline;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
};

} // namespace track_test
