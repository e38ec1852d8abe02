/*
 * Runs delegates as work items kept in a slot table guarded by one mutex and one condition
 * variable. addWorkItem fills a slot; a worker or a thread inside wait then calls runOneItem,
 * which has findCandidate pick a ready item, runs it unlocked and gives its finish to
 * finishLocked. Completion climbs the parent chain, frees slots and wakes the sleepers, since
 * dependents may now be ready. Methods ending in Locked, and findCandidate and underNeeded, need
 * the mutex already held. The thread registry and main-thread callbacks are statics with their own
 * mutexes.
 */
#include "engine/core/cTaskManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace Tesk
{

namespace
{

// Handles keep the slot index in 16 bits, with 0 meaning none.
constexpr size_t kMaxSlots = 0xffff;
// Starting capacity, not a limit: the table grows past it up to kMaxSlots.
constexpr size_t kReservedSlots = 128;

void noOperation() {}

struct sThreadRegistry
{
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    // Copy of threads[0], so the main thread answers without taking the mutex.
    std::atomic<std::thread::id> mainThread{};
};

sThreadRegistry& threadRegistry()
{
    static sThreadRegistry registry;
    return registry;
}

struct sMainThreadCallbacks
{
    std::mutex mutex;
    std::vector<fastdelegate::FastDelegate0<void>> list;
};

sMainThreadCallbacks& mainThreadCallbacks()
{
    static sMainThreadCallbacks callbacks;
    return callbacks;
}

} // namespace

cTaskManager::cTaskManager(int workerCount)
{
    cSingleton<cTaskManager>::mSingleton = this;
    registerMainThread();
    mItems.reserve(kReservedSlots);
    mFreeSlots.reserve(kReservedSlots);
    mNeeded.reserve(16);

    if (workerCount < 0)
    {
        // May be 0 when the count is unknown, which must not turn into -1 workers; 8 gives 7.
        unsigned hardware = std::thread::hardware_concurrency();
        workerCount = hardware > 1 ? int(hardware) - 1 : 0;
    }
    for (int i = 0; i < workerCount; ++i)
    {
        try
        {
            mWorkers.emplace_back(&cTaskManager::workerLoop, this);
        }
        catch (const std::system_error&)
        {
            // Fewer workers only make waiting threads do more of the work themselves.
            logMessage(kLogError, "cTaskManager: cannot start worker thread %d", i);
            break;
        }
    }
}

cTaskManager::~cTaskManager()
{
    {
        // Set under the mutex so that a worker between testing mStop and going to sleep cannot
        // miss the notify.
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    for (std::thread& worker : mWorkers)
        worker.join();
    if (cSingleton<cTaskManager>::mSingleton == this)
        cSingleton<cTaskManager>::mSingleton = nullptr;
}

// Null for 0, an index past the table or an old generation. A finished item still resolves until
// its slot is handed out again, so liveness also needs pending > 0. Growing mItems invalidates the
// pointer.
const sWorkItem* cTaskManager::itemLocked(tWorkHandle h) const
{
    uint32_t slot = slotOf(h);
    if (h == 0 || slot >= mItems.size() || uint32_t(mItems[slot].generation) != generationOf(h))
        return nullptr;
    return &mItems[slot];
}

bool cTaskManager::isLiveLocked(tWorkHandle h) const
{
    const sWorkItem* item = itemLocked(h);
    return item && item->pending > 0;
}

// The mutex is released before the caller sees the answer, so true may already be out of date.
bool cTaskManager::isLive(tWorkHandle handle) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return isLiveLocked(handle);
}

tWorkHandle cTaskManager::addWorkItem(fastdelegate::FastDelegate0<void> work, tWorkHandle parent,
                                      tWorkHandle dependency)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (parent != 0 && !isLiveLocked(parent))
    {
        // Counting a child on a slot that now holds another item would corrupt that item.
        logMessage(kLogError, "cTaskManager::addWorkItem: parent work item is already done");
        parent = 0;
    }

    uint32_t slot;
    if (!mFreeSlots.empty())
    {
        slot = mFreeSlots.back();
        mFreeSlots.pop_back();
    }
    else if (mItems.size() < kMaxSlots)
    {
        slot = uint32_t(mItems.size());
        mItems.emplace_back();
    }
    else
    {
        logMessage(kLogError, "cTaskManager::addWorkItem: too many work items");
        return 0;
    }

    const bool hasWork = !work.empty();
    // Tested before the slot's generation and count change below.
    const bool dependencyLive = isLiveLocked(dependency);
    sWorkItem& item = mItems[slot];
    // Wraps within the 16 bits a handle has for it. The first item in slot 0 gets generation 1 and
    // handle 0x10001.
    item.generation = (item.generation + 1) & 0xffff;
    // A group that depends on something must itself run once after it, so it cannot be done before.
    item.work = hasWork || !dependencyLive ? work : fastdelegate::FastDelegate0<void>(&noOperation);
    item.parent = parent;
    item.dependency = dependency;
    // One finish is the creator's and one comes from running the work; an empty group has only the
    // creator's. Each child adds one more to its parent, so a group with one unfinished child
    // stands at 2.
    item.pending = item.work.empty() ? 1 : 2;
    if (dependencyLive)
        item.priority = mItems[slotOf(dependency)].priority - 1;
    else if (parent != 0)
        item.priority = mItems[slotOf(parent)].priority;
    else
        item.priority = 0;
    // Done under the same lock as the liveness test above, so the parent cannot complete in
    // between.
    if (parent != 0)
        ++mItems[slotOf(parent)].pending;

    tWorkHandle handle = handleOf(slot);
    lock.unlock();
    // A group given noOperation needs no wake here: its dependency is live, and completing that
    // wakes everyone.
    if (hasWork)
        mWake.notify_one();
    return handle;
}

// Takes one finish off the item and, each time a count reaches 0, frees the slot and goes on to
// the parent. It stops at the first ancestor with finishes outstanding. Handle 0 does nothing and
// is not logged.
bool cTaskManager::finishLocked(tWorkHandle h)
{
    bool completed = false;
    while (h != 0)
    {
        uint32_t slot = slotOf(h);
        if (slot >= mItems.size() || uint32_t(mItems[slot].generation) != generationOf(h))
        {
            // The slot holds another item now (or never held one): leave it alone.
            logMessage(kLogError, "Already processed??");
            break;
        }
        sWorkItem& item = mItems[slot];
        if (item.pending <= 0)
        {
            logMessage(kLogError, "work_item_count is too small");
            break;
        }
        if (--item.pending > 0)
            break;
        completed = true;
        item.work.clear(); // a creator finishing too often must not leave runnable work in a free slot
        mFreeSlots.push_back(slot);
        h = item.parent;
    }
    return completed;
}

void cTaskManager::finishWorkItem(tWorkHandle handle)
{
    std::unique_lock<std::mutex> lock(mMutex);
    bool completed = finishLocked(handle);
    lock.unlock();
    if (completed)
        mWake.notify_all(); // any waiter may have become unblocked
}

// Climbs from h itself through its parents; a stale parent handle ends the climb. The step cap
// bounds the walk even if the links were to form a loop.
bool cTaskManager::underNeeded(tWorkHandle h) const
{
    size_t steps = 0;
    for (const sWorkItem* y = itemLocked(h); y && steps <= mItems.size(); y = itemLocked(h), ++steps)
    {
        if (std::find(mNeeded.begin(), mNeeded.end(), h) != mNeeded.end())
            return true;
        h = y->parent;
    }
    return false;
}

// Returns the slot of the highest-priority ready item, or -1. With awaited 0 any item qualifies;
// otherwise only those under mNeeded, which is rebuilt on each call.
int cTaskManager::findCandidate(tWorkHandle awaited)
{
    // What the awaited item needs: its subtree and, transitively, the subtrees of every live
    // dependency that holds back a member of that subtree or one of its ancestors. A waiter helps
    // with all of it, so it makes progress even when there are no workers.
    mNeeded.clear();
    if (awaited != 0)
    {
        mNeeded.push_back(awaited);
        // Repeats until a pass adds nothing, because a new entry can bring in slots already
        // passed. If A's child waits for C and C's child waits for E, awaiting A ends with A, C
        // and E in the list.
        for (size_t known = 0; known != mNeeded.size();)
        {
            known = mNeeded.size();
            for (size_t slot = 0; slot < mItems.size(); ++slot)
            {
                tWorkHandle h = handleOf(slot);
                if (mItems[slot].pending <= 0 || !underNeeded(h))
                    continue;
                size_t steps = 0;
                // Goes on past the awaited item to the root, since a dependency of any ancestor
                // holds this item back too.
                for (const sWorkItem* y = &mItems[slot]; y && steps <= mItems.size();
                     y = itemLocked(y->parent), ++steps)
                {
                    if (isLiveLocked(y->dependency) &&
                        std::find(mNeeded.begin(), mNeeded.end(), y->dependency) == mNeeded.end())
                        mNeeded.push_back(y->dependency);
                }
            }
        }
    }

    int best = -1;
    for (size_t slot = 0; slot < mItems.size(); ++slot)
    {
        const sWorkItem& item = mItems[slot];
        // Work already taken is empty and is passed over. On equal priority the lower slot wins.
        if (item.work.empty() || (best >= 0 && item.priority <= mItems[size_t(best)].priority))
            continue;
        if (awaited != 0 && !underNeeded(handleOf(slot)))
            continue;
        bool ready = true;
        size_t steps = 0;
        for (const sWorkItem* y = &item; y && ready && steps <= mItems.size(); y = itemLocked(y->parent), ++steps)
            ready = !isLiveLocked(y->dependency);
        if (ready)
            best = int(slot);
    }
    return best;
}

// The lock is held on entry and on return, but not while the work runs, so callers must test their
// conditions again afterwards.
bool cTaskManager::runOneItem(std::unique_lock<std::mutex>& lock, tWorkHandle awaited)
{
    int slot = findCandidate(awaited);
    if (slot < 0)
        return false;
    sWorkItem& item = mItems[size_t(slot)];
    fastdelegate::FastDelegate0<void> work = item.work;
    item.work.clear(); // taken: it runs once
    // Work and handle are copied out before unlocking: other threads may then grow mItems and
    // leave `item` dangling.
    tWorkHandle handle = handleOf(size_t(slot));

    lock.unlock();
    work();
    lock.lock();

    if (finishLocked(handle))
        mWake.notify_all();
    return true;
}

void cTaskManager::workerLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop)
    {
        // Looking for work and falling asleep happen under one lock, so no completion slips in
        // between; a spurious wake-up only costs another look.
        if (!runOneItem(lock, 0))
            mWake.wait(lock);
    }
}

// The creator's finish is part of the count, so a thread that waits before giving it sleeps until
// another thread does. Work must not wait for its own item or an ancestor, whose count includes
// that very run.
void cTaskManager::wait(tWorkHandle handle)
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (isLiveLocked(handle))
    {
        if (!runOneItem(lock, handle))
            mWake.wait(lock);
    }
}

// The main thread is answered from the atomic; others search the list under the mutex. Entries
// outlive their threads, so a new thread that receives a reused id also receives the old index.
int cTaskManager::getThreadIndex()
{
    sThreadRegistry& registry = threadRegistry();
    const std::thread::id self = std::this_thread::get_id();
    if (registry.mainThread.load(std::memory_order_acquire) == self)
        return 0;
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (size_t i = 0; i < registry.threads.size(); ++i)
        if (registry.threads[i] == self)
            return int(i);
    registry.threads.push_back(self);
    // With nobody registered yet, the first caller becomes the main thread.
    if (registry.threads.size() == 1)
        registry.mainThread.store(self, std::memory_order_release);
    return int(registry.threads.size() - 1);
}

void cTaskManager::registerMainThread()
{
    sThreadRegistry& registry = threadRegistry();
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A thread that held index 0 before is dropped and gets a new index on its next call.
    if (registry.threads.empty())
        registry.threads.push_back(self);
    else
        registry.threads[0] = self;
    // If this thread already had a higher index, that entry stays in the list, but the atomic is
    // tested first and answers 0.
    registry.mainThread.store(self, std::memory_order_release);
}

void cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void> callback)
{
    sMainThreadCallbacks& callbacks = mainThreadCallbacks();
    std::lock_guard<std::mutex> lock(callbacks.mutex);
    callbacks.list.push_back(callback);
}

void cTaskManager::runMainThreadCallbacks()
{
    // Swapped out so the callbacks run without the mutex; one that queues another callback would
    // otherwise deadlock.
    std::vector<fastdelegate::FastDelegate0<void>> taken;
    {
        sMainThreadCallbacks& callbacks = mainThreadCallbacks();
        std::lock_guard<std::mutex> lock(callbacks.mutex);
        taken.swap(callbacks.list);
    }
    for (const auto& callback : taken)
        if (!callback.empty())
            callback();
}

bool checkMainThread(const char* operation)
{
    // Looking up the index registers an unknown thread as a side effect.
    if (cTaskManager::getThreadIndex() == 0)
        return true;
    logMessage(kLogError, "%s can be called only on main thread", operation);
    return false;
}

} // namespace Tesk
