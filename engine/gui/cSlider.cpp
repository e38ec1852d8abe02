/*
 * Maps touches, keys and controller buttons to one value and draws the slider from rectangles of
 * its image. Touches go through valueAt, which inverts the placement that draw computes; keys and
 * buttons go through step. Both can leave a held direction behind, and holdTick, run from the GUI
 * manager's event queue, turns it into repeated changes until a release clears it. Handlers store
 * the value first and fire the events after, so listeners read the new value.
 */
#include "engine/gui/cSlider.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cSprite.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tesk
{

sClassInfo* cSlider::sClass = nullptr;

namespace
{

constexpr uint32_t kReservedBit = 0x4;
constexpr int32_t kKeyStepDown = 291;
constexpr int32_t kKeyStepUp = 292;
constexpr float kHoldDelay = 0.5f;

float clampUnit(float value)
{
    return value == value ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// Four vertices (x, y, u, v) of a quad in strip order, for a draw of quads.
void addQuad(std::vector<float>& out, float x, float y, float w, float h, float u0, float v0, float u1, float v1)
{
    const float quad[16] = {x, y, u0, v0, x + w, y, u1, v0, x, y + h, u0, v1, x + w, y + h, u1, v1};
    out.insert(out.end(), quad, quad + 16);
}

} // namespace

cSlider::cSlider()
{
    setFlags(kReservedBit, true);
    setAnchorPoint({0.5f, 0.5f});
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cSlider::holdTick), this, 0, 0.0f);
}

cSlider::cSlider(const char* imageFile, const sGuiImageRect& track, const sGuiImageRect& rectA, int32_t mode)
    : cSlider()
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    // With no image the slider draws nothing but still takes input, because the hit area comes
    // from the content size set below.
    mImage = gui && imageFile ? gui->loadImage(imageFile) : nullptr;
    mTrack = track;
    mRectA = rectA;
    mMode = mode;
    setContentSize({track.width, track.height});
}

void cSlider::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cSlider", "cWidget", &cSlider::newInstance);
    sClass->properties.push_back(
        new cProperty_float("Value", 0, "Group:Appearance;Desc:slider value", &cSlider::getValue, &cSlider::setValue));
}

void cSlider::setValue(float value)
{
    mValue = clampUnit(value);
}

void cSlider::fire(cEvent<tListener>& event)
{
    // Holds a reference to the slider for as long as the listeners run, since one of them may
    // release it.
    cSmartPtr<cWidget> keep(this);
    event.fire(static_cast<cWidget*>(this));
}

float cSlider::valueAt(const sGuiVec2& p) const
{
    const float range = getContentSize().x - 2.0f * mEndMargin;
    // Written as a negated comparison so that a range that is not a number also ends here. With
    // width 200 and margin 10 the range is 180, and x = 100 gives 90 / 180 = 0.5.
    if (!(range > 0.0f))
        return mValue;
    return (p.x - mEndMargin) / range;
}

void cSlider::step(int32_t direction)
{
    mHeldDirection = direction;
    mHoldTime = 0.0f;
    setValue(mValue + float(direction) * mStep);
    fire(mChanged);
    fire(mFinished);
}

bool cSlider::onEvent(sGuiEvent& event)
{
    const bool focused = hasFlags(eWidgetFlags::Focused);
    switch (event.type)
    {
    case eGuiEventType::KeyDown:
        if (!focused || (event.getKeyCode() != kKeyStepUp && event.getKeyCode() != kKeyStepDown))
            break;
        step(event.getKeyCode() == kKeyStepUp ? 1 : -1);
        return true;
    case eGuiEventType::KeyUp:
        if (!focused || (event.getKeyCode() != kKeyStepUp && event.getKeyCode() != kKeyStepDown))
            break;
        mHeldDirection = 0;
        fire(mFinished);
        return true;
    case eGuiEventType::ControllerButtonPressed:
        if (!focused ||
            (event.getButton() != eGuiControllerButton::Right && event.getButton() != eGuiControllerButton::Left))
            break;
        step(event.getButton() == eGuiControllerButton::Right ? 1 : -1);
        return true;
    case eGuiEventType::ControllerButtonReleased:
        if (!focused ||
            (event.getButton() != eGuiControllerButton::Right && event.getButton() != eGuiControllerButton::Left))
            break;
        mHeldDirection = 0;
        fire(mFinished);
        return true;
    case eGuiEventType::TouchBegan:
    {
        const sGuiVec2 p = convertToNodeSpace(event.getPoint());
        // Slack around the content for the part of the knob that sticks out: a knob 40 wide and 60
        // high on a slider 20 high adds 20 on each side in mode 0.
        sGuiVec2 extra;
        if (mMode == 0)
            extra = {mRectA.width / 2.0f, std::max(0.0f, (mRectA.height - getContentSize().y) / 2.0f)};
        else if (mMode == 2)
            extra = {mRectB.width / 2.0f, 0.0f};
        const sGuiVec2& size = getContentSize();
        if (p.x < -extra.x || p.x > size.x + extra.x || p.y < -extra.y || p.y > size.y + extra.y)
            break;
        float v = valueAt(p);
        // valueAt is left unclamped for this test. With width 200 and margin 20, x = 10 gives -10
        // / 160, below 0, so the value steps down by mStep and the held direction makes holdTick
        // continue.
        if (mMode == 3 && (v < 0.0f || v > 1.0f))
        {
            mHeldDirection = v < 0.0f ? -1 : 1;
            mHoldTime = 0.0f;
            v = mValue + float(mHeldDirection) * mStep;
        }
        setValue(v);
        fire(mChanged);
        mDragging = true;
        return true;
    }
    case eGuiEventType::TouchMoved:
    case eGuiEventType::TouchEnded:
    case eGuiEventType::TouchCancelled:
        if (!mDragging)
            break;
        // While an end is held the finger's position is ignored, or the next move would throw the
        // value to that end.
        if (mHeldDirection == 0)
        {
            setValue(valueAt(convertToNodeSpace(event.getPoint())));
            fire(mChanged);
        }
        if (event.type != eGuiEventType::TouchMoved)
        {
            mDragging = false;
            mHeldDirection = 0;
            fire(mFinished);
        }
        return true;
    default:
        break;
    }
    return cWidget::onEvent(event);
}

void cSlider::holdTick(float dt)
{
    mHoldTime += dt;
    if (mHoldTime > kHoldDelay && mHeldDirection != 0)
    {
        setValue(mValue + float(mHeldDirection) * dt);
        fire(mChanged);
    }
}

void cSlider::draw(cGuiRenderer* renderer)
{
    if (!mImage || mImage->getTextureWidth() <= 0 || mImage->getTextureHeight() <= 0)
        return;
    // Texture coordinates per logical unit: scale 2 on a texture 512 wide gives 2 / 512, so 64
    // units span 0.25.
    const float su = float(mImage->getScale()) / float(mImage->getTextureWidth());
    const float sv = float(mImage->getScale()) / float(mImage->getTextureHeight());
    // The value's place along the track; a track of no width has no margins to keep.
    const float f =
        mTrack.width > 0.0f ? (mEndMargin + mValue * (mTrack.width - 2.0f * mEndMargin)) / mTrack.width : mValue;
    std::vector<float> vertices;
    auto add = [&](const sGuiImageRect& r, float x, float y, float widthShare) {
        // Shrinking the width before the texture span is taken crops the fill instead of squeezing
        // the image into it.
        const float w = r.width * widthShare;
        addQuad(vertices, x, y, w, r.height, r.x * su, (r.y + r.height) * sv, (r.x + w) * su, r.y * sv);
    };
    const float trackY = (getContentSize().y - mTrack.height) / 2.0f;
    add(mTrack, 0.0f, trackY, 1.0f);
    if (mMode >= 1 && mMode <= 3)
        add(mRectA, 0.0f, mMode == 2 ? trackY : 0.0f, f);
    const sGuiImageRect* knob = mMode == 0 ? &mRectA : mMode == 2 ? &mRectB : nullptr;
    // The knob's centre sits at the value: track 200, margin 10 and value 0.25 give f = (10 + 45)
    // / 200 = 0.275 and x = 55, which valueAt reads back as 45 / 180 = 0.25.
    if (knob)
        add(*knob, mTrack.width * f - knob->width / 2.0f, (mTrack.height - knob->height) / 2.0f, 1.0f);
    beginImageDraw(renderer, *this, mImage.get());
    renderer->draw(eGuiPrimitive::Quads, vertices.data(), int(vertices.size() / 4),
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
}

} // namespace Tesk
