#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMenuWindowRegistry.h"
#include "game/menus/cProMapSelectWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <string>

using Tesk::sGuiVec2;
using W = cProMapSelectWindow;

namespace
{

// Three challenge tracks, deliberately not in id order, so that catalog order is what counts; the
// second gives a bonus car.
const char* const kTracks = R"({
  "5": {"name": "TRIAL", "LevelFile": "levels/a.lvl", "IconFile": "", "Theme": "green", "times": [30.0, 36.0, 45.0]},
  "1": {"name": "DUNES", "LevelFile": "levels/b.lvl", "IconFile": "", "Theme": "sahara", "times": [40.0, 48.0, 58.0], "BonusCar": 3},
  "3": {"name": "ICE", "LevelFile": "levels/c.lvl", "IconFile": "", "Theme": "winter", "times": [50.0, 60.0, 72.0]}
})";

struct ProMapFixture : MenuFixture
{
    W* window = nullptr;

    ProMapFixture()
    {
        dir.write("levels/pro_tracks.json", kTracks);
        EXPECT_TRUE(data.loadProTracks("levels/pro_tracks.json"));
        menus_test::makeArtImages(driver,
                                  {"images/track_select_bg.png", "images/track_score_bg.png", "images/button.png",
                                   "images/button_arrow.png", "images/track_green.png", "images/track_sahara.png",
                                   "images/track_winter.png", "images/lock.png", "images/level_star.png",
                                   "images/level_star_slot.png", "images/level_car.png"});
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
    bool playShown() const { return get<Tesk::cButton>(W::kPlayTag)->getVisible(); }
    bool lockShown() const { return get<Tesk::cSprite>(W::kLockTag)->getVisible(); }
    int stars() const
    {
        int lit = 0;
        for (int i = 0; i < W::kStars; ++i)
            lit += window->getStar(i)->getImageFilename() == "images/level_star.png" ? 1 : 0;
        return lit;
    }
    void tap(int tag)
    {
        driver.tapWidget(window->getChildByTag(tag));
        driver.advance(0.05f);
    }
};

} // namespace

TEST(ProMapSelectWindowTest, OpeningMarksTheMapSeenAndBuildsASecondLater)
{
    ProMapFixture f;
    EXPECT_FALSE(f.progress.hasFeature(eFeatureFlag::ProTrackMapOpened));
    const sMenuWindowKind* kind = findMenuWindowKind("protrackselect");
    ASSERT_NE(kind, nullptr);
    sMenuWindowArgs args;
    args.dock = &f.dock;
    IMenuWindow* made = createMenuWindow(*kind, args);
    Tesk::cSmartPtr<Tesk::cWidget> hold = made->getWidget();
    ASSERT_NE(dynamic_cast<W*>(made), nullptr) << "the registry makes the real window";
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::ProTrackMapOpened)) << "even if the player only looks";
    EXPECT_EQ(made->getTitle(), "CHALLENGE TRACKS");

    f.window = new W(&f.dock);
    f.driver.root()->addChild(f.window, 5);
    f.window->show();
    f.driver.advance(0.95f);
    EXPECT_EQ(f.window->getChildCount(), 0u);
    f.driver.advance(0.1f);
    EXPECT_TRUE(f.window->isBuilt());
    EXPECT_LT(f.window->getChildByTag(W::kBoardTag)->getOpacity(), 0.5f); // fading in
    f.driver.advance(0.3f);
    EXPECT_FLOAT_EQ(f.window->getChildByTag(W::kBoardTag)->getOpacity(), 1.0f);
}

// The window is centred horizontally at the safe bottom (mode 5): the arrows sit 100 in from the
// safe sides on the middle line, the board in the middle, PLAY at 320 - 220 = 100; the score box
// at the board's lower-left corner + (20, 56) with the best time 11 and 13 further in.
TEST(ProMapSelectWindowTest, TheBoardArrowsAndPlaySitWhereTheSafeAreaPutsThem)
{
    for (const float width : {960.0f, 1136.0f})
    {
        SCOPED_TRACE(width);
        ProMapFixture f;
        f.driver.resize({width, 640.0f});
        f.open();
        struct Case
        {
            int tag;
            sGuiVec2 centre;
        };
        for (const Case& c : {Case{W::kPreviousTag, {100, 320}}, Case{W::kNextTag, {width - 100, 320}},
                              Case{W::kBoardTag, {width / 2, 320}}, Case{W::kPlayTag, {width / 2, 100}}})
        {
            const auto rect = f.driver.screenRect(f.window->getChildByTag(c.tag));
            EXPECT_NEAR(rect.center().x, c.centre.x, 1.0f) << c.tag;
            EXPECT_NEAR(rect.center().y, c.centre.y, 1.0f) << c.tag;
        }
        const float boardLeft = width / 2 - 264.0f, boardBottom = 320.0f - 146.0f;
        const auto bestRect = f.driver.screenRect(f.get<Tesk::cLabel>(W::kBestTag));
        EXPECT_NEAR(bestRect.x, boardLeft + 31.0f, 1.0f);
        EXPECT_NEAR(bestRect.y, boardBottom + 69.0f, 1.0f);
        const auto picture = f.driver.screenRect(f.get<Tesk::cSprite>(W::kPictureTag));
        EXPECT_NEAR(picture.center().x, boardLeft + 264.0f, 1.0f);
        EXPECT_NEAR(picture.center().y, boardBottom + 138.0f, 1.0f);
        const auto name = f.driver.screenRect(f.get<Tesk::cLabel>(W::kNameTag));
        EXPECT_NEAR(name.y + name.height, 320.0f - 292.0f / 4.0f - 20.0f, 1.0f);
    }
}

// Never driven: no stars and "BEST: --:--"; the first track is open, the second locked until the
// first has a star; a time slower than bronze gives no star and does not open the next one.
TEST(ProMapSelectWindowTest, StarsBestTimesAndLocks)
{
    ProMapFixture f;
    f.open();
    EXPECT_EQ(f.window->getShownTrack(), 5) << "the first in catalog order";
    EXPECT_EQ(f.name(), "TRIAL");
    EXPECT_EQ(f.best(), "BEST: --:--");
    EXPECT_EQ(f.stars(), 0);
    EXPECT_TRUE(f.playShown());
    EXPECT_FALSE(f.lockShown());
    EXPECT_FALSE(f.get<Tesk::cSprite>(W::kBonusCarTag)->getVisible());
    EXPECT_EQ(f.get<Tesk::cSprite>(W::kPictureTag)->getImageFilename(), "images/track_green.png");

    f.tap(W::kNextTag);
    EXPECT_EQ(f.name(), "DUNES");
    EXPECT_TRUE(f.lockShown());
    EXPECT_FALSE(f.playShown());
    EXPECT_TRUE(f.get<Tesk::cSprite>(W::kBonusCarTag)->getVisible());

    struct Case
    {
        float time;
        int stars;
        bool opensNext;
        const char* best;
    };
    for (const Case& c : {Case{50.0f, 0, false, "BEST: 00:50.000"}, Case{44.9996f, 1, true, "BEST: 00:45.000"},
                          Case{36.0f, 2, true, "BEST: 00:36.000"}, Case{29.5f, 3, true, "BEST: 00:29.500"}})
    {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(f.progress.setProTrackTime(5, c.time));
        f.window->showTrack(5);
        EXPECT_EQ(f.stars(), c.stars);
        EXPECT_EQ(f.best(), c.best);
        f.window->showTrack(1);
        EXPECT_EQ(f.lockShown(), !c.opensNext);
        EXPECT_EQ(f.playShown(), c.opensNext);
    }
}

// A tap on a locked track's picture explains the lock and starts nothing; on an open one it starts
// a challenge race, as PLAY and the Return key do.
TEST(ProMapSelectWindowTest, PlayStartsAChallengeRaceAndALockedTrackExplains)
{
    ProMapFixture f;
    f.open();
    f.tap(W::kPlayTag);
    f.tap(W::kBoardTag);
    f.driver.pressKey(W::kPlayKey);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.dock.races, (std::vector<int>{1, 1, 1}));

    f.window->showNextTrack();
    f.tap(W::kBoardTag);
    f.driver.pressKey(W::kPlayKey);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.dock.races.size(), 3u) << "nothing starts on a locked track";
    cMessageBox* box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->getText()), "TRACK LOCKED. FINISH THE PREVIOUS TRACKS TO UNLOCK THIS ONE.");
    f.driver.back(); // the box's OK
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_TRUE(f.dock.opened.empty()) << "the back key closed the box only";
}

// The arrows (buttons or keys) step through the catalog, wrapping at both ends; the shown track
// becomes the current one. Back returns to the garage.
TEST(ProMapSelectWindowTest, ArrowsWrapAndBackGoesToTheGarage)
{
    ProMapFixture f;
    f.progress.setCurrentProTrack(3);
    f.open();
    EXPECT_EQ(f.name(), "ICE");
    f.tap(W::kNextTag);
    EXPECT_EQ(f.name(), "TRIAL");
    f.driver.pressKey(Tesk::eGuiKey::Brake);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.name(), "ICE");
    f.driver.pressKey(Tesk::eGuiKey::Brake);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.name(), "DUNES");
    EXPECT_EQ(f.progress.getCurrentProTrack(), 1);
    f.window->onBack();
    EXPECT_EQ(f.dock.opened, std::vector<std::string>{"garage"});
}
