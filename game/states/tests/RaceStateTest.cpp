#include "engine/platform/shell/CCDirector.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/LevelActors.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/states/cGameStates.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The engine over the build's data folder with the game's catalogs and fresh progress.
class RaceStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        Tesk::sEngineSetup setup;
        setup.dataFolder = PEXARO_DATA_DIR;
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<Tesk::cGameEngine>(false, setup);
        cSingleton<Tesk::cRenderRoot>::mSingleton->addEngineResourceFolders();
        registerLevelActorClasses();
        cActorVoxelVehicle::registerClass();
        cLevelComponent::registerClass();
        cLevelComponent_Heightmap::registerClass();
        mDesc = std::make_unique<cVoxelDesc>();
        mLibrary = std::make_unique<cLevelLibrary>("levels/project.json");
        mData = std::make_unique<cGameData>();
        ASSERT_TRUE(mData->loadVehicles("vehicles/vehicles.xml"));
        ASSERT_TRUE(mData->loadTracks("levels/tracks.json"));
        ASSERT_TRUE(mData->loadProTracks("levels/pro_tracks.json"));
        mProgress = std::make_unique<cUserData>();
        mProgress->addTrack(0);
    }
    void TearDown() override
    {
        mState.reset();
        mProgress.reset();
        mData.reset();
        mLibrary.reset();
        mDesc.reset();
        mEngine.reset();
    }

    testing_support::TempDir mUser;
    std::unique_ptr<Tesk::cGameEngine> mEngine;
    std::unique_ptr<cVoxelDesc> mDesc;
    std::unique_ptr<cLevelLibrary> mLibrary;
    std::unique_ptr<cGameData> mData;
    std::unique_ptr<cUserData> mProgress;
    std::unique_ptr<cGSRuxGame> mState;
};

// "challenge" builds the challenge mode, anything else (also nothing) the story mode; the race is
// started with the state as its callback, the progress records that a race was started, frames
// reach the world and leaving deletes it.
TEST_F(RaceStateTest, EnterBuildsTheModeOfTheParameter)
{
    struct
    {
        const char* parameter;
        bool challenge;
    } const cases[] = {{"challenge", true}, {"race", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter ? c.parameter : "(null)");
        mProgress.reset();
        mProgress = std::make_unique<cUserData>();
        mProgress->addTrack(0);
        ASSERT_FALSE(mProgress->hasFeature(eFeatureFlag::RaceStarted));
        mState = std::make_unique<cGSRuxGame>();
        mState->enter("menu", c.parameter);
        cGameWorldRUX* world = mState->getWorld();
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(dynamic_cast<cGameRaceMode*>(world) != nullptr, c.challenge);
        EXPECT_EQ(dynamic_cast<cGameDistanceMode*>(world) != nullptr, !c.challenge);
        EXPECT_EQ(world->getCallback(), static_cast<cRuxGameCallback*>(mState.get()));
        EXPECT_NE(world->getCar(), nullptr);
        EXPECT_GT(world->getTrackLength(), 100.0f);
        EXPECT_EQ(mProgress->getFeatures(), uint32_t(eFeatureFlag::RaceStarted));

        const float clock = world->getGlobalTime();
        mState->update(0.25f);
        EXPECT_FLOAT_EQ(world->getGlobalTime(), clock + 0.25f);
        mState->leave("menu");
        EXPECT_EQ(mState->getWorld(), nullptr);
        mState->update(0.25f); // without a world: nothing
    }
}

} // namespace

// A state pushed on top pauses the race, and so does the application resigning active (the
// director's pause event); a paused race's clock stands still.
TEST_F(RaceStateTest, PausesWithAStateOnTopOrTheApplicationAway)
{
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "state on top" : "application away");
        mState = std::make_unique<cGSRuxGame>();
        mState->enter("menu", "race");
        cGameWorldRUX* world = mState->getWorld();
        ASSERT_NE(world, nullptr);
        ASSERT_FALSE(world->isPaused());
        if (way == 0)
            mState->pause("other");
        else
            cocos2d::CCDirector::sharedDirector()->getPauseEvent().fire();
        EXPECT_TRUE(world->isPaused());
        const float clock = world->getGlobalTime();
        mState->update(0.25f);
        EXPECT_EQ(world->getGlobalTime(), clock);
        mState->leave("menu");
    }
}
