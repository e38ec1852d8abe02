// The player's car through 60 simulated seconds of a race at 60 frames a second: full throttle
// with a brake and a nitro burst every few seconds, wheel smoke and dirt on bare ground, engine
// smoke for the second half, the engine layers, rolling, skid and one-shot sounds. Reported per
// frame: the car's own update (its models, sounds and effects with their particle simulation) and
// the audio service's update, apart and together; the goal is under 0.5 ms together. The physics
// step is reported beside them and is not part of the goal.
#include "engine/core/cObject.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "game/vehicles/tests/RaceTestWorld.h"
#include "testing/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{

using tClock = std::chrono::steady_clock;

double msSince(tClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(tClock::now() - start).count();
}

// The car with its own update timed.
class cTimedCar : public cActorVehicle
{
public:
    void update(float dt) override
    {
        const tClock::time_point start = tClock::now();
        cActorVehicle::update(dt);
        mUpdateMs += msSince(start);
    }
    double mUpdateMs = 0;
};

void BM_CarRaceMinute(benchmark::State& state)
{
    if (!testing_support::GlContext::get().ok())
    {
        state.SkipWithError("no GL context");
        return;
    }
    testing_support::TempDir user;
    Tesk::sEngineSetup setup;
    setup.dataFolder = VEHICLES_BENCH_DATA_DIR;
    setup.userFolder = user.path();
    Tesk::cGameEngine engine(false, setup);
    cGameData data;
    const std::string catalog =
        testing_support::readFileText(std::string(VEHICLES_BENCH_DATA_DIR) + "/vehicles/vehicles.xml");
    if (!data.parseVehicles(catalog.data(), catalog.size()))
    {
        state.SkipWithError("no vehicle catalog");
        return;
    }
    cUserData progress;
    cActorVehicle::registerClass();
    Tesk::cAudioEngine* audio = Tesk::cAudioEngine::mSingleton;

    const float dt = 1.0f / 60;
    const int frames = 60 * 60;
    double carMs = 0, audioMs = 0, worldMs = 0;
    int64_t framesRun = 0;
    for (auto _ : state)
    {
        RaceTestWorld world;
        world.getPhysicsWorld()->addGroundPlane();
        Tesk::cSmartPtr<cTimedCar> car(new cTimedCar());
        car->setVehicleInfo(data.getVehicle(0));
        car->mLowDetailSmoke = 0;
        world.addActor(car.get());
        world.mCar = car.get();
        car->placeAt({0, 1.0f, 0}, btQuaternion::getIdentity());
        car->wakeUp();
        car->setWheelSmokeEffect("particles/smoke.pyro");
        car->setWheelDirtEffect("particles/dirtbrown.pyro");
        car->setThrottle(1.0f);
        for (int f = 0; f < frames; ++f)
        {
            // Every 8 s: two seconds of braking (and a slide back onto the throttle), then nitro.
            const int phase = f % 480;
            car->setBrake(phase >= 300 && phase < 420 ? 1.0f : 0.0f);
            car->setThrottle(phase >= 300 && phase < 420 ? 0.0f : 1.0f);
            if (phase == 420)
                car->startNitro(phase % 960 == 420, 1.5f);
            if (f == frames / 2)
                car->mDurability = 1;
            const tClock::time_point start = tClock::now();
            world.update(dt);
            worldMs += msSince(start);
            const tClock::time_point soundStart = tClock::now();
            audio->update();
            audioMs += msSince(soundStart);
        }
        carMs += car->mUpdateMs;
        worldMs -= car->mUpdateMs;
        framesRun += frames;
    }
    const double n = double(framesRun);
    state.counters["car_update_ms"] = carMs / n;
    state.counters["audio_update_ms"] = audioMs / n;
    state.counters["car_and_audio_ms"] = (carMs + audioMs) / n;
    state.counters["physics_and_rest_ms"] = worldMs / n;
}
BENCHMARK(BM_CarRaceMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
