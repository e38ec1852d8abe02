#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/worlds/cAirtimeTracker.h"
#include "game/worlds/cAirtimeWidget.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>

using Tesk::cWidget;
using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Rgba;

namespace
{

constexpr float kFrame = 1.0f / 60.0f;

// Frames in the air at 60 frames a second; the first of them only starts the jump.
void fly(cAirtimeTracker& tracker, int frames)
{
    for (int i = 0; i < frames; ++i)
        tracker.update(kFrame, false);
}

// The race HUD's root as the race world builds it: a 960 x 640 design fitted inside the safe area.
Tesk::cDockLayout* addHudRoot(cWidget* guiRoot)
{
    auto* hud = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentredX, {960.0f, 640.0f}, true);
    guiRoot->addChild(hud, 5);
    return hud;
}

} // namespace

// At 60 frames a second the first count comes when the timer passes 0.75 s, 45 or 46 frames after
// the frame that left the ground (the sum of 1/60 s steps lands on the edge); the next 30 or 31
// frames later, and so on: 0.8 s holds one count, 1.3 s two, 2 s three.
TEST(AirtimeTest, CountsComeAfterThreeQuartersOfASecondAndThenEveryHalfSecond)
{
    struct Case
    {
        const char* what;
        int frames;
        int count;
        int shown;
    };
    const Case cases[] = {
        {"0.7 s", 42, 0, 0}, {"44 frames", 44, 0, 0},   {"0.8 s", 48, 1, 0},
        {"1.3 s", 78, 2, 1}, {"100 frames", 100, 2, 1}, {"2.0 s", 120, 3, 2},
    };
    for (const Case& c : cases)
    {
        cAirtimeTracker tracker;
        fly(tracker, c.frames);
        const cAirtimeTracker::sState s = tracker.getState();
        EXPECT_TRUE(s.airborne) << c.what;
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.shownCount, c.shown) << c.what;
    }
}

// One frame on the ground lands the car: the count stays for the payout, and once the race world
// has set it back the next jump counts from 0. A jump that was not paid starts at 0 too.
TEST(AirtimeTest, OneFrameOfContactEndsTheJumpAndKeepsItsCount)
{
    cAirtimeTracker tracker;
    fly(tracker, 78);
    tracker.update(kFrame, true);
    cAirtimeTracker::sState s = tracker.getState();
    EXPECT_FALSE(s.airborne);
    EXPECT_EQ(s.count, 2);
    EXPECT_FLOAT_EQ(tracker.getTimer(), 0.0f);
    tracker.update(kFrame, true);
    EXPECT_EQ(tracker.getState().count, 2);

    tracker.setCount(0, 0);
    fly(tracker, 30);
    s = tracker.getState();
    EXPECT_TRUE(s.airborne);
    EXPECT_EQ(s.count, 0);
    fly(tracker, 17);
    EXPECT_EQ(tracker.getState().count, 1);

    tracker.update(kFrame, true);
    fly(tracker, 1);
    EXPECT_EQ(tracker.getState().count, 0) << "an unpaid count does not carry into the next jump";

    // Without a car the frame changes nothing.
    cAirtimeTracker idle;
    idle.update(5.0f);
    EXPECT_FALSE(idle.getState().airborne);
    EXPECT_FLOAT_EQ(idle.getTimer(), 0.0f);
}

// The badge's pieces in the HUD root's units below its safe top edge, their pop-in, the pulses of a
// new count, the green amount with its "PERFECT LANDING!", and the dismissal by its timings.
TEST(AirtimeTest, TheBadgePopsInPulsesTurnsGreenAndStretchesAway)
{
    // A screen taller than the design: the HUD root keeps scale 1 and its safe top is at 800.
    GuiDriver driver({960.0f, 800.0f});
    Tesk::cDockLayout* hud = addHudRoot(driver.root());
    ASSERT_FLOAT_EQ(hud->getSafeTopRight().y, 800.0f);
    auto* badge = new cAirtimeWidget();
    hud->addChild(badge, 3);
    badge->build(1, 10);

    Tesk::cSprite* icon = badge->getIcon();
    Tesk::cMultiLabel* amount = badge->getAmountLabel();
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(icon->getPosition(), sGuiVec2(480.0f, 705.0f));
    EXPECT_EQ(amount->getPosition(), sGuiVec2(480.0f, 680.0f));
    EXPECT_EQ(icon->getZ(), 2);
    EXPECT_EQ(amount->getZ(), 2);
    EXPECT_FLOAT_EQ(amount->getScale(), 0.8f);
    EXPECT_EQ(amount->getLocalizedText(), "\x01"
                                          "10");
    EXPECT_FLOAT_EQ(icon->getOpacity(), 0.0f);
    EXPECT_FLOAT_EQ(amount->getOpacity(), 0.0f);
    driver.frame(0.0f);
    EXPECT_NEAR(icon->getRotation(), -2.618f, 1e-5f);
    driver.advance(0.8f);
    EXPECT_FLOAT_EQ(icon->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(amount->getRotation(), 0.0f);
    EXPECT_EQ(amount->getPosition(), sGuiVec2(480.0f, 680.0f));

    // A second count: the amount changes, label and icon swell to 1.3 and come back to 1.
    badge->setCount(2, 20);
    EXPECT_EQ(amount->getLocalizedText(), "\x01"
                                          "20");
    EXPECT_EQ(badge->getAmount(), 20);
    EXPECT_EQ(badge->getCount(), 1) << "the count is not kept";
    driver.frame(0.05f);
    EXPECT_NEAR(icon->getScale(), 1.3f, 1e-5f);
    EXPECT_NEAR(amount->getScale(), 1.3f, 1e-5f);
    driver.frame(0.05f);
    EXPECT_NEAR(icon->getScale(), 1.0f, 1e-5f);
    EXPECT_NEAR(amount->getScale(), 1.0f, 1e-5f);

    // The landing the race world pays double: 150 in green, the words popping in below.
    badge->setCount(1, 150);
    badge->showPerfectLanding();
    EXPECT_EQ(amount->getLocalizedText(), "\x01#00FF00"
                                          "150");
    Tesk::cLabel* perfect = badge->getPerfectLabel();
    ASSERT_NE(perfect, nullptr);
    EXPECT_EQ(perfect->getLocalizedText(), "PERFECT LANDING!");
    EXPECT_EQ(perfect->getPosition(), sGuiVec2(480.0f, 655.0f));
    EXPECT_FLOAT_EQ(perfect->getScale(), 0.8f);
    EXPECT_FLOAT_EQ(perfect->getOpacity(), 0.0f);
    driver.advance(0.8f);
    EXPECT_FLOAT_EQ(perfect->getOpacity(), 1.0f);

    // Dismissed after 1.5 s: each piece stretches for 0.2 s (the words less), shrinks for 0.2 s
    // and leaves; the badge leaves at 2 s.
    badge->dismiss(1.5f);
    EXPECT_EQ(badge->getIcon(), nullptr);
    EXPECT_EQ(badge->getAmountLabel(), nullptr);
    EXPECT_EQ(badge->getPerfectLabel(), nullptr);
    driver.frame(0.0f);
    driver.frame(1.5f);
    EXPECT_EQ(amount->getScaleXY(), sGuiVec2(1.0f, 1.0f));
    driver.frame(0.2f);
    EXPECT_NEAR(amount->getScaleXY().x, 2.0f, 1e-5f);
    EXPECT_NEAR(icon->getScaleXY().x, 2.0f, 1e-5f);
    EXPECT_NEAR(perfect->getScaleXY().x, 1.2f, 1e-5f);
    EXPECT_NEAR(perfect->getScaleXY().y, 1.0f, 1e-5f);
    driver.frame(0.1f);
    EXPECT_NEAR(amount->getScaleXY().x, 1.0f, 1e-5f);
    EXPECT_NEAR(amount->getScaleXY().y, 0.5f, 1e-5f);
    EXPECT_EQ(badge->getChildCount(), 3u);
    driver.frame(0.15f);
    EXPECT_EQ(badge->getChildCount(), 0u);
    EXPECT_EQ(badge->getParent(), hud);
    driver.frame(0.1f);
    EXPECT_EQ(hud->getChildCount(), 0u);
}

namespace
{

// The HUD root on a 960 x 640 canvas drawn with the build's pictures and fonts, over a sky blue.
struct BadgeCanvas
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    Tesk::cDockLayout* hud = nullptr;
    static constexpr Rgba kSky{110, 170, 230, 255};

    BadgeCanvas()
    {
        if (canvas.ok())
            hud = addHudRoot(canvas.root());
    }
    void settle(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            canvas.gui().update(0.05f);
    }
    // Pixels of the block (bottom-up) that are pure green, and those far from the sky.
    int countGreen(int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const Rgba c = canvas.pixel(x, y);
                n += c.g > 200 && c.r < 90 && c.b < 90;
            }
        return n;
    }
    int countNotSky(int x0, int y0, int w, int h) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const Rgba c = canvas.pixel(x, y);
                n += std::abs(c.r - kSky.r) + std::abs(c.g - kSky.g) + std::abs(c.b - kSky.b) > 60;
            }
        return n;
    }
};

} // namespace

// A three-count jump landed square: the picture in the top middle, the green 150 below it and the
// words below that. Landed on the nose the badge keeps its white 30 and has no words.
TEST(AirtimeTest, TheBadgeDrawsThePictureTheGreenAmountAndTheWords)
{
    BadgeCanvas f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    auto* badge = new cAirtimeWidget();
    f.hud->addChild(badge, 3);
    badge->build(1, 10);
    badge->setCount(2, 20);
    badge->setCount(3, 30);
    f.settle(1.0f);
    badge->setCount(1, 150);
    badge->showPerfectLanding();
    f.settle(1.0f);
    f.canvas.render(BadgeCanvas::kSky);
    f.canvas.screenshot("perfect");

    // The picture is 240 x 28 centred at (480, 545), clear of the amount below it: a block of its
    // lettering matches the file's (picture row r is canvas row 558 - r).
    const std::string file = std::string(PEXARO_DATA_DIR) + "/images/air_time.png";
    int w = 0, h = 0, n = 0;
    uint8_t* image = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr) << file;
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 28);
    int matching = 0, opaque = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const int row = 4 + y;
            const uint8_t* p = image + (size_t(row) * size_t(w) + size_t(w / 2 - 30 + x)) * 4;
            if (p[3] < 250)
                continue;
            ++opaque;
            const Rgba c = f.canvas.pixel(450 + x, 558 - row);
            matching += std::abs(c.r - p[0]) <= 8 && std::abs(c.g - p[1]) <= 8 && std::abs(c.b - p[2]) <= 8;
        }
    stbi_image_free(image);
    EXPECT_GT(opaque, 200);
    EXPECT_GT(matching, opaque * 9 / 10);

    // The amount's line is centred on y 520 and the words' on y 495, both in the middle.
    EXPECT_GT(f.countGreen(380, 510, 200, 20), 20) << "the 150 is green";
    EXPECT_GT(f.countNotSky(330, 487, 300, 16), 100) << "PERFECT LANDING! is drawn";
    EXPECT_EQ(f.countGreen(0, 0, 960, 470), 0);
    badge->dismiss(1.5f);
    f.settle(2.1f);
    f.canvas.render(BadgeCanvas::kSky);
    EXPECT_EQ(f.countNotSky(0, 0, 960, 640), 0) << "dismissed, the badge leaves nothing";

    auto* nose = new cAirtimeWidget();
    f.hud->addChild(nose, 3);
    nose->build(1, 10);
    nose->setCount(2, 20);
    nose->setCount(3, 30);
    f.settle(1.0f);
    nose->dismiss(1.0f);
    f.canvas.render(BadgeCanvas::kSky);
    f.canvas.screenshot("nose");
    EXPECT_EQ(f.countGreen(0, 0, 960, 640), 0);
    EXPECT_GT(f.countNotSky(380, 510, 200, 20), 20) << "the 30 is drawn";
    EXPECT_EQ(f.countNotSky(330, 487, 300, 12), 0) << "no words below it";
}
