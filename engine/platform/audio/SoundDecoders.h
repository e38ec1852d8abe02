#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

} // namespace Tesk
