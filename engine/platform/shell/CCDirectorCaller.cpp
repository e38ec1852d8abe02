/*
 * Runs the desktop frame loop and turns SDL's events into calls on the engine. Each pass of run
 * injects scripted input, drains SDL's queue through pumpEvents, ticks the director and, without a
 * fixed frame time, sleeps until the next deadline. handleEvent sends window changes to the
 * director and the application, controller events to the controller delegate and what is left to
 * the view. Quitting is a flag, mQuit, that pumpEvents reports once the queue is empty, so the
 * current frame still completes. startMainLoop has to come before run, otherwise the loop body is
 * skipped.
 */
#include "engine/platform/shell/CCDirectorCaller.h"

#include "engine/core/cLogger.h"
#include "engine/platform/shell/CCApplication.h"
#include "engine/platform/shell/CCController.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCEGLView.h"
#include "engine/platform/shell/cInputScript.h"
#include "engine/platform/shell/cSdlView.h"

#include <SDL.h>

#include <ctime>
#include <set>

namespace cocos2d
{

namespace
{
// Holds the instance in a function-local static, built on first use. As it is a unique_ptr,
// destroy can empty it and a later sharedDirectorCaller call builds a new object.
std::unique_ptr<CCDirectorCaller>& instanceSlot()
{
    static std::unique_ptr<CCDirectorCaller> instance;
    return instance;
}

// Buttons without a case here become None. Start has no case because onControllerButton deals with
// it before calling this.
int controllerCode(int sdlButton)
{
    switch (sdlButton)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return eControllerButton::A;
    case SDL_CONTROLLER_BUTTON_B:
        return eControllerButton::B;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return eControllerButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return eControllerButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return eControllerButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return eControllerButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_X:
        return eControllerButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
        return eControllerButton::Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return eControllerButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return eControllerButton::RightShoulder;
    default:
        return eControllerButton::None;
    }
}

// Seconds on a clock that setting the wall time does not move, so differences between two readings
// can be used for pacing.
double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a deadline on the scale of monotonicSeconds and returns at once if it has passed. A wait
// of 0.0125 s becomes 0 s and 12500000 ns. A signal can end nanosleep early; since run keeps
// absolute deadlines, the next sleep grows by the time lost.
void sleepUntil(double deadline)
{
    const double wait = deadline - monotonicSeconds();
    if (wait <= 0.0)
        return;
    timespec ts{};
    ts.tv_sec = time_t(wait);
    ts.tv_nsec = long((wait - double(ts.tv_sec)) * 1e9);
    nanosleep(&ts, nullptr);
}
} // namespace

CCDirectorCaller* CCDirectorCaller::sharedDirectorCaller()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot.reset(new CCDirectorCaller());
    return slot.get();
}

// The destructor closes the open controllers. Pointers obtained earlier from sharedDirectorCaller
// dangle after this.
void CCDirectorCaller::destroy()
{
    instanceSlot().reset();
}

CCDirectorCaller::CCDirectorCaller()
{
    // Controller input is not tied to keyboard focus (an offscreen window never has it); focus
    // loss pauses the director instead.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure is logged and construction still completes, so the loop can run without
    // controllers.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
        Tesk::logMessage(Tesk::kLogWarning, "SDL game controllers: %s", SDL_GetError());
}

CCDirectorCaller::~CCDirectorCaller()
{
    for (auto& [id, c] : mControllers)
        SDL_GameControllerClose(c.controller);
}

// The conversion truncates: 0.04 s gives 2.4 and so 2 display frames. Anything below 1/60 s gives
// 0, which run paces like 1.
void CCDirectorCaller::setAnimationInterval(double seconds)
{
    mInterval = int(seconds * 60.0);
}

// The flag keeps the two notifications paired. run calls this once more at its end, and an
// application that was already minimised is not told a second time. Without an application the
// flag still changes.
void CCDirectorCaller::enterBackground()
{
    if (mInBackground)
        return;
    mInBackground = true;
    if (CCApplication* app = CCApplication::peekSharedApplication())
        app->applicationDidEnterBackground();
}

void CCDirectorCaller::enterForeground()
{
    if (!mInBackground)
        return;
    mInBackground = false;
    if (CCApplication* app = CCApplication::peekSharedApplication())
        app->applicationWillEnterForeground();
}

void CCDirectorCaller::handleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        mQuit = true;
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Resigning active: touches held now never see their end.
            CCEGLView::sharedView().cancelAllTouches();
            CCDirector::sharedDirector()->pause();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            CCDirector::sharedDirector()->resume();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            enterForeground();
            break;
        // Only marks the view. pumpEvents lays it out after the queue is empty, so several size
        // changes in one pass cost one layout.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (cSdlView* view = cSdlView::sharedView())
                view->setNeedsLayout();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            mQuit = true;
            break;
        default:
            break;
        }
        return;
    // SDL fills cdevice.which differently for the two events: a device index when a controller is
    // added, an instance id when it is removed.
    case SDL_CONTROLLERDEVICEADDED:
        onControllerAdded(event.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        onControllerRemoved(event.cdevice.which);
        return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        onControllerButton(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        return;
    default:
        if (cSdlView* view = cSdlView::sharedView())
            view->handleEvent(event);
        return;
    }
}

// Sets the code as well as the flag. SDL_QUIT and a window close set the flag alone, so they leave
// the exit code as it was.
void CCDirectorCaller::requestExit(int code)
{
    mExitCode = code;
    mQuit = true;
}

bool CCDirectorCaller::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
    if (cSdlView* view = cSdlView::sharedView())
    {
        // Comes after the queue is drained, so touch ends that SDL did deliver have been handled
        // before the view looks for vanished touches.
        view->releaseVanishedTouches();
        if (view->needsLayout())
            view->layoutSubviews();
    }
    return !mQuit;
}

void CCDirectorCaller::onControllerAdded(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
    {
        Tesk::logMessage(Tesk::kLogWarning, "SDL game controller %d: %s", deviceIndex, SDL_GetError());
        return;
    }
    // Device indices shift as controllers come and go; the instance id stays the same while the
    // device is connected, so it is the map key.
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (mControllers.count(id))
    {
        SDL_GameControllerClose(controller); // the count SDL added for this open
        return;
    }
    sController c;
    c.controller = controller;
    c.player = SDL_GameControllerGetPlayerIndex(controller);
    // SDL reports -1 when it has no player number. The new controller is not in the map yet, so
    // used holds the others' numbers only. The choice is written back to SDL because the pause
    // handler asks SDL for the number.
    if (c.player < 0)
    {
        std::set<int> used;
        for (const auto& [otherId, other] : mControllers)
            used.insert(other.player);
        c.player = MyControllerDelegate::lowestFreePlayer(used);
        SDL_GameControllerSetPlayerIndex(controller, c.player);
    }
    // Both sticks and the left trigger are required for the extended kind; lacking one of them
    // makes it a plain Gamepad.
    const bool extended = SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_LEFTX) &&
                          SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX) &&
                          SDL_GameControllerHasAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    c.kind = extended ? eControllerKind::ExtendedGamepad : eControllerKind::Gamepad;
    // Gates the ordinary buttons in onControllerButton. Start is reported whatever this says.
    c.hasGamepad = SDL_GameControllerHasButton(controller, SDL_CONTROLLER_BUTTON_A);
    mControllers[id] = c;
    Tesk::logMessage(Tesk::kLogInfo, "Controller connected: player %d (%s)", c.player,
                     SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "unnamed");
    CCControllerDispatcher::sharedDispatcher()->getDelegate().gameControllerDidConnect(c.player, c.kind);
}

void CCDirectorCaller::onControllerRemoved(int instanceId)
{
    auto it = mControllers.find(instanceId);
    if (it == mControllers.end())
        return;
    // Copied because erase destroys the entry, while the handle, player and kind are still needed
    // for the close, the log and the delegate.
    const sController c = it->second;
    mControllers.erase(it);
    SDL_GameControllerClose(c.controller);
    Tesk::logMessage(Tesk::kLogInfo, "Controller disconnected: player %d", c.player);
    CCControllerDispatcher::sharedDispatcher()->getDelegate().gameControllerDidDisconnect(c.player, c.kind);
}

void CCDirectorCaller::onControllerButton(int instanceId, int sdlButton, bool pressed)
{
    auto it = mControllers.find(instanceId);
    if (it == mControllers.end())
        return;
    MyControllerDelegate& delegate = CCControllerDispatcher::sharedDispatcher()->getDelegate();
    if (sdlButton == SDL_CONTROLLER_BUTTON_START)
    {
        // The pause handler fires on the press only, with the controller's current number.
        if (pressed)
            delegate.onControllerPause(SDL_GameControllerGetPlayerIndex(it->second.controller));
        return;
    }
    if (it->second.hasGamepad)
        delegate.onControllerButton(it->second.player, controllerCode(sdlButton), pressed);
}

int CCDirectorCaller::run(const sRunOptions& options)
{
    cInputScript* script = options.inputScript;
    CCDirector* director = CCDirector::sharedDirector();
    director->setFixedFrameTime(options.fixedFrameTime);
    const bool paced = options.fixedFrameTime <= 0.0;
    double nextTick = monotonicSeconds();
    mFramesRun = 0;
    while (mRunning)
    {
        // Injected before the pump, so events pushed for this frame are handled in this frame.
        if (script)
            script->inject(mFramesRun);
        // pumpEvents stands first so that it runs on every pass, the last one included. With
        // frames = 3 the third pass, where mFramesRun is 2, is the last. With frames = 0 events
        // are pumped once and nothing is ticked.
        const bool last = !pumpEvents() || (options.frames >= 0 && mFramesRun + 1 >= options.frames);
        if (options.frames == 0)
            break;
        cSdlView* view = cSdlView::sharedView();
        // Must be asked for before mainLoop, which draws the frame to be saved.
        if (last && view && !options.screenshot.empty())
            view->requestScreenshot(options.screenshot);
        director->mainLoop();
        ++mFramesRun;
        if (last)
            break;
        if (paced)
        {
            // Advances the old deadline instead of adding to the current time, so small oversleeps
            // do not add up. An interval of 2 gives 1/30 s per tick.
            nextTick += double(mInterval > 0 ? mInterval : 1) / 60.0;
            const double now = monotonicSeconds();
            // After a long stall start counting again instead of racing to catch up.
            if (nextTick < now - 0.25)
                nextTick = now;
            // With now at 10.0, a deadline of 9.9 is kept and the next tick follows without a
            // sleep, while 9.7 is reset to 10.0.
            sleepUntil(nextTick);
        }
    }
    // Quitting goes through the background like a phone closing an app: everything is saved.
    enterBackground();
    return mExitCode;
}

} // namespace cocos2d
