/*
 * Runs the frame clock and queues platform input for the application. Each tick measures the frame
 * time, stores it in the engine timer, steps the application and swaps the buffers. Pausing and
 * resuming change the tick interval through setAnimationInterval, which restarts a running clock.
 * The last tick is reset at each restart, so time spent stopped does not count as a frame.
 */
#include "engine/platform/shell/CCDirector.h"

#include "engine/core/cSingleton.h"
#include "engine/core/cTimer.h"
#include "engine/platform/shell/CCAccelerometer.h"
#include "engine/platform/shell/CCApplication.h"
#include "engine/platform/shell/CCController.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/CCEGLView.h"

#include <algorithm>
#include <cstring>

namespace cocos2d
{

namespace
{
CCDirector* gSharedDirector = nullptr;

uint64_t nowTicks()
{
    // Reads 0 while no timer exists, so the director can be used before the engine timer is
    // created.
    return cSingleton<Tesk::cTimer>::mSingleton ? Tesk::cTimer::getTicks() : 0;
}
} // namespace

CCDirector* CCDirector::sharedDirector()
{
    if (!gSharedDirector)
    {
        // The pointer is set before init, so a sharedDirector call made during init would get this
        // object instead of creating another.
        gSharedDirector = new CCDisplayLinkDirector();
        gSharedDirector->init();
    }
    return gSharedDirector;
}

CCDirector::~CCDirector()
{
    if (gSharedDirector == this)
        gSharedDirector = nullptr;
}

bool CCDirector::init()
{
    mAnimationInterval = mRememberedInterval = 1.0 / 60.0;
    mFrameTime = 0.0f;
    mGLView = nullptr;
    mSmoothFrameTime = false;
    mPresentFrame = true;
    mPaused = false;
    mAccelerometer = std::make_unique<CCAccelerometer>();
    // The controller dispatcher lives for the whole program from the first director on.
    if (!CCControllerDispatcher::sharedDispatcher())
        new CCControllerDispatcher();
    return true;
}

void CCDirector::onAcceleration(const CCAcceleration& a)
{
    pushInputEvent(sInputEvent::floats(eInputEvent::Acceleration, float(a.x), float(a.y), float(a.z)));
}

void CCDirector::setAccelerometerEnabled(bool on)
{
    AccelerometerDispatcher::sharedAccelerometerDispatcher()->addDelegate(on ? this : nullptr);
}

void CCDirector::pause()
{
    if (mPaused)
        return;
    mPauseEvent.fire();
    // Must come before the next call, which overwrites mAnimationInterval with 0.25.
    mRememberedInterval = mAnimationInterval;
    setAnimationInterval(0.25);
    mPaused = true;
}

void CCDirector::resume()
{
    if (!mPaused)
        return;
    mResumeEvent.fire();
    setAnimationInterval(mRememberedInterval);
    // Needed when the clock is stopped: setAnimationInterval then only stores the value and leaves
    // the old tick, and the next frame would include the pause.
    mLastTick = nowTicks();
    mPaused = false;
    mFrameTime = 0.0f;
}

void CCDirector::pushTextEvent(const char* bytes, int count)
{
    forEachTextRecord(bytes, count, [this](const sInputEvent& e) { pushInputEvent(e); });
}

void CCDirector::pushDeleteBackwardEvent()
{
    pushInputEvent(sInputEvent::ints(eInputEvent::DeleteBackward));
}

void CCDirector::pushKeyboardWillShowEvent()
{
    pushInputEvent(sInputEvent::ints(eInputEvent::KeyboardWillShow));
}

void CCDirector::pushKeyboardWillHideEvent()
{
    pushInputEvent(sInputEvent::ints(eInputEvent::KeyboardWillHide));
}

bool CCDirector::popInputEvent(sInputEvent& out)
{
    if (mInputEvents.empty())
        return false;
    out = mInputEvents.front();
    mInputEvents.erase(mInputEvents.begin());
    return true;
}

void CCDirector::updateFrameTime()
{
    Tesk::cTimer* timer = cSingleton<Tesk::cTimer>::mSingleton;
    const uint64_t now = timer ? Tesk::cTimer::getTicks() : 0;
    float raw = 0.0f;
    if (timer)
    {
        // The difference is unsigned: a clock that went back reads as a huge gap, clamped below.
        const double seconds = mFixedFrameTime > 0.0 ? mFixedFrameTime : timer->ticksToSeconds(mLastTick, now);
        // A stall of one second counts as 0.2, which bounds the step the game has to simulate. A
        // fixed frame time passes the same limit.
        raw = float(std::clamp(seconds, 0.0, 0.2));
    }
    if (mSmoothFrameTime)
    {
        // Averages this raw time with the two before: 0.01, 0.02 and 0.03 give about 0.02. The
        // history starts at zero, so a first frame of 0.03 yields about 0.01.
        mFrameTime = (mOlderRaw + mPreviousRaw + raw) * 0.33333f;
        mOlderRaw = mPreviousRaw;
        mPreviousRaw = raw;
    }
    else
    {
        mFrameTime = raw;
    }
    if (timer)
        timer->setFrameTime(mFrameTime);
    mLastTick = now;
}

void CCDirector::drawFrame()
{
    updateFrameTime();
    // The result of step is ignored; the frame is presented either way.
    if (CCApplication* app = CCApplication::peekSharedApplication())
        app->step(mFrameTime);
    if (mGLView && mPresentFrame)
        mGLView->swapBuffers();
}

void CCDisplayLinkDirector::setAnimationInterval(double seconds)
{
    mAnimationInterval = seconds;
    // While stopped, the new interval is only stored, and startAnimation passes it on later.
    if (!mStopped)
    {
        stopAnimation();
        startAnimation();
    }
}

void CCDisplayLinkDirector::stopAnimation()
{
    // Only sets the flag; mainLoop draws whenever it is called.
    mStopped = true;
}

void CCDisplayLinkDirector::startAnimation()
{
    mLastTick = nowTicks();
    mStopped = false;
    // Goes through the application first because its setAnimationInterval is virtual and a
    // subclass may adjust the value. Without an application the caller is set directly.
    if (CCApplication* app = CCApplication::peekSharedApplication())
        app->setAnimationInterval(mAnimationInterval);
    else
        CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(mAnimationInterval);
}

void CCDisplayLinkDirector::mainLoop()
{
    drawFrame();
}

} // namespace cocos2d
