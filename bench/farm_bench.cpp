// The farm hub's overview at graphics levels 0, 1 and 2, drawn at 960 x 640 on the offscreen context
// (llvmpipe) as the menu shows it: the farm world with the player's car on its spot and the avatar,
// the camera turning slowly (an arrow key's spin, kept up every frame) so nothing is drawn twice the
// same. One iteration is one frame of 1/60 s; `--farm_frames=N` draws N frames per level.
//
// Reported per frame: the farm world's own update on the main thread's CPU clock (`update_ms`:
// actors, physics step, camera, car placement; goal under 1 ms), the GUI's update (`gui_ms`), the
// render root's end of frame and the GUI render with the 3D view up to the last GL call
// (`render_submit_ms`), the whole frame until llvmpipe has finished drawing (`frame_ms`, wall clock)
// and the CPU time of the whole process over the frame (`cpu_ms`: every thread, llvmpipe's
// rasterisers included; the figure to hold against bench_race's at the same level), with the
// renderer's draw batches, triangles and light passes. `--screenshots=DIR` writes the last frame of
// each level as DIR/farm_bench_level<N>.png.
//
// BM_GrownFarmFrame: the same frame on the farm every reward of the game has grown (each building
// standing, every animal of the rewards wandering about its home, hungry as a new player's animals
// get), at level 0, after five seconds of the farm so every animal is under way; besides the
// counters above `animals` (alive), `walking` (the share of them stepping, over the frames) and
// `objects` (the farm's models). Its `update_ms` is the figure the goal (under 1 ms) is held
// against; `--screenshots=DIR` writes its last frame as DIR/farm_bench_grown.png.
//
// BM_EditLargestBody/size:N: one car-editor edit on a solid body of N x N x N voxels (200: the
// largest the game accepts; 48: about a car's own) on the car on the farm's spot at level 0, as the
// farm world makes it when a finger lifts: the ray cast into the car's volumes, the brush on the
// voxel hit (two colours in turn, so every edit changes a voxel), the face bits around it, its cells
// stored for the current car and the part of the body model near it rebuilt and uploaded. Reported
// per edit (ms): `ray_ms`, `change_ms`, `faces_ms`, `store_ms`, `remesh_ms` (goal for the whole edit
// under 8 ms); once, `layout_ms`: laying the model out for local rebuilds, as the editor does when
// it opens; and the
// undo stack's bytes and entries after 100 brushes (`undo_brush_bytes`) and after 100 fills of the
// whole body (`undo_fill_bytes`, `undo_fill_entries`: the byte budget drops the oldest).
#include "bench/LevelApp.h"
#include "bench/WorldFrame.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/render/cRenderRoot.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/worlds/cGameWorldGarage.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/worlds/tests/RaceServices.h"
#include "testing/GlContext.h"
#include "testing/OffscreenTarget.h"
#include "testing/TempDir.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const int kWidth = 960;
const int kHeight = 640;
const float kDt = 1.0f / 60.0f;

// Taps on the farm open nothing here.
struct cNoDock : IDock
{
    void openWindow(const char*, int, int, bool) override {}
    void showCar(int) override {}
    void setWorldViewVisible(bool) override {}
    void setTopPanelVisible(bool) override {}
    void startRace(int) override {}
    IGarageHub* getGarageWorld() override { return nullptr; }
    cVoxelVolume* getCurrentVoxelModel() override { return nullptr; }
    void rebuildGarageWorld() override {}
    IMenuApplication* getApplication() override { return nullptr; }
};

// The engine with the catalogs and a new player's progress (grown: with every reward of the game
// presented), and the farm at one graphics level on a later visit of the run (the overview).
struct sFarmRun
{
    explicit sFarmRun(int level, bool grownFarm = false) : app(level), grown(grownFarm)
    {
        ready = services.openServices(FARM_BENCH_DATA_DIR, user.path(), 0);
        services.mUserData->load();
        if (grown && ready)
            services.mUserData->mGiftsOpened = services.mUserData->mGiftsEarned =
                cSingleton<cGameData>::mSingleton->getRewardCount() - 1;
        setUpBenchScreen(level, kWidth, kHeight);
        cActorMovableAI::registerClass();
        cActorDriver::registerClass();
        cActorAnimal::registerClass();
        if (!ready)
            return;
        cGameWorldGarage::firstVisitStage() = 2;
        world = std::make_unique<cGameWorldGarage>(&dock, &app);
        h3dGetStat(H3DStats::BatchCount, true);
        h3dGetStat(H3DStats::TriCount, true);
        h3dGetStat(H3DStats::LightPassCount, true);
    }
    ~sFarmRun()
    {
        world.reset();
        services.closeServices();
    }

    int level() const { return app.mLevel; }

    testing_support::TempDir user;
    cBenchApp app;
    bool grown;
    bool warmUp = true;
    cNoDock dock;
    race_test::cRaceServices services;
    std::unique_ptr<cGameWorldGarage> world;
    bool ready = false;
};

// The grown farm's run, for prepareLevelRun.
struct sGrownFarmRun : sFarmRun
{
    explicit sGrownFarmRun(int level) : sFarmRun(level, true) {}
};

std::unique_ptr<testing_support::OffscreenTarget> gScreen;
std::unique_ptr<sFarmRun> gRun;
std::unique_ptr<sGrownFarmRun> gGrownRun;
std::string gScreenshotDir;

void BM_FarmFrame(benchmark::State& state)
{
    const int level = int(state.range(0));
    // One farm at a time: the services are the process's own.
    gGrownRun.reset();
    if (!prepareLevelRun(state, gScreen, gRun, level, kWidth, kHeight))
        return;
    if (!gRun->ready || !gRun->world || !gRun->world->getCarActor())
    {
        state.SkipWithError("the farm has no car on its spot");
        return;
    }
    cGameWorldGarage& world = *gRun->world;
    sWorldFrameCosts costs;
    for (auto _ : state)
    {
        world.setCameraYawVelocity(cGameWorldGarage::kKeyYawVelocity / 10.0f);
        costs.time([&world](float dt) { world.update(dt); }, kDt);
    }
    if (!gScreenshotDir.empty())
        writeScreenshot(gScreenshotDir + "/farm_bench_level" + std::to_string(level) + ".png", kWidth, kHeight);
    costs.report(state);
}

void BM_GrownFarmFrame(benchmark::State& state)
{
    gRun.reset();
    if (!prepareLevelRun(state, gScreen, gGrownRun, 0, kWidth, kHeight))
        return;
    if (!gGrownRun->ready || !gGrownRun->world)
    {
        state.SkipWithError("the grown farm was not built");
        return;
    }
    cGameWorldGarage& world = *gGrownRun->world;
    // Five seconds of the farm first (the world alone, once a run).
    for (int i = 0; i < 300 && gGrownRun->warmUp; ++i)
        world.update(kDt);
    gGrownRun->warmUp = false;
    sWorldFrameCosts costs;
    double walking = 0;
    int32_t animals = 0;
    for (auto _ : state)
    {
        world.setCameraYawVelocity(cGameWorldGarage::kKeyYawVelocity / 10.0f);
        costs.time([&world](float dt) { world.update(dt); }, kDt);
        animals = 0;
        int32_t stepping = 0;
        for (const auto& animal : world.getAnimals())
            if (animal)
            {
                ++animals;
                stepping += animal->isStepping() ? 1 : 0;
            }
        walking += animals > 0 ? double(stepping) / double(animals) : 0.0;
    }
    if (!gScreenshotDir.empty())
        writeScreenshot(gScreenshotDir + "/farm_bench_grown.png", kWidth, kHeight);
    costs.report(state);
    state.counters["animals"] = double(animals);
    state.counters["walking"] = walking / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["objects"] = double(world.getFarmObjects().size());
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_EditLargestBody(benchmark::State& state)
{
    gGrownRun.reset();
    if (!prepareLevelRun(state, gScreen, gRun, 0, kWidth, kHeight))
        return;
    cActorVoxelVehicle* car = gRun->world ? gRun->world->getCarActor() : nullptr;
    cUserData* progress = gRun->services.mUserData.get();
    if (!gRun->ready || !car || !progress)
    {
        state.SkipWithError("the farm has no car on its spot");
        return;
    }
    const int32_t size = int32_t(state.range(0));
    {
        cVoxelVolume big(-size / 2, 0, -size / 2, size, size, size);
        uint32_t table[kColorTableWords];
        initColorTable(table);
        const uint32_t colours[2] = {0x2020C0u, 0x20C020u};
        for (const uint32_t& colour : colours)
            addColorTableEntry(table, &colour, 1, 0);
        big.setColorTable(table);
        std::fill(big.getVoxels(), big.getVoxels() + big.getVoxelCount(), kVoxelSolid | 0x410001u);
        big.updateFaceFlags();
        car->setVoxelBody(&big);
    }
    cVoxelVolume* body = car->getVoxelBody();
    if (!body || body->getVoxelCount() != size_t(size) * size * size)
    {
        state.SkipWithError("the car did not take the body");
        return;
    }
    const int32_t current = progress->getCurrentCar();
    // The editor lays the body model out for local rebuilds when it opens (once, not per edit).
    auto layoutStart = std::chrono::steady_clock::now();
    car->updateBodyModel(sVoxelCellBox());
    state.counters["layout_ms"] = millisecondsSince(layoutStart);
    progress->setCarBody(current, body);
    const std::vector<cVoxelVolume*> volumes = {const_cast<cVoxelVolume*>(car->getCarriage()), body};
    cVoxelUndoStack undo;
    double ray = 0, change = 0, faces = 0, store = 0, remesh = 0;
    int64_t edits = 0;
    for (auto _ : state)
    {
        // Straight down onto the top, a column further each edit.
        const Tesk::float3 origin{float(edits % size - size / 2) + 0.5f, float(size) + 50.0f,
                                  float((edits / size) % size - size / 2) + 0.5f};
        auto start = std::chrono::steady_clock::now();
        sVoxelRayHit hit;
        const int32_t volume = rayCastVoxelVolumes(volumes, origin, Tesk::float3{0.0f, -1.0f, 0.0f}, hit, 1e10f);
        ray += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        sVoxelUndoEntry entry;
        sVoxelCellBox changed;
        const uint32_t brush = 0x410000u | uint32_t(1 + (edits & 1));
        if (volume == eVoxelHitVolume::Body && applyVoxelTool(*body, eVoxelTool::Brush, volume, hit, brush, entry))
        {
            changed = entry.cells(*body);
            undo.push(std::move(entry));
        }
        change += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        body->updateFaceFlags(changed.grown(1));
        faces += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        progress->setCarBody(current, body, changed.grown(1));
        store += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        car->updateBodyModel(changed);
        remesh += millisecondsSince(start);
        ++edits;
    }
    const double n = double(std::max<int64_t>(edits, 1));
    state.counters["ray_ms"] = ray / n;
    state.counters["change_ms"] = change / n;
    state.counters["faces_ms"] = faces / n;
    state.counters["store_ms"] = store / n;
    state.counters["remesh_ms"] = remesh / n;

    // The undo stack at depth 100: brushes, then fills of the whole body (each the same region).
    cVoxelUndoStack brushes;
    for (int i = 0; i < 100; ++i)
    {
        sVoxelUndoEntry entry;
        entry.x = i;
        brushes.push(entry);
    }
    state.counters["undo_brush_bytes"] = double(brushes.byteSize());
    sVoxelUndoEntry fill;
    std::vector<uint32_t> painted;
    body->floodFill(0, size - 1, 0, 0x410000u | 2u, &painted);
    fill.setRegion(std::move(painted), body->getVoxelCount());
    cVoxelUndoStack fills;
    for (int i = 0; i < 100; ++i)
        fills.push(fill);
    state.counters["undo_fill_bytes"] = double(fills.byteSize());
    state.counters["undo_fill_entries"] = double(fills.size());
}

} // namespace

int main(int argc, char** argv)
{
    // --farm_frames=N: N frames per level instead of a timed handful, so the screenshots of two builds
    // show the same view.
    int frames = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshots=", 14) == 0 || std::strncmp(argv[i], "--farm_frames=", 14) == 0)
        {
            if (argv[i][2] == 's')
                gScreenshotDir = argv[i] + 14;
            else
                frames = std::atoi(argv[i] + 14);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    benchmark::internal::Benchmark* farm = benchmark::RegisterBenchmark("BM_FarmFrame", BM_FarmFrame)
                                               ->ArgName("level")
                                               ->DenseRange(0, 2)
                                               ->Unit(benchmark::kMillisecond);
    if (frames > 0)
        farm->Iterations(frames);
    benchmark::RegisterBenchmark("BM_GrownFarmFrame", BM_GrownFarmFrame)->Unit(benchmark::kMillisecond);
    // The largest body the game accepts, and one of a car's usual size for comparison.
    benchmark::RegisterBenchmark("BM_EditLargestBody", BM_EditLargestBody)
        ->ArgName("size")
        ->Arg(200)
        ->Arg(48)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gRun.reset();
    gGrownRun.reset();
    gScreen.reset();
    benchmark::Shutdown();
    return 0;
}
