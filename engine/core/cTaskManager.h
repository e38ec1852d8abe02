#pragma once

#include "engine/core/FastDelegate.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Tesk
{

// A work item handle: (slot index + 1) | (generation << 16). 0 names no item. A handle stays safe to
// test after its slot is reused, because the generation no longer matches.
using tWorkHandle = uint32_t;

// One slot of the task manager. Guarded by the manager's work mutex.
struct sWorkItem
{
    int32_t generation = 0;                 // 16 bits, bumped each time the slot is handed out
    fastdelegate::FastDelegate0<void> work; // empty once taken for running, and for pure groups
    int32_t priority = 0;                   // higher runs first
    tWorkHandle parent = 0;                 // the item this one belongs to
    int32_t pending = 0;                    // finishes still needed; the slot is free at 0
    tWorkHandle dependency = 0;             // must be done before this item or its descendants run
};

// Engine service: runs work items on worker threads and lets a thread wait for an item and
// everything below it while helping to run it. Also the program's thread registry (thread 0 is the
// main thread) and the list of callbacks to run on the main thread.
//
// Protocol: addWorkItem hands out an item that needs one finishWorkItem from its creator (after the
// creator has added its children) and, when it has work, one more from running that work. An item
// is done when its count, and so all its children, are finished. Work runs with the work mutex
// released, so it may add, finish and wait for further items.
//
// One instance per program, created first of the engine services on the main thread and destroyed
// last; items not yet run when it is destroyed are dropped.
class cTaskManager
{
public:
    // Starts workerCount workers; a negative count means hardware threads - 1 (none on a machine
    // that reports one hardware thread or none). Registers the calling thread as thread 0.
    explicit cTaskManager(int workerCount);
    ~cTaskManager();
    cTaskManager(const cTaskManager&) = delete;
    cTaskManager& operator=(const cTaskManager&) = delete;

    // Hands out an item running `work` (may be empty: a pure group) under `parent`, not before
    // `dependency` is done (both may be 0). Priority: the dependency's minus one, else the parent's,
    // else 0. Returns 0, with a log line, when no more slots can be named by a handle.
    tWorkHandle addWorkItem(fastdelegate::FastDelegate0<void> work, tWorkHandle parent, tWorkHandle dependency);
    // One finish of the item; completing it finishes its parent once in turn. A stale handle or a
    // finish beyond the item's count is logged and changes nothing.
    void finishWorkItem(tWorkHandle handle);
    // Returns when the item is done (at once for 0 or a stale handle). Meanwhile the calling thread
    // runs ready items of the item's subtree and of what it waits for, and sleeps when none is ready.
    void wait(tWorkHandle handle);
    // Whether the handle names an item that is not done yet.
    bool isLive(tWorkHandle handle) const;

    int getWorkerCount() const { return int(mWorkers.size()); }

    // The caller's index in the thread registry; a thread seen for the first time is appended.
    // Thread 0 is the main thread. Callable from any thread, with or without a manager.
    static int getThreadIndex();
    // Makes the calling thread thread 0 (the constructor does this).
    static void registerMainThread();

    // Queues a callback for the main thread; callable from any thread.
    static void addMainThreadCallback(fastdelegate::FastDelegate0<void> callback);
    // Takes the whole callback list out and calls each in order, on the calling (main) thread.
    // Callbacks queued meanwhile run at the next call.
    static void runMainThreadCallbacks();

private:
    static uint32_t slotOf(tWorkHandle h) { return (h & 0xffffu) - 1u; }
    static uint32_t generationOf(tWorkHandle h) { return h >> 16; }
    tWorkHandle handleOf(size_t slot) const
    {
        return tWorkHandle(slot + 1) | (uint32_t(mItems[slot].generation) << 16);
    }
    bool isLiveLocked(tWorkHandle h) const;
    // Whether the item or one of its ancestors is in mNeeded.
    bool underNeeded(tWorkHandle h) const;
    const sWorkItem* itemLocked(tWorkHandle h) const;
    // Finishes once; returns true when that completed any item.
    bool finishLocked(tWorkHandle h);
    // Runs the best ready item eligible for `awaited` (0: any); false when there is none.
    bool runOneItem(std::unique_lock<std::mutex>& lock, tWorkHandle awaited);
    int findCandidate(tWorkHandle awaited);
    void workerLoop();

    std::vector<sWorkItem> mItems;
    std::vector<uint32_t> mFreeSlots;
    std::vector<tWorkHandle> mNeeded; // scratch of runOneItem, kept to avoid allocating
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::vector<std::thread> mWorkers;
};

// The shared main-thread check: true on the main thread; elsewhere logs "<operation> can be called
// only on main thread" at error level and returns false. Callers log and then carry on regardless.
bool checkMainThread(const char* operation);

} // namespace Tesk
