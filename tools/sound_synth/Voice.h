#pragma once

// A voice: one sound source with its envelopes, modulations and a chain of filters, played as
// notes. Sound recipes mix a few voices into one effect; the music tool plays its instruments, which
// are voices too, once per note of a score.

#include "tools/sound_synth/Dsp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::synth
{

enum class eWave
{
    Sine,
    Square,
    Saw,
    Triangle,
    Pulse,     // `param` is the duty cycle, 0.01..0.99
    Harmonics, // sines at whole multiples of the frequency, `harmonics` their levels
    Noise,     // `noise` is the colour
    Dust,      // random clicks, `param` per second
    Pluck,     // plucked string, `param` the brightness 0..1, `param2` the seconds to fall by 60 dB
};

// One step of the chain after the source, applied in the order written.
struct sStep
{
    enum eKind
    {
        Filter,
        Formants, // band-passes side by side on the same input, summed
        Drive,
    } kind = Filter;

    eFilter filter = eFilter::LowPass;
    sEnvelope cutoff; // Hz, or times the note's frequency when `track` is set
    sEnvelope q = sEnvelope::constant(0.707);
    bool track = false;

    struct sFormant
    {
        sEnvelope frequency;
        double q = 5.0;
        double gain = 1.0;
    };
    std::vector<sFormant> formants;

    double drive = 0.0;
};

// When a voice sounds, in voice time, and how.
struct sTrigger
{
    double time = 0.0;
    double pitch = 1.0;
    double gain = 1.0;
    double duration = -1.0; // note-off for an ADSR; below 0: the voice's own length
};

struct sVoice
{
    std::string name;
    eWave wave = eWave::Sine;
    eNoise noise = eNoise::White;
    double param = 0.5;
    double param2 = 1.0;
    std::vector<double> harmonics;

    sEnvelope frequency = sEnvelope::constant(440.0); // Hz, times the note's pitch
    sEnvelope amplitude = sEnvelope::constant(1.0);
    bool useAdsr = false;
    sAdsr adsr;

    double fmRatio = 0.0; // phase modulation by a sine at this multiple of the frequency
    sEnvelope fmIndex = sEnvelope::constant(0.0);
    double vibratoRate = 0.0, vibratoDepth = 0.0, vibratoDelay = 0.0; // Hz, fraction of the frequency, s
    double wobbleRate = 0.0, wobbleDepth = 0.0;                       // smooth random drift of the pitch
    double tremoloRate = 0.0, tremoloDepth = 0.0;                     // Hz, 0..1
    int unison = 1;                                                   // detuned copies of the source
    double unisonCents = 0.0;

    std::vector<sStep> steps;
    double gain = 1.0;
    double length = -1.0; // seconds a note lasts; below 0: from the envelopes or the note

    std::vector<sTrigger> triggers; // recipes only; none means one note at time 0
};

// One note of a voice.
struct sNote
{
    double pitch = 1.0;    // multiplies the frequency envelope
    double gain = 1.0;     // multiplies the amplitude, before the chain (so it reaches a drive)
    double duration = 1.0; // note-off time of an ADSR; the length of a voice that sets none itself
    double slide = 1.0;    // the pitch starts at this ratio and glides to 1 within kSlideSeconds
    double period = 0.0;   // the wobble repeats every `period` seconds (a loop's length); 0: the note's length
    uint32_t seed = 1;
};

constexpr double kSlideSeconds = 0.06;
// Upper limit of any duration in recipes and scores: keeps a typo from filling the disk.
constexpr double kMaxSeconds = 600.0;

// Seconds of output one note of the voice makes.
double noteLength(const sVoice& voice, const sNote& note);

// The samples of one note from its start, mono, at `rate`. The first millisecond fades in and the
// last five fade out, so a note never starts or stops with a click.
std::vector<float> renderNote(const sVoice& voice, const sNote& note, int rate);
// The same into `out` (resized to the note's length), so that a caller playing many notes reuses
// one buffer.
void renderNote(const sVoice& voice, const sNote& note, int rate, std::vector<float>& out);

// Reads one line of a voice block. `known` is false (and the result true) when the first word is not
// a voice keyword, so the caller may handle words of its own; otherwise false means a bad line, with
// the reason in `error`.
bool parseVoiceLine(const std::vector<std::string>& words, sVoice& voice, bool& known, std::string& error);

// Checks what can only be judged once the block is complete: frequencies, cut-offs and exponential
// amplitudes above 0. Empty when fine.
std::string checkVoice(const sVoice& voice);

} // namespace tools::synth
