// music SCORE.txt OUTPUT.mp3 [--wav OUTPUT.wav]: renders a score into a seamlessly looping stereo
// mp3; --wav also writes the samples before encoding, for listening to a score without mp3 losses.
#include "tools/music/Arrange.h"
#include "tools/music/Mp3Writer.h"
#include "tools/sound_synth/FileIo.h"
#include "tools/sound_synth/WaveFile.h"

#include <cstdio>
#include <cstring>

// Reads, parses, renders, then encodes, stopping at the first failure. Returns 2 for wrong
// arguments and 1 for a failed step, with the reason on stderr.
int main(int argc, char** argv)
{
    using namespace tools;
    // The option is accepted only after both file names, and only with its own file name behind
    // it.
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--wav") == 0))
    {
        std::fprintf(stderr, "usage: music SCORE.txt OUTPUT.mp3 [--wav OUTPUT.wav]\n");
        return 2;
    }
    std::string text;
    if (!synth::readFile(argv[1], text))
    {
        std::fprintf(stderr, "music: cannot read %s\n", argv[1]);
        return 1;
    }
    music::sScore score;
    std::string error;
    if (!music::parseScore(text, score, error))
    {
        std::fprintf(stderr, "music: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    music::sStereo song = music::renderSong(score);
    // Written before the mp3 is encoded, so the wav is there even if encoding then fails.
    if (argc == 5)
    {
        std::vector<float> interleaved;
        interleaved.reserve(song.left.size() * 2);
        // Left and right alternate, frame by frame. The loop counts by the left channel, so the
        // right one must be at least as long.
        for (size_t i = 0; i < song.left.size(); ++i)
        {
            interleaved.push_back(song.left[i]);
            interleaved.push_back(song.right[i]);
        }
        if (!synth::writeFile(argv[4], synth::encodeWave16(interleaved, score.rate, 2)))
        {
            std::fprintf(stderr, "music: cannot write %s\n", argv[4]);
            return 1;
        }
    }
    std::vector<uint8_t> mp3;
    // The mp3 is built in memory first, so a failed encoding leaves an existing output file as it
    // was.
    if (!music::encodeMp3(song.left, song.right, score.rate, 4, mp3, error))
    {
        std::fprintf(stderr, "music: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!synth::writeFile(argv[2], mp3))
    {
        std::fprintf(stderr, "music: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
