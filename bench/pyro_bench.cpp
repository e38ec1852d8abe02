/*
 * Builds a one-layer particle effect, runs it until births and deaths balance, then times either
 * its simulation or its drawing. Each benchmark makes its own Scene before the timing loop, so
 * setup and warm-up are not measured. Scene::step advances the clock, moves the particles and
 * prepares them; Render then works from the last prepared frame and hands its quads to a device
 * that only counts them.
 */
#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"

#include <benchmark/benchmark.h>

#include <memory>

// One frame of an effect with 10,000 live particles: the update (Move and Prepare) and the filling
// of the vertices (Render), measured apart. The effect is a 3D camera-facing smoke with noise,
// gravity, a colour gradient and sizes and opacities over the life: each particle takes every
// path of the update. The device keeps its vertices in client memory, as the GUI's does, and
// draws nothing.

namespace
{
using namespace PyroParticles;
using Layer = CPyroParticleLayer;

class CountingDevice : public CGraphics_OGL
{
public:
    CountingDevice() : CGraphics_OGL(1024) {}
    int32_t SetBlendFunc(int32_t, int32_t) override { return 0; }
    int32_t SetTexture(int32_t, PyroGraphics::ITexture*) override { return 0; }
    int32_t RenderQuads2(PyroGraphics::IVertexBuffer2*, int32_t, int32_t nQuads, uint32_t) override
    {
        quads += nQuads;
        return 0;
    }
    int64_t quads = 0;
};

struct Scene
{
    static constexpr float kDt = 1.0f / 60;

    Scene()
    {
        Engine::GetRandom().Seed(7);
        library.reset(static_cast<CPyroParticleLibrary*>(NewParticleLibrary(PYRO_SDK_VERSION, 0)));
        library->CreateDeviceObjects(&device, nullptr);
        file = std::make_unique<CPyroFile>(library.get());
        CPyroBitmap& bitmap = file->AddBitmap();
        bitmap.AddFrame().fWidth = 64;
        CPyroParticleEmitterPrototype& prototype = file->AddPrototype();
        prototype.b3D = true;
        Layer& layer = prototype.AddLayer();
        layer.pBitmap = &bitmap;
        layer.bAdditive = false;
        layer.nDirectionMode = Layer::DIRECTION_RANDOM;
        // 5,000 particles a second, each living 2 s, settle at 10,000.
        layer.Params[Layer::Rate].SetConstant(5000);
        layer.Params[Layer::Life].SetConstant(100); // 2 s: 10,000 alive
        layer.Params[Layer::Velocity].SetConstant(100);
        layer.Params[Layer::VelocityVariation].SetConstant(0.3f);
        layer.Params[Layer::ConeMax].SetConstant(0.5f);
        layer.Params[Layer::Weight].SetConstant(-0.0005f);
        layer.Params[Layer::Noise].SetConstant(20);
        layer.Params[Layer::Spin].SetConstant(1);
        layer.Params[Layer::SizeX].SetConstant(0.3f);
        // The old curve is cleared before the new keys are made. Key times are fractions of the
        // life: half size at birth, full size at 0.3 (0.6 s), double at the end.
        layer.Params[Layer::SizeXOverLife].Clear();
        Engine::CKeyList::CKey* keys = layer.Params[Layer::SizeXOverLife].CreateKeyList(3);
        keys[0] = {0, 0.5f};
        keys[1] = {0.3f, 1};
        keys[2] = {1, 2};
        layer.Params[Layer::OpacityOverLife].Clear();
        keys = layer.Params[Layer::OpacityOverLife].CreateKeyList(3);
        keys[0] = {0, 0};
        keys[1] = {0.1f, 1};
        keys[2] = {1, 0};
        layer.Params[Layer::OpacityOverLife].SetSmooth(true);
        // Alpha stays 1 in each key, so the fading comes from OpacityOverLife alone.
        layer.Color.Keys = {{0, {1, 1, 1, 1}}, {0.5f, {0.8f, 0.8f, 0.8f, 1}}, {1, {0.5f, 0.5f, 0.5f, 1}}};
        emitter = std::make_unique<CPyroParticleEmitter>(&prototype, nullptr);
        const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        emitter->SetCameraMatrix(camera);
        // The warm-up outlasts the 2 s life, so the first particles have already died and the
        // count holds steady, with about 83 born and 83 dying per step.
        while (time < 2.5f)
            step();
    }

    void step()
    {
        time += kDt;
        emitter->Move(time, kDt);
        emitter->Prepare(true, time, kDt, 0, 0, 0);
    }

    // Declaration order matters: destruction runs backwards, so the emitter goes before the file
    // that owns its prototype, the file before its library, and the library before the device it
    // was given.
    CountingDevice device;
    std::unique_ptr<CPyroParticleLibrary> library;
    std::unique_ptr<CPyroFile> file;
    std::unique_ptr<CPyroParticleEmitter> emitter;
    float time = 0;
};
} // namespace

static void BM_UpdateTenThousandParticles(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.step();
    state.counters["particles"] = scene.emitter->GetNumParticles();
}
BENCHMARK(BM_UpdateTenThousandParticles)->Unit(benchmark::kMicrosecond);

static void BM_FillVerticesOfTenThousandParticles(benchmark::State& state)
{
    Scene scene;
    int32_t drawn = 0;
    // No step between calls, so each iteration fills the vertices of the same frame.
    for (auto _ : state)
        benchmark::DoNotOptimize(drawn = scene.emitter->Render());
    state.counters["particles"] = drawn;
}
BENCHMARK(BM_FillVerticesOfTenThousandParticles)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
