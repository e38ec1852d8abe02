#include "engine/pyro/CPyroFile.h"
#include "engine/pyro/CPyroParticleEmitter.h"
#include "engine/pyro/CPyroParticleLibrary.h"
#include "engine/pyro/CRandom.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/tests/EffectFixture.h"
#include "engine/pyro/tests/RecordingDevice.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Effect files of arbitrary bytes through the library's stream loading, then their textures (which
// decodes every embedded picture) on a device that lives in memory. Bad data must end in one of the
// library's exceptions. Effects whose counts stay small are also played and drawn for a few steps.

namespace
{
using Layer = PyroParticles::CPyroParticleLayer;
using Prototype = PyroParticles::CPyroParticleEmitterPrototype;

bool smallList(const Engine::CKeyList& list, float limit)
{
    for (int32_t i = 0; i < list.GetNumKeys(); ++i)
        if (!(std::fabs(list.GetKey(i).value) <= limit))
            return false;
    return true;
}

// Whether playing the prototype a few steps makes a bounded number of particles.
bool small(const Prototype& prototype, int depth)
{
    if (depth > 2 || !smallList(prototype.Params[Prototype::RateFactor], 4))
        return false;
    if (prototype.bGrid && (prototype.nGridCount1 > 8 || prototype.nGridCount2 > 8))
        return false;
    for (const auto& layer : prototype.GetLayers())
    {
        if (layer->bBurst && layer->nBurstCount > 20)
            return false;
        if (!smallList(layer->Params[Layer::Rate], 200) || !smallList(layer->Params[Layer::RateVariation], 4))
            return false;
        for (const auto& sub : layer->GetSubEmitters())
            if (!small(*sub, depth + 1))
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The particles' generator would seed itself from the processor clock and carry its state from
    // one input to the next: each input plays the same on its own, so a finding reproduces alone.
    Engine::GetRandom().Seed(1);
    pyro_test::RecordingDevice device;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library(
        PyroParticles::NewParticleLibrary(PyroParticles::PYRO_SDK_VERSION, 0));
    library->CreateDeviceObjects(&device, nullptr);
    try
    {
        pyro_test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
        std::unique_ptr<PyroParticles::CPyroFile> file(
            static_cast<PyroParticles::CPyroFile*>(library->LoadPyroFile(&stream)));
        file->CreateDeviceObjects();
        for (int32_t i = 0; i < file->GetNumEmitters(); ++i)
        {
            const Prototype& prototype = *file->GetEmitter(i);
            std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter(file->CreateEmitter(prototype.GetName()));
            if (!small(prototype, 0))
                continue;
            float time = 0;
            for (int step = 0; step < 4; ++step)
            {
                time += 0.05f;
                emitter->Move(time, 0.05f);
                emitter->Prepare(true, time, 0.05f, 1, 2, 3);
                emitter->Render();
            }
        }
        file->DestroyDeviceObjects();
    }
    catch (const PyroParticles::CPyroException&)
    {}
    catch (const Engine::CException&)
    {}
    library->DestroyDeviceObjects();
    return 0;
}
