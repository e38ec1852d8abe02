/*
 * Checks the text of the Game Center dashboard and the box the main menu opens for it. Signing in
 * finishes only when the main thread callbacks are run, so each test decides when the player
 * counts as signed in. The first test reports scores and achievements and compares the text
 * directly; the second goes through the menu button before and after the sign-in.
 */
#include "engine/core/cTaskManager.h"
#include "engine/gui/cLabel.h"
#include "engine/platform/net/cSocialGaming.h"
#include "game/menus/cGameCenterScreens.h"
#include "game/menus/cMainMenuWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// The keys count from 0 while the board ids count from 1: "protrack1" gets the name of track "0",
// TRACTOR TRIAL.
const char* const kTracks = R"({
  "0": {"name": "TRACTOR TRIAL", "LevelFile": "levels/a.lvl", "IconFile": "", "Theme": "green", "times": [30.0, 36.0, 45.0]},
  "1": {"name": "FENCE HOPPER", "LevelFile": "levels/b.lvl", "IconFile": "", "Theme": "green", "times": [34.0, 41.0, 50.0]}
})";

struct ScreensFixture : MenuFixture
{
    ScreensFixture()
    {
        dir.write("levels/pro_tracks.json", kTracks);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(data.loadProTracks("levels/pro_tracks.json"));
        menus_test::makeArtImages(driver, {"images/title.png", "images/button_play.png", "images/button_news.png",
                                           "images/button_intro.png", "images/button_gc.png",
                                           "images/button_options.png", "images/badge.png", "images/button.png"});
    }
};

} // namespace

// The dashboard names the boards after their challenge tracks and shows the hundredths as times.
TEST(GameCenterScreensTest, TheDashboardShowsTheBestTimesAndTheAchievements)
{
    ScreensFixture f;
    cSocialGaming social("local-player", nullptr);
    Tesk::cTaskManager::runMainThreadCallbacks();
    // 34567 with one digit to drop is 3456.7, rounded up to 3457 and shown as 00:34.57; cutting it
    // off would show 00:34.56.
    social.reportScore("grp.pexaro.protrack1", 34567, 1); // 3457 hundredths
    social.reportScore("grp.pexaro.other", 6123, 0);
    social.reportAchievement("a", false);
    // One step of two is not complete, so the text counts only achievement "a".
    social.reportAchievementProgress("b", 1, 2, false);
    social.sendPending();
    // -1 gives both parts, 0 only the times and 1 only the achievements. The board without a track
    // shows the end of its id in capitals, and it comes first although it was reported last. Its
    // 6123 hundredths are 61.23 s, so 01:01.23.
    EXPECT_EQ(cGameCenterScreens::dashboardText(social, -1),
              "#FFC444LOCAL-PLAYER#FFFFFF\nOTHER  01:01.23\nTRACTOR TRIAL  00:34.57\nACHIEVEMENTS: 1 COMPLETE");
    EXPECT_EQ(cGameCenterScreens::dashboardText(social, 0),
              "#FFC444LOCAL-PLAYER#FFFFFF\nOTHER  01:01.23\nTRACTOR TRIAL  00:34.57\n");
    EXPECT_EQ(cGameCenterScreens::dashboardText(social, 1), "#FFC444LOCAL-PLAYER#FFFFFF\nACHIEVEMENTS: 1 COMPLETE");
}

// The main menu's Game Center button: the disabled alert while nobody is signed in, the dashboard
// after; each a box that OK or the back key closes.
TEST(GameCenterScreensTest, TheMainMenuButtonShowsTheAlertOrTheDashboard)
{
    ScreensFixture f;
    cSocialGaming social("local-player", nullptr);
    social.setView(std::make_unique<cGameCenterScreens>());
    auto* menu = new cMainMenuWindow(&f.dock);
    f.driver.root()->addChild(menu, 5);
    menu->show();
    f.driver.advance(0.35f);

    // The sign-in callback is still waiting here. Running it before this tap would bring up the
    // dashboard instead of the alert.
    f.driver.tapWidget(menu->getChildByTag(cMainMenuWindow::kGameCenterTag));
    f.driver.advance(0.05f);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "GAME CENTER DISABLED");
    EXPECT_EQ(std::string(f.messageBox()->getText()), "Sign in with the Game Center Application to enable.");
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);

    Tesk::cTaskManager::runMainThreadCallbacks(); // signed in
    f.driver.tapWidget(menu->getChildByTag(cMainMenuWindow::kGameCenterTag));
    f.driver.advance(0.05f);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "GAME CENTER");
    // Without any score a line of its own stands in for the times, while the achievements are
    // listed even at 0.
    EXPECT_EQ(std::string(f.messageBox()->getText()),
              "#FFC444LOCAL-PLAYER#FFFFFF\nNO BEST TIMES YET\nACHIEVEMENTS: 0 COMPLETE");
    f.answer(0);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.app.quits, 0) << "the back key closed the box, not the game";
}
