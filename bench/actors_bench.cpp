// Path finding of the farm's walkers: 20 walkers each search a path across the full 32 x 32 grid
// in one frame, on a map with a barn, fences and reserved cells like the farm's. The goal is under
// 0.2 ms for the 20 searches, so the farm can let every character choose its walk on one frame.
#include "engine/core/cSmartPtr.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/cActorBaseAI.h"
#include "game/actors/tests/FarmTestWorld.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

// The farm's walk map in miniature: a barn block, two fences with gaps, a pond and reserved spots.
const std::vector<std::string> kFarmMap = {
    "................................", "................................", "..######........................",
    "..######.......RR...............", "..######.......RR...............", "..######........................",
    "..............##########.#######", "................................", "....#...........................",
    "....#.........~~~~~.............", "....#.........~~~~~.............", "....#.........~~~~~.............",
    "....#...........................", "....#......................R....", "....######.#######..............",
    "................................", "................................", ".......R........................",
    "................................", "...........#############........", "...........#...........#........",
    "...........#...........#........", "...........#....RR.....#........", "...........#...........#........",
    "...........#####.#######........", "................................", "................................",
    "....................######......", "................................", "................................",
    "................................", "................................"};

void BM_PathFindTwentyWalkers(benchmark::State& state)
{
    if (!testing_support::GlContext::get().ok())
    {
        state.SkipWithError("no GL context");
        return;
    }
    testing_support::TempDir data, user;
    Tesk::sEngineSetup setup;
    setup.dataFolder = data.path();
    setup.userFolder = user.path();
    auto engine = std::make_unique<Tesk::cGameEngine>(false, setup);
    std::vector<std::unique_ptr<Tesk::cRenderResource>> models;
    actors_test::buildStackedModel(models, "walker.h3d", {"box"}, 1.0f);
    {
        actors_test::cFarmTestWorld world;
        std::vector<std::string> rows = kFarmMap;
        for (std::string& row : rows)
            for (char& c : row)
                c = (c == '~') ? '#' : c;
        world.setMap(rows);

        srand(2024);
        std::vector<Tesk::cSmartPtr<cActorBaseAI>> walkers;
        std::vector<cActorBaseAI::sPathCell> targets;
        for (int i = 0; i < 20; ++i)
        {
            Tesk::cSmartPtr<cActorBaseAI> w(new cActorBaseAI(cActorBaseAI::eAIMode::Animal));
            w->setRenderModelFilename("walker.h3d");
            world.addActor(w.get());
            // Start near one corner, walk to the far side: searches over the whole grid.
            w->setCell(float(i % 4), float(30 - i / 4));
            w->setHome(-1, -1, 8, 8);
            walkers.push_back(w);
            targets.push_back({float(31 - i % 5), float(i % 6)});
        }
        size_t cells = 0;
        for (auto _ : state)
        {
            for (size_t i = 0; i < walkers.size(); ++i)
            {
                walkers[i]->findPath(targets[i].x, targets[i].y);
                cells += walkers[i]->getPath().size();
            }
            benchmark::DoNotOptimize(cells);
        }
        state.counters["path_cells_per_frame"] = double(cells) / double(state.iterations());
    }
    models.clear();
    engine.reset();
}
BENCHMARK(BM_PathFindTwentyWalkers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
