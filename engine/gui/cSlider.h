#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cWidget.h"

#include <cstdint>

namespace Tesk
{

// A horizontal slider with a value from 0 to 1, drawn from one image: a track and a knob (mode 0),
// a track and a fill (1), all three (2), or a track and a fill where touching beyond either end
// steps and, held, keeps moving (3). A touch on the track sets the value from its x and dragging
// follows it; while focused, keys 291/292 and controller buttons 3/4 step by 0.01 and, held for
// more than 0.5 s, sweep the range once a second. Listeners hear every change and the end of each
// interaction. A slider without a range (no track) keeps its value: nothing divides by a zero width.
// Registered as "cSlider" with the property Value. Main thread only.
class cSlider : public cWidget
{
public:
    using tListener = fastdelegate::FastDelegate1<cWidget*>;

    cSlider();
    // The image through the GUI manager (null for none); the content size is the track's size.
    cSlider(const char* imageFile, const sGuiImageRect& track, const sGuiImageRect& rectA, int32_t mode);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cSlider(); }
    static void registerClass();

    void draw(cGuiRenderer* renderer) override;
    bool onEvent(sGuiEvent& event) override;
    // The per-frame hold: after 0.5 s a held direction moves the value by dt a frame.
    void holdTick(float dt);

    float getValue() const { return mValue; }
    // Clamped to 0..1 (not a number gives 0); fires nothing.
    void setValue(float value);
    void setEndMargin(float margin) { mEndMargin = margin; }
    float getEndMargin() const { return mEndMargin; }
    // The knob of mode 2.
    void setRectB(const sGuiImageRect& rect) { mRectB = rect; }
    int32_t getMode() const { return mMode; }
    bool isDragging() const { return mDragging; }
    int32_t getHeldDirection() const { return mHeldDirection; }

    cEvent<tListener>& getChangedEvent() { return mChanged; }
    cEvent<tListener>& getFinishedEvent() { return mFinished; }

private:
    static sClassInfo* sClass;

    // The value under a local point, unclamped; the current value when the track has no range.
    float valueAt(const sGuiVec2& p) const;
    void step(int32_t direction);
    void fire(cEvent<tListener>& event);

    cSmartPtr<cImage> mImage;
    sGuiImageRect mTrack;
    float mEndMargin = 0.0f;
    sGuiImageRect mRectA;
    sGuiImageRect mRectB;
    int32_t mMode = 0;
    float mValue = 0.0f;
    float mStep = 0.01f;
    cEvent<tListener> mFinished;
    cEvent<tListener> mChanged;
    bool mDragging = false;
    int32_t mHeldDirection = 0;
    float mHoldTime = 0.0f;
};

} // namespace Tesk
