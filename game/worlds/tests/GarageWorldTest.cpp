#include "engine/gui/cDockLayout.h"
#include "engine/gui/cViewport3D.h"
#include "engine/platform/shell/sInputEvent.h"
#include "engine/render/cRenderNode.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/tests/FarmTestSupport.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using farm_test::FarmWorldTest;
using farm_test::touch;
using Type = Tesk::eGuiEventType;

constexpr float kPi = 3.14159265358979f;
// The overview's field of view on the 960 x 640 GUI: 640 x 59 / 960.
constexpr float kWidestFov = 640.0f * 59.0f / 960.0f;

// Where an orbit pose puts the eye: the target, then the distance turned down by the pitch and about
// the vertical by the yaw (makeOrbitMatrix's translate(target) rotY(-yaw) rotX(-pitch) (0, 0, d)).
Tesk::float3 orbitEye(const Tesk::float3& target, float distance, float yaw, float pitch)
{
    const float p = pitch * kPi / 180.0f, y = yaw * kPi / 180.0f;
    return {target.x - distance * std::cos(p) * std::sin(y), target.y + distance * std::sin(p),
            target.z + distance * std::cos(p) * std::cos(y)};
}

void expectNear(const Tesk::float3& a, const Tesk::float3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Counts an event of the farm.
struct Counter : Tesk::cWeakPtrBase
{
    int count = 0;
    void onEvent() { ++count; }
    void listen(IGarageHub::tEvent& event)
    {
        event.addListener(fastdelegate::MakeDelegate(this, &Counter::onEvent), this);
    }
};

// --- construction ---

TEST_F(FarmWorldTest, BuildsTheFarmBehindTheWindowsAtEachDetail)
{
    for (int32_t detail : {0, 1, 2})
    {
        SCOPED_TRACE(detail);
        cGameWorldGarage& world = makeWorld(detail);
        // Ground, hills and farmhouse.
        EXPECT_EQ(world.getFarmObjects().size(), 3u);
        // The sun from the "garage" environment only at the highest detail, and its shadow's receiver.
        EXPECT_EQ(world.getSunLight() != nullptr, detail == 2);
        ASSERT_EQ(world.getShadowReceiver() != nullptr, detail == 2);
        if (detail == 2)
        {
            float x = 0, y = 0, z = 0;
            world.getShadowReceiver()->getTransform(&x, &y, &z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            expectNear({x, y, z}, {1.9f, 0.01f, 4.836f});
        }
        // The view under every window, taking the touches nothing above takes.
        Tesk::cWidget* root = cSingleton<Tesk::cGuiManager>::mSingleton->getRootWidget();
        ASSERT_NE(world.getViewport(), nullptr);
        EXPECT_EQ(world.getViewport()->getParent(), root);
        EXPECT_EQ(world.getViewport()->getZ(), 0);
        EXPECT_TRUE(world.getViewport()->getActive());
        EXPECT_EQ(world.getMeasuringLayout()->getZ(), 5);
        EXPECT_TRUE(world.getMeasuringLayout()->getUseSafeArea());
        EXPECT_EQ(world.getEffectsLayout()->getZ(), 1);
        EXPECT_FALSE(world.getEffectsLayout()->getUseSafeArea());
        // The editor's cursor exists, hidden.
        ASSERT_NE(world.getCursorBox(), nullptr);
        // The avatar on the table's last cell, marked in the grid; the new player's buggy on the spot.
        ASSERT_NE(world.getAvatar(), nullptr);
        EXPECT_EQ(world.getOccupancy()[15][14], -1);
        ASSERT_NE(world.getCarActor(), nullptr);
        EXPECT_EQ(world.getShownVehicleId(), 0);
        EXPECT_EQ(world.getFocusSpot(), -1);
        EXPECT_TRUE(world.areHotSpotsEnabled());
    }
    // The world takes its view and layouts out of the GUI with it.
    Tesk::cSmartPtr<Tesk::cWidget> view(mWorld->getViewport());
    Tesk::cSmartPtr<Tesk::cWidget> effects(mWorld->getEffectsLayout());
    mWorld.reset();
    EXPECT_EQ(view->getParent(), nullptr);
    EXPECT_EQ(effects->getParent(), nullptr);
}

TEST_F(FarmWorldTest, TheOverviewCameraStandsWhereItsOrbitSays)
{
    cGameWorldGarage& world = makeWorld();
    const sCameraPose& pose = world.getCameraBlender().getCurrent();
    EXPECT_EQ(pose.mode, sCameraPose::kOrbit);
    EXPECT_NEAR(pose.fov, kWidestFov, 1e-4f);
    expectNear(world.getCameraPosition(), orbitEye(cGameWorldGarage::kOverviewTarget, 39.615f, 130.0f, 18.4f), 1e-2f);
    // From the south-west corner: every hot spot of the farm is in front of it and on the screen.
    for (const cGameWorldGarage::sHotSpot& spot : cGameWorldGarage::kHotSpots)
    {
        const Tesk::sGuiVec2 p = onScreen(spot.centre);
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, 960.0f);
        EXPECT_GT(p.y, 0.0f);
        EXPECT_LT(p.y, 640.0f);
    }
}

TEST_F(FarmWorldTest, TheFirstVisitOfTheRunStartsCloseByTheAvatarAndLaterOnesOnTheOverview)
{
    cGameWorldGarage::firstVisitStage() = 0;
    makeWorld();
    EXPECT_EQ(cGameWorldGarage::firstVisitStage(), 1);
    frames(3);
    const sCameraPose& intro = mWorld->getCameraBlender().getCurrent();
    expectNear(intro.position, {6.84f, 0.9f, -5.415f});
    EXPECT_FLOAT_EQ(intro.distance, 2.0f);
    EXPECT_FLOAT_EQ(intro.yaw, 110.0f);
    EXPECT_FLOAT_EQ(intro.fov, 60.0f);
    // The main menu's reset waits until the garage window has let the avatar walk.
    mWorld->resetCameraAfterFirstVisit();
    EXPECT_FLOAT_EQ(mWorld->getCameraBlender().getCurrent().distance, 2.0f);

    // A rebuild keeps the stage and starts on the overview.
    makeWorld();
    EXPECT_EQ(cGameWorldGarage::firstVisitStage(), 1);
    EXPECT_FLOAT_EQ(mWorld->getCameraBlender().getCurrent().distance, 39.615f);
    mWorld->setFirstVisitStage(2);
    mWorld->focusSpot(cGameWorldGarage::kSpotTrackBoard, true);
    mWorld->resetCameraAfterFirstVisit();
    EXPECT_EQ(mWorld->getFocusSpot(), -1);
}

// The walk map baked with the farm's models: 31 x 31 cells listed (cell 31 has no block), the
// buildings, the pond and the board blocked, every cell the farm puts an animal or the avatar on free.
TEST_F(FarmWorldTest, TheWalkMapMatchesTheFarmsModels)
{
    cGameWorldGarage& world = makeWorld();
    EXPECT_EQ(world.getCells().size(), 32u * 32u);
    const auto blockedAt = [&world](const Tesk::float3& p) {
        int32_t x = -1, y = -1;
        world.findWalkCellAt(p, x, y);
        EXPECT_GE(x, 0) << p.x << ", " << p.z;
        for (const sGarageCell& cell : world.getCells())
            if (cell.cellX == x && cell.cellY == y)
                return cell.blocked != 0;
        return false;
    };
    EXPECT_TRUE(blockedAt({16.5f, 0, -3.0f})) << "the farmhouse";
    EXPECT_TRUE(blockedAt({-14.0f, 0, -14.0f})) << "the pond";
    EXPECT_TRUE(blockedAt({12.2f, 0, -15.4f})) << "the track board";
    EXPECT_TRUE(blockedAt({-20.0f, 0, -19.0f})) << "the west fence";
    EXPECT_FALSE(blockedAt(cGameWorldGarage::kAvatarSpot));
    EXPECT_FALSE(blockedAt(cGameWorldGarage::kCarWalkTarget));
    for (const auto& pair : cGameWorldGarage::kCellPairs)
        if (pair[0] != 0 || pair[1] != 0)
            EXPECT_FALSE(blockedAt(garageCellCentre(float(pair[0]), float(pair[1]), 0.0f)))
                << pair[0] << ", " << pair[1];
}

// --- spots and their presets ---

TEST_F(FarmWorldTest, EachSpotGlidesToItsPresetAndOpensItsWindow)
{
    const struct
    {
        int32_t spot;
        const char* window; // null: none
        int parameter;
        Tesk::float3 target;
        float distance, yaw, pitch, fov, seconds;
    } cases[] = {
        {1, "carselect", 0, {1.9f, 1.0f, 4.836f}, 6, 135, 18, 60, 1},
        {2, "mapselect", 0, {10.83f, 1.14f, -14.535f}, 10, 110, 14, 60, 1},
        {3, nullptr, 0, {1.9f, 1.0f, 4.836f}, 5, 135, 18, 60, 0.5f},
        {4, "customizeplayer", 0, {7.98f, 0.9f, -6.555f}, 2, 110, 14, 60, 1},
        {6, "protrackselect", 0, {-8.55f, 1.14f, 9.12f}, 10, 160, 14, 60, 1},
        {0, nullptr, 0, {3.135f, 0.0f, -1.824f}, 39.615f, 130, 18.4f, kWidestFov, 1},
    };
    cGameWorldGarage& world = makeWorld();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.spot);
        mDock.opened.clear();
        world.focusSpot(c.spot, true);
        EXPECT_EQ(world.getFocusSpot(), c.spot);
        if (c.window)
        {
            ASSERT_EQ(mDock.opened.size(), 1u);
            EXPECT_EQ(mDock.opened[0].first, c.window);
            EXPECT_EQ(mDock.opened[0].second, c.parameter);
        }
        else
            EXPECT_TRUE(mDock.opened.empty());
        EXPECT_FLOAT_EQ(world.getCameraBlender().getDuration(), c.seconds);
        frames(1, c.seconds);
        const sCameraPose& pose = world.getCameraBlender().getCurrent();
        expectNear(pose.position, c.target);
        EXPECT_NEAR(pose.distance, c.distance, 1e-4f);
        EXPECT_NEAR(pose.yaw, c.yaw, 1e-3f);
        EXPECT_NEAR(pose.pitch, c.pitch, 1e-4f);
        EXPECT_NEAR(pose.fov, c.fov, 1e-4f);
    }
    // The wardrobe shows the avatar close up; car select opened from a window asks to build at once.
    world.focusSpot(cGameWorldGarage::kSpotAvatar, false);
    EXPECT_EQ(world.getShownVehicleId(), cGameWorldGarage::kAvatarCloseUp);
    mDock.opened.clear();
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, false);
    ASSERT_EQ(mDock.opened.size(), 1u);
    EXPECT_EQ(mDock.opened[0].second, 1);
}

TEST_F(FarmWorldTest, FocusingTheSpotInFocusChangesNothing)
{
    cGameWorldGarage& world = makeWorld();
    world.focusSpot(cGameWorldGarage::kSpotTrackBoard, true);
    frames(30);
    const float elapsed = world.getCameraBlender().getElapsed();
    mDock.opened.clear();
    world.focusSpot(cGameWorldGarage::kSpotTrackBoard, true);
    EXPECT_TRUE(mDock.opened.empty());
    EXPECT_FLOAT_EQ(world.getCameraBlender().getElapsed(), elapsed) << "the glide started again";
}

TEST_F(FarmWorldTest, ResetViewTellsTheViewIsReadyAfterItsGlide)
{
    cGameWorldGarage& world = makeWorld();
    Counter ready;
    ready.listen(world.getViewReadyEvent());
    world.focusSpot(cGameWorldGarage::kSpotAvatar, true);
    frames(10, 0.1f);
    world.resetView(true);
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().fov, 60.0f) << "the glide back has just begun";
    // The world's queue runs on frames of at most 0.1 s.
    frames(9, 0.1f);
    EXPECT_EQ(ready.count, 0);
    frames(2, 0.1f);
    EXPECT_EQ(ready.count, 1);
    EXPECT_NEAR(world.getCameraBlender().getCurrent().fov, kWidestFov, 1e-4f);
    frames(20, 0.1f);
    EXPECT_EQ(ready.count, 1) << "once";
    world.resetView(false);
    frames(1, 0.02f);
    EXPECT_EQ(ready.count, 2);
}

// --- the camera's inertia and sway ---

TEST_F(FarmWorldTest, TheSettledCameraAndTheCarSpinOutBy50DegreesASecond)
{
    cGameWorldGarage& world = makeWorld();
    frames(1);
    const float yaw = world.getCameraBlender().getCurrent().yaw;
    world.setCameraYawVelocity(100.0f);
    world.setCarYawVelocity(-30.0f);
    world.setCarYaw(190.0f);
    frames(1, 0.1f);
    EXPECT_NEAR(world.getCameraBlender().getCurrent().yaw, yaw + 10.0f, 1e-3f);
    EXPECT_NEAR(world.getCameraYawVelocity(), 95.0f, 1e-3f);
    EXPECT_NEAR(world.getCarYaw(), 187.0f, 1e-3f);
    EXPECT_NEAR(world.getCarYawVelocity(), -25.0f, 1e-3f);
    // The decay stops at 0 and never turns the spin round.
    frames(1, 1.0f);
    EXPECT_FLOAT_EQ(world.getCameraYawVelocity(), 45.0f);
    EXPECT_FLOAT_EQ(world.getCarYawVelocity(), 0.0f);
    // While the camera glides its spin is dropped.
    world.focusSpot(cGameWorldGarage::kSpotTrackBoard, true);
    frames(1, 0.1f);
    EXPECT_FLOAT_EQ(world.getCameraYawVelocity(), 0.0f);
}

TEST_F(FarmWorldTest, AFrameWithoutTimeLeavesTheDragVelocitiesAsTheyWere)
{
    cGameWorldGarage& world = makeWorld();
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, true);
    frames(1, 1.0f);
    Tesk::sGuiEvent down = touch(Type::TouchBegan, 0, 400, 300);
    world.onViewportTouch(nullptr, down);
    ASSERT_TRUE(world.isTouching());
    frames(1, 0.1f);
    world.setCarYawVelocity(40.0f);
    world.setCameraYawVelocity(-20.0f);
    // No turn and no time (0 / 0), then a turn and no time (x / 0).
    frames(1, 0.0f);
    EXPECT_FLOAT_EQ(world.getCarYawVelocity(), 40.0f);
    EXPECT_FLOAT_EQ(world.getCameraYawVelocity(), -20.0f);
    Tesk::sGuiEvent move = touch(Type::TouchMoved, 0, 450, 300);
    world.onViewportTouch(nullptr, move);
    EXPECT_FLOAT_EQ(world.getCarYaw(), 200.0f) << "a drag turns the car by 0.2 a unit";
    frames(1, 0.0f);
    EXPECT_TRUE(std::isfinite(world.getCarYawVelocity()));
    EXPECT_FLOAT_EQ(world.getCarYawVelocity(), 40.0f);
    EXPECT_FLOAT_EQ(world.getCameraYawVelocity(), -20.0f);
    // With time the drag's turn counts: 0.7 x 40 + 0.3 x 10 / 0.1.
    world.onViewportTouch(nullptr, move = touch(Type::TouchMoved, 0, 500, 300));
    frames(1, 0.1f);
    EXPECT_NEAR(world.getCarYawVelocity(), 58.0f, 1e-3f);
}

TEST_F(FarmWorldTest, TheSwayMovesTheCameraButNotItsPose)
{
    cGameWorldGarage& world = makeWorld();
    frames(1, 1.0f);
    const float t = world.getSwayTime();
    ASSERT_NEAR(t, 0.2f, 1e-6f);
    frames(1, 1.0f);
    const sCameraPose& pose = world.getCameraBlender().getCurrent();
    EXPECT_NEAR(pose.yaw, 130.0f, 1e-4f);
    EXPECT_NEAR(pose.pitch, 18.4f, 1e-4f);
    // The second frame swayed by T = 0.2: yaw + 0.5 sin(0.6), pitch + 0.5 sin(0.3).
    expectNear(world.getCameraPosition(),
               orbitEye(cGameWorldGarage::kOverviewTarget, 39.615f, 130.0f + 0.5f * std::sin(3.0f * t),
                        18.4f + 0.5f * std::sin(1.5f * t)),
               1e-2f);
}

// --- taps on the farm ---

TEST_F(FarmWorldTest, ATapOnAHotSpotOpensItOnceItsStepIsReached)
{
    Counter emptyTaps;
    const struct
    {
        int32_t spot;
        uint32_t needs; // feature flags
        const char* window;
    } cases[] = {
        {1, 0x04, "carselect"},
        {2, 0, "mapselect"},
        {4, 0x04, "customizeplayer"},
        {6, 0x02, "protrackselect"},
    };
    for (const auto& c : cases)
        for (bool reached : {false, true})
        {
            SCOPED_TRACE(std::string(c.window) + (reached ? " reached" : " not reached"));
            freshProgress(reached ? c.needs : 0);
            cGameWorldGarage& world = makeWorld();
            emptyTaps.count = 0;
            emptyTaps.listen(world.getEmptyTapEvent());
            mDock.opened.clear();
            const cGameWorldGarage::sHotSpot* hot = nullptr;
            for (const cGameWorldGarage::sHotSpot& spot : cGameWorldGarage::kHotSpots)
                if (spot.kind == c.spot)
                    hot = &spot;
            ASSERT_NE(hot, nullptr);
            const Tesk::sGuiVec2 p = onScreen(hot->centre);
            tap(p.x, p.y);
            if (reached || c.needs == 0)
            {
                ASSERT_EQ(mDock.opened.size(), 1u);
                EXPECT_EQ(mDock.opened[0].first, c.window);
                EXPECT_EQ(world.getFocusSpot(), c.spot);
                EXPECT_EQ(emptyTaps.count, 0);
            }
            else
            {
                EXPECT_TRUE(mDock.opened.empty());
                EXPECT_EQ(world.getFocusSpot(), -1);
                EXPECT_EQ(emptyTaps.count, 1) << "a tap that opens nothing is an empty tap";
            }
        }
}

TEST_F(FarmWorldTest, ASpotNotReachedStopsTheSearchButAnEarlierCandidateStaysChosen)
{
    cGameWorldGarage& world = makeWorld();
    // A ray along the line from the track board to the challenge board, 1 above the first centre and
    // 0.5 above the second: both are candidates and the challenge board is the nearer to the ray.
    const Tesk::float3 board = cGameWorldGarage::kHotSpots[1].centre;
    const Tesk::float3 challenge = cGameWorldGarage::kHotSpots[3].centre;
    const Tesk::float3 a = board + Tesk::float3{0, 1.0f, 0};
    const Tesk::float3 b = challenge + Tesk::float3{0, 0.5f, 0};
    Tesk::float3 d = b - a;
    d = d * (1.0f / Tesk::length(d));
    const Tesk::float3 origin = a - d * 50.0f;
    const float toBoard = Tesk::distancePointToRay(origin, d, board);
    const float toChallenge = Tesk::distancePointToRay(origin, d, challenge);
    ASSERT_LT(toChallenge, toBoard);
    ASSERT_LT(toBoard, 5.7f);
    for (int i = 0; i < cGameWorldGarage::kHotSpotCount; i += 2)
        ASSERT_GT(Tesk::distancePointToRay(origin, d, cGameWorldGarage::kHotSpots[i].centre), 5.7f);
    EXPECT_EQ(world.pickHotSpot(origin, d), cGameWorldGarage::kSpotTrackBoard) << "challenge tracks locked";
    mUserData->setFeature(0x02);
    EXPECT_EQ(world.pickHotSpot(origin, d), cGameWorldGarage::kSpotChallengeBoard);

    // Straight down through the car spot's centre before the first race: the garage is the first
    // candidate and stops the search with nothing found.
    const Tesk::float3 down{0, -1, 0};
    const Tesk::float3 above = cGameWorldGarage::kHotSpots[0].centre + Tesk::float3{0, 20, 0};
    EXPECT_EQ(world.pickHotSpot(above, down), 0);
    mUserData->setFeature(0x04);
    EXPECT_EQ(world.pickHotSpot(above, down), cGameWorldGarage::kSpotCarSelect);
}

TEST_F(FarmWorldTest, AFingerThatMovesUpTo02InchesStillTapsOneThatMovesFurtherPans)
{
    cGameWorldGarage& world = makeWorld();
    const Tesk::sGuiVec2 p = onScreen(cGameWorldGarage::kHotSpots[1].centre);
    for (float moved : {31.0f, 33.0f})
    {
        SCOPED_TRACE(moved);
        world.focusSpot(cGameWorldGarage::kSpotOverview, true);
        frames(1, 1.0f);
        mDock.opened.clear();
        Tesk::sGuiEvent e = touch(Type::TouchBegan, 0, p.x, p.y);
        world.onViewportTouch(nullptr, e);
        world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, p.x + moved * 0.6f, p.y + moved * 0.8f));
        world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 0, p.x + moved * 0.6f, p.y + moved * 0.8f));
        // 160 DPI: 0.2 inches are 32 units.
        EXPECT_EQ(mDock.opened.size(), moved < 32.0f ? 1u : 0u);
        EXPECT_FALSE(world.isTouching());
        // At the widest view the pan leaves the target where it was.
        expectNear(world.getCameraBlender().getCurrent().position, cGameWorldGarage::kOverviewTarget, 1e-5f);
    }
}

TEST_F(FarmWorldTest, APinchZoomsWithinItsLimitsAndNeverTaps)
{
    cGameWorldGarage& world = makeWorld();
    const Tesk::sGuiVec2 p = onScreen(cGameWorldGarage::kHotSpots[1].centre);
    for (int32_t firstUp : {0, 1})
    {
        SCOPED_TRACE(firstUp);
        world.getCameraBlender().getCurrent().fov = kWidestFov;
        mDock.opened.clear();
        Tesk::sGuiEvent e = touch(Type::TouchBegan, 0, p.x, p.y);
        world.onViewportTouch(nullptr, e);
        world.onViewportTouch(nullptr, e = touch(Type::TouchBegan, 1, p.x + 200, p.y));
        ASSERT_TRUE(world.getTouches().pinch);
        // Closer together: wider, held at the overview's field of view.
        world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 1, p.x + 100, p.y));
        EXPECT_NEAR(world.getCameraBlender().getCurrent().fov, kWidestFov, 1e-4f);
        // 200 units further apart at 160 DPI: 25 degrees narrower.
        world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 1, p.x + 400, p.y));
        EXPECT_NEAR(world.getCameraBlender().getCurrent().fov, kWidestFov - 25.0f, 1e-3f);
        world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 1, p.x + 700, p.y));
        EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().fov, 10.0f);
        // Both fingers lift over the track board: no tap either way round.
        world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, firstUp, p.x, p.y));
        world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 1 - firstUp, p.x, p.y));
        EXPECT_TRUE(mDock.opened.empty());
        EXPECT_FALSE(world.getTouches().pinch);
        EXPECT_FALSE(world.isTouching());
    }
    // Zoomed in, a pan moves the target, at most 14.2 along the camera's right.
    frames(1);
    Tesk::sGuiEvent e = touch(Type::TouchBegan, 0, 100, 300);
    world.onViewportTouch(nullptr, e);
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 900, 300));
    const float* m = nullptr;
    world.getCamera()->getTransformMatrices(nullptr, &m);
    ASSERT_NE(m, nullptr);
    const Tesk::float3 offset = world.getCameraBlender().getCurrent().position - cGameWorldGarage::kOverviewTarget;
    // 800 units to the right is 8.33 units of pan to the left, within the limit.
    EXPECT_NEAR(Tesk::dot(offset, Tesk::float3{m[0], m[1], m[2]}), -800.0f / 96.0f, 1e-2f);
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 1700, 300));
    EXPECT_NEAR(Tesk::dot(world.getCameraBlender().getCurrent().position - cGameWorldGarage::kOverviewTarget,
                          Tesk::float3{m[0], m[1], m[2]}),
                -14.2f, 1e-3f);
}

// The wheel's records take the GUI's way to the view, as the shell delivers them.
TEST_F(FarmWorldTest, TheWheelZoomsTheOverviewWithinThePinchsLimits)
{
    cGameWorldGarage& world = makeWorld();
    frames(1);
    const float& fov = world.getCameraBlender().getCurrent().fov;
    ASSERT_NEAR(fov, kWidestFov, 1e-4f);
    const auto wheel = [](float steps) {
        Tesk::dispatchPlatformEvent(cocos2d::sInputEvent::floats(cocos2d::eInputEvent::MouseWheel, steps, 300, 200));
    };
    // A step away from the player narrows the view by 5 degrees (a quarter inch of pinch), a step
    // back widens it, never past the overview's own view nor below 10 degrees.
    wheel(1.0f);
    EXPECT_NEAR(fov, kWidestFov - 5.0f, 1e-4f);
    wheel(0.5f);
    EXPECT_NEAR(fov, kWidestFov - 7.5f, 1e-4f);
    wheel(-3.0f);
    EXPECT_NEAR(fov, kWidestFov, 1e-4f);
    wheel(100.0f);
    EXPECT_FLOAT_EQ(fov, 10.0f);
    wheel(std::nanf(""));
    EXPECT_FLOAT_EQ(fov, 10.0f);
    EXPECT_TRUE(mDock.opened.empty()) << "a wheel turn taps nothing";

    // Zoomed in the view pans; widened again by the wheel, the target goes back to the overview's.
    Tesk::sGuiEvent e = touch(Type::TouchBegan, 0, 100, 300);
    world.onViewportTouch(nullptr, e);
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 600, 300));
    world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 0, 600, 300));
    ASSERT_GT(Tesk::length(world.getCameraBlender().getCurrent().position - cGameWorldGarage::kOverviewTarget), 1.0f);
    wheel(-100.0f);
    EXPECT_NEAR(fov, kWidestFov, 1e-4f);
    expectNear(world.getCameraBlender().getCurrent().position, cGameWorldGarage::kOverviewTarget, 1e-4f);

    // Held fingers pinching keep the zoom; in a close spot the wheel does nothing.
    world.onViewportTouch(nullptr, e = touch(Type::TouchBegan, 0, 400, 300));
    world.onViewportTouch(nullptr, e = touch(Type::TouchBegan, 1, 500, 300));
    wheel(2.0f);
    EXPECT_NEAR(fov, kWidestFov, 1e-4f);
    world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 0, 400, 300));
    world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 1, 500, 300));
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, true);
    frames(1, 1.0f);
    const float closeFov = fov;
    wheel(2.0f);
    EXPECT_EQ(fov, closeFov);
}

TEST_F(FarmWorldTest, InACloseSpotOnlyTheFirstFingerTurnsTheCarAndTiltsTheCamera)
{
    cGameWorldGarage& world = makeWorld();
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, true);
    frames(1, 1.0f);
    Tesk::sGuiEvent e = touch(Type::TouchBegan, 1, 400, 300);
    world.onViewportTouch(nullptr, e);
    EXPECT_FALSE(world.isTouching());
    world.onViewportTouch(nullptr, e = touch(Type::TouchBegan, 0, 400, 300));
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 420, 250));
    EXPECT_FLOAT_EQ(world.getCarYaw(), 194.0f);
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().pitch, 28.0f);
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 420, 0));
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().pitch, 78.0f);
    world.onViewportTouch(nullptr, e = touch(Type::TouchMoved, 0, 420, -200));
    EXPECT_FLOAT_EQ(world.getCameraBlender().getCurrent().pitch, 90.0f);
    world.onViewportTouch(nullptr, e = touch(Type::TouchCancelled, 0, 420, 0));
    EXPECT_TRUE(world.isTouching()) << "a cancelled touch leaves the drag on";
    world.onViewportTouch(nullptr, e = touch(Type::TouchEnded, 0, 420, 0));
    EXPECT_FALSE(world.isTouching());
}

TEST_F(FarmWorldTest, TheArrowKeysSpinTheCameraAndInCarSelectTheCar)
{
    cGameWorldGarage& world = makeWorld();
    frames(1, 1.0f);
    Tesk::sGuiEvent key;
    key.type = Type::KeyDown;
    key.setInt(0, Tesk::eGuiKey::Gas);
    EXPECT_TRUE(world.onViewportTouch(nullptr, key));
    const float yaw = world.getCameraBlender().getCurrent().yaw;
    frames(1, 0.1f);
    EXPECT_GT(world.getCameraBlender().getCurrent().yaw, yaw);
    key.type = Type::KeyUp;
    world.onViewportTouch(nullptr, key);
    world.focusSpot(cGameWorldGarage::kSpotCarSelect, true);
    frames(1, 1.0f);
    key.type = Type::KeyDown;
    key.setInt(0, Tesk::eGuiKey::Brake);
    world.onViewportTouch(nullptr, key);
    const float carYaw = world.getCarYaw();
    frames(1, 0.1f);
    EXPECT_LT(world.getCarYaw(), carYaw);
}

// --- the picture ---

// The share of pixels of a rectangle of the picture whose colour passes the test.
template <class Test> float share(const render_test::sImage& image, int x0, int y0, int x1, int y1, Test test)
{
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            hits += test(int(p[0]), int(p[1]), int(p[2])) ? 1 : 0;
            ++all;
        }
    return all ? float(hits) / float(all) : 0.0f;
}

TEST_F(FarmWorldTest, TheFarmShowsGrassHillsTheCarOnItsSpotAndTheSky)
{
    for (int32_t detail : {0, 1, 2})
    {
        SCOPED_TRACE(detail);
        cGameWorldGarage& world = makeWorld(detail);
        frames(2);
        const render_test::sImage shot =
            race_test::shootRace(world, "GarageWorld.Overview.detail" + std::to_string(detail) + ".png");
        // Rows count from the bottom. Grass around the middle; the hills and the sky at the top, without
        // a hole to the black behind everything.
        EXPECT_GT(share(shot, 300, 250, 660, 350, [](int r, int g, int b) { return g > r && g > b; }), 0.5f);
        EXPECT_EQ(share(shot, 0, 560, 960, 640, [](int r, int g, int b) { return r + g + b < 30; }), 0.0f);
        // The car covers the spot: the picture there changes when the car is taken away.
        const Tesk::sGuiVec2 car = onScreen(cGameWorldGarage::kCarSpot);
        world.removeCarActor();
        frames(2);
        const render_test::sImage empty =
            race_test::shootRace(world, "GarageWorld.Overview.detail" + std::to_string(detail) + ".noCar.png");
        int changed = 0;
        for (int y = int(car.y) - 12; y < int(car.y) + 12; ++y)
            for (int x = int(car.x) - 12; x < int(car.x) + 12; ++x)
            {
                const size_t i = (size_t(y) * 960 + size_t(x)) * 4;
                changed += std::abs(int(shot.pixels[i]) - int(empty.pixels[i])) +
                                       std::abs(int(shot.pixels[i + 1]) - int(empty.pixels[i + 1])) >
                                   60
                               ? 1
                               : 0;
            }
        EXPECT_GT(changed, 24 * 24 / 2);

        // From the track board's spot the sky is over the hills.
        world.focusSpot(cGameWorldGarage::kSpotTrackBoard, true);
        frames(1, 1.0f);
        const render_test::sImage board =
            race_test::shootRace(world, "GarageWorld.TrackBoard.detail" + std::to_string(detail) + ".png");
        EXPECT_GT(share(board, 0, 600, 960, 640, [](int r, int g, int b) { return b > r + 20 && b > 120; }), 0.9f);
    }
}

} // namespace
