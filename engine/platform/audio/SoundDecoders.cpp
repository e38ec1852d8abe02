#include "engine/platform/audio/SoundDecoders.h"

#include "engine/core/cBytes.h"

#include <cstdlib>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace Tesk
{

namespace
{

uint16_t readU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Size of the fields read from a "fmt " chunk (format, channels, rate, byte rate, align, bits).
constexpr uint32_t kFmtFieldsSize = 16;

} // namespace

bool readWaveSound(const uint8_t* bytes, size_t size, sSoundData& out)
{
    if (!bytes || size < 13 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;

    bool haveFormat = false;
    bool haveData = false;
    sSoundData result;
    // 64-bit positions: a chunk length near 4 GiB must not wrap the walk back into the file.
    uint64_t pos = 12;
    while (pos + 8 < size)
    {
        const uint8_t* chunk = bytes + pos;
        uint64_t length = loadLE32(chunk + 4);
        uint64_t dataStart = pos + 8;
        bool inside = dataStart + length <= size;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The fields are read only when the chunk really holds them.
            if (length < kFmtFieldsSize || !inside)
                return false;
            const uint8_t* fmt = bytes + dataStart;
            if (readU16(fmt) != 1)
                return false;
            int channels = readU16(fmt + 2);
            int bits = readU16(fmt + 14);
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
                return false;
            result.channels = channels;
            result.bitsPerSample = bits;
            result.sampleRate = int(loadLE32(fmt + 4) & 0x7fffffff);
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!inside)
                return false;
            result.samples = bytes + dataStart;
            result.size = size_t(length);
            haveData = true;
        }
        pos = dataStart + length + (length & 1);
    }
    if (!haveFormat || !haveData)
        return false;
    out = std::move(result);
    return true;
}

bool decodeOggVorbisSound(const uint8_t* bytes, size_t size, sSoundData& out)
{
    if (!bytes || size == 0 || size > size_t(0x7fffffff))
        return false;
    int channels = 0;
    int rate = 0;
    short* samples = nullptr;
    int frames = stb_vorbis_decode_memory(bytes, int(size), &channels, &rate, &samples);
    if (frames < 0 || (channels != 1 && channels != 2) || rate <= 0)
    {
        std::free(samples);
        return false;
    }
    sSoundData result;
    result.channels = channels;
    result.bitsPerSample = 16;
    result.sampleRate = rate;
    result.decoded.assign(samples, samples + size_t(frames) * size_t(channels));
    std::free(samples);
    result.samples = reinterpret_cast<const uint8_t*>(result.decoded.data());
    result.size = result.decoded.size() * sizeof(int16_t);
    out = std::move(result);
    return true;
}

} // namespace Tesk
