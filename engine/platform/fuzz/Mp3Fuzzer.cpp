#include "engine/platform/audio/SoundDecoders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Any bytes: the mp3 path opens them or refuses them. An opened track decodes in the music stream's
// pieces, once and then one repeat, to an end; no piece is larger than asked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tesk::cMp3Decoder decoder;
    if (!decoder.open(data, size))
        return 0;
    const int channels = decoder.getChannels();
    if ((channels != 1 && channels != 2) || decoder.getRate() <= 0)
        __builtin_trap();
    constexpr size_t kPiece = 4096;
    std::vector<int16_t> buffer(kPiece * size_t(channels));
    int loops = 1;
    while (size_t frames = decoder.read(buffer.data(), kPiece, loops))
    {
        if (frames > kPiece)
            __builtin_trap();
    }
    if (!decoder.atEnd() || loops < 0 || loops > 1)
        __builtin_trap();
    return 0;
}
