#include "engine/pyro/CArchive.h"
#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/CPyroAse.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Files.h"

#include <cstdint>
#include <vector>

// The mesh section of an effect file on arbitrary bytes, then its vertex buffers and bitmaps made
// with the OpenGL ES 2 device (buffers and bitmaps of that device live in memory: no GL context is
// needed). Bad data must end in one of the library's exceptions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    Engine::CMemoryFile file(bytes.data(), int64_t(bytes.size()));
    Engine::CArchive archive(file);
    PyroParticles::CGraphics_OGL device(16);
    PyroParticles::CPyroAse ase;
    try
    {
        ase.Deserialize(archive, 0x28000);
        ase.CreateMeshBuffers(device);
        ase.CreateDeviceObjects(device, 0);
        // A layer's mesh list read from whatever follows.
        PyroParticles::CMeshRefList refs;
        refs.Deserialize(archive, ase);
    }
    catch (const Engine::CException&)
    {}
    catch (const PyroParticles::CPyroException&)
    {}
    return 0;
}
