// A story race on the longest track (YETI PEAK, 3000 m) at graphics levels 0, 1 and 2, drawn at
// 960 x 640 on the offscreen context (llvmpipe) with the scripted driver of the race tests (gas held,
// coasting toward jump lips, levelling in the air). The tank is topped up every frame so the car
// drives the whole time. One iteration is one frame of 1/60 s; the race goes on from call to call
// of the same level, so `--race_seconds=60` (3600 iterations per level) times a minute of driving,
// while a smoke run times a few frames after the start.
//
// Reported per frame: the game's own update on the main thread's CPU clock (`update_ms`: actors,
// physics step, contacts, camera and streaming; `gui_ms`: the GUI's update; `game_ms` their sum,
// goal under 2 ms), the render root's end of frame and the GUI render with the 3D view up to the
// last GL call (`render_submit_ms`, main thread), and the whole frame until llvmpipe has finished
// drawing (`frame_ms`, wall clock; goal at level 0 under 16.7 ms), with the CPU time of the whole
// process over the frame (`cpu_ms`: every thread, llvmpipe's rasterisers included; steadier than the
// wall clock on a shared machine), the renderer's draw batches, triangles and light passes, and the
// metres driven at the end.
#include "bench/LevelApp.h"
#include "bench/WorldFrame.h"
#include "engine/core/cConfig.h"
#include "engine/core/cUserStorage.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderRoot.h"
#include "game/menus/IMenuApplication.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cHints.h"
#include "game/worlds/tests/RaceDriver.h"
#include "game/worlds/tests/RaceServices.h"
#include "testing/GlContext.h"
#include "testing/OffscreenTarget.h"
#include "testing/TempDir.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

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
const int kLongestTrack = 11;
const float kDt = 1.0f / 60.0f;

// Hands the race the bench's application; nothing else is asked of it.
struct cNoCallback : cRuxGameCallback
{
    explicit cNoCallback(IMenuApplication* application) : app(application) {}
    void restartRace() override {}
    void exitToGarage() override {}
    IMenuApplication* getApplication() override { return app; }
    IMenuApplication* app;
};

class cBenchRace : public cGameDistanceMode
{
public:
    explicit cBenchRace(cRuxGameCallback* callback) : cGameDistanceMode(callback) {}
    // No ghost and no replay file: the run is not a player's.
    void loadGhost() override {}
    void saveReplay() override {}
};

// The engine with every catalog and service a story race reaches, the player on the longest track,
// and the race started at one graphics level.
struct sRaceRun
{
    explicit sRaceRun(int level) : app(level)
    {
        ready = services.openServices(RACE_BENCH_DATA_DIR, user.path(), kLongestTrack);
        setUpBenchScreen(level, kWidth, kHeight);
        cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        config = std::make_unique<cConfig>("config.dat", "a", "b", cUserStorage(user.path()));
        hints = std::make_unique<cHints>();
        social = std::make_unique<cSocialGaming>("", nullptr);
        if (!ready)
            return;
        race = std::make_unique<cBenchRace>(&callback);
        race->start();
        driver = std::make_unique<race_test::cScriptedDriver>(*race);
        h3dGetStat(H3DStats::BatchCount, true);
        h3dGetStat(H3DStats::TriCount, true);
        h3dGetStat(H3DStats::LightPassCount, true);
    }
    ~sRaceRun()
    {
        driver.reset();
        race.reset();
        social.reset();
        hints.reset();
        config.reset();
        cWidget::setDefaultFont(nullptr);
        services.closeServices();
    }

    int level() const { return app.mLevel; }

    testing_support::TempDir user;
    cBenchApp app;
    cNoCallback callback{&app};
    race_test::cRaceServices services;
    std::unique_ptr<cConfig> config;
    std::unique_ptr<cHints> hints;
    std::unique_ptr<cSocialGaming> social;
    std::unique_ptr<cBenchRace> race;
    std::unique_ptr<race_test::cScriptedDriver> driver;
    bool ready = false;
};

std::unique_ptr<testing_support::OffscreenTarget> gScreen;
std::unique_ptr<sRaceRun> gRun;
// --screenshots=DIR: the last frame of each level as DIR/race_bench_level<N>.png, to compare what a
// change to the renderer or its data does to the picture.
std::string gScreenshotDir;

void BM_RaceFrame(benchmark::State& state)
{
    const int level = int(state.range(0));
    if (!prepareLevelRun(state, gScreen, gRun, level, kWidth, kHeight))
        return;
    if (!gRun->ready || !gRun->race->getCar())
    {
        state.SkipWithError("the race did not start");
        return;
    }
    cGameDistanceMode& race = *gRun->race;
    sWorldFrameCosts costs;
    for (auto _ : state)
    {
        race.setFuel(100.0f);
        gRun->driver->drive();
        costs.time([&race](float dt) { race.update(dt); }, kDt);
    }
    if (!gScreenshotDir.empty())
        writeScreenshot(gScreenshotDir + "/race_bench_level" + std::to_string(level) + ".png", kWidth, kHeight);
    costs.report(state);
    state.counters["metres"] = race.getCarDistance();
}

} // namespace

int main(int argc, char** argv)
{
    // --race_seconds=S: S simulated seconds (S x 60 frames) per level instead of a timed handful;
    // --screenshots=DIR: see gScreenshotDir.
    int seconds = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--race_seconds=", 15) == 0 || std::strncmp(argv[i], "--screenshots=", 14) == 0)
        {
            if (argv[i][2] == 'r')
                seconds = std::atoi(argv[i] + 15);
            else
                gScreenshotDir = argv[i] + 14;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark("BM_RaceFrame", BM_RaceFrame)
                                                ->ArgName("level")
                                                ->DenseRange(0, 2)
                                                ->Unit(benchmark::kMillisecond);
    if (seconds > 0)
        bench->Iterations(int64_t(seconds) * 60);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gRun.reset();
    gScreen.reset();
    benchmark::Shutdown();
    return 0;
}
