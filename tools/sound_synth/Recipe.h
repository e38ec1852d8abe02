#pragma once

// A sound recipe: a few voices mixed into one mono sound effect, master effects on the mix, and an
// optional seamless loop. The text format is described in tools/sound_synth/README.md.

#include "tools/sound_synth/Voice.h"

#include <string>
#include <string_view>
#include <vector>

namespace tools::synth
{

struct sMasterStep
{
    enum eKind
    {
        Echo,   // delay seconds, feedback, wet level
        Reverb, // room 0..1, damping 0..1, wet level
        Chain,  // a filter or drive step, as in a voice
    } kind = Echo;
    double values[3] = {};
    sStep step;
};

struct sRecipe
{
    int rate = 44100;
    double length = 0.0; // seconds; 0: until the last voice ends (and the master effects die away)
    uint32_t seed = 1;
    double loopFade = 0.0;  // above 0: the sound loops, its end crossfaded into its start over this long
    bool loopPower = false; // equal-power crossfade (for noise) instead of equal-gain (for tones)
    double peak = 0.85;     // the loudest sample after normalising; 0 keeps the levels as mixed
    std::vector<sMasterStep> master;
    std::vector<sVoice> voices;
};

// False with "line N: reason" in `error` for a bad recipe.
bool parseRecipe(std::string_view text, sRecipe& recipe, std::string& error);

// The finished mono samples, -1..1.
std::vector<float> renderRecipe(const sRecipe& recipe);

// Makes `samples` (length + fade long) loop over its first `length` samples: the `fade` samples after
// `length` are crossfaded into the head, so the last kept sample leads straight into the first.
std::vector<float> foldLoop(const std::vector<float>& samples, size_t length, size_t fade, bool equalPower);

} // namespace tools::synth
