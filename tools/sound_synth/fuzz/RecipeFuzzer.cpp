// Recipes from arbitrary text: the reader must reject or accept without fault, and what it accepts
// must render without fault (short ones only, to keep the runs fast; a low `rate` lets echo and
// reverb on the mix in too).
#include "tools/sound_synth/Recipe.h"

#include <algorithm>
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
    // Without a set length, echo and reverb on the mix ring on two seconds after the last note.
    bool effects = std::any_of(recipe.master.begin(), recipe.master.end(),
                               [](const sMasterStep& s) { return s.kind != sMasterStep::Chain; });
    if (recipe.length <= 0.0 && effects)
        seconds += 2.0;
    if (seconds * recipe.rate <= 20000.0)
        renderRecipe(recipe);
    return 0;
}
