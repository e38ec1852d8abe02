/*
 * Turns touches into a clamped scroll offset and keeps it moving after release. dispatchEvent lets
 * the area's own onEvent see an event before the children do; onEvent picks the touch to follow,
 * moves the offset while dragging and, with paging, sets a snap target at release. tick shares
 * that state: it measures velocity while a touch is followed, glides otherwise, and then moves
 * toward the target if one is set. Offset changes go through setScrollOffset, which applies the
 * limits. visit draws the children, under a scissor when clipping is on.
 */
#include "engine/gui/cScrollArea.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

sClassInfo* cScrollArea::sClass = nullptr;

namespace
{

// Where a drag's release point goes so that no child's hit test passes.
constexpr float kFarAway = -1000000.0f;
// The step of the rest-position projection at release.
constexpr float kProjectionStep = 0.05f;

// A scissor edge in whole pixels: truncated, within +-2^30 (not a number gives 0).
int32_t pixel(float value)
{
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -1073741824.0f, 1073741824.0f));
}

// The deceleration: proportional to the speed, at least 10 units per second squared.
void slowDown(sGuiVec2& velocity, float dt)
{
    velocity.approachZero(std::max(2.0f * velocity.length(), 10.0f) * dt);
}

} // namespace

cScrollArea::cScrollArea() : cScrollArea(sGuiVec2()) {}

cScrollArea::cScrollArea(const sGuiVec2& viewSize)
{
    setContentSize(viewSize);
    setAnchorPoint({0.0f, 0.0f});
    // The limits an empty content would give: 0 less a view width of 320 is negative, so the
    // maximum is 0 and nothing scrolls until limits are set.
    mMaxOffset = {std::max(0.0f, -viewSize.x), std::max(0.0f, -viewSize.y)};
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cScrollArea::tick), this, 0, 0.0f);
}

void cScrollArea::registerClass()
{
    if (!sClass)
        sClass = Tesk::registerClass("cScrollArea", "cWidget", &cScrollArea::newInstance);
}

void cScrollArea::setScrollContentSize(const sGuiVec2& size, bool resetLimits)
{
    mContentSize = size;
    if (!resetLimits)
        return;
    const sGuiVec2& view = getContentSize();
    mMinOffset = {0.0f, 0.0f};
    mMaxOffset = {std::max(0.0f, size.x - view.x), std::max(0.0f, size.y - view.y)};
}

void cScrollArea::setScrollLimits(const sGuiVec2& minimum, const sGuiVec2& maximum)
{
    mMinOffset = minimum;
    // Keeps minimum <= maximum, which std::clamp requires in setScrollOffset and snapTo: limits of
    // 50 and 20 become 50 and 50.
    mMaxOffset = {std::max(minimum.x, maximum.x), std::max(minimum.y, maximum.y)};
}

void cScrollArea::setScrollOffset(const sGuiVec2& offset)
{
    mOffset = {std::clamp(offset.x, mMinOffset.x, mMaxOffset.x), std::clamp(offset.y, mMinOffset.y, mMaxOffset.y)};
    const sGuiVec2& view = getContentSize();
    const float w = view.x < 0.1f ? 1.0f : view.x;
    const float h = view.y < 0.1f ? 1.0f : view.y;
    setAnchorPoint({mOffset.x / w, mOffset.y / h});
}

void cScrollArea::setPaging(const sGuiVec2& pageSize, const sGuiVec2& pageOrigin, float snapSpeed)
{
    mPageSize = pageSize;
    mPageOrigin = pageOrigin;
    mSnapSpeed = snapSpeed;
}

void cScrollArea::snapTo(const sGuiVec2& offset)
{
    mSnapTarget = {std::clamp(offset.x, mMinOffset.x, mMaxOffset.x), std::clamp(offset.y, mMinOffset.y, mMaxOffset.y)};
    mSnapping = true;
}

void cScrollArea::dropTrackedTouch()
{
    mTrackedTouch = -1;
    mDragging = false;
    mVelocity = {};
}

sGuiVec2 cScrollArea::viewPoint(const sGuiEvent& event)
{
    // Scrolling changes the anchor offset and so the local coordinates; without the subtraction
    // each scroll step would alter the next finger delta.
    return convertToNodeSpace(event.getPoint()) - getAnchorOffset();
}

bool cScrollArea::insideView(const sGuiVec2& p) const
{
    const sGuiVec2& view = getContentSize();
    return p.x >= 0.0f && p.x <= view.x && p.y >= 0.0f && p.y <= view.y;
}

float cScrollArea::nearestPage(float x) const
{
    // Page boundaries lie at whole multiples of the page width less the origin: with width 100 and
    // origin 20, x = 130 gives floor(1.5 + 0.5) = 2, so 2 * 100 - 20 = 180.
    return mPageSize.x * std::floor((x + mPageOrigin.x) / mPageSize.x + 0.5f) - mPageOrigin.x;
}

bool cScrollArea::onEvent(sGuiEvent& event)
{
    if (event.type == eGuiEventType::TouchBegan)
    {
        const sGuiVec2 p = viewPoint(event);
        if (!insideView(p))
            return cWidget::onEvent(event);
        mTrackedTouch = event.getTouchId();
        mLastTouch = mStartTouch = mPreviousTouch = p;
        mDragging = false;
        mSnapping = false;
        mVelocity = {};
        return true;
    }
    if (!event.isTouch() || event.getTouchId() != mTrackedTouch || mTrackedTouch < 0)
        return cWidget::onEvent(event);

    if (event.type == eGuiEventType::TouchMoved)
    {
        const sGuiVec2 p = viewPoint(event);
        if (!mDragging)
        {
            const bool scrollsX = mMaxOffset.x - mMinOffset.x > 0.01f;
            const bool scrollsY = mMaxOffset.y - mMinOffset.y > 0.01f;
            mDragging = (std::fabs(mStartTouch.x - p.x) > kDragThreshold && scrollsX) ||
                        (std::fabs(mStartTouch.y - p.y) > kDragThreshold && scrollsY);
        }
        if (mDragging)
            setScrollOffset(mOffset + mLastTouch - p);
        // Updated before the threshold is passed too, so the drag starts with the latest step
        // alone: moves to 6 and then 12 units scroll by 6, without a jump of 12.
        mLastTouch = p;
        return true;
    }

    // Ended or cancelled.
    mTrackedTouch = -1;
    if (!mDragging)
    {
        // A tap leaves the content where it is: what the finger's jitter added to the estimate goes.
        mVelocity = {};
        return true;
    }
    // The event goes on to the children: none of them may take it for a tap.
    event.setPoint({kFarAway, kFarAway});
    mDragging = false;
    if (hasPaging())
    {
        // Runs the glide ahead on a copy of the velocity to find where it would rest; tick rounds
        // that point to a page, so a stronger flick can reach a farther one.
        mSnapTarget = mOffset;
        sGuiVec2 velocity = mVelocity;
        while (velocity.length() > 0.1f)
        {
            slowDown(velocity, kProjectionStep);
            mSnapTarget = mSnapTarget + velocity * kProjectionStep;
        }
        mSnapTarget = {std::clamp(mSnapTarget.x, mMinOffset.x, mMaxOffset.x),
                       std::clamp(mSnapTarget.y, mMinOffset.y, mMaxOffset.y)};
        mSnapping = true;
    }
    return true;
}

bool cScrollArea::dispatchEvent(sGuiEvent& event)
{
    const bool consumed = onEvent(event);
    // Only the start of a touch is filtered: later moves and releases still reach a child when the
    // finger has left the view.
    if (hasFlags(eWidgetFlags::Clip) && event.type == eGuiEventType::TouchBegan && !insideView(viewPoint(event)))
        return false;
    constexpr uint32_t kReachable = eWidgetFlags::Visible | eWidgetFlags::Active;
    // The list is read afresh at each step: a child's handler may change it.
    for (size_t i = getChildCount(); i-- > 0;)
    {
        // If a handler shrank the list, the walk resumes at the new last child: with i = 3 and 2
        // children left, i becomes 2 and the loop condition lowers it to 1.
        if (i >= getChildCount())
        {
            i = getChildCount();
            continue;
        }
        cWidget* child = getChild(i);
        if (child->hasFlags(kReachable) && child->dispatchEvent(event))
            return true;
    }
    return consumed;
}

void cScrollArea::tick(float dt)
{
    if (mTrackedTouch >= 0)
    {
        // Smooths the estimate: 5 units in 0.02 s is 250 units per second, of which a fifth, 50,
        // is added to 0.8 of the old value. A resting finger adds 0, so holding still before
        // release fades the fling.
        mVelocity = mVelocity * 0.8f + (mPreviousTouch - mLastTouch) * (0.2f / std::max(dt, 0.001f));
        mPreviousTouch = mLastTouch;
    }
    else
    {
        slowDown(mVelocity, dt);
        setScrollOffset(mOffset + mVelocity * dt);
    }
    if (!mSnapping)
        return;
    const float target = hasPaging() ? nearestPage(mSnapTarget.x) : mSnapTarget.x;
    const float reach = mSnapSpeed * dt;
    sGuiVec2 offset = mOffset;
    offset.x = offset.x < target ? std::min(target, offset.x + reach) : std::max(target, offset.x - reach);
    setScrollOffset(offset);
}

void cScrollArea::visit(cGuiRenderer* renderer)
{
    if (!getVisible() || !renderer)
        return;
    const bool clip = hasFlags(eWidgetFlags::Clip) && getParent();
    if (!clip)
    {
        cWidget::visit(renderer);
        return;
    }
    cWidget* parent = getParent();
    // Measured in the parent's space, since the area's own space shifts with the scroll. The
    // corners may swap under a mirroring transform, hence the min and max below.
    const sGuiVec2 a = parent->convertToWorldSpace(getPosition());
    const sGuiVec2 b = parent->convertToWorldSpace(getPosition() + getContentSize());
    sGuiScissor scissor;
    scissor.x = pixel(std::min(a.x, b.x));
    scissor.y = pixel(std::min(a.y, b.y));
    scissor.width = pixel(std::max(a.x, b.x)) - scissor.x;
    scissor.height = pixel(std::max(a.y, b.y)) - scissor.y;
    if (scissor.width < 1 || scissor.height < 1)
        return;
    renderer->setScissor(&scissor);
    cWidget::visit(renderer);
    // Switched off, not restored: a clip inside a clip ends the outer one.
    renderer->setScissor(nullptr);
}

} // namespace Tesk
