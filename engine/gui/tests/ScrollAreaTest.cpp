/*
 * Checks a scroll area by feeding it scripted touches and frames and reading back its offset,
 * velocity and snap state. Scene builds one view with a button on it, and Taps records the order
 * in which a button fires, so a test can tell a tap from a drag. A drag changes the offset at
 * once, while gliding and snapping need frames to pass, so tests run frames after a release.
 * Offsets grow as the finger moves towards smaller coordinates: from x = 300 to 285 gives +15.
 */
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSprite.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;

namespace
{

// Writes what a button fires: "P" press, "C" click, "R" release.
struct Taps : cWeakPtrBase
{
    std::string events;
    // The delegates keep this object's address, so a copy would not receive the events.
    explicit Taps(cButton* b)
    {
        b->getPressEvent().addListener(fastdelegate::MakeDelegate(this, &Taps::press), this);
        b->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &Taps::click), this);
        b->getReleaseEvent().addListener(fastdelegate::MakeDelegate(this, &Taps::release), this);
    }
    void press(cWidget*) { events += "P"; }
    void click(cWidget*) { events += "C"; }
    void release(cWidget*) { events += "R"; }
};

// A 400 x 200 view at (100, 100) over content 900 x 200 (offsets 0 to 500 along x), with a
// 100 x 40 button centred on the content point (200, 100): on screen at (300, 200) before scrolling.
struct Scene
{
    GuiDriver driver;
    cScrollArea* area = nullptr;
    cButton* button = nullptr;

    Scene()
    {
        area = new cScrollArea({400.0f, 200.0f});
        area->setPosition(100.0f, 100.0f);
        area->setScrollContentSize({900.0f, 200.0f}, true);
        driver.root()->addChild(area, 0);
        driver.makeImage("images/button.png", 100, 40);
        button = new cButton("images/button.png");
        button->setPosition(200.0f, 100.0f);
        area->addChild(button, 0);
    }
};

} // namespace

TEST(ScrollAreaTest, ATouchThatMovesLessThanTenUnitsIsATapForTheChildren)
{
    Scene s;
    Taps taps(s.button);
    s.driver.touchBegin({300, 200});
    s.driver.touchMove({308, 200});
    s.driver.frame(0.016f);
    s.driver.touchEnd({308, 200});
    EXPECT_EQ(taps.events, "PCR");
    EXPECT_FALSE(s.area->isDragging());
    // A second of frames would reveal a glide started by the 8 units of movement, so the offset is
    // checked only now.
    s.driver.advance(1.0f);
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2()) << "a tap leaves the content where it is";
}

TEST(ScrollAreaTest, ADragFollowsTheFingerAndItsReleaseNeverClicks)
{
    Scene s;
    Taps taps(s.button);
    s.driver.touchBegin({300, 200});
    s.driver.touchMove({285, 200}); // 15 units: the drag starts with this move
    EXPECT_TRUE(s.area->isDragging());
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2(15.0f, 0.0f));
    s.driver.touchMove({270, 200});
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2(30.0f, 0.0f));
    EXPECT_EQ(s.driver.screenRect(s.button).center(), sGuiVec2(270.0f, 200.0f)) << "the button moved with it";
    s.driver.touchEnd({270, 200}); // over the button, but moved away before it sees it
    EXPECT_EQ(taps.events, "PR");
    EXPECT_FALSE(s.area->isDragging());

    // The limits hold: dragging far right stops at the maximum offset.
    s.driver.drag({450, 200}, {-400, 200});
    // The finger travels 850 units from an offset of 30, which would give 880; the maximum of 500
    // holds it.
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2(500.0f, 0.0f));
    // The anchor point gives the offset in units of the view's size, so it can exceed 1: 500 / 400
    // = 1.25.
    EXPECT_EQ(s.area->getAnchorPoint(), sGuiVec2(500.0f / 400.0f, 0.0f));
}

TEST(ScrollAreaTest, OnlyAnAxisWithARangeStartsADrag)
{
    Scene s;
    s.area->setScrollLimits({0.0f, 0.0f}, {0.0f, 300.0f});
    s.driver.touchBegin({300, 200});
    // 50 units sideways are far enough for a drag, but x has no range here, so nothing starts
    // until y moves too.
    s.driver.touchMove({250, 200});
    EXPECT_FALSE(s.area->isDragging());
    s.driver.touchMove({250, 150});
    EXPECT_TRUE(s.area->isDragging());
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2(0.0f, 50.0f));
    s.driver.touchEnd({250, 150});

    // A maximum below the minimum is raised to it.
    s.area->setScrollLimits({10.0f, 20.0f}, {5.0f, 30.0f});
    EXPECT_EQ(s.area->getMaxOffset(), sGuiVec2(10.0f, 30.0f));
    s.area->setScrollOffset({-100.0f, 100.0f});
    EXPECT_EQ(s.area->getScrollOffset(), sGuiVec2(10.0f, 30.0f));
}

TEST(ScrollAreaTest, AReleasedFlickGlidesAndSlowsInProportionToItsSpeed)
{
    Scene s;
    s.area->setScrollOffset({100.0f, 0.0f});
    // While the finger is down the estimate follows it: 20 units in a 0.1 s frame give 40 units/s.
    s.driver.touchBegin({300, 200});
    s.driver.touchMove({280, 200});
    s.driver.frame(0.1f);
    // A fifth of the new speed is blended in: 20 / 0.1 = 200 units/s, and 0.2 * 200 = 40. The next
    // frame sees no movement and keeps four fifths: 0.8 * 40 = 32.
    EXPECT_NEAR(s.area->getVelocity().x, 40.0f, 1e-4f);
    s.driver.frame(0.1f);
    EXPECT_NEAR(s.area->getVelocity().x, 32.0f, 1e-4f) << "a finger at rest lets it fade";

    s.area->setVelocity({100.0f, 0.0f});
    s.driver.touchEnd({280, 200});
    const float released = s.area->getScrollOffset().x;
    s.driver.frame(0.1f);
    EXPECT_NEAR(s.area->getVelocity().x, 80.0f, 1e-4f);
    // The speed drops before the step is taken: 100 falls to 80 in this frame, and 80 * 0.1 = 8
    // units, not 10.
    EXPECT_NEAR(s.area->getScrollOffset().x, released + 8.0f, 1e-4f);
    // The rest of the glide adds about 32 units (6.4 + 5.12 + ...), so it ends far from the limit
    // of 500 and slowing alone stops it.
    s.driver.advance(10.0f, 0.1f);
    EXPECT_EQ(s.area->getVelocity(), sGuiVec2());
    EXPECT_FALSE(s.area->isSnapping()) << "no paging, no snap";
}

TEST(ScrollAreaTest, PagingSnapsTheProjectedRestToTheNearestPage)
{
    struct Case
    {
        float dragTo; // the finger's end x; the drag began at 500
        float velocity;
        // The offset where the glide would end, as getSnapTarget reports it; the page chosen from
        // it is the next field.
        float snapTarget;
        float page;
    } cases[] = {
        {80, 0.0f, 420.0f, 300.0f},    // rest 420: the page at 300
        {40, 0.0f, 460.0f, 600.0f},    // rest 460: the page at 600
        {400, 100.0f, 143.875f, 0.0f}, // 100 units/s glide on for 43.875 units
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.area->setScrollContentSize({1400.0f, 200.0f}, true); // offsets 0 to 1000
        s.area->setPaging({300.0f, 0.0f}, {0.0f, 0.0f}, 100.0f);
        // Both touches lie one unit left of the table's values, which keeps the first inside the
        // view, whose right edge is at 500. The distance is the same: 499 - (80 - 1) = 420.
        s.driver.touchBegin({499, 200});
        s.driver.touchMove({c.dragTo - 1.0f, 200});
        // Set before the release, because the rest is projected from it. Third case: 100 + 43.875
        // = 143.875, closer to 0 than to 300.
        s.area->setVelocity({c.velocity, 0.0f});
        s.driver.touchEnd({c.dragTo - 1.0f, 200});
        ASSERT_TRUE(s.area->isSnapping());
        EXPECT_NEAR(s.area->getSnapTarget().x, c.snapTarget, 1e-3f);
        // Clears the glide so that the next frame shows the snap's own speed: 0.5 s at 100 units/s
        // takes 420 to 370 and 460 to 510.
        s.area->setVelocity({});
        s.driver.frame(0.5f);
        const float start = 500.0f - c.dragTo;
        EXPECT_NEAR(s.area->getScrollOffset().x, start + (c.page > start ? 50.0f : -50.0f), 1e-3f)
            << "100 units per second towards the page";
        s.driver.advance(5.0f, 0.1f);
        EXPECT_NEAR(s.area->getScrollOffset().x, c.page, 1e-3f);
        EXPECT_TRUE(s.area->isSnapping()) << "holds at the page until the next touch";
        s.driver.touchBegin({300, 200});
        EXPECT_FALSE(s.area->isSnapping());
    }
}

TEST(ScrollAreaTest, APageWidthOfZeroMeansNoPagingAndNothingDividesByIt)
{
    // A zero or negative width turns paging off, even with a page height of 200.
    for (sGuiVec2 page : {sGuiVec2(0.0f, 200.0f), sGuiVec2(0.0f, 0.0f), sGuiVec2(-300.0f, 0.0f)})
    {
        Scene s;
        s.area->setPaging(page, {0.0f, 0.0f}, 100.0f);
        s.driver.touchBegin({400, 200});
        s.driver.touchMove({300, 200});
        s.area->setVelocity({100.0f, 0.0f});
        s.driver.touchEnd({300, 200});
        EXPECT_FALSE(s.area->isSnapping()) << page.x << ", " << page.y;
        s.driver.advance(3.0f, 0.1f);
        const sGuiVec2& offset = s.area->getScrollOffset();
        EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y));
        EXPECT_GT(offset.x, 100.0f) << "it glides on";
    }
}

TEST(ScrollAreaTest, AClippingAreaScissorsItsViewAndKeepsOutsideTouchesFromItsChildren)
{
    Scene s;
    s.area->setFlags(eWidgetFlags::Clip, true);
    // Uses the image that Scene made. 100 wide and centred on screen x = 80, the button spans 30
    // to 130: 60 is on its clipped part, 120 on its visible part.
    auto* sticking = new cButton("images/button.png");
    sticking->setPosition(-20.0f, 100.0f); // from x = 30 on screen, left of the view at 100
    s.area->addChild(sticking, 0);
    Taps outside(sticking);
    s.driver.tap({60, 200});
    EXPECT_EQ(outside.events, "") << "the touch began outside the clip";
    s.driver.tap({120, 200});
    EXPECT_EQ(outside.events, "PCR") << "the part inside the view takes taps";

    s.driver.render();
    const auto& scissors = s.driver.renderer()->scissors();
    ASSERT_EQ(scissors.size(), 2u);
    EXPECT_EQ(scissors[0].x, 100);
    EXPECT_EQ(scissors[0].y, 100);
    EXPECT_EQ(scissors[0].width, 400);
    EXPECT_EQ(scissors[0].height, 200);
    EXPECT_EQ(scissors[1].width, -1) << "switched off after the children";
    EXPECT_EQ(s.driver.renderer()->draws().size(), 2u);

    s.area->setContentSize({0.5f, 200.0f});
    s.driver.render();
    // Each render starts a fresh record, or the two draws of the previous one would still be here.
    EXPECT_TRUE(s.driver.renderer()->draws().empty()) << "less than a unit wide: nothing, not even the children";
    EXPECT_TRUE(s.driver.renderer()->scissors().empty());

    // Without the flag the children take the outside touch.
    s.area->setContentSize({400.0f, 200.0f});
    s.area->setFlags(eWidgetFlags::Clip, false);
    s.driver.tap({60, 200});
    EXPECT_EQ(outside.events, "PCRPCR");
}

TEST(ScrollAreaTest, ItsTickLivesWithTheArea)
{
    GuiDriver driver;
    const size_t before = driver.gui().getEventQueue().size();
    {
        cSmartPtr<cScrollArea> area(new cScrollArea({100.0f, 100.0f}));
        // The constructor alone adds the entry; this area is never put into the widget tree.
        EXPECT_EQ(driver.gui().getEventQueue().size(), before + 1);
        EXPECT_EQ(area->getClass()->name, "cScrollArea");
    }
    // The entry may outlast the area until frames have run, so the count is read after two of
    // them.
    driver.frame(0.016f);
    driver.frame(0.016f);
    EXPECT_EQ(driver.gui().getEventQueue().size(), before);
}
