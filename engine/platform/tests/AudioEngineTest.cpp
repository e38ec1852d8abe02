/*
 * Plays generated sounds and music through the audio engine and judges the result by the samples
 * that come out, measuring loudness and frequency. The fixture builds the engine in loopback mode,
 * so time passes for the mixer just as far as a test renders: 4410 frames are a tenth of a second.
 * New sounds wait for the engine's update, which also drops finished sources nobody holds, so
 * tests alternate updates and rendering. The last test uses the default output in a child process,
 * where real time drives the mixing instead.
 */
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/tests/SoundFixtures.h"
#include "engine/core/cFileManager.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace sound_fixtures;
using Tesk::cAudioEngine;
using Tesk::cSmartPtr;
using Tesk::cSoundSource;

namespace
{

constexpr int kRate = 44100;
constexpr int kTenth = kRate / 10;

// A loopback engine over a data folder of generated sounds; the test mixes the output itself.
class AudioEngineTest : public testing::Test
{
protected:
    // The file manager comes before the engine, which is not handed it but loads by names inside
    // the temp folder. The tone lasts half a second, 22050 frames, and the blip a twentieth, 2205
    // frames; several tests depend on these lengths.
    void SetUp() override
    {
        files = std::make_unique<Tesk::cFileManager>(data.path(), 0u, data / "user");
        engine = std::make_unique<cAudioEngine>(Tesk::eAudioOutput::Loopback, kRate);
        ASSERT_EQ(engine->getOutputRate(), kRate);
        data.write("sounds/tone.wav", wave(sine(kRate / 2, 1, kRate, 440.0, 0.5), 1, kRate, 16));
        data.write("sounds/blip.wav", wave(sine(kRate / 20, 1, kRate, 440.0, 0.5), 1, kRate, 16));
    }
    void TearDown() override
    {
        // The engine goes first, so the file manager is still there while it shuts down.
        engine.reset();
        files.reset();
    }

    std::vector<float> render(int frames)
    {
        // The output is stereo, so a frame takes two floats: 4410 frames give 8820 values.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_TRUE(engine->renderSamples(out.data(), frames));
        return out;
    }

    // Mixes `tenths` tenths of a second, with a frame update before each, and returns the last.
    std::vector<float> run(int tenths)
    {
        std::vector<float> out;
        // Returning just the last tenth lets a caller choose the moment it measures: a first
        // run(3) gives the stretch from 0.2 to 0.3 seconds.
        for (int i = 0; i < tenths; ++i)
        {
            engine->update();
            out = render(kTenth);
        }
        return out;
    }

    testing_support::TempDir data;
    std::unique_ptr<Tesk::cFileManager> files;
    std::unique_ptr<cAudioEngine> engine;
};

constexpr double kSilence = 1e-4;

// The half-rate file holds 11025 samples at 22050 Hz, again half a second; if its own rate were
// ignored, the tone would come out an octave up, at 880 Hz.
TEST_F(AudioEngineTest, EachSoundFormatPlaysItsTone)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"mono16.wav", wave(sine(kRate / 2, 1, kRate, 440.0, 0.5), 1, kRate, 16)},
        {"mono8.wav", wave(sine(kRate / 2, 1, kRate, 440.0, 0.5), 1, kRate, 8)},
        {"stereo16.wav", wave(sine(kRate / 2, 2, kRate, 440.0, 0.5), 2, kRate, 16)},
        {"half-rate.wav", wave(sine(kRate / 4, 1, kRate / 2, 440.0, 0.5), 1, kRate / 2, 16)},
        {"mono.ogg", encodeOggVorbis(sine(kRate / 2, 1, kRate, 440.0, 0.5), 1, kRate)},
        {"stereo.ogg", encodeOggVorbis(sine(kRate / 2, 2, kRate, 440.0, 0.5), 2, kRate)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        data.write(c.name, c.file);
        cSmartPtr<cSoundSource> source = engine->createSound(c.name, 0);
        ASSERT_TRUE(source);
        EXPECT_NE(source->getBuffer()->getBufferName(), 0u);
        // Two tenths are mixed here, both before the start, so they use up none of the tone.
        EXPECT_TRUE(render(kTenth).size() && rms(render(kTenth), 0) < kSilence) << "plays before the update";
        engine->update();
        // The onset is skipped, so the measured stretch lies well inside the half-second tone,
        // from 0.05 to 0.15 seconds.
        render(kTenth / 2);
        std::vector<float> out = render(kTenth);
        EXPECT_GT(rms(out, 0), 0.1);
        EXPECT_NEAR(rms(out, 0), rms(out, 1), 1e-3) << "a sound sits at the listener";
        EXPECT_NEAR(frequency(out, kRate), 440.0, 5.0);
        // Stopping keeps this sound out of the silence check of the next format.
        source->stop();
        engine->update();
    }
}

TEST_F(AudioEngineTest, GainIsSoundVolumeTimesSourceVolume)
{
    cSmartPtr<cSoundSource> source = engine->createSound("sounds/tone.wav", Tesk::kSoundLoop);
    engine->update();
    render(kTenth / 2);
    // The level at full volume is the reference; comparing by ratio cancels whatever level the
    // tone and the output have of their own.
    double full = rms(render(kTenth), 0);
    ASSERT_GT(full, 0.1);

    source->setVolume(0.75f);
    engine->setSoundVolume(0.5f);
    ALfloat gain = 0.0f;
    // Asking OpenAL directly checks the product itself, 0.75 * 0.5 = 0.375, apart from its effect
    // on the mix.
    alGetSourcef(source->getSourceName(), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.375f);
    render(kTenth / 2); // let the gain change settle
    EXPECT_NEAR(rms(render(kTenth), 0) / full, 0.375, 0.01);
}

TEST_F(AudioEngineTest, NothingStartsBelowTheAudibleVolume)
{
    engine->setSoundVolume(0.0f);
    cSmartPtr<cSoundSource> kept = engine->createSound("sounds/tone.wav", 0);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->getBuffer()->getBufferName(), 0u) << "the buffer still loads";
    engine->createSound("sounds/blip.wav", 0); // not kept: discarded unheard
    // No update has run yet, so the source whose handle was dropped still counts.
    EXPECT_EQ(engine->getSourceCount(), 2u);

    std::vector<float> out = run(2);
    EXPECT_LT(rms(out, 0), kSilence);
    EXPECT_EQ(engine->getSourceCount(), 1u);
    // Holding the source keeps it waiting instead of being discarded, and its start stays pending
    // until the volume allows it.
    EXPECT_TRUE(kept->isStartPending());

    engine->setSoundVolume(1.0f);
    out = run(1);
    EXPECT_GT(rms(out, 0), 0.1) << "the kept source starts at the first update with volume";
    EXPECT_FALSE(kept->isStartPending());
}

TEST_F(AudioEngineTest, StoppedBeforeTheUpdateNeverPlays)
{
    cSmartPtr<cSoundSource> source = engine->createSound("sounds/tone.wav", 0);
    // The start is still pending at this point, so stop has to cancel that and not a running
    // sound.
    source->stop();
    EXPECT_LT(rms(run(2), 0), kSilence);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioEngineTest, FinishedSourcesAreDroppedUnlessHeld)
{
    cSmartPtr<cSoundSource> kept = engine->createSound("sounds/blip.wav", 0);
    engine->createSound("sounds/blip.wav", 0);
    engine->update();
    EXPECT_EQ(engine->getSourceCount(), 2u);
    render(kTenth); // both blips end
    engine->update();
    EXPECT_EQ(engine->getSourceCount(), 1u);
    EXPECT_FALSE(kept->isPlaying());
    // With the last outside handle released, the next update lets the finished source go.
    kept.reset();
    engine->update();
    EXPECT_EQ(engine->getSourceCount(), 0u);
}

TEST_F(AudioEngineTest, LoopingSourcePlaysUntilStopped)
{
    cSmartPtr<cSoundSource> loop = engine->createSound("sounds/blip.wav", Tesk::kSoundLoop);
    std::vector<float> out = run(5); // ten times the blip's length
    EXPECT_GT(rms(out, 0), 0.1);
    EXPECT_TRUE(loop->isPlaying());
    loop->stop();
    EXPECT_LT(rms(run(1), 0), kSilence);
}

TEST_F(AudioEngineTest, EachFileIsReadOnceAndFailuresReportedOnce)
{
    testing_support::LogCapture log;
    data.write("noise.wav", std::vector<uint8_t>(64, 0x33));
    cSmartPtr<cSoundSource> a = engine->createSound("sounds/tone.wav", 0);
    std::filesystem::remove(data / "sounds/tone.wav"); // the second play must not need the file
    cSmartPtr<cSoundSource> b = engine->createSound("sounds/tone.wav", 0);
    // The buffers are compared by address: one load serves both sources.
    EXPECT_EQ(a->getBuffer(), b->getBuffer());
    EXPECT_NE(b->getBuffer()->getBufferName(), 0u);
    data.write("sounds/tone.wav", std::vector<uint8_t>(64, 0x33));
    EXPECT_NE(engine->getSoundBuffer("sounds/Tone.wav"), a->getBuffer()) << "names are case-sensitive";

    // The second round meets the cached failures: missing.wav exists by then and still yields an
    // empty buffer, and neither message is logged again.
    for (int i = 0; i < 2; ++i)
    {
        cSmartPtr<cSoundSource> missing = engine->createSound("missing.wav", 0);
        EXPECT_EQ(missing->getBuffer()->getBufferName(), 0u);
        engine->createSound("noise.wav", 0);
        // A failed load stays cached: the file turning up later changes nothing.
        data.write("missing.wav", wave(sine(100, 1, kRate, 440.0, 0.5), 1, kRate, 16));
    }
    EXPECT_EQ(log.count("Sound File not found: missing.wav"), 1u);
    EXPECT_EQ(log.count("Unsupported audio format: noise.wav"), 1u);

    // Sources on an empty buffer play nothing and go at their first update.
    a->stop();
    b->stop();
    a.reset();
    b.reset();
    // The sources a and b plus two from each of the two rounds make six; releasing the handles
    // removes nothing before the update.
    EXPECT_EQ(engine->getSourceCount(), 6u);
    engine->update();
    EXPECT_EQ(engine->getSourceCount(), 0u);
}

TEST_F(AudioEngineTest, LoadReportsAnErrorLeftPendingByEarlierCalls)
{
    testing_support::LogCapture log;
    alSourcePlay(0xdeadbeef); // leaves AL_INVALID_NAME pending
    engine->getSoundBuffer("sounds/tone.wav");
    EXPECT_EQ(log.count("this should be already cleared"), 1u);
    // The stale error is logged but not taken for a failure of this load, so the buffer is valid.
    EXPECT_NE(engine->getSoundBuffer("sounds/tone.wav")->getBufferName(), 0u);
}

TEST_F(AudioEngineTest, SoundsPlayAgainAfterAnInterruption)
{
    // Nothing is playing during the interruption; what is checked is that a sound created
    // afterwards starts as usual.
    engine->onAudioInterruption(true);
    engine->onAudioInterruption(false);
    cSmartPtr<cSoundSource> source = engine->createSound("sounds/tone.wav", 0);
    engine->update();
    render(kTenth / 2);
    EXPECT_GT(rms(render(kTenth), 0), 0.1);
}

// Music: a tone of 440 Hz for `seconds`, then 880 Hz for as long again, as stereo mp3.
std::vector<uint8_t> twoToneMp3(double seconds)
{
    // At 0.5 seconds each half has 22050 frames, and the frequency heard tells how far the track
    // has played.
    int frames = int(kRate * seconds);
    std::vector<int16_t> samples = sine(frames, 2, kRate, 440.0, 0.5);
    std::vector<int16_t> high = sine(frames, 2, kRate, 880.0, 0.5);
    samples.insert(samples.end(), high.begin(), high.end());
    return encodeMp3(samples, 2, kRate);
}

class MusicTest : public AudioEngineTest
{
protected:
    std::vector<uint8_t> mp3;
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        mp3 = twoToneMp3(0.5);
        // Catches an encoder that returned next to nothing, before the music checks fail for a
        // less obvious reason.
        ASSERT_GT(mp3.size(), 1000u);
        data.write("music.mp3", mp3);
    }
};

TEST_F(MusicTest, Mp3TrackStreamsAndKeepsPlayingWhenAskedAgain)
{
    engine->playMusic("music.mp3", true);
    ASSERT_TRUE(engine->isMusicPlaying());
    EXPECT_EQ(engine->getMusicFile(), "music.mp3");
    std::vector<float> out = run(3);
    EXPECT_GT(rms(out, 0), 0.1);
    EXPECT_NEAR(frequency(out, kRate), 440.0, 5.0);

    run(3);
    std::filesystem::remove(data / "music.mp3");
    engine->playMusic("music.mp3", true); // already playing: no restart, no new read
    // Six tenths have been mixed, so this is the stretch from 0.6 to 0.7 seconds, in the 880 Hz
    // half; a restart would give 440 Hz.
    out = run(1);
    EXPECT_NEAR(frequency(out, kRate), 880.0, 10.0);
}

TEST_F(MusicTest, LoopingRepeatsAndAOneOffEnds)
{
    engine->playMusic("music.mp3", true);
    // The track lasts about one second, so the last tenth, 1.3 to 1.4 seconds, falls near 0.3
    // seconds of the second pass.
    std::vector<float> out = run(14); // past the end of the first pass
    EXPECT_TRUE(engine->isMusicPlaying());
    EXPECT_NEAR(frequency(out, kRate), 440.0, 5.0) << "the second pass starts over";

    engine->stopMusic();
    EXPECT_FALSE(engine->hasMusicPlayer());
    EXPECT_EQ(engine->getMusicFile(), "");
    engine->playMusic("music.mp3", false);
    run(14);
    EXPECT_FALSE(engine->isMusicPlaying());
    EXPECT_LT(rms(run(1), 0), kSilence);
}

TEST_F(MusicTest, MusicWaitsForAnAudibleVolume)
{
    engine->setMusicVolume(0.0f);
    engine->playMusic("music.mp3", true);
    // At volume zero the request is remembered by name without creating a player.
    EXPECT_FALSE(engine->hasMusicPlayer());
    EXPECT_EQ(engine->getMusicFile(), "music.mp3");
    EXPECT_LT(rms(run(2), 0), kSilence);

    // Raising the volume starts the remembered track at once, with no new playMusic call and no
    // update in between.
    engine->setMusicVolume(0.5f);
    ASSERT_TRUE(engine->isMusicPlaying());
    std::vector<float> out = run(3);
    EXPECT_NEAR(frequency(out, kRate), 440.0, 5.0) << "starts from the beginning";
    double half = rms(out, 0);
    engine->setMusicVolume(1.0f);
    // One tenth passes for the gain to settle; the next ends at 0.5 seconds, still in the 440 Hz
    // half, so both levels come from the same tone.
    run(1);
    EXPECT_NEAR(rms(run(1), 0) / half, 2.0, 0.1);
}

TEST_F(MusicTest, MissingTrackIsRememberedAndTriedAgain)
{
    engine->playMusic("later.mp3", false);
    EXPECT_FALSE(engine->hasMusicPlayer());
    EXPECT_EQ(engine->getMusicFile(), "later.mp3");
    data.write("later.mp3", mp3);
    // Setting the volume retries the remembered track, whose file has appeared by now.
    engine->setMusicVolume(1.0f);
    EXPECT_TRUE(engine->isMusicPlaying());

    data.write("bad.mp3", std::vector<uint8_t>(500, 0));
    engine->playMusic("bad.mp3", false);
    // The zero-filled file gives no player, and the request has also ended later.mp3, which was
    // playing.
    EXPECT_FALSE(engine->hasMusicPlayer());
}

TEST_F(MusicTest, FocusChangesKeepOnlyMusicThatWasPlaying)
{
    engine->playMusic("music.mp3", true);
    engine->applicationWillResignActive();
    EXPECT_TRUE(engine->isMusicPlaying());
    engine->applicationDidBecomeActive();
    EXPECT_TRUE(engine->isMusicPlaying());

    // Asking for the same track as a one-off ends the looping requested before, so after 1.4 more
    // seconds it has finished.
    engine->playMusic("music.mp3", false);
    run(14); // finished
    // Losing and regaining focus must not revive a finished track.
    engine->applicationWillResignActive();
    engine->applicationDidBecomeActive();
    EXPECT_FALSE(engine->isMusicPlaying());
}

} // namespace

namespace
{

// Without any usable output device the engine mixes in real time into nothing: sounds still run
// their course, so the game behaves the same. Runs in a fresh process, because OpenAL reads its
// driver list once per process.
TEST(AudioEngineWithoutDevice, MixesSilentlyInRealTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
            bool ok = false;
            {
                testing_support::LogCapture log;
                testing_support::TempDir data;
                data.write("blip.wav", wave(sine(kRate / 20, 1, kRate, 440.0, 0.5), 1, kRate, 16));
                Tesk::cFileManager files(data.path(), 0u, data / "user");
                cAudioEngine engine;
                engine.createSound("blip.wav", 0);
                engine.update();
                // The 50 ms blip ends in real time; the bound only guards a stalled machine.
                for (int i = 0; i < 500 && engine.getSourceCount() != 0; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // The update is what drops the finished source; sleeping alone would leave the
                    // count at 1 until the 500 rounds, about five seconds, are used up.
                    engine.update();
                }
                ok = engine.getSourceCount() == 0 && log.contains("No audio output device");
            } // the engine closes its device before the process exits
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
