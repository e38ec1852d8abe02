// What baking the game's sounds and music costs: the build renders every recipe and score, so their
// speed sets how long a build with changed recipes, scores or tools waits.
#include "tools/music/Arrange.h"
#include "tools/music/Mp3Writer.h"
#include "tools/sound_synth/FileIo.h"
#include "tools/sound_synth/Recipe.h"

#include <benchmark/benchmark.h>

namespace
{
std::string source(const std::string& name)
{
    std::string text;
    tools::synth::readFile(std::string(SYNTH_BENCH_SOURCES) + "/" + name, text);
    return text;
}
} // namespace

// An engine loop: a pulse train through formants and drive, with noise layers, crossfaded.
static void BM_EngineLoopRecipe(benchmark::State& state)
{
    tools::synth::sRecipe recipe;
    std::string error;
    if (!tools::synth::parseRecipe(source("sounds/engines/buggy_onload.snd"), recipe, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t samples = 0;
    for (auto _ : state)
        samples += tools::synth::renderRecipe(recipe).size();
    state.SetItemsProcessed(int64_t(samples));
}
BENCHMARK(BM_EngineLoopRecipe)->Unit(benchmark::kMillisecond);

// Eight bars of the banjo tune with the whole band: plucked strings, strums, fiddle and drums.
static void BM_EightBarsOfMusic(benchmark::State& state)
{
    tools::music::sScore score;
    std::string error;
    if (!tools::music::parseScore(source("music/country_track1.score"), score, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    score.song = {"A3"};
    size_t frames = 0;
    for (auto _ : state)
        frames += tools::music::renderSong(score).left.size();
    state.SetItemsProcessed(int64_t(frames));
}
BENCHMARK(BM_EightBarsOfMusic)->Unit(benchmark::kMillisecond);

// Ten seconds of stereo through LAME.
static void BM_Mp3Encode(benchmark::State& state)
{
    std::vector<float> left(441000), right(441000);
    tools::synth::cNoise noise(tools::synth::eNoise::Pink, 1);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3f * noise.next();
        right[i] = 0.3f * noise.next();
    }
    std::vector<uint8_t> mp3;
    std::string error;
    for (auto _ : state)
        tools::music::encodeMp3(left, right, 44100, 4, mp3, error);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(left.size()));
}
BENCHMARK(BM_Mp3Encode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
