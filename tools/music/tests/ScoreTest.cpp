/*
 * Checks the way from score text to music: reading names, steps and whole scores, placing notes in
 * time with arrange, mixing a loop with renderSong, and an MP3 round trip through a decoder. The
 * arranging, rendering and MP3 tests turn a small score into an sScore with parse, then compare
 * the outcome with values worked out by hand from tempo, grid, meter and chords. They build on the
 * parser, so a change there can fail them as well as the parser's own tests. The tests share only
 * constants and that helper, so they can run in any order.
 */
#include "tools/music/Arrange.h"
#include "tools/music/Mp3Writer.h"
#include "tools/music/Score.h"
#include "tools/music/tests/Mp3Decode.h"
#include "tools/sound_synth/tests/Measures.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tools::music;
using namespace synth_measures;

namespace
{

// renderSong is given no rate, so this has to equal the rate it renders at: a song of two seconds
// is expected to hold 88200 samples a channel.
constexpr int kRate = 44100;

// Uses EXPECT, not ASSERT, because gtest's fatal checks return without a value and so need a void
// function. On bad text the failure is recorded with the parser's message, and the test goes on
// with whatever the score holds by then.
sScore parse(const std::string& text)
{
    sScore score;
    std::string error;
    EXPECT_TRUE(parseScore(text, score, error)) << error;
    return score;
}

// A sine instrument that holds its note to the note-off, and a click drum.
const char* kInstruments = "instrument tone\n"
                           "  osc sine\n"
                           "  amp adsr 0.001 0.01 1 0.01\n"
                           "  octave 3\n"
                           "  voicing E3\n"
                           "  strum 0.01\n"
                           "  send 0\n"
                           "end\n"
                           "instrument tick drum\n"
                           "  osc noise white\n"
                           "  amp exp 0:1 0.02:0.001\n"
                           "  send 0\n"
                           "end\n";

} // namespace

// Note names become semitone numbers, 12 * (octave + 1) plus the letter's place above C plus the
// accidental: F#3 is 12 * 4 + 5 + 1 = 54.
TEST(Score, NamesNotesAndChordsAsMusiciansDo)
{
    // A midi of -1 marks a name that must be refused. The octave belongs to the letter before the
    // accidental is applied, so Cb4 is 60 - 1 = 59 and B#3 is 59 + 1 = 60. C9 would come to 120
    // and is refused, as are a lower-case letter and a missing octave.
    const struct
    {
        const char* name;
        int midi;
    } notes[] = {{"C4", 60}, {"A4", 69}, {"F#3", 54}, {"Bb2", 46}, {"Cb4", 59}, {"B#3", 60},
                 {"E0", 16}, {"H4", -1}, {"C9", -1},  {"C", -1},   {"c4", -1},  {"C#", -1}};
    for (const auto& n : notes)
        EXPECT_EQ(parseNoteName(n.name), n.midi) << n.name;
    // A4 is the fixed point and twelve equal semitones double the frequency. C4 lies nine below
    // it: 440 * 2^(-9/12) = 261.6256.
    EXPECT_DOUBLE_EQ(midiToHz(69), 440.0);
    EXPECT_NEAR(midiToHz(60), 261.6256, 1e-4);

    // The root counts semitones up from C, the degrees count up from the root. The seventh has a
    // value even where the symbol names none: a plain triad answers with the minor seventh, 10,
    // and C6 puts its sixth, 9, in that place.
    const struct
    {
        const char* symbol;
        int root, third, fifth, seventh;
    } chords[] = {
        {"G", 7, 4, 7, 10},     {"Em", 4, 3, 7, 10},    {"D7", 2, 4, 7, 10},
        {"Cmaj7", 0, 4, 7, 11}, {"F#m7", 6, 3, 7, 10},  {"Asus4", 9, 5, 7, 10},
        {"Bdim", 11, 3, 6, 10}, {"Ebaug", 3, 4, 8, 10}, {"C6", 0, 4, 7, 9},
    };
    for (const auto& c : chords)
    {
        sChord chord;
        ASSERT_TRUE(parseChord(c.symbol, chord)) << c.symbol;
        EXPECT_EQ(chord.root, c.root) << c.symbol;
        EXPECT_EQ(chord.degree(3), c.third) << c.symbol;
        EXPECT_EQ(chord.degree(5), c.fifth) << c.symbol;
        EXPECT_EQ(chord.degree(7), c.seventh) << c.symbol;
        EXPECT_EQ(chord.degree(8), 12) << c.symbol;
    }
    sChord chord;
    // The whole symbol has to be understood. "Cmaj" is refused although "Cmaj7" is known, and an
    // empty symbol is not a chord.
    for (const char* bad : {"H", "Gx", "g", "Cmaj", ""})
        EXPECT_FALSE(parseChord(bad, chord)) << bad;
}

TEST(Score, ReadsStepsOfDrumsAndOfPitchedInstruments)
{
    // Velocity is 0.8 unless the word is accented to 1.0 ("X", "!") or softened to 0.45 ("o",
    // "?"). The drum flag decides which words exist: "x" is a hit for a drum and an error for a
    // pitched instrument, and "C4" is the reverse.
    const struct
    {
        const char* word;
        bool drum;
        bool ok;
        sStepToken::eKind kind;
        double velocity;
    } cases[] = {
        {".", false, true, sStepToken::Rest, 0.8},      {"-", true, true, sStepToken::Tie, 0.8},
        {"x", true, true, sStepToken::Hit, 0.8},        {"X", true, true, sStepToken::Hit, 1.0},
        {"o", true, true, sStepToken::Hit, 0.45},       {"C4", true, false, sStepToken::Note, 0.8},
        {"x", false, false, sStepToken::Rest, 0.8},     {"G#2!", false, true, sStepToken::Note, 1.0},
        {"/E4?", false, true, sStepToken::Note, 0.45},  {"5_", false, true, sStepToken::Degree, 0.8},
        {"1^^", false, true, sStepToken::Degree, 0.8},  {"3x", false, false, sStepToken::Degree, 0.8},
        {"D", false, true, sStepToken::StrumDown, 0.8}, {"U!", false, true, sStepToken::StrumUp, 1.0},
        {"*", false, true, sStepToken::Chord, 0.8},     {"/D", false, false, sStepToken::StrumDown, 0.8},
        {"!", false, false, sStepToken::Rest, 0.8},     {"c^", false, true, sStepToken::Voiced, 0.8},
        {"i", false, false, sStepToken::Voiced, 0.8},
    };
    for (const auto& c : cases)
    {
        sStepToken step;
        EXPECT_EQ(parseStep(c.word, c.drum, step), c.ok) << c.word;
        // Nothing is promised about the step after a refused word, so the kind and velocity in
        // such a row are fillers.
        if (!c.ok)
            continue;
        EXPECT_EQ(step.kind, c.kind) << c.word;
        EXPECT_EQ(step.velocity, c.velocity) << c.word;
    }
    sStepToken step;
    // Several marks on one degree: "/" asks for the slide, each "_" takes off an octave, so two
    // give -2, and "!" is the accent.
    ASSERT_TRUE(parseStep("/5__!", false, step));
    EXPECT_TRUE(step.slide);
    EXPECT_EQ(step.degree, 5);
    EXPECT_EQ(step.octaveShift, -2);
}

TEST(Score, RejectsBadScoresNamingTheLine)
{
    const std::string head = kInstruments; // 13 lines
    // Messages are compared whole, line number included. An error inside a line names that line,
    // and an instrument without "end" names the line that opened it. What is wrong with the song
    // as a whole, such as a section without chords, has no number.
    const struct
    {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "no song"},
        {"tempo 10\n", "line 1: tempo must be 20 to 400 beats a minute"},
        {"grid 2.5\n", "line 1: grid must be a whole number from 1 to 16"},
        {"swing 0.7\n", "line 1: swing must be 0 to 0.5"},
        {"instrument a\nosc sine\n", "line 1: instrument without 'end'"},
        {"instrument a\nat 0\nend\n", "line 2: instruments play the score's notes, not 'at' times"},
        {"instrument a\nlevel -1\nend\n", "line 2: bad level"},
        {"instrument a\nvoicing Q3\nend\n", "line 2: 'voicing' takes the lowest note of its chords, like E3"},
        {"instrument a\nend\ninstrument a\nend\n", "line 3: instrument 'a' again"},
        {"instrument a kick\nend\n", "line 1: 'instrument' takes a name, then optionally drum"},
        {head + "section A\nend\n", "line 14: 'section' takes a name, bars, or like and a known section"},
        {head + "section A 2 like B\nend\n", "line 14: 'section' takes a name, bars, or like and a known section"},
        {head + "section A 1\nchords G\nfiddle 1\nend\n", "line 16: unknown instrument 'fiddle'"},
        {head + "section A 1\nchords G\ntone x\nend\n", "line 16: bad step 'x' for tone"},
        {head + "section A 1\nchords G\ntick 1\nend\n", "line 16: bad step '1' for drum tick"},
        {head + "section A 1\nchords . G\nend\n", "line 15: the chord line starts with no chord"},
        {head + "section A 1\nchords Q\nend\n", "line 15: bad chord 'Q'"},
        {head + "section A 1\nchords G\ntone@2 1\nend\n", "line 16: bar 2 is past the section's end"},
        {head + "section A 1\nchords G\nend\nsong A B\n", "line 17: unknown section 'B'"},
        {head + "section A 1\nend\nsong A\n", "section 'A' has no chords"},
        {head + "section A 1\nchords G G G G G\nend\nsong A\n", "section 'A' has more chords than beats"},
        {head + "grid 1\nsection A 1\nchords G\ntone 1 1 1 1 1\nend\nsong A\n",
         "section 'A': tone has more steps than the section"},
        {head + "section A 1\nchords G\nend\n", "no song"},
    };
    for (const auto& c : cases)
    {
        sScore score;
        std::string error;
        EXPECT_FALSE(parseScore(c.text, score, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Arrange, PlacesNotesOnTheGridAlongTheChords)
{
    // 120 beats a minute, two steps a beat: a step is a quarter of a second.
    sScore score = parse(std::string(kInstruments) + "tempo 120\ngrid 2\nmeter 2\n"
                                                     "section A 2\n"
                                                     "  chords G . | C7 .\n"
                                                     "  tone 1 . 5 - | 7_ 3^ D U\n"
                                                     "  tick x . o X\n" // cycled over both bars
                                                     "end\n"
                                                     "song A\n");
    // Two bars of two beats at half a second a beat: 2 * 2 * 0.5 = 2 seconds.
    EXPECT_DOUBLE_EQ(songSeconds(score), 2.0);
    std::vector<sEvent> events = arrange(score);
    // A midi of -1 stands for the drum, which has no pitch; its events must carry a frequency of
    // 1.0.
    struct Expected
    {
        const char* instrument;
        double time, midi, duration, velocity;
    };
    // Events are compared by position, so arrange has to keep this order: the whole line of the
    // tone, then that of the tick, each by time. Degrees count from the root of the chord at that
    // step, so "7_" under C7 is 48 + 10 - 12 = 46. A strummed note lasts 0.25 s from its own
    // start, and the up strum plays at 0.8 * 0.8 = 0.64. The four steps of the tick start again at
    // 1.0 s.
    const Expected expected[] = {
        {"tone", 0.0, 55, 0.25, 0.8},  // G3, the root in octave 3; the rest ends it
        {"tone", 0.5, 62, 0.5, 0.8},   // D4, held over the tie
        {"tone", 1.0, 46, 0.25, 0.8},  // C7's seventh from C3, an octave down: Bb2
        {"tone", 1.25, 64, 0.25, 0.8}, // its third, an octave up: E4
        // A down strum of C7 from E3 up over 16 semitones: E3 G3 Bb3 C4 E4 G4, 10 ms apart.
        {"tone", 1.5, 52, 0.25, 0.8},
        {"tone", 1.51, 55, 0.25, 0.8},
        {"tone", 1.52, 58, 0.25, 0.8},
        {"tone", 1.53, 60, 0.25, 0.8},
        {"tone", 1.54, 64, 0.25, 0.8},
        {"tone", 1.55, 67, 0.25, 0.8},
        // The up strum: the same from the top, softer.
        {"tone", 1.75, 67, 0.25, 0.64},
        {"tone", 1.76, 64, 0.25, 0.64},
        {"tone", 1.77, 60, 0.25, 0.64},
        {"tone", 1.78, 58, 0.25, 0.64},
        {"tone", 1.79, 55, 0.25, 0.64},
        {"tone", 1.80, 52, 0.25, 0.64},
        {"tick", 0.0, -1, 0.25, 0.8},
        {"tick", 0.5, -1, 0.25, 0.45},
        {"tick", 0.75, -1, 0.25, 1.0},
        {"tick", 1.0, -1, 0.25, 0.8},
        {"tick", 1.5, -1, 0.25, 0.45},
        {"tick", 1.75, -1, 0.25, 1.0},
    };
    // A different count must stop the test here, because the loop indexes both lists together.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].instrument->name, e.instrument);
        EXPECT_NEAR(events[i].time, e.time, 1e-9);
        EXPECT_NEAR(events[i].frequency, e.midi < 0 ? 1.0 : midiToHz(e.midi), 1e-6);
        EXPECT_NEAR(events[i].duration, e.duration, 1e-9);
        EXPECT_NEAR(events[i].velocity, e.velocity, 1e-9);
    }
}

TEST(Arrange, VoicedStepsKeepToTheStrumVoicing)
{
    // From E3 up: G is G3 B3 D4 G4, C is E3 G3 C4 E4 G4; letters count up through them.
    sScore score = parse(std::string(kInstruments) + "grid 1\nmeter 2\n"
                                                     "section A 2\n  chords G . C .\n  tone a c^ | b_ e\nend\n"
                                                     "song A\n");
    std::vector<sEvent> events = arrange(score);
    // Under G, "a" is the lowest note, G3 (55), and "c" the third, D4 (62), which "^" lifts an
    // octave. Under C, "b" is the second, G3 again, which "_" drops an octave, and "e" is the
    // fifth, G4 (67).
    const int expected[] = {55, 62 + 12, 55 - 12, 67};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_NEAR(events[i].frequency, midiToHz(expected[i]), 1e-6) << i;
}

// A section made with "like" starts from the lines and gains of its model. A line of its own
// replaces the copied one, "mute" silences an instrument, and gains multiply, all without changing
// the model, which plays again at the end of the song.
TEST(Arrange, SectionsCopyOverrideAndFollowTheSong)
{
    sScore score = parse(std::string(kInstruments) + "tempo 120\ngrid 1\nmeter 2\nswing 0.5\n"
                                                     "section A 2\n"
                                                     "  chords G\n"
                                                     "  tone C4\n"
                                                     "  tick x\n"
                                                     "  tick@2 o X\n"
                                                     "  gain tone 0.5\n"
                                                     "end\n"
                                                     "section B like A\n"
                                                     "  tone D4 E4\n"
                                                     "  mute tick\n"
                                                     "  gain 0.5\n"
                                                     "end\n"
                                                     "song A B A\n");
    // Three sections of two bars, two beats to a bar, half a second to a beat: 3 * 2 * 2 * 0.5 = 6
    // seconds.
    EXPECT_DOUBLE_EQ(songSeconds(score), 6.0);
    std::vector<sEvent> events = arrange(score);
    // Split by instrument, so that the checks don't depend on how arrange orders the two lines
    // against each other.
    std::vector<std::pair<double, double>> tones, ticks; // time, velocity
    std::vector<double> pitches;
    for (const sEvent& e : events)
    {
        (e.instrument->name == "tone" ? tones : ticks).push_back({e.time, e.velocity});
        if (e.instrument->name == "tone")
            pitches.push_back(e.frequency);
    }
    // Every second step half a step late (swing 0.5 of a 0.5 s step).
    const std::vector<double> times = {0, 0.75, 1, 1.75, 2, 2.75, 3, 3.75, 4, 4.75, 5, 5.75};
    // A's single step repeats over the four steps of the section and B's two steps play twice,
    // which makes 3 * 4 = 12 tones.
    ASSERT_EQ(tones.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(tones[i].first, times[i], 1e-9) << i;
    // Indices run four to a section: 0 to 3 are the first A, 4 to 7 are B, 8 to 11 the second A.
    EXPECT_NEAR(pitches[0], midiToHz(60), 1e-6);
    EXPECT_NEAR(pitches[4], midiToHz(62), 1e-6) << "B's own line replaces A's";
    EXPECT_NEAR(pitches[5], midiToHz(64), 1e-6);
    EXPECT_NEAR(pitches[8], midiToHz(60), 1e-6) << "A again";
    // The default velocity times the gains: 0.8 * 0.5 = 0.4 in A, then 0.4 * 0.5 = 0.2 in B.
    EXPECT_NEAR(tones[0].second, 0.4, 1e-9); // the tone's own gain in A
    EXPECT_NEAR(tones[4].second, 0.2, 1e-9); // B keeps it and halves the whole section
    // The ticks: A's line in bar 1, its bar line in bar 2; B mutes them.
    const std::vector<std::pair<double, double>> expectedTicks = {{0, 0.8}, {0.75, 0.8}, {1, 0.45}, {1.75, 1.0},
                                                                  {4, 0.8}, {4.75, 0.8}, {5, 0.45}, {5.75, 1.0}};
    ASSERT_EQ(ticks.size(), expectedTicks.size());
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        EXPECT_NEAR(ticks[i].first, expectedTicks[i].first, 1e-9) << i;
        EXPECT_NEAR(ticks[i].second, expectedTicks[i].second, 1e-9) << i;
    }
}

// The bell starts at 1.5 s of a 2 s loop and needs 1.5 s to fall to 0.001, so about a second of it
// belongs after the end.
TEST(Arrange, RendersALoopWhoseTailsWrapToItsStart)
{
    // One long tone on the last beat: it rings past the end, and the loop carries it at the start.
    sScore score = parse("instrument bell\n"
                         "  osc sine\n"
                         "  amp exp 0:1 1.5:0.001\n"
                         "  pan -1\n"
                         "  send 0.5\n"
                         "end\n"
                         "tempo 120\ngrid 1\nmeter 4\nnormalize 0.5\n"
                         "section A 1\n  chords A\n  bell . . . A4\nend\nsong A\n");
    sStereo song = renderSong(score);
    // The length is exactly that of the song, four beats of half a second. The ringing tail must
    // not make it longer, or the loop would come round late.
    ASSERT_EQ(song.left.size(), size_t(2 * kRate));
    ASSERT_EQ(song.right.size(), song.left.size());
    // "normalize" sets the peak of the louder channel; here that is 0.5.
    EXPECT_NEAR(std::max(peak(song.left), peak(song.right)), 0.5, 1e-6);
    // Panned hard left: the right channel has only the reverb.
    EXPECT_GT(rms(song.left), 5.0 * rms(song.right));
    EXPECT_GT(rms(song.right), 0.0);
    // No note starts in the first quarter second, so finding the 440 Hz of A4 there shows that the
    // tail was carried over.
    EXPECT_NEAR(zeroCrossingFrequency(song.left, kRate, 0, kRate / 4), 440.0, 2.0);
    // The first tenth of a second continues the last one. A fall to 0.001 in 1.5 s is 60 dB, so
    // 0.1 s takes off 4 dB, a factor of about 0.63: the start must be softer than the end, yet far
    // from silent.
    double start = rms(song.left, 0, kRate / 10);
    double end = rms(song.left, size_t(1.9 * kRate), size_t(2.0 * kRate));
    EXPECT_GT(start, 0.1 * end) << "the tail comes round";
    EXPECT_LT(start, end);
    // The last and first samples are neighbours when the song loops, so a large step between them
    // would be heard as a click.
    EXPECT_NEAR(song.left.front(), song.left.back(), 0.05) << "the join does not jump";
}

TEST(Mp3, EncodesAGaplessLoopThatTheGamesDecoderReturnsSampleForSample)
{
    sScore score = parse(std::string(kInstruments) + "tempo 150\ngrid 2\n"
                                                     "section A 2\n  chords G D\n  tone 1 3 5 8 | 5 3 D U\n"
                                                     "  tick x x o x\nend\nsong A\n");
    sStereo song = renderSong(score);
    std::vector<uint8_t> mp3;
    std::string error;
    ASSERT_TRUE(encodeMp3(song.left, song.right, kRate, 4, mp3, error)) << error;
    // The bytes go through a file because decodeFile takes a path.
    testing_support::TempDir dir;
    dir.write("loop.mp3", mp3);

    mp3_decode::sDecoded decoded;
    ASSERT_TRUE(mp3_decode::decodeFile(dir / "loop.mp3", decoded));
    EXPECT_EQ(decoded.rate, kRate);
    ASSERT_EQ(decoded.channels, 2);
    // Left and right samples alternate, so the list is twice as long as one channel. Samples left
    // over from encoding would be heard as a gap in the loop, and the lengths have to agree before
    // the loop below indexes both.
    ASSERT_EQ(decoded.samples.size(), 2 * song.left.size()) << "encoder delay and padding are cut";
    // Lossy, but the same music, sample for sample in time.
    double error2 = 0.0, signal = 0.0;
    // Compares the left channel only, which sits at the even indices. The energy of the difference
    // must stay under 5% of that of the signal.
    for (size_t i = 0; i < song.left.size(); ++i)
    {
        double d = decoded.samples[2 * i] - song.left[i];
        error2 += d * d;
        signal += double(song.left[i]) * song.left[i];
    }
    EXPECT_LT(error2 / signal, 0.05);
    // Seeking back to the start, as the player does to loop, gives the first samples again.
    ASSERT_GE(decoded.again.size(), 2000u);
    // 2000 values are 1000 stereo frames. ASSERT stops at the first difference instead of
    // reporting each one.
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(decoded.again[i], decoded.samples[i]) << i;
}
