/*
 * Parses the lines that describe one voice and renders single notes of it to samples.
 * parseVoiceLine is called once per line and gathers settings in a voice, and checkVoice then
 * tests rules that need the finished voice. renderNote sizes its buffer with noteLength, then for
 * each sample works out the pitch, runs the source, applies the level and passes the result
 * through the filter and drive chain. Oscillator phases, delay line and filter states live for one
 * call only, and the randomness comes from the note's seed, so equal input gives equal output.
 */
#include "tools/sound_synth/Voice.h"

#include "tools/sound_synth/TextLines.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tools::synth
{

namespace
{

// Filter coefficients follow their envelopes every this many samples: smooth enough for sweeps,
// and it keeps sin/cos out of the per-sample loop.
constexpr int kControlBlock = 16;

// Wraps a phase into one cycle, also from below: -0.25 becomes 0.75, which matters because FM can
// push a phase under zero.
double fraction(double x)
{
    return x - std::floor(x);
}

// Band-limited step correction (PolyBLEP): removes most of the aliasing of the hard edges of
// saw, square and pulse waves.
double polyBlep(double t, double dt)
{
    // Just after the wrap the result climbs from -1 to 0, and just before it from 0 to 1, each
    // within one sample step dt. Subtracted from a saw, both sides of the jump meet at 0: with dt
    // 0.01 and phase 0.005, t is 0.5, the correction -0.25, and the saw gives -0.99 + 0.25 =
    // -0.74.
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// One sample of a periodic wave at a phase in 0..1; dt is the phase step per sample. Noise, dust
// and pluck have no phase and are handled in renderNote, so here they would fall to the silent
// default.
double waveSample(const sVoice& voice, double phase, double dt, double harmonicNorm, double frequency, int rate)
{
    switch (voice.wave)
    {
    case eWave::Sine:
        return std::sin(2.0 * kPi * phase);
    case eWave::Saw:
        return 2.0 * phase - 1.0 - polyBlep(phase, dt);
    // The rising edge sits at phase 0 and the falling one at 0.5. Shifting the phase by half a
    // cycle moves the falling edge to the wrap, where polyBlep expects it.
    case eWave::Square:
        return (phase < 0.5 ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(fraction(phase + 0.5), dt);
    case eWave::Pulse:
        // Less its average, so a narrow pulse does not push the whole sound off centre.
        return (phase < voice.param ? 1.0 : -1.0) + polyBlep(phase, dt) -
               polyBlep(fraction(phase + 1.0 - voice.param), dt) - (2.0 * voice.param - 1.0);
    case eWave::Triangle:
        return 2.0 * std::fabs(2.0 * phase - 1.0) - 1.0;
    case eWave::Harmonics:
    {
        double sum = 0.0;
        for (size_t k = 0; k < voice.harmonics.size(); ++k)
        {
            // Partials near half the sample rate would alias. At 44100 the limit is 19845 Hz, so a
            // 5000 Hz note keeps three partials and drops the fourth at 20000. The norm still
            // counts the dropped ones, so the rest do not get louder.
            if (frequency * double(k + 1) > 0.45 * rate)
                break;
            sum += voice.harmonics[k] * std::sin(2.0 * kPi * phase * double(k + 1));
        }
        return sum * harmonicNorm;
    }
    default:
        return 0.0;
    }
}

// A smooth random curve of about -1..1 that repeats exactly every `period` seconds: a few sines at
// whole multiples of 1/period with random phases. Repeating matters for loops: the pitch then
// comes back to where it started, and so does the phase of a whole number of cycles.
class cWobble
{
public:
    cWobble(double rate, double period, uint32_t seed)
    {
        if (rate <= 0.0 || period <= 0.0)
            return;
        // The fastest sine runs at count / period, which is about `rate`: rate 3 over 2 seconds
        // gives 6 sines, the last at 3 Hz. The cap of 24 bounds the cost, so over long periods the
        // wobble is slower than asked: rate 3 over 20 seconds tops out at 1.2 Hz.
        int count = std::clamp(int(std::lround(rate * period)), 1, 24);
        cRandom random(seed);
        // Keeps the RMS of the sum at 0.6 for any count, since count sines of amplitude a have an
        // RMS of a * sqrt(count / 2).
        double amplitude = std::sqrt(2.0 / count) * 0.6;
        for (int k = 1; k <= count; ++k)
            mParts.push_back({2.0 * kPi * k / period, 2.0 * kPi * random.uniform(), amplitude});
    }
    double at(double time) const
    {
        double sum = 0.0;
        for (const auto& p : mParts)
            sum += p.amplitude * std::sin(p.omega * time + p.phase);
        return sum;
    }
    bool empty() const { return mParts.empty(); }

private:
    struct sPart
    {
        double omega, phase, amplitude;
    };
    std::vector<sPart> mParts;
};

// Karplus-Strong string: a noise burst circulating in a delay line one period long, softened a
// little on every pass. The read position follows the frequency, so slides work.
class cPluck
{
public:
    // Prepares the noise burst, one period of the first frequency long; next() feeds it in. The
    // line holds a twentieth of a second, 2213 samples at 44100, so pitches below about 20 Hz stay
    // at the longest delay.
    cPluck(double brightness, double decaySeconds, double firstFrequency, int rate, uint32_t seed)
        : mRate(rate), mLine(size_t(rate / 20 + 8), 0.0f)
    {
        brightness = std::clamp(brightness, 0.0, 1.0);
        // Weight of the older of the two neighbouring samples that next() mixes. Brightness 0
        // gives an even average, which dulls the string fastest; brightness 1 gives 0.95 to 0.05,
        // which hardly touches the highs.
        mStretch = 0.5 - 0.45 * brightness;
        mDecay = std::max(decaySeconds, 0.01);
        cRandom random(seed);
        int burst = int(std::clamp(rate / std::max(firstFrequency, 1.0), 2.0, double(mLine.size())));
        double smooth = 0.0;
        // One-pole smoothing of the burst: at brightness 1 the pole is 1 and the noise stays raw,
        // at 0 it is 0.15 and the attack is soft.
        double pole = 0.15 + 0.85 * brightness;
        mBurst.resize(size_t(burst));
        for (float& s : mBurst)
        {
            smooth += pole * (random.bipolar() - smooth);
            s = float(smooth);
        }
        // Without its average the string does not drift off zero as it rings.
        double mean = 0.0;
        for (float s : mBurst)
            mean += s;
        mean /= double(burst);
        for (float& s : mBurst)
            s -= float(mean);
    }

    float next(double frequency)
    {
        if (frequency != mFrequency) // pow is costly: only when the pitch moves
        {
            mFrequency = frequency;
            // Gain per pass, chosen so that the level falls to a thousandth after mDecay seconds.
            // At 100 Hz and 2 seconds there are 200 passes, each at about 0.966.
            mLoss = std::pow(0.001, 1.0 / (mDecay * frequency));
            // The two-sample mix itself delays low frequencies by mStretch samples, so that is
            // taken off to stay in tune: 441 Hz at 44100 with brightness 0 reads 99.5 and 100.5
            // samples back, on average 100. The upper limit leaves room for the second read, one
            // sample further back.
            mDelay = std::clamp(mRate / frequency, 2.0, double(mLine.size() - 4)) - mStretch;
        }
        float y = float(mLoss * ((1.0 - mStretch) * read(mDelay) + mStretch * read(mDelay + 1.0)));
        if (mPos < mBurst.size())
            y += mBurst[mPos];
        mLine[mWrite] = y;
        mWrite = (mWrite + 1) % mLine.size();
        ++mPos;
        return y;
    }

private:
    double read(double delay) const
    {
        // delay < line size, so one wrap is enough.
        double position = double(mWrite) - delay;
        if (position < 0.0)
            position += double(mLine.size());
        // Interpolates between two samples. The shortest delay is 1.5, so i1 is at most the slot
        // before mWrite and never the one about to be overwritten, which still holds the oldest
        // sample.
        size_t i0 = size_t(position);
        double f = position - double(i0);
        size_t i1 = i0 + 1 == mLine.size() ? 0 : i0 + 1;
        return mLine[i0] * (1.0 - f) + mLine[i1] * f;
    }

    int mRate;
    std::vector<float> mLine;
    std::vector<float> mBurst;
    size_t mWrite = 0;
    size_t mPos = 0;
    double mStretch = 0.5;
    double mDecay = 1.0;
    double mFrequency = 0.0;
    double mLoss = 1.0;
    double mDelay = 2.0;
};

// The chain after the source, with its filter states.
class cChain
{
public:
    // Each step gets a state at the same index, an empty one for drive, because update and process
    // index both lists together. The voice and the note are held by reference and must outlive the
    // chain.
    cChain(const sVoice& voice, const sNote& note, int rate) : mVoice(voice), mNote(note), mRate(rate)
    {
        for (const sStep& step : voice.steps)
        {
            sStepState state;
            if (step.kind == sStep::Filter)
                state.filters.emplace_back(step.filter);
            else if (step.kind == sStep::Formants)
                for (size_t i = 0; i < step.formants.size(); ++i)
                    state.filters.emplace_back(eFilter::BandPass);
            mStates.push_back(std::move(state));
        }
        update(0.0, true);
    }

    // Recomputes coefficients for `time`. The constructor's call with `first` sets every filter
    // once; later calls skip constant settings, so a filter without moving envelopes costs nothing
    // here.
    void update(double time, bool first)
    {
        for (size_t i = 0; i < mVoice.steps.size(); ++i)
        {
            const sStep& step = mVoice.steps[i];
            if (step.kind == sStep::Filter && (first || !step.cutoff.isConstant() || !step.q.isConstant()))
            {
                // With `track` the cut-off moves with the note: 800 Hz at pitch 2 becomes 1600.
                // Formants do not follow the pitch, so a vowel keeps its colour on other notes.
                double cutoff = step.cutoff.at(time) * (step.track ? mNote.pitch : 1.0);
                mStates[i].filters[0].set(cutoff, step.q.at(time), mRate);
            }
            else if (step.kind == sStep::Formants)
                for (size_t f = 0; f < step.formants.size(); ++f)
                    if (first || !step.formants[f].frequency.isConstant())
                        mStates[i].filters[f].set(step.formants[f].frequency.at(time), step.formants[f].q, mRate);
        }
    }

    float process(float x)
    {
        for (size_t i = 0; i < mVoice.steps.size(); ++i)
        {
            const sStep& step = mVoice.steps[i];
            switch (step.kind)
            {
            case sStep::Filter:
                x = mStates[i].filters[0].process(x);
                break;
            case sStep::Formants:
            {
                float sum = 0.0f;
                // The bands run side by side on the same input and are summed, unlike the steps
                // themselves, which run one after another.
                for (size_t f = 0; f < step.formants.size(); ++f)
                    sum += float(step.formants[f].gain) * mStates[i].filters[f].process(x);
                x = sum;
                break;
            }
            case sStep::Drive:
                x = drive(x, float(step.drive));
                break;
            }
        }
        return x;
    }

private:
    struct sStepState
    {
        std::vector<cFilter> filters;
    };
    const sVoice& mVoice;
    const sNote& mNote;
    int mRate;
    std::vector<sStepState> mStates;
};

} // namespace

// Seconds to render, by the first rule that applies: the voice's fixed length, the note plus its
// ADSR release, the end of a moving amplitude envelope, or the plain duration. A 0.5 second note
// with a 0.2 second release gives 0.7. A negative result becomes 0 and renders nothing.
double noteLength(const sVoice& voice, const sNote& note)
{
    double length = note.duration;
    if (voice.length > 0.0)
        length = voice.length;
    else if (voice.useAdsr)
        length = note.duration + voice.adsr.release;
    else if (!voice.amplitude.isConstant())
        length = voice.amplitude.endTime();
    return std::clamp(length, 0.0, kMaxSeconds);
}

std::vector<float> renderNote(const sVoice& voice, const sNote& note, int rate)
{
    std::vector<float> out;
    renderNote(voice, note, rate, out);
    return out;
}

// Replaces the contents of `out`, so a caller can reuse one buffer for many notes. It comes back
// empty for a note without length.
void renderNote(const sVoice& voice, const sNote& note, int rate, std::vector<float>& out)
{
    const double length = noteLength(voice, note);
    const size_t count = size_t(std::ceil(length * rate));
    out.resize(count); // every sample is written below
    if (count == 0)
        return;

    const uint32_t seed = note.seed;
    const int copies = std::max(1, voice.unison);
    std::vector<double> phases(size_t(copies), 0.0);
    std::vector<double> detune(size_t(copies), 1.0);
    {
        // Each random source below has its own generator with its own number mixed into the seed,
        // so drawing more from one does not change what the others produce.
        cRandom random(mixSeed(seed, 11));
        for (int c = 0; c < copies; ++c)
        {
            if (copies > 1)
            {
                phases[size_t(c)] = random.uniform();
                // Spreads the copies evenly: three copies at 10 cents get -10, 0 and 10. A single
                // copy skips this, as it would divide by zero, and starts at phase 0 in tune.
                double cents = voice.unisonCents * (2.0 * c / double(copies - 1) - 1.0);
                detune[size_t(c)] = std::pow(2.0, cents / 1200.0);
            }
        }
    }
    double harmonicNorm = 0.0;
    for (double h : voice.harmonics)
        harmonicNorm += std::fabs(h);
    // Divides by the sum of the levels so the partials cannot add up beyond 1; levels 1, 0.5 and
    // 0.25 give 1 / 1.75. All-zero levels give silence rather than a division by zero.
    harmonicNorm = harmonicNorm > 0.0 ? 1.0 / harmonicNorm : 0.0;

    cNoise noise(voice.noise, mixSeed(seed, 1));
    cRandom dust(mixSeed(seed, 2));
    std::unique_ptr<cPluck> pluck;
    if (voice.wave == eWave::Pluck)
        pluck = std::make_unique<cPluck>(voice.param, voice.param2, voice.frequency.at(0.0) * note.pitch, rate,
                                         mixSeed(seed, 3));
    cWobble wobble(voice.wobbleRate, note.period > 0.0 ? note.period : length, mixSeed(seed, 4));
    cEnvelopeReader frequency(voice.frequency);
    cEnvelopeReader amplitude(voice.amplitude);
    cEnvelopeReader fmIndex(voice.fmIndex);
    cChain chain(voice, note, rate);
    double fmPhase = 0.0;
    double wobbleNow = 0.0;
    const double dustChance = voice.param / rate;
    // Copies with unrelated phases add in power, not in amplitude, so four of them are halved, not
    // quartered.
    const double unisonScale = 1.0 / std::sqrt(double(copies));

    for (size_t i = 0; i < count; ++i)
    {
        const double t = double(i) / rate;
        if (i % kControlBlock == 0)
        {
            // The chain's constructor has already set the coefficients for time 0.
            if (i > 0)
                chain.update(t, false);
            if (!wobble.empty())
                wobbleNow = wobble.at(t);
        }
        double f = frequency.at(t) * note.pitch;
        // Glides to the note's own pitch along a curve that is even in musical steps. A slide of
        // 0.5 starts an octave below, is at 0.707 of the pitch halfway and arrives at
        // kSlideSeconds.
        if (note.slide != 1.0 && t < kSlideSeconds)
            f *= std::pow(note.slide, 1.0 - t / kSlideSeconds);
        if (voice.vibratoDepth > 0.0 && t > voice.vibratoDelay)
        {
            // The vibrato grows in over a fifth of a second, as a player's would.
            double grow = std::min(1.0, (t - voice.vibratoDelay) / 0.2);
            f *= 1.0 + voice.vibratoDepth * grow * std::sin(2.0 * kPi * voice.vibratoRate * t);
        }
        f *= 1.0 + voice.wobbleDepth * wobbleNow;
        // All pitch changes are in by now. The lower limit keeps the pluck from dividing by zero,
        // the upper one holds the pitch just below half the sample rate.
        f = std::clamp(f, 1.0, 0.49 * rate);

        double fmOffset = 0.0;
        if (voice.fmRatio > 0.0)
        {
            // The index is in radians and the phases count cycles, hence the division. The offset
            // is added when the wave is read and not to the stored phase, so the carrier keeps its
            // pitch. Noise, dust and pluck ignore it.
            fmOffset = fmIndex.at(t) * std::sin(2.0 * kPi * fmPhase) / (2.0 * kPi);
            fmPhase = fraction(fmPhase + f * voice.fmRatio / rate);
        }

        double x = 0.0;
        switch (voice.wave)
        {
        case eWave::Noise:
            x = noise.next();
            break;
        case eWave::Dust:
            // Each sample is a click with probability param / rate, which averages `param` clicks
            // a second, each of random height and sign.
            if (dust.uniform() < dustChance)
                x = dust.bipolar();
            break;
        case eWave::Pluck:
            x = pluck->next(f);
            break;
        default:
            for (int c = 0; c < copies; ++c)
            {
                double fc = f * detune[size_t(c)];
                double dt = fc / rate;
                x += waveSample(voice, fraction(phases[size_t(c)] + fmOffset), dt, harmonicNorm, fc, rate);
                phases[size_t(c)] = fraction(phases[size_t(c)] + dt);
            }
            x *= unisonScale;
            break;
        }

        double level = voice.useAdsr ? voice.adsr.at(t, note.duration) : amplitude.at(t);
        // Starts at full level and only ever lowers it: a depth of 0.4 swings between 1 and 0.6.
        if (voice.tremoloDepth > 0.0)
            level *= 1.0 - voice.tremoloDepth * 0.5 * (1.0 - std::cos(2.0 * kPi * voice.tremoloRate * t));
        // The envelope and the note's gain come before the chain, so louder notes are driven
        // harder. The voice's gain comes after it and changes the loudness without changing the
        // tone.
        out[i] = chain.process(float(x * level * note.gain)) * float(voice.gain);
    }

    // Short ramps, 1 ms in and 5 ms out, keep a wave that starts or is cut off away from zero from
    // clicking. At 44100 they are 44 and 220 samples, less for a shorter note, and the first and
    // last samples become exactly 0.
    const size_t fadeIn = std::min(count, size_t(rate / 1000));
    for (size_t i = 0; i < fadeIn; ++i)
        out[i] *= float(i) / float(fadeIn);
    const size_t fadeOut = std::min(count, size_t(rate / 200));
    for (size_t i = 0; i < fadeOut; ++i)
        out[count - 1 - i] *= float(i) / float(fadeOut);
}

namespace
{

// An envelope from words[first..]: "exp" or "lin" first, then one number or "time:value" pairs.
// Stops at a word in `stops`.
bool parseEnvelope(const std::vector<std::string>& words, size_t& index, sEnvelope& out, std::string& error,
                   std::initializer_list<const char*> stops = {})
{
    // Starts afresh, so a repeated line replaces the earlier envelope instead of adding points. On
    // success `index` rests on the stop word or at the end, where the caller carries on.
    out = sEnvelope{};
    auto isStop = [&](const std::string& w) {
        return std::any_of(stops.begin(), stops.end(), [&](const char* s) { return w == s; });
    };
    if (index < words.size() && (words[index] == "exp" || words[index] == "lin"))
        out.exponential = words[index++] == "exp";
    size_t first = index;
    for (; index < words.size() && !isStop(words[index]); ++index)
    {
        const std::string& w = words[index];
        size_t colon = w.find(':');
        double time = 0.0, value = 0.0;
        if (colon == std::string::npos)
        {
            // A bare number must stand alone: "440" becomes one point at time 0, and "800 q 2"
            // passes because q is a stop word, but "440 0.5:880" is refused.
            if (index != first || (index + 1 < words.size() && !isStop(words[index + 1])) || !parseNumber(w, value))
            {
                error = "bad envelope '" + w + "'";
                return false;
            }
            out.points.push_back({0.0, value});
            continue;
        }
        // Times may repeat but not go back. Values are not limited here, since an amplitude may
        // reach 0 while a frequency may not; checkVoice tells them apart.
        if (!parseNumber(w.substr(0, colon), time) || !parseNumber(w.substr(colon + 1), value) || time < 0.0 ||
            time > kMaxSeconds || (!out.points.empty() && time < out.points.back().first))
        {
            error = "bad envelope point '" + w + "'";
            return false;
        }
        out.points.push_back({time, value});
    }
    if (out.points.empty())
    {
        error = "missing envelope";
        return false;
    }
    return true;
}

// Wants exactly `count` numbers from words[first] to the end. Messages carry no line number,
// because only the words are passed in. With `first` above 1 they name two words, as in 'osc
// pulse', so words[1] must exist.
bool numbers(const std::vector<std::string>& words, size_t first, size_t count, double* out, std::string& error)
{
    if (words.size() != first + count)
    {
        std::string name = words[0] + (first > 1 ? " " + words[1] : "");
        error = "'" + name + "' takes " + std::to_string(count) + " number" + (count == 1 ? "" : "s");
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        if (!parseNumber(words[first + i], out[i]))
        {
            error = "bad number '" + words[first + i] + "'";
            return false;
        }
    return true;
}

// Reads an "osc" line. `param` depends on the wave: the width of a pulse, the clicks per second of
// dust, the brightness of a pluck, whose decay goes to `param2`. The returns of the form "error =
// ..., false" set the message and yield false.
bool parseWave(const std::vector<std::string>& words, sVoice& voice, std::string& error)
{
    static const struct
    {
        const char* name;
        eWave wave;
    } kPlain[] = {{"sine", eWave::Sine}, {"square", eWave::Square}, {"saw", eWave::Saw}, {"triangle", eWave::Triangle}};
    const std::string kind = words.size() > 1 ? words[1] : "";
    for (const auto& p : kPlain)
        if (kind == p.name)
        {
            voice.wave = p.wave;
            return words.size() == 2 || (error = "'osc " + kind + "' takes nothing more", false);
        }
    double values[2] = {};
    if (kind == "pulse" || kind == "dust")
    {
        if (!numbers(words, 2, 1, values, error))
            return false;
        voice.wave = kind == "pulse" ? eWave::Pulse : eWave::Dust;
        voice.param = values[0];
        if (kind == "pulse" ? values[0] < 0.01 || values[0] > 0.99 : values[0] <= 0.0)
            return error = "bad " + kind + " value", false;
        return true;
    }
    if (kind == "pluck")
    {
        if (!numbers(words, 2, 2, values, error))
            return false;
        if (values[0] < 0.0 || values[0] > 1.0 || values[1] <= 0.0 || values[1] > kMaxSeconds)
            return error = "bad pluck values", false;
        voice.wave = eWave::Pluck;
        voice.param = values[0];
        voice.param2 = values[1];
        return true;
    }
    if (kind == "noise")
    {
        static const struct
        {
            const char* name;
            eNoise colour;
        } kColours[] = {{"white", eNoise::White}, {"pink", eNoise::Pink}, {"brown", eNoise::Brown}};
        voice.wave = eWave::Noise;
        for (const auto& c : kColours)
            if (words.size() == 3 && words[2] == c.name)
            {
                voice.noise = c.colour;
                return true;
            }
        return error = "'osc noise' takes white, pink or brown", false;
    }
    if (kind == "harmonics")
    {
        voice.wave = eWave::Harmonics;
        voice.harmonics.clear();
        for (size_t i = 2; i < words.size(); ++i)
        {
            double level = 0.0;
            if (!parseNumber(words[i], level))
                return error = "bad number '" + words[i] + "'", false;
            voice.harmonics.push_back(level);
        }
        if (voice.harmonics.empty() || voice.harmonics.size() > 64)
            return error = "'osc harmonics' takes 1 to 64 levels", false;
        return true;
    }
    error = "unknown wave '" + kind + "'";
    return false;
}

bool parseFilter(const std::vector<std::string>& words, sStep& step, std::string& error)
{
    static const struct
    {
        const char* name;
        eFilter type;
    } kTypes[] = {{"lowpass", eFilter::LowPass},
                  {"highpass", eFilter::HighPass},
                  {"bandpass", eFilter::BandPass},
                  {"lowpass1", eFilter::LowPass1},
                  {"highpass1", eFilter::HighPass1}};
    const std::string type = words.size() > 1 ? words[1] : "";
    auto found = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return type == t.name; });
    if (found == std::end(kTypes))
        return error = "unknown filter '" + type + "'", false;
    step.kind = sStep::Filter;
    step.filter = found->type;
    size_t index = 2;
    if (!parseEnvelope(words, index, step.cutoff, error, {"q", "track"}))
        return false;
    // Options follow the cut-off in either order, as in "lowpass exp 0:200 1:4000 q 2 track". Each
    // round moves `index` on or returns, so the loop ends.
    while (index < words.size())
    {
        if (words[index] == "track")
        {
            step.track = true;
            ++index;
        }
        else if (words[index] == "q")
        {
            ++index;
            if (!parseEnvelope(words, index, step.q, error, {"track"}))
                return false;
        }
        else
            return error = "bad filter option '" + words[index] + "'", false;
    }
    return true;
}

} // namespace

// Applies one line to the voice. A keyword that is not a voice setting returns true with `known`
// false, so the caller can tell it from a bad line, which returns false with `error` set. `words`
// must not be empty, and after a failure the voice may be partly changed. Chain steps are
// appended, so their line order is the order of processing.
bool parseVoiceLine(const std::vector<std::string>& words, sVoice& voice, bool& known, std::string& error)
{
    known = true;
    const std::string& key = words[0];
    double v[4] = {};
    size_t index = 1;
    if (key == "osc")
        return parseWave(words, voice, error);
    if (key == "freq")
        return parseEnvelope(words, index, voice.frequency, error);
    if (key == "amp")
    {
        if (words.size() > 1 && words[1] == "adsr")
        {
            if (!numbers(words, 2, 4, v, error))
                return false;
            // v[2] is a level and not a time, so it is left out of the sum. The attack must be
            // above 0, while decay and release may be 0.
            if (v[0] <= 0.0 || v[1] < 0.0 || v[2] < 0.0 || v[3] < 0.0 || v[0] + v[1] + v[3] > kMaxSeconds)
                return error = "bad adsr", false;
            voice.useAdsr = true;
            voice.adsr = {v[0], v[1], v[2], v[3]};
            return true;
        }
        voice.useAdsr = false;
        return parseEnvelope(words, index, voice.amplitude, error);
    }
    if (key == "fm")
    {
        if (words.size() < 3 || !parseNumber(words[1], voice.fmRatio) || voice.fmRatio <= 0.0)
            return error = "'fm' takes a ratio above 0 and an index envelope", false;
        index = 2;
        return parseEnvelope(words, index, voice.fmIndex, error);
    }
    if (key == "vibrato" || key == "wobble" || key == "tremolo")
    {
        // Only vibrato takes an optional third number, its delay; without it v[2] stays 0. Any
        // other count is refused by numbers().
        size_t count = key == "vibrato" && words.size() == 4 ? 3 : 2;
        if (!numbers(words, 1, count, v, error))
            return false;
        // A depth of at most 0.5 bounds the vibrato to half the pitch either way; a tremolo may go
        // to 1, which reaches silence.
        if (v[0] < 0.0 || v[1] < 0.0 || v[1] > (key == "tremolo" ? 1.0 : 0.5) || v[0] > 2000.0 || v[2] < 0.0)
            return error = "bad " + key + " values", false;
        (key == "vibrato" ? voice.vibratoRate : key == "wobble" ? voice.wobbleRate : voice.tremoloRate) = v[0];
        (key == "vibrato" ? voice.vibratoDepth : key == "wobble" ? voice.wobbleDepth : voice.tremoloDepth) = v[1];
        voice.vibratoDelay = key == "vibrato" ? v[2] : voice.vibratoDelay;
        return true;
    }
    if (key == "unison")
    {
        if (!numbers(words, 1, 2, v, error))
            return false;
        if (v[0] < 1.0 || v[0] > 8.0 || v[0] != std::floor(v[0]) || v[1] < 0.0 || v[1] > 100.0)
            return error = "bad unison values", false;
        voice.unison = int(v[0]);
        voice.unisonCents = v[1];
        return true;
    }
    if (key == "filter")
    {
        sStep step;
        if (!parseFilter(words, step, error))
            return false;
        voice.steps.push_back(std::move(step));
        return true;
    }
    if (key == "formant")
    {
        // formant <frequency envelope> q <q> gain <gain>; lines in a row share one bank.
        sStep::sFormant formant;
        if (!parseEnvelope(words, index, formant.frequency, error, {"q", "gain"}))
            return false;
        // Takes name and value in pairs. A word left without a partner ends the loop early and is
        // caught by the check of `index` below.
        while (index + 1 < words.size())
        {
            double value = 0.0;
            if (!parseNumber(words[index + 1], value) || (words[index] != "q" && words[index] != "gain"))
                return error = "bad formant option '" + words[index] + "'", false;
            (words[index] == "q" ? formant.q : formant.gain) = value;
            index += 2;
        }
        if (index != words.size() || formant.q <= 0.0)
            return error = "bad formant", false;
        // Any other step in between, such as a drive line, ends the bank. The next formant then
        // opens a new one that filters the output of the first.
        if (voice.steps.empty() || voice.steps.back().kind != sStep::Formants)
        {
            voice.steps.emplace_back();
            voice.steps.back().kind = sStep::Formants;
        }
        voice.steps.back().formants.push_back(std::move(formant));
        return true;
    }
    if (key == "drive")
    {
        if (!numbers(words, 1, 1, v, error))
            return false;
        if (v[0] < 0.0 || v[0] > 100.0)
            return error = "bad drive", false;
        sStep step;
        step.kind = sStep::Drive;
        step.drive = v[0];
        voice.steps.push_back(std::move(step));
        return true;
    }
    if (key == "gain" || key == "length")
    {
        if (!numbers(words, 1, 1, v, error))
            return false;
        if (v[0] < 0.0 || v[0] > kMaxSeconds)
            return error = "bad " + key, false;
        (key == "gain" ? voice.gain : voice.length) = v[0];
        return true;
    }
    if (key == "at")
    {
        // at <time> [pitch [gain [duration]]]
        if (words.size() < 2 || words.size() > 5)
            return error = "'at' takes a time and up to pitch, gain and duration", false;
        // Defaults for the words left out: "at 0.5 2" plays at 0.5 seconds with pitch 2, gain 1
        // and duration -1, which the range check lets through.
        double values[4] = {0.0, 1.0, 1.0, -1.0};
        for (size_t i = 1; i < words.size(); ++i)
            if (!parseNumber(words[i], values[i - 1]))
                return error = "bad number '" + words[i] + "'", false;
        if (values[0] < 0.0 || values[0] > kMaxSeconds || values[1] <= 0.0 || values[1] > 16.0 || values[2] < 0.0 ||
            values[3] > kMaxSeconds)
            return error = "bad trigger", false;
        voice.triggers.push_back({values[0], values[1], values[2], values[3]});
        return true;
    }
    known = false;
    return true;
}

// Run on the complete voice, defaults included; returns the reason, or an empty string if all is
// well. A linear amplitude may touch 0, but an exponential curve can never reach it, so that one
// must stay above.
std::string checkVoice(const sVoice& voice)
{
    auto positive = [](const sEnvelope& e) {
        return std::all_of(e.points.begin(), e.points.end(), [](const auto& p) { return p.second > 0.0; });
    };
    if (!positive(voice.frequency))
        return "frequencies must be above 0";
    if (voice.amplitude.exponential && !positive(voice.amplitude))
        return "an exponential amplitude must stay above 0";
    for (const sStep& step : voice.steps)
    {
        if (step.kind == sStep::Filter && (!positive(step.cutoff) || !positive(step.q)))
            return "filter cut-off and q must be above 0";
        for (const auto& formant : step.formants)
            if (!positive(formant.frequency))
                return "formant frequencies must be above 0";
    }
    return {};
}

} // namespace tools::synth
