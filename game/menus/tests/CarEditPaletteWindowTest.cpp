#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cCarEditPaletteWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Tesk::sGuiVec2;
using W = cCarEditPaletteWindow;

namespace
{

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// The colour conversions against values worked by hand, both ways.
TEST(ColorEditorConversion, HsvAndRgbAgreeOnTheSixSectorsGreyAndBlack)
{
    struct Case
    {
        float h, s, v;
        float r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},
        {60, 1, 1, 1, 1, 0},
        {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},
        {300, 1, 1, 1, 0, 1},
        {30, 1, 1, 1, 0.5f, 0},
        {210, 0.5f, 0.8f, 0.4f, 0.6f, 0.8f},
        {0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        float h = -1, s = -1, v = -1;
        rgbToHsv(c.r, c.g, c.b, h, s, v);
        // Grey and black have no hue: never a division by their zero chroma.
        ASSERT_TRUE(std::isfinite(h) && std::isfinite(s) && std::isfinite(v));
        EXPECT_NEAR(h, c.h, 1e-3f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        if (c.s > 0.0f)
        {
            float r = -1, g = -1, b = -1;
            hsvToRgb(c.h, c.s, c.v, r, g, b);
            EXPECT_NEAR(r, c.r, 1e-5f);
            EXPECT_NEAR(g, c.g, 1e-5f);
            EXPECT_NEAR(b, c.b, 1e-5f);
        }
    }
    // Hue 360 is hue 0; saturation 0 is taken as 0.01.
    float r = 0, g = 0, b = 0;
    hsvToRgb(360.0f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(colorWordFromFloats(r, g, b), rgb(255, 0, 0));
    hsvToRgb(0.0f, 0.0f, 1.0f, r, g, b);
    EXPECT_EQ(colorWordFromFloats(r, g, b), rgb(255, 252, 252));
}

struct PaletteFixture : MenuFixture
{
    Tesk::cWeakPtr<W> window;
    int closings = 0;
    sColorSlot closedSlot;
    bool closedAnimated = true;
    Tesk::cWeakPtrBase owner;

    PaletteFixture()
    {
        menus_test::makeArtImages(
            driver, {"images/color_bg.png", "images/top_panel_bg.png", "images/button_back.png", "images/cube_bg.png",
                     "images/cube_preview.png", "images/cube_preview_glass.png", "images/slider.png",
                     "images/checkbox.png", "images/anim_border.png", "images/anim_color_slot.png",
                     "images/anim_color_slot_selected.png", "images/anim_nextframe.png", "images/anim_start.png",
                     "images/anim_end.png", "images/button_add_frame.png", "images/button_remove_frame.png",
                     "images/button_anim_play.png", "images/button_anim_stop.png", "images/pointer.png"});
    }
    void open(const sColorSlot& slot)
    {
        auto* w = new W(slot);
        w->getClosingEvent().addListener(fastdelegate::MakeDelegate(this, &PaletteFixture::onClosing), &owner);
        driver.root()->addChild(w, Tesk::cWidget::kTopZ);
        window = w;
        driver.advance(0.05f);
    }
    void onClosing(W* w)
    {
        ++closings;
        closedSlot = w->getSlot();
        closedAnimated = w->isAnimated();
    }
    Tesk::cWidget* control(int tag) const { return window->getControl(tag); }
    void press(int tag)
    {
        ASSERT_NE(control(tag), nullptr) << "tag " << tag;
        ASSERT_TRUE(driver.isReachable(control(tag))) << "tag " << tag;
        driver.tapWidget(control(tag));
        driver.advance(0.02f);
    }
    // A touch on a slider's track at a fraction of its width.
    void slide(int tag, float fraction)
    {
        const testing_support::GuiRect r = driver.screenRect(control(tag));
        driver.tap({r.x + fraction * r.width, r.y + r.height / 2});
        driver.advance(0.02f);
    }
    float value(int tag) const { return dynamic_cast<Tesk::cSlider*>(control(tag))->getValue(); }
    std::string text(int tag) const { return dynamic_cast<Tesk::cLabel*>(control(tag))->getLocalizedText(); }
    int frameButtons() const
    {
        int n = 0;
        for (int i = 0; i < 8; ++i)
            n += control(W::kFirstFrameTag + i) != nullptr;
        return n;
    }
};

// A one-frame slot opens with ANIMATE unchecked, one dimmed frame that cannot be pressed and the
// speed controls dimmed; checking ANIMATE makes two equal frames that can, with the add button.
TEST(ColorEditorWindow, AOneFrameSlotOpensStillAndAnimateMakesTwoEqualFrames)
{
    PaletteFixture f;
    sColorSlot slot;
    slot.frames[0] = rgb(240, 74, 110);
    f.open(slot);
    auto* animate = dynamic_cast<Tesk::cCheckbox*>(f.control(W::kAnimateTag));
    ASSERT_NE(animate, nullptr);
    EXPECT_FALSE(animate->isChecked());
    EXPECT_EQ(f.frameButtons(), 1);
    Tesk::cWidget* frame = f.control(W::kFirstFrameTag);
    EXPECT_FALSE(frame->getActive());
    EXPECT_FLOAT_EQ(frame->getOpacity(), 0.5f);
    for (int tag : {W::kSpeedTag, W::kPlayTag})
    {
        EXPECT_FALSE(f.control(tag)->getActive()) << tag;
        EXPECT_FLOAT_EQ(f.control(tag)->getOpacity(), 0.5f) << tag;
    }
    EXPECT_FLOAT_EQ(f.control(W::kSpeedTitleTag)->getOpacity(), 0.5f);
    EXPECT_EQ(f.control(W::kAddFrameTag), nullptr);
    EXPECT_EQ(f.text(W::kSpeedLabelTag), "4");
    EXPECT_NEAR(f.value(W::kSpeedTag), 3.0f / 7.0f, 1e-6f);

    f.press(W::kAnimateTag);
    EXPECT_TRUE(f.window->isAnimated());
    EXPECT_EQ(f.window->getSlot().frameCount, 2);
    EXPECT_EQ(f.window->getSlot().frames[1], rgb(240, 74, 110));
    EXPECT_EQ(f.frameButtons(), 2);
    EXPECT_TRUE(f.control(W::kFirstFrameTag + 1)->getActive());
    EXPECT_TRUE(f.control(W::kPlayTag)->getActive());
    EXPECT_NE(f.control(W::kAddFrameTag), nullptr);
    EXPECT_EQ(f.control(W::kRemoveFrameTag), nullptr) << "two frames cannot lose one";
    // Each frame sits 96 apart from x 135; the add button after the last.
    EXPECT_NEAR(f.driver.screenRect(f.control(W::kFirstFrameTag + 1)).center().x, 231.0f, 1.0f);
    EXPECT_NEAR(f.driver.screenRect(f.control(W::kAddFrameTag)).center().x, 2 * 96 + 160.0f, 1.0f);
}

// Frames are added up to eight (the add button goes) and removed down to two (the remove button
// goes); removing the last frame while it is current moves the current frame to the new last one.
TEST(ColorEditorWindow, FramesComeAndGoWithinTwoAndEight)
{
    PaletteFixture f;
    sColorSlot slot;
    slot.frames = {rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), 0, 0, 0, 0, 0};
    slot.frameCount = 3;
    f.open(slot);
    EXPECT_TRUE(f.window->isAnimated());
    while (f.control(W::kAddFrameTag) != nullptr)
        f.press(W::kAddFrameTag);
    EXPECT_EQ(f.window->getSlot().frameCount, 8);
    EXPECT_EQ(f.window->getSlot().frames[7], rgb(3, 0, 0)) << "a new frame copies the last";
    EXPECT_EQ(f.frameButtons(), 8);

    f.press(W::kFirstFrameTag + 7);
    EXPECT_EQ(f.window->getCurrentFrame(), 7);
    f.press(W::kRemoveFrameTag);
    EXPECT_EQ(f.window->getSlot().frameCount, 7);
    EXPECT_EQ(f.window->getCurrentFrame(), 6);

    // Removing frame 0 moves the others down.
    f.press(W::kFirstFrameTag);
    while (f.control(W::kRemoveFrameTag) != nullptr)
        f.press(W::kRemoveFrameTag);
    EXPECT_EQ(f.window->getSlot().frameCount, 2);
    EXPECT_EQ(f.window->getSlot().frames[0], rgb(3, 0, 0));
    f.window->onButton(W::kRemoveFrameTag);
    EXPECT_EQ(f.window->getSlot().frameCount, 2) << "never below two";
}

// The sliders edit the current frame: saturation 0 at full value is (255, 252, 252), the hue slider's
// two ends are both red; the labels show the values 0 to 100, the strip's frame takes the colour.
TEST(ColorEditorWindow, TheSlidersPaintTheCurrentFrame)
{
    PaletteFixture f;
    sColorSlot slot;
    slot.frames[0] = rgb(0, 0, 255);
    f.open(slot);
    // Blue: hue 240 reads 1 - 240 / 360 on the reversed hue slider.
    EXPECT_NEAR(f.value(W::kHueTag), 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(f.text(W::kHueLabelTag), "33");
    EXPECT_EQ(f.text(W::kValueLabelTag), "100");

    f.slide(W::kSaturationTag, 0.0f);
    EXPECT_EQ(f.window->getSlot().frames[0], rgb(252, 252, 255)) << "saturation 0.01 keeps a trace of blue";
    EXPECT_EQ(f.text(W::kSaturationLabelTag), "0");
    f.slide(W::kSaturationTag, 1.0f);
    f.slide(W::kHueTag, 0.0f);
    EXPECT_EQ(f.window->getSlot().frames[0], rgb(255, 0, 0)) << "the left end is hue 360";
    f.slide(W::kHueTag, 1.0f);
    EXPECT_EQ(f.window->getSlot().frames[0], rgb(255, 0, 0)) << "the right end is hue 0";
    f.slide(W::kValueTag, 0.5f);
    EXPECT_EQ(f.window->getSlot().frames[0], rgb(127, 0, 0));
    EXPECT_EQ(f.text(W::kValueLabelTag), "50");
    const Tesk::sGuiColor3f preview = f.control(W::kPreviewTag)->getColor();
    EXPECT_NEAR(preview.r, 0.5f, 1e-4f);
    EXPECT_EQ(f.control(W::kFirstFrameTag)->getColor(), colorFromWord(rgb(127, 0, 0)));

    // Glass switches the preview's picture.
    f.press(W::kGlassTag);
    EXPECT_TRUE(f.window->getSlot().glass);
    EXPECT_EQ(dynamic_cast<Tesk::cSprite*>(f.control(W::kPreviewTag))->getImageFilename(),
              "images/cube_preview_glass.png");
}

// The speed slider's ends are 1 and 8; playing steps 0.5 / speed seconds a frame (a long frame
// several at once), dims everything but play, speed and back, and shows the play frame.
TEST(ColorEditorWindow, PlayingStepsTheFramesAtTheSpeed)
{
    PaletteFixture f;
    sColorSlot slot;
    for (uint32_t i = 0; i < 8; ++i)
        slot.frames[i] = rgb(10 * i, 0, 0);
    slot.frameCount = 8;
    f.open(slot);
    f.slide(W::kSpeedTag, 0.0f);
    EXPECT_EQ(f.window->getSlot().speed, 1);
    EXPECT_EQ(f.text(W::kSpeedLabelTag), "1");
    f.slide(W::kSpeedTag, 1.0f);
    EXPECT_EQ(f.window->getSlot().speed, 8);

    f.press(W::kPlayTag);
    ASSERT_TRUE(f.window->isPlaying());
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(f.control(W::kPlayTag))->getImageFilename(), "images/button_anim_stop.png");
    for (int tag : {W::kHueTag, W::kSaturationTag, W::kValueTag, W::kGlassTag, W::kAnimateTag, W::kFirstFrameTag})
        EXPECT_FALSE(f.driver.isReachable(f.control(tag))) << tag;
    EXPECT_TRUE(f.driver.isReachable(f.control(W::kSpeedTag)));
    EXPECT_EQ(f.window->getPlayFrame(), 0);
    // Steps of 0.0625 s at speed 8; a step of 0.2 s passes three frames.
    f.window->stepPlayback(0.07f);
    EXPECT_EQ(f.window->getPlayFrame(), 1);
    f.window->stepPlayback(0.2f);
    EXPECT_EQ(f.window->getPlayFrame(), 4);
    EXPECT_EQ(f.control(W::kPreviewTag)->getColor(), colorFromWord(rgb(40, 0, 0)));
    EXPECT_NEAR(f.driver.screenRect(f.control(W::kPlayMarkerTag)).center().x, 4 * 96 + 135.0f, 1.0f);

    f.press(W::kPlayTag);
    EXPECT_FALSE(f.window->isPlaying());
    EXPECT_TRUE(f.driver.isReachable(f.control(W::kHueTag)));
    // At speed 1 a frame lasts 0.5 s.
    f.slide(W::kSpeedTag, 0.0f);
    f.press(W::kPlayTag);
    f.window->stepPlayback(0.45f);
    EXPECT_EQ(f.window->getPlayFrame(), 0);
    f.window->stepPlayback(0.1f);
    EXPECT_EQ(f.window->getPlayFrame(), 1);
}

// Back, also while playing, hands the slot as edited to the listener and removes the window; with
// ANIMATE off the listener learns the frames are not animated.
TEST(ColorEditorWindow, BackReturnsTheSlotAsEdited)
{
    PaletteFixture f;
    sColorSlot slot = makeDefaultColorSlots()[11];
    f.open(slot);
    f.press(W::kPlayTag);
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.closings, 1);
    EXPECT_TRUE(f.closedAnimated);
    EXPECT_EQ(f.closedSlot.frameCount, 2);
    EXPECT_FALSE(f.window) << "the window removed itself";

    f.open(slot);
    f.press(W::kAnimateTag);
    EXPECT_FALSE(f.window->isAnimated());
    f.press(W::kBackTag);
    EXPECT_EQ(f.closings, 2);
    EXPECT_FALSE(f.closedAnimated);
    EXPECT_EQ(f.closedSlot.frames[1], rgb(0, 0, 255)) << "the frames stay; the editor takes one";
}

// Nothing below the window reacts while it is up.
TEST(ColorEditorWindow, ItTakesEveryEvent)
{
    PaletteFixture f;
    f.driver.recordUnconsumed();
    f.open(sColorSlot());
    f.driver.tap({20.0f, 300.0f});
    f.driver.pressKey(292);
    EXPECT_TRUE(f.driver.unconsumed().empty());
}

} // namespace
