/*
 * Builds a whole WAVE file in memory by appending only, so the order of the calls is the layout: a
 * 44-byte header, then the samples, low byte first.
 */
#include "tools/sound_synth/WaveFile.h"

#include "engine/core/cBytes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tools::synth
{

namespace
{
void appendLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void appendTag(std::vector<uint8_t>& out, const char* tag)
{
    // Copies four characters without the terminating null, so a tag must not be shorter than that.
    out.insert(out.end(), tag, tag + 4);
}
} // namespace

std::vector<uint8_t> encodeWave16(const std::vector<float>& samples, int rate, int channels)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    appendTag(out, "RIFF");
    // The size leaves out the 8 bytes of the first tag and of this field: 44 - 8 = 36.
    Tesk::appendLE32(out, 36 + dataBytes);
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    Tesk::appendLE32(out, 16);
    appendLE16(out, 1); // integer PCM
    appendLE16(out, uint16_t(channels));
    Tesk::appendLE32(out, uint32_t(rate));
    Tesk::appendLE32(out, uint32_t(rate * channels * 2)); // bytes per second
    appendLE16(out, uint16_t(channels * 2));              // bytes per frame
    appendLE16(out, 16);
    appendTag(out, "data");
    Tesk::appendLE32(out, dataBytes);
    // With 32767 as the scale both ends fit an int16_t: 1 gives 32767 and -1 gives -32767.
    for (float s : samples)
        appendLE16(out, uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    return out;
}

} // namespace tools::synth
