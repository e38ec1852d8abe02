// Frame time of the engine's sample scene (a cube on a plane under a directional light) at each
// graphics level, drawn at 960 x 640 into a render target on llvmpipe: level 0 forward, level 1
// forward with bloom, level 2 forward with a shadow map and bloom. The main thread's CPU time
// inside the render is the renderer's share (with the driver's command recording); the rest of
// the frame is the driver's rasteriser threads.
#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderSampleScene.h"
#include "testing/GlContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

using namespace Tesk;

namespace
{

const int Width = 960;
const int Height = 640;

struct sLevel
{
    const char* pipeline;
    const char* defines;
};
const sLevel kLevels[3] = {
    {"forward.pipeline", ""},
    {"forward_bloom.pipeline", "#define _FLAG_COLORING_AND_VIGNETTE\n"},
    {"forward_shadow_bloom.pipeline", "#define _FLAG_SHADOWMAP\n#define _FLAG_COLORING_AND_VIGNETTE\n"},
};

// The engine's render root over the build's data folder, as the engine root sets it up.
cRenderRoot* renderRoot()
{
    static cRenderRoot* root = []() -> cRenderRoot* {
        if (!testing_support::GlContext::get().ok())
            return nullptr;
        cTaskManager::registerMainThread();
        new cFileManager(SCENE_BENCH_DATA_DIR, 0u, "");
        auto* r = new cRenderRoot();
        r->addEngineResourceFolders();
        r->setScreenSize(Width, Height);
        return r;
    }();
    return root;
}

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

void BM_SampleSceneFrame(benchmark::State& state)
{
    cRenderRoot* root = renderRoot();
    if (root == nullptr)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const sLevel& level = kLevels[state.range(0)];
    // Shaders compile with the preambles of their first use: start each level afresh.
    h3dPurgeUnusedResources(0);
    root->setShaderPreambles(level.defines, level.defines, "");
    cSmartPtr<cRenderWorld> world(new cRenderWorld());
    auto scene = std::make_unique<cRenderSampleScene>(world.get(), level.pipeline);
    cRenderResourceTexture target("bench_frame", Width, Height, 0x20 | 0x200);
    if (!scene->isValid() || target.getHandle() == 0)
    {
        state.SkipWithError("scene did not load");
        return;
    }
    scene->getCamera().setOutputTexture(&target);
    scene->getCamera().render(); // shaders compile on first use
    glFinish();

    double cpuMs = 0, frameMs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        scene->getCamera().render();
        cpuMs += threadCpuMs() - cpuStart;
        glFinish();
        frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = double(state.iterations());
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["renderer_cpu_ms"] = cpuMs / frames;
    state.counters["gl_ms"] = (frameMs - cpuMs) / frames;
    state.counters["renderer_share"] = frameMs > 0 ? cpuMs / frameMs : 0;
    state.SetLabel(level.pipeline);
    scene.reset();
    world = nullptr;
}
BENCHMARK(BM_SampleSceneFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
