#include "engine/gui/cSprite.h"
#include "engine/platform/shell/CCDirector.h"
#include "game/data/cUserData.h"
#include "game/menus/cLoadingWindow.h"
#include "game/states/cGameStates.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/menus/cMessageBox.h"
#include "game/worlds/tests/RaceDataFiles.h"
#include "game/worlds/tests/RaceTestSupport.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

    // The loading windows on the GUI root.
    static std::vector<cLoadingWindow*> loadingWindows()
    {
        std::vector<cLoadingWindow*> found;
        Tesk::cWidget* root = cSingleton<Tesk::cGuiManager>::mSingleton->getRootWidget();
        for (size_t i = 0; root != nullptr && i < root->getChildCount(); ++i)
            if (auto* w = dynamic_cast<cLoadingWindow*>(root->getChild(i)))
                found.push_back(w);
        return found;
    }

    // Stands in for another state: records how it was entered. Registered with the engine, so it
    // outlives the engine's shutdown as a member of the fixture.
    struct cMenuStandIn : Tesk::IBaseState
    {
        void enter(const char*, const char* with) override
        {
            ++enters;
            parameter = with ? with : "(null)";
        }
        void update(float) override {}
        void leave(const char*) override {}
        int enters = 0;
        std::string parameter;
    };

    cMenuStandIn mFirst, mMenu;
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

// RESTART asks the state for a race of the same kind, MY FARM for the farm; both go through the
// loading window, which does not wait for the cloud and shows the track's picture or the farm's.
// The race is deleted at its ready event (0.4 s after it shows) and not before; four frames later
// its done event builds the new race (a challenge again from a challenge) or changes to "menu"
// with an empty parameter.
TEST_F(RaceStateTest, RestartAndTheFarmLeaveThroughTheLoadingWindow)
{
    // The first state registered is the one the manager starts in; the race state stands apart.
    Tesk::cGameStateManager& states = mEngine->getStateManager();
    ASSERT_TRUE(states.registerState("first", &mFirst));
    ASSERT_TRUE(states.registerState("menu", &mMenu));
    states.update(0.0f);
    ASSERT_EQ(mFirst.enters, 1);
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    struct
    {
        const char* parameter;
        bool toFarm;
        bool challengeAfter;
    } const cases[] = {{"challenge", false, true}, {"race", false, false}, {"challenge", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.parameter) + (c.toFarm ? " to the farm" : " restarted"));
        mState = std::make_unique<cGSRuxGame>();
        mState->enter("menu", c.parameter);
        cGameWorldRUX* world = mState->getWorld();
        ASSERT_NE(world, nullptr);
        const size_t windowsBefore = loadingWindows().size();
        if (c.toFarm)
            world->getCallback()->exitToGarage();
        else
            world->getCallback()->restartRace();

        const std::vector<cLoadingWindow*> windows = loadingWindows();
        ASSERT_EQ(windows.size(), windowsBefore + 1);
        cLoadingWindow* loading = windows.back();
        EXPECT_FALSE(loading->isWaitingForCloud());
        auto* picture = dynamic_cast<Tesk::cSprite*>(loading->getChildByTag(cLoadingWindow::kPictureTag));
        ASSERT_NE(picture, nullptr);
        if (c.toFarm)
            EXPECT_EQ(picture->getImageFilename(), "images/loading_menu.png");
        else
            EXPECT_NE(picture->getImageFilename(), "images/loading_menu.png");

        gui->update(0.3f);
        EXPECT_EQ(mState->getWorld(), world) << "deleted before the loading picture was up";
        gui->update(0.15f);
        EXPECT_EQ(mState->getWorld(), nullptr);
        mState->update(1.0f / 60.0f); // between ready and done the state has nothing to run
        const int menuEnters = mMenu.enters;
        for (int frame = 0; frame < 3; ++frame)
            gui->update(1.0f / 60.0f);
        EXPECT_EQ(mState->getWorld(), nullptr);
        gui->update(1.0f / 60.0f);
        states.update(1.0f / 60.0f);
        if (c.toFarm)
        {
            EXPECT_EQ(mState->getWorld(), nullptr);
            EXPECT_EQ(mMenu.enters, menuEnters + 1);
            EXPECT_EQ(mMenu.parameter, "");
            EXPECT_STREQ(states.getCurrentStateName(), "menu");
        }
        else
        {
            cGameWorldRUX* again = mState->getWorld();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(dynamic_cast<cGameRaceMode*>(again) != nullptr, c.challengeAfter);
            EXPECT_EQ(dynamic_cast<cGameDistanceMode*>(again) != nullptr, !c.challengeAfter);
            EXPECT_EQ(mMenu.enters, menuEnters);
        }
        mState->leave("menu");
    }

    // The loading window holds the state weakly: a state deleted before the window is done (the
    // program closing) is not called back.
    mState = std::make_unique<cGSRuxGame>();
    mState->enter("menu", "race");
    mState->getWorld()->getCallback()->exitToGarage();
    mState.reset();
    const int menuEnters = mMenu.enters;
    gui->update(0.45f);
    for (int frame = 0; frame < 4; ++frame)
        gui->update(1.0f / 60.0f);
    states.update(1.0f / 60.0f);
    EXPECT_EQ(mMenu.enters, menuEnters);
}

// The first story track explains its controls as the race starts: the pedal pictures with the fuel
// dial's, or the controller's picture while a controller is connected. A challenge race and a story
// race on another track start without help.
TEST_F(RaceStateTest, TheFirstStoryTrackShowsItsHelpAtTheStart)
{
    testing_support::GuiDriver driver(*cSingleton<Tesk::cGuiManager>::mSingleton);
    struct
    {
        const char* parameter;
        int32_t track;
        bool controller;
        std::vector<std::string> pictures;
    } const cases[] = {
        {"race",
         0,
         false,
         {"images/tutorial/tutorial_brake.png", "images/tutorial/tutorial_fuel.png",
          "images/tutorial/tutorial_accelerate.png"}},
        {"race", 0, true, {"images/popup_controller.png"}},
        {"challenge", 0, false, {}},
        {"race", 1, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.parameter) + " on track " + std::to_string(c.track) +
                     (c.controller ? " with a controller" : ""));
        freshProgress();
        mUserData->addTrack(1);
        mUserData->setCurrentTrack(c.track);
        if (c.controller)
            driver.connectController(0, 4);
        mState = std::make_unique<cGSRuxGame>();
        mState->enter("menu", c.parameter);
        ASSERT_NE(mState->getWorld(), nullptr);
        // The pictures of the help layer, which stands at z 77 of the HUD.
        std::vector<std::string> pictures;
        Tesk::cWidget* hud = mState->getWorld()->getHudRoot();
        for (size_t i = 0; i < hud->getChildCount(); ++i)
        {
            Tesk::cWidget* layer = hud->getChild(i);
            for (size_t j = 0; layer->getZ() == 77 && j < layer->getChildCount(); ++j)
                if (auto* sprite = dynamic_cast<Tesk::cSprite*>(layer->getChild(j)))
                    pictures.push_back(sprite->getImageFilename());
        }
        EXPECT_EQ(pictures, c.pictures);
        mState->leave("menu");
        if (c.controller)
            driver.disconnectController(0, 4);
    }
}

// A race whose data cannot be used is not started: the player is told why in a message box over
// the screen and taken back to the track select of the race's kind (the menu state opens it over
// the farm), and no race is counted as started.
TEST_F(RaceStateTest, ARaceThatCannotStartReturnsToTheTrackSelect)
{
    Tesk::cGameStateManager& states = mEngine->getStateManager();
    ASSERT_TRUE(states.registerState("first", &mFirst));
    ASSERT_TRUE(states.registerState("menu", &mMenu));
    states.update(0.0f);
    mData = race_test::cRaceDataFiles::catalogs("", "", "levels/tracks/level", "levels/tracks/absent");
    Tesk::cWidget* root = cSingleton<Tesk::cGuiManager>::mSingleton->getRootWidget();
    auto messageBoxes = [root] {
        std::vector<cMessageBox*> found;
        for (size_t i = 0; i < root->getChildCount(); ++i)
            if (auto* box = dynamic_cast<cMessageBox*>(root->getChild(i)))
                found.push_back(box);
        return found;
    };
    mState = std::make_unique<cGSRuxGame>();
    mState->enter("menu", "race");
    EXPECT_EQ(mState->getWorld(), nullptr);
    EXPECT_FALSE(mUserData->hasFeature(eFeatureFlag::RaceStarted));
    const std::vector<cMessageBox*> boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string(boxes[0]->getText()), "\nThe race cannot start:\nlevel levels/tracks/absent1.lvl: missing");
    states.update(1.0f / 60.0f);
    EXPECT_STREQ(states.getCurrentStateName(), "menu");
    EXPECT_EQ(mMenu.parameter, "mapselect");
    mState->update(1.0f / 60.0f); // without a world: nothing
    mState->leave("menu");
    boxes[0]->removeFromParent();
}
