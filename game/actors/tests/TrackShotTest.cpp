#include "engine/physics/BulletVehicle.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "game/actors/Bridges.h"
#include "game/actors/Hazards.h"
#include "game/actors/LevelActors.h"
#include "game/actors/Markers.h"
#include "game/actors/Pickups.h"
#include "game/actors/Prefabs.h"
#include "game/actors/ReactiveBridges.h"
#include "game/actors/tests/ActorTestSupport.h"
#include "game/levels/cNode.h"
#include "game/levels/tests/TrackTestSupport.h"
#include "game/vehicles/cActorVoxelVehicle.h"

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace Tesk;
using namespace track_test;

namespace
{
template <class T> std::vector<T*> actorsOf(cGameWorld& world)
{
    std::vector<T*> found;
    for (size_t i = 0; i < world.getActorCount(); ++i)
        if (auto* a = dynamic_cast<T*>(world.getActor(i)))
            found.push_back(a);
    return found;
}
} // namespace

// The game's own second track with its actors made from its level nodes, in a race-like world,
// with the buggy of the catalog.
class TrackActorsTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        mMeshes = std::make_unique<cPhysicsMeshManager>();
        registerLevelActorClasses();
        mGameData = std::make_unique<cGameData>();
        ASSERT_TRUE(mGameData->loadVehicles("vehicles/vehicles.xml"));
        mUserData = std::make_unique<cUserData>();
    }
    void TearDown() override
    {
        mCar.reset();
        mCamera.reset();
        mLevel.reset();
        mWorld.reset();
        mUserData.reset();
        mGameData.reset();
        mMeshes.reset();
        TrackTest::TearDown();
    }

    actors_test::cTestRaceWorld& loadRace(const char* file, float showFrom, float showTo)
    {
        mCamera.reset();
        mLevel.reset();
        auto* race = new actors_test::cTestRaceWorld();
        mWorld.reset(race);
        mLevel = std::make_unique<cLevel>(mWorld.get());
        EXPECT_TRUE(mLevel->load(file));
        race->mLevel = mLevel.get();
        mLevel->applyEnvironment();
        ground()->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        for (const auto& component : mLevel->getComponents())
            component->build();
        for (uint32_t i = 0; i < ground()->getSegmentCount(); ++i)
            if (ground()->getSegment(i).start < showTo && ground()->getSegment(i).start > showFrom)
                ground()->showVoxelGround(i);
        for (const auto& node : mLevel->getNodes())
            node->create();
        return *race;
    }

    cActorVehicle& addCar(actors_test::cTestRaceWorld& race, float z)
    {
        if (mCar)
        {
            race.removeActor(mCar.get());
            race.update(0); // the old car leaves before the new one joins
        }
        // The voxel car, as the race seats it: it builds the buggy's body from its voxel file.
        mCar = cSmartPtr<cActorVehicle>(new cActorVoxelVehicle());
        mCar->setVehicleInfo(mGameData->getVehicle(0));
        race.addActor(mCar.get());
        const float y = ground()->getHeightfield()->getHeight(z) + 1.2f;
        mCar->placeAt(float3{0, y, z}, btQuaternion::getIdentity());
        mCar->wakeUp();
        race.mCar = mCar.get();
        return *mCar;
    }

    std::unique_ptr<cPhysicsMeshManager> mMeshes;
    std::unique_ptr<cGameData> mGameData;
    std::unique_ptr<cUserData> mUserData;
    cSmartPtr<cActorVehicle> mCar;
};

TEST_F(TrackActorsTest, CarCrossesTheGullyBridgeOfHaystackHillsPickingUpCoinsAndFuel)
{
    actors_test::cTestRaceWorld& race = loadRace("levels/tracks/level2.lvl", 40, 260);
    ASSERT_EQ(actorsOf<cActorChainBridge>(race).size(), 1u);
    cActorChainBridge* bridge = actorsOf<cActorChainBridge>(race)[0];
    ASSERT_EQ(bridge->getNodeCount(), 10u);
    ASSERT_EQ(actorsOf<cActorMine>(race).size(), 1u);
    // Two clouds of 8 and 7 coins, the fuel can and the track's three chests.
    EXPECT_EQ(actorsOf<cActorIgnot>(race).size(), 8u + 7u + 1u + 3u);
    for (cActorIgnot* coin : actorsOf<cActorIgnot>(race))
    {
        // Every pickup floats above the track's profile: a unit over the voxel ground, which lies
        // lower than the profile in places; on the arc up to 2.4 more.
        const float ground = this->ground()->getHeightfield()->getHeight(coin->getPosition().z);
        EXPECT_GE(coin->getPosition().y - ground, 0.3f) << coin->getPosition().z;
        EXPECT_LE(coin->getPosition().y - ground, 3.5f) << coin->getPosition().z;
    }

    cActorVehicle& car = addCar(race, 85);
    race.mViewer = car.getChassisPosition();
    for (int frame = 0; frame < 30; ++frame)
        race.update(1.0f / 60);
    car.setThrottle(0.6f);
    float lowestMiddle = 100;
    bool shot = false;
    for (int frame = 0; frame < 60 * 20 && car.getChassisPosition().z < 150; ++frame)
    {
        race.update(1.0f / 60);
        race.mViewer = car.getChassisPosition();
        lowestMiddle = std::min(lowestMiddle, float(bridge->getBody(5)->getTransform().getOrigin().y()));
        if (!shot && car.getChassisPosition().z > 128)
        {
            // The car's wheels in the middle of the sagging bridge, the can ahead.
            placeCamera(kGraphicsLevels[2], 130, 8);
            shoot("TrackActorsTest.bridge_pickups.png");
            shot = true;
        }
    }
    EXPECT_TRUE(shot);
    EXPECT_GT(car.getChassisPosition().z, 150.0f);
    // The bridge hung level with the rims (planks 0.125 below) and sagged under the car.
    EXPECT_LT(lowestMiddle, this->ground()->getHeightfield()->getHeight(120) - 0.3f);
    // All eight coins of the row and the can were collected on the way.
    EXPECT_EQ(std::count(race.mCollected.begin(), race.mCollected.end(), 3), 1);
    EXPECT_EQ(race.mCollected.size(), 9u);

    // The mine where the first jump lands, with the arc of coins over the jump.
    placeCamera(kGraphicsLevels[2], 208, 8);
    shoot("TrackActorsTest.jump_mine.png");
}

namespace
{
bool touchedByCar(const actors_test::cTestRaceWorld& race, const Tesk::cActor* actor)
{
    for (const auto& [a, other] : race.mActorContacts)
        if (a == actor && other == race.mCar)
            return true;
    return false;
}
} // namespace

// The story tracks' actors where the buggy meets them: from a standing start before each group the
// car drives at full throttle through it; it gets past alive (no lava, no wreck) and each actor
// reacts as it should to a car. Screenshots of the gates, the decks and the flash.
TEST_F(TrackActorsTest, TheBuggyDrivesThroughTheActorsOfTheStoryTracks)
{
    struct sSection
    {
        float from, to;
        const char* shot; // a picture when the car passes shotAt
        float shotAt;
        std::function<void(actors_test::cTestRaceWorld&)> check;
    };
    struct sTrack
    {
        const char* file;
        float showFrom, showTo;
        std::vector<sSection> sections;
    };
    const std::vector<sTrack> tracks = {
        {"levels/tracks/level1.lvl",
         0,
         320,
         {{22, 110, "TrackActorsTest.start_gate.png", 27,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorStartGate>(race).size(), 1u);
               ASSERT_EQ(actorsOf<cActorEndGate>(race).size(), 1u);
               EXPECT_FLOAT_EQ(actorsOf<cActorStartGate>(race)[0]->getPosition().z, 25.0f);
               EXPECT_FLOAT_EQ(actorsOf<cActorEndGate>(race)[0]->getPosition().z, 775.0f);
               ASSERT_EQ(actorsOf<cActorTrigger>(race).size(), 1u);
               EXPECT_TRUE(touchedByCar(race, actorsOf<cActorTrigger>(race)[0]));
               ASSERT_EQ(actorsOf<cActorGravityModifier>(race).size(), 1u);
               EXPECT_TRUE(touchedByCar(race, actorsOf<cActorGravityModifier>(race)[0]));
           }},
          {262, 300, nullptr, 0,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorBreakable>(race).size(), 2u);
               for (cActorBreakable* crate : actorsOf<cActorBreakable>(race))
                   EXPECT_TRUE(crate->isBroken());
           }}}},
        {"levels/tracks/level3.lvl",
         370,
         1050,
         {{385, 425, "TrackActorsTest.crate_stack.png", 403,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorPrefab>(race).size(), 1u);
               cActorPrefab* stack = actorsOf<cActorPrefab>(race)[0];
               ASSERT_EQ(stack->getNodeCount(), 5u);
               // Three crates with bodies, the bale and the flag without; the car scattered them.
               int moved = 0;
               for (size_t i = 0; i < 3; ++i)
               {
                   ASSERT_NE(stack->getBody(i), nullptr);
                   moved += std::fabs(float(stack->getBody(i)->getTransform().getOrigin().z()) - 405.0f) > 1.5f;
               }
               EXPECT_EQ(stack->getBody(3), nullptr);
               EXPECT_GE(moved, 1);
           }},
          // Past the deck's end (the third jump's landing slope now falls from a 1 m lip).
          {455, 510, "TrackActorsTest.stone_deck_over_lava.png", 485,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorFallingBridge>(race).size(), 1u);
               EXPECT_TRUE(actorsOf<cActorFallingBridge>(race)[0]->isStarted());
               EXPECT_EQ(actorsOf<cActorLava>(race).size(), 1u);
           }},
          {985, 1040, "TrackActorsTest.descending_deck.png", 1012,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorDescendingBridge>(race).size(), 1u);
               EXPECT_TRUE(actorsOf<cActorDescendingBridge>(race)[0]->isTriggered());
           }}}},
        // The barrel's flash first, from beyond the deck, so the deck's own run does not set it off.
        {"levels/tracks/level4.lvl",
         215,
         1030,
         {{314, 358, "TrackActorsTest.barrel_flash.png", 336,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorExplodingObject>(race).size(), 1u);
               EXPECT_TRUE(actorsOf<cActorExplodingObject>(race)[0]->hasExploded());
               ASSERT_EQ(actorsOf<cActorRocketed>(race).size(), 1u);
               cActorRocketed* rocket = actorsOf<cActorRocketed>(race)[0];
               EXPECT_TRUE(rocket->isIgnited() || rocket->isBurntOut());
           }},
          {284, 352, nullptr, 0,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorExplodingBridge>(race).size(), 1u);
               cActorExplodingBridge* deck = actorsOf<cActorExplodingBridge>(race)[0];
               // Touched, counted down and gone from the track.
               EXPECT_FALSE(deck->isCounting());
               EXPECT_LE(deck->getTimeLeft(), 0.0f);
               EXPECT_LT(deck->getPhysicsBody()->getTransform().getOrigin().y(), -1000.0f);
           }},
          {915, 1010, "TrackActorsTest.moving_deck.png", 977,
           [](actors_test::cTestRaceWorld& race) {
               ASSERT_EQ(actorsOf<cActorMovingBridge>(race).size(), 1u);
               EXPECT_TRUE(actorsOf<cActorMovingBridge>(race)[0]->isStarted());
           }}}},
    };

    for (const sTrack& track : tracks)
    {
        SCOPED_TRACE(track.file);
        actors_test::cTestRaceWorld& race = loadRace(track.file, track.showFrom, track.showTo);
        // The road block the race puts behind the start, for the picture of the start gate.
        cSmartPtr<cActorMesh> block(static_cast<cActorMesh*>(createObject("cActorMesh")));
        block->setRenderModelFilename("models/objects/road_closed.h3d");
        block->setPosition(float3{0, ground()->getHeightfield()->getHeight(13), 18});
        race.addActor(block.get());
        for (const sSection& section : track.sections)
        {
            SCOPED_TRACE(section.from);
            // Each section draws the same random numbers (a deck's fall, a crate's break) whatever
            // ran before it in the program.
            std::srand(1);
            cActorVehicle& car = addCar(race, section.from);
            // The race holds the car in the track's plane (x = 0, no roll or yaw); so does this.
            btRigidBody* chassis = car.getCarModel()->getChassis()->getBody();
            chassis->setLinearFactor(btVector3(0, 1, 1));
            chassis->setAngularFactor(btVector3(1, 0, 0));
            race.mViewer = car.getChassisPosition();
            car.setThrottle(0.7f);
            bool shot = section.shot == nullptr;
            for (int frame = 0; frame < 60 * 25 && car.getChassisPosition().z < section.to; ++frame)
            {
                race.update(1.0f / 60);
                race.mViewer = car.getChassisPosition();
                if (!shot && car.getChassisPosition().z > section.shotAt)
                {
                    placeCamera(kGraphicsLevels[2], car.getChassisPosition().z, 8);
                    shoot(section.shot);
                    shot = true;
                }
            }
            EXPECT_GE(car.getChassisPosition().z, section.to) << "the car got stuck";
            EXPECT_GT(car.mDurability, 0) << "the car was wrecked";
            section.check(race);
        }
    }
}
