// The game's sound effects as the build baked them into its data folder: every file the game names,
// read by the game's own WAVE reader, with the properties a player would notice when wrong.
#include "tools/sound_synth/Dsp.h"
#include "tools/sound_synth/tests/Measures.h"

#include "engine/platform/audio/SoundDecoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace synth_measures;

namespace
{

enum eBalance
{
    Any,
    Low,    // at least half the energy below 300 Hz: thumps, rumbles, engines
    Bright, // at least 40% of the energy above 1 kHz: pickups, clicks, hisses
};

struct sExpected
{
    const char* name;
    bool loop;
    double minSeconds, maxSeconds;
    eBalance balance;
    double firing; // engine layers: Hz of the firing line at pitch 1
};

// clang-format off
const sExpected kSounds[] = {
    {"accel0", true, 1.5, 1.5, Any, 0},
    {"rolling_tarmac", true, 2.0, 2.0, Low, 0},
    {"common/nitroloop", true, 2.0, 2.0, Low, 0},
    {"common/nitrostart", false, 0.3, 1.2, Any, 0},
    {"common/nitroend", false, 0.3, 1.2, Any, 0},
    {"suspsoft0", false, 0.15, 0.6, Low, 0},
    {"suspsoft1", false, 0.15, 0.6, Low, 0},
    {"suspsoft2", false, 0.15, 0.6, Low, 0},
    {"hit0", false, 0.3, 1.5, Low, 0},
    {"hit1", false, 0.3, 1.5, Low, 0},
    {"hit2", false, 0.3, 1.5, Low, 0},
    {"explode", false, 1.5, 4.0, Low, 0},
    {"explode2", false, 1.0, 4.0, Low, 0},
    {"ignition", false, 1.5, 4.0, Low, 0},
    {"outoffuel", false, 1.0, 3.0, Low, 0},
    {"ovation", false, 2.0, 5.0, Bright, 0},
    {"rocks", false, 0.8, 2.5, Low, 0},
    {"rocksfall", false, 1.5, 5.0, Low, 0},
    {"button", false, 0.02, 0.12, Bright, 0},
    {"pop", false, 0.08, 0.4, Any, 0},
    {"cash", false, 0.5, 2.0, Bright, 0},
    {"gem", false, 0.5, 2.0, Bright, 0},
    {"star", false, 0.5, 2.0, Bright, 0},
    {"staroff", false, 0.3, 1.0, Any, 0},
    {"gift", false, 0.5, 2.0, Bright, 0},
    {"fuelgulp", false, 0.3, 1.0, Any, 0},
    {"boxadd", false, 0.05, 0.3, Any, 0},
    {"spray", false, 0.2, 0.6, Bright, 0},
    {"swing", false, 0.2, 0.6, Bright, 0},
    {"materials/metal", false, 0.3, 1.5, Bright, 0},
    {"materials/carmetal", false, 0.2, 1.0, Any, 0},
    {"materials/wood", false, 0.1, 0.5, Any, 0},
    {"materials/woodbrake", false, 0.3, 1.2, Bright, 0},
    {"materials/stone", false, 0.1, 0.6, Low, 0},
    {"animals/cow1", false, 1.0, 2.5, Any, 0},
    {"animals/cow2", false, 1.0, 2.5, Any, 0},
    {"animals/chick1", false, 0.3, 1.5, Bright, 0},
    {"animals/chick2", false, 0.3, 1.5, Bright, 0},
    {"animals/pig1", false, 0.3, 1.2, Any, 0},
    {"animals/pig2", false, 0.3, 1.2, Any, 0},
    {"animals/dog1", false, 0.2, 1.0, Any, 0},
    {"animals/dog2", false, 0.2, 1.0, Any, 0},
    {"animals/goat1", false, 0.4, 1.5, Any, 0},
    {"animals/goat2", false, 0.4, 1.5, Any, 0},
    {"animals/horse1", false, 0.8, 2.0, Any, 0},
    {"animals/horse2", false, 0.4, 1.5, Any, 0},
    {"animals/turkey1", false, 0.4, 1.5, Any, 0},
    {"animals/yeti1", false, 1.0, 4.0, Any, 0},
    {"animals/yeti2", false, 1.0, 4.0, Any, 0},
    {"animals/munch", false, 0.6, 2.0, Bright, 0},
    {"engines/brake_on", false, 0.2, 0.8, Bright, 0},
    {"engines/brake_off", false, 0.2, 0.8, Bright, 0},
    {"engines/buggy_idle", true, 2.0, 2.0, Low, 120},
    {"engines/buggy_onload", true, 2.0, 2.0, Low, 120},
    {"engines/buggy_offload", true, 2.0, 2.0, Low, 120},
    {"engines/pickup_idle", true, 2.0, 2.0, Low, 90},
    {"engines/pickup_onload", true, 2.0, 2.0, Low, 90},
    {"engines/pickup_offload", true, 2.0, 2.0, Low, 90},
    {"engines/monster_idle", true, 2.0, 2.0, Low, 70},
    {"engines/monster_onload", true, 2.0, 2.0, Low, 70},
    {"engines/monster_offload", true, 2.0, 2.0, Low, 70},
};
// clang-format on

constexpr int kRate = 44100;

// The samples of a baked sound through the game's reader; empty (with a failure) when it is
// missing or unreadable.
std::vector<float> load(const std::string& name)
{
    std::string path = std::string(PEXARO_DATA_DIR) + "/sounds/" + name + ".wav";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Tesk::sSoundData data;
    if (bytes.empty() || !Tesk::readWaveSound(bytes.data(), bytes.size(), data))
    {
        ADD_FAILURE() << path << " is missing or no WAVE file (the build's sound_data target bakes it)";
        return {};
    }
    EXPECT_EQ(data.channels, 1) << name;
    EXPECT_EQ(data.bitsPerSample, 16) << name;
    EXPECT_EQ(data.sampleRate, kRate) << name;
    std::vector<float> samples(data.size / 2);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        int16_t v;
        std::memcpy(&v, data.samples + 2 * i, 2);
        samples[i] = float(v) / 32767.0f;
    }
    return samples;
}

// Share of the energy that passes a filter.
double energyShare(const std::vector<float>& s, tools::synth::eFilter type, double cutoff)
{
    tools::synth::cFilter filter(type);
    filter.set(cutoff, 0.7071, kRate);
    double passed = 0.0, total = 0.0;
    for (float x : s)
    {
        float y = filter.process(x);
        passed += double(y) * y;
        total += double(x) * x;
    }
    return total > 0.0 ? passed / total : 0.0;
}

} // namespace

TEST(SoundSet, EverySoundIsLoudUnclippedAndEndsOrLoopsWithoutAClick)
{
    for (const sExpected& e : kSounds)
    {
        SCOPED_TRACE(e.name);
        std::vector<float> s = load(e.name);
        if (s.empty())
            continue;
        double seconds = double(s.size()) / kRate;
        EXPECT_GE(seconds, e.minSeconds - 1e-3);
        EXPECT_LE(seconds, e.maxSeconds + 1e-3);

        double top = peak(s);
        EXPECT_LT(top, 0.95) << "too close to clipping";
        EXPECT_GT(top, 0.4) << "too quiet";
        EXPECT_GT(rms(s), 0.06) << "all crack and no body";
        double mean = 0.0;
        for (float x : s)
            mean += x;
        EXPECT_LT(std::fabs(mean / double(s.size())), 0.01) << "off centre";

        double step = 0.0;
        for (size_t i = 1; i < s.size(); ++i)
            step = std::max(step, double(std::fabs(s[i] - s[i - 1])));
        if (e.loop)
            EXPECT_LE(std::fabs(s.front() - s.back()), step) << "the loop's seam jumps";
        else
        {
            EXPECT_LT(std::fabs(s.front()), 0.01) << "starts with a click";
            EXPECT_LT(std::fabs(s.back()), 0.01) << "ends with a click";
        }

        if (e.balance == Low)
            EXPECT_GT(energyShare(s, tools::synth::eFilter::LowPass, 300.0), 0.5);
        else if (e.balance == Bright)
            EXPECT_GT(energyShare(s, tools::synth::eFilter::HighPass, 1000.0), 0.4);
    }
}

TEST(SoundSet, LoopsJoinAsSmoothlyAsTheyRun)
{
    // Played twice in a row, the join carries no more high-frequency energy than the rest.
    for (const sExpected& e : kSounds)
    {
        if (!e.loop)
            continue;
        SCOPED_TRACE(e.name);
        std::vector<float> s = load(e.name);
        if (s.empty())
            continue;
        std::vector<float> diff;
        auto at = [&](size_t i) { return s[i % s.size()]; };
        for (size_t i = 0; i < 2 * s.size() - 1; ++i)
            diff.push_back(at(i + 1) - at(i));
        double join = rms(diff, s.size() - 256, s.size() + 256);
        double typical = 0.0;
        for (size_t c = 1; c <= 8; ++c)
            typical = std::max(typical, rms(diff, c * s.size() / 9 - 256, c * s.size() / 9 + 256));
        EXPECT_LT(join, 1.5 * typical);
    }
}

TEST(SoundSet, EngineLayersRumbleAtTheirFiringRate)
{
    // The game plays an engine layer at pitch 0.5 to 1.1 with the rpm; a firing rate of 60 to
    // 130 Hz keeps it between a lazy 30 Hz idle and a 145 Hz scream. The firing line must stand
    // well above its surroundings (a semitone either side) and must not be buried under its own
    // overtones.
    for (const sExpected& e : kSounds)
    {
        if (e.firing == 0.0)
            continue;
        SCOPED_TRACE(e.name);
        EXPECT_GE(e.firing, 60.0);
        EXPECT_LE(e.firing, 130.0);
        std::vector<float> s = load(e.name);
        if (s.empty())
            continue;
        const double semitone = std::pow(2.0, 1.0 / 12.0);
        double line = toneLevel(s, kRate, e.firing);
        EXPECT_GT(line, 4.0 * toneLevel(s, kRate, e.firing * semitone));
        EXPECT_GT(line, 4.0 * toneLevel(s, kRate, e.firing / semitone));
        double strongest = 0.0;
        for (int k = 1; k <= 20; ++k)
            strongest = std::max(strongest, toneLevel(s, kRate, e.firing * k / 4.0));
        EXPECT_GT(line, 0.15 * strongest);
    }
}
