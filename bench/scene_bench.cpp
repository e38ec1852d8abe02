// Frame time of the engine's sample scene (a cube, blocks and a lamp on a plane under a
// directional light) at each graphics level, drawn at 960 x 640 into a render target on llvmpipe:
// level 0 forward, level 1 forward with bloom, level 2 forward with a shadow map and bloom. The
// main thread's CPU time inside the render is the renderer's share (with the driver's command
// recording); the rest of the frame is the driver's rasteriser threads. Levels 1 and 2 also report
// their frame time over level 0's (measured first in the same run), which should stay below 2.5.
#include "bench/FrameTiming.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderSampleScene.h"
#include "testing/GlContext.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>
#include <memory>

using namespace Tesk;

namespace
{

const int Width = 960;
const int Height = 640;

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

void BM_SampleSceneFrame(benchmark::State& state)
{
    cRenderRoot* root = renderRoot();
    if (root == nullptr)
    {
        state.SkipWithError("no GL context");
        return;
    }
    const sGraphicsLevel& level = kGraphicsLevels[state.range(0)];
    // Shaders compile with the preambles of their first use: start each level afresh.
    h3dPurgeUnusedResources(0);
    root->setShaderPreambles(level.shaderDefines, level.shaderDefines, "");
    cSmartPtr<cRenderWorld> world(new cRenderWorld());
    auto scene = std::make_unique<cRenderSampleScene>(world.get(), level.pipelineName);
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
        timeGlFrame([&] { scene->getCamera().render(); }, cpuMs, frameMs);
    }
    const double frames = double(state.iterations());
    static double levelZeroMs = 0;
    if (state.range(0) == 0)
        levelZeroMs = frameMs / frames;
    else if (levelZeroMs > 0)
        state.counters["vs_level0"] = frameMs / frames / levelZeroMs;
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["renderer_cpu_ms"] = cpuMs / frames;
    state.counters["gl_ms"] = (frameMs - cpuMs) / frames;
    state.counters["renderer_share"] = frameMs > 0 ? cpuMs / frameMs : 0;
    state.SetLabel(level.pipelineName);
    scene.reset();
    world = nullptr;
}
BENCHMARK(BM_SampleSceneFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Adds the main thread's CPU time of the render and the frame's time until GL has finished.
void timedRender(cRenderNodeCamera& camera, double& cpuMs, double& frameMs)
{
    timeGlFrame([&] { camera.render(); }, cpuMs, frameMs);
}

void BM_EffectsFrame(benchmark::State& state)
{
    cRenderRoot* root = renderRoot();
    if (root == nullptr)
    {
        state.SkipWithError("no GL context");
        return;
    }
    h3dPurgeUnusedResources(0);
    root->setShaderPreambles("", "", "");
    cSmartPtr<cRenderWorld> world(new cRenderWorld());
    auto scene = std::make_unique<cRenderSampleScene>(world.get(), kGraphicsLevels[0].pipelineName);
    cRenderResourceTexture target("bench_effects_frame", Width, Height, 0x20 | 0x200);
    if (!scene->isValid() || target.getHandle() == 0)
    {
        state.SkipWithError("scene did not load");
        return;
    }
    scene->getCamera().setOutputTexture(&target);

    // Twenty effects on a ring around the cube, the continuous ones emitting, the one-shot ones
    // restarted when they have played out.
    const char* const files[] = {"smoke",      "dirtbrown",  "nitro",     "enginesmoke", "smoke_sahara",
                                 "dirtsahara", "smokewhite", "dirtwhite", "collide",     "carexplode"};
    cRenderResourceMaterial material("particle.material", 0);
    material.loadFromFile();
    std::vector<cRenderResourcePyro> effects;
    std::vector<std::unique_ptr<cRenderNodePyro>> nodes;
    for (int i = 0; i < 20; ++i)
    {
        const std::string file = std::string("particles/") + files[i % 10] + ".pyro";
        cRenderResourcePyro effect(file.c_str(), 0);
        effect.loadFromFile();
        if (!effect.isLoaded())
        {
            state.SkipWithError("an effect did not load");
            return;
        }
        nodes.push_back(std::make_unique<cRenderNodePyro>(world.get(), effect.getHandle(), "", material.getHandle()));
        const float a = float(i) * 0.314159f;
        nodes.back()->setTransform(3.5f * std::cos(a), 0.3f, 3.5f * std::sin(a), 0, 0, 0, 1, 1, 1);
        effects.push_back(effect);
    }
    root->update();
    const float dt = 1.0f / 60;
    // A one-shot effect that has played out starts again at its place.
    std::vector<bool> started(nodes.size(), false);
    auto advance = [&]() {
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i]->advance(dt);
            const bool active = nodes[i]->isActive();
            if (!started[i] || active)
            {
                started[i] = started[i] || active;
                continue;
            }
            const float* m = nullptr;
            nodes[i]->getTransformMatrices(&m, nullptr);
            const float x = m[12], z = m[14];
            nodes[i] = std::make_unique<cRenderNodePyro>(world.get(), effects[i].getHandle(), "", material.getHandle());
            nodes[i]->setTransform(x, 0.3f, z, 0, 0, 0, 1, 1, 1);
            started[i] = false;
        }
    };
    for (int i = 0; i < 90; ++i)
        advance();
    scene->getCamera().render(); // shaders compile on first use
    glFinish();

    double advanceMs = 0, cpuMs = 0, frameMs = 0, plainCpuMs = 0, plainFrameMs = 0;
    int showing = 0;
    for (auto _ : state)
    {
        const double cpuStart = threadCpuMs();
        advance();
        advanceMs += threadCpuMs() - cpuStart;
        for (const auto& node : nodes)
            showing += node->hasParticles() ? 1 : 0;

        timedRender(scene->getCamera(), cpuMs, frameMs);
        // The same frame with the effects hidden.
        for (const auto& node : nodes)
            node->setFlags(1, false);
        timedRender(scene->getCamera(), plainCpuMs, plainFrameMs);
        for (const auto& node : nodes)
            node->setFlags(0, false);
    }
    const double frames = double(state.iterations());
    state.counters["effects_showing"] = double(showing) / frames;
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["frame_without_ms"] = plainFrameMs / frames;
    state.counters["advance_ms"] = advanceMs / frames;
    state.counters["renderer_cpu_ms"] = cpuMs / frames;
    state.counters["particle_draw_cpu_ms"] = (cpuMs - plainCpuMs) / frames;
    // What the particles take of the renderer's own CPU time (simulation and drawing).
    const double particleCpu = advanceMs + cpuMs - plainCpuMs;
    state.counters["particle_share"] = cpuMs + advanceMs > 0 ? particleCpu / (cpuMs + advanceMs) : 0;
    nodes.clear();
    scene.reset();
    world = nullptr;
}
BENCHMARK(BM_EffectsFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
