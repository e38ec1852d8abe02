#include "engine/pyro/BitmapStream.h"
#include "engine/pyro/CBitmapIO.h"

#include <vector>

namespace Engine
{

using namespace BitmapStream;

namespace
{
enum
{
    MODE_GREY = 1,
    MODE_INDEXED = 2,
    MODE_RGB = 3,
    MODE_CMYK = 4
};

// Samples of the planar image data, straight or through PackBits runs that go on across rows and
// channels.
class cSampleReader
{
public:
    cSampleReader(CBitmapIO::CFile& file, int64_t maxBytes, bool rle, int sampleBytes)
        : mSource(file, maxBytes), mRle(rle), mSampleBytes(size_t(sampleBytes))
    {}

    // The next sample's bytes, or null past the end of the data.
    const uint8_t* next()
    {
        if (!mRle)
            return mSource.Take(mSampleBytes);
        if (mLeft == 0)
        {
            const uint8_t* h = mSource.Take(1);
            if (!h)
                return nullptr;
            mRepeat = *h >= 128;
            mLeft = mRepeat ? 257 - *h : *h + 1;
            if (mRepeat && !(mRun = mSource.Take(mSampleBytes)))
                return nullptr;
        }
        --mLeft;
        return mRepeat ? mRun : mSource.Take(mSampleBytes);
    }

private:
    CByteSource mSource;
    bool mRle;
    size_t mSampleBytes;
    int mLeft = 0;
    bool mRepeat = false;
    const uint8_t* mRun = nullptr;
};
} // namespace

bool CBitmapIO::LoadPSD(CImageData& image, CFile& file, int32_t nAlpha)
{
    image.Free();
    const uint8_t alpha = uint8_t(nAlpha);
    uint8_t header[26];
    if (!ReadExact(file, header, 26))
        return false;
    const uint16_t version = LoadBE16(header + 4);
    const int channels = LoadBE16(header + 12);
    const uint32_t height = LoadBE32(header + 14);
    const uint32_t width = LoadBE32(header + 18);
    const int depth = LoadBE16(header + 22);
    const int mode = LoadBE16(header + 24);
    if (version != 1 || channels < 1 || channels > 24 || height == 0 || width == 0 ||
        (depth != 1 && depth != 8 && depth != 16))
        return false;
    if (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide))
        return false;

    // Colour-mode data: the palette of an indexed image, as all reds, then all greens, then all blues.
    uint8_t lengthBytes[4];
    if (!ReadExact(file, lengthBytes, 4))
        return false;
    const uint32_t colorDataLength = LoadBE32(lengthBytes);
    std::vector<uint32_t> palette;
    if (mode == MODE_INDEXED)
    {
        if (colorDataLength % 3 != 0 || colorDataLength > BytesLeft(file))
            return false;
        std::vector<uint8_t> raw(colorDataLength);
        if (!ReadExact(file, raw.data(), colorDataLength))
            return false;
        const size_t count = colorDataLength / 3;
        palette.resize(count);
        for (size_t i = 0; i < count; ++i)
            palette[i] = raw[i] | raw[count + i] << 8 | raw[2 * count + i] << 16 | uint32_t(alpha) << 24;
    }
    else if (!SkipBytes(file, colorDataLength))
        return false;

    // Image resources, then layer and mask information: both skipped.
    for (int section = 0; section < 2; ++section)
        if (!ReadExact(file, lengthBytes, 4) || !SkipBytes(file, LoadBE32(lengthBytes)))
            return false;

    uint8_t compressionBytes[2];
    if (!ReadExact(file, compressionBytes, 2) || depth == 1)
        return false;
    const bool rle = LoadBE16(compressionBytes) != 0;
    const int sampleBytes = depth / 8;
    if (rle && !SkipBytes(file, int64_t(height) * channels * 2))
        return false;

    int planes = 0;
    switch (mode)
    {
    case MODE_GREY:
    case MODE_INDEXED:
        if (channels != 1 && depth != 8)
            return false;
        planes = 1;
        break;
    case MODE_RGB:
        if (channels < 3)
            return false;
        planes = channels >= 4 ? 4 : 3;
        break;
    case MODE_CMYK:
        if (channels < 4)
            return false;
        planes = channels >= 5 ? 5 : 4;
        break;
    default:
        return false;
    }

    // Every sample needs its bytes, or one byte of a PackBits run of at most 129 samples: no file
    // this short can hold the planes, so nothing is allocated for them.
    const int64_t pixels = int64_t(width) * int64_t(height);
    const int64_t samples = pixels * planes;
    const int64_t left = BytesLeft(file);
    if ((rle ? left * 129 : left / sampleBytes) < samples || !image.Allocate(width, height))
        return false;

    cSampleReader reader(file, rle ? samples * (sampleBytes + 1) : samples * sampleBytes, rle, sampleBytes);
    uint8_t* out = image.GetPixels();
    for (int plane = 0; plane < planes; ++plane)
    {
        for (int64_t i = 0; i < pixels; ++i)
        {
            const uint8_t* sample = reader.next();
            if (!sample)
            {
                image.Free();
                return false;
            }
            uint8_t* pixel = out + i * 4;
            if (mode == MODE_INDEXED)
            {
                const size_t index = sampleBytes == 2 ? LoadBE16(sample) : sample[0];
                if (index >= palette.size())
                {
                    image.Free(); // an index past the palette
                    return false;
                }
                const uint32_t c = palette[index];
                pixel[0] = uint8_t(c);
                pixel[1] = uint8_t(c >> 8);
                pixel[2] = uint8_t(c >> 16);
                pixel[3] = uint8_t(c >> 24);
            }
            else if (mode == MODE_GREY)
            {
                pixel[0] = pixel[1] = pixel[2] = sample[0];
                pixel[3] = alpha;
            }
            else if (plane < 4)
                pixel[plane] = sample[0];
            else
                pixel[3] = sample[0]; // CMYK's fifth plane: alpha, after the conversion below
        }
        if (mode == MODE_RGB && plane == 2 && planes == 3)
            for (int64_t i = 0; i < pixels; ++i)
                out[i * 4 + 3] = alpha;
        if (mode == MODE_CMYK && plane == 3)
        {
            // Stored CMYK bytes are inverted ink amounts: K x C / 256 is already the red.
            for (int64_t i = 0; i < pixels; ++i)
            {
                uint8_t* p = out + i * 4;
                const int k = p[3];
                p[0] = uint8_t(k * p[0] >> 8);
                p[1] = uint8_t(k * p[1] >> 8);
                p[2] = uint8_t(k * p[2] >> 8);
                p[3] = alpha;
            }
        }
    }
    return true;
}

} // namespace Engine
