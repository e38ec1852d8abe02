#pragma once

// Playing a score: the song's sections turned into timed notes, and the notes rendered by their
// instruments into a stereo loop.

#include "tools/music/Score.h"

#include <vector>

namespace tools::music
{

struct sEvent
{
    const sInstrument* instrument = nullptr;
    double time = 0.0;      // seconds from the song's start; slightly outside it wraps around
    double frequency = 1.0; // Hz (drums: 1, their voice sets its own)
    double duration = 0.0;  // seconds to the note-off
    double velocity = 0.8;  // with the instrument's and the section's levels
    double slide = 1.0;     // the pitch starts at this ratio
};

// Seconds the song lasts: its bars at the tempo.
double songSeconds(const sScore& score);

// Every note of the song, section after section, instrument after instrument.
std::vector<sEvent> arrange(const sScore& score);

struct sStereo
{
    std::vector<float> left, right;
};

// The song as a seamless loop: every note and the reverb's tail that run past the end sound again
// from the start, so the last sample leads into the first as if the song went on. Normalised to the
// score's peak.
sStereo renderSong(const sScore& score);

} // namespace tools::music
