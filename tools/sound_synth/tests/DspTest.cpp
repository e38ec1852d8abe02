/*
 * Checks the building blocks of the synthesizer by measuring what they put out: frequency, level
 * and decay, each within a tolerance, instead of comparing with stored waveforms. The oscillator
 * tests set up a voice with tone(), render it with play() and hand the samples to the measuring
 * functions. Filters, noise, echo and reverb are driven directly, one sample at a time. The WAVE
 * encoder is compared byte by byte and then read back through the engine's own decoder.
 */
#include "tools/sound_synth/Dsp.h"
#include "tools/sound_synth/Voice.h"
#include "tools/sound_synth/WaveFile.h"
#include "tools/sound_synth/tests/Measures.h"

#include "engine/platform/audio/SoundDecoders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tools::synth;
using namespace synth_measures;

namespace
{

constexpr int kRate = 44100;

// The voices from tone() set no length and have constant envelopes, so `seconds` decides how much
// is rendered: 0.5 gives 22050 samples.
std::vector<float> play(const sVoice& voice, double seconds, double pitch = 1.0, uint32_t seed = 1)
{
    sNote note;
    note.duration = seconds;
    note.pitch = pitch;
    note.seed = seed;
    return renderNote(voice, note, kRate);
}

sVoice tone(eWave wave, double frequency)
{
    sVoice voice;
    voice.wave = wave;
    voice.frequency = sEnvelope::constant(frequency);
    return voice;
}

} // namespace

TEST(Oscillators, EveryWaveSoundsAtItsFrequency)
{
    struct Case
    {
        const char* name;
        eWave wave;
        double frequency;
        double pitch;
    } cases[] = {
        {"sine", eWave::Sine, 440.0, 1.0},
        {"square", eWave::Square, 220.0, 1.0},
        {"saw", eWave::Saw, 110.0, 1.0},
        {"triangle", eWave::Triangle, 330.0, 1.0},
        {"pulse", eWave::Pulse, 150.0, 1.0},
        {"harmonics", eWave::Harmonics, 80.0, 1.0},
        {"pitched sine", eWave::Sine, 1.0, 523.25},
    };
    for (const Case& c : cases)
    {
        sVoice voice = tone(c.wave, c.frequency);
        // The same settings go to every case: the pulse takes 0.3 as its duty cycle, and the
        // harmonics wave takes the three levels.
        voice.param = 0.3;
        voice.harmonics = {1.0, 0.5, 0.3};
        std::vector<float> s = play(voice, 0.5, c.pitch);
        ASSERT_EQ(s.size(), size_t(kRate / 2)) << c.name;
        double expected = c.frequency * c.pitch;
        // The range skips the fades at both ends, which last 1 ms (44 samples) and 5 ms (about 220
        // samples).
        EXPECT_NEAR(zeroCrossingFrequency(s, kRate, 100, s.size() - 300), expected, expected * 0.002) << c.name;
        EXPECT_NEAR(autocorrelationPitch(s, kRate, 50.0, 1000.0, 0, kRate / 4), expected, expected * 0.01) << c.name;
        // At duty 0.3 that is 2 - 0.6 = 1.4, so the limit leaves 0.05 for overshoot at the edges.
        EXPECT_LE(peak(s), 1.45) << c.name; // a pulse less its average reaches 2 - 2 x duty
        EXPECT_GT(rms(s), 0.3) << c.name;
    }
}

TEST(Oscillators, SawHasTheHarmonicSeriesAndLittleAliasing)
{
    // A band-limited 1 kHz saw: harmonic k at 1/k of the first. A naive one folds its 23rd and
    // higher harmonics back below Nyquist, between the true ones (say at 500 Hz).
    std::vector<float> s = play(tone(eWave::Saw, 1000.0), 0.5);
    double first = toneLevel(s, kRate, 1000.0);
    // The first harmonic of a saw between -1 and 1 has the amplitude 2 / pi, about 0.637.
    EXPECT_NEAR(first, 2.0 / kPi, 0.03);
    EXPECT_NEAR(toneLevel(s, kRate, 3000.0) / first, 1.0 / 3.0, 0.02);
    // 1500 Hz lies midway between the second and third harmonics, so a clean saw has next to
    // nothing there.
    EXPECT_LT(toneLevel(s, kRate, 1500.0) / first, 0.005);
}

TEST(Oscillators, PluckedStringIsInTuneAndDiesAway)
{
    sVoice voice = tone(eWave::Pluck, 196.0);
    voice.param = 0.7;
    voice.param2 = 0.8; // 60 dB down after 0.8 s
    std::vector<float> s = play(voice, 1.2);
    // Starts 50 ms in, after the attack, and stops at 0.25 s while the string is still loud enough
    // to measure.
    EXPECT_NEAR(autocorrelationPitch(s, kRate, 60.0, 1000.0, kRate / 20, kRate / 4), 196.0, 1.5);
    double early = rms(s, kRate / 50, kRate / 10);
    // 60 dB in 0.8 s is 75 dB a second. From the middle of the early window (0.06 s) to that of
    // the late one (0.725 s) this makes about 50 dB, a ratio near 0.003, which lies between the
    // two limits below.
    double late = rms(s, size_t(0.7 * kRate), size_t(0.75 * kRate));
    EXPECT_GT(early, 0.05);
    EXPECT_LT(late / early, 0.1);
    EXPECT_GT(late / early, 0.001);
}

TEST(Oscillators, FrequencyEnvelopeSlidesAndVibratoWobblesAroundIt)
{
    sVoice voice = tone(eWave::Sine, 0.0);
    // The final `true` makes the envelope exponential, so equal times give equal frequency ratios.
    // A linear one would pass 300 Hz in the middle instead of 283.
    voice.frequency = sEnvelope{{{0.0, 200.0}, {1.0, 400.0}}, true};
    std::vector<float> s = play(voice, 1.0);
    // Geometric: the middle is at sqrt(200 * 400).
    EXPECT_NEAR(zeroCrossingFrequency(s, kRate, kRate / 2 - 1000, kRate / 2 + 1000), std::sqrt(200.0 * 400.0), 3.0);

    sVoice vibrato = tone(eWave::Sine, 500.0);
    // One vibrato cycle lasts 0.2 s and a depth of 0.02 swings 500 Hz by 10 Hz either way. The two
    // windows are 20 ms wide, short enough for the pitch to stay near its extreme, and lie half a
    // cycle apart.
    vibrato.vibratoRate = 5.0;
    vibrato.vibratoDepth = 0.02;
    std::vector<float> v = play(vibrato, 1.0);
    // Crest of the vibrato at t = 0.25 + 0.05 (sin peak), trough a half period later.
    EXPECT_NEAR(zeroCrossingFrequency(v, kRate, size_t(0.44 * kRate), size_t(0.46 * kRate)), 510.0, 2.0);
    EXPECT_NEAR(zeroCrossingFrequency(v, kRate, size_t(0.54 * kRate), size_t(0.56 * kRate)), 490.0, 2.0);
}

TEST(Oscillators, FrequencyModulationAddsSidebands)
{
    sVoice voice = tone(eWave::Sine, 1000.0);
    // With this ratio the modulator runs at 1500 Hz. The second pair of sidebands falls at 2000
    // and 4000 Hz, clear of the three frequencies measured here.
    voice.fmRatio = 1.5;
    voice.fmIndex = sEnvelope::constant(1.0);
    std::vector<float> s = play(voice, 0.5);
    // Index 1: carrier J0(1) = 0.77, first sidebands at 1000 +- 1500 Hz J1(1) = 0.44.
    EXPECT_NEAR(toneLevel(s, kRate, 1000.0), 0.77, 0.03);
    EXPECT_NEAR(toneLevel(s, kRate, 2500.0), 0.44, 0.03);
    EXPECT_NEAR(toneLevel(s, kRate, 500.0), 0.44, 0.03); // the lower one folds to -500 Hz
}

TEST(Envelopes, BreakpointsAndAdsrGiveTheirLevelsAtTheirTimes)
{
    sEnvelope linear{{{0.0, 0.0}, {0.1, 1.0}, {0.3, 0.5}}, false};
    // Outside its points an envelope holds the nearest value: the first before the start, the last
    // after the end.
    EXPECT_DOUBLE_EQ(linear.at(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(linear.at(0.05), 0.5);
    EXPECT_DOUBLE_EQ(linear.at(0.2), 0.75);
    EXPECT_DOUBLE_EQ(linear.at(9.0), 0.5);
    sEnvelope exponential{{{0.0, 1.0}, {1.0, 0.01}}, true};
    // Half-way in time is the geometric mean: sqrt(1 * 0.01) = 0.1.
    EXPECT_NEAR(exponential.at(0.5), 0.1, 1e-9);
    // The reader must agree with at() on the same envelope. The times asked of it here only rise,
    // as they do during rendering.
    cEnvelopeReader reader(linear);
    EXPECT_DOUBLE_EQ(reader.at(0.05), 0.5);
    EXPECT_DOUBLE_EQ(reader.at(0.2), 0.75);
    EXPECT_DOUBLE_EQ(reader.at(5.0), 0.5);

    // Attack 0.1 s, decay 0.2 s, sustain level 0.5 and release 0.4 s. The second argument of at()
    // is the note-off time, so with 1.0 the release ends at 1.4.
    sAdsr adsr{0.1, 0.2, 0.5, 0.4};
    EXPECT_DOUBLE_EQ(adsr.at(0.05, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(adsr.at(0.1, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(adsr.at(0.6, 1.0), 0.5);
    EXPECT_LT(adsr.at(1.2, 1.0), 0.05); // half-way through the release: far below
    EXPECT_NEAR(adsr.at(1.4, 1.0), 0.0, 1e-12);
    // Note-off during the attack releases from the level reached so far, not from the sustain
    // level: 0.02 / 0.1 = 0.2. At 0.05 the release has run 0.03 of its 0.4 s, a share of 0.075.
    // The last factor is what brings the curve to exactly 0 at its end.
    EXPECT_DOUBLE_EQ(adsr.at(0.05, 0.02), 0.2 * std::exp(-6.9 * 0.075) * (1 - 0.075));

    // The rendered voice follows its amplitude envelope.
    sVoice voice = tone(eWave::Sine, 1000.0);
    voice.amplitude = linear;
    std::vector<float> s = play(voice, 0.3);
    ASSERT_EQ(s.size(), size_t(0.3 * kRate));
    // The window of 10 ms holds ten cycles of the 1 kHz tone, and sqrt(2) turns the RMS of a sine
    // into its amplitude.
    auto levelAt = [&](double t) {
        return rms(s, size_t((t - 0.005) * kRate), size_t((t + 0.005) * kRate)) * std::sqrt(2.0);
    };
    EXPECT_NEAR(levelAt(0.05), 0.5, 0.02);
    // The window straddles the peak and takes in lower levels on both sides, so slightly less than
    // 1 is expected.
    EXPECT_NEAR(levelAt(0.1), 0.98, 0.03);
    EXPECT_NEAR(levelAt(0.2), 0.75, 0.02);
    EXPECT_FLOAT_EQ(s.front(), 0.0f);
    EXPECT_FLOAT_EQ(s.back(), 0.0f);
}

TEST(Filters, PassAndStopWhereTheirSlopesSay)
{
    struct Case
    {
        eFilter type;
        double cutoff;
        double test;
        double gain; // expected |H| at `test`
        double tolerance;
    } cases[] = {
        {eFilter::LowPass, 1000.0, 100.0, 1.0, 0.02},       {eFilter::LowPass, 1000.0, 1000.0, 0.707, 0.02},
        {eFilter::LowPass, 1000.0, 10000.0, 0.0068, 0.002}, // -40 dB a decade, and more near Nyquist
        {eFilter::HighPass, 1000.0, 100.0, 0.0100, 0.002},  {eFilter::HighPass, 1000.0, 10000.0, 1.0, 0.02},
        {eFilter::BandPass, 1000.0, 1000.0, 1.0, 0.02},     {eFilter::BandPass, 1000.0, 4000.0, 0.132, 0.01},
        {eFilter::LowPass1, 1000.0, 1000.0, 0.707, 0.03},   {eFilter::LowPass1, 1000.0, 10000.0, 0.1, 0.02},
        {eFilter::HighPass1, 1000.0, 1000.0, 0.66, 0.02},   {eFilter::HighPass1, 1000.0, 100.0, 0.1, 0.02},
    };
    for (const Case& c : cases)
    {
        cFilter filter(c.type);
        // With q at 1 / sqrt(2) the second-order low-pass is down to 0.707 at its cut-off. The
        // band-pass has q 2, which at four times its centre gives 1 / sqrt(1 + (2 * (4 - 0.25))^2)
        // = 0.132.
        filter.set(c.cutoff, c.type == eFilter::BandPass ? 2.0 : 0.70710678, kRate);
        std::vector<float> out(kRate / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = filter.process(float(std::sin(2.0 * kPi * c.test * double(i) / kRate)));
        // Only the second half is measured, when the filter has settled. The input has amplitude
        // 1, so the output amplitude is the gain itself.
        EXPECT_NEAR(rms(out, kRate / 4) * std::sqrt(2.0), c.gain, c.tolerance)
            << int(c.type) << " at " << c.test << " Hz";
    }
}

TEST(Noise, IsSeededAndColoured)
{
    auto render = [](eNoise colour, uint32_t seed) {
        cNoise noise(colour, seed);
        std::vector<float> s(kRate);
        for (float& x : s)
            x = noise.next();
        return s;
    };
    EXPECT_EQ(render(eNoise::White, 7), render(eNoise::White, 7));
    EXPECT_NE(render(eNoise::White, 7), render(eNoise::White, 8));

    // Level at 100 Hz against 6.4 kHz, six octaves up: white is flat, pink falls 3 dB an octave
    // (8x in amplitude over six octaves), brown 6 dB (64x; the leak flattens its lowest part).
    auto tilt = [](const std::vector<float>& s) {
        // The level of noise in a single bin is random, so ten blocks of 0.1 s are summed before
        // the ratio is taken. Even then it scatters, hence the wide tolerances below.
        double low = 0.0, high = 0.0;
        for (size_t block = 0; block + 4410 <= s.size(); block += 4410)
        {
            low += toneLevel(s, kRate, 100.0, block, block + 4410);
            high += toneLevel(s, kRate, 6400.0, block, block + 4410);
        }
        return low / high;
    };
    EXPECT_NEAR(tilt(render(eNoise::White, 3)), 1.0, 0.4);
    EXPECT_NEAR(tilt(render(eNoise::Pink, 3)), 8.0, 3.0);
    // Only a lower bound, because the leak keeps the ratio below the ideal 64.
    EXPECT_GT(tilt(render(eNoise::Brown, 3)), 25.0);
    for (eNoise colour : {eNoise::White, eNoise::Pink, eNoise::Brown})
    {
        std::vector<float> s = render(colour, 5);
        EXPECT_GT(rms(s), 0.1) << int(colour);
        EXPECT_LT(peak(s), 1.5) << int(colour);
    }
}

TEST(Effects, EchoRepeatsAndReverbRingsOn)
{
    // The delay of 0.1 s is 4410 samples. A single 1 goes in, so each repeat shows up alone, at
    // half the level of the one before.
    cEcho echo(kRate, 0.1, 0.5);
    std::vector<float> out(kRate);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = echo.process(i == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(out[4410], 1.0f);
    EXPECT_FLOAT_EQ(out[8820], 0.5f);
    EXPECT_FLOAT_EQ(out[13230], 0.25f);
    // The neighbours are silent: the repeat falls on one sample and is not smeared over several.
    EXPECT_FLOAT_EQ(out[4409] + out[4411], 0.0f);

    cReverb reverb(kRate, 0.7, 0.3);
    std::vector<float> tail(3 * kRate);
    // The reverb is fed a burst of 10 ms and then silence, so what the windows below measure is
    // the tail alone.
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = reverb.process(i < 441 ? 1.0f : 0.0f);
    double early = rms(tail, kRate / 10, kRate / 5);
    double late = rms(tail, 2 * kRate, 2 * kRate + kRate / 10);
    EXPECT_GT(early, 0.01);
    EXPECT_LT(late, early * 0.05);
    // It says how long its tail lasts: by then the level is down by about 60 dB from the start.
    const double decay = reverb.decaySeconds();
    EXPECT_GT(decay, 1.0);
    // A value under 3 s also keeps the start of the last window within the 3 s rendered; past the
    // end rms() would return 0.
    EXPECT_LT(decay, 3.0);
    double start = rms(tail, kRate / 20, kRate / 10);
    double end = rms(tail, size_t(decay * kRate), size_t(decay * kRate) + kRate / 20);
    // 60 dB down is a ratio of 0.001. The two limits accept roughly 50 to 80 dB.
    EXPECT_LT(end, start * 0.003);
    EXPECT_GT(end, start * 0.0001);
}

TEST(WaveFile, MatchesTheRiffLayoutAndTheGameReadsIt)
{
    // The last sample is out of range to exercise the clamp, and 0.5 tests the rounding: 0.5 *
    // 32767 = 16383.5 becomes 16384, or 0x4000.
    std::vector<uint8_t> bytes = encodeWave16({0.0f, 1.0f, -1.0f, 0.5f, 2.0f}, 22050);
    const std::vector<uint8_t> expected = {
        'R',  'I',  'F',  'F',  46,   0,    0,    0,    'W',  'A',  'V', 'E', // size 4 + 24 + 8 + 10
        'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,    0,    1,   0,   // PCM, mono
        0x22, 0x56, 0,    0,    0x44, 0xAC, 0,    0,    2,    0,    16,  0,   // 22050 Hz, 44100 bytes/s, 2, 16 bits
        'd',  'a',  't',  'a',  10,   0,    0,    0,                          //
        0,    0,    0xFF, 0x7F, 0x01, 0x80, 0x00, 0x40, 0xFF, 0x7F,           // 0, 32767, -32767, 16384, clamped
    };
    EXPECT_EQ(bytes, expected);

    Tesk::sSoundData data;
    // Stops the test on failure, since the fields below mean nothing if the file was not read.
    ASSERT_TRUE(Tesk::readWaveSound(bytes.data(), bytes.size(), data));
    EXPECT_EQ(data.channels, 1);
    EXPECT_EQ(data.bitsPerSample, 16);
    EXPECT_EQ(data.sampleRate, 22050);
    // The size counts the sample bytes alone, five samples of two bytes, without the header.
    EXPECT_EQ(data.size, 10u);
}
