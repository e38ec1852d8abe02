#include "engine/platform/audio/SoundDecoders.h"

#include "engine/core/cBytes.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

std::once_flag gMpg123Init;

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

namespace
{

// The Vorbis decoder allocates and fills whatever lengths the comment header names, without
// checking them against the data, and walks the list of a comment count whose allocation failed: a
// damaged file makes it take gigabytes, spin for minutes or crash. So the comment packet (the
// second packet, which starts on the second Ogg page) must hold all it claims before the decoder
// sees the file.
bool vorbisCommentsFit(const uint8_t* bytes, size_t size)
{
    constexpr size_t kPageHeader = 27; // "OggS", version, flags, position, serial, sequence, CRC, segments
    constexpr uint8_t kContinuedPacket = 1;
    std::vector<uint8_t> packet;
    bool complete = false;
    size_t pos = 0;
    for (int page = 0; !complete; ++page)
    {
        if (size - pos < kPageHeader || std::memcmp(bytes + pos, "OggS", 4) != 0)
            return false;
        const uint8_t flags = bytes[pos + 5];
        const size_t segments = bytes[pos + 26];
        if (size - pos - kPageHeader < segments || (page >= 2 && !(flags & kContinuedPacket)))
            return false;
        const uint8_t* lengths = bytes + pos + kPageHeader;
        pos += kPageHeader + segments;
        for (size_t i = 0; i < segments; ++i)
        {
            if (size - pos < lengths[i])
                return false;
            // The first page holds the identification packet alone.
            if (page >= 1 && !complete)
            {
                packet.insert(packet.end(), bytes + pos, bytes + pos + lengths[i]);
                complete = lengths[i] < 255;
            }
            pos += lengths[i];
        }
    }
    // Packet type and "vorbis", the vendor text, the comment count, each comment.
    size_t at = 7;
    auto field = [&](uint32_t& value) {
        if (packet.size() < at + 4)
            return false;
        value = loadLE32(packet.data() + at);
        at += 4;
        return true;
    };
    uint32_t length = 0;
    uint32_t count = 0;
    if (!field(length) || length > packet.size() - at)
        return false;
    at += length;
    if (!field(count) || count > (packet.size() - at) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!field(length) || length > packet.size() - at)
            return false;
        at += length;
    }
    return true;
}

} // namespace

bool decodeOggVorbisSound(const uint8_t* bytes, size_t size, sSoundData& out)
{
    if (!bytes || size == 0 || size > size_t(0x7fffffff) || !vorbisCommentsFit(bytes, size))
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

long cMp3Decoder::readCallback(void* handle, void* buffer, size_t bytes)
{
    auto* self = static_cast<cMp3Decoder*>(handle);
    const size_t n = std::min(bytes, self->mSize - self->mReadPos);
    std::memcpy(buffer, self->mBytes + self->mReadPos, n);
    self->mReadPos += n;
    return long(n);
}

long cMp3Decoder::seekCallback(void* handle, long offset, int whence)
{
    auto* self = static_cast<cMp3Decoder*>(handle);
    const long size = long(self->mSize);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(self->mReadPos) : size;
    // Checked before adding: an offset read from a damaged tag may be anything.
    if (offset < -base || offset > size - base)
        return -1;
    self->mReadPos = size_t(base + offset);
    return long(self->mReadPos);
}

cMp3Decoder::~cMp3Decoder()
{
    if (mHandle)
    {
        mpg123_close(mHandle);
        mpg123_delete(mHandle);
    }
}

bool cMp3Decoder::open(const uint8_t* bytes, size_t size)
{
    if (mHandle || !bytes || size == 0 || size > size_t(LONG_MAX))
        return false;
    std::call_once(gMpg123Init, [] { mpg123_init(); });
    mBytes = bytes;
    mSize = size;
    mReadPos = 0;
    int error = MPG123_OK;
    mHandle = mpg123_new(nullptr, &error);
    if (!mHandle)
        return false;
    mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_replace_reader_handle(mHandle, &cMp3Decoder::readCallback, &cMp3Decoder::seekCallback, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(mHandle, this) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mHandle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2))
        return false;
    // Fix the output to this format, 16-bit, for the whole track.
    mpg123_format_none(mHandle);
    if (mpg123_format(mHandle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return false;
    mRate = int(rate);
    mChannels = channels;
    mEnd = false;
    return true;
}

size_t cMp3Decoder::read(int16_t* out, size_t frames, int& loops)
{
    if (mChannels == 0)
        return 0;
    const size_t frameBytes = size_t(mChannels) * sizeof(int16_t);
    const size_t want = frames * frameBytes;
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    size_t filled = 0;
    bool rewound = false;
    while (filled < want && !mEnd)
    {
        size_t done = 0;
        const int result = mpg123_read(mHandle, bytes + filled, want - filled, &done);
        filled += done;
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
            continue;
        if (result == MPG123_DONE && loops != 0 && !(rewound && done == 0))
        {
            // Another repeat: back to the first frame. A track that decodes to nothing stops here.
            if (loops > 0)
                --loops;
            rewound = true;
            if (mpg123_seek(mHandle, 0, SEEK_SET) >= 0)
                continue;
        }
        mEnd = true;
    }
    return filled / frameBytes;
}

bool cMp3Decoder::rewind()
{
    mEnd = mChannels == 0 || mpg123_seek(mHandle, 0, SEEK_SET) < 0;
    return !mEnd;
}

} // namespace Tesk
