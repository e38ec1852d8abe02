/*
 * Encodes two float channels into an mp3 held in memory, feeding LAME one chunk at a time, then
 * flushing it and writing the finished tag over the first frame. The settings come before
 * lame_init_params, which applies them. On failure the error is set and out may hold part of a
 * stream.
 */
#include "tools/music/Mp3Writer.h"

#include <lame.h>

#include <algorithm>
#include <memory>

namespace tools::music
{

bool encodeMp3(const std::vector<float>& left, const std::vector<float>& right, int rate, int quality,
               std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (left.size() != right.size())
        return error = "channels of different lengths", false;
    // The deleter closes the encoder on every return below, early ones included.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame)
        return error = "LAME does not start", false;
    lame_set_num_channels(lame.get(), 2);
    lame_set_in_samplerate(lame.get(), rate);
    lame_set_out_samplerate(lame.get(), rate);
    lame_set_mode(lame.get(), JOINT_STEREO);
    lame_set_VBR(lame.get(), vbr_default);
    lame_set_VBR_quality(lame.get(), float(std::clamp(quality, 0, 9)));
    lame_set_quality(lame.get(), 7); // LAME's fast search: the difference is not audible in this music
    lame_set_bWriteVbrTag(lame.get(), 1);
    // Without this LAME could put an ID3 tag at the front, and the tag frame copied to out.begin()
    // at the end would land on the wrong bytes.
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0)
        return error = "LAME refuses the settings", false;

    constexpr size_t kChunk = 8192;
    // LAME's own bound for its output: 1.25 times the samples plus 7200 bytes.
    std::vector<unsigned char> buffer(kChunk * 5 / 4 + 7200);
    for (size_t at = 0; at < left.size(); at += kChunk)
    {
        int frames = int(std::min(kChunk, left.size() - at));
        int n = lame_encode_buffer_ieee_float(lame.get(), left.data() + at, right.data() + at, frames, buffer.data(),
                                              int(buffer.size()));
        if (n < 0)
            return error = "LAME fails to encode (" + std::to_string(n) + ")", false;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    // Drains the samples LAME still holds. It has to come before the tag is fetched, because the
    // tag describes the finished stream.
    int n = lame_encode_flush(lame.get(), buffer.data(), int(buffer.size()));
    if (n < 0)
        return error = "LAME fails to finish (" + std::to_string(n) + ")", false;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);

    // The stream began with a placeholder frame of the tag's size: the tag goes in its place.
    unsigned char tag[2880];
    // When the buffer is too small LAME returns the size it needs and writes nothing, hence the
    // comparison with sizeof tag.
    size_t tagSize = lame_get_lametag_frame(lame.get(), tag, sizeof tag);
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > out.size())
        return error = "LAME gives no tag frame", false;
    std::copy(tag, tag + tagSize, out.begin());
    return true;
}

} // namespace tools::music
