/*
 * Tells an image's format by its leading bytes and passes the stream to the matching reader, which
 * fills a CImageData with RGBA pixels. LoadImage relies on detect to leave the stream where that
 * reader expects it: after the header for a TGA, at the start for the others it dispatches. PNG
 * and JPEG data reach stb_image through three callbacks over CFile, after the claimed sizes have
 * been checked, and the result is copied into memory the image owns.
 */
#include "engine/pyro/CBitmapIO.h"

#include "engine/pyro/BitmapStream.h"

#include <stb_image.h>

#include <cstring>

namespace Engine
{

using namespace BitmapStream;

// The size is cleared along with the pointer, so a caller must read GetWidth and GetHeight before
// detaching.
uint8_t* CBitmapIO::CImageData::DetachPixels()
{
    m_nWidth = 0;
    m_nHeight = 0;
    return m_pPixels.release();
}

bool CBitmapIO::CImageData::Allocate(int64_t nWidth, int64_t nHeight)
{
    Free();
    // The sides are tested before the product, so the multiplication cannot overflow. Both limits
    // matter: 4096 x 4096 is exactly kMaxPixels and passes, while 8192 x 4096 has allowed sides
    // but too many pixels.
    if (nWidth < 1 || nHeight < 1 || nWidth > kMaxSide || nHeight > kMaxSide || nWidth * nHeight > kMaxPixels)
        return false;
    m_pPixels.reset(new uint8_t[size_t(nWidth * nHeight * 4)]());
    m_nWidth = int32_t(nWidth);
    m_nHeight = int32_t(nHeight);
    return true;
}

void CBitmapIO::CImageData::Free()
{
    m_pPixels.reset();
    m_nWidth = 0;
    m_nHeight = 0;
}

// Fields are picked from the raw bytes one by one because the struct has padding and cannot be
// read whole. Bytes 8 to 11 are skipped.
bool CBitmapIO::ReadTgaHeader(CFile& file, CTgaHeader& header)
{
    uint8_t b[18];
    if (!ReadExact(file, b, 18))
        return false;
    header.idLength = b[0];
    header.colorMapType = b[1];
    header.imageType = b[2];
    header.colorMapFirst = LoadLE16(b + 3);
    header.colorMapLength = LoadLE16(b + 5);
    header.colorMapBits = b[7];
    header.width = int16_t(LoadLE16(b + 12));
    header.height = int16_t(LoadLE16(b + 14));
    header.bitsPerPixel = b[16];
    header.descriptor = b[17];
    return true;
}

namespace
{
// The format code, and for a TGA the header, after which the stream then stands.
int32_t detect(CBitmapIO::CFile& file, CBitmapIO::CTgaHeader& tga)
{
    const int64_t start = file.Tell();
    uint8_t head[4], next[4];
    const bool read = ReadExact(file, head, 4) && ReadExact(file, next, 4);
    file.Seek(start, 0);
    if (!read)
        return CBitmapIO::FORMAT_UNKNOWN;
    if (std::memcmp(head, "\xFF\xD8\xFF\xE0", 4) == 0)
        return CBitmapIO::FORMAT_JPEG;
    if (std::memcmp(head, "DDS ", 4) == 0)
        return CBitmapIO::FORMAT_DDS;
    if (std::memcmp(head, "\x89PNG", 4) == 0)
        return CBitmapIO::FORMAT_PNG;
    if (std::memcmp(head, "8BPS", 4) == 0)
        return CBitmapIO::FORMAT_PSD;
    if (std::memcmp(next, "jP  ", 4) == 0)
        return CBitmapIO::FORMAT_JPEG2000;
    // A TGA has no signature at its start, so it is tried last and judged by whether its header
    // fields are plausible.
    if (!CBitmapIO::ReadTgaHeader(file, tga))
        return CBitmapIO::FORMAT_UNKNOWN;
    const int bits = tga.bitsPerPixel;
    // Sizes are signed here: a stored width of 0x8000 becomes -32768 and fails the test.
    if ((bits == 8 || bits == 16 || bits == 24 || bits == 32) && tga.width >= 1 && tga.height >= 1)
        return CBitmapIO::FORMAT_TGA;
    file.Seek(start, 0);
    return CBitmapIO::FORMAT_UNKNOWN;
}

int stbRead(void* user, char* data, int size)
{
    return int(static_cast<CBitmapIO::CFile*>(user)->Read(data, size));
}
// stb_image passes a negative n to step back, which a relative seek handles too.
void stbSkip(void* user, int n)
{
    static_cast<CBitmapIO::CFile*>(user)->Seek(n, 1);
}
int stbEof(void* user)
{
    auto* file = static_cast<CBitmapIO::CFile*>(user);
    return file->Tell() >= file->GetSize() ? 1 : 0;
}
const stbi_io_callbacks kStbCallbacks = {stbRead, stbSkip, stbEof};

// Whether every chunk of a PNG lies within the stream. stb_image makes room for a chunk before it
// reads it, so a few bytes claiming a gigabyte of image data would cost a gigabyte.
bool pngChunksFit(CBitmapIO::CFile& file)
{
    const int64_t start = file.Tell();
    bool fits = SkipBytes(file, 8);
    uint8_t header[8];
    while (fits && ReadExact(file, header, 8))
    {
        // A chunk is length, type, data and a 4-byte checksum, so a 13-byte IHDR skips 17 bytes
        // after its 8-byte header. The sum is 64-bit because the length may be close to 4 GiB.
        fits = SkipBytes(file, int64_t(LoadBE32(header)) + 4);
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
    }
    file.Seek(start, 0);
    return fits;
}
} // namespace

int32_t CBitmapIO::DetectFormat(CFile& file)
{
    CTgaHeader tga;
    return detect(file, tga);
}

bool CBitmapIO::LoadImage(CImageData& image, CFile& file, int32_t nAlpha)
{
    CTgaHeader tga;
    switch (detect(file, tga))
    {
    case FORMAT_PNG:
    case FORMAT_JPEG:
        return LoadWithStb(image, file);
    case FORMAT_TGA:
        return LoadTGA(image, file, tga, nAlpha);
    case FORMAT_DDS:
        return LoadDDS(image, file);
    case FORMAT_PSD:
        return LoadPSD(image, file, nAlpha);
    default:
        image.Free();
        return false;
    }
}

bool CBitmapIO::LoadWithStb(CImageData& image, CFile& file)
{
    image.Free();
    const int64_t start = file.Tell();
    uint8_t head[4];
    const bool png = ReadExact(file, head, 4) && std::memcmp(head, "\x89PNG", 4) == 0;
    file.Seek(start, 0);
    if (png && !pngChunksFit(file))
        return false;
    // stb_image's own cap is far above ours: ask for the size first and decode only what fits.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_callbacks(&kStbCallbacks, &file, &width, &height, &channels) || width < 1 || height < 1 ||
        width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels)
        return false;
    // Asking for the size has consumed part of the stream, so decoding must start over from the
    // beginning.
    file.Seek(start, 0);
    stbi_uc* pixels = stbi_load_from_callbacks(&kStbCallbacks, &file, &width, &height, &channels, 4);
    if (!pixels)
        return false;
    if (!image.Allocate(width, height))
    {
        stbi_image_free(pixels);
        return false;
    }
    // The pixels are copied because stb_image's block must go back through stbi_image_free, while
    // DetachPixels promises new[] memory.
    std::memcpy(image.GetPixels(), pixels, size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return true;
}

} // namespace Engine
