#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cGameStateManager.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cTaskManager.h"
#include "engine/root/cFileMonitor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tesk
{

// A task of the current frame: phase 0 finishes before the GUI renders, phase 1 runs while it
// renders and finishes before the next frame's input and game code. Skipped when the target died.
struct sFrameTask
{
    int32_t phase = 0;
    cWeakPtr<cWeakPtrBase> target;
    fastdelegate::FastDelegate0<void> work;
};

// Where the file manager finds the game's data and the player's storage.
struct sEngineSetup
{
    std::string dataFolder;  // loose files and packages
    uint32_t packageKey = 0; // the packages' scramble key (setting "package_key")
    std::string userFolder;  // user storage; empty for the default location
};

// The engine root: creates the engine services in a fixed order and destroys them in reverse,
// owns the game-state stack, the main and late event queues, the frame tasks and the file monitor,
// and runs one engine frame in a fixed order. One instance (cSingleton<cGameEngine>::mSingleton),
// created by the application's launch; everything here is main-thread only, except the frame
// tasks' work, which runs on the task manager's workers.
class cGameEngine
{
public:
    enum : int32_t
    {
        kFlagParallelTasks = 1,
    };

    cGameEngine(bool parallelTasks, const sEngineSetup& setup);
    // Every stacked state leaves, then the services go in reverse order of creation.
    ~cGameEngine();
    cGameEngine(const cGameEngine&) = delete;
    cGameEngine& operator=(const cGameEngine&) = delete;

    // One engine frame (dt in seconds): states, GUI, audio, render root, main queue, main-thread
    // callbacks, frame tasks, GUI render, late queue.
    void update(float dt);
    // Joins the phase-1 tasks the last update left running (at once when parallel tasks are off).
    void waitForFrameTasks();
    // Registers a task for this frame only; the frame's update starts it and forgets it.
    void addFrameTask(int32_t phase, cWeakPtrBase* target, const fastdelegate::FastDelegate0<void>& work);

    cGameStateManager& getStateManager() { return mStates; }
    cEventQueue& getMainQueue() { return mMainQueue; }
    cEventQueue& getLateQueue() { return mLateQueue; }
    float getFrameTime() const { return mFrameTime; }
    bool isParallelTasks() const { return (mFlags & kFlagParallelTasks) != 0; }
    cFileMonitor* getFileMonitor() const { return mFileMonitor.get(); }
    size_t getFrameTaskCount() const { return mFrameTasks.size(); }
    tWorkHandle getRunningGroup() const { return mRunningGroup; }

private:
    void startFrameTasks();

    int32_t mFlags = 0;
    cGameStateManager mStates;
    cEventQueue mMainQueue;
    cEventQueue mLateQueue;
    float mFrameTime = 0.0f;
    tWorkHandle mRunningGroup = 0;
    std::vector<sFrameTask> mFrameTasks;
    std::unique_ptr<cFileMonitor> mFileMonitor;
};

// Queues a call for the end of a coming frame: a parameter entry on the engine root's late queue
// (`param` held while queued, may be null), called once `delay` seconds have passed (0: at the end
// of this frame). Flags as the queue's (eEventFlags). False without an engine root. Main thread.
bool postToLateQueue(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call, int32_t flags,
                     cSmartPtrBase* param, float delay);
// The same for a plain function, with no parameter object.
bool postFunctionToLateQueue(void (*function)(float, cSmartPtrBase*), int32_t flags, float delay);

} // namespace Tesk
