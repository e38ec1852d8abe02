#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::music
{

// Stereo samples (-1..1) as a VBR mp3 through LAME. The first frame is a LAME tag that records the
// encoder's delay and padding; decoders that honour it (libmpg123 does) return exactly the samples
// given, so a loop stays gapless when the player jumps back to the start. `quality` is LAME's VBR
// scale, 0 (best) to 9.
bool encodeMp3(const std::vector<float>& left, const std::vector<float>& right, int rate, int quality,
               std::vector<uint8_t>& out, std::string& error);

} // namespace tools::music
