/*
 * Edits a copy of one colour slot, mSlot, and shows it through child widgets that are found again
 * by tag at each refresh. Events arrive in onButton, onSlider and onCheckbox, which change mSlot
 * or the mode flags first and then call the rebuild and update methods that draw from that state.
 * Playback is a step in the gui's event queue that moves a marker and recolours the preview
 * without touching the frame being edited. The two HSV functions translate between slider
 * positions and stored colours.
 */
#include "game/menus/cCarEditPaletteWindow.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "game/menus/cButtonNormal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

using Tesk::sGuiImageRect;

// Parts of "images/slider.png": the hue, saturation and value tracks (rows 1-3; the speed slider
// uses the value track) and the knob.
const sGuiImageRect kTracks[4] = {{4.0f, 0.0f, 380.0f, 32.0f},
                                  {4.0f, 32.0f, 436.0f, 32.0f},
                                  {4.0f, 64.0f, 436.0f, 32.0f},
                                  {4.0f, 96.0f, 436.0f, 32.0f}};
const sGuiImageRect kKnob{460.0f, 0.0f, 36.0f, 60.0f};
const sGuiImageRect kBoxOff{0.0f, 0.0f, 48.0f, 48.0f};
const sGuiImageRect kBoxOn{48.0f, 0.0f, 48.0f, 48.0f};
constexpr const char* kPreviewImage = "images/cube_preview.png";
constexpr const char* kPreviewGlassImage = "images/cube_preview_glass.png";
constexpr const char* kFrameSelectedImage = "images/anim_color_slot_selected.png";
constexpr float kDimmed = 0.5f;

// Null and widgets that are not labels are skipped, as the cast gives null for both, so callers
// can pass a tag lookup straight in.
void setLabelText(Tesk::cWidget* widget, int32_t value)
{
    if (auto* label = dynamic_cast<Tesk::cLabel*>(widget))
    {
        // Large enough for any int32_t: "-2147483648" is 11 characters and the terminator makes
        // 12.
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        label->setLocalizedText(text);
    }
}

// Opacity 1 and Active, or dimmed and inactive.
void enable(Tesk::cWidget* widget, bool on)
{
    if (widget == nullptr)
        return;
    widget->setOpacity(on ? 1.0f : kDimmed);
    widget->setActive(on);
}

// Changes the look and leaves the active state alone, which suits titles that take no input.
void dim(Tesk::cWidget* widget, bool dimmed)
{
    if (widget)
        widget->setOpacity(dimmed ? kDimmed : 1.0f);
}

} // namespace

// Cuts the hue circle into six sectors of 60 degrees. In each sector one channel holds v, one
// holds p and the third moves between them. For h 90, s 1, v 1: h / 60 is 1.5, so sector 1 with f
// 0.5 and q 0.5, which gives (0.5, 1, 0).
void hsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    // The hue slider's 0 end gives exactly 360. Without the wrap that would be sector 6 with f 0,
    // and the default case would return magenta (v, p, v) instead of red.
    if (h >= 360.0f)
        h = 0.0f;
    h /= 60.0f;
    const int sector = int(h);
    const float f = h - float(sector);
    if (s <= 0.0f)
        s = 0.01f;
    // p is the lowest channel. As f goes from 0 to 1, q falls from v to p and t rises from p to v,
    // so neighbouring sectors meet without a jump.
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (sector)
    {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    // Sector 5, hues from 300 up to 360.
    default:
        r = v, g = p, b = q;
        break;
    }
}

// The largest channel picks the base of the hue (0 for red, 2 for green, 4 for blue) and the
// signed difference of the other two, divided by the chroma, shifts it. For (0.5, 1, 0) that is (0
// - 0.5) / 1 + 2 = 1.5, times 60 is 90 degrees.
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    const float high = std::max(r, std::max(g, b));
    const float low = std::min(r, std::min(g, b));
    const float delta = high - low;
    v = high;
    // Black leaves here, before the saturation is divided by the maximum.
    if (high <= 0.0f)
    {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    s = delta / high;
    // Grey has no hue: the guard comes before the division by the chroma, which is 0 there.
    if (s <= 0.000001f)
    {
        h = 0.0f;
        return;
    }
    // The exact comparison works because high is a copy of one of the three channels. On a tie red
    // wins over green and green over blue.
    if (r == high)
        h = (g - b) / delta;
    else if (g == high)
        h = (b - r) / delta + 2.0f;
    else
        h = (r - g) / delta + 4.0f;
    h *= 60.0f;
    // Negative when red is largest and blue exceeds green: (1, 0, 0.5) gives -30, which becomes
    // 330.
    if (h < 0.0f)
        h += 360.0f;
}

// Brings the copied slot into range, builds the fixed controls and then fills them from the state.
// The caller's slot is not changed; the result has to be fetched with getSlot().
cCarEditPaletteWindow::cCarEditPaletteWindow(const sColorSlot& slot)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true), mSlot(slot)
{
    // Both numbers are divisors in stepPlayback, the count in a modulo and the speed in the
    // period, so neither may be 0. The clamp also has to come before mAnimate is derived from the
    // count.
    mSlot.frameCount = std::clamp(mSlot.frameCount, 1, sColorSlot::kMaxFrames);
    mSlot.speed = std::clamp(mSlot.speed, 1, 8);
    mAnimate = mSlot.frameCount > 1;
    setEventHandler(&Tesk::cWidget::swallowAllEvents);

    const float left = getSafeBottomLeft().x, bottom = getSafeBottomLeft().y, top = getSafeTopRight().y;
    auto* background = new Tesk::cSprite("images/color_bg.png");
    background->setAnchorPoint({0.0f, 0.0f});
    const float imageHeight = background->getContentSize().y;
    // Stretches the picture to the height between the safe corners. An image that reports no
    // height gets scale 1 instead of a division by zero.
    background->setScaleXY({200.0f, imageHeight > 0.0f ? (top - bottom) / imageHeight : 1.0f});
    if (Tesk::cImage* image = background->getImage())
        image->setFilter(1, 1);
    background->setPosition(left, bottom);
    addChild(background, 0);

    auto* bar = new Tesk::cSprite("images/top_panel_bg.png");
    bar->setAnchorPoint({0.5f, 1.0f});
    bar->setScaleX(24.0f);
    bar->setPosition(480.0f, top);
    addChild(bar, 0);
    auto* title = new Tesk::cLabel("COLOR EDITOR", "fonts/font_small.fnt");
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(480.0f, top - 12.0f);
    addChild(title, 1);

    Tesk::cButton* back = addButton(this, "images/button_back.png", left, top, kBackTag, 2);
    back->setAnchorPoint({0.0f, 1.0f});
    back->setTouchMargins(20.0f, 20.0f, 20.0f, 20.0f);
    back->setKeyCode(Tesk::eGuiKey::Back);

    auto* stand = new Tesk::cSprite("images/cube_bg.png");
    stand->setPosition(160.0f, 434.0f);
    addChild(stand, kTopZ);
    auto* preview = new Tesk::cSprite(mSlot.glass ? kPreviewGlassImage : kPreviewImage);
    preview->setPosition(160.0f, 450.0f);
    addChildWithTag(preview, kTopZ, kPreviewTag);

    const char* titles[3] = {"H:", "S:", "V:"};
    // Rows at y 540, 470 and 400. Adding i to a tag works because the hue, saturation and value
    // tags are consecutive in each group, in the same order as tracks 1 to 3.
    for (int32_t i = 0; i < 3; ++i)
    {
        const float y = 540.0f - 70.0f * float(i);
        addLabel(titles[i], 305.0f, y, kHueTitleTag + i, true);
        addSlider(1 + i, 580.0f, y - 4.0f, kHueTag + i);
        addLabel("0", 900.0f, y, kHueLabelTag + i, false);
    }
    addLabel("GLASS", 305.0f, 330.0f, kGlassTitleTag, true);
    addLabel("ANIMATE", 575.0f, 330.0f, kAnimateTitleTag, true);
    const int32_t boxTags[2] = {kGlassTag, kAnimateTag};
    const float boxX[2] = {470.0f, 785.0f};
    for (int32_t i = 0; i < 2; ++i)
    {
        auto* box = new Tesk::cCheckbox("images/checkbox.png", kBoxOff, kBoxOn);
        // Set before the listener is attached, so the starting state cannot come back through
        // onCheckbox while the window is half built.
        box->setChecked(i == 0 ? mSlot.glass : mAnimate);
        box->setPosition(boxX[i], 330.0f);
        box->getChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditPaletteWindow::onCheckboxChanged),
                                           this);
        addChildWithTag(box, 1, boxTags[i]);
    }
    addLabel("ANIMATION", 480.0f, 267.0f, kNoTag, false);
    auto* border = new Tesk::cSprite("images/anim_border.png");
    border->setAnchorPoint({0.0f, 0.0f});
    border->setPosition(28.0f, 32.0f);
    addChild(border, 0);

    updateSpeedSection();
    rebuildFrames();
    updatePreview();
    // Has to precede updateLabels, which reads its numbers back from the sliders.
    updateSliders();
    updateLabels();
}

cCarEditPaletteWindow::~cCarEditPaletteWindow() = default;

// The click goes to onButton with the button's tag, so a new button needs a free tag and a branch
// there. The parent is the window itself or the frame strip.
Tesk::cButton* cCarEditPaletteWindow::addButton(Tesk::cWidget* parent, const char* image, float x, float y, int32_t tag,
                                                int32_t z)
{
    auto* button = new cButtonNormal(image, "");
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditPaletteWindow::onButtonClicked),
                                        this);
    parent->addChildWithTag(button, z, tag);
    return button;
}

// trackRow indexes kTracks and must be 0 to 3.
Tesk::cSlider* cCarEditPaletteWindow::addSlider(int32_t trackRow, float x, float y, int32_t tag)
{
    auto* slider = new Tesk::cSlider("images/slider.png", kTracks[trackRow], kKnob, 0);
    slider->setPosition(x, y);
    slider->getChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarEditPaletteWindow::onSliderChanged),
                                          this);
    addChildWithTag(slider, 1, tag);
    return slider;
}

void cCarEditPaletteWindow::addLabel(const char* text, float x, float y, int32_t tag, bool leftAligned)
{
    auto* label = new Tesk::cLabel(text, static_cast<const char*>(nullptr));
    if (leftAligned)
        label->setAnchorPoint({0.0f, 0.5f});
    label->setPosition(x, y);
    addChildWithTag(label, 1, tag);
}

// Strip controls are replaced by each rebuildFrames, so a result should not be kept across one.
Tesk::cWidget* cCarEditPaletteWindow::getControl(int32_t tag) const
{
    if (Tesk::cWidget* own = getChildByTag(tag))
        return own;
    Tesk::cWidget* strip = getChildByTag(kStripTag);
    return strip ? strip->getChildByTag(tag) : nullptr;
}

// Drops the whole strip and builds a new one from mSlot, the current frame and the mode flags, so
// callers must update those first. There is no partial update: the number of buttons, the arrows
// and the end piece all depend on the frame count.
void cCarEditPaletteWindow::rebuildFrames()
{
    removeChildByTag(kStripTag);
    auto* strip = new Tesk::cWidget();
    addChildWithTag(strip, 1, kStripTag);
    const int32_t count = mSlot.frameCount;
    // Frames can be chosen, added or removed while the colour is animated and not playing.
    // Otherwise the frame buttons stay visible but inactive.
    const bool editing = mAnimate && !mPlaying;

    auto* start = new Tesk::cSprite("images/anim_start.png");
    start->setPosition(80.0f, 160.0f);
    strip->addChild(start, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        // Frame 0 sits at 135 and frame 2 at 2 * 96 + 135 = 327.
        const float x = float(i) * kFramePitch + kFrameX;
        Tesk::cButton* frame = addButton(strip, "images/anim_color_slot.png", x, kFrameY, kFirstFrameTag + i);
        frame->setColor(mSlot.getFrameColor(i));
        frame->setActive(editing);
        frame->setOpacity(mAnimate ? 1.0f : kDimmed);
        if (i == mCurrentFrame && editing)
        {
            auto* selected = new Tesk::cSprite(kFrameSelectedImage);
            selected->setPosition(x, kFrameY);
            strip->addChild(selected, 2);
            // An animated colour keeps at least two frames, so the remove button appears from
            // three on; onButton checks the same limit.
            if (count > 2)
                addButton(strip, "images/button_remove_frame.png", x, 228.0f, kRemoveFrameTag, 3);
        }
        // Arrows stand between neighbours, so three frames get two of them.
        if (i + 1 < count)
        {
            auto* arrow = new Tesk::cSprite("images/anim_nextframe.png");
            arrow->setPosition(float(i) * kFramePitch + 185.0f, 182.0f);
            strip->addChild(arrow, 0);
        }
    }
    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
    {
        auto* line = new Tesk::cSprite(gui->getWhiteImage());
        line->setAnchorPoint({0.0f, 0.5f});
        // The scale grows by 24 a frame: 45 for two frames, 189 for eight.
        line->setScaleX(float(count) * 24.0f - 3.0f);
        line->setOpacity(kDimmed);
        line->setPosition(98.0f, 130.0f);
        strip->addChild(line, 0);
    }
    auto* end = new Tesk::cSprite("images/anim_end.png");
    end->setPosition(float(count) * kFramePitch + 102.0f, 160.0f);
    strip->addChild(end, 0);
    // The add button takes the place after the last frame and is left out once the slot is full.
    if (count <= sColorSlot::kMaxFrames - 1 && editing)
        addButton(strip, "images/button_add_frame.png", float(count) * kFramePitch + 160.0f, kFrameY, kAddFrameTag);
    // A rebuild during playback threw away the old marker, so it is put back at the frame being
    // played.
    if (mPlaying)
    {
        auto* marker = new Tesk::cSprite(kFrameSelectedImage);
        marker->setPosition(float(mPlayFrame) * kFramePitch + kFrameX, kFrameY);
        strip->addChildWithTag(marker, 2, kPlayMarkerTag);
    }
}

// Creates what is missing and refreshes the rest, so it can be called repeatedly. The slider
// position and the number are set at creation; after that onSlider keeps the speed and its label
// in step.
void cCarEditPaletteWindow::updateSpeedSection()
{
    if (getChildByTag(kSpeedTitleTag) == nullptr)
        addLabel("SPEED", 140.0f, 70.0f, kSpeedTitleTag, false);
    auto* speed = dynamic_cast<Tesk::cSlider*>(getChildByTag(kSpeedTag));
    if (speed == nullptr)
    {
        speed = addSlider(3, 450.0f, 66.0f, kSpeedTag);
        // Maps speeds 1 to 8 onto 0 to 1, the inverse of onSlider: speed 4 gives 3 / 7, and 3 / 7
        // * 7 + 1.5 = 4.5 is cut back to 4.
        speed->setValue(float(mSlot.speed - 1) / 7.0f);
    }
    if (getChildByTag(kSpeedLabelTag) == nullptr)
    {
        addLabel("", 740.0f, 70.0f, kSpeedLabelTag, false);
        setLabelText(getChildByTag(kSpeedLabelTag), mSlot.speed);
    }
    dim(getChildByTag(kSpeedTitleTag), !mAnimate);
    dim(getChildByTag(kSpeedLabelTag), !mAnimate);
    enable(speed, mAnimate);
    auto* play = dynamic_cast<Tesk::cButton*>(getChildByTag(kPlayTag));
    if (play == nullptr)
        play = addButton(this, "images/button_anim_play.png", 860.0f, 80.0f, kPlayTag);
    enable(play, mAnimate);
    play->setImageFilename(mPlaying ? "images/button_anim_stop.png" : "images/button_anim_play.png");
}

// Sets the sliders from the stored colour of the current frame. The hue track runs backwards, so
// hue 90 is position 0.75 and red is 1; onSlider undoes the same flip. Grey and black carry no hue
// and put that slider at 1.
void cCarEditPaletteWindow::updateSliders()
{
    const Tesk::sGuiColor3f c = mSlot.getFrameColor(mCurrentFrame);
    float h = 0.0f, s = 0.0f, v = 0.0f;
    rgbToHsv(c.r, c.g, c.b, h, s, v);
    const float values[3] = {1.0f - h / 360.0f, s, v};
    for (int32_t i = 0; i < 3; ++i)
        if (auto* slider = dynamic_cast<Tesk::cSlider*>(getChildByTag(kHueTag + i)))
        {
            slider->setValue(values[i]);
            enable(slider, !mPlaying);
        }
}

// Shows slider positions as rounded percentages, so the hue label is not in degrees: hue 90 reads
// 75.
void cCarEditPaletteWindow::updateLabels()
{
    for (int32_t i = 0; i < 3; ++i)
    {
        Tesk::cWidget* label = getChildByTag(kHueLabelTag + i);
        if (auto* slider = dynamic_cast<Tesk::cSlider*>(getChildByTag(kHueTag + i)))
            setLabelText(label, int32_t(slider->getValue() * 100.0f + 0.5f));
        enable(label, !mPlaying);
        dim(getChildByTag(kHueTitleTag + i), mPlaying);
    }
}

// Locks the boxes during playback. If the animate box could be cleared then, updateSpeedSection
// would disable the play button, which is also the stop button.
void cCarEditPaletteWindow::updateBoxes()
{
    enable(getChildByTag(kGlassTag), !mPlaying);
    enable(getChildByTag(kAnimateTag), !mPlaying);
    dim(getChildByTag(kGlassTitleTag), mPlaying);
    dim(getChildByTag(kAnimateTitleTag), mPlaying);
}

void cCarEditPaletteWindow::updatePreview()
{
    if (Tesk::cWidget* preview = getChildByTag(kPreviewTag))
        preview->setColor(mSlot.getFrameColor(mPlaying ? mPlayFrame : mCurrentFrame));
}

// Queues or removes the playback step and starts at frame 0 each time. Callers redraw afterwards,
// because the update methods read mPlaying.
void cCarEditPaletteWindow::setPlaying(bool playing)
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    const auto step = fastdelegate::MakeDelegate(this, &cCarEditPaletteWindow::stepPlayback);
    // Tests the old flag, which tells whether the step is queued, so it must run before the flag
    // changes. Starting twice therefore leaves one step in the queue.
    if (mPlaying && gui)
        gui->getEventQueue().removeEvent(step);
    mPlaying = playing;
    if (playing)
    {
        mPlayFrame = 0;
        mPlayTimer = 0.0f;
        if (gui)
            gui->getEventQueue().addEvent(step, this, Tesk::eEventFlags::None, 0.0f);
    }
}

// Branches that change the current frame or its colour fall through to the four refreshes at the
// end; the others do their own work and return.
void cCarEditPaletteWindow::onButton(int32_t tag)
{
    if (tag == kBackTag)
    {
        // Removal may drop the last other reference, so this one keeps the window alive until the
        // method returns.
        Tesk::cSmartPtr<cCarEditPaletteWindow> keep(this);
        if (mPlaying)
            setPlaying(false);
        // Fired before the removal, while the window and its slot are still intact for the
        // listener.
        mClosingEvent.fire(this);
        removeFromParent();
        return;
    }
    // The frame tags end right below kPlayTag, so raising kMaxFrames means moving the tags after
    // them.
    if (tag >= kFirstFrameTag && tag < kFirstFrameTag + sColorSlot::kMaxFrames)
    {
        const int32_t frame = tag - kFirstFrameTag;
        if (frame == mCurrentFrame || frame >= mSlot.frameCount)
            return;
        mCurrentFrame = frame;
    }
    else if (tag == kPlayTag)
    {
        setPlaying(!mPlaying);
        updateSpeedSection();
        rebuildFrames();
        updateLabels();
        updateSliders();
        updateBoxes();
        updatePreview();
        return;
    }
    else if (tag == kRemoveFrameTag)
    {
        if (mSlot.frameCount < 3)
            return;
        // Closes the gap: removing frame 1 from a, b, c, d leaves a, c, d, d, and the lower count
        // hides the last one. If the last frame was removed, the selection moves to the new last
        // one.
        for (int32_t i = mCurrentFrame; i + 1 < mSlot.frameCount; ++i)
            mSlot.frames[size_t(i)] = mSlot.frames[size_t(i) + 1];
        --mSlot.frameCount;
        mCurrentFrame = std::min(mCurrentFrame, mSlot.frameCount - 1);
    }
    else if (tag == kAddFrameTag)
    {
        if (mSlot.frameCount > sColorSlot::kMaxFrames - 1)
            return;
        // The new frame starts as a copy of the last. The current frame stays as it was, so
        // redrawing the strip is enough.
        mSlot.frames[size_t(mSlot.frameCount)] = mSlot.frames[size_t(mSlot.frameCount) - 1];
        ++mSlot.frameCount;
        rebuildFrames();
        return;
    }
    else
        return;
    rebuildFrames();
    updatePreview();
    updateSliders();
    updateLabels();
}

void cCarEditPaletteWindow::onSliderChanged(Tesk::cWidget* slider)
{
    onSlider(dynamic_cast<Tesk::cSlider*>(slider));
}

void cCarEditPaletteWindow::onSlider(Tesk::cSlider* slider)
{
    if (slider == nullptr)
        return;
    const int32_t tag = slider->getTag();
    if (tag == kSpeedTag)
    {
        // Adds 1 for the lowest speed and 0.5 for rounding: position 0.5 gives 5, and the ends
        // give 1 and 8.
        mSlot.speed = std::clamp(int32_t(slider->getValue() * 7.0f + 1.5f), 1, 8);
        setLabelText(getChildByTag(kSpeedLabelTag), mSlot.speed);
        return;
    }
    if (tag < kHueTag || tag > kValueTag)
        return;
    auto* hue = dynamic_cast<Tesk::cSlider*>(getChildByTag(kHueTag));
    auto* saturation = dynamic_cast<Tesk::cSlider*>(getChildByTag(kSaturationTag));
    auto* value = dynamic_cast<Tesk::cSlider*>(getChildByTag(kValueTag));
    Tesk::cWidget* preview = getChildByTag(kPreviewTag);
    if (!hue || !saturation || !value || !preview)
        return;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // The colour comes from all three sliders and they are not set back from it. Recomputing them
    // here would lose the hue as soon as a drag reached black.
    hsvToRgb((1.0f - hue->getValue()) * 360.0f, saturation->getValue(), value->getValue(), r, g, b);
    mSlot.frames[size_t(mCurrentFrame)] = colorWordFromFloats(r, g, b);
    preview->setColor({r, g, b});
    updateLabels();
    if (Tesk::cWidget* frame = getControl(kFirstFrameTag + mCurrentFrame))
        frame->setColor(mSlot.getFrameColor(mCurrentFrame));
}

void cCarEditPaletteWindow::onCheckbox(Tesk::cCheckbox* box)
{
    if (box == nullptr)
        return;
    if (box->getTag() == kGlassTag)
    {
        mSlot.glass = box->isChecked();
        if (auto* preview = dynamic_cast<Tesk::cSprite*>(getChildByTag(kPreviewTag)))
            preview->setImageFilename(mSlot.glass ? kPreviewGlassImage : kPreviewImage);
    }
    else if (box->getTag() == kAnimateTag)
    {
        // Clearing the box leaves the frames in mSlot, so ticking it again brings them back.
        mAnimate = box->isChecked();
        // An animation needs two frames, so a single colour is doubled.
        if (mAnimate && mSlot.frameCount < 2)
        {
            mSlot.frames[1] = mSlot.frames[0];
            mSlot.frameCount = 2;
        }
        updateSpeedSection();
        rebuildFrames();
    }
}

// Advances the play frame by elapsed time, then moves the marker and the preview to it.
void cCarEditPaletteWindow::stepPlayback(float dt)
{
    if (!mPlaying)
        return;
    mPlayTimer += dt;
    // Speed 1 holds a frame for 0.5 s, speed 8 for 0.0625 s.
    const float period = 0.5f / float(mSlot.speed);
    // A long step can pass several frames and keeps the remainder: at speed 5 the period is 0.1 s,
    // so 0.25 s advances two frames and leaves 0.05 s.
    while (mPlayTimer > period)
    {
        mPlayFrame = (mPlayFrame + 1) % mSlot.frameCount;
        mPlayTimer -= period;
    }
    Tesk::cWidget* strip = getChildByTag(kStripTag);
    if (strip == nullptr)
        return;
    Tesk::cWidget* marker = strip->getChildByTag(kPlayMarkerTag);
    if (marker == nullptr)
    {
        marker = new Tesk::cSprite(kFrameSelectedImage);
        strip->addChildWithTag(marker, 2, kPlayMarkerTag);
    }
    marker->setPosition(float(mPlayFrame) * kFramePitch + kFrameX, kFrameY);
    updatePreview();
}
