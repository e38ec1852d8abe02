#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/platform/shell/sInputEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cocos2d
{

class CCEGLView;

// One accelerometer sample: components in g, timestamp in seconds.
struct CCAcceleration
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

// The director's accelerometer object: it holds no state and nothing reads it; samples reach the
// director through the AccelerometerDispatcher.
class CCAccelerometer
{
public:
    virtual ~CCAccelerometer() = default;
};

// Receiver of accelerometer samples (the director).
class CCAccelerometerDelegate
{
public:
    virtual void onAcceleration(const CCAcceleration& acceleration) = 0;

protected:
    ~CCAccelerometerDelegate() = default;
};

// The frame clock and the hand-over point for platform input. Each tick computes the frame time
// into the engine timer, runs the application's step and presents the frame. Input producers append
// 16-byte records to the queue between ticks; the application step drains it.
// Main thread only: the queue has no lock.
class CCDirector : public CCAccelerometerDelegate
{
public:
    // The one director, created and initialised on first use; lives until the process ends.
    static CCDirector* sharedDirector();

    // Queues an acceleration record (type 18).
    void onAcceleration(const CCAcceleration& acceleration) override;

    virtual ~CCDirector();
    virtual bool init();
    virtual void setAnimationInterval(double seconds) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;
    // The accelerometer object made by init; replacing it deletes the previous one.
    virtual CCAccelerometer* getAccelerometer() const { return mAccelerometer.get(); }
    virtual void setAccelerometer(CCAccelerometer* accelerometer) { mAccelerometer.reset(accelerometer); }
    float getDeltaTime() const { return mFrameTime; }

    // The GL view that receives the buffer swap. Not owned: the one view lives for the program.
    void setGLView(CCEGLView* view) { mGLView = view; }
    CCEGLView* getGLView() const { return mGLView; }
    void setSmoothDeltaTime(bool on) { mSmoothFrameTime = on; }
    bool getSmoothDeltaTime() const { return mSmoothFrameTime; }
    void setAccelerometerEnabled(bool on);
    double getAnimationInterval() const { return mAnimationInterval; }

    // Going inactive slows the clock to 0.25 s ticks; resume restores the remembered interval.
    void pause();
    void resume();
    bool isPaused() const { return mPaused; }
    // Fired by pause and resume when they change the state (the race pauses its game on pause).
    using tLifecycleEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;
    tLifecycleEvent& getPauseEvent() { return mPauseEvent; }
    tLifecycleEvent& getResumeEvent() { return mResumeEvent; }

    // Deterministic runs: every raw frame time is this many seconds instead of the measured one
    // (still clamped and smoothed). 0 measures the clock again.
    void setFixedFrameTime(double seconds) { mFixedFrameTime = seconds; }
    double getFixedFrameTime() const { return mFixedFrameTime; }

    // Queue producers; each appends at the end.
    void pushInputEvent(const sInputEvent& event) { mInputEvents.push_back(event); }
    // Cuts the bytes into text records of at most 8 bytes each, in order; 0 bytes queue nothing.
    void pushTextEvent(const char* bytes, int count);
    void pushDeleteBackwardEvent();
    void pushKeyboardWillShowEvent();
    void pushKeyboardWillHideEvent();
    // Copies out and removes the oldest record; false (record untouched) when the queue is empty.
    bool popInputEvent(sInputEvent& out);
    size_t getInputEventCount() const { return mInputEvents.size(); }

    // One frame: frame time, the application's step, then the buffer swap.
    void drawFrame();

protected:
    CCDirector() = default;
    void updateFrameTime();

    std::unique_ptr<CCAccelerometer> mAccelerometer;
    float mFrameTime = 0.0f;
    CCEGLView* mGLView = nullptr;
    double mAnimationInterval = 1.0 / 60.0;
    double mRememberedInterval = 1.0 / 60.0;
    uint64_t mLastTick = 0;
    bool mPaused = false;
    bool mSmoothFrameTime = false;
    bool mPresentFrame = true;
    std::vector<sInputEvent> mInputEvents;
    // Raw frame times of the two frames before, for the smoothing.
    float mOlderRaw = 0.0f;
    float mPreviousRaw = 0.0f;
    double mFixedFrameTime = 0.0;
    tLifecycleEvent mPauseEvent;
    tLifecycleEvent mResumeEvent;
};

// The concrete director, ticked by the display-link caller.
class CCDisplayLinkDirector : public CCDirector
{
public:
    CCDisplayLinkDirector() = default;
    void setAnimationInterval(double seconds) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;
    bool isStopped() const { return mStopped; }

private:
    bool mStopped = false;
};

} // namespace cocos2d
