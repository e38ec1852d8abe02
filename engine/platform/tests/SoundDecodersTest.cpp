/*
 * Runs the WAVE reader, the Ogg Vorbis decoder and the mp3 decoder on sounds that the fixtures
 * build in memory, so the expected rate, channels and length follow from the input. Valid files
 * come first, then files that are cut short, carry false lengths or belong to another format. The
 * WAVE reader and the Vorbis decoder give a whole sound in one call, while the mp3 decoder is
 * opened once and then read in pieces until it returns zero frames. WAVE samples point into the
 * file's bytes, so the file must outlive the result.
 */
#include "engine/platform/audio/SoundDecoders.h"
#include "engine/platform/tests/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace sound_fixtures;

namespace
{

std::vector<uint8_t> bytesOf(std::initializer_list<uint8_t> list)
{
    return std::vector<uint8_t>(list);
}

TEST(WaveReader, AcceptsPcmLayouts)
{
    struct Case
    {
        int channels, bits;
    } cases[] = {{1, 8}, {1, 16}, {2, 8}, {2, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.bits << " bit");
        std::vector<int16_t> samples = sine(100, c.channels, 22050, 440.0, 0.5);
        std::vector<uint8_t> file = wave(samples, c.channels, 22050, c.bits);
        Tesk::sSoundData out;
        ASSERT_TRUE(Tesk::readWaveSound(file.data(), file.size(), out));
        EXPECT_EQ(out.channels, c.channels);
        EXPECT_EQ(out.bitsPerSample, c.bits);
        EXPECT_EQ(out.sampleRate, 22050);
        // 100 frames give 100 bytes for mono 8-bit and 400 for stereo 16-bit. The length is even
        // in all four cases, so no pad byte follows the data chunk and the samples end exactly
        // where the file ends.
        EXPECT_EQ(out.size, samples.size() * size_t(c.bits / 8));
        // Samples are used in place, from the file's own bytes.
        EXPECT_EQ(out.samples, file.data() + file.size() - out.size);
    }
}

TEST(WaveReader, OddChunkIsFollowedByItsPadByte)
{
    // A three-byte chunk before "fmt ": without skipping its pad byte the walk would land one byte
    // early and find neither "fmt " nor "data".
    std::vector<uint8_t> data = {1, 2, 3, 4};
    // LIST takes 8 + 3 + 1 bytes and junk 8 + 1 + 1, header, data and pad. Both have to be stepped
    // over, one before "fmt " and one after it, to reach the four data bytes.
    std::vector<uint8_t> file =
        riff({{"LIST", {9, 9, 9}}, {"fmt ", fmtBody(1, 1, 8000, 16)}, {"junk", {7}}, {"data", data}});
    Tesk::sSoundData out;
    ASSERT_TRUE(Tesk::readWaveSound(file.data(), file.size(), out));
    EXPECT_EQ(out.size, 4u);
    EXPECT_EQ(out.samples[0], 1);
    EXPECT_EQ(out.sampleRate, 8000);
}

TEST(WaveReader, RejectsWhatItCannotPlay)
{
    std::vector<uint8_t> pcm = {0, 0, 0, 0};
    std::vector<uint8_t> shortFmt = fmtBody(1, 1, 8000, 16);
    // Twelve bytes cover the format, channels, sample rate and byte rate. The chunk header states
    // 12 too, so the length is honest and just too small.
    shortFmt.resize(12); // ends before the bits-per-sample field
    std::vector<uint8_t> truncated = wave(sine(10, 1, 8000, 440.0, 0.5), 1, 8000, 16);
    // The data chunk still declares its 20 bytes, ten 16-bit samples, but 18 are left.
    truncated.resize(truncated.size() - 2);
    // Declares 16 bytes but holds 4. It comes last so that no later chunk can supply the missing
    // 12.
    std::vector<uint8_t> fmtPastEnd = riff({{"data", pcm}, {"fmt ", {1, 0, 1, 0}, 16}});

    // The "not RIFF" case is one byte longer than the "too short" one, which is a bare 12-byte
    // header. In the last case the data starts at offset 44, and 44 + 0xfffffff0 in 32-bit
    // arithmetic wraps round to 28, which would look as if it fitted in the file.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"24-bit samples", riff({{"fmt ", fmtBody(1, 1, 8000, 24)}, {"data", pcm}})},
        {"three channels", riff({{"fmt ", fmtBody(1, 3, 8000, 16)}, {"data", pcm}})},
        {"float format", riff({{"fmt ", fmtBody(3, 1, 8000, 16)}, {"data", pcm}})},
        {"fmt chunk too short", riff({{"fmt ", shortFmt}, {"data", pcm}})},
        {"fmt chunk past the end", fmtPastEnd},
        {"no data chunk", riff({{"fmt ", fmtBody(1, 1, 8000, 16)}})},
        {"no fmt chunk", riff({{"data", pcm}})},
        {"data past the end", truncated},
        {"not RIFF", bytesOf({'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0})},
        {"too short", bytesOf({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'})},
        {"huge chunk length", riff({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", pcm, 0xfffffff0u}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tesk::sSoundData out;
        EXPECT_FALSE(Tesk::readWaveSound(c.file.data(), c.file.size(), out));
        // A refused file must leave the pointer null, not aimed into bytes that were turned down.
        EXPECT_EQ(out.samples, nullptr);
    }
}

TEST(OggVorbisDecoder, DecodesMonoAndStereo)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> file = encodeOggVorbis(sine(4410, channels, 44100, 440.0, 0.5), channels, 44100);
        ASSERT_FALSE(file.empty());
        Tesk::sSoundData out;
        ASSERT_TRUE(Tesk::decodeOggVorbisSound(file.data(), file.size(), out));
        EXPECT_EQ(out.channels, channels);
        EXPECT_EQ(out.bitsPerSample, 16);
        EXPECT_EQ(out.sampleRate, 44100);
        // Vorbis codes in blocks, but the last page of the stream records the true length, so the
        // 4410 frames come back exactly: 8820 bytes for mono, 17640 for stereo.
        EXPECT_EQ(out.size, 4410u * size_t(channels) * 2);
    }
}

TEST(OggVorbisDecoder, RejectsThreeChannelsAndGarbage)
{
    std::vector<uint8_t> threeChannels = encodeOggVorbis(sine(2048, 3, 44100, 440.0, 0.5), 3, 44100);
    // The encoder accepts three channels, so the refusal below is about the channel count and not
    // about a broken file.
    ASSERT_FALSE(threeChannels.empty());
    Tesk::sSoundData out;
    EXPECT_FALSE(Tesk::decodeOggVorbisSound(threeChannels.data(), threeChannels.size(), out));

    std::vector<uint8_t> garbage(300, 0x5a);
    EXPECT_FALSE(Tesk::decodeOggVorbisSound(garbage.data(), garbage.size(), out));
    std::vector<uint8_t> waveFile = wave(sine(10, 1, 8000, 440.0, 0.5), 1, 8000, 16);
    EXPECT_FALSE(Tesk::decodeOggVorbisSound(waveFile.data(), waveFile.size(), out));
}

// A damaged comment header makes the Vorbis decoder allocate, fill or walk whatever it claims; such
// files are refused before it sees them.
TEST(OggVorbisDecoder, RefusesCommentHeadersThatClaimMoreThanTheyHold)
{
    const std::vector<uint8_t> file = encodeOggVorbis(sine(800, 1, 8000, 440.0, 0.5), 1, 8000);
    // The comment header is the packet that starts with type 3 and "vorbis". After these 7 bytes
    // come a 4-byte vendor length, the vendor text and a 4-byte comment count, all lengths
    // little-endian.
    const uint8_t tag[] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const size_t header = size_t(std::search(file.begin(), file.end(), std::begin(tag), std::end(tag)) - file.begin());
    ASSERT_LT(header, file.size());
    // Three of the four length bytes are enough for a text below 16 MB. With a vendor text of 40
    // bytes the count would sit at header + 51.
    const uint32_t vendorLength = uint32_t(file[header + 7] | file[header + 8] << 8 | file[header + 9] << 16);
    const size_t countAt = header + 11 + vendorLength;
    // After the vendor text the packet holds 5 bytes, the count and a framing byte. A vendor
    // length that is 8 too large therefore runs 3 bytes past the end, and a count of 1 leaves a
    // single byte where a comment needs 4 for its length alone.
    const struct
    {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"vendor text of 2 GB", header + 7, 0x7ffffff0u},
        {"vendor text past the packet", header + 7, vendorLength + 8},
        {"a billion comments", countAt, 0x40000000u},
        {"one comment more than the packet holds", countAt, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = file;
        for (int i = 0; i < 4; ++i)
            damaged[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        Tesk::sSoundData out;
        EXPECT_FALSE(Tesk::decodeOggVorbisSound(damaged.data(), damaged.size(), out));
    }
    // The untouched file still decodes, so the refusals above come from the four changed bytes.
    Tesk::sSoundData out;
    EXPECT_TRUE(Tesk::decodeOggVorbisSound(file.data(), file.size(), out));
}

// Decodes everything the decoder gives with `loops`, in pieces of `piece` frames.
std::vector<int16_t> decodeAll(Tesk::cMp3Decoder& decoder, int loops, size_t piece)
{
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(piece * size_t(decoder.getChannels()));
    // read() returns frames, not samples, and counts loops down in this function's own copy. The
    // last piece may be short, so just the filled part of the buffer is appended.
    while (size_t frames = decoder.read(buffer.data(), piece, loops))
        all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(frames) * decoder.getChannels());
    return all;
}

// The decoder after a seek to the start may round a few samples the other way.
bool sameTrack(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    // The sizes have to be compared first, because std::equal reads as many samples from b as a
    // holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](int16_t x, int16_t y) { return std::abs(x - y) <= 2; });
}

TEST(Mp3Decoder, DecodesInPiecesAndRepeatsFromTheFirstFrame)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> file = encodeMp3(sine(11025, channels, 22050, 440.0, 0.5), channels, 22050);
        ASSERT_FALSE(file.empty());
        Tesk::cMp3Decoder once;
        ASSERT_TRUE(once.open(file.data(), file.size()));
        EXPECT_EQ(once.getRate(), 22050);
        EXPECT_EQ(once.getChannels(), channels);
        const std::vector<int16_t> track = decodeAll(once, 0, 1000);
        EXPECT_TRUE(once.atEnd());
        // The tone and the encoder's padding, in whole mp3 frames of 576 samples at this rate.
        const size_t frames = track.size() / size_t(channels);
        // 11025 / 576 is about 19.1, so the tone needs at least 20 mp3 frames, or 11520 samples.
        // The upper bound of 13329 leaves room for the padding.
        EXPECT_GE(frames, 11025u);
        EXPECT_LT(frames, 11025u + 4 * 576u);

        // Two repeats after the first play: three times the track, in pieces that straddle the ends.
        Tesk::cMp3Decoder repeated;
        ASSERT_TRUE(repeated.open(file.data(), file.size()));
        int loops = 2;
        std::vector<int16_t> thrice;
        // The track is 20 to 23 mp3 frames long and 777 shares just the factor 3 with 576, so no
        // multiple of 777 falls on a repeat. Some reads therefore hold the end of one play and the
        // start of the next.
        std::vector<int16_t> buffer(777 * size_t(channels));
        while (size_t n = repeated.read(buffer.data(), 777, loops))
            thrice.insert(thrice.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n) * channels);
        // read() takes one off for each restart, so both repeats are used up at the end.
        EXPECT_EQ(loops, 0);
        ASSERT_EQ(thrice.size(), 3 * track.size());
        // Compares the third play, the one reached after two returns to the start.
        EXPECT_TRUE(sameTrack({thrice.begin() + std::ptrdiff_t(2 * track.size()), thrice.end()}, track));

        // Played again after its end: the same samples from the start.
        ASSERT_TRUE(once.rewind());
        EXPECT_FALSE(once.atEnd());
        // Reads in pieces of 4096 where the first pass used 1000, so the result must not depend on
        // the piece size either.
        EXPECT_TRUE(sameTrack(decodeAll(once, 0, 4096), track));
    }
}

TEST(Mp3Decoder, RefusesWhatHoldsNoMp3Audio)
{
    const std::vector<uint8_t> waveFile = wave(sine(100, 1, 8000, 440.0, 0.5), 1, 8000, 16);
    const std::vector<uint8_t> zeros(4000, 0);
    // An mp3 frame starts with eleven set bits. A lone 0xff looks like such a start, but the data
    // ends before the frame header does.
    const uint8_t one = 0xff;
    for (const auto& [bytes, size] :
         {std::pair{waveFile.data(), waveFile.size()}, std::pair{zeros.data(), zeros.size()},
          std::pair{&one, size_t(1)}, std::pair{&one, size_t(0)},
          std::pair{static_cast<const uint8_t*>(nullptr), size_t(0)}})
    {
        SCOPED_TRACE(size);
        Tesk::cMp3Decoder decoder;
        EXPECT_FALSE(decoder.open(bytes, size));
        int16_t out[64];
        int loops = -1;
        // A decoder whose open() failed can still be read and gives zero frames, the value that
        // ends a reading loop. The buffer has room for 32 stereo frames.
        EXPECT_EQ(decoder.read(out, 32, loops), 0u);
    }
}

} // namespace
