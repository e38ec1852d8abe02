#pragma once

#include <cstdint>
#include <map>

namespace cocos2d
{

struct CCSize
{
    float width = 0.0f;
    float height = 0.0f;
};

// Engine side of the drawing surface: its size, its scale factors and the touch bookkeeping that
// gives each touch one of five slots. Main thread only.
class CCEGLViewProtocol
{
public:
    CCEGLViewProtocol() = default;
    virtual ~CCEGLViewProtocol() = default;
    CCEGLViewProtocol(const CCEGLViewProtocol&) = delete;
    CCEGLViewProtocol& operator=(const CCEGLViewProtocol&) = delete;

    virtual void shutdown() = 0;
    virtual bool isReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setKeyboardVisible(bool visible) = 0;

    const CCSize& getFrameSize() const { return mFrameSize; }
    // Sets the frame size and the design size together.
    void setFrameSize(float width, float height);
    const CCSize& getDesignSize() const { return mDesignSize; }
    float getScaleX() const { return mScaleX; }
    float getScaleY() const { return mScaleY; }
    virtual bool setContentScale(float factor);

    // The desktop's right mouse button: a touch of this identity always has slot 5, beside the five
    // slots of the fingers and the left button.
    static constexpr intptr_t kRightButtonTouchId = -2;
    static constexpr int kRightButtonSlot = 5;

    // Touch handlers: count and parallel arrays of touch identities and positions in view pixels
    // (origin top-left, y down). Each touch holds a slot 0..4 from its begin to its end or cancel;
    // with all five held a new touch is ignored, and so are its moves and its end.
    void handleTouchesBegin(int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEndOrCancel(bool ended, int count, const intptr_t ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int count, const intptr_t ids[], const float xs[], const float ys[])
    {
        handleTouchesEndOrCancel(true, count, ids, xs, ys);
    }
    void handleTouchesCancel(int count, const intptr_t ids[], const float xs[], const float ys[])
    {
        handleTouchesEndOrCancel(false, count, ids, xs, ys);
    }
    // The mouse wheel turned by steps (positive away from the user; a fine wheel gives fractions)
    // with the pointer at (x, y) in view pixels: one wheel record.
    void handleWheel(float steps, float x, float y);
    // Cancels every tracked touch at its last position, so no slot is held by a touch whose end
    // will never come (focus lost, keyboard shown, finger gone).
    void cancelAllTouches();
    // Cancels one tracked touch at its last position; nothing for an unknown one.
    void cancelTouch(intptr_t id);
    bool isTouchTracked(intptr_t id) const { return mTouches.count(id) != 0; }
    int getSlotMask() const { return mSlotMask; }

private:
    struct sTrackedTouch
    {
        int slot;
        float x;
        float y;
    };
    using tTouchMap = std::map<intptr_t, sTrackedTouch>;
    // Pushes the end or cancel record of a tracked touch and frees its slot.
    void releaseTouch(tTouchMap::iterator it, int type, float x, float y);
    float toSurfaceX(float x) const { return (x - mViewportX) / mScaleX; }
    float toSurfaceY(float y) const { return (y - mViewportY) / mScaleY; }

    CCSize mFrameSize;
    CCSize mDesignSize;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    float mViewportX = 0.0f;
    float mViewportY = 0.0f;
    int mSlotMask = 0;
    tTouchMap mTouches;
};

// The one engine-side GL view: forwards the swap and the keyboard request to the platform view
// (cSdlView) and keeps the surface size taken at its creation.
class CCEGLView : public CCEGLViewProtocol
{
public:
    // Built on first use with the shared platform view's size at that moment (0 x 0 without one).
    static CCEGLView& sharedView();

    void shutdown() override;
    bool isReady() override;
    void swapBuffers() override;
    void setKeyboardVisible(bool visible) override;
    bool setContentScale(float factor) override;

private:
    CCEGLView();
};

} // namespace cocos2d
