#include "engine/physics/BulletVehicle.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "game/actors/Bridges.h"
#include "game/actors/Hazards.h"
#include "game/actors/LevelActors.h"
#include "game/actors/Pickups.h"
#include "game/actors/tests/ActorTestSupport.h"
#include "game/levels/cNode.h"
#include "game/levels/tests/TrackTestSupport.h"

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
        mCar = cSmartPtr<cActorVehicle>(static_cast<cActorVehicle*>(createObject("cActorVehicle")));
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
    // Two clouds of 8 and 7 coins and the fuel can.
    EXPECT_EQ(actorsOf<cActorIgnot>(race).size(), 8u + 7u + 1u);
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
