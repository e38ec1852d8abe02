#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/worlds/tests/RaceEndFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

using namespace Tesk;
using namespace race_end_test;

namespace
{

// A button's caption, centred on it as the button draws it.
sBox captionBox(cButton* button)
{
    const sGuiVec2 size = button->getContentSize(), text = button->getTextSize();
    const sGuiVec2 lo((size.x - text.x) * 0.5f + button->getTextOffset().x,
                      (size.y - text.y) * 0.5f + button->getTextOffset().y);
    return screenBox(button, lo, sGuiVec2(lo.x + text.x, lo.y + text.y));
}

// The mean colour of a box of a GUI picture (premultiplied, rows from the bottom).
std::array<float, 3> guiMean(const render_test::sImage& shot, const sBox& box)
{
    std::array<float, 3> sum{};
    int n = 0;
    for (int y = int(box.y0); y < int(box.y1); ++y)
        for (int x = int(box.x0); x < int(box.x1); ++x, ++n)
            for (size_t c = 0; c < 3; ++c)
                sum[c] += shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4 + c];
    for (float& v : sum)
        v /= float(std::max(n, 1));
    return sum;
}

// Every text of a panel (labels and multi-line labels, also inside buttons' badges) across the panel
// with `margin` to its sides, and its middle within the panel's height (titles stand on the top rim).
void expectTextsInside(cWidget* root, const sBox& panel, float margin, const char* where)
{
    for (size_t i = 0; i < root->getChildCount(); ++i)
    {
        cWidget* child = root->getChild(i);
        if (!child->getVisible())
            continue;
        if (dynamic_cast<cLabel*>(child) || dynamic_cast<cMultiLabel*>(child))
        {
            const sBox box = screenBox(child);
            EXPECT_TRUE(box.x0 >= panel.x0 + margin && box.x1 <= panel.x1 - margin && box.cy() > panel.y0 &&
                        box.cy() < panel.y1)
                << where << ": " << box << " in " << panel;
        }
        expectTextsInside(child, panel, margin, where);
    }
}

} // namespace

// A finished track shows the track tutorial once, and only when the farm tutorial is not shown in
// the same panel; the farm tutorial highlights MY FARM with its badge.
TEST_F(RaceEndTest, TutorialsOfTheResultPanelShowOnceInTheirOrder)
{
    mConfig->setInt("OtherTracksTutorialState", 0);
    cStory& race = start(new cStory(&mState));
    ASSERT_EQ(race.countAffordableUpgrades(), 0) << "no coins: no upgrade badge";
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    ASSERT_NE(race.tutorial(), nullptr);
    EXPECT_EQ(race.tutorial()->getParent(), race.getHudRoot());
    EXPECT_NE(findWidget<cMultiLabel>(race.tutorial(),
                                      [](cMultiLabel* l) { return l->getLocalizedText().rfind("GRATS!", 0) == 0; }),
              nullptr);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", 0), 1);

    race.restart();
    EXPECT_EQ(race.tutorial(), nullptr) << "a restart takes it away";
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(race.tutorial(), nullptr) << "shown once";

    // A farm gift with its tutorial still to come: the farm tutorial, and the track one waits.
    mConfig->setInt("OtherTracksTutorialState", 0);
    mConfig->setInt("ChestTutorialFinished", 0);
    race.restart();
    race.go();
    race.picked() = {3};
    mProgress->mGiftsEarned = -1; // the chest earns reward 0, the chickens
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    race.press(9);
    race.press(15);
    ASSERT_NE(race.tutorial(), nullptr);
    EXPECT_NE(findWidget<cMultiLabel>(race.tutorial(),
                                      [](cMultiLabel* l) { return l->getLocalizedText().rfind("YEEAH!", 0) == 0; }),
              nullptr);
    EXPECT_EQ(mConfig->getIntOr("ChestTutorialFinished", 0), 1);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", 0), 0);
    guiFrames(1.0f);
    screenshot("farm");
    // Its lines stand inside the band, which lies below the result panel: MY FARM with its badge
    // and the results stay in sight.
    cMultiLabel* text = findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; });
    cSprite* bubble = spriteOf(race.tutorial(), "images/tutorial/tutorial_text_bg.png");
    ASSERT_TRUE(text && bubble);
    const sBox lines = screenBox(text), band = screenBox(bubble);
    EXPECT_TRUE(lines.y0 >= band.y0 + 4.0f && lines.y1 <= band.y1 - 4.0f) << lines << " in " << band;
    EXPECT_TRUE(lines.x0 >= 0.0f && lines.x1 <= 960.0f) << lines;
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_LE(band.y1, screenBox(results).y0) << band << " below " << screenBox(results);
    auto* farm = race.panel()->findChildByTag(7);
    ASSERT_NE(farm, nullptr);
    for (cWidget* target : {farm, farm->getChildByTag(1)})
        EXPECT_FALSE(screenBox(target).overlaps(band)) << screenBox(target) << " under " << band;
}

// MY FARM and UPGRADE carry their count badges on their top-right corners, clear of the captions,
// on both screens; closing the upgrade window counts the affordable upgrades again on the badge, or
// takes it away when there are none.
TEST_F(RaceEndTest, ResultBadgesSitOnTheButtonCornersClearOfTheirCaptions)
{
    mProgress->addCurrency(eCurrency::Coins, 999999);
    mProgress->mGiftsEarned = 0; // the chickens wait on the farm
    for (const auto& [width, height] : kScreens)
    {
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* results = race.panel() ? race.panel()->getChildByTag(1) : nullptr;
        ASSERT_NE(results, nullptr);
        const int32_t upgrades = race.countAffordableUpgrades();
        ASSERT_GT(upgrades, 1);
        const struct
        {
            int tag;
            int count;
        } buttons[] = {{7, 1}, {10, upgrades}};
        for (const auto& b : buttons)
        {
            auto* button = dynamic_cast<cButton*>(results->getChildByTag(b.tag));
            ASSERT_NE(button, nullptr) << b.tag;
            cWidget* badge = button->getChildByTag(1);
            ASSERT_NE(badge, nullptr) << b.tag;
            auto* count = dynamic_cast<cLabel*>(badge->getChildByTag(11));
            ASSERT_NE(count, nullptr) << b.tag;
            EXPECT_EQ(count->getLocalizedText(), std::to_string(b.count));
            const sBox plate = screenBox(button), caption = captionBox(button), disc = screenBox(badge);
            EXPECT_FALSE(disc.overlaps(caption)) << button->getLocalizedText() << " " << disc << " " << caption;
            EXPECT_TRUE(disc.overlaps(plate)) << "pinned on the button";
            EXPECT_GT(disc.cx(), plate.cx() + 0.25f * (plate.x1 - plate.x0)) << "at its right end";
            EXPECT_GT(disc.cy(), plate.cy()) << "at its top";
            EXPECT_NEAR(screenBox(count).cx(), disc.cx() + 2.0f, 1.0f);
        }
        guiFrames(2.5f);
        screenshot(std::to_string(width).c_str());
    }

    // Fewer coins: the badge counts what is left; none: the badge goes.
    auto setCoins = [&](int32_t coins) {
        mProgress->addCurrency(eCurrency::Coins, -1000000);
        mProgress->addCurrency(eCurrency::Coins, coins);
    };
    auto& race = static_cast<cStory&>(*mRace);
    int32_t coins = 0;
    for (setCoins(coins); race.countAffordableUpgrades() == 0; setCoins(coins += 25))
        ASSERT_LT(coins, 100000);
    const int32_t fewer = race.countAffordableUpgrades();
    cWidget* upgrade = race.panel()->findChildByTag(10);
    ASSERT_NE(upgrade, nullptr);
    race.onUpgradeWindowClosed(nullptr);
    ASSERT_NE(upgrade->getChildByTag(1), nullptr);
    EXPECT_EQ(dynamic_cast<cLabel*>(upgrade->getChildByTag(1)->getChildByTag(11))->getLocalizedText(),
              std::to_string(fewer));
    setCoins(0);
    race.onUpgradeWindowClosed(nullptr);
    EXPECT_EQ(upgrade->getChildByTag(1), nullptr);
}

// The race's screens on both screen sizes, each written as a picture to judge: before the start (with
// the controls help, then the controller help), paused, crashed and its results. Help pictures stay
// on the screen; the pause panel's buttons and title, the crash results' texts and buttons stay on
// their panel.
TEST_F(RaceEndTest, RaceScreensReadOnBothScreens)
{
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        const sBox screen{0.0f, 0.0f, float(width), float(height)};
        frames(1);

        race.showControlsHelp();
        guiFrames(0.3f);
        screenshot((size + ".help").c_str());
        race.showControllerHelp();
        guiFrames(0.3f);
        screenshot((size + ".controller").c_str());
        for (const char* image : {"images/popup_controller.png"})
        {
            cSprite* picture = spriteOf(race.getHudRoot(), image);
            ASSERT_NE(picture, nullptr) << image;
            EXPECT_TRUE(screenBox(picture).inside(screen, 0.0f)) << image << " " << screenBox(picture);
        }
        race.removeHelpPopup();

        race.pause();
        guiFrames(0.3f);
        screenshot((size + ".paused").c_str());
        cSprite* popup = spriteOf(race.panel(), "images/popup_results.png");
        ASSERT_NE(popup, nullptr);
        const sBox pauseFrame = screenBox(popup);
        EXPECT_TRUE(pauseFrame.inside(screen, 0.0f)) << pauseFrame;
        for (int tag : {1, 2, 3})
        {
            cWidget* button = race.panel()->getChildByTag(tag);
            ASSERT_NE(button, nullptr) << tag;
            EXPECT_TRUE(screenBox(button).inside(pauseFrame, 4.0f)) << tag << " " << screenBox(button);
        }
        expectTextsInside(race.panel(), pauseFrame, 28.0f, "paused");
        race.resume();

        race.go();
        frames(2);
        race.getCar()->mDurability = 0;
        frames(1);
        guiFrames(0.5f);
        screenshot((size + ".banner").c_str());
        EXPECT_TRUE(screenBox(spriteOf(race.panel(), "images/crashed.png")).inside(screen, 0.0f));
        race.tap();
        guiFrames(2.5f);
        screenshot((size + ".crashed").c_str());
        cWidget* results = race.panel()->getChildByTag(1);
        ASSERT_NE(results, nullptr);
        const sBox resultFrame = screenBox(results);
        EXPECT_TRUE(resultFrame.inside(screen, 0.0f)) << resultFrame;
        expectTextsInside(results, resultFrame, 28.0f, "results");
        for (int tag : {7, 8, 10})
            EXPECT_TRUE(screenBox(results->getChildByTag(tag)).inside(resultFrame, 4.0f)) << tag;
        // The track's first run (on the first screen) is a new best: "NEW BEST!" stands in its own
        // row under the distance, centred with it, with air between their drawn pixels.
        if (width != kScreens[0].first)
            continue;
        cLabel* distance =
            findWidget<cLabel>(results, [](cLabel* l) { return l->getLocalizedText().rfind("DISTANCE: ", 0) == 0; });
        cSprite* newBest = spriteOf(results, "images/new_best.png");
        ASSERT_TRUE(distance && newBest);
        const sBox text = drawnBox(race, distance, width, height), badge = drawnBox(race, newBest, width, height);
        EXPECT_GE(text.y0 - badge.y1, 2.0f) << "DISTANCE " << text << " over NEW BEST " << badge;
        EXPECT_NEAR(text.cx(), badge.cx(), 3.0f);
    }
}

// A first finish of a challenge track (two stars) shows the track tutorial over the results on both
// screens: its band lies below the result panel, clear of the stars, the times and the buttons, with
// its text inside it; what the band leaves of the results is the results without the tutorial,
// only darkened by its dimming (0.65 black), so the stars and times can be read.
TEST_F(RaceEndTest, ResultsStayReadableUnderTheTutorial)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        mConfig->setInt("OtherTracksTutorialState", 0);
        cChallenge& race = startOn<cChallenge>(width, height);
        race.go();
        race.setRaceTime(track->goldTime + 1.0f);
        moveCarTo(race.getFinishPosition().z + 3.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        ASSERT_NE(race.tutorial(), nullptr);
        cWidget* results = race.panel()->getChildByTag(1);
        ASSERT_NE(results, nullptr);
        guiFrames(2.0f);
        screenshot((size + ".tutorial").c_str());
        const render_test::sImage with = race_test::shootGui(race, width, height);
        race.tutorial()->setVisible(false);
        screenshot((size + ".results").c_str());
        const render_test::sImage without = race_test::shootGui(race, width, height);
        race.tutorial()->setVisible(true);

        cSprite* bandSprite = spriteOf(race.tutorial(), "images/tutorial/tutorial_text_bg.png");
        cMultiLabel* text = findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; });
        ASSERT_TRUE(bandSprite && text);
        const sBox band = screenBox(bandSprite), lines = screenBox(text), panel = screenBox(results);
        EXPECT_TRUE(band.inside(sBox{0.0f, 0.0f, float(width), float(height)}, 0.0f)) << band;
        EXPECT_LE(band.y1, panel.y0) << band << " below the panel " << panel;
        EXPECT_TRUE(lines.y0 >= band.y0 + 4.0f && lines.y1 <= band.y1 - 4.0f && lines.x0 >= 0.0f &&
                    lines.x1 <= float(width))
            << lines << " in " << band;
        // Everything on the panel is clear of the band: titles, times, stars, buttons.
        std::vector<cWidget*> content;
        for (size_t i = 0; i < results->getChildCount(); ++i)
            if (results->getChild(i)->getVisible())
                content.push_back(results->getChild(i));
        ASSERT_GE(content.size(), 11u) << "title, three slots, two stars, time, best, three buttons";
        for (cWidget* widget : content)
            EXPECT_FALSE(screenBox(widget).overlaps(band)) << screenBox(widget) << " under " << band;

        // The stars and both times under the tutorial: the same pixels at 35 % of their colour.
        std::vector<cWidget*> earned;
        for (cWidget* widget : content)
            if (auto* star = dynamic_cast<cSprite*>(widget);
                star && star->getImage() && star->getImage()->getName() == "images/level_star.png")
                earned.push_back(star);
        ASSERT_EQ(earned.size(), 2u);
        earned.push_back(labelWithText(results, formatRaceTime(race.getRaceTime())));
        earned.push_back(labelWithText(results, "BEST: " + formatRaceTime(race.getRaceTime())));
        for (cWidget* widget : earned)
        {
            ASSERT_NE(widget, nullptr);
            const sBox box = screenBox(widget);
            const std::array<float, 3> dimmed = guiMean(with, box), plain = guiMean(without, box);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(dimmed[c], 0.35f * plain[c], 4.0f) << size << " " << box << " channel " << c;
        }
    }
}

// With coins for an upgrade and its tutorial not yet done, the results point at UPGRADE ("AWESOME!
// ..."), at every result panel until the upgrade window marks it done, and keep the track tutorial
// back at a finish; a farm tutorial in the same panel goes first and holds the upgrade one back.
TEST_F(RaceEndTest, TheUpgradeTutorialGivesWayOnlyToTheFarmOne)
{
    mProgress->addCurrency(eCurrency::Coins, 999999);
    mConfig->setInt("UpgradeTutorialFinished", 0);
    mConfig->setInt("OtherTracksTutorialState", 0);
    cStory& race = start(new cStory(&mState));
    ASSERT_GT(race.countAffordableUpgrades(), 0);
    const auto tutorialText = [&]() -> std::string {
        cMultiLabel* text =
            race.tutorial() ? findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; }) : nullptr;
        return text ? text->getLocalizedText() : std::string();
    };
    const std::string upgradeText = "AWESOME! YOU HAVE ENOUGH COINS TO UPGRADE YOUR CAR AND MAKE IT MORE POWERFUL! TAP "
                                    "#0078CDUPGRADE#FFFFFF TO GO THERE!";
    for (int run = 0; run < 2; ++run)
    {
        race.restart();
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        EXPECT_EQ(tutorialText(), upgradeText) << run;
        EXPECT_EQ(mConfig->getIntOr("UpgradeTutorialFinished", -1), 0) << "the upgrade window marks it done";
        EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", -1), 0) << "the track tutorial waits";
    }

    // A farm gift with its tutorial to come: the farm one shows, the upgrade one waits.
    mConfig->setInt("ChestTutorialFinished", 0);
    mProgress->mGiftsEarned = 0; // reward 0, the chickens, waits for the farm
    race.restart();
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(tutorialText().rfind("YEEAH!", 0), 0u) << tutorialText();
    EXPECT_EQ(mConfig->getIntOr("ChestTutorialFinished", -1), 1);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", -1), 0);
}

// The badge and the tutorial go by the price the upgrade window asks: the stock buggy's suspension
// sells at 100 coins at level 0 (the level after it costs 180), so 108 coins show UPGRADE with the
// badge 1 and the upgrade tutorial; 99 coins reach no upgrade and show neither.
TEST_F(RaceEndTest, TheUpgradeBadgeGoesByTheShopsPrice)
{
    mConfig->setInt("UpgradeTutorialFinished", 0);
    for (const int32_t coins : {108, 99})
    {
        SCOPED_TRACE(coins);
        mRace.reset();
        mProgress->addCurrency(eCurrency::Coins, -1000000);
        mProgress->addCurrency(eCurrency::Coins, coins);
        cStory& race = start(new cStory(&mState));
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        ASSERT_EQ(mProgress->getCurrency(eCurrency::Coins), uint32_t(coins)) << "the run paid nothing";
        cWidget* upgrade = race.panel() ? race.panel()->findChildByTag(10) : nullptr;
        ASSERT_NE(upgrade, nullptr);
        cWidget* badge = upgrade->getChildByTag(1);
        cMultiLabel* text =
            race.tutorial() ? findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; }) : nullptr;
        const bool upgradeTutorial = text && text->getLocalizedText().rfind("AWESOME!", 0) == 0;
        if (coins == 108)
        {
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(dynamic_cast<cLabel*>(badge->getChildByTag(11))->getLocalizedText(), "1");
            EXPECT_TRUE(upgradeTutorial);
        }
        else
        {
            EXPECT_EQ(badge, nullptr);
            EXPECT_FALSE(upgradeTutorial);
        }
    }
}
