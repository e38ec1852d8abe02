#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cUserData.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::GuiRect;
using testing_support::Rgba;

namespace
{

// A GUI with the panel's pictures at their painted sizes, the progress and a panel on the root.
struct PanelFixture : Tesk::cWeakPtrBase
{
    GuiDriver driver;
    std::unique_ptr<cUserData> progress = std::make_unique<cUserData>();
    cTopInfoPanel* panel = nullptr;
    std::vector<int32_t> pressed;

    explicit PanelFixture(const float insets[4] = nullptr)
    {
        if (insets)
            driver.resize({960.0f, 640.0f}, insets);
        menus_test::makeArtImages(driver, {"images/paint_top_bg.png", "images/coin.png", "images/corn.png",
                                           "images/button_back.png", "images/pointer.png", "images/top_panel_bg.png"});
        progress->addCurrency(0, 120);
        progress->addCurrency(1, 3);
        panel = new cTopInfoPanel();
        panel->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &PanelFixture::onButton), this);
        driver.root()->addChildWithTag(panel, cTopInfoPanel::kPanelZ, cTopInfoPanel::kPanelTag);
    }
    void onButton(cTopInfoPanel* p) { pressed.push_back(p->getPressedTag()); }

    Tesk::cWidget* child(int32_t tag) const { return panel->getChildByTag(tag); }
    // The top-right corner of a widget on the screen.
    sGuiVec2 topRight(int32_t tag) const
    {
        const GuiRect r = driver.screenRect(child(tag));
        return {r.x + r.width, r.y + r.height};
    }
    // The floating old figures on a counter.
    std::vector<Tesk::cLabel*> floaters(int32_t tag) const
    {
        std::vector<Tesk::cLabel*> found;
        Tesk::cWidget* counter = child(tag);
        for (size_t i = 0; i < counter->getChildCount(); ++i)
            if (auto* label = dynamic_cast<Tesk::cLabel*>(counter->getChild(i)))
                found.push_back(label);
        return found;
    }
};

} // namespace

// A reward while the panel is up: within 0.1 s the counter shows the new figure while the old one
// floats over it, doubling in size and fading out over 0.4 s. A new corn limit alone also counts.
TEST(TopInfoPanelTest, CountersFollowTheProgressAndLetTheOldFigureFloatAway)
{
    PanelFixture f;
    EXPECT_EQ(f.panel->getCoinLabel()->getLocalizedText(), "120");
    EXPECT_EQ(f.panel->getCornLabel()->getLocalizedText(), "3/10");
    f.driver.advance(0.3f);
    EXPECT_TRUE(f.floaters(cTopInfoPanel::kCoinTag).empty()) << "nothing changed";

    f.progress->addCurrency(0, 250);
    float waited = 0.0f;
    while (f.panel->getCoinLabel()->getLocalizedText() != "370" && waited < 1.0f)
    {
        f.driver.frame(1.0f / 60.0f);
        waited += 1.0f / 60.0f;
    }
    EXPECT_LE(waited, 0.1f + 1.5f / 60.0f) << "within 0.1 s";
    EXPECT_EQ(f.panel->getCoinLabel()->getLocalizedText(), "370");
    std::vector<Tesk::cLabel*> old = f.floaters(cTopInfoPanel::kCoinTag);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0]->getLocalizedText(), "120");
    EXPECT_EQ(old[0]->getZ(), 2);
    const Tesk::cMultiLabel* label = f.panel->getCoinLabel();
    EXPECT_EQ(old[0]->getPosition(), sGuiVec2(205.0f - label->getContentSize().x / 2, label->getPosition().y))
        << "over the middle of the figure";
    f.driver.frame(0.2f);
    EXPECT_NEAR(old[0]->getScale(), 1.5f, 0.1f);
    EXPECT_NEAR(old[0]->getOpacity(), 0.5f, 0.1f);
    f.driver.frame(0.25f);
    EXPECT_TRUE(f.floaters(cTopInfoPanel::kCoinTag).empty()) << "removed after 0.4 s";

    f.progress->mGiftsOpened = 8; // the granary grows: 25 corn fit
    f.driver.advance(0.11f);
    EXPECT_EQ(f.panel->getCornLabel()->getLocalizedText(), "3/25");
    old = f.floaters(cTopInfoPanel::kCornTag);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0]->getLocalizedText(), "3/10");
    EXPECT_TRUE(f.floaters(cTopInfoPanel::kCoinTag).empty());
}

// The counters hang from the safe area's top-right corner, the corn 300 further left; the back
// button from its top-left corner.
TEST(TopInfoPanelTest, ThePartsHugTheSafeAreasTopCorners)
{
    const float insets[4] = {44.0f, 30.0f, 0.0f, 0.0f};
    PanelFixture f(insets);
    f.panel->showCounters(true);
    f.panel->showBackButton(true);
    f.driver.advance(0.35f);
    // Mode 5 fits 960 x 640 into the 886 x 640 safe area: scale 886 / 960, centred across.
    const float s = 886.0f / 960.0f;
    EXPECT_NEAR(f.topRight(cTopInfoPanel::kCoinTag).x, 960.0f - 30.0f, 0.5f);
    EXPECT_NEAR(f.topRight(cTopInfoPanel::kCoinTag).y, 640.0f, 0.5f);
    EXPECT_NEAR(f.topRight(cTopInfoPanel::kCornTag).x, 960.0f - 30.0f - 300.0f * s, 0.5f);
    const GuiRect back = f.driver.screenRect(f.child(cTopInfoPanel::kBackTag));
    EXPECT_NEAR(back.x, 44.0f, 0.5f);
    EXPECT_NEAR(back.y + back.height, 640.0f, 0.5f);
}

// showCounters slides each counter once; a hidden panel slides them in again; and a show that comes
// while the slide-out runs ends with the counters in place and visible.
TEST(TopInfoPanelTest, CountersSlideInOnceAndAShowDuringTheirSlideOutWins)
{
    PanelFixture f;
    Tesk::cWidget* coins = f.child(cTopInfoPanel::kCoinTag);
    Tesk::cWidget* corn = f.child(cTopInfoPanel::kCornTag);
    const sGuiVec2 coinPlace = coins->getPosition();
    const sGuiVec2 cornPlace = corn->getPosition();
    EXPECT_FALSE(coins->getVisible()) << "the coins start hidden";
    EXPECT_TRUE(corn->getVisible());

    f.panel->showCounters(true);
    EXPECT_TRUE(coins->getVisible());
    EXPECT_EQ(coins->getPosition(), sGuiVec2(coinPlace.x, coinPlace.y + 100.0f));
    EXPECT_EQ(corn->getPosition(), cornPlace) << "the corn was shown already";
    f.driver.frame(0.15f);
    EXPECT_NEAR(coins->getPosition().y, coinPlace.y + 50.0f, 0.01f);
    f.panel->showCounters(true);
    f.driver.frame(0.16f);
    EXPECT_EQ(coins->getPosition(), coinPlace) << "the second call changes nothing";

    f.panel->setVisible(false);
    f.panel->showCounters(true);
    EXPECT_EQ(corn->getPosition(), sGuiVec2(cornPlace.x, cornPlace.y + 100.0f)) << "in again on a hidden panel";
    f.panel->setVisible(true);
    f.driver.frame(0.31f);

    f.panel->showCounters(false);
    f.driver.frame(0.15f);
    EXPECT_TRUE(coins->getVisible()) << "still sliding out";
    f.panel->showCounters(true);
    f.driver.advance(0.5f);
    for (Tesk::cWidget* counter : {coins, corn})
    {
        EXPECT_TRUE(counter->getVisible());
        EXPECT_EQ(counter->getActionCount(), 0u);
    }
    EXPECT_EQ(coins->getPosition(), coinPlace);
    EXPECT_EQ(corn->getPosition(), cornPlace);

    f.panel->showCounters(false);
    f.driver.advance(0.35f);
    EXPECT_FALSE(coins->getVisible());
    EXPECT_FALSE(corn->getVisible());
    EXPECT_EQ(coins->getPosition(), sGuiVec2(coinPlace.x, coinPlace.y + 100.0f));
}

// The back button starts hidden and deaf; shown, it slides in from the left and answers touches
// (with its margins) and the back key with tag 1; hidden, it is deaf at once.
TEST(TopInfoPanelTest, TheBackButtonAnswersOnlyWhileShown)
{
    PanelFixture f;
    auto* back = dynamic_cast<Tesk::cButton*>(f.child(cTopInfoPanel::kBackTag));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getImageFilename(), "images/button_back.png");
    const sGuiVec2 place = back->getPosition();
    f.driver.back();
    EXPECT_TRUE(f.pressed.empty()) << "hidden: the key does nothing";

    f.panel->showBackButton(true);
    EXPECT_TRUE(back->getVisible());
    EXPECT_EQ(back->getPosition(), sGuiVec2(place.x - 100.0f, place.y));
    f.driver.advance(0.35f);
    EXPECT_EQ(back->getPosition(), place);
    f.driver.back();
    f.driver.tap({place.x + 40.0f, place.y - 95.0f}); // in the bottom margin
    EXPECT_EQ(f.pressed, (std::vector<int32_t>{1, 1}));
    f.panel->showBackButton(true);
    EXPECT_EQ(back->getActionCount(), 0u) << "shown already";

    f.panel->showBackButton(false);
    f.driver.back();
    EXPECT_EQ(f.pressed.size(), 2u) << "deaf while it slides out";
    EXPECT_TRUE(back->getVisible());
    f.driver.advance(0.35f);
    EXPECT_FALSE(back->getVisible());
    EXPECT_EQ(back->getPosition(), sGuiVec2(place.x - 100.0f, place.y));
}

// A title drops in from above in 0.4 s, stays 5 s, rises again and is removed; the next title
// builds a new bar. An empty title builds a hidden bar.
TEST(TopInfoPanelTest, TitlesDropInAndLeaveAfterFiveSeconds)
{
    PanelFixture f;
    f.panel->showTitle("", true);
    Tesk::cWidget* bar = f.child(cTopInfoPanel::kTitleBarTag);
    ASSERT_NE(bar, nullptr);
    auto* label = dynamic_cast<Tesk::cLabel*>(bar->getChildByTag(cTopInfoPanel::kTitleLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(bar->getVisible());
    EXPECT_FALSE(label->getVisible());
    EXPECT_EQ(bar->getScaleXY(), sGuiVec2(60.0f, 1.0f));
    EXPECT_EQ(label->getScaleXY(), sGuiVec2(1.0f / 60.0f, 1.0f));

    f.panel->showTitle("GARAGE", true);
    EXPECT_EQ(f.child(cTopInfoPanel::kTitleBarTag), bar) << "the hidden bar is used";
    EXPECT_TRUE(bar->getVisible());
    EXPECT_EQ(label->getLocalizedText(), "GARAGE");
    EXPECT_EQ(bar->getPosition(), sGuiVec2(480.0f, 840.0f));
    f.driver.frame(0.4f);
    EXPECT_EQ(bar->getPosition(), sGuiVec2(480.0f, 560.0f));
    EXPECT_EQ(label->getPosition(), sGuiVec2(32.0f, 38.0f));
    f.driver.advance(4.9f);
    EXPECT_EQ(bar->getPosition(), sGuiVec2(480.0f, 560.0f)) << "stays 5 s";
    f.driver.advance(0.55f);
    EXPECT_EQ(f.child(cTopInfoPanel::kTitleBarTag), nullptr) << "risen and removed";

    f.panel->showTitle("SETTINGS", false);
    Tesk::cWidget* next = f.child(cTopInfoPanel::kTitleBarTag);
    ASSERT_NE(next, nullptr);
    f.driver.advance(7.0f);
    EXPECT_EQ(next->getPosition(), sGuiVec2(480.0f, 560.0f)) << "without auto hide it stays";
    f.panel->showTitle("CARS", true);
    f.driver.frame(0.2f);
    f.panel->showTitle("", true);
    EXPECT_FALSE(next->getVisible());
    EXPECT_EQ(next->getActionCount(), 0u) << "its slide stopped";
}

// Drawn with the game's pictures and fonts: counters with their icons at the top right, the back
// button at the top left and a title in the middle of the top edge.
TEST(TopInfoPanelTest, ThePanelDrawsWithTheGamesPictures)
{
    GuiCanvas canvas(960, 640, PEXARO_DATA_DIR);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
    GuiDriver driver(canvas.gui());
    cUserData progress;
    progress.addCurrency(0, 12450);
    progress.addCurrency(1, 7);
    auto* panel = new cTopInfoPanel();
    canvas.root()->addChildWithTag(panel, cTopInfoPanel::kPanelZ, cTopInfoPanel::kPanelTag);
    panel->showCounters(true);
    panel->showBackButton(true);
    panel->showTitle("STORY TRACKS", true);
    driver.advance(0.5f);
    const Rgba background{90, 150, 210, 255};
    canvas.render(background);
    canvas.screenshot();

    auto differs = [&](int x, int y) { return !canvas.pixelIs(x, y, background, 6); };
    auto* coins = panel->getChildByTag(cTopInfoPanel::kCoinTag);
    const float w = coins->getContentSize().x;
    const float h = coins->getContentSize().y;
    ASSERT_GT(w, 100.0f) << "images/paint_top_bg.png is painted by the build";
    // The coin counter's picture ends at the top-right corner; the corn's 300 to the left.
    EXPECT_TRUE(differs(960 - int(w) / 2, 640 - int(h) / 2));
    EXPECT_TRUE(differs(660 - int(w) / 2, 640 - int(h) / 2));
    // Coin icon: gold at x 32 of the counter.
    const Rgba icon = canvas.pixel(960 - int(w) + 32, 640 - int(h) / 2);
    EXPECT_TRUE(icon.r > 180 && icon.g > 120 && icon.b < 120) << icon.r << " " << icon.g << " " << icon.b;
    EXPECT_TRUE(differs(30, 610)) << "the back button";
    EXPECT_TRUE(differs(480, 640 - 80 - 38)) << "the title bar";
    Tesk::cWidget::setDefaultFont(nullptr);
}
