// Scores from arbitrary text: the reader must reject or accept without fault, and a short accepted
// song must arrange and render without fault.
#include "tools/music/Arrange.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tools::music;
    sScore score;
    std::string error;
    if (!parseScore(std::string_view(reinterpret_cast<const char*>(data), size), score, error))
        return 0;
    if (songSeconds(score) * score.rate > 40000.0)
        return 0;
    double noteSeconds = 0.0;
    for (const sEvent& event : arrange(score))
    {
        tools::synth::sNote note;
        note.duration = event.duration;
        noteSeconds += tools::synth::noteLength(event.instrument->voice, note);
    }
    if (noteSeconds * score.rate <= 40000.0)
        renderSong(score);
    return 0;
}
