/*
 * Turns an image file in memory into a device bitmap, either undecoded or as decoded pixels
 * depending on a library flag, and deletes such bitmaps. The bitmap's kind links the two
 * functions: it tells the freeing one whether the data is a pixel array to delete or file bytes to
 * leave alone.
 */
#include "engine/pyro/DeviceBitmap.h"

#include "engine/pyro/Exceptions.h"

namespace PyroParticles
{

int32_t LoadDeviceBitmap(PyroGraphics::IDevice& device, int32_t nLibraryFlags, PyroGraphics::CBitmap** ppBitmap,
                         const void* pBytes, int32_t nBytes)
{
    *ppBitmap = nullptr;
    if (nLibraryFlags & LIBRARY_FLAG_UNDECODED_BITMAPS)
    {
        const int32_t result =
            device.CreateBitmap(ppBitmap, const_cast<void*>(pBytes), nBytes, 0, PyroGraphics::CBitmap::KIND_FILE);
        return result < 0 ? result : 0;
    }

    Engine::CMemoryFile memory(pBytes, nBytes);
    CBitmapFile file(memory);
    Engine::CBitmapIO::CImageData image;
    if (!Engine::CBitmapIO::LoadImage(image, file, 255))
        throw PyroGraphics::CPyroGraphicsException(-1, "Unable to load bitmap");
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // The pixels now belong to this function: a successful bitmap takes them over, a failed one
    // leaves them to be deleted here.
    uint8_t* pixels = image.DetachPixels();
    const int32_t result = device.CreateBitmap(ppBitmap, pixels, width, height, PyroGraphics::CBitmap::KIND_PIXELS);
    if (result < 0)
    {
        delete[] pixels;
        *ppBitmap = nullptr;
        return result;
    }
    return 0;
}

void FreeDeviceBitmap(PyroGraphics::CBitmap* pBitmap)
{
    if (!pBitmap)
        return;
    if (pBitmap->nKind == PyroGraphics::CBitmap::KIND_PIXELS)
        delete[] static_cast<uint8_t*>(pBitmap->pData);
    delete pBitmap;
}

} // namespace PyroParticles
