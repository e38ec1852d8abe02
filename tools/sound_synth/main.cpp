// sound_synth RECIPE.snd OUTPUT.wav: renders a sound recipe into a 16-bit mono WAVE file.
#include "tools/sound_synth/FileIo.h"
#include "tools/sound_synth/Recipe.h"
#include "tools/sound_synth/WaveFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace tools::synth;
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: sound_synth RECIPE.snd OUTPUT.wav\n");
        // Status 2 tells wrong usage from the failures below, which return 1.
        return 2;
    }
    std::string text;
    if (!readFile(argv[1], text))
    {
        std::fprintf(stderr, "sound_synth: cannot read %s\n", argv[1]);
        return 1;
    }
    sRecipe recipe;
    std::string error;
    if (!parseRecipe(text, recipe, error))
    {
        std::fprintf(stderr, "sound_synth: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The arguments are evaluated first, so the whole sound is rendered and encoded before
    // writeFile starts. The header takes the recipe's own rate, or the sound would play at the
    // wrong pitch and speed.
    if (!writeFile(argv[2], encodeWave16(renderRecipe(recipe), recipe.rate)))
    {
        std::fprintf(stderr, "sound_synth: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
