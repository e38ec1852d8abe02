#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct mpg123_handle_struct mpg123_handle;

namespace Tesk
{

// Decoded sound effect samples, ready for upload: interleaved PCM, 8-bit unsigned or 16-bit signed
// little-endian, mono or stereo. `samples` points either into the caller's file bytes (WAVE, used in
// place, valid as long as those bytes) or into `decoded` (Ogg Vorbis output).
struct sSoundData
{
    int channels = 0;      // 1 or 2
    int bitsPerSample = 0; // 8 or 16
    int sampleRate = 0;    // frames per second
    const uint8_t* samples = nullptr;
    size_t size = 0; // bytes at `samples`
    std::vector<int16_t> decoded;
};

// RIFF/WAVE with integer PCM ("fmt " format 1), 1 or 2 channels, 8 or 16 bits. Chunks of odd
// length are followed by one pad byte, as RIFF requires. False when the bytes are not such a file.
bool readWaveSound(const uint8_t* bytes, size_t size, sSoundData& out);

// Whole Ogg Vorbis stream to 16-bit samples, mono or stereo. False on a decoder failure or another
// channel count.
bool decodeOggVorbisSound(const uint8_t* bytes, size_t size, sSoundData& out);

// An mp3 track in memory decoded piece by piece with libmpg123, to interleaved 16-bit samples in the
// format of its first frame, mono or stereo. Repeats start again from the first frame. The bytes
// must outlive the decoder. One thread at a time.
class cMp3Decoder
{
public:
    cMp3Decoder() = default;
    ~cMp3Decoder();
    cMp3Decoder(const cMp3Decoder&) = delete;
    cMp3Decoder& operator=(const cMp3Decoder&) = delete;

    // False when the bytes hold no mp3 audio in one or two channels.
    bool open(const uint8_t* bytes, size_t size);
    int getRate() const { return mRate; }
    int getChannels() const { return mChannels; }

    // Decodes up to `frames` whole sample frames into `out` (frames x channels values). At the end
    // of the track, while `loops` is not 0, it starts again from the beginning and counts a positive
    // `loops` down (-1 repeats forever). Returns the frames written; fewer than asked only at the end.
    size_t read(int16_t* out, size_t frames, int& loops);
    // True once the end of the last repeat was reached.
    bool atEnd() const { return mEnd; }
    // Back to the first frame for another play; false (and at the end) when the track cannot seek.
    bool rewind();

private:
    static long readCallback(void* handle, void* buffer, size_t bytes);
    static long seekCallback(void* handle, long offset, int whence);

    const uint8_t* mBytes = nullptr;
    size_t mSize = 0;
    size_t mReadPos = 0;
    mpg123_handle* mHandle = nullptr;
    int mRate = 0;
    int mChannels = 0;
    bool mEnd = false;
};

} // namespace Tesk
