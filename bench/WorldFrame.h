#pragma once

#include "bench/FrameTiming.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/gui/cWidget.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderRoot.h"
#include "testing/GlContext.h"
#include "testing/OffscreenTarget.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The screen of a game world's benchmark at a graphics level: the render root's and the GUI's size
// (160 DPI), the level's shader preamble and the GUI's default material.
inline void setUpBenchScreen(int level, int width, int height)
{
    Tesk::cRenderRoot* render = cSingleton<Tesk::cRenderRoot>::mSingleton;
    render->setScreenSize(width, height);
    const char* defines = Tesk::kGraphicsLevels[level].shaderDefines;
    render->setShaderPreambles(defines, defines, "");
    cSingleton<Tesk::cGuiManager>::mSingleton->setScreenSize({float(width), float(height)}, nullptr, 160);
    Tesk::cWidget::setDefaultMaterialFilename("default.gmt");
}

// The offscreen screen a world's benchmark draws into and its run at the level asked for (made anew
// when the level changes, `Run(level)`); false, with the benchmark skipped, without a GL context or
// a render target of that size.
template <class Run>
bool prepareLevelRun(benchmark::State& state, std::unique_ptr<testing_support::OffscreenTarget>& screen,
                     std::unique_ptr<Run>& run, int level, int width, int height)
{
    if (!testing_support::GlContext::get().ok())
    {
        state.SkipWithError("no GL context");
        return false;
    }
    if (!screen)
        screen = std::make_unique<testing_support::OffscreenTarget>(width, height);
    if (!screen->complete())
    {
        state.SkipWithError("no render target of the screen's size");
        return false;
    }
    if (!run || run->level() != level)
    {
        run.reset();
        run = std::make_unique<Run>(level);
    }
    return true;
}

// What the frames of a game world cost, summed over a benchmark's iterations (milliseconds): the
// world's update and the GUI's update on the main thread's CPU clock, the render root's end of frame
// with the GUI render (the 3D view included) up to the last GL call, the whole frame until GL has
// finished (wall clock) and the CPU time of every thread of the process over the frame.
struct sWorldFrameCosts
{
    double update = 0;
    double gui = 0;
    double submit = 0;
    double frame = 0;
    double process = 0;

    // One frame of dt seconds as the application steps it: updateWorld(dt), the GUI, the render.
    template <class Update> void time(Update&& updateWorld, float dt)
    {
        Tesk::cGuiManager* guiManager = cSingleton<Tesk::cGuiManager>::mSingleton;
        Tesk::cRenderRoot* render = cSingleton<Tesk::cRenderRoot>::mSingleton;
        const double wall0 = wallMs();
        const double all0 = processCpuMs();
        const double cpu0 = threadCpuMs();
        updateWorld(dt);
        const double cpu1 = threadCpuMs();
        guiManager->update(dt);
        const double cpu2 = threadCpuMs();
        render->update();
        guiManager->render();
        const double cpu3 = threadCpuMs();
        glFinish();
        frame += wallMs() - wall0;
        process += processCpuMs() - all0;
        update += cpu1 - cpu0;
        gui += cpu2 - cpu1;
        submit += cpu3 - cpu2;
    }

    // The counters per frame (update_ms, gui_ms, game_ms, render_submit_ms, frame_ms, cpu_ms) with the
    // renderer's draw batches, triangles and light passes since they were last read.
    void report(benchmark::State& state) const
    {
        const double n = double(state.iterations());
        state.counters["update_ms"] = update / n;
        state.counters["gui_ms"] = gui / n;
        state.counters["game_ms"] = (update + gui) / n;
        state.counters["render_submit_ms"] = submit / n;
        state.counters["frame_ms"] = frame / n;
        state.counters["cpu_ms"] = process / n;
        state.counters["batches"] = h3dGetStat(H3DStats::BatchCount, true) / n;
        state.counters["triangles"] = h3dGetStat(H3DStats::TriCount, true) / n;
        state.counters["light_passes"] = h3dGetStat(H3DStats::LightPassCount, true) / n;
    }
};

// The screen as a PNG (the benchmarks' --screenshots=DIR).
inline void writeScreenshot(const std::string& file, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    testing_support::writePng(file, width, height, pixels);
}
