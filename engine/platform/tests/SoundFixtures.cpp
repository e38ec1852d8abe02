/*
 * Makes test sounds and measures rendered ones. A tone from sine() is interleaved PCM, which
 * wave(), encodeOggVorbis() and encodeMp3() each turn into a complete file in memory. riff()
 * writes whatever chunks it is given, even with a false length, so callers can build damaged files
 * with it. The encoders return an empty vector when their library refuses the settings, so callers
 * check for that first. The two measurements take stereo float frames, and the functions share no
 * state.
 */
#include "engine/platform/tests/SoundFixtures.h"

#include <lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sound_fixtures
{

std::vector<int16_t> sine(int frames, int channels, int rate, double frequency, double amplitude)
{
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
    {
        // An amplitude of 0.5 peaks at 16384. Amplitudes have to stay within 0 to 1, since a
        // larger product no longer fits in int16_t.
        auto v = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    return out;
}

namespace
{
// Shifting writes the low byte first whatever the byte order of the machine, as RIFF requires.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
} // namespace

std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, bool pad)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks)
    {
        body.insert(body.end(), c.id.begin(), c.id.end());
        // UINT32_MAX stands for the real size, so that one value cannot itself be written as a
        // false length.
        put32(body, c.declaredSize == UINT32_MAX ? uint32_t(c.data.size()) : c.declaredSize);
        body.insert(body.end(), c.data.begin(), c.data.end());
        // The pad byte follows the real data size, not the declared one, and is left out of the
        // chunk's own length: 3 bytes of data are stored as length 3 but take up 4.
        if (pad && (c.data.size() & 1))
            body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF length counts "WAVE" and the chunks with their pad bytes, but not the 8 bytes of
    // this outer header.
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> fmtBody(int format, int channels, int rate, int bits)
{
    std::vector<uint8_t> out;
    put16(out, uint16_t(format));
    put16(out, uint16_t(channels));
    put32(out, uint32_t(rate));
    // Bytes per second, then bytes per frame: stereo 16-bit at 22050 Hz gives 88200 and 4.
    put32(out, uint32_t(rate * channels * bits / 8));
    put16(out, uint16_t(channels * bits / 8));
    put16(out, uint16_t(bits));
    return out;
}

std::vector<uint8_t> wave(const std::vector<int16_t>& samples, int channels, int rate, int bits)
{
    std::vector<uint8_t> data;
    for (int16_t s : samples)
    {
        // 8-bit WAVE samples are unsigned with silence at 128. The top byte runs from -128 to 127,
        // so -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
        if (bits == 8)
            data.push_back(uint8_t((s >> 8) + 128));
        else
            put16(data, uint16_t(s));
    }
    return riff({{"fmt ", fmtBody(1, channels, rate, bits)}, {"data", data}});
}

std::vector<uint8_t> encodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    auto append = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // A Vorbis stream must begin with these three packets in this order: identification, comments,
    // codebooks.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing ends the page even if it is not full, because the audio has to start on a new page.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);

    // Moves each finished block from the analysis through the bitrate step into the Ogg stream.
    // pageout gives a page once enough data has gathered, so some packets can stay behind until
    // the last flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append(page);
            }
        }
    };
    const size_t frames = samples.size() / size_t(channels);
    const size_t step = 1024;
    for (size_t start = 0; start < frames; start += step)
    {
        // 4410 frames go in as four steps of 1024 and one of 314. The encoder wants one float
        // array per channel, so the interleaved samples are split up and scaled to -1 to 1.
        size_t n = std::min(step, frames - start);
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(start + i) * size_t(channels) + size_t(c)] / 32768.0f;
        vorbis_analysis_wrote(&dsp, int(n));
        drain();
    }
    // A count of zero tells the encoder that the input is over, which releases the last blocks.
    // The loop above cannot send it early, as n is at least 1 there.
    vorbis_analysis_wrote(&dsp, 0); // end of stream
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);

    // Taken down in reverse order: the block uses the dsp state, and that state uses info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<uint8_t> encodeMp3(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> out;
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    // Leaves out the tag frame that lame would put in front. It carries no sound, so the file
    // begins with real audio.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0)
    {
        lame_close(lame);
        return out;
    }
    const int frames = int(samples.size() / size_t(channels));
    // The worst case lame gives is 1.25 bytes per sample plus 7200, with another 7200 added here
    // for the flush. 11025 frames make 28181 bytes.
    std::vector<uint8_t> buffer(size_t(1.25 * frames + 7200 + 7200));
    std::vector<int16_t> data = samples; // lame takes non-const pointers
    int n = channels == 1
                ? lame_encode_buffer(lame, data.data(), nullptr, frames, buffer.data(), int(buffer.size()))
                : lame_encode_buffer_interleaved(lame, data.data(), frames, buffer.data(), int(buffer.size()));
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // The encoder holds samples back until it has a full frame, so without the flush the end of
    // the tone would be missing. The buffer can be reused, as its first contents are already
    // copied.
    n = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    if (n > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    lame_close(lame);
    return out;
}

double rms(const std::vector<float>& stereo, int channel)
{
    double sum = 0.0;
    size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sum += double(stereo[2 * i + size_t(channel)]) * stereo[2 * i + size_t(channel)];
    // A sine of amplitude 0.5 gives about 0.354. No frames give 0 instead of a division by zero.
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

double frequency(const std::vector<float>& stereo, int rate)
{
    size_t frames = stereo.size() / 2;
    size_t first = 0, last = 0;
    int crossings = 0;
    for (size_t i = 1; i < frames; ++i)
    {
        // Strictly below zero before and at or above it now, so a sample of exactly zero counts
        // once.
        if (stereo[2 * (i - 1)] < 0.0f && stereo[2 * i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // One crossing marks no whole period, and last - first would be zero below.
    if (crossings < 2)
        return 0.0;
    // Between the first and last crossing lie crossings - 1 periods: crossings at frames 100, 200
    // and 300 at 44100 Hz give 2 * 44100 / 200 = 441 Hz.
    return double(crossings - 1) * rate / double(last - first);
}

} // namespace sound_fixtures
