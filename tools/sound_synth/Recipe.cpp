/*
 * Parses a recipe text into voices, settings and master steps, then renders it to one buffer of
 * samples. The parser is either inside a voice, where lines go to the voice parser until 'end', or
 * outside, where they set recipe values or append master steps that later run in the order
 * written. Rendering turns every trigger into a note, adds the notes into a mix, runs the master
 * steps and removes any offset. It then folds a loop or trims and fades the end, and scales the
 * peak last, since the earlier stages change it.
 */
#include "tools/sound_synth/Recipe.h"

#include "tools/sound_synth/TextLines.h"

#include <algorithm>
#include <cmath>

namespace tools::synth
{

namespace
{

// Reverb and echo tails of a sound without a set length: long enough for the default settings to
// die away; the silence after them is trimmed.
constexpr double kEffectTail = 2.0;
// Compared with the mix before its peak is scaled, so normalizing does not move the trim point.
constexpr float kTrimLevel = 0.0005f;

// Handles one line outside a voice and stores a setting only after its checks pass. The line must
// hold at least one word.
bool parseTopLine(const sTextLine& line, sRecipe& recipe, std::string& error)
{
    const std::string& key = line.words[0];
    double v[3] = {};
    auto fail = [&](const std::string& message) {
        error = lineError(line.number, message);
        return false;
    };
    if (key == "rate")
    {
        if (!readNumbers(line, 1, v, error))
            return false;
        // The comparison with floor rejects fractions, so the cast to int loses nothing.
        if (v[0] < 8000 || v[0] > 96000 || v[0] != std::floor(v[0]))
            return fail("rate must be a whole number from 8000 to 96000");
        recipe.rate = int(v[0]);
        return true;
    }
    if (key == "length")
    {
        if (!readNumbers(line, 1, v, error))
            return false;
        if (v[0] <= 0.0 || v[0] > kMaxSeconds)
            return fail("bad length");
        recipe.length = v[0];
        return true;
    }
    if (key == "seed")
    {
        if (!readNumbers(line, 1, v, error))
            return false;
        // The upper limit is the largest 32-bit value; a double holds it exactly, and a larger one
        // could not be cast.
        if (v[0] < 0 || v[0] > 4294967295.0 || v[0] != std::floor(v[0]))
            return fail("bad seed");
        recipe.seed = uint32_t(v[0]);
        return true;
    }
    if (key == "normalize")
    {
        if (line.words.size() == 2 && line.words[1] == "off")
        {
            // A peak of 0 tells renderRecipe to leave the level alone, which is why a number must
            // be above 0.
            recipe.peak = 0.0;
            return true;
        }
        if (!readNumbers(line, 1, v, error))
            return false;
        if (v[0] <= 0.0 || v[0] > 1.0)
            return fail("normalize takes a peak above 0 and at most 1, or off");
        recipe.peak = v[0];
        return true;
    }
    if (key == "loop")
    {
        bool power = line.words.size() == 3 && line.words[2] == "power";
        if (line.words.size() < 2 || line.words.size() > 3 || (line.words.size() == 3 && !power) ||
            !parseNumber(line.words[1], v[0]) || v[0] <= 0.0)
            return fail("loop takes a crossfade in seconds, then optionally power");
        recipe.loopFade = v[0];
        recipe.loopPower = power;
        return true;
    }
    if (key == "echo" || key == "reverb")
    {
        if (!readNumbers(line, 3, v, error))
            return false;
        bool echo = key == "echo";
        // The third value is the wet level, up to 4 for both effects. An echo takes a delay of
        // 0.001 to 5 seconds and a feedback up to 0.95, the same cap as in cEcho, so no accepted
        // feedback is altered there; a reverb takes room and damping from 0 to 1.
        if (v[0] < 0.0 || v[1] < 0.0 || v[2] < 0.0 || v[2] > 4.0 ||
            (echo ? v[0] < 0.001 || v[0] > 5.0 || v[1] > 0.95 : v[0] > 1.0 || v[1] > 1.0))
            return fail("bad " + key + " values");
        sMasterStep step;
        step.kind = echo ? sMasterStep::Echo : sMasterStep::Reverb;
        std::copy(v, v + 3, step.values);
        recipe.master.push_back(step);
        return true;
    }
    if (key == "filter" || key == "drive")
    {
        // The voice's own reading of these lines, applied to the mix.
        sVoice scratch;
        bool known = false;
        std::string reason;
        if (!parseVoiceLine(line.words, scratch, known, reason))
            return fail(reason);
        std::string check = checkVoice(scratch);
        if (!check.empty())
            return fail(check);
        sMasterStep step;
        step.kind = sMasterStep::Chain;
        // The scratch voice is new for each line, so its last step is the one just parsed. The
        // line must have added a step, because back() needs one.
        step.step = scratch.steps.back();
        recipe.master.push_back(step);
        return true;
    }
    return fail("unknown word '" + key + "'");
}

// Changes the samples in place and keeps their number, so an echo or reverb tail sounds only as
// far as the mix already reaches. Each step starts with empty delay lines and filter state.
void applyMaster(const sMasterStep& step, std::vector<float>& samples, int rate)
{
    switch (step.kind)
    {
    case sMasterStep::Echo:
    {
        cEcho echo(rate, step.values[0], step.values[1]);
        for (float& s : samples)
            s += float(step.values[2]) * echo.process(s);
        break;
    }
    case sMasterStep::Reverb:
    {
        cReverb reverb(rate, step.values[0], step.values[1]);
        for (float& s : samples)
            s += float(step.values[2]) * reverb.process(s);
        break;
    }
    case sMasterStep::Chain:
        if (step.step.kind == sStep::Drive)
        {
            for (float& s : samples)
                s = drive(s, float(step.step.drive));
            break;
        }
        cFilter filter(step.step.filter);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            // Coefficients cost an exponential or a sine and cosine, so they are renewed every 16
            // samples, 3000 times a second at 48000 Hz. Sample 0 is included, so the filter is set
            // before its first use.
            if (i % 16 == 0)
            {
                // Time runs from the start of the mix, so a master cut-off curve follows the whole
                // sound and not single notes.
                double t = double(i) / rate;
                filter.set(step.step.cutoff.at(t), step.step.q.at(t), rate);
            }
            samples[i] = filter.process(samples[i]);
        }
        break;
    }
}

} // namespace

bool parseRecipe(std::string_view text, sRecipe& recipe, std::string& error)
{
    // Clears what an earlier parse left. After a failure the recipe may be partly filled, so
    // callers should use it only when the result is true.
    recipe = sRecipe{};
    // Points into recipe.voices, which may move when it grows. That is harmless because a voice is
    // added only while none is open.
    sVoice* open = nullptr;
    int openLine = 0;
    for (const sTextLine& line : splitLines(text))
    {
        const std::string& key = line.words[0];
        if (open)
        {
            if (key == "end")
            {
                if (line.words.size() != 1)
                    return error = lineError(line.number, "'end' takes nothing more"), false;
                std::string check = checkVoice(*open);
                if (!check.empty())
                    return error = lineError(line.number, check), false;
                open = nullptr;
                continue;
            }
            bool known = false;
            std::string reason;
            if (!parseVoiceLine(line.words, *open, known, reason))
                return error = lineError(line.number, reason), false;
            if (!known)
                return error = lineError(line.number, "unknown word '" + key + "'"), false;
            continue;
        }
        if (key == "voice")
        {
            if (line.words.size() > 2)
                return error = lineError(line.number, "'voice' takes at most a name"), false;
            recipe.voices.emplace_back();
            open = &recipe.voices.back();
            open->name = line.words.size() == 2 ? line.words[1] : "";
            // Kept so that a missing 'end' is reported at the line that opened the voice, not at
            // the end of the text.
            openLine = line.number;
            continue;
        }
        if (!parseTopLine(line, recipe, error))
            return false;
    }
    if (open)
        return error = lineError(openLine, "voice without 'end'"), false;
    if (recipe.voices.empty())
        return error = "no voices", false;
    // The crossfade plays extra sound from beyond the loop's end over its start, and may cover
    // half the loop at most: a length of 4 seconds allows a fade of up to 2.
    if (recipe.loopFade > 0.0 && (recipe.length <= 0.0 || recipe.loopFade > recipe.length / 2.0))
        return error = "a loop needs a length of at least twice its crossfade", false;
    if (recipe.length <= 0.0)
        for (const sVoice& voice : recipe.voices)
        {
            // Without a recipe length each voice must fix its own end: by a length, by an
            // amplitude curve of two or more points, or by an ADSR whose triggers all have a
            // duration. A negative duration means none was given. The test for empty triggers is
            // needed because all_of is true for an empty list.
            bool ownLength = voice.length > 0.0 || !voice.amplitude.isConstant() ||
                             (voice.useAdsr && !voice.triggers.empty() &&
                              std::all_of(voice.triggers.begin(), voice.triggers.end(),
                                          [](const sTrigger& t) { return t.duration >= 0.0; }));
            if (!ownLength)
                return error = "voice '" + voice.name + "' needs a length, an amplitude envelope or a recipe length",
                       false;
        }
    return true;
}

// Blends the sound that follows the loop's end into its start. The first output sample is almost
// wholly samples[length], the natural successor of the loop's last sample, so the jump back does
// not click.
std::vector<float> foldLoop(const std::vector<float>& samples, size_t length, size_t fade, bool equalPower)
{
    std::vector<float> out(samples.begin(), samples.begin() + std::min(length, samples.size()));
    out.resize(length, 0.0f);
    // Never reads past the samples: with nothing beyond length the fade is 0, and a shorter input
    // is filled up with silence.
    fade = std::min({fade, length, samples.size() > length ? samples.size() - length : size_t(0)});
    for (size_t i = 0; i < fade; ++i)
    {
        // Weights sit at the middle of each step: a fade of 4 gives 0.125, 0.375, 0.625 and 0.875.
        double w = (double(i) + 0.5) / double(fade);
        // The squares of sine and cosine add up to 1, which holds the loudness of unrelated sounds
        // such as noise; the straight weights themselves add up to 1, which suits sounds that
        // match.
        double head = equalPower ? std::sin(w * kPi / 2.0) : w;
        double tail = equalPower ? std::cos(w * kPi / 2.0) : 1.0 - w;
        out[i] = float(samples[i] * head + samples[length + i] * tail);
    }
    return out;
}

std::vector<float> renderRecipe(const sRecipe& recipe)
{
    const int rate = recipe.rate;
    const bool looping = recipe.loopFade > 0.0;
    const double fade = looping ? recipe.loopFade : 0.0;
    // Only echo and reverb ask for extra time; filters and drive do not.
    bool hasEffects = std::any_of(recipe.master.begin(), recipe.master.end(),
                                  [](const sMasterStep& s) { return s.kind != sMasterStep::Chain; });

    // Every note that will sound: the voice, its start and its note.
    struct sPlay
    {
        const sVoice* voice;
        double start;
        sNote note;
    };
    std::vector<sPlay> plays;
    double end = 0.0;
    for (size_t v = 0; v < recipe.voices.size(); ++v)
    {
        const sVoice& voice = recipe.voices[v];
        // A voice without triggers still plays once, from a default trigger.
        std::vector<sTrigger> triggers = voice.triggers.empty() ? std::vector<sTrigger>{sTrigger{}} : voice.triggers;
        for (size_t t = 0; t < triggers.size(); ++t)
        {
            const sTrigger& trigger = triggers[t];
            sNote note;
            note.pitch = trigger.pitch;
            note.gain = trigger.gain;
            // A note without a duration lasts to the end of the render, crossfade included: length
            // 4, fade 0.5 and a start at 1 give 3.5 seconds. A start beyond that end gives 0
            // instead of a negative duration.
            note.duration =
                trigger.duration >= 0.0 ? trigger.duration : std::max(0.0, recipe.length + fade - trigger.time);
            note.period = looping ? recipe.length : 0.0;
            // Voice index 2 and trigger index 3 give salt 2003, so seeds differ between notes
            // while a voice has at most 1000 triggers. Reordering voices or triggers changes their
            // seeds.
            note.seed = mixSeed(recipe.seed, uint32_t(v * 1000 + t));
            plays.push_back({&voice, trigger.time, note});
            end = std::max(end, trigger.time + noteLength(voice, note));
        }
    }
    // A set length wins over the notes' ends, and a loop adds the stretch that foldLoop needs.
    double total = recipe.length > 0.0 ? recipe.length + fade : end + (hasEffects ? kEffectTail : 0.0);
    // The cap bounds memory when the length comes from the notes; parsed lengths with their fade
    // stay below it.
    std::vector<float> mix(size_t(std::ceil(std::min(total, 2.0 * kMaxSeconds) * rate)), 0.0f);
    for (const sPlay& play : plays)
    {
        std::vector<float> samples = renderNote(*play.voice, play.note, rate);
        size_t offset = size_t(std::llround(play.start * rate));
        // Notes that run past the end of the mix are cut there.
        for (size_t i = 0; i < samples.size() && offset + i < mix.size(); ++i)
            mix[offset + i] += samples[i];
    }
    for (const sMasterStep& step : recipe.master)
        applyMaster(step, mix, rate);
    // Drive on lopsided waves and drifting brown noise leave an offset that would only cost
    // headroom: a DC blocker (a zero at 0 Hz, the pole just inside, -3 dB near 5 Hz) takes it out.
    const double pole = 1.0 - 2.0 * kPi * 5.0 / rate;
    // Zero history treats the mix as coming out of silence. At 44100 Hz the pole is about 0.99929.
    double previousIn = 0.0, previousOut = 0.0;
    for (float& s : mix)
    {
        double out = s - previousIn + pole * previousOut;
        previousIn = s;
        previousOut = out;
        s = float(out);
    }

    // Folding comes after the effects and the DC blocker, so the extra stretch carries their tails
    // into the loop's start.
    if (looping)
        mix = foldLoop(mix, size_t(std::llround(recipe.length * rate)), size_t(std::llround(fade * rate)),
                       recipe.loopPower);
    else
    {
        if (recipe.length <= 0.0)
        {
            size_t last = mix.size();
            while (last > 0 && std::fabs(mix[last - 1]) < kTrimLevel)
                --last;
            // Leaves 10 ms after the last audible sample, 441 samples at 44100 Hz, without growing
            // the buffer.
            mix.resize(std::min(mix.size(), last + size_t(rate / 100)));
        }
        // Counts back from the end over 5 ms, so the last sample becomes 0 and the sound stops
        // without a click. A loop skips this, as it would put a dip at the seam.
        size_t fadeOut = std::min(mix.size(), size_t(rate / 200));
        for (size_t i = 0; i < fadeOut; ++i)
            mix[mix.size() - 1 - i] *= float(i) / float(fadeOut);
    }

    float peak = 0.0f;
    for (float s : mix)
        peak = std::max(peak, std::fabs(s));
    // A mix that peaks at 1.8 with a wanted peak of 0.9 is scaled by 0.5. Silence keeps a scale of
    // 1, which avoids dividing by zero.
    float scale = recipe.peak > 0.0 && peak > 0.0f ? float(recipe.peak) / peak : 1.0f;
    // The clamp matters mostly with normalizing off, when the mix may exceed 1.
    for (float& s : mix)
        s = std::clamp(s * scale, -1.0f, 1.0f);
    return mix;
}

} // namespace tools::synth
