// sound_synth RECIPE.snd OUTPUT.wav: renders a sound recipe into a 16-bit mono WAVE file.
#include "tools/sound_synth/Recipe.h"
#include "tools/sound_synth/WaveFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: sound_synth RECIPE.snd OUTPUT.wav\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "sound_synth: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    tools::synth::sRecipe recipe;
    std::string error;
    if (!tools::synth::parseRecipe(text.str(), recipe, error))
    {
        std::fprintf(stderr, "sound_synth: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = tools::synth::encodeWave16(tools::synth::renderRecipe(recipe), recipe.rate);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path(), ignored);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "sound_synth: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
