#include "engine/platform/audio/SoundDecoders.h"

#include <cstddef>
#include <cstdint>

// The decoder asks for whatever sizes a damaged header names and copes when it gets nothing, as it
// does from the C library's malloc in the game: here too a request too large for the sanitizer's
// allocator yields null instead of a report.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

// Any bytes: the Ogg Vorbis path accepts or refuses them; accepted sound is mono or stereo 16-bit
// whose samples are its own decoded buffer, in whole frames.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tesk::sSoundData sound;
    if (!Tesk::decodeOggVorbisSound(data, size, sound))
        return 0;
    if ((sound.channels != 1 && sound.channels != 2) || sound.bitsPerSample != 16 || sound.sampleRate <= 0 ||
        sound.samples != reinterpret_cast<const uint8_t*>(sound.decoded.data()) ||
        sound.size != sound.decoded.size() * sizeof(int16_t) || sound.decoded.size() % size_t(sound.channels) != 0)
        __builtin_trap();
    return 0;
}
