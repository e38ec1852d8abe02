/*
 * Converts the platform's touches and wheel turns into input records for the director, and
 * forwards surface requests to the SDL view. A touch gets a slot at its begin, and mTouches and
 * mSlotMask hold that slot until releaseTouch pushes the closing record and clears both together.
 * Positions are stored already converted to surface units, so a cancel can reuse the last one
 * unchanged.
 */
#include "engine/platform/shell/CCEGLView.h"

#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/cSdlView.h"

#include <cmath>

namespace cocos2d
{

namespace
{
// A platform callback looks at ten touches at most.
constexpr int kMaxTouchesPerCall = 10;
// The search for a free slot stops below this, so it cannot hand out kRightButtonSlot.
constexpr int kSlotCount = 5;
} // namespace

void CCEGLViewProtocol::setFrameSize(float width, float height)
{
    mFrameSize = {width, height};
    mDesignSize = mFrameSize;
}

// Touch positions are divided by this factor, so it must not be 0.
bool CCEGLViewProtocol::setContentScale(float factor)
{
    mScaleX = mScaleY = factor;
    return true;
}

void CCEGLViewProtocol::handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    CCDirector* director = CCDirector::sharedDirector();
    for (int i = 0; i < count && i < kMaxTouchesPerCall; ++i)
    {
        // A second begin for a tracked identity is dropped; taking another slot would leave the
        // first one set in the mask for good.
        if (mTouches.count(ids[i]))
            continue;
        int slot = 0;
        if (ids[i] == kRightButtonTouchId)
            slot = kRightButtonSlot;
        else
        {
            // Takes the lowest clear bit: with slots 0 and 2 held, the new touch gets slot 1.
            while (slot < kSlotCount && (mSlotMask & (1 << slot)))
                ++slot;
            // Goes on with the next touch rather than stopping, as a right button later in the
            // arrays can still have its own slot.
            if (slot == kSlotCount)
                continue;
        }
        mSlotMask |= 1 << slot;
        // At a scale of 2 and a viewport offset of 0, view pixel 300 becomes 150.
        const float x = toSurfaceX(xs[i]);
        const float y = toSurfaceY(ys[i]);
        mTouches[ids[i]] = {slot, x, y};
        director->pushInputEvent(sInputEvent::touch(eInputEvent::TouchBegan, slot, x, y));
    }
}

void CCEGLViewProtocol::handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[])
{
    CCDirector* director = CCDirector::sharedDirector();
    for (int i = 0; i < count && i < kMaxTouchesPerCall; ++i)
    {
        auto it = mTouches.find(ids[i]);
        if (it == mTouches.end())
            continue;
        it->second.x = toSurfaceX(xs[i]);
        it->second.y = toSurfaceY(ys[i]);
        director->pushInputEvent(
            sInputEvent::touch(eInputEvent::TouchMoved, it->second.slot, it->second.x, it->second.y));
    }
}

void CCEGLViewProtocol::handleTouchesEndOrCancel(bool ended, int count, const intptr_t ids[], const float xs[],
                                                 const float ys[])
{
    for (int i = 0; i < count && i < kMaxTouchesPerCall; ++i)
    {
        auto it = mTouches.find(ids[i]);
        if (it != mTouches.end())
            releaseTouch(it, ended ? eInputEvent::TouchEnded : eInputEvent::TouchCancelled, toSurfaceX(xs[i]),
                         toSurfaceY(ys[i]));
    }
}

void CCEGLViewProtocol::handleWheel(float steps, float x, float y)
{
    // A turn of no steps (a sideways wheel) and a broken one say nothing.
    if (!(std::fabs(steps) > 0.0f) || !std::isfinite(steps))
        return;
    CCDirector::sharedDirector()->pushInputEvent(
        sInputEvent::floats(eInputEvent::MouseWheel, steps, toSurfaceX(x), toSurfaceY(y)));
}

// The iterator is invalid afterwards, so the slot is read before the erase and callers must not
// touch the entry again.
void CCEGLViewProtocol::releaseTouch(tTouchMap::iterator it, int type, float x, float y)
{
    const int slot = it->second.slot;
    CCDirector::sharedDirector()->pushInputEvent(sInputEvent::touch(type, slot, x, y));
    mSlotMask &= ~(1 << slot);
    mTouches.erase(it);
}

void CCEGLViewProtocol::cancelAllTouches()
{
    // Slot order, so the records do not depend on the identities' values.
    for (int slot = 0; slot <= kRightButtonSlot; ++slot)
        for (const auto& [id, touch] : mTouches)
            if (touch.slot == slot)
            {
                // This erases the entry the inner loop stands on, so the break must follow
                // directly.
                cancelTouch(id);
                break;
            }
}

void CCEGLViewProtocol::cancelTouch(intptr_t id)
{
    auto it = mTouches.find(id);
    if (it != mTouches.end())
        releaseTouch(it, eInputEvent::TouchCancelled, it->second.x, it->second.y);
}

CCEGLView::CCEGLView()
{
    if (cSdlView* view = cSdlView::sharedView())
        setFrameSize(float(view->getWidth()), float(view->getHeight()));
}

CCEGLView& CCEGLView::sharedView()
{
    static CCEGLView instance;
    return instance;
}

// The frame caller goes first, closing its controllers while the view still exists.
void CCEGLView::shutdown()
{
    CCDirectorCaller::destroy();
    if (cSdlView* view = cSdlView::sharedView())
        view->close();
}

bool CCEGLView::isReady()
{
    return cSdlView::sharedView() != nullptr;
}

void CCEGLView::swapBuffers()
{
    if (cSdlView* view = cSdlView::sharedView())
        view->swapBuffers();
}

void CCEGLView::setKeyboardVisible(bool visible)
{
    cSdlView* view = cSdlView::sharedView();
    if (!view)
        return;
    if (visible)
        view->becomeFirstResponder();
    else
        view->resignFirstResponder();
}

bool CCEGLView::setContentScale(float factor)
{
    CCEGLViewProtocol::setContentScale(factor);
    // The flag is picked up by the next pumpEvents, which then lays the view out for the new
    // scale.
    if (cSdlView* view = cSdlView::sharedView())
        view->setNeedsLayout();
    return true;
}

} // namespace cocos2d
