#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "game/voxel/tests/VoxelSceneTest.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/tests/FarmTestWorld.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

// A corner of the farm grid (cells 8..19 x 8..17) drawn as a checker of grass per cell with hay
// bales on the blocked cells; the build's player model walks it with its walk animation.
class PlayerWalkRender : public voxel_test::VoxelSceneTest
{
protected:
    static constexpr int32_t kX0 = 8, kCellsX = 12, kY0 = 8, kCellsY = 10;

    void SetUp() override
    {
        VoxelSceneTest::SetUp();
        // The models the farm loads compile their shaders with the shadowed look.
        mRoot->setShaderPreambles(render_test::kShadowDefines, render_test::kShadowDefines, "");
        cActorMovableAI::registerClass();
        cActorDriver::registerClass();
        mFarm = std::make_unique<actors_test::cFarmTestWorld>();
        render_test::drainRendererMessages();
    }
    void TearDown() override
    {
        // The camera and the sun are nodes of the farm's render world.
        mLight.reset();
        mCamera.reset();
        mGround.reset();
        mFarm.reset();
        VoxelSceneTest::TearDown();
    }

    // The walk map's blocked cells as bales on a grass checker, two voxels of 0.75 per cell.
    void buildFarm(const std::vector<std::string>& rows)
    {
        mFarm->setMap(rows);
        cVoxelVolume ground(0, 0, 0, kCellsX * 2, 2, kCellsY * 2);
        for (int32_t vz = 0; vz < kCellsY * 2; ++vz)
            for (int32_t vx = 0; vx < kCellsX * 2; ++vx)
            {
                // x falls as the cell x grows.
                const int32_t cx = kX0 + kCellsX - 1 - vx / 2;
                const int32_t cy = kY0 + vz / 2;
                const bool light = (cx + cy) % 2 == 0;
                ground.setVoxel(vx, 0, vz, kVoxelSolid | (light ? 0x44AA58u : 0x38964Au));
                const char c = cy < int32_t(rows.size()) && cx < int32_t(rows[cy].size()) ? rows[cy][cx] : '.';
                if (c == '#')
                    ground.setVoxel(vx, 1, vz, kVoxelSolid | ((vx + vz) % 2 ? 0x3CC8E6u : 0x30B4D6u));
            }
        ground.updateFaceFlags();
        cRenderResourceModel model = mDesc->createVoxelModel(&ground, "farm_walk_test_ground", 0.75f);
        mGround = std::make_unique<cRenderNodeModel>(mFarm->getRenderWorld(), model);
        const float3 lowCorner = garageCellCentre(float(kX0 + kCellsX - 1), float(kY0), 0.0f);
        mGround->setTransform(lowCorner.x - 0.75f, -0.75f, lowCorner.z - 0.75f, 0, 0, 0, 1, 1, 1);
    }
    void setView(const float3& eye, const float3& target)
    {
        usePipeline(true);
        setCamera(eye, target, 40.0f, mFarm->getRenderWorld());
        // From behind the camera's right shoulder, so the figure's side in view is lit.
        setSun(target, float3{-0.5f, -1.2f, -0.7f}, mFarm->getRenderWorld());
    }

    std::unique_ptr<actors_test::cFarmTestWorld> mFarm;
    std::unique_ptr<cRenderNodeModel> mGround;
};

// The farmer walks from (15, 10) round a row of bales towards (11, 15), turning at the corners,
// and is caught mid-step with a note over his head.
TEST_F(PlayerWalkRender, PlayerWalksAroundBalesOnTheFarmGrid)
{
    std::vector<std::string> rows(kY0 + kCellsY, std::string(kX0 + kCellsX, '.'));
    for (int32_t cx = 9; cx <= 16; ++cx)
        rows[13][size_t(cx)] = '#';
    rows[10][18] = '#';
    rows[16][9] = '#';
    buildFarm(rows);

    cSmartPtr<cActorDriver> player(new cActorDriver(cActorBaseAI::eAIMode::FarmAvatar));
    player->setRenderModelFilename("models/driver/player.h3d");
    player->setPosition({0.0f, 0.5f, 0.0f}); // the model's origin is at the hips
    mFarm->addActor(player.get());
    ASSERT_NE(player->getModelNode(), nullptr);
    ASSERT_NE(player->getModelNode()->getNode(), 0);
    setActorAnimation(player.get(), "models/driver/player.anim");
    player->placeAtCell(15, 10);
    const float3 spot = garageCellCentre(11, 16, 0.0f);
    player->walkToSpot(11, 15, spot);
    // 13 cells round the bales past their end at cell x 17; the first step has begun.
    ASSERT_EQ(player->getPath().size(), 12u);

    // Walk until the path is half done, then on to the middle of a step.
    const float dt = 1.0f / 30.0f;
    for (int i = 0; i < 2000 && player->getPath().size() > 5; ++i)
        mFarm->update(dt);
    for (int i = 0; i < 12; ++i)
        mFarm->update(dt);
    ASSERT_TRUE(player->isStepping());
    player->showEmote(1, 5.0f);
    mFarm->update(dt);

    const float3 at = player->getPosition();
    setView(at + float3{2.5f, 2.6f, 4.5f}, at + float3{-0.5f, 0.3f, 0.0f});
    const render_test::sImage shot = shoot("PlayerWalkRender.PlayerWalksAroundBales.png", 720, 480);
    // The shirt is blue (dark in the character shading), the grass green, the bales straw yellow.
    // Somewhere within 12 pixels of the torso's centre.
    const auto torso = screen(at + float3{0.0f, 0.3f, 0.0f});
    int shirtPixels = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
        {
            const std::array<int, 3> c = shot.at(torso[0] + float(dx) / 720.0f, torso[1] + float(dy) / 480.0f);
            shirtPixels += (c[2] >= 50 && c[2] > c[0] + 35 && c[2] > c[1] + 15) ? 1 : 0;
        }
    EXPECT_GT(shirtPixels, 20) << "the farmer's blue shirt at the figure's place";
    const auto field = screen(float3{at.x + 1.5f, 0.0f, at.z + 1.5f});
    const std::array<int, 3> grass = shot.at(field[0], field[1]);
    EXPECT_GT(grass[1], grass[0] + 20);
    EXPECT_GT(grass[1], grass[2] + 20);
    // The top of the first bale in view.
    bool seen = false;
    for (int32_t cx = 9; cx <= 16 && !seen; ++cx)
    {
        float sx = 0, sy = 0;
        if (!mCamera->worldToScreen(garageCellCentre(float(cx), 13, 0.75f), sx, sy) || sx < 0.05f || sx > 0.95f ||
            sy < 0.05f || sy > 0.95f)
            continue;
        seen = true;
        const std::array<int, 3> straw = shot.at(sx, sy);
        EXPECT_GT(straw[0], straw[2] + 40) << "straw at cell " << cx;
        EXPECT_GT(straw[1], straw[2] + 30) << "straw at cell " << cx;
    }
    EXPECT_TRUE(seen);
}

} // namespace
