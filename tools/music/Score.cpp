/*
 * Turns score text into an sScore, and provides the note, chord and step parsers that this needs.
 * parseScore walks the lines and tracks which block is open: lines inside an instrument or section
 * go to that block's parser until 'end', the others to parseTopLine. Names are looked up among
 * what has been read so far, so instruments must precede the sections that use them, and sections
 * the song line. Step words are checked here but kept as text. Section sizes are checked last,
 * once meter and grid are final. The first failure ends the reading with a message in `error`.
 */
#include "tools/music/Score.h"

#include "tools/sound_synth/TextLines.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tools::music
{

using synth::lineError;
using synth::parseNumber;
using synth::readNumbers;
using synth::sTextLine;

namespace
{

// Semitones above C for a capital letter. The table starts at A, so 'A' gives 9 and 'C' gives 0;
// lower case and letters past G give -1.
int pitchClass(char letter)
{
    static const int kClasses[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    return letter >= 'A' && letter <= 'G' ? kClasses[letter - 'A'] : -1;
}

// "C", "F#", "Bb": the pitch class and how many characters it took, or -1.
int readPitchClass(const std::string& word, size_t& used)
{
    if (word.empty())
        return -1;
    int pc = pitchClass(word[0]);
    used = 1;
    if (pc < 0)
        return -1;
    if (word.size() > 1 && (word[1] == '#' || word[1] == 'b'))
    {
        pc += word[1] == '#' ? 1 : -1;
        used = 2;
    }
    // Wraps both ends back into 0..11: Cb is 0 - 1 = -1 and becomes 11, B# is 11 + 1 = 12 and
    // becomes 0. The wrap loses the octave crossing, which parseNoteName works out again.
    return (pc + 12) % 12;
}

// Takes one line of an open instrument block. The words that belong to the score are tried first;
// what is left goes to the sound tool's voice parser, which works on instrument.voice.
bool parseInstrumentLine(const sTextLine& line, sInstrument& instrument, std::string& error)
{
    const std::string& key = line.words[0];
    double v = 0.0;
    auto fail = [&](const std::string& message) {
        error = lineError(line.number, message);
        return false;
    };
    if (key == "level" || key == "pan" || key == "send" || key == "octave" || key == "strum")
    {
        if (!readNumbers(line, 1, &v, error))
            return false;
        // Picks the range for the word at hand; the last arm is strum, the only one of the five
        // left by then. An octave must also be whole.
        bool ok = key == "level"    ? v >= 0.0 && v <= 10.0
                  : key == "pan"    ? v >= -1.0 && v <= 1.0
                  : key == "send"   ? v >= 0.0 && v <= 1.0
                  : key == "octave" ? v >= 0.0 && v <= 8.0 && v == std::floor(v)
                                    : v >= 0.0 && v <= 0.2;
        if (!ok)
            return fail("bad " + key);
        (key == "level"  ? instrument.level
         : key == "pan"  ? instrument.pan
         : key == "send" ? instrument.send
                         : instrument.strum) = v;
        if (key == "octave")
            instrument.octave = int(v);
        return true;
    }
    if (key == "voicing")
    {
        // A wrong word count and a bad note name both end up as -1 and share one message. "voicing
        // E3" gives 52.
        int midi = line.words.size() == 2 ? parseNoteName(line.words[1]) : -1;
        if (midi < 0)
            return fail("'voicing' takes the lowest note of its chords, like E3");
        instrument.voicingLow = midi;
        return true;
    }
    // Has to come before parseVoiceLine, so that 'at' gets this message whatever the voice parser
    // makes of the word.
    if (key == "at")
        return fail("instruments play the score's notes, not 'at' times");
    bool known = false;
    std::string reason;
    // Two different failures: a false return carries its own reason, while a true return with
    // `known` still false means the word is not one of the voice parser's.
    if (!synth::parseVoiceLine(line.words, instrument.voice, known, reason))
        return fail(reason);
    if (!known)
        return fail("unknown word '" + key + "'");
    return true;
}

// Splits "banjo@4" into the name and the bar (1-based; 0 for the whole section).
bool splitTrackName(const std::string& word, std::string& name, int& bar)
{
    size_t at = word.find('@');
    name = word.substr(0, at);
    bar = 0;
    if (at == std::string::npos)
        return true;
    double number = 0.0;
    // Bar 0 is refused because 0 already stands for the whole section. The upper limit is only a
    // first bound before the cast to int; parseSectionLine compares the bar with the section's
    // real length.
    if (!parseNumber(word.substr(at + 1), number) || number < 1.0 || number != std::floor(number) || number > 999.0)
        return false;
    bar = int(number);
    return true;
}

// What parseScore remembers between a section's first line and its 'end'. `section` points into
// score.sections, which holds because no section is added while one is open.
struct sOpenSection
{
    // Null when no section is open; parseScore uses this as its test.
    sSection* section = nullptr;
    // Where the section began, for the message when 'end' never comes.
    int line = 0;
    std::set<std::string> inherited; // tracks copied from `like`, replaced by the first own line
    bool inheritedChords = false;
};

// Takes one line of an open section: chords, gain, mute, or else a step line whose first word is
// an instrument name, with or without a bar. The score is needed only to look up instruments.
bool parseSectionLine(const sTextLine& line, const sScore& score, sOpenSection& open, std::string& error)
{
    sSection& section = *open.section;
    const std::string& key = line.words[0];
    auto fail = [&](const std::string& message) {
        error = lineError(line.number, message);
        return false;
    };
    if (key == "chords")
    {
        // The first chords line of a copied section replaces the copied chords; later ones append,
        // so a long progression can be spread over several lines.
        if (open.inheritedChords)
        {
            section.chords.clear();
            open.inheritedChords = false;
        }
        for (size_t i = 1; i < line.words.size(); ++i)
        {
            const std::string& w = line.words[i];
            if (w == "|")
                continue;
            // Either sign repeats the previous chord for one more beat: "G . . . | C" stores G
            // four times, then C. A second chords line may start with one, as it continues the
            // list of the first.
            if (w == "." || w == "-")
            {
                if (section.chords.empty())
                    return fail("the chord line starts with no chord");
                section.chords.push_back(section.chords.back());
                continue;
            }
            sChord chord;
            if (!parseChord(w, chord))
                return fail("bad chord '" + w + "'");
            section.chords.push_back(chord);
        }
        return true;
    }
    if (key == "gain")
    {
        double v = 0.0;
        if (line.words.size() == 2 && parseNumber(line.words[1], v) && v >= 0.0 && v <= 10.0)
        {
            section.gain = v;
            return true;
        }
        // The word count tells the two forms apart: "gain 0.5" sets the section, "gain banjo 0.5"
        // one instrument in it.
        if (line.words.size() == 3 && score.instrument(line.words[1]) && parseNumber(line.words[2], v) && v >= 0.0 &&
            v <= 10.0)
        {
            section.gains[line.words[1]] = v;
            return true;
        }
        return fail("'gain' takes a level, or an instrument and its level");
    }
    if (key == "mute")
    {
        if (line.words.size() < 2)
            return fail("'mute' takes instrument names");
        for (size_t i = 1; i < line.words.size(); ++i)
        {
            if (!score.instrument(line.words[i]))
                return fail("unknown instrument '" + line.words[i] + "'");
            // Removes the section-wide steps and the single-bar ones, copied or written above. A
            // step line further down brings the instrument back.
            section.tracks.erase(line.words[i]);
            section.barTracks.erase(line.words[i]);
            open.inherited.erase(line.words[i]);
        }
        return true;
    }
    std::string name;
    int bar = 0;
    if (!splitTrackName(key, name, bar))
        return fail("bad bar in '" + key + "'");
    const sInstrument* instrument = score.instrument(name);
    if (!instrument)
        return fail("unknown instrument '" + name + "'");
    if (bar > section.bars)
        return fail("bar " + std::to_string(bar) + " is past the section's end");
    // Indexing creates the entry if it is missing. The reference stays valid while steps are
    // added, since the maps do not move their elements.
    std::vector<std::string>& steps = bar > 0 ? section.barTracks[name][bar] : section.tracks[name];
    // erase returns 1 only the first time, so the first own line drops the copied steps and the
    // next ones append. Copied single-bar steps are separate and survive this.
    if (bar == 0 && open.inherited.erase(name))
        steps.clear();
    if (bar > 0)
        steps.clear(); // a bar line replaces that bar as a whole
    for (size_t i = 1; i < line.words.size(); ++i)
    {
        const std::string& w = line.words[i];
        if (w == "|")
            continue;
        sStepToken step;
        // Parsed only to reject bad words while the line number is known; the token is dropped and
        // the word itself is stored. The instrument must be known first, as drums accept other
        // words than pitched ones.
        if (!parseStep(w, instrument->drum, step))
            return fail("bad step '" + w + "' for " + (instrument->drum ? "drum " : "") + name);
        steps.push_back(w);
    }
    // Steps are cycled, and an empty list would give nothing to cycle over. A line holding only
    // "|" ends here unless earlier lines already gave steps.
    if (steps.empty())
        return fail("no steps for " + name);
    return true;
}

// Takes one line outside any block. Ranges are checked before a setting is stored, so a refused
// line leaves the earlier value in place.
bool parseTopLine(const sTextLine& line, sScore& score, std::string& error)
{
    const std::string& key = line.words[0];
    double v[3] = {};
    auto fail = [&](const std::string& message) {
        error = lineError(line.number, message);
        return false;
    };
    if (key == "tempo" || key == "meter" || key == "grid" || key == "swing" || key == "seed" || key == "rate" ||
        key == "normalize")
    {
        if (!readNumbers(line, 1, v, error))
            return false;
        bool whole = v[0] == std::floor(v[0]);
        if (key == "tempo" && (v[0] < 20.0 || v[0] > 400.0))
            return fail("tempo must be 20 to 400 beats a minute");
        if ((key == "meter" || key == "grid") && (!whole || v[0] < 1.0 || v[0] > 16.0))
            return fail(key + " must be a whole number from 1 to 16");
        if (key == "swing" && (v[0] < 0.0 || v[0] > 0.5))
            return fail("swing must be 0 to 0.5");
        // The limit is the largest 32-bit unsigned value, so the cast to uint32_t below cannot
        // overflow.
        if (key == "seed" && (!whole || v[0] < 0.0 || v[0] > 4294967295.0))
            return fail("bad seed");
        if (key == "rate" && (!whole || v[0] < 8000.0 || v[0] > 96000.0))
            return fail("rate must be a whole number from 8000 to 96000");
        if (key == "normalize" && (v[0] <= 0.0 || v[0] > 1.0))
            return fail("normalize takes a peak above 0 and at most 1");
        if (key == "tempo")
            score.tempo = v[0];
        else if (key == "meter")
            score.meter = int(v[0]);
        else if (key == "grid")
            score.grid = int(v[0]);
        else if (key == "swing")
            score.swing = v[0];
        else if (key == "seed")
            score.seed = uint32_t(v[0]);
        else if (key == "rate")
            score.rate = int(v[0]);
        else
            score.peak = v[0];
        return true;
    }
    if (key == "humanize")
    {
        if (!readNumbers(line, 2, v, error))
            return false;
        if (v[0] < 0.0 || v[0] > 0.05 || v[1] < 0.0 || v[1] > 0.5)
            return fail("humanize takes up to 0.05 seconds and up to 0.5 of the velocity");
        score.humanizeTime = v[0];
        score.humanizeVelocity = v[1];
        return true;
    }
    if (key == "reverb")
    {
        if (!readNumbers(line, 3, v, error))
            return false;
        if (v[0] < 0.0 || v[0] > 1.0 || v[1] < 0.0 || v[1] > 1.0 || v[2] < 0.0 || v[2] > 4.0)
            return fail("bad reverb values");
        score.reverbRoom = v[0];
        score.reverbDamping = v[1];
        score.reverbWet = v[2];
        return true;
    }
    if (key == "song")
    {
        for (size_t i = 1; i < line.words.size(); ++i)
        {
            if (line.words[i] == "|")
                continue;
            // Only sections read so far are found. The song keeps names rather than pointers, so
            // sections added later cannot invalidate it, and several song lines join into one
            // order.
            if (!score.section(line.words[i]))
                return fail("unknown section '" + line.words[i] + "'");
            score.song.push_back(line.words[i]);
        }
        return true;
    }
    return fail("unknown word '" + key + "'");
}

// Returns the first problem, or an empty string. It waits until the whole text is read because
// meter and grid may be set after the sections. Too few chords or steps are fine, as they cycle;
// too many are refused.
std::string checkSizes(const sScore& score)
{
    const int beatsPerBar = score.meter;
    for (const sSection& section : score.sections)
    {
        // With 4 bars, meter 4 and grid 4 this is 4 * 16 = 64 steps, against at most 16 chords.
        // Bars up to 256 and at most 256 steps a bar keep the product within int.
        const size_t steps = size_t(section.bars * score.stepsPerBar());
        if (section.chords.empty())
            return "section '" + section.name + "' has no chords";
        if (section.chords.size() > size_t(section.bars * beatsPerBar))
            return "section '" + section.name + "' has more chords than beats";
        for (const auto& [name, track] : section.tracks)
            if (track.size() > steps)
                return "section '" + section.name + "': " + name + " has more steps than the section";
        for (const auto& [name, bars] : section.barTracks)
            for (const auto& [bar, track] : bars)
                if (track.size() > size_t(score.stepsPerBar()))
                    return "section '" + section.name + "': " + name + "@" + std::to_string(bar) +
                           " has more steps than a bar";
    }
    return {};
}

} // namespace

int sChord::degree(int number) const
{
    // Returns the first option the chord contains, so the order of the list is a ranking; the
    // fallback serves chords with none of them.
    auto find = [this](std::initializer_list<int> options, int fallback) {
        for (int o : options)
            if (std::find(intervals.begin(), intervals.end(), o) != intervals.end())
                return o;
        return fallback;
    };
    switch (number)
    {
    case 1:
        return 0;
    case 2:
        return 2;
    case 3:
        return find({4, 3, 5, 2}, 4); // a sus chord's third is its suspended note
    case 4:
        return 5;
    case 5:
        return find({7, 6, 8}, 7);
    case 6:
        return 9;
    case 7:
        // A maj7 chord gives 11 and a sixth chord gives 9. A plain triad has no seventh, so it
        // falls back to the minor one, 10.
        return find({10, 11, 9}, 10);
    case 8:
        return 12;
    // Degree 9, and also any number outside 1..9.
    default:
        return 14;
    }
}

// Null if there is none. The pointer goes into the vector, so adding an instrument may invalidate
// it.
const sInstrument* sScore::instrument(const std::string& name) const
{
    for (const sInstrument& i : instruments)
        if (i.name == name)
            return &i;
    return nullptr;
}

const sSection* sScore::section(const std::string& name) const
{
    for (const sSection& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Accepts exactly a letter, an optional accidental and one digit from 0 to 8. Results run from 11
// (Cb0) to 120 (B#8), so -1 cannot be mistaken for a note.
int parseNoteName(const std::string& word)
{
    size_t used = 0;
    int pc = readPitchClass(word, used);
    if (pc < 0 || used + 1 != word.size() || word[used] < '0' || word[used] > '8')
        return -1;
    // Octaves follow the letter name: Cb4 is B3 and B#3 is C4.
    int octave = word[used] - '0';
    int natural = pitchClass(word[0]);
    // Recovers the accidental as -1, 0 or 1 from the wrapped pitch class. For Cb4 it is 11 - 0 =
    // 11, corrected to -1, giving 60 + 0 - 1 = 59; for B#3 it is 0 - 11 = -11, corrected to 1,
    // giving 48 + 11 + 1 = 60.
    int shift = pc - natural;
    if (shift > 6)
        shift -= 12;
    if (shift < -6)
        shift += 12;
    return 12 * (octave + 1) + natural + shift;
}

// The root is read first and the whole rest must equal a quality in the table: "F#m7" is root 6
// with 0, 3, 7, 10. `chord` is left alone on failure.
bool parseChord(const std::string& word, sChord& chord)
{
    static const struct
    {
        const char* name;
        std::vector<int> intervals;
    } kQualities[] = {
        {"", {0, 4, 7}},         {"m", {0, 3, 7}},    {"7", {0, 4, 7, 10}}, {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"6", {0, 4, 7, 9}}, {"m6", {0, 3, 7, 9}}, {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},     {"dim", {0, 3, 6}},  {"aug", {0, 4, 8}},   {"9", {0, 4, 7, 10, 14}},
        {"add9", {0, 4, 7, 14}},
    };
    size_t used = 0;
    int pc = readPitchClass(word, used);
    if (pc < 0)
        return false;
    std::string quality = word.substr(used);
    for (const auto& q : kQualities)
        if (quality == q.name)
        {
            chord.root = pc;
            chord.intervals = q.intervals;
            return true;
        }
    return false;
}

// Equal temperament around A4: note 69 is 440 Hz and 12 notes lower, 57, is 220 Hz. Fractions of a
// note work too.
double midiToHz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Peels a word from the outside in: the slide mark in front, the accents at the end, then what
// remains decides the kind. On false, `step` may be partly filled.
bool parseStep(const std::string& word, bool drum, sStepToken& step)
{
    step = sStepToken{};
    if (word == ".")
        return true;
    if (word == "-")
    {
        step.kind = sStepToken::Tie;
        return true;
    }
    // Drums leave here, so slides, accent marks and pitches are errors for them.
    if (drum)
    {
        if (word != "x" && word != "X" && word != "o")
            return false;
        step.kind = sStepToken::Hit;
        step.velocity = word == "X" ? 1.0 : word == "o" ? 0.45 : 0.8;
        return true;
    }
    std::string body = word;
    if (!body.empty() && body[0] == '/')
    {
        step.slide = true;
        body.erase(0, 1);
    }
    // Marks are taken from the end, so with several the leftmost one wins: "5!?" ends at 1.0. They
    // must follow the octave signs, since "5!^" fails below.
    while (!body.empty() && (body.back() == '!' || body.back() == '?'))
    {
        step.velocity = body.back() == '!' ? 1.0 : 0.45;
        body.pop_back();
    }
    if (body.empty())
        return false;
    // Must be the whole body: "D" is a strum while "D4" goes on to be a note. A strum or chord
    // cannot slide.
    if (body == "D" || body == "U" || body == "*")
    {
        step.kind = body == "D" ? sStepToken::StrumDown : body == "U" ? sStepToken::StrumUp : sStepToken::Chord;
        return !step.slide;
    }
    const bool voiced = body[0] >= 'a' && body[0] <= 'h';
    if ((body[0] >= '1' && body[0] <= '9') || voiced)
    {
        step.kind = voiced ? sStepToken::Voiced : sStepToken::Degree;
        // Degrees count from 1 and voiced notes from 0: "5_" gives degree 5 an octave down, "b^"
        // gives note 1 an octave up.
        step.degree = voiced ? body[0] - 'a' : body[0] - '0';
        for (size_t i = 1; i < body.size(); ++i)
        {
            if (body[i] != '^' && body[i] != '_')
                return false;
            step.octaveShift += body[i] == '^' ? 1 : -1;
        }
        return true;
    }
    step.midi = parseNoteName(body);
    step.kind = sStepToken::Note;
    return step.midi >= 0;
}

// `score` is reset at the start and filled as lines are read, so after a false return it may hold
// part of a score.
bool parseScore(std::string_view text, sScore& score, std::string& error)
{
    score = sScore{};
    sInstrument* instrument = nullptr;
    int instrumentLine = 0;
    sOpenSection open;
    for (const sTextLine& line : synth::splitLines(text))
    {
        const std::string& key = line.words[0];
        // Outside a block, 'end' falls through to parseTopLine and is refused there as an unknown
        // word.
        if (key == "end" && (instrument || open.section))
        {
            if (line.words.size() != 1)
                return error = lineError(line.number, "'end' takes nothing more"), false;
            if (instrument)
            {
                // A voice is built up over several lines, so it can only be judged as a whole once
                // the block closes.
                std::string check = synth::checkVoice(instrument->voice);
                if (!check.empty())
                    return error = lineError(line.number, check), false;
            }
            instrument = nullptr;
            // Also clears the record of copied tracks and chords, which must not leak into the
            // next section.
            open = sOpenSection{};
            continue;
        }
        if (instrument)
        {
            if (!parseInstrumentLine(line, *instrument, error))
                return false;
            continue;
        }
        if (open.section)
        {
            if (!parseSectionLine(line, score, open, error))
                return false;
            continue;
        }
        if (key == "instrument")
        {
            bool drum = line.words.size() == 3 && line.words[2] == "drum";
            if (line.words.size() < 2 || line.words.size() > 3 || (line.words.size() == 3 && !drum))
                return error = lineError(line.number, "'instrument' takes a name, then optionally drum"), false;
            // A name with '@' could never be reached by a step line, because splitTrackName cuts
            // the word there.
            if (score.instrument(line.words[1]) || line.words[1].find('@') != std::string::npos)
                return error = lineError(line.number, "instrument '" + line.words[1] + "' again"), false;
            score.instruments.emplace_back();
            // Taken after the vector has grown; it stays valid until 'end', as no instrument is
            // added inside a block.
            instrument = &score.instruments.back();
            instrument->name = line.words[1];
            instrument->drum = drum;
            if (!drum)
                instrument->voice.frequency = synth::sEnvelope::constant(1.0);
            instrumentLine = line.number;
            continue;
        }
        if (key == "section")
        {
            // section NAME [BARS] [like OTHER]
            const auto& w = line.words;
            // The position of "like", or the word count without it. "section B like A" puts it at
            // 2 and "section B 4 like A" at 3; no other position passes.
            size_t likeAt = std::find(w.begin(), w.end(), "like") - w.begin();
            const sSection* like = likeAt + 1 < w.size() ? score.section(w[likeAt + 1]) : nullptr;
            // Starts from the copied section's length, which a number may override. With neither
            // it stays 0 and fails the range check below.
            double bars = like ? like->bars : 0.0;
            bool ok = w.size() >= 2 && (likeAt == w.size() || (likeAt + 2 == w.size() && like)) &&
                      (likeAt == 2 || (likeAt == 3 && parseNumber(w[2], bars))) && bars >= 1.0 && bars <= 256.0 &&
                      bars == std::floor(bars);
            if (!ok)
                return error = lineError(line.number, "'section' takes a name, bars, or like and a known section"),
                       false;
            if (score.section(w[1]))
                return error = lineError(line.number, "section '" + w[1] + "' again"), false;
            // The conditional yields a temporary copy before push_back runs, so the vector may
            // reallocate even though `like` points into it.
            score.sections.push_back(like ? *like : sSection{});
            open.section = &score.sections.back();
            open.section->name = w[1];
            open.section->bars = int(bars);
            open.line = line.number;
            if (like) // (`like` may dangle now: the copy is what counts)
            {
                for (const auto& track : open.section->tracks)
                    open.inherited.insert(track.first);
                // Copied chords and section-wide steps are not shortened with the section. Cutting
                // 8 full bars of chords to 4 leaves too many, and checkSizes refuses the score
                // unless a chords line replaces them.
                open.inheritedChords = true;
                // Bars past a shorter copy's end are gone with it.
                for (auto& [name, barLines] : open.section->barTracks)
                    std::erase_if(barLines, [&](const auto& b) { return b.first > open.section->bars; });
            }
            continue;
        }
        if (!parseTopLine(line, score, error))
            return false;
    }
    // The text ran out inside a block, so the message names the line that opened it.
    if (instrument)
        return error = lineError(instrumentLine, "instrument without 'end'"), false;
    if (open.section)
        return error = lineError(open.line, "section without 'end'"), false;
    if (score.song.empty())
        return error = "no song", false;
    error = checkSizes(score);
    return error.empty();
}

} // namespace tools::music
