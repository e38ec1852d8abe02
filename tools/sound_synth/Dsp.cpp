/*
 * Turns times, seeds and samples into control values and audio, one value per call. The envelope
 * and ADSR curves depend only on the times given, while the envelope reader, noise, filters,
 * reverb and echo carry state from call to call, so one object serves one continuous stream. A
 * filter runs on the coefficients that its set method last computed; set leaves the past samples
 * alone, which lets the cut-off move within a note. Reverb and echo return the wet signal, and the
 * caller adds it to the dry one.
 */
#include "tools/sound_synth/Dsp.h"

#include <algorithm>
#include <cmath>

namespace tools::synth
{

namespace
{
// Halfway from 100 to 400 gives 250 on a straight line and 200 in geometric steps. A value of 0 or
// below has no usable ratio, so such a pair falls back to the straight line.
double interpolate(const std::pair<double, double>& a, const std::pair<double, double>& b, double time,
                   bool exponential)
{
    double span = b.first - a.first;
    // Two points at the same time take the later value instead of dividing by zero.
    double u = span > 0.0 ? (time - a.first) / span : 1.0;
    if (exponential && a.second > 0.0 && b.second > 0.0)
        return a.second * std::pow(b.second / a.second, u);
    return a.second + (b.second - a.second) * u;
}
} // namespace

double sEnvelope::at(double time) const
{
    if (points.empty())
        return 0.0;
    if (time <= points.front().first)
        return points.front().second;
    if (time >= points.back().first)
        return points.back().second;
    // Finds the first point later than the time, so the points must be sorted. The two returns
    // above rule out both ends, which makes next - 1 and next valid. Where points share a time,
    // the last of them starts the segment.
    auto next = std::upper_bound(points.begin(), points.end(), time,
                                 [](double t, const std::pair<double, double>& p) { return t < p.first; });
    return interpolate(*(next - 1), *next, time, exponential);
}

double cEnvelopeReader::at(double time)
{
    const auto& points = mEnvelope.points;
    if (points.size() < 2 || time <= points.front().first)
        return points.empty() ? 0.0 : points.front().second;
    // A loop, not a single step, because one sample may pass several short segments. The index
    // never moves back, so an earlier time would be extrapolated from the wrong segment.
    while (mSegment + 1 < points.size() && time >= points[mSegment + 1].first)
        ++mSegment;
    if (mSegment + 1 >= points.size())
        return points.back().second;
    return interpolate(points[mSegment], points[mSegment + 1], time, mEnvelope.exponential);
}

double sAdsr::at(double time, double noteOff) const
{
    auto held = [this](double t) {
        // With an attack of 0 this test fails for any t from 0 up, so the division is not reached.
        if (t < attack)
            return t / attack;
        double u = decay > 0.0 ? std::min(1.0, (t - attack) / decay) : 1.0;
        // The cubic falls fast and then settles: with sustain 0.5, halfway through the decay the
        // level is 0.5 + 0.5 * 0.125 = 0.5625.
        return sustain + (1.0 - sustain) * (1.0 - u) * (1.0 - u) * (1.0 - u);
    };
    if (time < 0.0)
        return 0.0;
    if (time < noteOff)
        return held(time);
    // The release scales the level held at note-off, so a note let go halfway through its attack
    // falls from 0.5 without a jump.
    double u = release > 0.0 ? (time - noteOff) / release : 1.0;
    if (u >= 1.0)
        return 0.0;
    // Exponential fall that still reaches 0 exactly at the end of the release.
    return held(noteOff) * std::exp(-6.9 * u) * (1.0 - u);
}

uint32_t mixSeed(uint32_t seed, uint32_t salt)
{
    // Unsigned arithmetic wraps by definition, so the result is the same on every machine. For a
    // fixed seed, different salts always give different results, since each later step is
    // reversible.
    uint32_t h = seed * 0x9E3779B1u ^ (salt + 0x7F4A7C15u + (seed << 6) + (seed >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float cNoise::next()
{
    double white = mRandom.bipolar();
    switch (mColour)
    {
    case eNoise::White:
        return float(white);
    case eNoise::Pink:
    {
        // Paul Kellet's weighted sum of one-pole filters: flat to within 0.05 dB of -3 dB/octave.
        double* b = mPink;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        // Stored after the sum, so this sample's white noise enters the next output, one sample
        // late.
        b[6] = white * 0.115926;
        return float(pink * 0.2);
    }
    case eNoise::Brown:
        // A leaky integrator, so it never wanders off to one side.
        mBrown = (mBrown + 0.02 * white) / 1.02;
        // White noise within -1..1 keeps the integrator within -1..1, so the gain bounds the
        // result by 3.5, not by 1.
        return float(mBrown * 3.5);
    }
    return 0.0f;
}

void cFilter::set(double cutoff, double q, int rate)
{
    // Stays below half the sample rate, where the formulas stop working: at 44100 Hz the limit is
    // 19845 Hz.
    cutoff = std::clamp(cutoff, 10.0, 0.45 * rate);
    if (mType == eFilter::LowPass1 || mType == eFilter::HighPass1)
    {
        // The share of the distance to the input covered per sample, about 0.133 for 1000 Hz at
        // 44100 Hz. One-pole filters ignore q.
        mPole = 1.0 - std::exp(-2.0 * kPi * cutoff / rate);
        return;
    }
    q = std::max(q, 0.1);
    double w0 = 2.0 * kPi * cutoff / rate;
    double cosW = std::cos(w0);
    double alpha = std::sin(w0) / (2.0 * q);
    double a0 = 1.0 + alpha;
    double b0 = 0, b1 = 0, b2 = 0;
    switch (mType)
    {
    case eFilter::LowPass:
        b0 = b2 = (1.0 - cosW) / 2.0;
        b1 = 1.0 - cosW;
        break;
    case eFilter::HighPass:
        b0 = b2 = (1.0 + cosW) / 2.0;
        b1 = -(1.0 + cosW);
        break;
    default: // band-pass with 0 dB at the centre
        b0 = alpha;
        b2 = -alpha;
        break;
    }
    // Dividing by a0 here saves the division for each sample in process.
    mB0 = b0 / a0;
    mB1 = b1 / a0;
    mB2 = b2 / a0;
    mA1 = -2.0 * cosW / a0;
    mA2 = (1.0 - alpha) / a0;
}

float drive(float x, float amount)
{
    if (amount <= 0.0f)
        return x;
    // Dividing by tanh(amount) maps 1 to 1: with amount 2, an input of 0.5 gives about 0.79. An
    // amount of 0 would divide by zero, hence the early return.
    return std::tanh(amount * x) / std::tanh(amount);
}

cReverb::cReverb(int rate, double room, double damping, int spread)
{
    // Delay lengths tuned at 44.1 kHz (mutually prime, so the echoes do not line up).
    static const int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int kAllPasses[] = {556, 441, 341, 225};
    double scale = rate / 44100.0;
    // Scaling keeps the delays the same in seconds: at 22050 Hz the first line has 558 samples. At
    // least one sample is kept, as process indexes the line.
    for (int length : kCombs)
        mCombs.push_back({std::vector<float>(size_t(std::max(1.0, (length + spread) * scale)), 0.0f)});
    for (int length : kAllPasses)
        mAllPasses.push_back({std::vector<float>(size_t(std::max(1.0, (length + spread) * scale)), 0.0f)});
    // Feedback runs from 0.7 to 0.98; below 1, the combs die away.
    mFeedback = float(0.7 + 0.28 * std::clamp(room, 0.0, 1.0));
    mDamping = float(0.4 * std::clamp(damping, 0.0, 1.0));
    mRate = rate;
}

double cReverb::decaySeconds() const
{
    // The longest comb loses (1 - feedback) on each pass round its line.
    double pass = double(mCombs.back().line.size()) / mRate;
    // Counts the passes until the feedback has multiplied down to 0.001. Room 0.5 gives feedback
    // 0.84, about 39.6 passes of 37 ms or 1.45 s. Damping is left out, and back() is the longest
    // comb only while kCombs is in rising order.
    return pass * std::log(0.001) / std::log(double(mFeedback));
}

float cReverb::process(float x)
{
    float input = x * 0.015f;
    float sum = 0.0f;
    for (sComb& c : mCombs)
    {
        float out = c.line[c.pos];
        // A low-pass inside the feedback loop, so high frequencies fade faster than low ones.
        c.store = out * (1.0f - mDamping) + c.store * mDamping;
        c.line[c.pos] = input + c.store * mFeedback;
        c.pos = (c.pos + 1) % c.line.size();
        sum += out;
    }
    // The combs add up in parallel, but the all-passes run in series, each taking the sum left by
    // the one before.
    for (sAllPass& a : mAllPasses)
    {
        float buffered = a.line[a.pos];
        a.line[a.pos] = sum + buffered * 0.5f;
        a.pos = (a.pos + 1) % a.line.size();
        sum = buffered - sum;
    }
    return sum * 3.0f;
}

cEcho::cEcho(int rate, double delay, double feedback)
    : mLine(size_t(std::max(1.0, delay * rate)), 0.0f), mFeedback(float(std::clamp(feedback, 0.0, 0.95)))
{}

float cEcho::process(float x)
{
    // Read before the write, so the output is what went in one full line ago.
    float out = mLine[mPos];
    mLine[mPos] = x + out * mFeedback;
    mPos = (mPos + 1) % mLine.size();
    return out;
}

} // namespace tools::synth
