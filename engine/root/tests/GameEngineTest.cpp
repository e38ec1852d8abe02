/*
 * Pins down the lifetime of the engine's services and the order of work within one frame. Small
 * probes hang on the state manager, the event queues, the main-thread callbacks, the frame tasks
 * and the GUI renderer, and each appends its name to a shared trace. A test clears the trace, runs
 * an update, waits for the frame tasks and compares the result with the expected sequence. Other
 * tests cover frame tasks that do not run, calls posted to the late queue and the file monitor's
 * listeners.
 */
#include "engine/core/cFileManager.h"
#include "engine/core/cMemory.h"
#include "engine/core/cTimer.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRendererGLES20.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/tests/RootTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tesk;

namespace
{

// Appended to without a lock, so tracing steps must not overlap. Phase 1 can run alongside the GUI
// render, and its probe is used only where the target is already dead.
std::vector<std::string> gTrace;

struct TraceState : IBaseState
{
    void enter(const char* previous, const char*) override { gTrace.push_back(std::string("enter from ") + previous); }
    void update(float) override { gTrace.push_back("states"); }
    void leave(const char* next) override { gTrace.push_back(std::string("leave to ") + next); }
};

// Overrides beginFrame without calling the base, so the entry marks the moment at which the GUI
// would start drawing.
struct TraceRenderer : cGuiRendererGLES20
{
    void beginFrame(int, int, int, int, float, float) override { gTrace.push_back("gui render"); }
};

// The weak-pointer base lets queues and frame tasks notice that their target has been deleted.
struct Tracer : cWeakPtrBase
{
    void gui(float) { gTrace.push_back("gui queue"); }
    void main(float) { gTrace.push_back("main queue"); }
    void late(float) { gTrace.push_back("late queue"); }
    void callback() { gTrace.push_back("main-thread callback"); }
    void task0() { gTrace.push_back("task phase 0"); }
    void task1() { gTrace.push_back("task phase 1"); }
};

TEST(GameEngineTest, ServicesAreCreatedInOrderAndDestroyedInReverse)
{
    // Outlives the block below, so it records the creation of the services as well as their
    // destruction.
    testing_support::LogCapture log;
    {
        root_test::EngineFixture f;
        EXPECT_NE(cSingleton<cGameEngine>::mSingleton, nullptr);
        EXPECT_NE(cSingleton<cMemory>::mSingleton, nullptr);
        EXPECT_NE(cSingleton<cFileManager>::mSingleton, nullptr);
        EXPECT_NE(cSingleton<cAudioEngine>::mSingleton, nullptr);
        cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->getResourceFolder(eGuiResourceType::Material), "engine/gui-gles20/");
        EXPECT_NE(gui->getRenderer(), nullptr);
        auto* loader = dynamic_cast<cGuiResourceLoader_cFile*>(gui->getResourceLoader());
        ASSERT_NE(loader, nullptr);
        EXPECT_FALSE(loader->isHighResolution());
        EXPECT_EQ(f.engine->getFileMonitor()->getListenerCount(), 2u);
        cRenderRoot* renderRoot = cSingleton<cRenderRoot>::mSingleton;
        ASSERT_NE(renderRoot, nullptr);
        using tFolders = std::vector<std::string>;
        EXPECT_EQ(renderRoot->getResourceFolders(H3DResTypes::Texture), tFolders{"engine/textures/"});
        EXPECT_EQ(renderRoot->getResourceFolders(H3DResTypes::Code), tFolders{"engine/horde3d/shaders/"});
        EXPECT_EQ(renderRoot->getResourceFolders(H3DResTypes::Shader), tFolders{"engine/horde3d/shaders/"});
        EXPECT_EQ(renderRoot->getResourceFolders(H3DResTypes::Material), tFolders{"engine/horde3d/materials/"});
        EXPECT_EQ(renderRoot->getResourceFolders(H3DResTypes::Pipeline), tFolders{"engine/horde3d/pipelines/"});
        EXPECT_TRUE(renderRoot->getResourceFolders(H3DResTypes::Model).empty());
    }
    // Compared only after the fixture has gone, so the expected list includes the shutdown half.
    EXPECT_EQ(root_test::serviceLog(log), root_test::expectedServiceLog());
    EXPECT_EQ(cSingleton<cGameEngine>::mSingleton, nullptr);
    EXPECT_EQ(cSingleton<cGuiManager>::mSingleton, nullptr);
    EXPECT_EQ(cSingleton<cTimer>::mSingleton, nullptr);
    EXPECT_EQ(cSingleton<cRenderRoot>::mSingleton, nullptr);
    EXPECT_NE(cSingleton<cMemory>::mSingleton, nullptr) << "the memory service is never deleted";
}

// Hooks a probe into each stage in an order different from the expected one, so the trace shows
// the engine's order and not that of registration.
TEST(GameEngineTest, OneFrameRunsItsPartsInTheFixedOrder)
{
    gTrace.clear();
    root_test::EngineFixture f;
    cGameEngine& engine = *f.engine;
    TraceState state;
    Tracer tracer;
    // No state is requested anywhere, yet the first update enters the one registered under this
    // name.
    ASSERT_TRUE(engine.getStateManager().registerState("splash", &state));
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    gui->setRenderer(new TraceRenderer());
    // With a delay of 0 the event is already due in the first update.
    gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(&tracer, &Tracer::gui), &tracer, 0, 0.0f);
    engine.getMainQueue().addEvent(fastdelegate::MakeDelegate(&tracer, &Tracer::main), &tracer, 0, 0.0f);
    engine.getLateQueue().addEvent(fastdelegate::MakeDelegate(&tracer, &Tracer::late), &tracer, 0, 0.0f);
    cTaskManager::addMainThreadCallback(fastdelegate::MakeDelegate(&tracer, &Tracer::callback));
    engine.addFrameTask(0, &tracer, fastdelegate::MakeDelegate(&tracer, &Tracer::task0));

    engine.update(0.016f);
    // The trace may be read only after this wait, as a frame task could still be running before
    // it.
    engine.waitForFrameTasks();
    EXPECT_FLOAT_EQ(engine.getFrameTime(), 0.016f);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"enter from invalid state", "states", "gui queue", "main queue",
                                                "main-thread callback", "task phase 0", "gui render", "late queue"}));
    EXPECT_EQ(engine.getFrameTaskCount(), 0u) << "tasks run once";

    // Leaving at shutdown.
    gTrace.clear();
    // State and tracer are declared after the fixture and would be destroyed before it. Ending the
    // engine here lets the leave call reach a state that still exists.
    f.engine.reset();
    EXPECT_EQ(gTrace, (std::vector<std::string>{"leave to invalid state"}));
}

// With parallel tasks off, a frame leaves added tasks in the list and makes no task group, so the
// group stays 0 and the wait returns at once.
TEST(GameEngineTest, WithoutParallelTasksFrameTasksNeitherRunNorGo)
{
    gTrace.clear();
    root_test::EngineFixture f(false);
    Tracer tracer;
    f.engine->addFrameTask(0, &tracer, fastdelegate::MakeDelegate(&tracer, &Tracer::task0));
    f.engine->update(0.016f);
    f.engine->waitForFrameTasks();
    EXPECT_TRUE(gTrace.empty());
    EXPECT_EQ(f.engine->getFrameTaskCount(), 1u);
    EXPECT_EQ(f.engine->getRunningGroup(), 0u);
}

TEST(GameEngineTest, ATaskWhoseTargetDiedIsSkipped)
{
    gTrace.clear();
    root_test::EngineFixture f;
    // On the heap so that it can die between the registration of its tasks and the frame that
    // would run them.
    auto* tracer = new Tracer();
    f.engine->addFrameTask(0, tracer, fastdelegate::MakeDelegate(tracer, &Tracer::task0));
    f.engine->addFrameTask(1, tracer, fastdelegate::MakeDelegate(tracer, &Tracer::task1));
    delete tracer;
    f.engine->update(0.016f);
    f.engine->waitForFrameTasks();
    EXPECT_TRUE(gTrace.empty());
    // Without tasks the groups are still made; the next wait returns.
    EXPECT_NE(f.engine->getRunningGroup(), 0u);
    f.engine->update(0.016f);
    f.engine->waitForFrameTasks();
}

TEST(GameEngineTest, PostedCallsRunFromTheLateQueueWhenDue)
{
    // Needs the weak-pointer base, as the queue is given a call on this object.
    struct Receiver : cWeakPtrBase
    {
        int value = 0;
        void late(float, cSmartPtrBase* param)
        {
            // The cast is unchecked: the parameter type must be the one posted, here an int.
            value = static_cast<cEventParam<int>*>(param)->getValue();
            gTrace.push_back("posted call");
        }
    } receiver;
    // Static because the lambda below must not capture: only then does the unary plus turn it into
    // a plain function pointer.
    static int plainCalls;
    plainCalls = 0;
    auto plain = +[](float, cSmartPtrBase* param) {
        EXPECT_EQ(param, nullptr);
        ++plainCalls;
    };
    // Posting is refused while no engine exists; this also shows that the previous test left none
    // behind.
    EXPECT_FALSE(postFunctionToLateQueue(plain, eEventFlags::OneShot, 0.0f)) << "no engine root";

    gTrace.clear();
    root_test::EngineFixture f;
    cSingleton<cGuiManager>::mSingleton->setRenderer(new TraceRenderer());
    EXPECT_TRUE(postToLateQueue(fastdelegate::MakeDelegate(&receiver, &Receiver::late), eEventFlags::OneShot,
                                new cEventParam<int>(7), 0.0f));
    EXPECT_TRUE(postFunctionToLateQueue(plain, eEventFlags::OneShot, 0.02f));
    f.engine->update(0.016f);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"gui render", "posted call"})) << "after the GUI has drawn";
    EXPECT_EQ(receiver.value, 7);
    EXPECT_EQ(plainCalls, 0) << "0.016 s is not yet past its 0.02 s";
    f.engine->update(0.016f);
    f.engine->update(0.016f);
    // The times add up to 0.016, 0.032 and 0.048 s, so the call becomes due in the second frame
    // and does not repeat in the third.
    EXPECT_EQ(plainCalls, 1);
    // Three GUI renders and one posted call.
    EXPECT_EQ(gTrace.size(), 4u) << "the one-shot call ran once";
}

// Delegates are equal when both object and method match. The second removal of a therefore finds
// nothing and must leave b in place.
TEST(GameEngineTest, FileMonitorRemovesOneEqualListenerAndReportsNoChange)
{
    struct Listener
    {
        void a(const char*) {}
        void b(const char*) {}
    } l;
    cFileMonitor monitor("./");
    monitor.addListener(fastdelegate::MakeDelegate(&l, &Listener::a));
    monitor.addListener(fastdelegate::MakeDelegate(&l, &Listener::b));
    monitor.removeListener(fastdelegate::MakeDelegate(&l, &Listener::a));
    monitor.removeListener(fastdelegate::MakeDelegate(&l, &Listener::a));
    EXPECT_EQ(monitor.getListenerCount(), 1u);
    EXPECT_EQ(monitor.poll(), 0);
}

} // namespace
