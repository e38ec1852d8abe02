// The garage window presenting the rewards races earned, over a fake farm whose events the tests
// fire as the farm would (reward staged when the staging is over, view ready after the camera).
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cGarageWindow.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using A = eRewardActionType;

// Takes the actions by value and moves them into the record, so a caller can pass a braced list,
// or {} for a reward without actions.
sRewardInfo reward(int32_t type, std::vector<sRewardAction> actions, const char* description)
{
    sRewardInfo r;
    r.type = type;
    r.actions = std::move(actions);
    r.description = description;
    return r;
}

// Holds what a reward needs to run: the farm, the list and the progress. The farm only logs what
// it is asked, so a test has to play its part in order: tap, fire rewardStaged, let the time pass,
// fire viewReady. Without the first event the reward is not counted, and without the second the
// next banner does not come.
struct RewardFixture : MenuFixture
{
    FakeGarageHub hub;

    explicit RewardFixture(bool ownBonusCar = true)
    {
        menus_test::makeArtImages(
            driver, {"images/menu_button_bg.png", "images/menu_circle.png", "images/tutorial/tutorial_finger.png",
                     "images/button.png", "images/top_panel_bg.png", "images/progress_bg.png", "images/giftcar.png",
                     "images/upgrade_bg.png", "images/endgame.png", "images/intro/button_skip_intro.png"});
        dock.world = &hub;
        config.setInt("ShowWelcome", 0);
        // Past the guide steps: a race started, the garage not yet unlocked.
        progress.setFeature(eFeatureFlag::RaceStarted);
        // The bonus car test passes false, because it ends by checking that the player still does
        // not have that car.
        if (ownBonusCar)
            progress.addVehicle(kBonusVehicle);
    }
    static constexpr int32_t kBonusVehicle = cGarageWindow::kBonusVehicle;
    // Both numbers are indexes of the last reward, not amounts, and -1 stands for none. With -1
    // and 1 the rewards 0 and 1 are waiting; with 4 and 5 only reward 5 is. Call this before
    // open(), which already shows the first banner.
    void rewards(const std::vector<sRewardInfo>& list, int32_t presented, int32_t earned)
    {
        data.setRewards(list);
        progress.mGiftsOpened = presented;
        progress.mGiftsEarned = earned;
    }
    cGarageWindow* open(bool fromMainMenu = true)
    {
        auto* window = new cGarageWindow(&dock, fromMainMenu);
        driver.root()->addChild(window, 5);
        window->show();
        return window;
    }
    // Gives an empty string when the banner is missing, has no children or does not start with a
    // text, so "" means that nothing can be read.
    std::string banner(cGarageWindow* window) const
    {
        Tesk::cWidget* banner = window->getChildByTag(cGarageWindow::kBannerTag);
        if (!banner || banner->getChildCount() == 0)
            return "";
        auto* text = dynamic_cast<Tesk::cMultiLabel*>(banner->getChild(0));
        return text ? text->getLocalizedText() : "";
    }
    // The catcher hangs on the root beside the window, so looking among the window's children
    // would not find it.
    bool catcher() const { return driver.root()->getChildByTag(cGarageWindow::kTapCatcherTag) != nullptr; }
    // A tap anywhere: the tap catcher takes it.
    void tapScreen()
    {
        driver.tap({480.0f, 320.0f});
        driver.advance(0.05f);
    }
    // Looks through the whole log and says nothing about order or number. Where these matter the
    // tests compare the list, its size or its last entry.
    bool called(const std::string& text) const
    {
        return std::find(hub.calls.begin(), hub.calls.end(), text) != hub.calls.end();
    }
    std::string progressLabel(cGarageWindow* window) const
    {
        auto* label = getChildAs<Tesk::cLabel>(window, cGarageWindow::kProgressLabelTag);
        return label ? label->getLocalizedText() : "";
    }
};

TEST(GarageRewardsTest, TwoRewardsArePresentedInOrderEachAfterItsOwnTap)
{
    RewardFixture f;
    f.rewards({reward(eRewardType::Animals, {{A::AddAnimals, "1"}}, "TWO PIGLETS."),
               reward(eRewardType::Meshes, {{A::AddMesh, "models/garage/Barn.h3d"}}, "A RED BARN.")},
              -1, 1);
    cGarageWindow* window = f.open();
    EXPECT_EQ(f.banner(window), "TWO PIGLETS.");
    EXPECT_TRUE(window->isWaitingForTap());
    EXPECT_TRUE(f.catcher());
    EXPECT_FALSE(f.hub.hotSpots) << "the farm's spots wait while a reward is on show";
    EXPECT_TRUE(f.hub.calls.empty());

    f.tapScreen();
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"presentReward 0"}));
    EXPECT_FALSE(window->isWaitingForTap());
    EXPECT_EQ(f.progress.mGiftsOpened, -1) << "counted once the farm has staged it";
    // More taps while the farm stages do nothing.
    f.tapScreen();
    // A second "presentReward 0" here would mean that one reward was staged twice.
    EXPECT_EQ(f.hub.calls.size(), 1u);

    const int saves = f.app.saves;
    // The farm reports the staging as done: only now does the index go from -1 to 0, with one
    // save.
    f.hub.rewardStaged.fire();
    EXPECT_EQ(f.progress.mGiftsOpened, 0);
    EXPECT_EQ(f.app.saves, saves + 1);
    // Animals are watched for 2 s, then the camera goes back.
    f.driver.advance(1.9f);
    EXPECT_FALSE(f.called("resetView animate"));
    f.driver.advance(0.2f);
    EXPECT_TRUE(f.called("resetView animate"));

    // The camera is back, which is the signal for the next banner. Reward 1 is still within the
    // earned index, so the round goes on.
    f.hub.viewReady.fire();
    EXPECT_EQ(f.banner(window), "A RED BARN.");
    f.tapScreen();
    EXPECT_TRUE(f.called("setAvatarWalking 0")) << "the avatar stops after walking to the animals";
    EXPECT_TRUE(f.called("presentReward 1"));
    f.hub.rewardStaged.fire();
    EXPECT_EQ(f.progress.mGiftsOpened, 1);
    EXPECT_EQ(f.hub.calls.back(), "resetView") << "a building: the camera stays on the overview";

    // Reward 1 was the last one earned, so the same event now ends the round instead of bringing a
    // banner.
    f.hub.viewReady.fire();
    // The end: overview, spots back, no catcher.
    EXPECT_EQ(f.hub.focus, IGarageHub::kSpotOverview);
    EXPECT_TRUE(f.hub.hotSpots);
    f.driver.advance(0.05f);
    EXPECT_FALSE(f.catcher());
    EXPECT_EQ(window->getCurrentReward(), nullptr);
    // Another view-ready (another window's) starts nothing.
    const size_t calls = f.hub.calls.size();
    // With no reward on show both events must be ignored, although the window still listens to
    // them.
    f.hub.viewReady.fire();
    f.hub.rewardStaged.fire();
    EXPECT_EQ(f.hub.calls.size(), calls);
}

TEST(GarageRewardsTest, PaidRewardsAreCountedWithoutABanner)
{
    RewardFixture f;
    // Makes the car reward one the player already has, so it is passed over like the coins.
    f.progress.addVehicle(3);
    f.rewards({reward(eRewardType::Coins, {}, "COINS."), reward(eRewardType::Craftium, {}, "CRAFTIUM."),
               reward(eRewardType::Car, {{A::AddCar, "3"}}, "A CAR YOU HAVE."),
               reward(eRewardType::Skins, {{A::AddSkin, "4"}}, "AN OUTFIT.")},
              -1, 3);
    // Read before open(), because the paid rewards are counted while the window is being shown.
    const int saves = f.app.saves;
    cGarageWindow* window = f.open();
    EXPECT_EQ(f.progress.mGiftsOpened, 2);
    // One save for each of the rewards 0, 1 and 2. The outfit at index 3 is not counted yet, as it
    // still needs its tap.
    EXPECT_EQ(f.app.saves, saves + 3);
    EXPECT_EQ(f.banner(window), "AN OUTFIT.");

    // Only paid ones: nothing to show, nothing asked of the farm.
    RewardFixture g;
    g.rewards({reward(eRewardType::Coins, {}, "COINS.")}, -1, 0);
    cGarageWindow* other = g.open();
    EXPECT_EQ(g.progress.mGiftsOpened, 0);
    EXPECT_EQ(g.banner(other), "");
    EXPECT_FALSE(g.catcher());
    // An earned index without a record is counted too.
    RewardFixture h;
    // Index 0 is earned but the list is empty. Counting it anyway keeps the presented index from
    // staying behind for good.
    h.rewards({}, -1, 0);
    h.open();
    EXPECT_EQ(h.progress.mGiftsOpened, 0);
}

TEST(GarageRewardsTest, ASkinRewardTriesEachOutfitOnForASecondThenRestoresThePlayers)
{
    RewardFixture f;
    f.rewards({reward(eRewardType::Skins, {{A::AddSkin, "4"}, {A::AddSkin, "5"}, {A::AddSkin, "6"}}, "OUTFITS.")}, -1,
              0);
    cGarageWindow* window = f.open();
    f.tapScreen();
    f.hub.rewardStaged.fire();
    // The log already holds the call that presented the reward, so the comparisons below start
    // from here.
    const size_t before = f.hub.calls.size();
    f.driver.advance(1.45f);
    EXPECT_EQ(f.hub.calls.size(), before) << "the first after 1.5 s";
    // Three outfits on three parts make nine calls, with all parts of one outfit before the next
    // outfit.
    std::vector<std::string> expected;
    for (int skin : {4, 5, 6})
        for (int part : {0, 1, 2})
            expected.push_back("setPlayerSkin " + std::to_string(skin) + " " + std::to_string(part));
    // The clock now stands at 1.55 s, just past the first outfit. The others follow at 2.5 s and
    // 3.5 s, and the player's own skins come back at 4.5 s, so the advances below stop at 3.55 s
    // and 4.55 s.
    f.driver.advance(0.1f);
    EXPECT_EQ(std::vector<std::string>(f.hub.calls.begin() + long(before), f.hub.calls.end()),
              std::vector<std::string>(expected.begin(), expected.begin() + 3));
    EXPECT_EQ(window->getSkinStep(), 1);
    f.driver.advance(2.0f);
    EXPECT_EQ(window->getSkinStep(), 3);
    f.driver.advance(1.0f);
    // The own skins are put back before the camera leaves, so these two calls must come last and
    // in this order.
    expected.push_back("setPlayerSkins");
    expected.push_back("resetView animate");
    EXPECT_EQ(std::vector<std::string>(f.hub.calls.begin() + long(before), f.hub.calls.end()), expected);
}

TEST(GarageRewardsTest, TheProgressBoxCountsUpAndTheEndOpensOnceAtOneHundred)
{
    // Ten rewards: 5 presented is 35 %, 6 is 46 % (share^1.5).
    RewardFixture f;
    std::vector<sRewardInfo> ten(10, reward(eRewardType::Meshes, {}, "A THING."));
    // Index 4 means five rewards are presented: 0.5^1.5 = 0.354 gives 35. The sixth gives 0.6^1.5
    // = 0.465, so 46.
    f.rewards(ten, 4, 5);
    cGarageWindow* window = f.open();
    EXPECT_EQ(window->getShownProgress(), 35);
    f.tapScreen();
    f.hub.rewardStaged.fire();
    f.driver.advance(0.05f);
    f.hub.viewReady.fire();
    // The reward is counted already, but the label starts to climb only once the view is ready.
    EXPECT_EQ(f.progressLabel(window), "Progress: 35%");
    std::vector<int> seen;
    for (int i = 0; i < 40; ++i)
    {
        f.driver.advance(0.05f, 0.05f);
        // Stays 0 if the label is missing or reads differently, which then lands in the list and
        // fails the checks below.
        int value = 0;
        std::sscanf(f.progressLabel(window).c_str(), "Progress: %d%%", &value);
        // Keeps a value only when it differs from the one before, so repeated readings count once.
        // From 35 to 46 that makes 46 - 35 + 1 = 12 entries; a skipped number would leave fewer.
        if (seen.empty() || seen.back() != value)
            seen.push_back(value);
    }
    EXPECT_EQ(seen.front(), 35);
    EXPECT_EQ(seen.back(), 46);
    EXPECT_EQ(seen.size(), 12u) << "every step from 35 to 46 shown";
    EXPECT_EQ(window->getShownProgress(), 46);
    EXPECT_EQ(f.driver.root()->getChildByTag(cGarageWindow::kEndGameTag), nullptr);

    // The last reward: the count reaches 100 and the end opens, once; a tap there says there is more.
    RewardFixture g;
    // One of two rewards is presented, which is 35 % again. The second makes the share 1 and the
    // progress 100, so the label has 65 steps to climb in the 1.6 s below.
    g.rewards({reward(eRewardType::Meshes, {}, "ONE."), reward(eRewardType::Meshes, {}, "TWO.")}, 0, 1);
    cGarageWindow* last = g.open();
    g.tapScreen();
    g.hub.rewardStaged.fire();
    g.driver.advance(0.05f);
    g.hub.viewReady.fire();
    g.driver.advance(1.6f, 0.05f);
    EXPECT_EQ(g.progressLabel(last), "Progress: 100%");
    ASSERT_NE(g.driver.root()->getChildByTag(cGarageWindow::kEndGameTag), nullptr);
    g.driver.tap({480.0f, 320.0f});
    g.driver.advance(0.5f);
    EXPECT_EQ(g.driver.root()->getChildByTag(cGarageWindow::kEndGameTag), nullptr);
    ASSERT_NE(g.messageBox(), nullptr);
    EXPECT_EQ(g.messageBox()->getTitleLabel()->getLocalizedText(), "THERE IS MORE");
}

TEST(GarageRewardsTest, EachCheckAnnouncesOneChallengeCarAndOkGivesIt)
{
    RewardFixture f;
    // Tracks 2 and 5 give cars 11 and 12 for a medal, track 7 has no car, track 9 is not raced.
    std::ofstream(f.dir / "protracks.json") << R"({
        "2": {"name": "DUNES", "times": [30, 40, 50], "BonusCar": 11},
        "5": {"name": "CANYON", "times": [30, 40, 50], "BonusCar": 12},
        "7": {"name": "PEAKS", "times": [30, 40, 50]},
        "9": {"name": "GLACIER", "times": [30, 40, 50], "BonusCar": 13}})";
    ASSERT_TRUE(f.data.loadProTracks("protracks.json"));
    // The slowest time that still counts is 50, so 45 and 49 both earn a medal. Track 7 has the
    // best time of all but no car to give.
    f.progress.setProTrackTime(2, 45.0f);
    f.progress.setProTrackTime(5, 49.0f);
    f.progress.setProTrackTime(7, 20.0f);
    // No rewards are waiting, so showing the window can go straight on to the challenge cars.
    f.rewards({}, -1, -1);
    cGarageWindow* window = f.open();
    // Showing the window checked once: the first car's message.
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "CAR UNLOCKED!");
    EXPECT_STREQ(f.messageBox()->getText(), "YOU GOT A NEW CAR FOR COMPLETING #FFC000CHALLENGE - DUNES #FFFFFF!");
    // The car is only noted while the message is open; it is given by the answer.
    EXPECT_EQ(window->getPendingChallengeCar(), 11);
    f.answer(0);
    // The answer has to reach both sides: the progress, which keeps the car, and the farm, which
    // has to show it.
    EXPECT_TRUE(f.progress.hasVehicle(11));
    EXPECT_TRUE(f.called("giveVehicle 11"));
    EXPECT_TRUE(f.called("showUserCar 11"));
    EXPECT_EQ(f.hub.focus, IGarageHub::kSpotCarSelect);
    // The next check: the second car; then none.
    EXPECT_TRUE(window->checkChallengeCars());
    EXPECT_EQ(window->getPendingChallengeCar(), 12);
    f.answer(0);
    EXPECT_TRUE(f.progress.hasVehicle(12));
    // Nothing is left: 11 and 12 are owned, track 7 has no car and track 9 has no time.
    EXPECT_FALSE(window->checkChallengeCars());
    EXPECT_FALSE(f.progress.hasVehicle(13));
}

TEST(GarageRewardsTest, TheBonusCarNeedsThePageOpened)
{
    RewardFixture f(false);
    f.rewards({}, -1, -1);
    cGarageWindow* window = f.open();
    Tesk::cWidget* button = window->getChildByTag(cGarageWindow::kBonusCarTag);
    ASSERT_NE(button, nullptr);
    f.driver.tapWidget(button);
    f.driver.advance(0.05f);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "GET BONUS CAR");
    // No page can be opened here (no address, no device): no car.
    f.answer(1);
    // Neither the progress nor the farm may have the car, since either one alone would leave the
    // two apart.
    EXPECT_FALSE(f.progress.hasVehicle(cGarageWindow::kBonusVehicle));
    EXPECT_FALSE(f.called("giveVehicle 9"));
}

} // namespace
