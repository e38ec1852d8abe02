/*
 * Runs frame tasks and world physics on worker threads, with short sleeps so that a missing wait
 * shows up as a wrong count or an unset flag. Atomics carry the results between threads.
 */
#include "engine/root/cGameWorld.h"
#include "engine/root/tests/RootTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Tesk;

namespace
{

struct Work : cWeakPtrBase
{
    std::atomic<int> phase0Done{0};
    std::atomic<int> phase1SawAllPhase0{0};
    std::atomic<int> phase1Runs{0};
    void phase0()
    {
        // The delay gives a phase 1 task that starts too early time to see fewer than 4 finished.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        phase0Done.fetch_add(1);
    }
    void phase1()
    {
        if (phase0Done.load() == 4)
            phase1SawAllPhase0.fetch_add(1);
        phase1Runs.fetch_add(1);
    }
};

TEST(FrameTasksThreadedTest, PhaseOneStartsAfterPhaseZeroAndIsJoinedAtTheNextFrame)
{
    root_test::EngineFixture f(true);
    Work work;
    for (int frame = 0; frame < 20; ++frame)
    {
        // Phase 1 tasks of the previous frame may still be running; resetting phase0Done before
        // they end would spoil their check.
        f.engine->waitForFrameTasks();
        EXPECT_EQ(work.phase1Runs.load(), frame * 2);
        work.phase0Done = 0;
        // Phase 1 is added before phase 0, so the phase number, not the order of adding, must
        // decide what runs first.
        for (int i = 0; i < 2; ++i)
            f.engine->addFrameTask(1, &work, fastdelegate::MakeDelegate(&work, &Work::phase1));
        for (int i = 0; i < 4; ++i)
            f.engine->addFrameTask(0, &work, fastdelegate::MakeDelegate(&work, &Work::phase0));
        f.engine->update(0.016f);
        EXPECT_EQ(work.phase0Done.load(), 4) << "phase 0 is joined before the GUI renders";
    }
    f.engine->waitForFrameTasks();
    EXPECT_EQ(work.phase1Runs.load(), 40);
    EXPECT_EQ(work.phase1SawAllPhase0.load(), 40);
}

struct SlowActor : cActor
{
    std::atomic<bool>* finished;
    void postPhysicsUpdate(float) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished->store(true);
    }
};

TEST(FrameTasksThreadedTest, AWorldDestroyedWhileItsPhysicsStepRunsWaitsForIt)
{
    root_test::EngineFixture f(true);
    std::atomic<bool> finished{false};
    auto* world = new cGameWorld(false, false, true);
    auto* actor = new SlowActor();
    actor->finished = &finished;
    world->addActor(actor);
    world->update(0.02f);
    f.engine->update(0.0f); // starts the physics step on a worker
    // The step may still be sleeping in postPhysicsUpdate, which uses the actor and the flag, so
    // the destructor has to wait for it.
    delete world;
    EXPECT_TRUE(finished.load());
    f.engine->waitForFrameTasks();
}

} // namespace
