#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Test sounds made in memory: sine tones as PCM, wrapped as RIFF/WAVE or encoded to Ogg Vorbis and
// mp3, and measurements of rendered stereo float output.
namespace sound_fixtures
{

// Interleaved 16-bit samples of a sine tone, the same in every channel.
std::vector<int16_t> sine(int frames, int channels, int rate, double frequency, double amplitude);

struct Chunk
{
    std::string id; // four characters
    std::vector<uint8_t> data;
    uint32_t declaredSize = UINT32_MAX; // the length written in the header; UINT32_MAX = data size
};
// "RIFF" size "WAVE" and the chunks; odd chunks get a pad byte when `pad` is set.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, bool pad = true);
// A 16-byte "fmt " body.
std::vector<uint8_t> fmtBody(int format, int channels, int rate, int bits);
// A complete PCM WAVE file. 8-bit output turns the samples into unsigned bytes.
std::vector<uint8_t> wave(const std::vector<int16_t>& samples, int channels, int rate, int bits);

std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate);
std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& samples, int channels, int rate);

// Root mean square of one channel (0 left, 1 right) of stereo float frames.
double rms(const std::vector<float>& stereo, int channel);
// Frequency from the rising zero crossings of the left channel.
double frequency(const std::vector<float>& stereo, int rate);

} // namespace sound_fixtures
