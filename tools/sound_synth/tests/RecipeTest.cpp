/*
 * Tests the way from recipe text to finished sound: parseRecipe fills an sRecipe or names the
 * error, and renderRecipe turns the result into samples. Rejected input is checked by its exact
 * message. Accepted input is rendered and measured for timing, pitch, level and the smoothness of
 * its loop. foldLoop and splitLines, which work on plain samples and plain text, are also tested
 * directly on small inputs.
 */
#include "tools/sound_synth/Recipe.h"
#include "tools/sound_synth/TextLines.h"
#include "tools/sound_synth/tests/Measures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tools::synth;
using namespace synth_measures;

namespace
{

// The recipes rendered here set no `rate`, so this has to equal the default rate of a recipe;
// sample counts and window positions depend on it.
constexpr int kRate = 44100;

std::vector<float> render(const std::string& text)
{
    sRecipe recipe;
    std::string error;
    // EXPECT rather than ASSERT, because the fatal kind can't be used in a function that returns a
    // value. After a failed parse the recipe is still rendered.
    EXPECT_TRUE(parseRecipe(text, recipe, error)) << error;
    return renderRecipe(recipe);
}

// The largest step between neighbouring samples, and the step from the last sample back to the first.
double largestStep(const std::vector<float>& s)
{
    double step = 0.0;
    for (size_t i = 1; i < s.size(); ++i)
        step = std::max(step, double(std::fabs(s[i] - s[i - 1])));
    return step;
}
// Needs at least one sample, since front() and back() are undefined on an empty vector.
double seamStep(const std::vector<float>& s)
{
    return std::fabs(s.front() - s.back());
}

} // namespace

TEST(Recipe, RejectsBadInputNamingTheLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no voices"},
        {"length 1\nvoice\nosc sine\n", "line 2: voice without 'end'"},
        {"voice\nosc sine\nend\n", "voice '' needs a length, an amplitude envelope or a recipe length"},
        {"length 1\nbogus 3\nvoice\nend\n", "line 2: unknown word 'bogus'"},
        {"length 1\nvoice\nosc sine\ncolour red\nend\n", "line 4: unknown word 'colour'"},
        {"length 1\nvoice\nosc organ\nend\n", "line 3: unknown wave 'organ'"},
        {"length 1\nvoice\nosc noise blue\nend\n", "line 3: 'osc noise' takes white, pink or brown"},
        {"length 1\nvoice\nosc pulse 1.5\nend\n", "line 3: bad pulse value"},
        {"length 1\nvoice\nosc pluck 0.5\nend\n", "line 3: 'osc pluck' takes 2 numbers"},
        {"length x\nvoice\nend\n", "line 1: bad number 'x'"},
        {"length -1\nvoice\nend\n", "line 1: bad length"},
        {"length 1e9\nvoice\nend\n", "line 1: bad length"},
        {"length 1\nvoice\nfreq 0:100 0.5\nend\n", "line 3: bad envelope '0.5'"},
        {"length 1\nvoice\nfreq 0.5:100 0.1:200\nend\n", "line 3: bad envelope point '0.1:200'"},
        {"length 1\nvoice\nfreq 0:100 0.1:nan\nend\n", "line 3: bad envelope point '0.1:nan'"},
        {"length 1\nvoice\nfreq 0:100 1:0\nend\n", "line 4: frequencies must be above 0"},
        {"length 1\nvoice\namp exp 0:0 1:1\nend\n", "line 4: an exponential amplitude must stay above 0"},
        {"length 1\nvoice\nfilter notch 100\nend\n", "line 3: unknown filter 'notch'"},
        {"length 1\nvoice\nfilter lowpass 100 q\nend\n", "line 3: missing envelope"},
        {"length 1\nvoice\nfilter lowpass 100 slope 3\nend\n", "line 3: bad envelope '100'"},
        {"length 1\nvoice\nfilter bandpass 0\nend\n", "line 4: filter cut-off and q must be above 0"},
        {"length 1\nvoice\nat 0.1 0\nend\n", "line 3: bad trigger"},
        {"length 1\nvoice\nunison 2.5 10\nend\n", "line 3: bad unison values"},
        {"length 1\nvoice\nend x\n", "line 3: 'end' takes nothing more"},
        {"length 1\nloop 0.6\nvoice\nend\n", "a loop needs a length of at least twice its crossfade"},
        {"loop 0.1\nvoice\namp 0:1 1:1\nend\n", "a loop needs a length of at least twice its crossfade"},
        {"length 1\nloop 0.1 sharp\nvoice\nend\n", "line 2: loop takes a crossfade in seconds, then optionally power"},
        {"length 1\necho 0 0.5 0.5\nvoice\nend\n", "line 2: bad echo values"},
        {"length 1\nrate 100\nvoice\nend\n", "line 2: rate must be a whole number from 8000 to 96000"},
        {"length 1\nnormalize 2\nvoice\nend\n", "line 2: normalize takes a peak above 0 and at most 1, or off"},
    };
    for (const auto& c : cases)
    {
        // Both are new for each case, so nothing from an earlier recipe can leak into the next
        // result.
        sRecipe recipe;
        std::string error;
        EXPECT_FALSE(parseRecipe(c.text, recipe, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Recipe, TriggersPlayTheVoiceAtTheirTimesPitchesAndLevels)
{
    // Normalizing is off so that the levels can be checked as absolute values. Each beep lasts 0.1
    // s, the length of its amplitude envelope, so the second one runs from 0.5 to 0.6 s.
    std::vector<float> s = render("# two beeps, the second a fifth up and half as loud\n"
                                  "normalize off\n"
                                  "voice beep\n"
                                  "  osc sine\n"
                                  "  freq 400\n"
                                  "  amp 0:1 0.1:1\n"
                                  "  at 0.1\n"
                                  "  at 0.5 1.5 0.5\n"
                                  "end\n");
    // Ends with the second beep (plus a short tail of silence kept before the end fade).
    EXPECT_NEAR(double(s.size()) / kRate, 0.6, 0.015);
    EXPECT_LT(rms(s, 0, size_t(0.09 * kRate)), 1e-4);
    // The windows keep 20 ms away from both ends of a beep, clear of its fades. A sine of
    // amplitude 1 has an RMS of sqrt(0.5).
    EXPECT_NEAR(rms(s, size_t(0.12 * kRate), size_t(0.18 * kRate)), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(zeroCrossingFrequency(s, kRate, size_t(0.12 * kRate), size_t(0.18 * kRate)), 400.0, 0.5);
    EXPECT_LT(rms(s, size_t(0.21 * kRate), size_t(0.49 * kRate)), 1e-4);
    EXPECT_NEAR(rms(s, size_t(0.52 * kRate), size_t(0.58 * kRate)), 0.5 * std::sqrt(0.5), 0.01);
    // The trigger's pitch of 1.5 multiplies the voice's frequency: 400 * 1.5 = 600 Hz.
    EXPECT_NEAR(zeroCrossingFrequency(s, kRate, size_t(0.52 * kRate), size_t(0.58 * kRate)), 600.0, 0.5);
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_EQ(s.back(), 0.0f);
}

TEST(Recipe, MixesVoicesAndNormalisesToThePeak)
{
    // A gain of 3 takes the mix well above full scale, so the peak of 0.5 can only come from
    // scaling the sum down.
    const char* text = "length 0.5\n"
                       "normalize 0.5\n"
                       "voice\n osc sine\n freq 300\n gain 3\nend\n"
                       "voice\n osc noise pink\n amp 0.2\nend\n";
    std::vector<float> s = render(text);
    ASSERT_EQ(s.size(), size_t(kRate / 2));
    EXPECT_NEAR(peak(s), 0.5, 1e-6);
    EXPECT_GT(toneLevel(s, kRate, 300.0), 0.35); // the sine dominates the mix
    // Noise comes from seeds, so a second rendering must match sample for sample, not just
    // closely.
    EXPECT_EQ(render(text), s) << "the same recipe renders the same samples";

    // The seed goes on a line of its own ahead of the unchanged recipe, so it is the only
    // difference.
    std::string reseeded = std::string("seed 2\n") + text;
    EXPECT_NE(render(reseeded), s) << "another seed gives other noise";
}

TEST(Recipe, LoopsMeetTheirStartWithoutAStep)
{
    // A tone that does not fit a whole number of cycles, wobbling noise through a sweeping filter,
    // and an engine-like pulse train: at the seam each must step no further than between any two
    // neighbouring samples inside.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"odd tone", "length 1\nloop 0.1\nvoice\n osc sine\n freq 123.4\nend\n"},
        {"noise", "length 1\nloop 0.2 power\nvoice\n osc noise brown\n filter lowpass 0:300 1.2:900\nend\n"},
        {"engine", "length 2\nloop 0.25\nvoice\n osc pulse 0.2\n freq 55\n wobble 3 0.02\n"
                   " filter lowpass 400\n drive 2\nend\n"},
    };
    for (const auto& c : cases)
    {
        std::vector<float> s = render(c.text);
        // render() returns just the samples, so the text is parsed again to learn the length.
        sRecipe recipe;
        std::string error;
        ASSERT_TRUE(parseRecipe(c.text, recipe, error));
        // The crossfade adds nothing to the result: the extra tail is folded into the head.
        EXPECT_EQ(s.size(), size_t(recipe.length * kRate)) << c.name;
        EXPECT_LE(seamStep(s), largestStep(s)) << c.name;
        // Loop the sound twice and look at the join: no more energy in its high band than elsewhere.
        std::vector<float> twice = s;
        twice.insert(twice.end(), s.begin(), s.end());
        // Differences between neighbours weaken low frequencies and bring out high ones, so a
        // click at the join stands out even under a loud low tone.
        std::vector<float> diff(twice.size() - 1);
        for (size_t i = 0; i + 1 < twice.size(); ++i)
            diff[i] = twice[i + 1] - twice[i];
        // The join lies at s.size(), in the middle of these 400 samples. That is about half a
        // cycle of the 55 Hz engine, so one pulse edge weighs more here than in the 4000 samples
        // of the reference; the factor 2 below leaves room for it.
        double around = rms(diff, s.size() - 200, s.size() + 200);
        double typical = rms(diff, s.size() / 2, s.size() / 2 + 4000);
        EXPECT_LT(around, 2.0 * typical) << c.name;
    }
}

TEST(Recipe, FoldCrossfadesTheTailIntoTheHead)
{
    // The input holds length + fade = 8 samples. The two past the loop's end are 1 and all others
    // 0, so each output value is directly the weight given to the tail.
    std::vector<float> samples = {0, 0, 0, 0, 0, 0, 1, 1}; // length 6, fade 2
    std::vector<float> linear = foldLoop(samples, 6, 2, false);
    ASSERT_EQ(linear.size(), 6u);
    EXPECT_FLOAT_EQ(linear[0], 0.75f); // weights (0.25, 0.75): mostly tail at the very start
    // Weights are taken at the middle of each sample: (1 + 0.5) / 2 = 0.75 for the head leaves
    // 0.25 for the tail.
    EXPECT_FLOAT_EQ(linear[1], 0.25f);
    EXPECT_FLOAT_EQ(linear[2], 0.0f);
    std::vector<float> power = foldLoop(samples, 6, 2, true);
    // The power fade weights the tail by a cosine: a quarter of the way in it is cos(22.5
    // degrees), about 0.92, against 0.75 for the linear one.
    EXPECT_NEAR(power[0], std::cos(0.25 * kPi / 2), 1e-6);
}

TEST(Recipe, FormantsShapeTheSpectrumAndEffectsAddTails)
{
    // A 100 Hz saw through one narrow formant at 800 Hz: the 8th harmonic stands out over the 4th,
    // where a bare saw has it at half.
    std::vector<float> s = render("length 0.5\nvoice\n osc saw\n freq 100\n formant 800 q 8 gain 1\nend\n");
    // A band-pass of q 8 at 800 Hz lets through about 0.083 at 400 Hz. The saw's own ratio of 0.5
    // thus becomes about 6, well over the 4 asked for.
    EXPECT_GT(toneLevel(s, kRate, 800.0), 4.0 * toneLevel(s, kRate, 400.0));

    // A short blip with an echo: the recipe grows by the tail and the repeat sounds where it should.
    std::vector<float> e = render("normalize off\necho 0.2 0.3 0.5\n"
                                  "voice\n osc sine\n freq 1000\n amp 0:1 0.05:1\nend\n");
    // The blip lasts only 0.05 s and no length is set, so everything beyond that is the tail added
    // for the echo.
    EXPECT_GT(e.size(), size_t(0.6 * kRate));
    EXPECT_NEAR(rms(e, size_t(0.21 * kRate), size_t(0.24 * kRate)), 0.5 * std::sqrt(0.5), 0.01);
    EXPECT_NEAR(rms(e, size_t(0.41 * kRate), size_t(0.44 * kRate)), 0.15 * std::sqrt(0.5), 0.01);
}

TEST(TextLines, CommentsStartAtAWordAndLinesKeepTheirNumbers)
{
    // The `#` within F#4 belongs to the word, while one that begins a word starts a comment. Tabs
    // separate words as spaces do, and the carriage return must not stick to one. Blank and
    // comment lines yield no entry but are still counted, so the two lines left are numbers 3 and
    // 5. The last has no newline and must not be lost.
    std::vector<sTextLine> lines = splitLines("# a comment\n\n  tone F#4\tBb3 # the rest\r\n#x\nend");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"tone", "F#4", "Bb3"}));
    EXPECT_EQ(lines[1].number, 5);
    EXPECT_EQ(lines[1].words, (std::vector<std::string>{"end"}));
}
