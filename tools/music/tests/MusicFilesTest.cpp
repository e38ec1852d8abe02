// The game's music as the build baked it into its data folder: each track decodes, lasts a minute or
// two, never falls silent, does not clip, and loops without a jump; the game's own music player
// plays it.
#include "tools/music/tests/Mp3Decode.h"
#include "tools/sound_synth/tests/Measures.h"

#include "engine/core/cFileManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace synth_measures;

namespace
{

const char* const kTracks[] = {"music/menu.mp3", "music/country_track1.mp3", "music/country_track2.mp3",
                               "music/country_track3.mp3", "music/country_track4.mp3"};

// One channel of interleaved stereo.
std::vector<float> channel(const std::vector<float>& interleaved, size_t which)
{
    std::vector<float> out(interleaved.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = interleaved[2 * i + which];
    return out;
}

} // namespace

TEST(MusicFiles, EveryTrackIsAMinuteOrTwoOfUnbrokenSeamlessMusic)
{
    for (const char* track : kTracks)
    {
        SCOPED_TRACE(track);
        mp3_decode::sDecoded decoded;
        ASSERT_TRUE(mp3_decode::decodeFile(std::string(PEXARO_DATA_DIR) + "/" + track, decoded))
            << "missing or undecodable (the build's music_data target bakes it)";
        EXPECT_EQ(decoded.rate, 44100);
        ASSERT_EQ(decoded.channels, 2);
        const size_t frames = decoded.samples.size() / 2;
        const double seconds = double(frames) / decoded.rate;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 120.0);
        EXPECT_LT(peak(decoded.samples), 0.99) << "clips";

        // Loud enough everywhere: no second-long stretch falls silent.
        std::vector<float> left = channel(decoded.samples, 0);
        double quietest = 1.0;
        for (size_t at = 0; at + size_t(decoded.rate) <= frames; at += size_t(decoded.rate))
            quietest = std::min(quietest, rms(left, at, at + size_t(decoded.rate)));
        EXPECT_GT(quietest, 0.02);
        EXPECT_GT(rms(left), 0.08);

        // The loop: the end, then the start again as the player seeks back, joins as smoothly as
        // the music runs anywhere else.
        std::vector<float> join(left.end() - 2048, left.end());
        std::vector<float> again = channel(decoded.again, 0);
        join.insert(join.end(), again.begin(), again.begin() + 2048);
        double joinStep = std::fabs(join[2048] - join[2047]);
        double largest = 0.0;
        for (size_t i = 1; i < left.size(); ++i)
            largest = std::max(largest, double(std::fabs(left[i] - left[i - 1])));
        EXPECT_LT(joinStep, 0.5 * largest);
        EXPECT_LT(rms(join, 2048 - 64, 2048 + 64), 4.0 * rms(join) + 0.01);
    }
}

TEST(MusicFiles, TheGamesMusicPlayerPlaysTheMenuTrack)
{
    testing_support::TempDir user;
    Tesk::cFileManager files(PEXARO_DATA_DIR, 0u, user.path());
    Tesk::cAudioEngine engine(Tesk::eAudioOutput::Loopback, 44100);
    engine.playMusic("music/menu.mp3", true);
    ASSERT_TRUE(engine.isMusicPlaying());
    std::vector<float> out(4410 * 2);
    double level = 0.0;
    for (int tenth = 0; tenth < 10; ++tenth)
    {
        engine.update();
        ASSERT_TRUE(engine.renderSamples(out.data(), 4410));
        level = std::max(level, rms(channel(out, 0)));
    }
    EXPECT_GT(level, 0.05);
}
