#pragma once

#include "engine/gui/cWidget.h"

#include <cstdint>

namespace Tesk
{

// A container whose children form a content larger than the area: the player drags it with a
// finger, a flick glides on and slows down, and with paging it settles on the nearest page along x.
// The scroll offset is the anchor offset, so the content point at the offset shows at the area's
// position and the children move without being touched. Children are added in content
// coordinates and still take taps: a release that ends a drag is moved far away before they see
// it, so a drag never clicks. With the Clip flag the area draws and takes touches only inside its
// view rectangle. A page width of 0 or less means no paging (nothing divides by it). Registered as
// "cScrollArea". Main thread only.
class cScrollArea : public cWidget
{
public:
    // A move beyond this many units along a scrollable axis starts a drag.
    static constexpr float kDragThreshold = 10.0f;

    cScrollArea();
    explicit cScrollArea(const sGuiVec2& viewSize);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cScrollArea(); }
    static void registerClass();

    void visit(cGuiRenderer* renderer) override;
    bool onEvent(sGuiEvent& event) override;
    bool dispatchEvent(sGuiEvent& event) override;
    // Per frame: the velocity estimate while a touch is followed, else the glide; then the snap.
    void tick(float dt);

    // With resetLimits the offset may run from 0 to the part of the content beyond the view.
    void setScrollContentSize(const sGuiVec2& size, bool resetLimits);
    const sGuiVec2& getScrollContentSize() const { return mContentSize; }
    // The maximum is raised to the minimum per axis where it lies below it.
    void setScrollLimits(const sGuiVec2& minimum, const sGuiVec2& maximum);
    const sGuiVec2& getMinOffset() const { return mMinOffset; }
    const sGuiVec2& getMaxOffset() const { return mMaxOffset; }
    // Clamped to the limits.
    void setScrollOffset(const sGuiVec2& offset);
    const sGuiVec2& getScrollOffset() const { return mOffset; }
    // Page size (0, 0) switches paging off; snap speed in units per second.
    void setPaging(const sGuiVec2& pageSize, const sGuiVec2& pageOrigin, float snapSpeed);

    // Glides to the offset (clamped, and on a page with paging) at the snap speed along x.
    void snapTo(const sGuiVec2& offset);
    // Lets go of the touch it follows, so that the touch scrolls no more (a child that takes over
    // the gesture, such as a slider being dragged, calls it).
    void dropTrackedTouch();

    const sGuiVec2& getVelocity() const { return mVelocity; }
    void setVelocity(const sGuiVec2& velocity) { mVelocity = velocity; }
    bool isDragging() const { return mDragging; }
    bool isSnapping() const { return mSnapping; }
    const sGuiVec2& getSnapTarget() const { return mSnapTarget; }
    int32_t getTrackedTouch() const { return mTrackedTouch; }

private:
    static sClassInfo* sClass;

    // The point in view space: local space less the anchor offset, independent of the scroll.
    sGuiVec2 viewPoint(const sGuiEvent& event);
    bool insideView(const sGuiVec2& p) const;
    // Snapping needs a page width to divide by.
    bool hasPaging() const { return mPageSize.x > 0.0f; }
    // The offset on the page boundary nearest to x.
    float nearestPage(float x) const;

    int32_t mTrackedTouch = -1;
    sGuiVec2 mLastTouch;
    sGuiVec2 mStartTouch;
    bool mDragging = false;
    sGuiVec2 mPreviousTouch;
    sGuiVec2 mVelocity;
    sGuiVec2 mPageOrigin;
    sGuiVec2 mPageSize;
    float mSnapSpeed = 100.0f;
    sGuiVec2 mContentSize;
    sGuiVec2 mOffset;
    sGuiVec2 mMinOffset;
    sGuiVec2 mMaxOffset;
    sGuiVec2 mSnapTarget;
    bool mSnapping = false;
};

} // namespace Tesk
