#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Rgba;

namespace
{

// The ripples a button carries: its sprite children of the pointer picture.
int ripples(const Tesk::cWidget* button)
{
    int n = 0;
    for (size_t i = 0; i < button->getChildCount(); ++i)
    {
        auto* sprite = dynamic_cast<Tesk::cSprite*>(button->getChild(i));
        n += sprite && sprite->getImageFilename() == "images/pointer.png";
    }
    return n;
}

} // namespace

// A touch that lands on the button (margins included) leaves a ripple at its centre that fades to
// nothing in 0.3 s and goes; quick touches overlap; a touch beside the button leaves none.
TEST(ButtonNormalTest, EachTouchOnTheButtonLeavesARippleThatFadesAndGoes)
{
    GuiDriver driver;
    menus_test::makeArtImages(driver, {"images/button.png", "images/pointer.png"});
    auto* button = new cButtonNormal("OK");
    EXPECT_EQ(button->getImageFilename(), "images/button.png");
    EXPECT_EQ(button->getLocalizedText(), "OK");
    EXPECT_EQ(button->getClass()->name, "cButton");
    button->setPosition(480.0f, 320.0f); // 232 x 72 from (364, 284)
    button->setTouchMargins(20.0f, 20.0f, 20.0f, 20.0f);
    driver.root()->addChild(button, 0);

    driver.tap({640.0f, 320.0f});
    EXPECT_EQ(ripples(button), 0) << "beside the button and its margin";

    driver.touchBegin({350.0f, 300.0f}); // in the left margin
    ASSERT_EQ(ripples(button), 1);
    auto* ripple = dynamic_cast<Tesk::cSprite*>(button->getChild(0));
    EXPECT_EQ(ripple->getPosition(), sGuiVec2(116.0f, 36.0f)) << "the button's centre";
    EXPECT_EQ(ripple->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_EQ(ripple->getZ(), 0);
    EXPECT_EQ(driver.screenRect(ripple).center(), sGuiVec2(480.0f, 320.0f));
    driver.touchEnd({350.0f, 300.0f});
    driver.frame(0.15f);
    EXPECT_NEAR(ripple->getOpacity(), 0.5f, 1e-4f) << "linear over 0.3 s";

    driver.tap({480.0f, 320.0f});
    EXPECT_EQ(ripples(button), 2) << "a second ripple over the first";
    driver.frame(0.17f);
    EXPECT_EQ(ripples(button), 1) << "the first has gone";
    driver.frame(0.17f);
    EXPECT_EQ(ripples(button), 0);
}

// The game's button drawn with its own pictures and caption: the ripple lights up the middle the
// moment the touch lands, half as much halfway through and not at all after 0.3 s.
TEST(ButtonNormalTest, TheRippleShowsOnTheButtonAndFadesOut)
{
    GuiCanvas canvas(480, 240, PEXARO_DATA_DIR);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
    GuiDriver driver(canvas.gui());
    auto* button = new cButtonNormal("PLAY");
    ASSERT_TRUE(button->getImage() && button->getImage()->isLoaded()) << "images/button.png is painted by the build";
    button->setPosition(240.0f, 120.0f);
    canvas.root()->addChild(button, 0);
    const Rgba background{30, 50, 80, 255};

    // How far the ripple's square differs from the untouched button.
    canvas.render(background);
    canvas.screenshot("untouched");
    const std::vector<uint8_t> untouched = canvas.pixels();
    auto difference = [&]() {
        long sum = 0;
        for (int y = 120 - 48; y < 120 + 48; ++y)
            for (int x = 240 - 48; x < 240 + 48; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    const size_t i = (size_t(y) * 480 + size_t(x)) * 4 + size_t(c);
                    sum += std::abs(int(canvas.pixels()[i]) - int(untouched[i]));
                }
        return sum;
    };

    driver.touchBegin({240.0f, 120.0f});
    canvas.render(background);
    canvas.screenshot("touched");
    const long full = difference();
    EXPECT_GT(full, 96L * 96L * 3L * 8L) << "the ripple shows";
    driver.frame(0.15f);
    canvas.render(background);
    EXPECT_NEAR(double(difference()) / double(full), 0.5, 0.1) << "half faded halfway";
    driver.touchEnd({240.0f, 120.0f});
    driver.frame(0.2f);
    canvas.render(background);
    EXPECT_EQ(difference(), 0) << "gone after 0.3 s";
    Tesk::cWidget::setDefaultFont(nullptr);
}
