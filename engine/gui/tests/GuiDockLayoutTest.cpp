/*
 * Checks how a dock layout turns a design size, a mode, the GUI size and the safe area insets into
 * a scale, a position and two rectangles in its own coordinates. GuiDriver supplies the GUI size
 * and insets, and the layout reads them when it is built and again when they change. The expected
 * numbers are worked out by hand and compared through expectLayout, which looks at every result
 * together. The later tests change a live layout, remove one before a resize, and use design sizes
 * with zero in them.
 */
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Tesk;
using testing_support::GuiDriver;

namespace
{

// Compares each axis within 0.001, since the expected corners come from float divisions by the
// scale.
void expectNear(const sGuiVec2& actual, const sGuiVec2& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

struct Expected
{
    float scale;
    sGuiVec2 position;
    sGuiVec2 safeBottomLeft, safeTopRight, screenBottomLeft, screenTopRight;
};

// Both scale axes are held to the same number, so a layout that stretched the design would fail
// here. The content size has no entry of its own because it must equal the safe rectangle.
void expectLayout(const cDockLayout& layout, const Expected& e, const std::string& what)
{
    EXPECT_NEAR(layout.getScaleXY().x, e.scale, 1e-5f) << what;
    EXPECT_NEAR(layout.getScaleXY().y, e.scale, 1e-5f) << what;
    expectNear(layout.getPosition(), e.position, what + ": position");
    expectNear(layout.getSafeBottomLeft(), e.safeBottomLeft, what + ": safe bottom-left");
    expectNear(layout.getSafeTopRight(), e.safeTopRight, what + ": safe top-right");
    expectNear(layout.getScreenBottomLeft(), e.screenBottomLeft, what + ": screen bottom-left");
    expectNear(layout.getScreenTopRight(), e.screenTopRight, what + ": screen top-right");
    expectNear(layout.getContentSize(), e.safeTopRight - e.safeBottomLeft, what + ": content is the safe rectangle");
    EXPECT_EQ(layout.getAnchorPoint(), sGuiVec2(0, 0)) << what;
}

TEST(GuiDockLayoutTest, EachModeFitsTheDesignAsComputedByHand)
{
    // Insets: left, right, top, bottom. The local corners are (world - truncated position) / s.
    const float s4 = 1048.0f / 960.0f, s3 = 610.0f / 640.0f, s7 = 748.0f / 640.0f, s8 = 1136.0f / 960.0f;
    // In the fit height row the usable height is 640 - 10 - 20 = 610, so s = 610 / 640. The origin
    // sits at the left and bottom insets (44, 20), which puts the screen corner at (-44 / s, -20 /
    // s) and the safe right edge at (1136 - 44) / s.
    const struct
    {
        const char* what;
        int mode;
        sGuiVec2 base;
        sGuiVec2 gui;
        float insets[4];
        // The position keeps its fraction while the corners use the truncated one: 51.2 is
        // expected as the position but 51 / 1.2 in the corners. Truncation goes towards zero, so
        // -58.67 becomes -58, not -59.
        Expected expected;
    } cases[] = {
        {"fit inside centred, letterboxed",
         7,
         {1024, 640},
         {1024, 768},
         {0, 0, 0, 0},
         {1.0f, {0, 64}, {0, -64}, {1024, 704}, {0, -64}, {1024, 704}}},
        {"fit width inside side insets",
         4,
         {960, 640},
         {1136, 640},
         {44, 44, 0, 0},
         {s4, {44, 0}, {0, 0}, {960, 640 / s4}, {-44 / s4, 0}, {1092 / s4, 640 / s4}}},
        {"unscaled design ignores the insets",
         2,
         {960, 640},
         {1136, 640},
         {44, 44, 10, 20},
         {1.0f, {0, 0}, {0, 0}, {960, 640}, {0, 0}, {960, 640}}},
        {"fit height",
         3,
         {960, 640},
         {1136, 640},
         {44, 0, 10, 20},
         {s3, {44, 20}, {0, 0}, {1092 / s3, 640}, {-44 / s3, -20 / s3}, {1092 / s3, 620 / s3}}},
        // s = min(1024 / 768, 768 / 640) = 1.2; x = (1024 - 921.6) / 2 = 51.2, truncated to 51.
        {"fit inside, centred horizontally",
         5,
         {768, 640},
         {1024, 768},
         {0, 0, 0, 0},
         {1.2f, {51.2f, 0}, {-51 / 1.2f, 0}, {973 / 1.2f, 640}, {-51 / 1.2f, 0}, {973 / 1.2f, 640}}},
        {"fit inside, bottom-left",
         6,
         {768, 640},
         {1024, 768},
         {0, 0, 0, 0},
         {1.2f, {0, 0}, {0, 0}, {1024 / 1.2f, 640}, {0, 0}, {1024 / 1.2f, 640}}},
        // s = min(984 / 800, 748 / 640); x = (10 - 30) / 2 + (1024 - 800 s) / 2 = 34.5, truncated to 34.
        {"fit inside, centred, uneven insets",
         7,
         {800, 640},
         {1024, 768},
         {10, 30, 20, 0},
         {s7, {34.5f, 0}, {-24 / s7, 0}, {960 / s7, 640}, {-34 / s7, 0}, {990 / s7, 768 / s7}}},
        // y = (640 - 640 s) / 2 = -58.67, truncated to -58.
        {"fit width, centred vertically",
         8,
         {960, 640},
         {1136, 640},
         {0, 0, 0, 0},
         {s8, {0, 640 * (1 - s8) / 2}, {0, 58 / s8}, {960, 698 / s8}, {0, 58 / s8}, {960, 698 / s8}}},
        {"unscaled",
         0,
         {960, 640},
         {1136, 640},
         {44, 0, 0, 20},
         {1.0f, {0, 0}, {44, 20}, {1136, 640}, {0, 0}, {1136, 640}}},
        {"an unknown mode is unscaled",
         99,
         {960, 640},
         {1136, 640},
         {0, 0, 0, 0},
         {1.0f, {0, 0}, {0, 0}, {1136, 640}, {0, 0}, {1136, 640}}},
    };
    for (const auto& c : cases)
    {
        GuiDriver driver(c.gui, c.insets);
        // Never added to a parent: the constructor alone has to produce the finished layout.
        cSmartPtr<cDockLayout> layout = new cDockLayout(c.mode, c.base, true);
        expectLayout(*layout, c.expected, c.what);
    }
}

TEST(GuiDockLayoutTest, LayoutsFollowScreenModeAndBaseSizeChanges)
{
    GuiDriver driver({1024, 768});
    auto* layout = new cDockLayout();
    driver.root()->addChild(layout, 0);
    EXPECT_EQ(layout->getBaseVirtualSize(), sGuiVec2(1024, 768)) << "the GUI size when it was made";
    EXPECT_EQ(layout->getModeInt(), 0);

    // Through the class registry, as game data sets them.
    layout->findProperty("BaseVirtualSize")->fromString(layout, "1024 640");
    layout->findProperty("ModeInt")->fromString(layout, "7");
    // s = min(1024 / 1024, 768 / 640) = 1, and the 128 units of height left over are split into 64
    // below and 64 above.
    expectLayout(*layout, {1.0f, {0, 64}, {0, -64}, {1024, 704}, {0, -64}, {1024, 704}}, "re-laid at once");

    const float insets[4] = {0, 0, 0, 48};
    driver.resize({2048, 1536}, insets);
    // s = min(2048 / 1024, 1488 / 640) = 2; y = 48 / 2 + (1536 - 1280) / 2 = 152.
    expectLayout(*layout, {2.0f, {0, 152}, {0, -52}, {1024, 692}, {0, -76}, {1024, 692}}, "after a resize");

    // Without the safe area it keeps covering the whole screen.
    auto* full = new cDockLayout(eDockMode::FitWidth, {1024, 768}, false);
    driver.root()->addChild(full, 0);
    const float bigInsets[4] = {100, 100, 50, 50};
    driver.resize({1024, 768}, bigInsets);
    // With the insets taken into account the usable width would be 824 and the scale 824 / 1024,
    // so a scale of 1 shows they were left out.
    expectLayout(*full, {1.0f, {0, 0}, {0, 0}, {1024, 768}, {0, 0}, {1024, 768}}, "no safe area");

    // A dead layout's subscription lapses.
    full->removeFromParent();
    driver.frame(0.0f);
    // Nothing is compared afterwards: the point is that the resize completes with one layout
    // removed and the other still listening.
    driver.resize({800, 600});
}

TEST(GuiDockLayoutTest, AnEmptyBaseSizeNeverDividesByZero)
{
    // Covers every known mode, 0 to 8. With both design axes at zero there is nothing to fit, so
    // the scale must stay 1.
    for (int mode = 0; mode <= 8; ++mode)
    {
        GuiDriver driver({1136, 640});
        cSmartPtr<cDockLayout> layout = new cDockLayout(mode, {0, 0}, true);
        const std::string what = "mode " + std::to_string(mode);
        EXPECT_EQ(layout->getScale(), 1.0f) << what;
        // A division by zero would show up in these values as infinity or NaN.
        for (const sGuiVec2& corner : {layout->getSafeTopRight(), layout->getScreenBottomLeft(), layout->getPosition()})
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << what;
    }
    // Only one axis empty: the other one decides.
    GuiDriver driver({1136, 640});
    cSmartPtr<cDockLayout> layout = new cDockLayout(eDockMode::FitInsideCentred, {0, 320}, true);
    // The height gives 640 / 320 = 2, and the empty width must not take part in the minimum.
    EXPECT_FLOAT_EQ(layout->getScale(), 2.0f);
    // A width of 0 leaves all 1136 units to be shared, so x is 568. The scaled height fills the
    // screen, so y is 0.
    expectNear(layout->getPosition(), {568, 0}, "centred design of no width");
}

} // namespace
