#pragma once

#include "engine/pyro/CBitmapIO.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/PyroGraphics.h"

#include <cstdint>

namespace PyroParticles
{

// The bitmap decoder's stream over one of the library's files (not owned).
class CBitmapFile : public Engine::CBitmapIO::CFile
{
public:
    explicit CBitmapFile(Engine::CAbstractFile& file) : m_File(file) {}

    int64_t Read(void* pBuffer, int64_t nBytes) override { return m_File.Read(pBuffer, nBytes); }
    int64_t GetSize() override { return m_File.GetSize(); }
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override { return m_File.Seek(nOffset, nOrigin); }
    int64_t Tell() override { return m_File.Tell(); }

private:
    Engine::CAbstractFile& m_File;
};

// Library flag bit 0: hand image files to the device undecoded (kind 1) instead of decoding them.
const int32_t LIBRARY_FLAG_UNDECODED_BITMAPS = 1;

// Makes a device bitmap of an embedded image file of nBytes bytes (not kept by the bitmap unless
// it is handed over undecoded). Returns 0, or the device's negative result with *ppBitmap null.
// Throws CPyroGraphicsException (-1, "Unable to load bitmap") when the image cannot be decoded.
int32_t LoadDeviceBitmap(PyroGraphics::IDevice& device, int32_t nLibraryFlags, PyroGraphics::CBitmap** ppBitmap,
                         const void* pBytes, int32_t nBytes);

// Deletes a device bitmap and, when they are decoded pixels, its pixels. Null is allowed.
void FreeDeviceBitmap(PyroGraphics::CBitmap* pBitmap);

} // namespace PyroParticles
