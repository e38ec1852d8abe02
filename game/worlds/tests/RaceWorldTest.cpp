#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/LevelActors.h"
#include "game/actors/Pickups.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/worlds/cGameWorldRUX.h"
#include "game/worlds/tests/RaceDriver.h"
#include "game/worlds/tests/RaceTestSupport.h"
#include "testing/GuiDriver.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

using race_test::cTestRace;
using race_test::RaceWorldTest;

// Haystack Hills places its gates at 25 m and 975 m: they are the start and the finish (the finish
// gate's node lies beyond the nodes made at start, so it is found among the level's nodes), and no
// gate models are added; road blocks stand at 18 and 8.25 m before the end; the car waits with its
// chassis centre half its length behind the start; the nodes up to the first one beyond 200 m (the
// coin arc at 203) exist, none further; the picture shows the car at the start.
TEST_F(RaceWorldTest, HaystackHillsStart)
{
    cTestRace& race = startHaystackHills();
    const float length = race.getTrackLength();
    EXPECT_FLOAT_EQ(length, 1000.0f);
    EXPECT_EQ(race.getStartPosition().z, 25.0f);
    EXPECT_NEAR(race.getStartPosition().y, race.getGroundHeight(25.0f), 0.01f);
    EXPECT_EQ(race.getFinishPosition().z, 975.0f);
    EXPECT_TRUE(meshActors("models/test/gate.h3d").empty());

    const std::vector<cActorMesh*> blocks = meshActors("models/objects/road_closed.h3d");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FLOAT_EQ(blocks[0]->getPosition().z, 18.0f);
    EXPECT_FLOAT_EQ(blocks[0]->getPosition().y, race.getGroundHeight(13.0f));
    EXPECT_FLOAT_EQ(blocks[1]->getPosition().z, 991.75f);

    cActorVoxelVehicle* car = race.getCar();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->mDetailLevel, 2);
    EXPECT_EQ(race.getNextGroundSegment(), 3);
    EXPECT_EQ(race.getFirstGroundSegment(), 0);
    // The chassis body reports its new place after a step; it waits with its wheels locked.
    frames(1);
    const float3 chassis = car->getChassisPosition();
    EXPECT_NEAR(chassis.x, 0.0f, 1e-3f);
    EXPECT_NEAR(chassis.z, 25.0f - 0.5f * car->mChassisSize.z, 0.01f);
    EXPECT_NEAR(race.getCarDistance(), 0.0f, 0.01f);

    const auto& stream = race.getNodeStream();
    ASSERT_GT(stream.size(), 9u);
    for (size_t i = 1; i < stream.size(); ++i)
        EXPECT_LE(stream[i - 1].second, stream[i].second);
    ASSERT_GE(race.getLastLoadedNode(), 0);
    EXPECT_FLOAT_EQ(stream[size_t(race.getLastLoadedNode())].second, 203.0f);
    for (size_t i = 0; i < stream.size(); ++i)
        EXPECT_EQ(created(stream[i].first), int32_t(i) <= race.getLastLoadedNode()) << "node at " << stream[i].second;

    // The HUD root and the 3D view are in the GUI, the view under it.
    EXPECT_NE(race.getHudRoot()->getParent(), nullptr);
    EXPECT_NE(race.getViewport()->getParent(), nullptr);
    EXPECT_EQ(race.getHudRoot()->getBaseVirtualSize().x, 960.0f);

    frames(30);
    const render_test::sImage shot = render_test::shootCamera(*cSingleton<cRenderRoot>::mSingleton, *race.getCamera(),
                                                              960, 640, "RaceWorldTest.HaystackHillsStart.png");
    // The car body covers the point where the chassis projects; the sky above it is far lighter.
    float sx = 0, sy = 0;
    ASSERT_TRUE(race.getCamera()->worldToScreen(car->getChassisPosition(), sx, sy));
    EXPECT_GT(sx, 0.2f);
    EXPECT_LT(sx, 0.8f);
    EXPECT_LT(shot.brightness(sx, sy), shot.brightness(sx, 0.95f));
}

// As the car moves along, one node and one ground segment come in per frame when they are less
// than 100 m ahead of the chassis; nodes go 75 m and segments 100 m behind it.
TEST_F(RaceWorldTest, StreamsNodesAndGroundAlongTheTrack)
{
    cTestRace& race = startHaystackHills();
    const auto& stream = race.getNodeStream();
    const cLevelComponent_Heightmap* ground = race.getHeightmap();
    ASSERT_NE(ground, nullptr);
    for (float z = 40.0f; z < 900.0f; z += 20.0f)
    {
        moveCarTo(z);
        for (int frame = 0; frame < 40; ++frame)
        {
            const int32_t last = race.getLastLoadedNode();
            const int32_t first = race.getFirstLoadedNode();
            const int32_t next = race.getNextGroundSegment();
            const int32_t shown = race.getFirstGroundSegment();
            frames(1);
            ASSERT_LE(race.getLastLoadedNode() - last, 1);
            ASSERT_LE(race.getFirstLoadedNode() - first, 1);
            ASSERT_LE(race.getNextGroundSegment() - next, 1);
            ASSERT_LE(race.getFirstGroundSegment() - shown, 1);
        }
        const float zc = race.getCar()->getChassisPosition().z;
        for (size_t i = 0; i < stream.size(); ++i)
        {
            const float d = stream[i].second;
            if (d < zc + 100.0f && d >= zc - 75.0f)
                EXPECT_TRUE(created(stream[i].first)) << "node at " << d << " with the car at " << zc;
            if (d < zc - 75.0f)
                EXPECT_FALSE(created(stream[i].first)) << "node at " << d << " with the car at " << zc;
            if (d > zc + 100.0f && d > 203.0f && int32_t(i) > race.getLastLoadedNode())
                EXPECT_FALSE(created(stream[i].first));
        }
        for (size_t i = 0; i < ground->getSegmentCount(); ++i)
        {
            const float start = ground->getSegment(i).start;
            if (start < zc - 100.0f && int32_t(i) < race.getFirstGroundSegment())
                EXPECT_EQ(ground->getSegment(i).node, nullptr) << "segment at " << start;
            if (start < zc + 100.0f && start >= zc - 100.0f)
                EXPECT_NE(ground->getSegment(i).node, nullptr) << "segment at " << start << " with the car at " << zc;
        }
    }
}

// Heights between samples are linear, clamped before the first and beyond the last; a 40 m track
// (shorter than 50 m) without gates still ends 25 m and 8.25 m before its end, and the back wall keeps 30 m
// behind the farthest point.
TEST_F(RaceWorldTest, ShortTrackFromAProfile)
{
    // Samples every 4 m: 0, 2, 6, 6, ... (ten samples: 40 m).
    std::vector<float> profile = {0.0f, 2.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f};
    cTestRace& race = startRace(new cTestRace("", profile, 4.0f));
    EXPECT_FLOAT_EQ(race.getTrackLength(), 40.0f);
    struct
    {
        float z, height;
    } const heights[] = {{-3.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 1.0f}, {5.0f, 3.0f}, {7.0f, 5.0f}, {100.0f, 6.0f}};
    for (const auto& h : heights)
        EXPECT_FLOAT_EQ(race.getGroundHeight(h.z), h.height) << "at " << h.z;

    // Without gates: gate models at the start + 2 m (turned half a turn) and at the finish, 25 m
    // before the end.
    EXPECT_FLOAT_EQ(race.getFinishPosition().z, 15.0f);
    const std::vector<cActorMesh*> gates = meshActors("models/test/gate.h3d");
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_FLOAT_EQ(gates[0]->getPosition().z, 27.0f);
    EXPECT_NEAR(gates[0]->getOrientation().y, std::sin(3.14f / 2.0f), 1e-5f);
    EXPECT_FLOAT_EQ(gates[1]->getPosition().z, 15.0f);
    EXPECT_FLOAT_EQ(gates[1]->getPosition().y, 6.0f);
    const std::vector<cActorMesh*> blocks = meshActors("models/objects/road_closed.h3d");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FLOAT_EQ(blocks[1]->getPosition().z, 31.75f);
    EXPECT_FLOAT_EQ(blocks[1]->getPosition().y, 6.0f);
    EXPECT_FLOAT_EQ(race.getBoundsMax().z, 40.0f);
    EXPECT_FLOAT_EQ(race.getBoundsMin().y, 0.0f);
    EXPECT_FLOAT_EQ(race.getBoundsMax().y, 6.0f);

    // The back wall stays at the origin until the farthest point passes 30 m.
    BulletRigidBody* wall = race.getBackWallBody();
    ASSERT_NE(wall, nullptr);
    race.setFarthest(25.0f);
    race.updateBackWall();
    EXPECT_FLOAT_EQ(float(wall->getCenterOfMassTransform().getOrigin().z()), 0.0f);
    race.setFarthest(35.0f);
    race.updateBackWall();
    const btVector3 at = wall->getCenterOfMassTransform().getOrigin();
    EXPECT_FLOAT_EQ(float(at.z()), 5.0f);
    EXPECT_FLOAT_EQ(float(at.y()), 3.0f + 15.0f);
    EXPECT_FLOAT_EQ(float(at.x()), 0.0f);
}

// The camera turns ahead with speed but never beyond 20 degrees, and toward -11 degrees in the
// last 25 m of the track.
TEST_F(RaceWorldTest, CameraYawLimits)
{
    cTestRace& race = startHaystackHills();
    BulletRigidBody* chassis = race.getCar()->getCarModel()->getChassis();
    float highest = -100.0f;
    for (int frame = 0; frame < 900; ++frame)
    {
        chassis->setLinearVelocity(btVector3(0.0f, 0.0f, 40.0f));
        race.updateCameraAndStreaming(1.0f / 60.0f);
        highest = std::max(highest, race.getCameraYaw());
    }
    EXPECT_FLOAT_EQ(race.yawTarget(), 20.0f);
    EXPECT_LE(highest, 20.0f);
    EXPECT_GT(highest, 19.5f);
    // The side distance followed -9 - 0.8 x 40.
    EXPECT_NEAR(race.getCameraSideDistance(), -41.0f, 0.5f);

    // The chassis 15 m before the end, still fast; the camera was turned by the speed.
    const float z = race.getTrackLength() - 15.0f;
    chassis->setTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, race.getGroundHeight(z) + 1.0f, z)));
    for (int frame = 0; frame < 900; ++frame)
    {
        chassis->setLinearVelocity(btVector3(0.0f, 0.0f, 40.0f));
        race.updateCameraAndStreaming(1.0f / 60.0f);
        EXPECT_LE(race.getCameraYaw(), 20.0f);
    }
    ASSERT_GT(race.getCarFront(), race.getTrackLength() - 25.0f);
    EXPECT_FLOAT_EQ(race.yawTarget(), -11.0f);
    EXPECT_NEAR(race.getCameraYaw(), -11.0f, 0.11f);
    EXPECT_NEAR(race.getCameraSideDistance(), -6.0f, 0.11f);
}

// The race with its camera shake opened up.
class cShakenRace : public cTestRace
{
public:
    using cGameWorldRUX::mShakeAmplitude;
    using cGameWorldRUX::mShakeDecay;
    using cTestRace::cTestRace;
};

// The camera beside the car, frame by frame from its first side distance -8 and yaw -10: each
// moves toward its target by (target - current) x dt unless it is within 0.1 of it; the side target
// is -9 - 0.8 |vz|, the yaw target 2.5 |vz| - 10, at most 20. The listener and the driver's gaze are
// at (side, y + 3, z + 1.5) of the chassis, the camera node 0.8 lower, turned by -90 - yaw degrees
// about y: it looks along (cos yaw, 0, sin yaw), across the track and ahead by the yaw. A shake
// moves the eye by exactly its amplitude, which falls by the decay per second until it is spent.
TEST_F(RaceWorldTest, TheCameraFollowsTheCarFromTheSide)
{
    cShakenRace& race = startRace(new cShakenRace("", std::vector<float>(64, 0.0f), 4.0f));
    cActorVoxelVehicle* car = race.getCar();
    ASSERT_NE(car, nullptr);
    BulletRigidBody* chassis = car->getCarModel()->getChassis();
    const auto column = [&](int c) {
        const float* relative = nullptr;
        race.getCamera()->getTransformMatrices(&relative, nullptr);
        return float3{relative[c * 4], relative[c * 4 + 1], relative[c * 4 + 2]};
    };
    const auto expectNear = [](const float3& got, const float3& want, float eps, const char* what) {
        EXPECT_NEAR(got.x, want.x, eps) << what;
        EXPECT_NEAR(got.y, want.y, eps) << what;
        EXPECT_NEAR(got.z, want.z, eps) << what;
    };
    // One frame: the chassis' speed along the track, the frame time, the side distance and yaw after it.
    struct
    {
        float vz, dt, side, yaw;
    } const steps[] = {
        {0.03f, 0.1f, -8.1024f, -10.0f},     // yaw target -9.925 is within 0.1: the yaw stays
        {10.0f, 0.1f, -8.99216f, -7.5f},     // targets -17 and 15
        {-4.0f, 0.5f, -10.59608f, -3.75f},   // backwards counts by its size: -12.2 and 0
        {40.0f, 0.25f, -18.19706f, 2.1875f}, // the yaw target stops at 20
    };
    for (const auto& f : steps)
    {
        SCOPED_TRACE("vz " + std::to_string(f.vz));
        chassis->setLinearVelocity(btVector3(0.0f, 0.0f, f.vz));
        const float3 at = car->getChassisPosition();
        race.updateCameraAndStreaming(f.dt);
        EXPECT_NEAR(race.getCameraSideDistance(), f.side, 1e-4f);
        EXPECT_NEAR(race.getCameraYaw(), f.yaw, 1e-4f);
        const float3 ear{f.side, at.y + 3.0f, at.z + 1.5f};
        expectNear(race.getViewerPosition(), ear, 1e-3f, "listener");
        expectNear(car->mLookTarget, ear, 1e-3f, "driver's gaze");
        expectNear(column(3), ear - float3{0.0f, 0.8f, 0.0f}, 1e-3f, "camera node");
        const float yaw = f.yaw * 3.14159265f / 180.0f;
        // The camera looks along its -z axis.
        expectNear(column(2), float3{-std::cos(yaw), 0.0f, -std::sin(yaw)}, 1e-4f, "view direction");
        expectNear(column(1), float3{0.0f, 1.0f, 0.0f}, 1e-4f, "up");
    }

    // A crash's shake: amplitude 1 falling by 6 per second, at 20 frames a second.
    race.mShakeAmplitude = 1.0f;
    race.mShakeDecay = 6.0f;
    for (const float amplitude : {1.0f, 0.7f, 0.4f, 0.1f, 0.0f, 0.0f})
    {
        SCOPED_TRACE("amplitude " + std::to_string(amplitude));
        chassis->setLinearVelocity(btVector3(0.0f, 0.0f, 40.0f));
        const float3 at = car->getChassisPosition();
        race.updateCameraAndStreaming(0.05f);
        const float3 steady{race.getCameraSideDistance(), at.y + 3.0f, at.z + 1.5f};
        EXPECT_NEAR(length(race.getViewerPosition() - steady), amplitude, 1e-4f);
        expectNear(column(3), race.getViewerPosition() - float3{0.0f, 0.8f, 0.0f}, 1e-3f, "camera node");
    }
}

// The lift is the car's mass times the force as an impulse: the chassis gains `force` m/s upward,
// but only while its z extent overlaps the range.
TEST_F(RaceWorldTest, LiftImpulseIsMassTimesForce)
{
    cTestRace& race = startHaystackHills();
    BulletRigidBody* chassis = race.getCar()->getCarModel()->getChassis();
    const float z = float(chassis->getCenterOfMassTransform().getOrigin().z());
    const float half = 0.5f * race.getCar()->mChassisSize.z;
    struct
    {
        float zMin, zMax, expected;
    } const cases[] = {
        {z - 1.0f, z + 1.0f, 3.0f},         // around the centre
        {z + half - 0.1f, z + 10.0f, 3.0f}, // touching the front
        {z + half + 0.1f, z + 10.0f, 0.0f}, // just ahead of it
        {z - 10.0f, z - half - 0.1f, 0.0f}, // just behind it
    };
    for (const auto& c : cases)
    {
        chassis->stop();
        race.applyLiftImpulse(0.0f, 0.0f, 0.0f, 3.0f, c.zMin, c.zMax);
        EXPECT_NEAR(float(chassis->getLinearVelocity().y()), c.expected, 1e-4f) << c.zMin << " .. " << c.zMax;
    }
}

// The best distance is kept as the float it was, only when it beats the stored one, and only for a
// track with a record.
TEST_F(RaceWorldTest, BestDistanceStoredAsFloat)
{
    cTestRace& race = startRace(new cTestRace("", std::vector<float>(64, 0.0f), 1.0f));
    EXPECT_EQ(race.getBestDistance(), 0.0f);
    EXPECT_TRUE(race.storeBestDistance(123.456f));
    EXPECT_EQ(race.getBestDistance(), 123.456f);
    EXPECT_FALSE(race.storeBestDistance(100.0f));
    EXPECT_FALSE(race.storeBestDistance(123.456f));
    EXPECT_EQ(race.getBestDistance(), 123.456f);
    mUserData.reset();
    mUserData = std::make_unique<cUserData>(); // no track has a record
    EXPECT_FALSE(race.storeBestDistance(500.0f));
    EXPECT_EQ(race.getBestDistance(), 0.0f);
}

} // namespace

namespace
{

// A flat 256 m track with chests at 60, 120 and 230 m and a coin at 80 m, placed out of order from
// templates given to the winter package (a green race reads only "main" and "green").
class cChestRace : public cTestRace
{
public:
    cChestRace() : cTestRace("", std::vector<float>(64, 0.0f), 4.0f) {}
    void loadLevel() override
    {
        cTestRace::loadLevel();
        const std::string text = R"({"node_templates": {"test": {
            "chest": {"type": "actor", "class": "cActorIgnot", "RenderModelFilename": "models/Resources/cash.h3d",
                      "PhysicsFilename": "models/Resources/ignot.xml", "Type": "5"},
            "coin": {"type": "actor", "class": "cActorIgnot", "RenderModelFilename": "models/Resources/coin_bronze.h3d",
                     "PhysicsFilename": "models/Resources/ignot.xml", "Type": "0"}}}})";
        cNodeTemplatePackage* package = findNodeTemplatePackage("winter");
        ASSERT_NE(package, nullptr);
        package->loadFromText(std::vector<char>(text.begin(), text.end()), "test");
        const std::pair<const char*, float> placements[] = {
            {"chest", 230.0f}, {"chest", 60.0f}, {"coin", 80.0f}, {"chest", 120.0f}};
        for (const auto& [name, z] : placements)
        {
            const cNodeTemplate* made = package->findTemplate(name);
            ASSERT_NE(made, nullptr) << name;
            ASSERT_NE(mLevel->addNode(uint32_t(made->getId()), float3{0.0f, 1.0f, z}), nullptr) << name;
        }
    }
    cWidget* progressBar() const { return mProgressContainer; }
    // The chest actor lying at z, null when there is none in the world.
    cActorIgnot* chestAt(float z) const
    {
        for (size_t i = 0; i < getActorCount(); ++i)
            if (auto* chest = dynamic_cast<cActorIgnot*>(getActor(i)))
                if (chest->getType() == cActorIgnot::Chest && chest->getPosition().z == z &&
                    chest->getState() == cActor::eState::InWorld)
                    return chest;
        return nullptr;
    }
};

} // namespace

// Chests get markers on the progress bar in the order they lie along the track (the coin between
// them none), tagged 100 + their index, the index each chest takes as it enters the race; a chest
// opened in an earlier run shows the cash picture. A marker starts 16 units left of its chest's point
// of the bar, like the bar's other markers. Touching a chest takes its marker away; a restart
// puts the markers back, and a chest the run picked but did not finish stays a chest.
TEST_F(RaceWorldTest, ChestMarkersOnTheProgressBar)
{
    mUserData->setTrackChestCollected(1, 1);
    cChestRace& race = startRace(new cChestRace());
    ASSERT_FLOAT_EQ(race.getTrackLength(), 256.0f);
    ASSERT_NE(race.progressBar(), nullptr);
    const float left = race.hudLeft(), width = race.hudRight() - race.hudLeft();

    struct sMarker
    {
        float z;
        const char* picture;
    };
    auto expectMarkers = [&](const std::vector<sMarker>& expected, const char* when) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const int32_t tag = 100 + int32_t(i);
            auto* marker = dynamic_cast<cSprite*>(race.progressBar()->getChildByTag(tag));
            if (expected[i].picture == nullptr)
            {
                EXPECT_EQ(marker, nullptr) << tag;
                continue;
            }
            ASSERT_NE(marker, nullptr) << tag;
            ASSERT_NE(marker->getImage(), nullptr) << tag;
            EXPECT_EQ(marker->getImage()->getName(), expected[i].picture) << tag;
            // The bar's point of the chest, worked out from the track (256 m long); the marker
            // starts 16 units left of it, as the car and trophy markers do, so that the chest
            // picture (32 wide) stands centred on it.
            const float point = left + width * expected[i].z / 256.0f;
            const sGuiVec2 lowLeft = marker->getPosition() - marker->getAnchorOffset();
            EXPECT_NEAR(lowLeft.x, point - 16.0f, 0.5f) << tag;
            EXPECT_NEAR(lowLeft.y + 0.5f * marker->getContentSize().y, race.hudTop() - 16.0f, 0.5f) << tag;
            cActorIgnot* chest = race.chestAt(expected[i].z);
            ASSERT_NE(chest, nullptr) << tag;
            EXPECT_EQ(chest->getChestSlot(), int32_t(i)) << tag;
        }
        EXPECT_EQ(race.progressBar()->getChildByTag(100 + int32_t(expected.size())), nullptr);
    };
    const char* chest = "images/minimap_chest.png";
    const char* cash = "images/minimap_cash.png";
    expectMarkers({{60.0f, chest}, {120.0f, cash}, {230.0f, chest}}, "at the start");

    // Chest 1 was opened before: 15 x 1 + 25 x 1 + 25 coins at once. Chest 0 waits for the end.
    race.onActorContact(race.chestAt(120.0f), race.getCar());
    race.onActorContact(race.chestAt(60.0f), race.getCar());
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), 65u);
    expectMarkers({{60.0f, nullptr}, {120.0f, nullptr}, {230.0f, chest}}, "after touching two");

    race.restart();
    expectMarkers({{60.0f, chest}, {120.0f, cash}, {230.0f, chest}}, "after a restart");

    // A run that ends with chest 0 picked marks it found.
    race.onActorContact(race.chestAt(60.0f), race.getCar());
    race.commitCollectedChests();
    race.restart();
    expectMarkers({{60.0f, cash}, {120.0f, cash}, {230.0f, chest}}, "after a run that kept chest 0");
}

// An engine upgrade bought in the upgrade window shows in the next race: on a ramp climbing 1 m in
// 5, the gas held for 5 s from the start, the car one engine level up (torque x 1.125 of 1 .. 1.5
// over five levels) gets farther up and is faster at the end than the same car before the
// purchase, which took exactly the price the window asked.
TEST_F(RaceWorldTest, AnEngineUpgradeBoughtClimbsBetterInTheNextRace)
{
    cSingleton<cGuiManager>::mSingleton->setScreenSize({960.0f, 640.0f}, nullptr, 160);
    mUserData->addVehicle(0);
    const int32_t car = mUserData->addCar(0, eCarKind::Stock);
    mUserData->setCurrentCar(car);
    std::vector<float> profile(300, 0.0f);
    for (size_t z = 30; z < profile.size(); ++z)
        profile[z] = 0.2f * float(z - 30);
    struct sClimb
    {
        float front = 0.0f, speed = 0.0f;
    };
    auto climb = [&]() {
        cTestRace& race = startRace(new cTestRace("", profile));
        race_test::cScriptedDriver driver(race);
        for (int frame = 0; frame < 5 * 60; ++frame)
        {
            driver.drive();
            race.update(1.0f / 60.0f);
        }
        EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseRacing) << "no crash";
        const sClimb result{race.getCarFront(), float(race.getCar()->getCarModel()->getLinearVelocity().length())};
        mRace.reset();
        return result;
    };
    const sClimb before = climb();
    ASSERT_GT(before.front, 40.0f) << "on the ramp";

    const int32_t price = mUserData->getUpgradePrice(eUpgradeType::Engine, 0);
    mUserData->addCurrency(eCurrency::Coins, price);
    testing_support::GuiDriver gui(*cSingleton<cGuiManager>::mSingleton);
    auto* window = new cCarUpgradeWindow(nullptr, 1);
    gui.root()->addChild(window, 5);
    gui.tapWidget(window->getChildByTag(eUpgradeType::Engine));
    gui.advance(0.05f);
    cMessageBox* box = gui.find<cMessageBox>();
    ASSERT_NE(box, nullptr);
    gui.tapWidget(box->getPopup()->getChildByTag(eUpgradeType::Engine + 1));
    gui.advance(0.05f);
    EXPECT_EQ(mUserData->getCarUpgradeLevel(car, eUpgradeType::Engine), 1);
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), 0u);
    gui.tapWidget(window->getOwnPanel()->getChildByTag(cTopInfoPanel::kBackTag));
    gui.advance(0.1f);

    const sClimb after = climb();
    EXPECT_GT(after.front, before.front * 1.03f) << "before " << before.front << " m";
    EXPECT_GT(after.speed, before.speed * 1.03f) << "before " << before.speed << " m/s";
}
