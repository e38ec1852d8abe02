/*
 * Drives sliders with touches, keys, controller buttons and frames, and checks the value from 0 to
 * 1, the events fired and the quads drawn. addSlider puts a slider of fixed size and place into a
 * test's driver, and SliderLog counts its changed and finished events. A touch normally turns its
 * x into a value, while keys, controller buttons and mode 3 touches beyond the ends make a small
 * step and then, if held, move the value by elapsed time. Those held cases depend on exact frame
 * lengths.
 */
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSlider.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;
using testing_support::GuiRecordingRenderer;

namespace
{

// Counts the slider's events.
struct SliderLog : cWeakPtrBase
{
    int changed = 0;
    int finished = 0;
    explicit SliderLog(cSlider* s)
    {
        s->getChangedEvent().addListener(fastdelegate::MakeDelegate(this, &SliderLog::onChanged), this);
        s->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &SliderLog::onFinished), this);
    }
    void onChanged(cWidget*) { ++changed; }
    void onFinished(cWidget*) { ++finished; }
};

// The settings window's kind of slider: a 100 x 10 track and a 20 x 30 knob from a 128 x 64 image,
// end margin 4. Centred on (200, 100): the track runs from x = 150 to 250, y = 95 to 105.
cSlider* addSlider(GuiDriver& driver, int32_t mode = 0)
{
    driver.makeImage("images/slider.png", 128, 64);
    auto* slider = new cSlider("images/slider.png", {0, 0, 100, 10}, {100, 0, 20, 30}, mode);
    // Leaves a travel of 100 - 2 * 4 = 92 units: local x 4 means 0 and 96 means 1.
    slider->setEndMargin(4.0f);
    slider->setPosition(200.0f, 100.0f);
    driver.root()->addChild(slider, 0);
    return slider;
}

} // namespace

// The value is (x - 4) / 92, held to 0 and 1: x = 27 gives 23 / 92 = 0.25. The touch area reaches
// 10 units past the track, so -10 and 110 still count and give the end values, whereas an x of
// -10.5 or a y of 20.5 is left unconsumed and changes nothing.
TEST(SliderTest, ATouchSetsTheValueFromItsXWithinTheEndMargins)
{
    struct Case
    {
        float localX, localY;
        bool consumed;
        float value;
    } cases[] = {
        {4, 5, true, 0.0f},       {50, 5, true, 0.5f},   {96, 5, true, 1.0f},      {-10, 5, true, 0.0f},
        {110, 5, true, 1.0f},     {27, 5, true, 0.25f},  {-10.5f, 5, false, 0.7f}, {50, 20, true, 0.5f},
        {50, 20.5f, false, 0.7f}, {50, -10, true, 0.5f},
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cSlider* slider = addSlider(driver);
        slider->setValue(0.7f);
        SliderLog log(slider);
        driver.recordUnconsumed();
        driver.touchBegin({150.0f + c.localX, 95.0f + c.localY});
        EXPECT_NEAR(slider->getValue(), c.value, 1e-5f) << c.localX << ", " << c.localY;
        EXPECT_EQ(driver.unconsumed().empty(), c.consumed) << c.localX << ", " << c.localY;
        EXPECT_EQ(log.changed, c.consumed ? 1 : 0);
    }
}

TEST(SliderTest, DraggingFollowsAnyTouchAndEndsWithFinished)
{
    for (bool cancel : {false, true})
    {
        GuiDriver driver;
        cSlider* slider = addSlider(driver);
        SliderLog log(slider);
        driver.touchBegin({154, 100}, 0);
        driver.touchMove({200, 100}, 3); // another touch's moves move the drag too
        EXPECT_NEAR(slider->getValue(), 0.5f, 1e-5f);
        if (cancel)
            driver.touchCancel({177, 300}, 1);
        else
            driver.touchEnd({177, 300}, 1);
        // The end sets the value once more, from its x alone: 177 is local 27, or 0.25, though y =
        // 300 is far off the track. A cancel does the same and does not restore the old value.
        EXPECT_NEAR(slider->getValue(), 0.25f, 1e-5f);
        // One each for the begin, the move, and the end or cancel.
        EXPECT_EQ(log.changed, 3);
        EXPECT_EQ(log.finished, 1);
        EXPECT_FALSE(slider->isDragging());
        driver.touchMove({240, 100});
        EXPECT_NEAR(slider->getValue(), 0.25f, 1e-5f) << "no drag after the end";
    }
}

TEST(SliderTest, AHeldKeyStepsThenSweepsTheRangeOncePerSecondAfterHalfASecond)
{
    GuiDriver driver;
    cSlider* slider = addSlider(driver);
    slider->setValue(0.2f);
    SliderLog log(slider);
    driver.keyDown(292);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f) << "only a focused slider takes keys";
    slider->setFlags(eWidgetFlags::Focused, true);
    driver.keyDown(292);
    // A press steps by 0.01 and reports finished at once; the keyUp after the sweep reports it a
    // second time.
    EXPECT_NEAR(slider->getValue(), 0.21f, 1e-6f);
    EXPECT_EQ(log.changed, 1);
    EXPECT_EQ(log.finished, 1);
    // 0.125 has an exact binary form, so four frames add up to exactly 0.5 and test the very edge
    // of the delay.
    for (int i = 0; i < 4; ++i)
        driver.frame(0.125f);
    EXPECT_NEAR(slider->getValue(), 0.21f, 1e-6f) << "0.5 s is not beyond the delay";
    driver.frame(0.125f);
    // The fifth frame brings the held time to 0.625 s and moves the value by 0.125 of the range:
    // 0.21 + 0.125 = 0.335.
    EXPECT_NEAR(slider->getValue(), 0.335f, 1e-5f);
    driver.advance(1.0f, 0.125f);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    driver.keyUp(292);
    EXPECT_EQ(log.finished, 2);
    const float before = slider->getValue();
    driver.frame(0.125f);
    EXPECT_EQ(slider->getValue(), before);

    // Controller buttons left and right do the same downwards and upwards.
    driver.connectController(0);
    driver.buttonDown(0, eGuiControllerButton::Left);
    EXPECT_NEAR(slider->getValue(), 0.99f, 1e-6f);
    driver.advance(0.75f, 0.125f);
    // Of these six frames the first four use up the delay and the last two sweep 2 * 0.125 = 0.25
    // down from 0.99.
    EXPECT_NEAR(slider->getValue(), 0.74f, 1e-5f);
    driver.buttonUp(0, eGuiControllerButton::Left);
    EXPECT_EQ(slider->getHeldDirection(), 0);
}

TEST(SliderTest, ModeThreeStepsBeyondTheEndsAndKeepsMovingWhileTheFingerStays)
{
    GuiDriver driver;
    cSlider* slider = addSlider(driver, 3);
    slider->setValue(0.3f);
    SliderLog log(slider);
    driver.touchBegin({249, 100}); // local x 99: beyond the range's right end at 96
    // The touch does not jump to 1 but steps by 0.01, then follows the same delay and speed as a
    // held key.
    EXPECT_NEAR(slider->getValue(), 0.31f, 1e-6f);
    driver.advance(0.5f, 0.125f);
    EXPECT_NEAR(slider->getValue(), 0.31f, 1e-5f);
    driver.frame(0.125f);
    EXPECT_NEAR(slider->getValue(), 0.435f, 1e-5f);
    driver.touchMove({160, 100});
    EXPECT_NEAR(slider->getValue(), 0.435f, 1e-5f) << "moving the finger does not change it";
    driver.touchEnd({160, 100});
    // One finished for the whole touch, whereas a held key's press and release give two.
    EXPECT_EQ(log.finished, 1);
    driver.frame(0.125f);
    EXPECT_NEAR(slider->getValue(), 0.435f, 1e-5f);

    driver.touchBegin({151, 100}); // left of the range: a step down
    EXPECT_NEAR(slider->getValue(), 0.425f, 1e-5f);
}

TEST(SliderTest, SetValueClampsAndFiresNothing)
{
    GuiDriver driver;
    cSlider* slider = addSlider(driver);
    SliderLog log(slider);
    slider->setValue(1.5f);
    EXPECT_EQ(slider->getValue(), 1.0f);
    slider->setValue(-2.0f);
    EXPECT_EQ(slider->getValue(), 0.0f);
    // NaN fails every ordered comparison, so a clamp built from comparisons alone could let it
    // through; the value has to stay a number.
    slider->setValue(std::nanf(""));
    EXPECT_EQ(slider->getValue(), 0.0f);
    EXPECT_EQ(log.changed + log.finished, 0);
    cProperty* value = slider->findProperty("Value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getType(), ePropertyType::Float);
}

TEST(SliderTest, ADefaultSliderWithEmptyRectanglesNeverDividesByZero)
{
    GuiDriver driver;
    auto* slider = new cSlider();
    slider->setPosition(100.0f, 100.0f);
    slider->setValue(0.4f);
    driver.root()->addChild(slider, 0);
    // Empty rectangles leave no travel to divide by, so the old value must stay. The margin set
    // below makes the travel negative, 0 - 2 * 4 = -8, which a check for zero alone would miss.
    driver.drag({100, 100}, {130, 100});
    EXPECT_FLOAT_EQ(slider->getValue(), 0.4f);
    slider->setEndMargin(4.0f); // a range of -8
    driver.drag({100, 100}, {90, 100});
    EXPECT_FLOAT_EQ(slider->getValue(), 0.4f);

    // An image with empty rectangles draws degenerate quads, never NaN ones.
    driver.makeImage("images/slider.png", 128, 64);
    auto* drawn = new cSlider("images/slider.png", {}, {}, 2);
    drawn->setValue(0.5f);
    driver.root()->addChild(drawn, 0);
    driver.touchBegin(drawn->convertToWorldSpace({0, 0}));
    EXPECT_FLOAT_EQ(drawn->getValue(), 0.5f);
    driver.render();
    // Two sliders are on the root, but only the second was given an image, so one call is
    // expected. The assert also guards the [0] below.
    ASSERT_EQ(driver.renderer()->draws().size(), 1u);
    for (const sGuiVec2& p : driver.renderer()->draws()[0].positions)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    for (const sGuiVec2& t : driver.renderer()->draws()[0].texCoords)
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y));
}

TEST(SliderTest, DrawsTrackFillAndKnobAsQuadsInOneCall)
{
    struct Case
    {
        int32_t mode;
        float value;
        // Bottom-left and top-right corner of each quad, in GUI units.
        std::vector<std::pair<sGuiVec2, sGuiVec2>> quads;
    } cases[] = {
        // Knob centre at the end margin (x = 154), and at track width - margin (246).
        {0, 0.0f, {{{150, 95}, {250, 105}}, {{144, 85}, {164, 115}}}},
        {0, 1.0f, {{{150, 95}, {250, 105}}, {{236, 85}, {256, 115}}}},
        // Fill cut to f = (4 + 0.5 * 92) / 100 = 0.5 of its 20 units, from the bottom (mode 1) or at
        // the track's y (mode 2); the knob of mode 2 is rectangle B.
        {1, 0.5f, {{{150, 95}, {250, 105}}, {{150, 95}, {160, 125}}}},
        {2, 0.5f, {{{150, 95}, {250, 105}}, {{150, 95}, {160, 125}}, {{196, 95}, {204, 105}}}},
    };
    for (const Case& c : cases)
    {
        GuiDriver driver;
        cSlider* slider = addSlider(driver, c.mode);
        // Set in every mode, though only mode 2 draws it: 8 wide about x = 150 + 4 + 0.5 * 92 =
        // 200, hence 196 to 204.
        slider->setRectB({0, 40, 8, 10});
        slider->setValue(c.value);
        driver.render();
        ASSERT_EQ(driver.renderer()->draws().size(), 1u) << c.mode;
        const GuiRecordingRenderer::DrawCall& call = driver.renderer()->draws()[0];
        EXPECT_EQ(call.primitive, eGuiPrimitive::Quads);
        ASSERT_EQ(call.positions.size(), c.quads.size() * 4) << c.mode;
        for (size_t q = 0; q < c.quads.size(); ++q)
        {
            EXPECT_EQ(call.positions[q * 4], c.quads[q].first) << "mode " << c.mode << " quad " << q;
            EXPECT_EQ(call.positions[q * 4 + 3], c.quads[q].second) << "mode " << c.mode << " quad " << q;
        }
        // The track's texture corners: (0, 10/64) at the bottom-left, (100/128, 0) at the top-right.
        EXPECT_EQ(call.texCoords[0], sGuiVec2(0.0f, 10.0f / 64.0f));
        EXPECT_EQ(call.texCoords[3], sGuiVec2(100.0f / 128.0f, 0.0f));
        // Mode 1's fill is quad 1, so its top-right corner is vertex 1 * 4 + 3 = 7. With f = 0.5
        // it keeps 10 of its 20 units: 100 + 10 = 110.
        if (c.mode == 1)
            EXPECT_EQ(call.texCoords[7], sGuiVec2(110.0f / 128.0f, 0.0f)) << "the fill's texture stops at f too";
    }
}
