#pragma once

// Building blocks of the sound and music tools: curves over time, a seeded noise source, filters and
// the two master effects. Everything works on float samples in -1..1 at a given sample rate and is
// deterministic: the same input and seed give the same samples on every machine.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tools::synth
{

constexpr double kPi = 3.14159265358979323846;

// A value over time from breakpoints (seconds, value), joined by straight lines or, when exponential,
// by geometric steps (every value then must be above 0: frequencies, cut-offs, decays to 0.001).
// Before the first point it holds the first value, after the last the last. No points: 0.
struct sEnvelope
{
    std::vector<std::pair<double, double>> points;
    bool exponential = false;

    static sEnvelope constant(double value) { return sEnvelope{{{0.0, value}}, false}; }
    double at(double time) const;
    // Time of the last breakpoint (0 for a constant).
    double endTime() const { return points.empty() ? 0.0 : points.back().first; }
    bool isConstant() const { return points.size() < 2; }
};

// Reads an envelope sample by sample, moving through its segments without searching each time.
class cEnvelopeReader
{
public:
    explicit cEnvelopeReader(const sEnvelope& envelope) : mEnvelope(envelope) {}
    // Times must not go backwards between calls.
    double at(double time);

private:
    const sEnvelope& mEnvelope;
    size_t mSegment = 0;
};

// Attack, decay, sustain level and release; the release starts at the note-off time.
struct sAdsr
{
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 1.0;
    double release = 0.1;

    double at(double time, double noteOff) const;
};

// xorshift32 with a fixed seed per voice: reproducible noise.
class cRandom
{
public:
    explicit cRandom(uint32_t seed) : mState(seed ? seed : 0x9E3779B9u) {}
    uint32_t next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    double uniform() { return double(next() >> 8) * (1.0 / 16777216.0); } // [0, 1)
    double bipolar() { return uniform() * 2.0 - 1.0; }                    // [-1, 1)

private:
    uint32_t mState;
};

// Mixes a seed with a salt so that neighbouring voices and notes get unrelated noise.
uint32_t mixSeed(uint32_t seed, uint32_t salt);

enum class eNoise
{
    White,
    Pink,
    Brown,
};

// White, pink (-3 dB per octave) or brown (-6 dB per octave) noise, each scaled to about the same
// loudness as white noise of peak 1.
class cNoise
{
public:
    cNoise(eNoise colour, uint32_t seed) : mColour(colour), mRandom(seed) {}
    float next();

private:
    eNoise mColour;
    cRandom mRandom;
    double mPink[7] = {};
    double mBrown = 0.0;
};

enum class eFilter
{
    LowPass,   // two-pole, 12 dB per octave
    HighPass,  // two-pole
    BandPass,  // two-pole, 0 dB at the centre
    LowPass1,  // one-pole, 6 dB per octave
    HighPass1, // one-pole
};

// One filter of any kind above; the cut-off may change between samples.
class cFilter
{
public:
    explicit cFilter(eFilter type) : mType(type) {}
    void set(double cutoff, double q, int rate);
    // In the header: it runs for every sample of every note.
    float process(float x)
    {
        if (mType == eFilter::LowPass1 || mType == eFilter::HighPass1)
        {
            mState += mPole * (x - mState);
            return float(mType == eFilter::LowPass1 ? mState : x - mState);
        }
        double y = mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
        mX2 = mX1;
        mX1 = x;
        mY2 = mY1;
        mY1 = y;
        return float(y);
    }

private:
    eFilter mType;
    double mB0 = 1, mB1 = 0, mB2 = 0, mA1 = 0, mA2 = 0; // biquad, a0 = 1
    double mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
    double mPole = 0; // one-pole coefficient
    double mState = 0;
};

// tanh soft clipping with `amount` as input gain; a full-scale input still peaks at 1.
float drive(float x, float amount);

// A Schroeder-Moorer reverb (eight damped combs into four all-passes). `spread` offsets every delay
// line by a few samples, so that two reverbs with different spreads make a stereo pair.
class cReverb
{
public:
    cReverb(int rate, double room, double damping, int spread = 0);
    float process(float x); // the wet signal only
    // Seconds its tail takes to fall by 60 dB.
    double decaySeconds() const;

private:
    struct sComb
    {
        std::vector<float> line;
        size_t pos = 0;
        float store = 0;
    };
    struct sAllPass
    {
        std::vector<float> line;
        size_t pos = 0;
    };
    std::vector<sComb> mCombs;
    std::vector<sAllPass> mAllPasses;
    float mFeedback;
    float mDamping;
    int mRate;
};

// A feedback delay: every repeat `feedback` times the one before. Returns the wet signal only.
class cEcho
{
public:
    cEcho(int rate, double delay, double feedback);
    float process(float x);

private:
    std::vector<float> mLine;
    size_t mPos = 0;
    float mFeedback;
};

} // namespace tools::synth
