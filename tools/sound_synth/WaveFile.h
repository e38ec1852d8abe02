#pragma once

#include <cstdint>
#include <vector>

namespace tools::synth
{

// A 16-bit PCM RIFF/WAVE file of the samples (-1..1, rounded to the nearest step, clamped); several
// channels are interleaved.
std::vector<uint8_t> encodeWave16(const std::vector<float>& samples, int rate, int channels = 1);

} // namespace tools::synth
