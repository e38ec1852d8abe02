// The game's music as the build baked it into its data folder: each track decodes, lasts a minute or
// two and exactly its score's bars, never falls silent nor lets one part drown the rest, does not
// clip, loops without a jump, and is as loud as the others; the game's own music player plays it.
#include "tools/music/Arrange.h"
#include "tools/music/tests/Mp3Decode.h"
#include "tools/sound_synth/FileIo.h"
#include "tools/sound_synth/tests/Measures.h"

#include "engine/core/cFileManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace synth_measures;

namespace
{

const char* const kTracks[] = {"menu", "country_track1", "country_track2", "country_track3", "country_track4"};

std::string trackPath(const char* track)
{
    return std::string(PEXARO_DATA_DIR) + "/music/" + track + ".mp3";
}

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
        ASSERT_TRUE(mp3_decode::decodeFile(trackPath(track), decoded))
            << "missing or undecodable (the build's music_data target bakes it)";
        EXPECT_EQ(decoded.rate, 44100);
        ASSERT_EQ(decoded.channels, 2);
        const size_t frames = decoded.samples.size() / 2;
        const double seconds = double(frames) / decoded.rate;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 120.0);
        EXPECT_LT(peak(decoded.samples), 0.99) << "clips";

        // Not a frame of encoder delay or padding more or less than the score's bars: the beat
        // goes on across the loop.
        std::string text;
        tools::music::sScore score;
        std::string error;
        ASSERT_TRUE(tools::synth::readFile(std::string(PEXARO_MUSIC_SOURCES) + "/" + track + ".score", text));
        ASSERT_TRUE(tools::music::parseScore(text, score, error)) << error;
        EXPECT_NEAR(double(frames), tools::music::songSeconds(score) * decoded.rate, 1.0);

        // Loud enough everywhere: no second-long stretch falls silent.
        std::vector<float> left = channel(decoded.samples, 0);
        double quietest = 1.0;
        for (size_t at = 0; at + size_t(decoded.rate) <= frames; at += size_t(decoded.rate))
            quietest = std::min(quietest, rms(left, at, at + size_t(decoded.rate)));
        EXPECT_GT(quietest, 0.02);
        EXPECT_GT(rms(left), 0.08);

        // Balanced: a quiet break may drop, but no four seconds fall more than 8 dB under the
        // whole track (a lead that drowns the band makes the band's own bars that much quieter).
        const size_t window = 4 * size_t(decoded.rate);
        double quietestStretch = 1.0;
        for (size_t at = 0; at + window <= frames; at += size_t(decoded.rate))
            quietestStretch = std::min(quietestStretch, rms(left, at, at + window));
        EXPECT_GT(20.0 * std::log10(quietestStretch / rms(left)), -8.0);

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
        // Nor does it step further than the music does right around it.
        double nearby = 0.0;
        for (size_t i = 1; i < join.size(); ++i)
            if (i != 2048)
                nearby = std::max(nearby, double(std::fabs(join[i] - join[i - 1])));
        EXPECT_LE(joinStep, nearby);
    }
}

TEST(MusicFiles, EveryTrackIsAsLoudAsTheOthers)
{
    // The game moves from the menu's tune to a race's and from race to race: no track should make
    // the player reach for the volume. Loudness as the level over the whole loop, in dB.
    std::vector<double> levels;
    for (const char* track : kTracks)
    {
        mp3_decode::sDecoded decoded;
        ASSERT_TRUE(mp3_decode::decodeFile(trackPath(track), decoded, 0)) << track;
        levels.push_back(20.0 * std::log10(rms(decoded.samples)));
    }
    auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*loudest - *quietest, 1.5) << kTracks[quietest - levels.begin()] << " against "
                                         << kTracks[loudest - levels.begin()];
    EXPECT_GT(*quietest, -24.0) << "too quiet beside the game's sounds";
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
