// The race world's ghost car: loading the stored run onto the catalog's ghost model, hidden until
// the race begins, fading by its distance to the player's car; and a screenshot of the ghost beside
// the buggy.
#include "engine/core/cSettings.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/vehicles/cReplay.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "game/worlds/cGameWorldRUX.h"
#include "testing/GlContext.h"
#include "testing/FileText.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

constexpr const char* kGhostModel = "vehicles/ghosts/ghost.h3d";

// The race world with nothing of a race but its ghost calls: the frame only steps the actors.
class GhostWorld : public cGameWorldRUX
{
public:
    GhostWorld() : cGameWorldRUX(nullptr) { getPhysicsWorld()->addGroundPlane(); }
    void update(float dt) override { Tesk::cGameWorld::update(dt); }
    void loadLevel() override {}
    void loadGhost() override {}
    void saveReplay() override {}
    void setCar(cActorVoxelVehicle* car) { mCar = car; }
};

class RaceGhostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        mSettings.set("replay_salt", "gh0st");
        sEngineSetup setup;
        setup.dataFolder = PEXARO_DATA_DIR;
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<cGameEngine>(false, setup);
        mVoxels = std::make_unique<cVoxelDesc>();
        ASSERT_TRUE(mCatalog.loadVehicles("vehicles/vehicles.xml"));
        mWorld = std::make_unique<GhostWorld>();
        cActorVehicle::registerClass();
        cActorReplayObject::registerClass();
    }
    void TearDown() override
    {
        mCar.reset();
        mWorld.reset();
        mVoxels.reset();
        mEngine.reset();
    }

    // The catalog's buggy (vehicle 0, which has a ghost) standing at the origin.
    void addCar()
    {
        mCar = cSmartPtr<cActorVoxelVehicle>(new cActorVoxelVehicle());
        mCar->setVehicleInfo(mCatalog.getVehicle(0));
        mWorld->addActor(mCar.get());
        mCar->placeAt(float3{0, 1.0f, 0}, btQuaternion::getIdentity());
        mCar->wakeUp();
        mWorld->setCar(mCar.get());
        run(1.0f);
    }
    void run(float seconds)
    {
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i)
            mWorld->update(1.0f / 60);
    }
    // A stored run of the vehicle: frames every 0.1 s along +z at 5 m/s, at the height given.
    static void storeRun(const char* file, int32_t track, int32_t vehicle, float height = 1.0f, int frames = 40)
    {
        cReplay replay;
        replay.mVehicleId = vehicle;
        for (int i = 0; i < frames; ++i)
        {
            sReplayFrame f;
            f.position = {0, height, 0.5f * float(i)};
            f.time = 0.1f * float(i);
            replay.addFrame(f);
        }
        ASSERT_TRUE(replay.save(file, track));
    }
    // The ghost of a stored run of the buggy at the height given, with its model, playing and shown;
    // null when it has no model.
    cActorReplayObject* showGhost(float height)
    {
        storeRun("replay_0_2.rpl", 2, 0, height);
        mWorld->loadGhostReplay("replay_0_2.rpl", 2);
        cActorReplayObject* ghost = mWorld->getGhost();
        if (ghost == nullptr || ghost->getModelNode() == nullptr)
            return nullptr;
        ghost->startPlayback();
        ghost->setHidden(false);
        return ghost;
    }
    // The alpha of the ghost's first mesh material.
    static float ghostAlpha(const cActorReplayObject& ghost)
    {
        const auto meshes = cRenderNodeModel::collectMeshNodes(ghost.getModelNode()->getNode(), true);
        if (meshes.empty())
            return -1;
        cRenderResourceMaterial material(cRenderNodeModel::getMeshMaterial(meshes.front()));
        float r = 0, g = 0, b = 0, a = -1;
        material.getUniform("diffuseColor", &r, &g, &b, &a);
        return a;
    }
    static int nodeFlags(const cActorReplayObject& ghost) { return h3dGetNodeFlags(ghost.getModelNode()->getNode()); }
    // Puts the playing ghost's pose at the distance along z from the car.
    void ghostAt(float gap)
    {
        cReplay* replay = mWorld->getGhost()->getReplay();
        replay->clearFrames();
        sReplayFrame f;
        f.position = {0, 1, mCar->getChassisPosition().z + gap};
        replay->addFrame(f);
        replay->startPlayback();
        replay->update(nullptr, 0.01f);
    }

    cSettings mSettings;
    testing_support::TempDir mUser;
    std::unique_ptr<cGameEngine> mEngine;
    std::unique_ptr<cVoxelDesc> mVoxels; // the voxel car builds its body through it
    cGameData mCatalog;
    cUserData mProgress;
    std::unique_ptr<GhostWorld> mWorld;
    cSmartPtr<cActorVoxelVehicle> mCar;
};

TEST_F(RaceGhostTest, LoadsTheStoredRunHiddenAtTheCar)
{
    addCar();
    storeRun("replay_0_3.rpl", 3, 0);
    const size_t actors = mWorld->getActorCount();
    mWorld->loadGhostReplay("replay_0_3.rpl", 3);
    cActorReplayObject* ghost = mWorld->getGhost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->getWorld(), mWorld.get());
    EXPECT_EQ(mWorld->getActorCount(), actors + 1);
    EXPECT_EQ(ghost->getFrameCount(), 40);
    EXPECT_EQ(ghost->getPosition(), mCar->getChassisPosition());
    EXPECT_EQ(ghost->getRenderModelFilename(), kGhostModel);
    ASSERT_NE(ghost->getModelNode(), nullptr);
    EXPECT_EQ(nodeFlags(*ghost), 15) << "hidden until the race begins";
    ghost->setHidden(false);
    EXPECT_EQ(nodeFlags(*ghost), 0);

    // A second load replaces the ghost; the first leaves the world with the next frame.
    mWorld->loadGhostReplay("replay_0_3.rpl", 3);
    EXPECT_NE(mWorld->getGhost(), ghost);
    mWorld->update(1.0f / 60);
    EXPECT_EQ(mWorld->getActorCount(), actors + 1);

    // Another track's id, a missing file, and a car the catalog does not know: an empty ghost, or
    // one without the ghost model.
    struct sCase
    {
        const char* name;
        const char* file;
        int32_t track;
        int32_t frames;
        bool model;
    } cases[] = {
        {"stored for track 3, raced on track 4", "replay_0_3.rpl", 4, 0, false},
        {"no file", "replay_0_7.rpl", 7, 0, false},
        {"car 99 is not in the catalog", "replay_0_5.rpl", 5, 40, false},
    };
    storeRun("replay_0_5.rpl", 5, 99);
    for (const sCase& c : cases)
    {
        mWorld->loadGhostReplay(c.file, c.track);
        ASSERT_NE(mWorld->getGhost(), nullptr) << c.name;
        EXPECT_EQ(mWorld->getGhost()->getFrameCount(), c.frames) << c.name;
        EXPECT_EQ(mWorld->getGhost()->getRenderModelFilename() == kGhostModel, c.model) << c.name;
    }
}

TEST_F(RaceGhostTest, FadesByItsDistanceAlongTheTrack)
{
    addCar();
    storeRun("replay_0_3.rpl", 3, 0);
    mWorld->loadGhostReplay("replay_0_3.rpl", 3);
    ASSERT_NE(mWorld->getGhost(), nullptr);
    ASSERT_NE(mWorld->getGhost()->getModelNode(), nullptr);
    cSingleton<cRenderRoot>::mSingleton->update(); // the model's material loads with the next frame
    // gap x 0.125 within 0.3 .. 0.8; beyond 8 m the last value stays.
    const struct
    {
        float gap, alpha;
    } cases[] = {{1.0f, 0.3f},  {4.0f, 0.5f}, {-7.9f, 0.8f}, {-6.0f, 0.75f},
                 {9.0f, 0.75f}, {0.0f, 0.3f}, {40.0f, 0.3f}, {8.0f, 0.8f}};
    for (const auto& c : cases)
    {
        ghostAt(c.gap);
        mWorld->updateGhostOpacity();
        EXPECT_NEAR(ghostAlpha(*mWorld->getGhost()), c.alpha, 1e-5f) << "gap " << c.gap;
    }
}

// Each track keeps the run last saved for it (the modes save a run only when it is a new best): a
// second, better run of track 3 replaces the first as its ghost; track 4 keeps its own.
TEST_F(RaceGhostTest, EachTrackRacesItsLastSavedBestRun)
{
    addCar();
    const auto drive = [&](float throttle) {
        mCar->placeAt(float3{0, 1.0f, 0}, btQuaternion::getIdentity());
        mCar->wakeUp();
        mCar->startReplayRecording();
        mCar->setThrottle(throttle);
        run(1.5f);
        mCar->stopReplayRecording();
        return mCar->getReplay()->getFrames();
    };
    const std::vector<sReplayFrame> slow = drive(0.3f);
    ASSERT_TRUE(mCar->saveReplay("replay_0_3.rpl", 3));
    ASSERT_TRUE(mCar->saveReplay("replay_0_4.rpl", 4));
    const std::vector<sReplayFrame> fast = drive(1.0f);
    ASSERT_TRUE(mCar->saveReplay("replay_0_3.rpl", 3));
    ASSERT_GT(fast.back().position.z, slow.back().position.z + 0.5f) << "the runs differ";

    const struct
    {
        int32_t track;
        const std::vector<sReplayFrame>* run;
    } cases[] = {{3, &fast}, {4, &slow}};
    for (const auto& c : cases)
    {
        const std::string file = "replay_0_" + std::to_string(c.track) + ".rpl";
        mWorld->loadGhostReplay(file.c_str(), c.track);
        const cReplay* ghost = mWorld->getGhost()->getReplay();
        ASSERT_EQ(ghost->getFrameCount(), int32_t(c.run->size())) << c.track;
        EXPECT_EQ(ghost->getFrames().back().position.z, c.run->back().position.z) << c.track;
        EXPECT_EQ(ghost->getFrames().back().time, c.run->back().time) << c.track;
    }
}

// The buggy at the start with the ghost of a run a car length ahead, half a unit to the side, seen
// from the side the camera of a race looks from.
TEST_F(RaceGhostTest, GhostDrivesBesideTheCar)
{
    addCar();
    cActorReplayObject* ghost = showGhost(mCar->getChassisPosition().y);
    ASSERT_NE(ghost, nullptr);
    run(0.9f); // 4.5 m ahead of its start
    mWorld->updateGhostOpacity();
    const float3 pose = ghost->getPose();
    EXPECT_NEAR(pose.z, 4.5f, 0.05f);
    float px, py, pz;
    ghost->getModelNode()->getTransformComponents(&px, &py, &pz, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr);
    EXPECT_FLOAT_EQ(px, 0.5f);
    EXPECT_FLOAT_EQ(pz, pose.z);

    cVoxelVolume field(-16, -1, -16, 32, 1, 32);
    for (int z = -16; z < 16; ++z)
        for (int x = -16; x < 16; ++x)
            field.setVoxel(x, -1, z, kVoxelSolid | (((x + z) & 1) != 0 ? 0x60a0c8u : 0x6aacd2u));
    field.updateFaceFlags();
    auto ground = std::make_unique<cRenderNodeModel>(mWorld->getRenderWorld(),
                                                     mVoxels->createVoxelModel(&field, "ghost_sand", 1.0f));

    cRenderRoot& root = *cSingleton<cRenderRoot>::mSingleton;
    root.setShaderPreambles(render_test::kShadowDefines, render_test::kShadowDefines, "");
    auto pipeline = render_test::loadSkyPipeline("ghost_shot_sky.pipeline", PEXARO_DATA_DIR);
    root.update();
    {
        cRenderNodeCamera camera(mWorld->getRenderWorld(), pipeline->getHandle(),
                                 cRenderNodeCamera::kRelativeViewport | cRenderNodeCamera::kAspectFromViewport |
                                     cRenderNodeCamera::kResizePipeline);
        camera.setProjection(40.0f, 1.5f, 0.2f, 200.0f, 0, 0);
        const float3 target{0.25f, 0.9f, 2.2f};
        camera.setTransformMatrix(makeLookAtMatrix(target + float3{-9.0f, 2.4f, 0.5f}, target, float3{0, 1, 0}).m);
        float3 d{0.5f, -1.2f, -0.7f};
        const auto sun = render_test::makeSun(mWorld->getRenderWorld(), target, d * (1.0f / length(d)));
        const int w = 720, h = 480;
        const render_test::sImage shot = render_test::shootCamera(root, camera, w, h, "RaceGhost.BesideTheCar.png");
        // The ghost's body is pale blue and the sand shows through it: against the same view
        // without the ghost, its pixels turn from the sand's orange towards blue.
        ghost->setHidden(true);
        const render_test::sImage sand = render_test::shootCamera(root, camera, w, h, "");
        ghost->setHidden(false);
        const auto at = render_test::screenPoint(camera, float3{px, py + 0.1f, pz + 0.9f});
        int bluer = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
            {
                const float sx = at[0] + float(dx) / float(w), sy = at[1] + float(dy) / float(h);
                const std::array<int, 3> c = shot.at(sx, sy), behind = sand.at(sx, sy);
                bluer += c[2] - c[0] > behind[2] - behind[0] + 40 && c[0] + c[1] + c[2] > 300 ? 1 : 0;
            }
        EXPECT_GT(bluer, 200) << "the ghost's pale blue over the sand ahead of the buggy";
    }
    root.setShaderPreambles("", "", "");
    ground.reset();
    mCar.reset();
    mWorld.reset();
}

// The ghost car is seen through once, like one car: drawn with the game's own pipeline over black and
// over white at opacity a, every pixel it covers differs between the two pictures by 255 (1 - a),
// what one see-through layer lets of the background pass; where a far wheel showed through a near
// one, only 255 (1 - a)^2 would. The far wheels' hubs are checked by name too: they must be covered
// and pass once.
TEST_F(RaceGhostTest, TheGhostIsSeenThroughOnceLikeOneCar)
{
    cActorReplayObject* ghost = showGhost(1.0f);
    ASSERT_NE(ghost, nullptr);
    run(0.1f);
    cRenderRoot& root = *cSingleton<cRenderRoot>::mSingleton;
    root.update(); // the model's material loads with the next frame
    constexpr float kAlpha = 0.5f;
    ghost->setOpacity(kAlpha);

    // The game's level-0 pipeline, clearing to the colour given instead of black.
    const std::string text =
        testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/engine/horde3d/pipelines/forward.pipeline");
    const std::string black = "col_R=\"0.0\" col_G=\"0.0\" col_B=\"0.0\"";
    ASSERT_NE(text.find(black), std::string::npos);
    std::string white = text;
    const std::string& whiteText = white;
    white.replace(white.find(black), black.size(), "col_R=\"1.0\" col_G=\"1.0\" col_B=\"1.0\"");
    std::vector<render_test::sImage> shots;
    std::vector<std::array<float, 2>> farHubs;
    const int w = 480, h = 320;
    for (const std::string* pipelineText : {&text, &whiteText})
    {
        cRenderResourcePipeline pipeline(shots.empty() ? "ghost_once_black.pipeline" : "ghost_once_white.pipeline", 0);
        h3dLoadResource(pipeline.getHandle(), pipelineText->c_str(), int(pipelineText->size() + 1));
        cRenderNodeCamera camera(mWorld->getRenderWorld(), pipeline.getHandle(),
                                 cRenderNodeCamera::kRelativeViewport | cRenderNodeCamera::kAspectFromViewport |
                                     cRenderNodeCamera::kResizePipeline);
        camera.setProjection(40.0f, 1.5f, 0.2f, 200.0f, 0, 0);
        // From the race camera's side, a little above and ahead: the far wheels stand behind the near
        // ones and the body.
        const float3 target = ghost->getPose() + float3{0.5f, 0.3f, 0.0f};
        camera.setTransformMatrix(makeLookAtMatrix(target + float3{-7.0f, 1.5f, 2.0f}, target, float3{0, 1, 0}).m);
        // The far wheels' hubs (ghost.voxels: 3.6 voxels of 0.125 m below the centre, 9.6 ahead and
        // behind, the tyres 5 to 7 voxels to the right): seen through the near side of the tub.
        float gx = 0, gy = 0, gz = 0;
        ghost->getModelNode()->getTransformComponents(&gx, &gy, &gz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr);
        farHubs.clear();
        for (const float z : {9.6f, -9.6f})
            farHubs.push_back(
                render_test::screenPoint(camera, float3{gx + 6.0f * 0.125f, gy - 3.6f * 0.125f, gz + z * 0.125f}));
        shots.push_back(
            render_test::shootCamera(root, camera, w, h, shots.empty() ? "RaceGhost.SeenThroughOnce.png" : ""));
    }
    // Passing once: the ghost over white minus the ghost over black is 255 (1 - a) in every channel.
    auto once = [&](size_t i) {
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(shots[1].pixels[i + c]) - int(shots[0].pixels[i + c]) - int(255.0f * (1.0f - kAlpha))) > 3)
                return false;
        return true;
    };
    // The far wheels first, by name: a 5 x 5 patch at each hub is covered by the ghost and passes once.
    for (const std::array<float, 2>& hub : farHubs)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = int(hub[0] * float(w)) + dx, y = int(hub[1] * float(h)) + dy;
                ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < h);
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
                EXPECT_GT(shots[0].pixels[i] + shots[0].pixels[i + 1] + shots[0].pixels[i + 2], 12) << x << ", " << y;
                EXPECT_TRUE(once(i)) << "a far wheel shows through the near side at " << x << ", " << y;
            }
    int covered = 0, doubled = 0;
    for (size_t i = 0; i + 3 < shots[0].pixels.size(); i += 4)
    {
        int over = 0;
        for (size_t c = 0; c < 3; ++c)
            over += shots[0].pixels[i + c];
        if (over < 12)
            continue; // the black background
        ++covered;
        doubled += once(i) ? 0 : 1;
    }
    EXPECT_GT(covered, 2000) << "the ghost fills a good part of the picture";
    EXPECT_EQ(doubled, 0) << "of " << covered << " pixels, these let the background through other than once";
}

} // namespace
