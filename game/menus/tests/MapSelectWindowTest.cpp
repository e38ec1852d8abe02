#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMapSelectWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

using Tesk::sGuiVec2;
using W = cMapSelectWindow;

namespace
{

// Three story tracks, deliberately not in id order, so that catalog order is what counts.
const char* const kTracks = R"({
  "4": {"name": "MEADOW", "LevelFile": "levels/a.lvl", "IconFile": "", "Theme": "green", "price": 0, "Length": 800},
  "2": {"name": "DUNES", "LevelFile": "levels/b.lvl", "IconFile": "", "Theme": "sahara", "price": 500, "Length": 1000},
  "7": {"name": "ICE", "LevelFile": "levels/c.lvl", "IconFile": "", "Theme": "winter", "price": 1200, "Length": 1200}
})";

struct MapFixture : MenuFixture
{
    W* window = nullptr;

    MapFixture()
    {
        dir.write("levels/tracks.json", kTracks);
        data.loadTracks("levels/tracks.json");
        progress.addTrack(4);
        progress.setCurrentTrack(4);
        menus_test::makeArtImages(driver,
                                  {"images/track_select_bg.png", "images/track_score_bg.png", "images/button.png",
                                   "images/button_arrow.png", "images/track_green.png", "images/track_sahara.png",
                                   "images/track_winter.png", "images/level_chest.png", "images/level_chest_slot.png"});
    }
    // Opened as the menu state opens it, and built a second later.
    void open()
    {
        window = new W(&dock);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(1.4f);
        ASSERT_TRUE(window->isBuilt());
    }
    template <class T> T* get(int tag) const { return getChildAs<T>(window, tag); }
    std::string best() const { return get<Tesk::cLabel>(W::kBestTag)->getLocalizedText(); }
    std::string name() const { return get<Tesk::cLabel>(W::kNameTag)->getLocalizedText(); }
    std::string button() const { return get<Tesk::cButton>(W::kPlayTag)->getLocalizedText(); }
    bool priceShown() const { return get<Tesk::cMultiLabel>(W::kPriceTag)->getVisible(); }
    void tap(int tag)
    {
        driver.tapWidget(window->getChildByTag(tag));
        driver.advance(0.05f);
    }
};

} // namespace

TEST(MapSelectWindowTest, TheWidgetsComeASecondAfterShowingAndNeverForAWindowClosedBefore)
{
    MapFixture f;
    f.window = new W(&f.dock);
    f.driver.root()->addChild(f.window, 5);
    f.window->show();
    f.window->show(); // a second show queues nothing more
    f.driver.advance(0.95f);
    EXPECT_EQ(f.window->getChildCount(), 0u);
    f.driver.advance(0.1f);
    EXPECT_TRUE(f.window->isBuilt());
    EXPECT_EQ(f.window->getChildCount(), 4u);                             // arrows, board, button
    EXPECT_LT(f.window->getChildByTag(W::kBoardTag)->getOpacity(), 0.5f); // fading in
    f.driver.advance(0.3f);
    EXPECT_FLOAT_EQ(f.window->getChildByTag(W::kBoardTag)->getOpacity(), 1.0f);

    Tesk::cWeakPtr<Tesk::cWidget> early(new W(&f.dock));
    f.driver.root()->addChild(early.get(), 5);
    dynamic_cast<W*>(early.get())->show();
    f.driver.advance(0.5f);
    early->removeFromParent();
    f.driver.advance(1.0f); // deleted; its queued build is dropped with it
    EXPECT_FALSE(early.isValid());
    EXPECT_EQ(f.window->getTitle(), "LEVELS");
}

// a = min((right - left) / 2 - 100, 100) = 100 on both screens, so the arrows sit 100 units in from
// the safe area's sides on the middle line y 320; the board is centred there; the button halfway
// between the bottom and the board's lower edge: (0 + 320 - 292 / 2) / 2 = 87. On the wide screen
// the design is centred and its safe area reaches 88 units further out on each side.
TEST(MapSelectWindowTest, TheBoardArrowsAndButtonSitWhereTheSafeAreaPutsThem)
{
    for (const float width : {960.0f, 1136.0f})
    {
        SCOPED_TRACE(width);
        MapFixture f;
        f.driver.resize({width, 640.0f});
        f.open();
        struct Case
        {
            int tag;
            sGuiVec2 centre;
        };
        for (const Case& c : {Case{W::kPreviousTag, {100, 320}}, Case{W::kNextTag, {width - 100, 320}},
                              Case{W::kBoardTag, {width / 2, 320}}, Case{W::kPlayTag, {width / 2, 87}}})
        {
            const auto rect = f.driver.screenRect(f.window->getChildByTag(c.tag));
            EXPECT_NEAR(rect.center().x, c.centre.x, 1.0f) << c.tag;
            EXPECT_NEAR(rect.center().y, c.centre.y, 1.0f) << c.tag;
        }
        EXPECT_EQ(f.window->getChildByTag(W::kNextTag)->getScaleXY().x, -1.0f);
        // The picture is centred at (264, 138) of the board, whose corner is at (width / 2 - 264, 174).
        const float boardLeft = width / 2 - 264.0f;
        const auto picture = f.driver.screenRect(f.get<Tesk::cSprite>(W::kPictureTag));
        EXPECT_NEAR(picture.center().x, boardLeft + 264.0f, 1.0f);
        EXPECT_NEAR(picture.center().y, 174.0f + 138.0f, 1.0f);
        // Chests hang left of x 380, 430 and 480 of the score box at (19, 56) of the board.
        for (int i = 0; i < 3; ++i)
        {
            const auto chest = f.driver.screenRect(f.get<Tesk::cSprite>(W::kFirstChestTag + i));
            EXPECT_NEAR(chest.x + chest.width, boardLeft + 19.0f + 380.0f + 50.0f * float(i), 1.0f);
            EXPECT_NEAR(chest.y, 174.0f + 56.0f + 4.0f, 1.0f);
        }
    }
}

TEST(MapSelectWindowTest, TheArrowsStepThroughTheCatalogAndWrapAtBothEnds)
{
    MapFixture f;
    f.open();
    EXPECT_EQ(f.window->getShownTrack(), 4);
    EXPECT_EQ(f.name(), "MEADOW");
    EXPECT_EQ(f.get<Tesk::cSprite>(W::kPictureTag)->getImageFilename(), "images/track_green.png");

    f.tap(W::kPreviousTag); // first -> last
    EXPECT_EQ(f.window->getShownTrack(), 7);
    EXPECT_EQ(f.name(), "ICE");
    EXPECT_EQ(f.get<Tesk::cSprite>(W::kPictureTag)->getImageFilename(), "images/track_winter.png");
    f.tap(W::kNextTag); // last -> first
    EXPECT_EQ(f.window->getShownTrack(), 4);
    f.tap(W::kNextTag);
    EXPECT_EQ(f.window->getShownTrack(), 2);
    // Locked tracks are shown but never become the current one.
    EXPECT_EQ(f.progress.getCurrentTrack(), 4);

    // A shown id the catalog lacks leaves the window as it is.
    f.window->showTrack(99);
    f.window->showNextTrack();
    EXPECT_EQ(f.window->getShownTrack(), 99);
    EXPECT_EQ(f.name(), "DUNES");
}

TEST(MapSelectWindowTest, BestTextAndChestsOfAnUnlockedTrack)
{
    struct Case
    {
        const char* label;
        float best;
        const char* text;
    };
    const Case cases[] = {
        {"never driven", 0.0f, "BEST: N/A"},      {"under a metre", 0.9f, "BEST: N/A"},
        {"part way", 523.7f, "BEST: 523M"},       {"a metre short", 799.99f, "BEST: 799M"},
        {"the whole length", 800.0f, "FINISHED"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MapFixture f;
        f.progress.setTrackBestDistance(4, c.best);
        f.progress.setTrackChestCollected(4, 0);
        f.progress.setTrackChestCollected(4, 2);
        // Where the track after a finished one is unlocked, the window stays on the current track.
        f.progress.addTrack(2);
        f.open();
        EXPECT_EQ(f.window->getShownTrack(), 4);
        EXPECT_EQ(f.best(), c.text);
        EXPECT_EQ(f.button(), "PLAY");
        EXPECT_EQ(f.get<Tesk::cButton>(W::kPlayTag)->getTextOffset(), sGuiVec2(0, 0));
        EXPECT_FALSE(f.priceShown());
        const char* chests[] = {"images/level_chest.png", "images/level_chest_slot.png", "images/level_chest.png"};
        for (int i = 0; i < 3; ++i)
        {
            auto* chest = f.get<Tesk::cSprite>(W::kFirstChestTag + i);
            EXPECT_TRUE(chest->getVisible());
            EXPECT_EQ(chest->getImageFilename(), chests[i]) << i;
        }
    }
}

TEST(MapSelectWindowTest, AfterFinishingTheCurrentTrackTheWindowOpensOnTheNextLockedOne)
{
    struct Case
    {
        const char* label;
        int current;
        float best;
        bool nextUnlocked;
        int shown;
    };
    const Case cases[] = {
        {"finished, next locked", 4, 800.0f, false, 2},
        {"finished, next unlocked", 4, 800.0f, true, 4},
        {"not finished", 4, 799.5f, false, 4},
        {"the last track finished", 7, 1200.0f, false, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MapFixture f;
        f.progress.addTrack(c.current);
        f.progress.setCurrentTrack(c.current);
        f.progress.setTrackBestDistance(c.current, c.best);
        if (c.nextUnlocked)
            f.progress.addTrack(2);
        f.open();
        EXPECT_EQ(f.window->getShownTrack(), c.shown);
    }
}

// 300 coins against a price of 500: red figures and the not-enough box; 600 coins: white figures,
// YES pays, unlocks and turns the button into PLAY in place.
TEST(MapSelectWindowTest, ALockedTrackIsUnlockedForItsPriceOnlyWhenThePlayerHasTheCoins)
{
    MapFixture f;
    f.progress.addCurrency(eCurrency::Coins, 300);
    f.open();
    f.tap(W::kNextTag);
    ASSERT_EQ(f.window->getShownTrack(), 2);
    auto* price = f.get<Tesk::cMultiLabel>(W::kPriceTag);
    EXPECT_TRUE(f.driver.isShown(price));
    EXPECT_EQ(price->getLocalizedText(), "#ffffff\x01#BASE500");
    EXPECT_EQ(price->getColor(), Tesk::sGuiColor3f(1, 0, 0));
    EXPECT_EQ(f.button(), "UNLOCK");
    EXPECT_EQ(f.get<Tesk::cButton>(W::kPlayTag)->getTextOffset(), sGuiVec2(0, 13));
    EXPECT_EQ(f.best(), "BEST: N/A");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.get<Tesk::cSprite>(W::kFirstChestTag + i)->getVisible());

    f.tap(W::kPlayTag);
    cMessageBox* box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTitleLabel()->getLocalizedText(), "UNLOCK DUNES");
    EXPECT_STREQ(box->getText(), "YOU DO NOT HAVE THE REQUIRED COINS TO UNLOCK THIS TRACK! EARN MORE BY PLAYING!");
    ASSERT_EQ(box->getButtons().size(), 1u);
    EXPECT_EQ(box->getButtons()[0]->getLocalizedText(), "OK");
    f.answer(0);
    EXPECT_FALSE(f.progress.hasTrack(2));
    EXPECT_EQ(f.progress.getCurrency(eCurrency::Coins), 300u);

    f.progress.addCurrency(eCurrency::Coins, 300);
    f.window->showTrack(2);
    EXPECT_EQ(price->getColor(), Tesk::sGuiColor3f(1, 1, 1));
    f.tap(W::kPlayTag);
    box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->getText(), "WOULD YOU LIKE TO UNLOCK THIS LEVEL FOR \x01#FFC000"
                                 "500?");
    ASSERT_EQ(box->getButtons().size(), 2u);
    f.answer(W::kAnswerNo);
    EXPECT_FALSE(f.progress.hasTrack(2));
    EXPECT_EQ(f.progress.getCurrency(eCurrency::Coins), 600u);

    f.tap(W::kPlayTag);
    f.answer(W::kAnswerYes);
    EXPECT_TRUE(f.progress.hasTrack(2));
    EXPECT_EQ(f.progress.getCurrentTrack(), 2);
    EXPECT_EQ(f.progress.getCurrency(eCurrency::Coins), 100u);
    EXPECT_EQ(f.config.getIntOr("OtherTracksTutorialState", 0), 1);
    EXPECT_EQ(f.app.saves, 1);
    EXPECT_EQ(f.button(), "PLAY");
    EXPECT_FALSE(f.priceShown());
    EXPECT_EQ(f.get<Tesk::cSprite>(W::kFirstChestTag)->getImageFilename(), "images/level_chest_slot.png");
    EXPECT_TRUE(f.dock.races.empty());
    EXPECT_EQ(f.window->getParent(), f.driver.root()); // still in the window

    // Now PLAY, and the picture too, start a story race.
    f.tap(W::kPlayTag);
    f.tap(W::kBoardTag);
    EXPECT_EQ(f.dock.races, (std::vector<int>{0, 0}));
}

// The coins are gone between the question and the answer: the track stays locked, nothing is paid.
TEST(MapSelectWindowTest, YesWithoutTheCoinsAnyMoreUnlocksNothing)
{
    MapFixture f;
    f.progress.addCurrency(eCurrency::Coins, 500);
    f.open();
    f.tap(W::kNextTag);
    f.tap(W::kBoardTag); // the picture asks like UNLOCK
    ASSERT_NE(f.messageBox(), nullptr);
    ASSERT_TRUE(f.progress.spendCurrency(eCurrency::Coins, 200));
    f.answer(W::kAnswerYes);
    EXPECT_FALSE(f.progress.hasTrack(2));
    EXPECT_EQ(f.progress.getCurrency(eCurrency::Coins), 300u);
    EXPECT_EQ(f.app.saves, 0);
    EXPECT_EQ(f.button(), "UNLOCK");
}

TEST(MapSelectWindowTest, BackLeadsToTheGarage)
{
    MapFixture f;
    f.open();
    f.window->onBack();
    EXPECT_EQ(f.dock.opened, std::vector<std::string>{"garage"});
}
