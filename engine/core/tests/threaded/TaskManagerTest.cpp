#include "engine/core/cSingleton.h"
#include "engine/core/cTaskManager.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using fastdelegate::FastDelegate0;
using Tesk::cTaskManager;
using Tesk::tWorkHandle;
using testing_support::LogCapture;

namespace
{

// Records the order in which its tasks run and on which thread.
struct Journal
{
    struct Task
    {
        Journal* journal;
        int id;
        void run() { journal->record(id); }
        FastDelegate0<void> delegate() { return FastDelegate0<void>(this, &Task::run); }
    };

    void record(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
        threads.push_back(std::this_thread::get_id());
    }
    Task& task(int id) { return tasks.emplace_back(Task{this, id}); }

    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::deque<Task> tasks; // stable addresses for the delegates
};

tWorkHandle addAndRelease(cTaskManager& tm, FastDelegate0<void> work, tWorkHandle parent, tWorkHandle dependency = 0)
{
    tWorkHandle h = tm.addWorkItem(work, parent, dependency);
    tm.finishWorkItem(h);
    return h;
}

} // namespace

TEST(TaskManager, WithoutWorkersTheWaiterRunsItsGroupInSlotOrder)
{
    cTaskManager tm(0);
    EXPECT_EQ(cSingleton<cTaskManager>::mSingleton, &tm);
    Journal j;

    // Fresh slots: 0 is the group, 1..3 the tasks.
    tWorkHandle group = tm.addWorkItem({}, 0, 0);
    for (int id = 1; id <= 3; ++id)
        addAndRelease(tm, j.task(id).delegate(), group);
    EXPECT_TRUE(j.order.empty()) << "nothing runs before someone waits";
    tm.finishWorkItem(group);
    tm.wait(group);
    EXPECT_EQ(j.order, (std::vector<int>{1, 2, 3}));
    for (auto id : j.threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // Freed slots are reused last-freed first, so the tasks now sit in reverse slot order: equal
    // priorities run by slot, not by the order they were added in.
    j.order.clear();
    group = tm.addWorkItem({}, 0, 0);
    for (int id = 4; id <= 6; ++id)
        addAndRelease(tm, j.task(id).delegate(), group);
    tm.finishWorkItem(group);
    tm.wait(group);
    EXPECT_EQ(j.order, (std::vector<int>{6, 5, 4}));
}

TEST(TaskManager, StaleHandlesAreHarmless)
{
    cTaskManager tm(0);
    LogCapture log;

    tWorkHandle first = tm.addWorkItem({}, 0, 0);
    tm.finishWorkItem(first);
    EXPECT_FALSE(tm.isLive(first));
    tm.finishWorkItem(first);
    EXPECT_EQ(log.count("work_item_count is too small"), 1u) << "finish beyond the count";

    tWorkHandle second = tm.addWorkItem({}, 0, 0);
    ASSERT_EQ(second & 0xffff, first & 0xffff) << "same slot, next generation";
    ASSERT_NE(second, first);
    tm.wait(first); // returns at once: the generation differs
    tm.wait(0);

    tm.finishWorkItem(first);
    EXPECT_EQ(log.count("Already processed??"), 1u);
    EXPECT_TRUE(tm.isLive(second)) << "a stale finish must not touch the slot's new item";
    tm.finishWorkItem(0x7fff0123);
    EXPECT_EQ(log.count("Already processed??"), 2u) << "a handle naming no slot";
    EXPECT_TRUE(tm.isLive(second));

    // A child of a done parent runs on its own instead of counting on the slot's new item.
    Journal j;
    tWorkHandle orphan = addAndRelease(tm, j.task(1).delegate(), first);
    EXPECT_TRUE(log.contains("parent work item is already done"));
    tm.wait(orphan);
    EXPECT_EQ(j.order, std::vector<int>{1});
    tm.finishWorkItem(second);
    EXPECT_FALSE(tm.isLive(second));
}

TEST(TaskManager, ItemsWaitForTheirDependencies)
{
    cTaskManager tm(0);
    Journal j;

    // d: a group holding t1, which itself waits for e. x depends on d, shares t1's priority and sits
    // in a lower slot, so only its dependency keeps it from running before t1.
    tWorkHandle d = tm.addWorkItem({}, 0, 0);
    tWorkHandle e = tm.addWorkItem(j.task(1).delegate(), 0, 0);
    tWorkHandle spacer = tm.addWorkItem({}, 0, 0);
    addAndRelease(tm, j.task(2).delegate(), d, e);
    tm.finishWorkItem(spacer);
    tWorkHandle x = addAndRelease(tm, j.task(3).delegate(), 0, d);
    ASSERT_LT(x & 0xffff, 4u);
    tm.finishWorkItem(e);
    tm.finishWorkItem(d);
    tm.wait(x);
    EXPECT_EQ(j.order, (std::vector<int>{1, 2, 3})) << "the waiter of x helps with what x waits for";

    // A member of the awaited group that depends on an item outside it: the waiter runs that item
    // too, so nothing hangs without workers.
    j.order.clear();
    tWorkHandle outside = tm.addWorkItem(j.task(4).delegate(), 0, 0);
    tWorkHandle group = tm.addWorkItem({}, 0, 0);
    addAndRelease(tm, j.task(5).delegate(), group, outside);
    tm.finishWorkItem(outside);
    tm.finishWorkItem(group);
    tm.wait(group);
    EXPECT_EQ(j.order, (std::vector<int>{4, 5}));

    // A group that depends on a live item cannot be done before it, even with no work of its own.
    tWorkHandle holder = tm.addWorkItem({}, 0, 0);
    tWorkHandle after = addAndRelease(tm, {}, 0, holder);
    EXPECT_TRUE(tm.isLive(after));
    tm.finishWorkItem(holder);
    tm.wait(after);
    EXPECT_FALSE(tm.isLive(after));
}

TEST(TaskManager, WorkMayAddFurtherItemsToItsGroup)
{
    struct Spawner
    {
        cTaskManager* tm;
        tWorkHandle group;
        std::atomic<int> leaves{0};
        void leaf() { ++leaves; }
        void spawn()
        {
            for (int i = 0; i < 4; ++i)
                addAndRelease(*tm, FastDelegate0<void>(this, &Spawner::leaf), group);
        }
    };
    for (int workers : {0, 2})
    {
        cTaskManager tm(workers);
        Spawner s{&tm, 0};
        s.group = tm.addWorkItem({}, 0, 0);
        for (int i = 0; i < 3; ++i)
            addAndRelease(tm, FastDelegate0<void>(&s, &Spawner::spawn), s.group);
        tm.finishWorkItem(s.group);
        tm.wait(s.group);
        EXPECT_EQ(s.leaves.load(), 12) << workers << " workers";
    }
}

// The engine's frame protocol: phase-0 tasks are children of group A, phase-1 tasks children of
// group C, which depends on A. Waiting for A joins phase 0; phase 1 is joined a frame later.
TEST(TaskManager, FrameGroupsKeepTheirOrderOnAnyWorkerCount)
{
    constexpr int kPhase0 = 6, kPhase1 = 4;
    struct Frame
    {
        std::atomic<int> phase0Done{0};
        std::atomic<int> phase1Done{0};
        std::atomic<int> phase1EarlyStarts{0};
        std::atomic<int> phase0OnMain{0};
        std::thread::id mainThread = std::this_thread::get_id();
        void phase0()
        {
            if (std::this_thread::get_id() == mainThread)
                ++phase0OnMain;
            std::this_thread::yield();
            ++phase0Done;
        }
        void phase1()
        {
            if (phase0Done.load() != kPhase0)
                ++phase1EarlyStarts;
            ++phase1Done;
        }
    };

    for (int workers : {0, 1, 3, 7})
    {
        cTaskManager tm(workers);
        tWorkHandle running = 0;
        for (int frame = 0; frame < 20; ++frame)
        {
            tm.wait(running); // the next frame's join of phase 1
            Frame f;
            tWorkHandle a = tm.addWorkItem({}, 0, 0);
            tWorkHandle c = tm.addWorkItem({}, 0, a);
            tm.finishWorkItem(c);
            running = c;
            // Phase-1 tasks first, so they sit in lower slots than the phase-0 ones.
            for (int i = 0; i < kPhase1; ++i)
                addAndRelease(tm, FastDelegate0<void>(&f, &Frame::phase1), c);
            for (int i = 0; i < kPhase0; ++i)
                addAndRelease(tm, FastDelegate0<void>(&f, &Frame::phase0), a);
            tm.finishWorkItem(a);
            tm.wait(a);
            EXPECT_EQ(f.phase0Done.load(), kPhase0);
            if (workers == 0)
            {
                EXPECT_EQ(f.phase1Done.load(), 0) << "with no workers phase 1 waits for the join";
                EXPECT_EQ(f.phase0OnMain.load(), kPhase0);
            }
            tm.wait(running);
            running = 0;
            EXPECT_EQ(f.phase1Done.load(), kPhase1);
            EXPECT_EQ(f.phase1EarlyStarts.load(), 0) << workers << " workers, frame " << frame;
        }
    }
}

TEST(TaskManager, DestroyingDropsItemsNotYetRun)
{
    Journal j;
    {
        cTaskManager tm(0);
        addAndRelease(tm, j.task(1).delegate(), 0);
    }
    EXPECT_TRUE(j.order.empty());
    EXPECT_EQ(cSingleton<cTaskManager>::mSingleton, nullptr);
}

TEST(TaskManager, RefusesMoreItemsThanHandlesCanName)
{
    cTaskManager tm(0);
    LogCapture log;
    std::vector<tWorkHandle> handles;
    for (int i = 0; i < 0xffff; ++i)
        handles.push_back(tm.addWorkItem({}, 0, 0));
    EXPECT_EQ(tm.addWorkItem({}, 0, 0), 0u);
    EXPECT_TRUE(log.contains("too many work items"));
    EXPECT_EQ(handles.back() & 0xffff, 0xffffu);
    tm.finishWorkItem(handles.back());
    EXPECT_NE(tm.addWorkItem({}, 0, 0), 0u) << "a freed slot is usable again";
}

TEST(ThreadRegistry, MainThreadIsZeroAndOthersGetTheirOwnIndex)
{
    cTaskManager tm(0);
    EXPECT_EQ(cTaskManager::getThreadIndex(), 0);
    EXPECT_TRUE(Tesk::checkMainThread("mainOnly"));

    LogCapture log;
    int first = -1, again = -1, other = -1;
    bool checked = true;
    std::thread t([&] {
        first = cTaskManager::getThreadIndex();
        again = cTaskManager::getThreadIndex();
        checked = Tesk::checkMainThread("mainOnly");
    });
    t.join();
    std::thread u([&] { other = cTaskManager::getThreadIndex(); });
    u.join();
    EXPECT_GT(first, 0);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, 0);
    EXPECT_FALSE(checked);
    EXPECT_EQ(log.count("mainOnly can be called only on main thread"), 1u);
    EXPECT_EQ(cTaskManager::getThreadIndex(), 0);
}

TEST(ThreadRegistry, CallbacksQueuedFromAnyThreadRunOnTheCallerInOrder)
{
    struct Receiver
    {
        std::vector<int> seen;
        std::vector<std::thread::id> threads;
        int next = 0;
        void hit()
        {
            seen.push_back(next++);
            threads.push_back(std::this_thread::get_id());
        }
        void requeue()
        {
            hit();
            cTaskManager::addMainThreadCallback(FastDelegate0<void>(this, &Receiver::hit));
        }
    } r;

    std::thread producer([&] {
        cTaskManager::addMainThreadCallback(FastDelegate0<void>(&r, &Receiver::hit));
        cTaskManager::addMainThreadCallback(FastDelegate0<void>(&r, &Receiver::requeue));
        cTaskManager::addMainThreadCallback(FastDelegate0<void>());
    });
    producer.join();
    cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(r.seen, (std::vector<int>{0, 1})) << "a callback queued while running waits for the next run";
    cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(r.seen.size(), 3u);
    for (auto id : r.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}
