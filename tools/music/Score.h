#pragma once

// A text score: instruments (voices of the sound tool played per note), sections of bars with a
// chord line and one step line per instrument, and the song, the order of the sections. The song
// loops: its end leads back into its start. The format is described in tools/music/README.md.

#include "tools/sound_synth/Voice.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools::music
{

struct sInstrument
{
    std::string name;
    synth::sVoice voice; // its frequency envelope is a ratio to the note's frequency (drums: Hz)
    bool drum = false;   // steps are hits (x X o), not notes
    double level = 1.0;
    double pan = 0.0;     // -1 left .. 1 right
    double send = 0.3;    // share sent to the reverb
    int octave = 4;       // chord degrees sit from this octave's C up
    int voicingLow = 52;  // MIDI note: strummed chords lie from here up (E3)
    double strum = 0.012; // seconds between the strings of a strum
};

struct sChord
{
    int root = 7;                        // pitch class, C = 0
    std::vector<int> intervals{0, 4, 7}; // semitones above the root, ascending

    // Semitones above the root of a chord degree: 3, 5 and 7 follow the chord, the rest are fixed.
    int degree(int number) const;
};

struct sSection
{
    std::string name;
    int bars = 1;
    std::vector<sChord> chords; // one per beat, cycled
    // Steps per instrument, cycled over the section; a bar's own steps replace that bar.
    std::map<std::string, std::vector<std::string>> tracks;
    std::map<std::string, std::map<int, std::vector<std::string>>> barTracks;
    std::map<std::string, double> gains; // per instrument
    double gain = 1.0;
};

struct sScore
{
    double tempo = 120.0;          // beats a minute
    int meter = 4;                 // beats a bar
    int grid = 4;                  // steps a beat
    double swing = 0.0;            // every second step comes this fraction of a step late
    double humanizeTime = 0.0;     // seconds, +- on every note
    double humanizeVelocity = 0.0; // fraction, +- on every note
    uint32_t seed = 1;
    int rate = 44100;
    double reverbRoom = 0.5, reverbDamping = 0.5, reverbWet = 0.2;
    double peak = 0.8;
    std::vector<sInstrument> instruments;
    std::vector<sSection> sections;
    std::vector<std::string> song;

    double stepSeconds() const { return 60.0 / tempo / grid; }
    int stepsPerBar() const { return meter * grid; }
    const sInstrument* instrument(const std::string& name) const;
    const sSection* section(const std::string& name) const;
};

// One step of a track line.
struct sStepToken
{
    enum eKind
    {
        Rest,      // "." ends what sounds
        Tie,       // "-" holds it on
        Note,      // "C4", "F#3", "Bb2"
        Degree,    // "1".."9" of the chord, "^" an octave up, "_" down: "5_", "1^"
        Voiced,    // "a".."h": the first, second ... note of the chord's strum voicing, as a picker
                   // keeps a hand position ("^" and "_" as for degrees)
        StrumDown, // "D": the chord, low string first
        StrumUp,   // "U": the chord, high string first, a little softer
        Chord,     // "*": the chord's close voicing at once (pads, organ)
        Hit,       // drums: "x", "X" accented, "o" ghost
    } kind = Rest;
    int midi = 0;
    int degree = 1; // of a Degree; the 0-based note of a Voiced
    int octaveShift = 0;
    double velocity = 0.8; // "!" after a note accents it (1.0), "?" softens it (0.45)
    bool slide = false;    // "/" before a note slides into it from a whole tone below
};
// False for a word that is no step of a drum (or of a pitched instrument).
bool parseStep(const std::string& word, bool drum, sStepToken& step);

// False with "line N: reason" in `error` for a bad score.
bool parseScore(std::string_view text, sScore& score, std::string& error);

// "C4" (MIDI 60), "F#3", "Bb2": the MIDI note, or -1.
int parseNoteName(const std::string& word);
// A chord symbol: root and quality ("G", "Em", "D7", "Cmaj7", "Asus4", "F#m7", ...).
bool parseChord(const std::string& word, sChord& chord);
double midiToHz(double midi);

} // namespace tools::music
