#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/sColorSlot.h"

#include <cstdint>

namespace Tesk
{
class cButton;
class cCheckbox;
class cSlider;
} // namespace Tesk

// Hue in degrees (360 or more counts as 0), saturation and value 0..1 to red, green and blue 0..1.
// A saturation of 0 or less is taken as 0.01, so the slider's grey end keeps a trace of the hue.
void hsvToRgb(float h, float s, float v, float& r, float& g, float& b);
// Red, green and blue 0..1 to hue in degrees [0, 360), saturation and value. A grey (no chroma)
// has hue 0 and saturation 0; black (max 0) gives (0, 0, max).
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v);

// The modal "COLOR EDITOR" that the car editor opens over everything from its colour button. It
// edits a working copy of one palette slot: each animation frame's colour through hue, saturation
// and value sliders, the glass flag, whether the colour is animated, the frame count (2 to 8 while
// animated) and the speed (1 to 8), with a preview cube and a play button that runs the
// animation. Back fires the closing event with the window and removes it; the listener reads the
// slot, and takes frame count 1 when isAnimated() is false.
//
// Design 960 x 640, fit inside and centred. Tags: back 0, hue, saturation and value sliders 1-3
// with their value labels 4-6 and titles 7-9, preview 10, glass box 11 and its title 13, animate
// box 12 and its title 14, speed slider 15 with its title 16 and value label 17, frame strip 18
// (frame buttons 19-26, remove frame 28, add frame 29, play marker 30), play button 27. It takes
// every event while it is up. Main thread only.
class cCarEditPaletteWindow : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cCarEditPaletteWindow*>;
    using tClosingEvent = Tesk::cEvent<tListener>;

    enum : int32_t
    {
        kBackTag = 0,
        kHueTag = 1,
        kSaturationTag = 2,
        kValueTag = 3,
        kHueLabelTag = 4,
        kSaturationLabelTag = 5,
        kValueLabelTag = 6,
        kHueTitleTag = 7,
        kSaturationTitleTag = 8,
        kValueTitleTag = 9,
        kPreviewTag = 10,
        kGlassTag = 11,
        kAnimateTag = 12,
        kGlassTitleTag = 13,
        kAnimateTitleTag = 14,
        kSpeedTag = 15,
        kSpeedTitleTag = 16,
        kSpeedLabelTag = 17,
        kStripTag = 18,
        kFirstFrameTag = 19, // frame i is tag 19 + i
        kPlayTag = 27,
        kRemoveFrameTag = 28,
        kAddFrameTag = 29,
        kPlayMarkerTag = 30,
    };
    // Where frame i of the strip sits: x = i * kFramePitch + kFrameX.
    static constexpr float kFramePitch = 96.0f;
    static constexpr float kFrameX = 135.0f;
    static constexpr float kFrameY = 180.0f;

    explicit cCarEditPaletteWindow(const sColorSlot& slot);
    ~cCarEditPaletteWindow() override;

    tClosingEvent& getClosingEvent() { return mClosingEvent; }
    const sColorSlot& getSlot() const { return mSlot; }
    bool isAnimated() const { return mAnimate; }
    bool isPlaying() const { return mPlaying; }
    int32_t getCurrentFrame() const { return mCurrentFrame; }
    int32_t getPlayFrame() const { return mPlayFrame; }
    // A control by tag: the window's own children, then those of the frame strip.
    Tesk::cWidget* getControl(int32_t tag) const;

    // What the buttons, sliders and boxes do (also called by their events).
    void onButton(int32_t tag);
    void onSlider(Tesk::cSlider* slider);
    void onCheckbox(Tesk::cCheckbox* box);
    // The per-frame step of the running preview.
    void stepPlayback(float dt);

private:
    Tesk::cButton* addButton(Tesk::cWidget* parent, const char* image, float x, float y, int32_t tag, int32_t z = 1);
    Tesk::cSlider* addSlider(int32_t trackRow, float x, float y, int32_t tag);
    void addLabel(const char* text, float x, float y, int32_t tag, bool leftAligned);
    void rebuildFrames();
    void updateSpeedSection();
    void updateSliders();
    void updateLabels();
    void updateBoxes();
    void updatePreview();
    void setPlaying(bool playing);
    void onButtonClicked(Tesk::cWidget* button) { onButton(button->getTag()); }
    void onSliderChanged(Tesk::cWidget* slider);
    void onCheckboxChanged(Tesk::cCheckbox* box) { onCheckbox(box); }

    tClosingEvent mClosingEvent;
    int32_t mCurrentFrame = 0;
    sColorSlot mSlot;
    bool mAnimate = false;
    bool mPlaying = false;
    int32_t mPlayFrame = 0;
    float mPlayTimer = 0.0f;
};
