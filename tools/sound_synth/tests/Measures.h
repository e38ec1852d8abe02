#pragma once

// Measurements of rendered samples for the sound and music tool tests.

#include "tools/sound_synth/Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace synth_measures
{

using tools::synth::kPi;

inline double rms(const std::vector<float>& s, size_t begin = 0, size_t end = size_t(-1))
{
    end = std::min(end, s.size());
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(end - begin));
}

inline double peak(const std::vector<float>& s)
{
    double p = 0.0;
    for (float x : s)
        p = std::max(p, double(std::fabs(x)));
    return p;
}

// Rising zero crossings per second over [begin, end), with the crossing point interpolated.
inline double zeroCrossingFrequency(const std::vector<float>& s, int rate, size_t begin = 0, size_t end = size_t(-1))
{
    end = std::min(end, s.size());
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            double at = double(i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
            if (first < 0.0)
                first = at;
            else
                ++count;
            last = at;
        }
    return count > 0 ? count * rate / (last - first) : 0.0;
}

// Amplitude of the component at `frequency` over [begin, end) (a single DFT bin, Hann-windowed): a
// full-scale sine of that frequency gives about 1.
inline double toneLevel(const std::vector<float>& s, int rate, double frequency, size_t begin = 0,
                        size_t end = size_t(-1))
{
    end = std::min(end, s.size());
    double re = 0.0, im = 0.0, windowSum = 0.0;
    size_t n = end - begin;
    for (size_t i = 0; i < n; ++i)
    {
        double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
        double phase = 2.0 * kPi * frequency * double(i) / rate;
        re += w * s[begin + i] * std::cos(phase);
        im += w * s[begin + i] * std::sin(phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

// The strongest of `candidates` frequencies by toneLevel.
template <typename Container>
double strongestOf(const std::vector<float>& s, int rate, const Container& candidates, size_t begin = 0,
                   size_t end = size_t(-1))
{
    double best = 0.0, bestLevel = -1.0;
    for (double f : candidates)
    {
        double level = toneLevel(s, rate, f, begin, end);
        if (level > bestLevel)
        {
            bestLevel = level;
            best = f;
        }
    }
    return best;
}

// Fundamental frequency from the first strong peak of the normalised autocorrelation over
// [begin, end), for periods between rate/maxHz and rate/minHz samples.
inline double autocorrelationPitch(const std::vector<float>& s, int rate, double minHz, double maxHz, size_t begin = 0,
                                   size_t end = size_t(-1))
{
    end = std::min(end, s.size());
    size_t minLag = size_t(rate / maxHz), maxLag = size_t(rate / minHz);
    if (end <= begin + maxLag * 2)
        return 0.0;
    size_t n = end - begin - maxLag;
    std::vector<double> r(maxLag + 2, 0.0);
    double energy = 0.0;
    for (size_t i = 0; i < n; ++i)
        energy += double(s[begin + i]) * s[begin + i];
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += double(s[begin + i]) * s[begin + i + lag];
        r[lag] = energy > 0.0 ? sum / energy : 0.0;
    }
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[lag]);
    // The first peak close to the best one: a period, not a multiple of it.
    for (size_t lag = std::max(minLag, size_t(1)); lag <= maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
            return rate / (double(lag) + shift);
        }
    return 0.0;
}

} // namespace synth_measures
