/*
 * Plays a short stretch of farm life with the models from the build's data, renders one picture
 * and checks both the actors' state and the picture's pixels. The fixture starts the engine and
 * world, then the test lays the ground, adds animals and a farmer and steps the world. The test
 * world only records requested emotes, so the test creates the reward itself from that record.
 * Taking the picture also creates the camera that later turns world points into picture positions,
 * so projection has to come after it.
 */
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/tests/FarmFixture.h"
#include "game/actors/tests/FarmTestWorld.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using render_test::sImage;

// The build's characters on a test farm: the animals wander, the farmer walks, and the camera
// takes a picture (FarmScene.*.png beside the test program).
class FarmScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(actors_test::glReady());
        Tesk::sEngineSetup setup;
        // Data is read from the build, while the user folder is temporary and belongs to this
        // fixture alone.
        setup.dataFolder = PEXARO_DATA_DIR;
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<Tesk::cGameEngine>(false, setup);
        // Models other tests made in memory under the same names go first (the renderer lives
        // through the whole process).
        h3dPurgeUnusedResources(0);
        cActorMovableAI::registerClass();
        cActorDriver::registerClass();
        cActorAnimal::registerClass();
        mWorld = std::make_unique<actors_test::cFarmTestWorld>();
    }
    // Camera, light and ground are nodes of the world's render world, so they go before it, and
    // the engine goes last. The pointers may still be null here if SetUp() stopped early or no
    // picture was taken; reset() accepts that.
    void TearDown() override
    {
        mCamera.reset();
        mLight.reset();
        mPipeline.reset();
        mGround.reset();
        mWorld.reset();
        mDesc.reset();
        mEngine.reset();
    }

    Tesk::cSmartPtr<cActorAnimal> addAnimal(const char* name, int32_t type, int32_t cx, int32_t cy, float scale = 1)
    {
        Tesk::cSmartPtr<cActorAnimal> animal(new cActorAnimal(type, 0));
        animal->setRenderModelFilename((std::string("models/animals/") + name + ".h3d").c_str());
        // The position and the cell set below must describe the same place, since one is in world
        // units and the other is on the grid.
        animal->setPosition(garageCellCentre(float(cx), float(cy), 0.0f));
        // Spreads the starting directions by cell: (19, 17) gives 0.8 rad, (13, 14) gives -0.4,
        // and equal coordinates give 0.
        animal->setHeading(0.4f * float(cx - cy));
        animal->setScale(scale);
        animal->setHome(float(cx), float(cy), 6, 6);
        animal->setCell(float(cx), float(cy));
        mWorld->addActor(animal.get());
        setActorAnimation(animal.get(), (std::string("models/animals/") + name + ".anim").c_str());
        // The AI is switched on last, once home, cell and animation are all set.
        animal->setAIEnabled(true);
        return animal;
    }
    // Grass under the cells (10, 10) to (22, 22).
    void grass()
    {
        mDesc = std::make_unique<cVoxelDesc>();
        cVoxelVolume ground(0, 0, 0, 40, 1, 40);
        // Squares of 3 x 3 voxels alternate between two tints: x = 0 to 2 with z = 0 gives an even
        // sum, x = 3 an odd one.
        for (int z = 0; z < 40; ++z)
            for (int x = 0; x < 40; ++x)
                ground.setVoxel(x, 0, z, kVoxelSolid | ((x / 3 + z / 3) % 2 ? 0x3C9A4Au : 0x44A854u));
        // Comes after the last voxel is written and before the model is built from the volume.
        ground.updateFaceFlags();
        Tesk::cRenderResourceModel model = mDesc->createVoxelModel(&ground, "farm_scene_grass", 0.5f);
        mGround = std::make_unique<Tesk::cRenderNodeModel>(mWorld->getRenderWorld(), model);
        // Lowered by 0.5, the size given to createVoxelModel(), so the one-voxel layer lies under
        // the animals, which stand at height 0.
        mGround->setTransform(-10.5f, -0.5f, -10.5f, 0, 0, 0, 1, 1, 1);
    }
    sImage shoot(const Tesk::float3& eye, const Tesk::float3& target, const std::string& png)
    {
        Tesk::cRenderRoot& root = *Tesk::cRenderRoot::mSingleton;
        // The shadow settings must be in force before the pipeline is loaded. They are emptied
        // again after the picture because the renderer outlives this test and would carry them
        // into others.
        root.setShaderPreambles(render_test::kShadowDefines, render_test::kShadowDefines, "");
        mPipeline = render_test::loadSkyPipeline("farm_scene_sky.pipeline", PEXARO_DATA_DIR);
        root.update();
        mCamera = std::make_unique<Tesk::cRenderNodeCamera>(mWorld->getRenderWorld(), mPipeline->getHandle(),
                                                            Tesk::cRenderNodeCamera::kRelativeViewport |
                                                                Tesk::cRenderNodeCamera::kAspectFromViewport |
                                                                Tesk::cRenderNodeCamera::kResizePipeline);
        // The aspect of 1.5 matches the 720 x 480 picture, so the positions from screen() fit the
        // pixels.
        mCamera->setProjection(35.0f, 1.5f, 0.2f, 200.0f, 0, 0);
        mCamera->setTransformMatrix(Tesk::makeLookAtMatrix(eye, target, Tesk::float3{0, 1, 0}).m);
        Tesk::float3 d{0.7f, -1.2f, -0.6f};
        // The light direction is scaled to length 1: (0.7, -1.2, -0.6) has length about 1.513 and
        // becomes roughly (0.46, -0.79, -0.40).
        mLight = render_test::makeSun(mWorld->getRenderWorld(), target, d * (1.0f / Tesk::length(d)));
        const sImage shot = render_test::shootCamera(root, *mCamera, 720, 480, png);
        root.setShaderPreambles("", "", "");
        return shot;
    }
    // Gives the place as fractions of the picture, the form shot.at() is called with. It needs the
    // camera made by shoot(); a failed projection is recorded as a test failure, but the call
    // still returns.
    std::array<float, 2> screen(const Tesk::float3& p) const
    {
        float sx = 0, sy = 0;
        EXPECT_TRUE(mCamera->worldToScreen(p, sx, sy));
        return {sx, sy};
    }

    testing_support::TempDir mUser;
    std::unique_ptr<Tesk::cGameEngine> mEngine;
    std::unique_ptr<actors_test::cFarmTestWorld> mWorld;
    std::unique_ptr<cVoxelDesc> mDesc;
    std::unique_ptr<Tesk::cRenderNodeModel> mGround;
    // Has to outlive the camera, which is created with this pipeline's handle.
    std::unique_ptr<Tesk::cRenderResourcePipeline> mPipeline;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
    std::unique_ptr<Tesk::cRenderNodeLight> mLight;
};

// All three channels must fit: (150, 180, 230) counts as sky, while white fails on red, 115 away
// from 140.
bool isSky(const std::array<int, 3>& c)
{
    return std::abs(c[0] - 140) < 40 && std::abs(c[1] - 184) < 40 && c[2] > 190;
}

TEST_F(FarmScene, AnimalsWanderAndTheFarmerWalksOnTheFarmGrid)
{
    // A fixed seed, set before any actor exists, so that the animals' random choices start from
    // the same sequence.
    srand(2026);
    grass();
    struct sAnimal
    {
        const char* name;
        int32_t type, cx, cy;
        float scale;
    } animals[] = {
        {"pug", 0, 19, 17, 1},  {"pig_anim", 1, 17, 15, 1}, {"chicken", 2, 15, 18, 1},
        {"cow", 3, 13, 14, 1},  {"yeti", 4, 15, 13, 1},     {"penguin", 5, 16, 19, 0.5f},
        {"goat", 6, 19, 14, 1}, {"pony", 7, 13, 19, 1},     {"turkey", 8, 18, 19, 1},
    };
    // Keeps the order of the table, so index 1 is the pig, made hungry below, and index 3 the cow,
    // which is fed.
    std::vector<Tesk::cSmartPtr<cActorAnimal>> placed;
    for (const sAnimal& a : animals)
        placed.push_back(addAnimal(a.name, a.type, a.cx, a.cy, a.scale));
    placed[1]->setHungry(true);
    placed[3]->feed();

    Tesk::cSmartPtr<cActorDriver> farmer(new cActorDriver(cActorBaseAI::eAIMode::FarmAvatar));
    farmer->setRenderModelFilename("models/driver/player.h3d");
    farmer->setPosition(garageCellCentre(14, 16, 0.5f));
    farmer->setCell(14, 16);
    mWorld->addActor(farmer.get());
    setActorAnimation(farmer.get(), "models/driver/player.anim");
    farmer->walkForward();

    // Three and a half seconds of farm life at 30 frames a second.
    const Tesk::float3 farmerStart = farmer->getPosition();
    // Counts animals per frame, at most 9 x 105 = 945. Anything above zero means some animal was
    // seen walking in some frame.
    int walked = 0;
    for (int frame = 0; frame < 105; ++frame)
    {
        mWorld->update(1.0f / 30.0f);
        for (const auto& a : placed)
            walked += a->getState() == cActorAnimal::kWalk ? 1 : 0;
    }
    EXPECT_LT(farmer->getPosition().x, farmerStart.x - 1.0f) << "walking forward: towards -x";
    EXPECT_GT(farmer->getWalkAnimTime(), 0.0f);
    EXPECT_GT(walked, 0) << "some animal set off";
    // Fatal on purpose, because the reward below reads the first record.
    ASSERT_EQ(mWorld->mEmotes.size(), 1u) << "the fed cow's reward";

    Tesk::cSmartPtr<cActorAnimalReward> reward(new cActorAnimalReward());
    reward->setRenderModelFilename(cActorMovableAI::kEmoteModel);
    reward->setType(mWorld->mEmotes[0].first);
    reward->setPosition(mWorld->mEmotes[0].second + Tesk::float3{0, 0.5f, 0});
    reward->setVelocity({-2, 6, 1});
    mWorld->addActor(reward.get());
    // Two thirds of a second for the reward to fly. The animals move on as well, so the positions
    // compared with the picture are read only after this loop.
    for (int frame = 0; frame < 20; ++frame)
        mWorld->update(1.0f / 30.0f);

    const Tesk::float3 centre = garageCellCentre(15.5f, 16.5f, 0.6f);
    const sImage shot = shoot(centre + Tesk::float3{-1.0f, 6.5f, 12.0f}, centre, "FarmScene.Farm.png");
    for (const auto& a : placed)
    {
        // Looks a quarter unit above the animal's position, not at the ground point itself.
        const Tesk::float3 p = a->getPosition() + Tesk::float3{0, 0.25f, 0};
        const std::array<float, 2> at = screen(p);
        EXPECT_FALSE(isSky(shot.at(at[0], at[1]))) << a->getType();
    }
    for (const auto& a : placed)
    {
        const std::array<float, 2> at = screen(a->getPosition());
        EXPECT_GT(at[0], 0.0f);
        EXPECT_LT(at[0], 1.0f);
    }
    // The hungry pig's corn, yellow over the grass.
    float emoteX = 0, emoteY = 0, emoteZ = 0;
    placed[1]->getEmoteNode()->getTransform(&emoteX, &emoteY, &emoteZ, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
    const std::array<float, 2> hunger = screen({emoteX, emoteY, emoteZ});
    const std::array<int, 3> corn = shot.at(hunger[0], hunger[1]);
    // Yellow means red and green both well above blue. A green such as (70, 170, 80) fails on red,
    // which would have to exceed 140.
    EXPECT_GT(corn[0], corn[2] + 60);
    EXPECT_GT(corn[1], corn[2] + 60);
}

} // namespace
