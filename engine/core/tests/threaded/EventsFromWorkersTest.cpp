#include "engine/core/cEvent.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using fastdelegate::FastDelegate0;
using fastdelegate::FastDelegate1;
using Tesk::cSmartPtr;
using Tesk::cTaskManager;

namespace
{

struct Counter : Tesk::cSmartPtrBase
{
    std::atomic<int>* hits;
    explicit Counter(std::atomic<int>* h) : hits(h) {}
    void hit() { ++*hits; }
    void tick(float) { ++*hits; }
};

// Work for one worker task: fires an event whose listeners' owners are dropped on that worker.
struct FireJob
{
    Tesk::cEvent<FastDelegate0<void>> event;
    std::vector<cSmartPtr<Counter>> owners;
    void run()
    {
        event.fire();
        owners.clear(); // the last references go on the worker
        event.fire();
    }
};

// Work that touches a queue off the main thread: logged, and done all the same.
struct QueueJob
{
    Tesk::cEventQueue* queue;
    Counter* target;
    void run()
    {
        queue->addEvent(FastDelegate1<float>(target, &Counter::tick), target, 0, 0.0f);
        queue->update(0.1f);
    }
};

} // namespace

TEST(EventsFromWorkers, EventsFiredAndOwnersDroppedInWorkerTasks)
{
    cTaskManager tm(3);
    constexpr int kJobs = 8, kOwners = 16;
    std::atomic<int> hits{0};
    std::vector<FireJob> jobs(kJobs);
    for (FireJob& job : jobs)
    {
        for (int i = 0; i < kOwners; ++i)
        {
            job.owners.emplace_back(new Counter(&hits));
            job.event.addListener(FastDelegate0<void>(job.owners.back().get(), &Counter::hit), job.owners.back().get());
        }
    }
    // Weak handles the main thread keeps while the owners die on the workers.
    std::vector<Tesk::cWeakPtr<Counter>> watchers;
    for (FireJob& job : jobs)
        for (auto& owner : job.owners)
            watchers.emplace_back(owner.get());

    Tesk::tWorkHandle group = tm.addWorkItem({}, 0, 0);
    for (FireJob& job : jobs)
        tm.finishWorkItem(tm.addWorkItem(FastDelegate0<void>(&job, &FireJob::run), group, 0));
    tm.finishWorkItem(group);
    tm.wait(group);

    EXPECT_EQ(hits.load(), kJobs * kOwners) << "the second fire of each job found only dead owners";
    for (auto& w : watchers)
        EXPECT_FALSE(w.isValid());
}

TEST(EventsFromWorkers, QueueUsedOffTheMainThreadLogsAndRuns)
{
    cTaskManager tm(1);
    testing_support::LogCapture log;
    std::atomic<int> hits{0};
    cSmartPtr<Counter> target(new Counter(&hits));
    Tesk::cEventQueue queue;
    QueueJob job{&queue, target.get()};

    // Spin instead of waiting, so that the worker, not this thread, runs the job.
    Tesk::tWorkHandle item = tm.addWorkItem(FastDelegate0<void>(&job, &QueueJob::run), 0, 0);
    tm.finishWorkItem(item);
    while (tm.isLive(item))
        std::this_thread::yield();

    EXPECT_EQ(hits.load(), 1);
    EXPECT_EQ(log.count("cEventQueue can be called only on main thread"), 2u);
    log.clear();
    queue.update(0.1f);
    EXPECT_EQ(hits.load(), 2);
    EXPECT_TRUE(log.empty()) << "no complaint on the main thread";
}
