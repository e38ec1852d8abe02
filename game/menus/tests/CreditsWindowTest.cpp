/*
 * Opens the credits window over a fake GUI driver and checks its texts, its rolling and the ways
 * to close it. The fixture fills the settings first and then builds the window, because the texts
 * are made from those settings. Time moves only when a test advances the driver, so each expected
 * offset follows from the speed and the seconds asked for. The window is held by a weak pointer,
 * which lets a test see that it is gone after closing.
 */
#include "engine/core/cSettings.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cScrollArea.h"
#include "game/menus/cCreditsWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tesk::sGuiVec2;

namespace
{

struct CreditsFixture : MenuFixture
{
    Tesk::cSettings settings;
    Tesk::cWeakPtr<cCreditsWindow> window;
    int closed = 0;
    Tesk::cWeakPtrBase owner;

    CreditsFixture()
    {
        settings.set("credits_maker", "ACME FARMS");
        // The bars separate lines: "W|X|Y|Z" has to come out as W, X, Y and Z with line breaks
        // between them.
        settings.set("credits_team", "ANNA ONE|BEN TWO|CARA THREE|DAN FOUR|EVA FIVE");
        settings.set("credits_libraries", "LIB A|LIB B|LIB C");
        settings.set("credits_thanks", "W|X|Y|Z");
        menus_test::makeArtImages(
            driver, {"images/color_bg.png", "images/velmora_games_da_team.png", "images/button_back.png"});
    }
    void open()
    {
        auto* credits = new cCreditsWindow();
        credits->getClosedEvent().addListener(fastdelegate::MakeDelegate(this, &CreditsFixture::onClosed), &owner);
        credits->build();
        window = credits;
    }
    // Counts instead of setting a flag, so a close reported twice shows up as 2.
    void onClosed(cCreditsWindow*) { ++closed; }
    float rollY() const { return window->getRoll()->getScrollOffset().y; }
};

} // namespace

// The texts come from the settings, the maker and the headings in yellow, then white.
TEST(CreditsWindowTest, TheRollHoldsTheSettingsTexts)
{
    CreditsFixture f;
    // Six line breaks after the maker leave five empty lines before the first team name.
    EXPECT_EQ(cCreditsWindow::teamText(),
              "#FFFF80ACME FARMS#FFFFFF\n\n\n\n\n\nANNA ONE\nBEN TWO\nCARA THREE\nDAN FOUR\nEVA FIVE");
    EXPECT_EQ(cCreditsWindow::librariesText(), "#FFFF80POWERED BY#FFFFFF\nLIB A\nLIB B\nLIB C");
    EXPECT_EQ(cCreditsWindow::thanksText(), "#FFFF80SPECIAL THANKS TO#FFFFFF\nW\nX\nY\nZ\nAND OUR FAMILIES");
    f.open();
    std::vector<std::string> texts;
    Tesk::cScrollArea* roll = f.window->getRoll();
    for (size_t i = 0; i < roll->getChildCount(); ++i)
        if (auto* label = dynamic_cast<Tesk::cMultiLabel*>(roll->getChild(i)))
        {
            texts.push_back(label->getDisplayText());
            EXPECT_EQ(label->getAlignment(), Tesk::cMultiLabel::kAlignCenter);
            EXPECT_FLOAT_EQ(label->getMaxWidth(), 900.0f);
        }
    // Other kinds of children are skipped by the cast above. This has to be an ASSERT, as texts[0]
    // and texts[2] are read next.
    ASSERT_EQ(texts.size(), 3u);
    // The display text carries no colour codes, otherwise its first ten characters would start
    // with "#FFFF80".
    EXPECT_EQ(texts[0].substr(0, 10), "ACME FARMS");
    EXPECT_NE(texts[2].find("AND OUR FAMILIES"), std::string::npos);
    // The version in the bottom-right corner.
    auto* version =
        f.driver.find<Tesk::cLabel>([](Tesk::cLabel* l) { return l->getLocalizedText().rfind("V", 0) == 0; });
    ASSERT_NE(version, nullptr);
    EXPECT_NEAR(f.driver.screenRect(version).x + f.driver.screenRect(version).width, 950.0f, 1.0f);
}

// 100 units a second down from 0; at the lower limit (-1000 - H) it starts again from the top.
TEST(CreditsWindowTest, TheTextsRollAtAHundredUnitsASecondAndWrap)
{
    CreditsFixture f;
    f.open();
    EXPECT_FLOAT_EQ(f.window->getRoll()->getMinOffset().y, -1000.0f - 640.0f);
    f.driver.advance(1.0f);
    // The tolerance of 2 covers one frame more or less, which is 100 / 60 = 1.67 units.
    EXPECT_NEAR(f.rollY(), -100.0f, 2.0f);
    f.driver.advance(2.0f);
    EXPECT_NEAR(f.rollY(), -300.0f, 2.0f);
    // Starts 2 units above the limit of -1640. One frame gives -1639.67, still inside; the next
    // would give -1641.33, so the offset becomes exactly 0 and the overshoot is dropped.
    f.window->getRoll()->setScrollOffset({0.0f, -1638.0f});
    f.driver.advance(1.0f / 60.0f);
    EXPECT_NEAR(f.rollY(), -1639.67f, 0.1f);
    f.driver.advance(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(f.rollY(), 0.0f) << "past the end: from the top again";
}

// A finger on the roll stops it (and drags it); on release it rolls on, without a glide.
TEST(CreditsWindowTest, AHeldTouchStopsTheRoll)
{
    CreditsFixture f;
    f.open();
    f.driver.advance(1.0f);
    f.driver.touchBegin({480.0f, 300.0f});
    const float held = f.rollY();
    f.driver.advance(1.0f);
    EXPECT_FLOAT_EQ(f.rollY(), held);
    // Five moves of 40 units, one per frame, take the finger from 300 to 500 and the offset down
    // by the same 200.
    for (int i = 1; i <= 5; ++i)
    {
        f.driver.touchMove({480.0f, 300.0f + 40.0f * float(i)});
        f.driver.advance(1.0f / 60.0f);
    }
    EXPECT_NEAR(f.rollY(), held - 200.0f, 1.0f) << "dragged up with the finger";
    f.driver.touchEnd({480.0f, 500.0f});
    const float released = f.rollY();
    f.driver.advance(0.5f);
    // Half a second at 100 units a second is 50; a glide left over from the quick drag would go
    // well beyond that.
    EXPECT_NEAR(f.rollY(), released - 50.0f, 2.0f) << "the roll's own pace, no flick";
    EXPECT_EQ(f.closed, 0);
}

TEST(CreditsWindowTest, TheBackKeyAndTheBackButtonClose)
{
    for (const bool key : {true, false})
    {
        SCOPED_TRACE(key ? "key" : "button");
        CreditsFixture f;
        f.open();
        f.driver.advance(0.1f);
        if (key)
            f.driver.back();
        else
            f.driver.tapWidget(f.window->getChildByTag(cCreditsWindow::kBackTag));
        f.driver.advance(0.05f);
        EXPECT_EQ(f.closed, 1);
        // The closed window must also be destroyed within this short advance, not just hidden.
        EXPECT_FALSE(f.window.isValid());
    }
}
