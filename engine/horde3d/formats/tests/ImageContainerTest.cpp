/*
 * Checks that image containers are recognised and that single images are found inside them.
 * Parsing fills an info record from the header, and a lookup by face and level then uses that
 * record together with the same bytes to return a pointer and a size. The fill byte of the test
 * data encodes face and level, so a wrong offset shows up as a wrong value. A container whose
 * pixel format is not supported still parses, with its kind reported as unknown.
 */
#include "engine/horde3d/formats/ImageContainer.h"

#include "ContainerFixtures.h"

#include <gtest/gtest.h>

using namespace Horde3D;

namespace
{

void append(std::vector<uint8_t>& out, size_t bytes, uint8_t fill)
{
    out.insert(out.end(), bytes, fill);
}

} // namespace

TEST(ImageContainer, ImageSizesRoundPartialBlocksUp)
{
    struct Case
    {
        ImageKind kind;
        uint32_t w, h, d;
        size_t bytes;
    };
    // Block formats round width and height up to whole 4 x 4 blocks: BC1 at 5 x 5 needs 2 x 2
    // blocks of 8 bytes, 32 in total, and depth multiplies the result. PVRTC has a minimum size, 8
    // x 8 pixels at 4 bits and 16 x 8 at 2 bits, which is 32 bytes either way. An unknown kind has
    // size 0.
    const Case cases[] = {
        {ImageKind::BC1, 4, 4, 1, 8},
        {ImageKind::BC1, 2, 2, 1, 8},
        {ImageKind::BC1, 5, 5, 1, 32},
        {ImageKind::BC1, 6, 1, 1, 16},
        {ImageKind::BC3, 5, 4, 2, 64},
        {ImageKind::ETC1, 10, 3, 1, 24},
        {ImageKind::PVRTC2_RGB, 8, 8, 1, 32},
        {ImageKind::PVRTC4_RGBA, 4, 4, 1, 32},
        {ImageKind::PVRTC4_RGB, 16, 16, 1, 128},
        {ImageKind::BGRA8, 3, 2, 1, 24},
        {ImageKind::RGBA16F, 2, 2, 1, 32},
        {ImageKind::Unknown, 4, 4, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageDataSize(c.kind, c.w, c.h, c.d), c.bytes) << int(c.kind) << " " << c.w << "x" << c.h;
}

TEST(ImageContainer, DdsLevelsFacesAndKinds)
{
    // A 16 x 8 DXT1 with 5 levels: 64, 16, 8, 8, 8 bytes.
    auto dds = fixtures::ddsHeader(16, 8, 5, "DXT1");
    // The levels measure 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1; from the third on, a single 8-byte
    // block is the least that can be stored.
    const size_t sizes[] = {64, 16, 8, 8, 8};
    for (size_t i = 0; i < 5; ++i)
        append(dds, sizes[i], uint8_t(i + 1));
    ImageContainerInfo info;
    ASSERT_TRUE(parseImageContainer(dds.data(), dds.size(), info));
    EXPECT_EQ(info.kind, ImageKind::BC1);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 8u);
    EXPECT_EQ(info.levels, 5u);
    EXPECT_FALSE(info.cubeMap);
    ImageLevel level;
    ASSERT_TRUE(getImageLevel(info, 0, 2, dds.data(), dds.size(), level));
    // The pointer goes into the caller's buffer, not to a copy, so the bytes must outlive the
    // level.
    EXPECT_EQ(level.data, dds.data() + 128 + 64 + 16);
    EXPECT_EQ(level.size, 8u);
    EXPECT_EQ(level.width, 4u);
    EXPECT_EQ(level.height, 2u);
    EXPECT_EQ(level.data[0], 3);
    // Both arguments are one past the end: levels run from 0 to 4, and an image that is not a cube
    // map has just face 0.
    EXPECT_FALSE(getImageLevel(info, 0, 5, dds.data(), dds.size(), level));
    EXPECT_FALSE(getImageLevel(info, 1, 0, dds.data(), dds.size(), level));
    // The last level missing from the data is reported as absent, the others stay.
    EXPECT_FALSE(getImageLevel(info, 0, 4, dds.data(), dds.size() - 1, level));
    ImageContainerInfo cut;
    ASSERT_TRUE(parseImageContainer(dds.data(), dds.size() - 1, cut));
    EXPECT_FALSE(getImageLevel(cut, 0, 4, dds.data(), dds.size() - 1, level));
    EXPECT_TRUE(getImageLevel(cut, 0, 3, dds.data(), dds.size() - 1, level));

    // Cube maps store each face with all its levels.
    auto cube = fixtures::ddsHeader(4, 4, 2, nullptr, true);
    for (int f = 0; f < 6; ++f)
    {
        // Without a fourCC the header describes 4 bytes per pixel, so the levels take 4 x 4 x 4 =
        // 64 and 2 x 2 x 4 = 16 bytes. The fill is 10 times the face plus the level, hence 31 for
        // face 3, level 1.
        append(cube, 64, uint8_t(10 * f));
        append(cube, 16, uint8_t(10 * f + 1));
    }
    ASSERT_TRUE(parseImageContainer(cube.data(), cube.size(), info));
    EXPECT_EQ(info.kind, ImageKind::BGRA8);
    EXPECT_TRUE(info.cubeMap);
    ASSERT_TRUE(getImageLevel(info, 3, 1, cube.data(), cube.size(), level));
    EXPECT_EQ(level.data[0], 31);
    EXPECT_EQ(level.size, 16u);

    struct KindCase
    {
        const char* fourCC;
        ImageKind kind;
    };
    const KindCase kinds[] = {{"DXT3", ImageKind::BC2},
                              {"DXT5", ImageKind::BC3},
                              {"ETC1", ImageKind::ETC1},
                              {"ATI2", ImageKind::Unknown},
                              {"qqqq", ImageKind::Unknown}};
    for (const KindCase& k : kinds)
    {
        auto bytes = fixtures::ddsHeader(4, 4, 1, k.fourCC);
        append(bytes, 16, 0);
        ASSERT_TRUE(parseImageContainer(bytes.data(), bytes.size(), info));
        EXPECT_EQ(info.kind, k.kind) << k.fourCC;
    }
    // This format is given as the number 0x71 in the fourCC field and not as letters. No pixels
    // follow, since the kind comes from the header alone.
    auto halfFloat = fixtures::ddsHeader(2, 2, 1, "\x71\0\0\0");
    ASSERT_TRUE(parseImageContainer(halfFloat.data(), halfFloat.size(), info));
    EXPECT_EQ(info.kind, ImageKind::RGBA16F);
}

TEST(ImageContainer, KtxLevelsCarryTheirSizes)
{
    // ETC1 8 x 8 with 4 levels, key/value data in front.
    auto ktx = fixtures::ktxHeader(0, 0, 0x8D64, 8, 8, 1, 4, 12);
    const uint32_t sizes[] = {32, 8, 8, 8};
    for (uint32_t l = 0; l < 4; ++l)
    {
        Horde3D::BinaryWriter(ktx).put<uint32_t>(sizes[l]);
        append(ktx, sizes[l], uint8_t(l));
    }
    ImageContainerInfo info;
    ASSERT_TRUE(parseImageContainer(ktx.data(), ktx.size(), info));
    EXPECT_EQ(info.kind, ImageKind::ETC1);
    EXPECT_EQ(info.levels, 4u);
    ImageLevel level;
    ASSERT_TRUE(getImageLevel(info, 0, 3, ktx.data(), ktx.size(), level));
    // The last level ends exactly at the end of the data, which holds only if the 12 key/value
    // bytes and the four size fields were all stepped over.
    EXPECT_EQ(level.data + level.size, ktx.data() + ktx.size());
    EXPECT_EQ(level.data[0], 3);
    EXPECT_EQ(level.width, 1u);

    // Cube faces of one level follow its size field; a wrong size stops the layout there.
    auto cube = fixtures::ktxHeader(0x1401, 0x80E1, 0x93A1, 2, 2, 6, 2);
    for (uint32_t l = 0; l < 2; ++l)
    {
        uint32_t bytes = l == 0 ? 16 : 4;
        // Level 1 is a single 4-byte pixel per face, but its size field claims 5. Level 0 before
        // it must stay readable. The field counts the bytes of one face, not of all six.
        Horde3D::BinaryWriter(cube).put<uint32_t>(l == 1 ? 5 : bytes);
        for (int f = 0; f < 6; ++f)
            append(cube, bytes, uint8_t(f));
    }
    ASSERT_TRUE(parseImageContainer(cube.data(), cube.size(), info));
    EXPECT_EQ(info.kind, ImageKind::BGRA8);
    EXPECT_TRUE(info.cubeMap);
    ASSERT_TRUE(getImageLevel(info, 5, 0, cube.data(), cube.size(), level));
    EXPECT_EQ(level.data[0], 5);
    EXPECT_FALSE(getImageLevel(info, 0, 1, cube.data(), cube.size(), level));

    struct KindCase
    {
        uint32_t type, format, internal;
        ImageKind kind;
    };
    // The last entry has 8-bit channels in RGBA order, which is not among the supported kinds,
    // unlike the BGRA order used above.
    const KindCase kinds[] = {{0, 0, 0x83F1, ImageKind::BC1},
                              {0, 0, 0x83F2, ImageKind::BC2},
                              {0, 0, 0x83F3, ImageKind::BC3},
                              {0, 0, 0x8C00, ImageKind::PVRTC4_RGB},
                              {0, 0, 0x8C01, ImageKind::PVRTC2_RGB},
                              {0, 0, 0x8C02, ImageKind::PVRTC4_RGBA},
                              {0, 0, 0x8C03, ImageKind::PVRTC2_RGBA},
                              {0x140B, 0x1908, 0x881A, ImageKind::RGBA16F},
                              {0x1401, 0x1908, 0x8058, ImageKind::Unknown}};
    for (const KindCase& k : kinds)
    {
        auto bytes = fixtures::ktxHeader(k.type, k.format, k.internal, 4, 4, 1, 1);
        ASSERT_TRUE(parseImageContainer(bytes.data(), bytes.size(), info));
        EXPECT_EQ(info.kind, k.kind) << std::hex << k.internal;
    }
}

TEST(ImageContainer, PvrStoresEveryFaceOfALevelTogether)
{
    // The 8 metadata bytes shift the image data and must be skipped. Both levels take 32 bytes a
    // face, because the 4 x 4 level is raised to the PVRTC minimum.
    auto pvr = fixtures::pvrHeader(3, 0, 8, 8, 6, 2, 8); // PVRTC 4 bpp RGBA cube, 2 levels
    for (uint32_t l = 0; l < 2; ++l)
        for (int f = 0; f < 6; ++f)
            append(pvr, 32, uint8_t(l * 10 + f));
    ImageContainerInfo info;
    ASSERT_TRUE(parseImageContainer(pvr.data(), pvr.size(), info));
    EXPECT_EQ(info.kind, ImageKind::PVRTC4_RGBA);
    EXPECT_TRUE(info.cubeMap);
    ImageLevel level;
    ASSERT_TRUE(getImageLevel(info, 2, 1, pvr.data(), pvr.size(), level));
    // Face 2 of level 1 is image 1 * 6 + 2 = 8, filled with 12. Were the levels of a face stored
    // together, as in DDS, the lookup would land on image 5 and find 5.
    EXPECT_EQ(level.data[0], 12);
    EXPECT_EQ(level.width, 4u);

    // Uncompressed formats spell their channels in the low four bytes and the bits per channel in
    // the high four, so "bgra" with 8 bits gives 0x0808080861726762. Numbered formats leave the
    // high half zero. The casts to 64 bits are needed because the shifts go past bit 31.
    auto layout = [](const char* order, uint8_t bits) {
        uint64_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint64_t(uint8_t(order[i])) << (8 * i) | uint64_t(bits) << (32 + 8 * i);
        return v;
    };
    struct KindCase
    {
        uint64_t format;
        uint32_t channelType;
        ImageKind kind;
    };
    // For channel layouts the channel type counts too: 16-bit RGBA is taken as half float together
    // with type 12.
    const KindCase kinds[] = {{0, 0, ImageKind::PVRTC2_RGB},
                              {1, 0, ImageKind::PVRTC2_RGBA},
                              {2, 0, ImageKind::PVRTC4_RGB},
                              {6, 0, ImageKind::ETC1},
                              {7, 0, ImageKind::BC1},
                              {9, 0, ImageKind::BC2},
                              {11, 0, ImageKind::BC3},
                              {layout("bgra", 8), 0, ImageKind::BGRA8},
                              {layout("rgba", 16), 12, ImageKind::RGBA16F},
                              {layout("rgba", 8), 0, ImageKind::Unknown},
                              {22, 0, ImageKind::Unknown}};
    for (const KindCase& k : kinds)
    {
        auto bytes = fixtures::pvrHeader(k.format, k.channelType, 4, 4, 1, 1);
        ASSERT_TRUE(parseImageContainer(bytes.data(), bytes.size(), info));
        EXPECT_EQ(info.kind, k.kind) << k.format;
    }
}

TEST(ImageContainer, TexContainerRoundTrips)
{
    // The sizes match a BC1 image of 8 x 8 with levels 8 x 8, 4 x 4 and 2 x 2; the writer compares
    // them with the sizes it expects.
    std::vector<std::vector<uint8_t>> images = {std::vector<uint8_t>(32, 1), std::vector<uint8_t>(8, 2),
                                                std::vector<uint8_t>(8, 3)};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writeTexContainer(ImageKind::BC1, 8, 8, 1, 3, false, images, bytes, error)) << error;
    ImageContainerInfo info;
    ASSERT_TRUE(parseImageContainer(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.kind, ImageKind::BC1);
    EXPECT_EQ(info.levels, 3u);
    ImageLevel level;
    ASSERT_TRUE(getImageLevel(info, 0, 2, bytes.data(), bytes.size(), level));
    EXPECT_EQ(level.data[0], 3);
    EXPECT_EQ(level.data + level.size, bytes.data() + bytes.size());
    // One byte less in the middle level is enough for the writer to refuse the whole set.
    images[1].pop_back();
    EXPECT_FALSE(writeTexContainer(ImageKind::BC1, 8, 8, 1, 3, false, images, bytes, error));
    // An empty image would match the size 0 of an unknown kind, so the kind itself has to be
    // rejected.
    EXPECT_FALSE(writeTexContainer(ImageKind::Unknown, 8, 8, 1, 1, false, {{}}, bytes, error));
}

TEST(ImageContainer, OtherDataAndInsaneHeaders)
{
    ImageContainerInfo info;
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    EXPECT_FALSE(parseImageContainer(png, sizeof png, info));
    EXPECT_FALSE(parseImageContainer(nullptr, 0, info));
    auto dds = fixtures::ddsHeader(4, 4, 1, "DXT1");
    // 100 bytes hold the magic but not the full 128-byte header.
    EXPECT_FALSE(parseImageContainer(dds.data(), 100, info)) << "a header cut short is no container";
    // Sizes and level counts past any device's limits are refused as unknown formats.
    for (auto [w, h, levels] : {std::tuple{0u, 4u, 1u}, {1u << 20, 4u, 1u}, {4u, 4u, 40u}})
    {
        auto bytes = fixtures::ddsHeader(w, h, levels, "DXT1");
        ASSERT_TRUE(parseImageContainer(bytes.data(), bytes.size(), info));
        EXPECT_EQ(info.kind, ImageKind::Unknown);
        ImageLevel level;
        EXPECT_FALSE(getImageLevel(info, 0, 0, bytes.data(), bytes.size(), level));
    }
    // Big-endian KTX files and arrays are not read.
    auto ktx = fixtures::ktxHeader(0, 0, 0x83F1, 4, 4, 1, 1);
    // Stores the byte order mark reversed, as a writer of the opposite byte order would leave it.
    ktx[12] = 4;
    ktx[13] = 3;
    ktx[14] = 2;
    ktx[15] = 1;
    EXPECT_FALSE(parseImageContainer(ktx.data(), ktx.size(), info));
}
