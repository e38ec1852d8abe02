#include "engine/pyro/CBitmapIO.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Files.h"

#include <cstdint>
#include <vector>

// Every image reader on arbitrary bytes: a decode either fails empty or gives a picture within the
// limits whose every pixel can be read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    Engine::CMemoryFile memory(bytes.data(), int64_t(bytes.size()));
    PyroParticles::CBitmapFile file(memory);
    Engine::CBitmapIO::CImageData image;
    const bool ok = Engine::CBitmapIO::LoadImage(image, file, 255);
    if (!ok)
    {
        if (image.GetWidth() != 0 || image.GetHeight() != 0 || image.GetPixels() != nullptr)
            __builtin_trap();
        return 0;
    }
    const int64_t pixels = int64_t(image.GetWidth()) * image.GetHeight();
    if (image.GetWidth() < 1 || image.GetHeight() < 1 || pixels > Engine::CBitmapIO::kMaxPixels)
        __builtin_trap();
    unsigned sum = 0;
    for (int64_t i = 0; i < pixels * 4; ++i)
        sum += image.GetPixels()[i];
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
