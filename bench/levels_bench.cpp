// Loading and building the longest track of the game (levels/tracks/level12.lvl, 3000 units) the
// way a race does: the level file read, the environment applied, the heightmap component in race
// mode building its collision strip, road chunks, background and voxel-ground face lists, and the
// first four segments shown. The goal is under 250 ms, so a race starts behind its loading window
// without a visible stall. Each case also reports the build alone (without reading the file).
#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "testing/GlContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

const char* const kLongestTrack = "levels/tracks/level12.lvl";

// The services a race stands on, over the build's data folder, made once.
bool services()
{
    static const bool ok = [] {
        if (!testing_support::GlContext::get().ok())
            return false;
        Tesk::cTaskManager::registerMainThread();
        new Tesk::cFileManager(LEVELS_BENCH_DATA_DIR, 0u, "");
        auto* root = new Tesk::cRenderRoot();
        root->addEngineResourceFolders();
        new cVoxelDesc();
        new cLevelLibrary("levels/project.json");
        cThemeTable::get();
        Tesk::cGameWorld::registerEngineClasses();
        cLevelComponent::registerClass();
        cLevelComponent_Heightmap::registerClass();
        return true;
    }();
    return ok;
}

void BM_LoadAndBuildLongestTrack(benchmark::State& state)
{
    if (!services())
    {
        state.SkipWithError("no GL context");
        return;
    }
    double buildMs = 0.0;
    size_t segments = 0, roadChunks = 0;
    for (auto _ : state)
    {
        Tesk::cGameWorld world(false, false, true);
        cLevel level(&world);
        if (!level.load(kLongestTrack))
        {
            state.SkipWithError("the track did not load");
            return;
        }
        const auto buildStart = std::chrono::steady_clock::now();
        level.applyEnvironment();
        auto* ground = static_cast<cLevelComponent_Heightmap*>(level.findComponent(cLevelComponent_Heightmap::sClass));
        ground->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
        for (const auto& component : level.getComponents())
            component->build();
        for (uint32_t i = 0; i < 4; ++i)
            ground->showVoxelGround(i);
        buildMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart).count();
        segments = ground->getSegmentCount();
        roadChunks = ground->getRoadMeshCount();
        state.PauseTiming();
        level.unload(true);
        state.ResumeTiming();
    }
    state.counters["build_ms"] = buildMs / double(state.iterations());
    state.counters["segments"] = double(segments);
    state.counters["road_chunks"] = double(roadChunks);
}
BENCHMARK(BM_LoadAndBuildLongestTrack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
