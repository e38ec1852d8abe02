#pragma once

#include <map>
#include <memory>
#include <string>

union SDL_Event;
struct _SDL_GameController;

namespace cocos2d
{

class cInputScript;

// What a run of the frame loop does besides running until the window closes.
struct sRunOptions
{
    int frames = -1;                     // stop after this many frames; -1 runs until quit
    std::string screenshot;              // write the last frame as a PNG here
    cInputScript* inputScript = nullptr; // replay timed input from this script, already loaded
    double fixedFrameTime = 0;           // seconds per frame instead of the measured time; 0 measures
};

// The frame clock of this desktop: pumps SDL's events (window lifecycle, controllers, the view's
// input), then ticks the director once per interval of whole 1/60 s display frames, sleeping in
// between (no sleeping with a fixed frame time). Window focus lost/gained pause/resume the
// director; minimised/restored send the application to the background and back; quitting passes
// through the background first so everything is saved. Main thread only.
class CCDirectorCaller
{
public:
    static CCDirectorCaller* sharedDirectorCaller();
    // Releases the one instance (the engine view's shutdown).
    static void destroy();
    ~CCDirectorCaller();
    CCDirectorCaller(const CCDirectorCaller&) = delete;
    CCDirectorCaller& operator=(const CCDirectorCaller&) = delete;

    // The display frames per tick: (int)(seconds x 60). 0 ticks at every display frame.
    void setAnimationInterval(double seconds);
    int getInterval() const { return mInterval; }
    void startMainLoop() { mRunning = true; }
    bool isRunning() const { return mRunning; }

    // Runs the frame loop until quit or the frame count; returns the process exit code.
    int run(const sRunOptions& options);
    // Handles every queued SDL event; false once quitting was asked.
    bool pumpEvents();
    // Ends the frame loop after the current frame; run then returns the code (a program that cannot
    // go on, say for want of its data, stops this way with a code other than 0).
    void requestExit(int code);
    // Handles one SDL event (exposed for tests that feed events directly).
    void handleEvent(const SDL_Event& event);
    bool isInBackground() const { return mInBackground; }
    bool quitRequested() const { return mQuit; }
    int getFramesRun() const { return mFramesRun; }

private:
    CCDirectorCaller();
    void onControllerAdded(int deviceIndex);
    void onControllerRemoved(int instanceId);
    void onControllerButton(int instanceId, int sdlButton, bool pressed);
    void enterBackground();
    void enterForeground();

    struct sController
    {
        _SDL_GameController* controller = nullptr;
        int player = 0;
        int kind = 0;
        bool hasGamepad = false;
    };

    int mInterval = 1;
    bool mRunning = false;
    bool mQuit = false;
    int mExitCode = 0;
    bool mInBackground = false;
    int mFramesRun = 0;
    std::map<int, sController> mControllers; // by SDL joystick instance id
};

} // namespace cocos2d
