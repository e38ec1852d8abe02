#include "engine/platform/shell/CCDirector.h"
#include "game/data/cUserData.h"
#include "game/states/cGameStates.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The race fixture's engine and catalogs with fresh progress (only story track 0 open).
class RaceStateTest : public race_test::RaceWorldTest
{
protected:
    void SetUp() override
    {
        race_test::RaceWorldTest::SetUp();
        freshProgress();
    }
    void TearDown() override
    {
        mState.reset();
        race_test::RaceWorldTest::TearDown();
    }
    void freshProgress()
    {
        mUserData.reset();
        mUserData = std::make_unique<cUserData>();
        mUserData->addTrack(0);
    }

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
        freshProgress();
        ASSERT_FALSE(mUserData->hasFeature(eFeatureFlag::RaceStarted));
        mState = std::make_unique<cGSRuxGame>();
        mState->enter("menu", c.parameter);
        cGameWorldRUX* world = mState->getWorld();
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(dynamic_cast<cGameRaceMode*>(world) != nullptr, c.challenge);
        EXPECT_EQ(dynamic_cast<cGameDistanceMode*>(world) != nullptr, !c.challenge);
        EXPECT_EQ(world->getCallback(), static_cast<cRuxGameCallback*>(mState.get()));
        EXPECT_NE(world->getCar(), nullptr);
        EXPECT_GT(world->getTrackLength(), 100.0f);
        EXPECT_EQ(mUserData->getFeatures(), uint32_t(eFeatureFlag::RaceStarted));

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
