/*
 * Turns a score into a stereo loop in two stages. First the sections are walked in song order, one
 * instrument after another, and their step texts become events timed by a running step count, so
 * the list is not sorted by time. Then each event is played through its voice into buffers exactly
 * one song long, wrapping at the end, before reverb and scaling. An event's index seeds its random
 * values, so inserting or moving a note changes the humanising of those after it.
 */
#include "tools/music/Arrange.h"

#include "tools/sound_synth/Dsp.h"

#include <algorithm>
#include <cmath>

namespace tools::music
{

namespace
{

// The notes of a strum or a held chord: every chord tone from `low` up to `low + span` semitones.
std::vector<int> voicing(const sChord& chord, int low, int span)
{
    // Notes come out ascending and each one once: the break stops a second interval of the same
    // pitch class from adding it again. Root 0, intervals 0, 4, 7, low 52 and span 12 give 52, 55,
    // 60; low + span itself is excluded.
    std::vector<int> notes;
    for (int m = low; m < low + span; ++m)
        for (int interval : chord.intervals)
            if ((m - chord.root - interval) % 12 == 0)
            {
                notes.push_back(m);
                break;
            }
    return notes;
}

// The section's steps for one instrument: its line cycled over the section, then its bar lines
// cycled over their bars. Empty when the instrument does not play in the section.
std::vector<std::string> stepsOf(const sScore& score, const sSection& section, const std::string& name)
{
    auto track = section.tracks.find(name);
    auto bars = section.barTracks.find(name);
    if (track == section.tracks.end() && bars == section.barTracks.end())
        return {};
    const size_t perBar = size_t(score.stepsPerBar());
    std::vector<std::string> steps(size_t(section.bars) * perBar, ".");
    if (track != section.tracks.end())
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = track->second[i % track->second.size()];
    // Runs second because a bar line replaces the section's line for its whole bar. Bars count
    // from 1: with 16 steps to the bar, bar 3 covers steps 32 to 47. The bar must lie within the
    // section, and the line must not be empty, as its size is the divisor.
    if (bars != section.barTracks.end())
        for (const auto& [bar, line] : bars->second)
            for (size_t i = 0; i < perBar; ++i)
                steps[size_t(bar - 1) * perBar + i] = line[i % line.size()];
    return steps;
}

} // namespace

// Each name in the song has to resolve to a section. Ringing tails are not counted, which keeps
// the loop an exact number of bars.
double songSeconds(const sScore& score)
{
    int bars = 0;
    for (const std::string& name : score.song)
        bars += score.section(name)->bars;
    return bars * score.stepsPerBar() * score.stepSeconds();
}

std::vector<sEvent> arrange(const sScore& score)
{
    std::vector<sEvent> events;
    const double step = score.stepSeconds();
    // Position is kept in whole steps and multiplied out for each note, so rounding does not add
    // up over the song.
    long long firstStep = 0;
    for (const std::string& name : score.song)
    {
        const sSection& section = *score.section(name);
        const size_t count = size_t(section.bars) * size_t(score.stepsPerBar());
        for (const sInstrument& instrument : score.instruments)
        {
            std::vector<std::string> steps = stepsOf(score, section, instrument.name);
            if (steps.empty())
                continue;
            auto own = section.gains.find(instrument.name);
            const double level = instrument.level * section.gain * (own != section.gains.end() ? own->second : 1.0);
            std::vector<size_t> sounding; // events that the next step other than a tie ends
            size_t soundingFrom = 0;
            // Ends the sounding notes at step `at`: a note at step 4 with ties at 5 and 6 and a
            // rest at 7 lasts 3 steps. Indices are kept rather than pointers because events grows
            // and may move its storage.
            auto release = [&](size_t at) {
                for (size_t e : sounding)
                    events[e].duration = double(at - soundingFrom) * step;
                sounding.clear();
            };
            for (size_t s = 0; s < count; ++s)
            {
                sStepToken token;
                parseStep(steps[s], instrument.drum, token);
                if (token.kind == sStepToken::Tie)
                    continue;
                release(s);
                if (token.kind == sStepToken::Rest)
                    continue;
                // The chord changes every `grid` steps and the list repeats: with grid 4 and two
                // chords, step 9 gives 9 / 4 = 2 and 2 % 2 = 0, the first chord.
                const sChord& chord = section.chords[(s / size_t(score.grid)) % section.chords.size()];
                std::vector<int> notes;
                double strum = 0.0;
                double velocity = token.velocity;
                switch (token.kind)
                {
                case sStepToken::Note:
                    notes = {token.midi};
                    break;
                case sStepToken::Degree:
                    // The + 1 follows MIDI numbering, where octave 4 starts at 60.
                    notes = {12 * (instrument.octave + 1) + chord.root + chord.degree(token.degree) +
                             12 * token.octaveShift};
                    break;
                case sStepToken::Voiced:
                {
                    std::vector<int> chordNotes = voicing(chord, instrument.voicingLow, 16);
                    // Degrees past the last chord note move up an octave: with n = 4, k = 5 takes
                    // index 1 plus 12 semitones. The voicing must hold at least one note, since n
                    // is the divisor.
                    const int n = int(chordNotes.size()), k = token.degree;
                    notes = {chordNotes[size_t(k % n)] + 12 * (k / n + token.octaveShift)};
                    break;
                }
                case sStepToken::StrumDown:
                case sStepToken::StrumUp:
                    notes = voicing(chord, instrument.voicingLow, 16);
                    strum = instrument.strum;
                    if (token.kind == sStepToken::StrumUp)
                    {
                        std::reverse(notes.begin(), notes.end());
                        velocity *= 0.8;
                    }
                    break;
                case sStepToken::Chord:
                    // A span of 12 semitones holds each chord tone once, and with strum left at 0
                    // they start together.
                    notes = voicing(chord, instrument.voicingLow, 12);
                    break;
                default: // a drum hit
                    notes = {-1};
                    break;
                }
                // Swing: every second step comes late.
                double time =
                    double(firstStep + static_cast<long long>(s)) * step + (s % 2 == 1 ? score.swing * step : 0.0);
                soundingFrom = s;
                for (size_t n = 0; n < notes.size(); ++n)
                {
                    sEvent event;
                    // Points into the score, which therefore has to outlive the events.
                    event.instrument = &instrument;
                    event.time = time + double(n) * strum;
                    event.frequency = notes[n] < 0 ? 1.0 : midiToHz(notes[n]);
                    event.velocity = velocity * level;
                    // A slide starts two semitones below the note, at about 0.891 of its
                    // frequency.
                    event.slide = token.slide ? std::pow(2.0, -2.0 / 12.0) : 1.0;
                    sounding.push_back(events.size());
                    events.push_back(event);
                }
            }
            // Notes still held end with the section; a tie cannot carry them into the next one.
            release(count);
        }
        firstStep += (long long)count;
    }
    for (size_t i = 0; i < events.size(); ++i)
    {
        synth::cRandom random(synth::mixSeed(score.seed, uint32_t(i)));
        // This can move a note at the very start to a time below 0, which renderSong wraps to the
        // end of the loop.
        events[i].time += score.humanizeTime * random.bipolar();
        events[i].velocity *= 1.0 + score.humanizeVelocity * random.bipolar();
    }
    return events;
}

sStereo renderSong(const sScore& score)
{
    const int rate = score.rate;
    const size_t length = size_t(std::llround(songSeconds(score) * rate));
    sStereo out{std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f)};
    // Needed before the wrap below, which divides by length.
    if (length == 0)
        return out;
    std::vector<float> send(length, 0.0f);
    std::vector<sEvent> events = arrange(score);
    std::vector<float> samples;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const sEvent& event = events[i];
        synth::sNote note;
        note.pitch = event.frequency;
        note.gain = event.velocity;
        note.duration = event.duration;
        note.slide = event.slide;
        note.seed = synth::mixSeed(score.seed ^ 0x5EED, uint32_t(i));
        synth::renderNote(event.instrument->voice, note, rate, samples);
        // Constant-power panning.
        const double angle = (event.instrument->pan + 1.0) * synth::kPi / 4.0;
        // At pan 0 both factors are 1; at -1 left is about 1.414 and right 0. Their squares add up
        // to 2 at any angle.
        const float left = float(std::cos(angle) * std::sqrt(2.0));
        const float right = float(std::sin(angle) * std::sqrt(2.0));
        const float toReverb = float(event.instrument->send);
        // The remainder keeps its sign: with length 1000, a start of -30 stays -30 and then
        // becomes 970.
        long long start = std::llround(event.time * rate) % (long long)length;
        size_t at = size_t(start < 0 ? start + (long long)length : start);
        for (float s : samples)
        {
            out.left[at] += s * left;
            out.right[at] += s * right;
            send[at] += s * toReverb;
            if (++at == length)
                at = 0;
        }
    }
    // The reverb first hears the loop's last seconds, so that their tail already rings at the start.
    synth::cReverb reverbLeft(rate, score.reverbRoom, score.reverbDamping, 0);
    synth::cReverb reverbRight(rate, score.reverbRoom, score.reverbDamping, 23);
    // Capped at length, so that the unsigned length - warmUp below cannot wrap.
    const size_t warmUp = std::min(length, size_t((reverbLeft.decaySeconds() + 0.5) * rate));
    for (size_t i = length - warmUp; i < length; ++i)
    {
        reverbLeft.process(send[i]);
        reverbRight.process(send[i]);
    }
    for (size_t i = 0; i < length; ++i)
    {
        out.left[i] += float(score.reverbWet) * reverbLeft.process(send[i]);
        out.right[i] += float(score.reverbWet) * reverbRight.process(send[i]);
    }
    // One peak for both channels keeps the stereo balance. Silence leaves it at 0, and the scale
    // then stays 1 instead of dividing by it.
    float peak = 0.0f;
    for (size_t i = 0; i < length; ++i)
        peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    const float scale = peak > 0.0f ? float(score.peak) / peak : 1.0f;
    for (size_t i = 0; i < length; ++i)
    {
        out.left[i] *= scale;
        out.right[i] *= scale;
    }
    return out;
}

} // namespace tools::music
