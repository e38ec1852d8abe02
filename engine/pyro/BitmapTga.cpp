/*
 * Decodes the pixel data of a TGA picture whose header the caller has already parsed, into four
 * bytes per pixel, red first. LoadTGA skips the identification bytes, reads or skips the colour
 * map, and checks that the remaining file could hold the picture before allocating it. A local
 * function then hands out stored pixels one by one, raw or from RLE packets, and the main loop
 * places each according to the origin bits and converts it.
 */
#include "engine/pyro/BitmapStream.h"
#include "engine/pyro/CBitmapIO.h"

#include <cstring>

namespace Engine
{

using namespace BitmapStream;

namespace
{
// Five bits per channel with red highest, so 0x7C00 gives red 248. The top bit is ignored and
// alpha comes from the caller.
void from16(uint8_t* out, uint16_t p, uint8_t alpha)
{
    out[0] = uint8_t(((p >> 10) & 31) << 3);
    out[1] = uint8_t(((p >> 5) & 31) << 3);
    out[2] = uint8_t((p & 31) << 3);
    out[3] = alpha;
}

// The colour map of an 8-bit colour-mapped image, at most 256 entries (an index is one byte).
bool readColorMap(CBitmapIO::CFile& file, const CBitmapIO::CTgaHeader& header, uint8_t alpha, uint8_t (*map)[4])
{
    const int length = header.colorMapLength;
    const int bits = header.colorMapBits;
    const int entryBytes = bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
    // The limit of 256 protects both raw and the caller's map.
    if (entryBytes == 0 || length > 256)
        return false;
    uint8_t raw[256 * 4];
    if (!ReadExact(file, raw, int64_t(length) * entryBytes))
        return false;
    for (int i = 0; i < length; ++i)
    {
        const uint8_t* e = raw + i * entryBytes;
        if (entryBytes == 2)
            from16(map[i], LoadLE16(e), alpha);
        else
        {
            // Entries are stored blue, green, red.
            map[i][0] = e[2];
            map[i][1] = e[1];
            map[i][2] = e[0];
            map[i][3] = entryBytes == 4 ? e[3] : alpha;
        }
    }
    return true;
}
} // namespace

bool CBitmapIO::LoadTGA(CImageData& image, CFile& file, const CTgaHeader& header, int32_t nAlpha)
{
    image.Free();
    const int bytesPerPixel = header.bitsPerPixel / 8;
    const bool rle = (header.imageType & 8) != 0;
    // Without the RLE bit, types 10 and 11 become 2 and 3 and share the code of the raw types.
    const int type = header.imageType & ~8;
    const bool rightToLeft = (header.descriptor & 0x10) != 0;
    const bool topToBottom = (header.descriptor & 0x20) != 0;
    const uint8_t alpha = uint8_t(nAlpha);
    const bool grey = bytesPerPixel == 1 && type == 3;
    const bool mapped = bytesPerPixel == 1 && type != 3;
    if (header.bitsPerPixel % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 4 || header.width < 1 || header.height < 1)
        return false;

    // The file must stand just after the header here; the order of the skips follows the layout of
    // the data.
    if (!SkipBytes(file, header.idLength))
        return false;
    uint8_t map[256][4] = {};
    int mapLength = 0;
    if (mapped)
    {
        if (!readColorMap(file, header, alpha, map))
            return false;
        // Kept to reject larger indices in the pixel loop; entries past it were not read from the
        // file.
        mapLength = header.colorMapLength;
    }
    else if (header.colorMapType == 1 &&
             !SkipBytes(file, int64_t(header.colorMapLength) * ((header.colorMapBits + 7) / 8)))
        return false; // a colour map that true-colour pixels do not use still comes before them

    // A raw pixel takes bytesPerPixel bytes and an RLE packet of bytesPerPixel + 1 bytes gives at most
    // 128 pixels: no file shorter than that can hold the picture, so nothing is allocated for it.
    const int64_t pixels = int64_t(header.width) * header.height;
    const int64_t left = BytesLeft(file);
    // With 3-byte pixels, 400 bytes left can give at most 12800 pixels through RLE.
    if ((rle ? (left * 128) / (bytesPerPixel + 1) : left / bytesPerPixel) < pixels)
        return false;
    if (!image.Allocate(header.width, header.height))
        return false;

    // The worst RLE case is one packet header per pixel, which sets the limit. The source reads
    // ahead, so the file may end up beyond the picture's last byte.
    CByteSource source(file, rle ? pixels * (bytesPerPixel + 1) : pixels * bytesPerPixel);
    // The next stored pixel's bytes; RLE packets may run on across rows.
    int runLeft = 0;
    bool repeat = false;
    const uint8_t* runPixel = nullptr;
    // The run state lives outside the function and survives between calls, which lets a packet
    // cross a row end.
    auto next = [&]() -> const uint8_t* {
        if (!rle)
            return source.Take(size_t(bytesPerPixel));
        if (runLeft == 0)
        {
            const uint8_t* h = source.Take(1);
            if (!h)
                return nullptr;
            repeat = *h >= 128;
            // Header 3 announces four separate pixels, header 131 one pixel repeated four times.
            runLeft = repeat ? *h - 127 : *h + 1;
            if (repeat && !(runPixel = source.Take(size_t(bytesPerPixel))))
                return nullptr;
        }
        --runLeft;
        return repeat ? runPixel : source.Take(size_t(bytesPerPixel));
    };

    const int width = header.width, height = header.height;
    for (int y = 0; y < height; ++y)
    {
        // Rows are stored bottom first unless the descriptor says otherwise: at height 4, the
        // first stored row lands in row 3.
        uint8_t* row = image.GetPixels() + size_t(topToBottom ? y : height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* raw = next();
            // A short read, or an index past the colour map.
            if (!raw || (mapped && raw[0] >= mapLength))
            {
                // Drops the partly filled picture, so that a failure leaves no half image.
                image.Free();
                return false;
            }
            uint8_t* pixel = row + size_t(rightToLeft ? width - 1 - x : x) * 4;
            if (grey)
            {
                pixel[0] = pixel[1] = pixel[2] = raw[0];
                // Passing alpha 0 makes the grey value its own alpha; 255 makes the pixel opaque.
                pixel[3] = uint8_t(raw[0] | alpha);
            }
            else if (mapped)
                std::memcpy(pixel, map[raw[0]], 4);
            else if (bytesPerPixel == 2)
                from16(pixel, LoadLE16(raw), alpha);
            else
            {
                pixel[0] = raw[2];
                pixel[1] = raw[1];
                pixel[2] = raw[0];
                pixel[3] = bytesPerPixel == 4 ? raw[3] : alpha;
            }
        }
    }
    return true;
}

} // namespace Engine
