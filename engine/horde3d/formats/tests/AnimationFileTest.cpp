/*
 * Checks the animation name hash, the reader and the writer against each other, using small files
 * built in memory. sample supplies the valid data; the tests either write it and read it back,
 * damage the written bytes and expect a certain error, or break a rule in the data and expect the
 * writer to refuse.
 */
#include "engine/horde3d/formats/AnimationFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Horde3D;

namespace
{

// Spreads t over translation, scale and rotation, so frames with different t differ in several
// fields and a swapped or lost frame shows up.
AnimFrame frame(float t)
{
    AnimFrame f;
    f.translation[0] = t;
    f.scale[1] = 1 + t;
    f.rotation[2] = 0.5f * t;
    return f;
}

AnimationFileData sample(int version)
{
    AnimationFileData a;
    a.version = version;
    a.frameCount = 3;
    a.tracks.push_back({"Bone1", {frame(0), frame(1), frame(2)}});
    a.tracks.push_back({"root", {frame(5), frame(6), frame(7)}});
    // A track with one frame instead of frameCount frames is valid in version 3 only, so the
    // version 2 sample leaves it out.
    if (version == 3)
        a.tracks.push_back({"still", {frame(9)}});
    return a;
}

} // namespace

TEST(AnimationFile, NameHash)
{
    EXPECT_EQ(animationNameHash(""), 0u);
    EXPECT_EQ(animationNameHash("a"), 97u);
    // Each step multiplies the hash so far by 65599 and adds the next character.
    EXPECT_EQ(animationNameHash("ab"), 97u * 65599u + 98u);
    EXPECT_NE(animationNameHash("Bone1"), animationNameHash("bone1"));
    // Bytes above 127 count as negative values.
    EXPECT_EQ(animationNameHash("\xff"), 0xFFFFFFFFu);
}

TEST(AnimationFile, RoundTripsBothVersions)
{
    for (int version : {2, 3})
    {
        AnimationFileData src = sample(version);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writeAnimationFile(src, bytes, error)) << error;
        AnimationFileData back;
        ASSERT_TRUE(readAnimationFile(bytes.data(), bytes.size(), back, error)) << error;
        EXPECT_EQ(back.version, version);
        EXPECT_EQ(back.frameCount, 3u);
        ASSERT_EQ(back.tracks.size(), src.tracks.size());
        for (size_t t = 0; t < src.tracks.size(); ++t)
        {
            EXPECT_EQ(back.tracks[t].name, src.tracks[t].name);
            ASSERT_EQ(back.tracks[t].frames.size(), src.tracks[t].frames.size());
            // Compares raw bytes, so every field of the frame must survive the round trip bit for
            // bit.
            for (size_t f = 0; f < src.tracks[t].frames.size(); ++f)
                EXPECT_EQ(0, std::memcmp(&back.tracks[t].frames[f], &src.tracks[t].frames[f], sizeof(AnimFrame)));
        }
    }
}

TEST(AnimationFile, BadFilesFail)
{
    AnimationFileData src = sample(3);
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(writeAnimationFile(src, good, error));
    // The version sits at byte 4, right behind the four-character tag.
    auto withVersion = [&](int32_t v) {
        auto b = good;
        std::memcpy(&b[4], &v, 4);
        return b;
    };
    auto withCount = [&](size_t offset, uint32_t v) {
        auto b = good;
        std::memcpy(&b[offset], &v, 4);
        return b;
    };
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Seven bytes are too few for tag and version, so that case fails as invalid; eight bytes pass
    // both checks and fail only when the data after them is missing. The huge values at offsets 8
    // and 12 must end in the same error.
    const Case cases[] = {
        {{}, "Invalid animation resource"},
        {{'H', '3', 'D', 'A', 3, 0, 0}, "Invalid animation resource"},
        {{'H', '3', 'D', 'G', 3, 0, 0, 0}, "Invalid animation resource"},
        {withVersion(1), "Unsupported version of animation resource"},
        {withVersion(4), "Unsupported version of animation resource"},
        {{'H', '3', 'D', 'A', 3, 0, 0, 0}, "Unexpected end of animation data"},
        {withCount(8, 0x7FFFFFFF), "Unexpected end of animation data"},
        {withCount(12, 0x7FFFFFFF), "Unexpected end of animation data"},
    };
    for (const Case& c : cases)
    {
        AnimationFileData out;
        EXPECT_FALSE(readAnimationFile(c.bytes.data(), c.bytes.size(), out, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(out.tracks.empty());
    }
    // Every shorter prefix from byte 16 on, just behind the fields at 8 and 12, has to be
    // rejected.
    for (size_t cut = 16; cut < good.size(); ++cut)
    {
        AnimationFileData out;
        EXPECT_FALSE(readAnimationFile(good.data(), cut, out, error)) << cut;
    }
}

TEST(AnimationFile, WriterChecksFrameCounts)
{
    std::vector<uint8_t> out;
    std::string error;
    AnimationFileData v2 = sample(2);
    // Leaves the first track with 2 frames while frameCount is still 3.
    v2.tracks[0].frames.pop_back();
    EXPECT_FALSE(writeAnimationFile(v2, out, error));
    AnimationFileData single = sample(2);
    single.tracks.push_back({"still", {frame(1)}});
    EXPECT_FALSE(writeAnimationFile(single, out, error)) << "version 2 has no single-frame tracks";
    AnimationFileData longName = sample(3);
    // A name of 256 characters must be refused by the writer.
    longName.tracks[0].name.assign(256, 'n');
    EXPECT_FALSE(writeAnimationFile(longName, out, error));
    AnimationFileData v1 = sample(3);
    v1.version = 1;
    EXPECT_FALSE(writeAnimationFile(v1, out, error));
}
