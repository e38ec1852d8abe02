#pragma once

// Decoding for the music tests through the game's own mp3 reader (engine/platform's cMp3Decoder,
// over libmpg123): the whole track, then its first frames again after the rewind that the music
// player makes to loop.

#include "engine/platform/audio/SoundDecoders.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mp3_decode
{

struct sDecoded
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, -1..1
    std::vector<float> again;   // the first frames after rewinding to loop, interleaved
};

inline bool decodeFile(const std::string& path, sDecoded& out, size_t againFrames = 4096)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Tesk::cMp3Decoder decoder;
    if (bytes.empty() || !decoder.open(bytes.data(), bytes.size()))
        return false;
    out.rate = decoder.getRate();
    out.channels = decoder.getChannels();
    const size_t channels = size_t(out.channels);
    auto readInto = [&](std::vector<float>& into, size_t frames) {
        std::vector<int16_t> decoded;
        int loops = 0;
        size_t got = 0;
        do
        {
            const size_t ask = std::min<size_t>(65536, frames - decoded.size() / channels);
            decoded.resize(decoded.size() + ask * channels);
            got = decoder.read(decoded.data() + decoded.size() - ask * channels, ask, loops);
            decoded.resize(decoded.size() - (ask - got) * channels);
        } while (got > 0 && decoded.size() / channels < frames);
        into.resize(decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            into[i] = float(decoded[i]) * (1.0f / 32768.0f);
    };
    readInto(out.samples, size_t(-1) / 4);
    if (!decoder.atEnd() || !decoder.rewind())
        return false;
    readInto(out.again, againFrames);
    return !out.samples.empty();
}

} // namespace mp3_decode
