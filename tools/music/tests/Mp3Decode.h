#pragma once

// Decoding for the music tests with libmpg123, the way the game's music stream does it: default
// parameters (gapless where the stream says so), 16-bit output, and a seek to the start to loop.

#include <mpg123.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mp3_decode
{

struct sDecoded
{
    long rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, -1..1
    std::vector<float> again;   // the first frames after seeking back to the start, interleaved
};

inline bool decodeFile(const std::string& path, sDecoded& out, size_t againFrames = 4096)
{
    static const int kInit = mpg123_init();
    (void)kInit;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    bool ok = mpg123_open(handle, path.c_str()) == MPG123_OK;
    int encoding = 0;
    ok = ok && mpg123_getformat(handle, &out.rate, &out.channels, &encoding) == MPG123_OK;
    if (ok)
    {
        mpg123_format_none(handle);
        ok = mpg123_format(handle, out.rate, out.channels, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    auto readInto = [&](std::vector<float>& into, size_t limit) {
        std::vector<int16_t> decoded;
        bool done = false;
        while (!done && decoded.size() < limit)
        {
            size_t at = decoded.size();
            decoded.resize(at + 65536);
            size_t bytes = 0;
            int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(decoded.data() + at), 65536 * 2, &bytes);
            decoded.resize(at + bytes / 2);
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            {
                if (result != MPG123_DONE)
                    return false;
                done = true;
            }
        }
        into.resize(decoded.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            into[i] = float(decoded[i]) * (1.0f / 32768.0f);
        return true;
    };
    ok = ok && readInto(out.samples, size_t(-1));
    ok = ok && mpg123_seek(handle, 0, SEEK_SET) >= 0;
    ok = ok && readInto(out.again, againFrames * size_t(out.channels));
    mpg123_close(handle);
    mpg123_delete(handle);
    return ok;
}

} // namespace mp3_decode
