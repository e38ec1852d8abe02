/*
 * Builds the engine services, runs one frame across them and takes them down again. Services are
 * reached through their singletons, which update tests for null before each use. Work flows from
 * the game states through the GUI, audio and render updates and the queues to the frame tasks, the
 * GUI's rendering and the late queue. Tasks of phase 1 may still run when update returns, so
 * waitForFrameTasks must be called before game code touches their data again.
 */
#include "engine/root/cGameEngine.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cMemory.h"
#include "engine/core/cTimer.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRendererGLES20.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameWorld.h"

namespace Tesk
{

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

template <class T> void deleteService(const char* name)
{
    if (T* s = cSingleton<T>::mSingleton)
    {
        delete s;
        logMessage(kLogInfo, "Engine: deleted %s", name);
    }
}
} // namespace

cGameEngine::cGameEngine(bool parallelTasks, const sEngineSetup& setup)
{
    cSingleton<cGameEngine>::mSingleton = this;
    mFlags = parallelTasks ? kFlagParallelTasks : 0;

    auto* tasks = new cTaskManager(-1);
    logMessage(kLogInfo, "Engine: created cTaskManager (%d workers)", tasks->getWorkerCount());
    // An instance that already exists is kept, and the destructor does not delete this service.
    if (!service<cMemory>())
        new cMemory();
    logMessage(kLogInfo, "Engine: created cMemory");
    new cLogger();
    logMessage(kLogInfo, "Engine: created cLogger");
    new cTimer();
    logMessage(kLogInfo, "Engine: created cTimer");
    new cFileManager(setup.dataFolder, setup.packageKey, setup.userFolder);
    logMessage(kLogInfo, "Engine: created cFileManager (data folder '%s')", setup.dataFolder.c_str());

    auto* renderRoot = new cRenderRoot();
    logMessage(kLogInfo, "Engine: created cRenderRoot");

    new cPhysicsMeshManager();
    logMessage(kLogInfo, "Engine: created cPhysicsMeshManager");
    // The registration runs once per process, so creating a second engine does not register the
    // classes again.
    cGameWorld::registerEngineClasses();

    auto* gui = new cGuiManager();
    logMessage(kLogInfo, "Engine: created cGuiManager");
    renderRoot->addEngineResourceFolders();
    gui->setResourceFolder(eGuiResourceType::Material, "engine/gui-gles20/");
    gui->setRenderer(new cGuiRendererGLES20());
    gui->setResourceLoader(new cGuiResourceLoader_cFile(false));

    // Reads its sounds and music through the file manager created above.
    new cAudioEngine();
    logMessage(kLogInfo, "Engine: created cAudioEngine");

    mFileMonitor = std::make_unique<cFileMonitor>("./");
    mFileMonitor->addListener(fastdelegate::MakeDelegate(gui, &cGuiManager::onFileChanged));
    mFileMonitor->addListener(fastdelegate::MakeDelegate(renderRoot, &cRenderRoot::onFileChanged));

    mStates.open();
}

cGameEngine::~cGameEngine()
{
    // Nothing may still run on a worker once the services start to go.
    waitForFrameTasks();
    // States leave while the services are still there, since their leaving code may use them.
    mStates.shutdown();
    // The monitor's listeners hold bare pointers to the GUI manager and the render root, so it
    // goes before both.
    mFileMonitor.reset();
    // The audio engine reads through the file manager and so has to go before it.
    deleteService<cAudioEngine>("cAudioEngine");
    deleteService<cGuiManager>("cGuiManager");
    deleteService<cRenderRoot>("cRenderRoot");
    deleteService<cPhysicsMeshManager>("cPhysicsMeshManager");
    deleteService<cFileManager>("cFileManager");
    deleteService<cTimer>("cTimer");
    deleteService<cLogger>("cLogger");
    deleteService<cTaskManager>("cTaskManager");
    // Tasks that were registered but never started are dropped without running.
    mFrameTasks.clear();
    cSingleton<cGameEngine>::mSingleton = nullptr;
}

void cGameEngine::addFrameTask(int32_t phase, cWeakPtrBase* target, const fastdelegate::FastDelegate0<void>& work)
{
    sFrameTask task;
    task.phase = phase;
    // The target is held weakly: registering a task does not keep its object alive.
    task.target = target;
    task.work = work;
    mFrameTasks.push_back(std::move(task));
}

void cGameEngine::waitForFrameTasks()
{
    if (!isParallelTasks())
        return;
    if (cTaskManager* tasks = service<cTaskManager>())
        tasks->wait(mRunningGroup);
}

void cGameEngine::startFrameTasks()
{
    cTaskManager* tasks = service<cTaskManager>();
    if (!tasks)
        return;
    // Two empty items serve as groups: tasks of phase 0 join the first, the others join the
    // second. The first is finished only after the loop, so that it can't complete while tasks are
    // still being added.
    const tWorkHandle frame = tasks->addWorkItem(fastdelegate::FastDelegate0<void>(), 0, 0);
    const tWorkHandle overlapping = tasks->addWorkItem(fastdelegate::FastDelegate0<void>(), 0, frame);
    tasks->finishWorkItem(overlapping);
    // Kept so that waitForFrameTasks can join this group later. A world's physics step, registered
    // with phase 1, ends up here.
    mRunningGroup = overlapping;
    for (const sFrameTask& task : mFrameTasks)
    {
        // The delegate holds a bare object pointer, so calling it after the target died would use
        // freed memory.
        if (!task.target.isValid())
            continue;
        const tWorkHandle item = tasks->addWorkItem(task.work, task.phase == 0 ? frame : overlapping, 0);
        tasks->finishWorkItem(item);
    }
    mFrameTasks.clear();
    tasks->finishWorkItem(frame);
    // Only the phase 0 group is joined here; phase 1 goes on while the GUI renders.
    tasks->wait(frame);
}

void cGameEngine::update(float dt)
{
    mFrameTime = dt;
    mFileMonitor->poll();
    mStates.update(dt);
    cGuiManager* gui = service<cGuiManager>();
    if (gui)
        gui->update(dt);
    if (cAudioEngine* audio = service<cAudioEngine>())
        audio->update();
    if (cRenderRoot* renderRoot = service<cRenderRoot>())
        renderRoot->update();
    mMainQueue.update(dt);
    cTaskManager::runMainThreadCallbacks();
    // Without parallel tasks a world steps its physics inside its own update and registers nothing
    // here.
    if (isParallelTasks())
        startFrameTasks();
    // Looked up again because the queue and the callbacks run since the first lookup could have
    // changed the service.
    if ((gui = service<cGuiManager>()))
        gui->render();
    mLateQueue.update(dt);
}

bool postToLateQueue(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call, int32_t flags,
                     cSmartPtrBase* param, float delay)
{
    cGameEngine* engine = cSingleton<cGameEngine>::mSingleton;
    if (!engine)
        return false;
    engine->getLateQueue().addParamEvent(call, flags, param, delay);
    return true;
}

bool postFunctionToLateQueue(void (*function)(float, cSmartPtrBase*), int32_t flags, float delay)
{
    // The function receives null as its second argument.
    return postToLateQueue(fastdelegate::FastDelegate2<float, cSmartPtrBase*>(function), flags, nullptr, delay);
}

} // namespace Tesk
