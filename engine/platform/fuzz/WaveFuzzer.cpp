#include "engine/platform/audio/SoundDecoders.h"

#include <cstddef>
#include <cstdint>

// Any bytes: the WAVE reader accepts or refuses them, and accepted samples lie inside the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tesk::sSoundData sound;
    if (Tesk::readWaveSound(data, size, sound))
    {
        if (sound.samples < data || sound.samples + sound.size > data + size)
            __builtin_trap();
    }
    return 0;
}
