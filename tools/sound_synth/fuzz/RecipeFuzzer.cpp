// Recipes from arbitrary text: the reader must reject or accept without fault, and what it accepts
// must render without fault (short ones only, to keep the runs fast).
#include "tools/sound_synth/Recipe.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tools::synth;
    sRecipe recipe;
    std::string error;
    if (!parseRecipe(std::string_view(reinterpret_cast<const char*>(data), size), recipe, error))
        return 0;
    double seconds = recipe.length + recipe.loopFade;
    for (const sVoice& voice : recipe.voices)
        for (size_t t = 0; t < std::max<size_t>(1, voice.triggers.size()); ++t)
        {
            sNote note;
            note.duration = voice.triggers.empty() ? recipe.length : voice.triggers[t].duration;
            seconds += noteLength(voice, note) + (voice.triggers.empty() ? 0.0 : voice.triggers[t].time);
        }
    if (seconds * recipe.rate <= 20000.0 && recipe.master.empty())
        renderRecipe(recipe);
    return 0;
}
