#include "engine/gui/cButton.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cFuelGaugeWindow.h"
#include "game/menus/cTutorialLayer.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <string>
#include <vector>

using testing_support::GuiCanvas;
using testing_support::Rgba;

// The fuel gauge and a tutorial step over it, drawn with the build's pictures on a plain colour
// standing in for the race. Screenshots beside the test program.

namespace
{

const Rgba kBackground{90, 160, 70, 255};

// A picture of the build's data folder.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows top down

    explicit Picture(const char* name)
    {
        const std::string file = std::string(PEXARO_DATA_DIR) + "/" + name;
        int n = 0;
        if (uint8_t* data = stbi_load(file.c_str(), &width, &height, &n, 4))
        {
            rgba.assign(data, data + size_t(width) * size_t(height) * 4);
            stbi_image_free(data);
        }
    }
    bool ok() const { return !rgba.empty(); }
    // x from the left, y from the bottom (as the GUI counts).
    Rgba at(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

::testing::AssertionResult rgbNear(Rgba actual, Rgba expected, int tolerance, const char* what)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": (" << actual.r << ", " << actual.g << ", " << actual.b
                                         << ") instead of (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ")";
}

Rgba scaled(Rgba c, float f)
{
    return {int(float(c.r) * f + 0.5f), int(float(c.g) * f + 0.5f), int(float(c.b) * f + 0.5f), 255};
}

// The race's HUD as the story mode sets it up: the gauge centred at (480, 26), built with three hits
// left, its needle brought down to a quarter.
struct HudFixture
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    testing_support::GuiDriver driver{canvas.gui()};
    Picture dial{"images/fuel_gauge_bg.png"};
    Picture needle{"images/fuel_gauge_pin.png"};
    cFuelGaugeWindow* gauge = nullptr;

    HudFixture()
    {
        Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        if (!canvas.ok())
            return;
        gauge = new cFuelGaugeWindow();
        gauge->setPosition(480.0f, 26.0f);
        canvas.root()->addChild(gauge, 1);
        gauge->build("images/fuel_gauge_bg.png", "images/fuel_gauge_pin.png", 3);
        gauge->setFuel(1.0f, 1.0f);
        gauge->setFuel(0.25f, 1.0f);
    }
    ~HudFixture() { Tesk::cWidget::setDefaultFont(nullptr); }
};

} // namespace

// Dial 420 x 52 from (270, 0); the needle (16 x 52, its white shaft in columns 6..9) centred on
// x = 480 + 0.25 x 352 - 176 = 392, so the shaft covers x 390..393 over the dial's colour band.
TEST(HudGlTest, TheFuelNeedleStandsAtItsLevelOnTheDial)
{
    HudFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.dial.ok() && f.needle.ok()) << "the build paints the gauge's pictures";
    f.canvas.render(kBackground);
    f.canvas.screenshot();

    for (int y : {6, 20, 30, 38})
        EXPECT_TRUE(rgbNear(f.canvas.pixel(392, y), f.needle.at(8, y), 3, "needle shaft"));
    // Across the band (rows 20..35): the needle's outline and shaft, then the dial again beyond it.
    const int band = 28;
    EXPECT_TRUE(rgbNear(f.canvas.pixel(392, band), {255, 255, 255, 255}, 3, "white shaft over the band"));
    for (int x : {300, 370, 420, 568, 650})
        EXPECT_TRUE(rgbNear(f.canvas.pixel(x, band), f.dial.at(x - 270, band), 3, "dial band"));
    // Where a full tank puts it (x 656) there is no needle any more.
    EXPECT_TRUE(rgbNear(f.canvas.pixel(656, band), f.dial.at(386, band), 3, "no needle at full"));

    // The badge: 44 x 44 centred at (480 - 248, 32); the figure on it, the badge's red around it.
    const Rgba badge = f.canvas.pixel(232 - 12, 32);
    EXPECT_GT(badge.r, badge.g + 80) << "red badge left of the dial";
    EXPECT_TRUE(rgbNear(f.canvas.pixel(232 - 30, 32), kBackground, 2, "beside the badge"));
}

// A tutorial step pointing at the gauge: the race dimmed to 35 %, a button outside the step dimmed
// with it, the gauge and the step's bubble at full brightness.
TEST(HudGlTest, ATutorialStepDimsAllButTheGaugeAndItsBubble)
{
    HudFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.dial.ok());
    const Picture bubblePicture("images/tutorial/tutorial_fuel.png");
    ASSERT_TRUE(bubblePicture.ok());
    auto* pause = new Tesk::cButton("images/button.png"); // outside the step
    pause->setPosition(800.0f, 580.0f);
    f.canvas.root()->addChild(pause, 2);

    auto* layer = new cTutorialLayer();
    f.canvas.root()->addChild(layer, 999);
    layer->addTarget(f.gauge, false);
    // The bubble's arrow (its lowest 36 rows) points down at the dial's top edge.
    auto* bubble = new Tesk::cSprite("images/tutorial/tutorial_fuel.png");
    bubble->setPosition(480.0f, 52.0f + 60.0f);
    layer->addChild(bubble, 1);
    f.driver.advance(0.05f);
    f.canvas.render(kBackground);
    f.canvas.screenshot();

    const Rgba dimmed = scaled(kBackground, 0.35f); // (32, 56, 25) under black at 0.65
    for (const auto& p : {std::pair{20, 600}, {940, 20}, {480, 400}, {100, 100}})
        EXPECT_TRUE(rgbNear(f.canvas.pixel(p.first, p.second), dimmed, 2, "dimmed race"));
    const Picture buttonPicture("images/button.png");
    ASSERT_TRUE(buttonPicture.ok());
    const Rgba buttonMiddle = buttonPicture.at(buttonPicture.width / 2, buttonPicture.height / 2);
    ASSERT_EQ(buttonMiddle.a, 255);
    EXPECT_TRUE(rgbNear(f.canvas.pixel(800, 580), scaled(buttonMiddle, 0.35f), 2, "button outside the step"));

    const int band = 28;
    for (int x : {300, 568, 650})
        EXPECT_TRUE(rgbNear(f.canvas.pixel(x, band), f.dial.at(x - 270, band), 3, "bright dial"));
    EXPECT_TRUE(rgbNear(f.canvas.pixel(392, band), {255, 255, 255, 255}, 3, "bright needle"));
    // The bubble's cream plate: 240 x 120 from (360, 52).
    EXPECT_TRUE(rgbNear(f.canvas.pixel(360 + 30, 52 + 100), bubblePicture.at(30, 100), 3, "bright bubble"));
}
