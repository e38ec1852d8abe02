// The farm hub's overview at graphics levels 0, 1 and 2, drawn at 960 x 640 on the offscreen context
// (llvmpipe) as the menu shows it: the farm world with the player's car on its spot and the avatar,
// the camera turning slowly (an arrow key's spin, kept up every frame) so nothing is drawn twice the
// same. One iteration is one frame of 1/60 s.
//
// Reported per frame: the farm world's own update on the main thread's CPU clock (`update_ms`:
// actors, physics step, camera, car placement; goal under 1 ms), the GUI's update (`gui_ms`), the
// render root's end of frame and the GUI render with the 3D view up to the last GL call
// (`render_submit_ms`), the whole frame until llvmpipe has finished drawing (`frame_ms`, wall clock)
// and the CPU time of the whole process over the frame (`cpu_ms`: every thread, llvmpipe's
// rasterisers included; the figure to hold against bench_race's at the same level), with the
// renderer's draw batches, triangles and light passes. `--screenshots=DIR` writes the last frame of
// each level as DIR/farm_bench_level<N>.png.
#include "bench/LevelApp.h"
#include "bench/WorldFrame.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/render/cRenderRoot.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/menus/IDock.h"
#include "game/worlds/cGameWorldGarage.h"
#include "game/worlds/tests/RaceServices.h"
#include "testing/GlContext.h"
#include "testing/OffscreenTarget.h"
#include "testing/TempDir.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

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
};

// The engine with the catalogs and a new player's progress, and the farm at one graphics level on a
// later visit of the run (the overview).
struct sFarmRun
{
    explicit sFarmRun(int level) : app(level)
    {
        ready = services.openServices(FARM_BENCH_DATA_DIR, user.path(), 0);
        services.mUserData->load();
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
    cNoDock dock;
    race_test::cRaceServices services;
    std::unique_ptr<cGameWorldGarage> world;
    bool ready = false;
};

std::unique_ptr<testing_support::OffscreenTarget> gScreen;
std::unique_ptr<sFarmRun> gRun;
std::string gScreenshotDir;

void BM_FarmFrame(benchmark::State& state)
{
    const int level = int(state.range(0));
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

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshots=", 14) == 0)
        {
            gScreenshotDir = argv[i] + 14;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    benchmark::RegisterBenchmark("BM_FarmFrame", BM_FarmFrame)
        ->ArgName("level")
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gRun.reset();
    gScreen.reset();
    benchmark::Shutdown();
    return 0;
}
