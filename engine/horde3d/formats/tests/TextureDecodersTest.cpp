#include "engine/horde3d/formats/ImageContainer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace Horde3D;

namespace
{

using Pixel = std::array<int, 4>;

struct Decoded
{
    uint32_t width, height;
    std::vector<uint8_t> rgba;
    Pixel at(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Decoded decode(ImageKind kind, uint32_t width, uint32_t height, const std::vector<uint8_t>& src)
{
    EXPECT_EQ(src.size(), imageDataSize(kind, width, height, 1));
    Decoded d{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0xCD)};
    EXPECT_TRUE(convertImageToRGBA8(d.rgba.data(), size_t(width) * 4, src.data(), width, height, 1, kind));
    return d;
}

void put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// BC colour half: red and blue endpoints, pixel i takes index indices[i].
std::vector<uint8_t> bcColour(uint16_t c0, uint16_t c1, const std::array<int, 16>& indices)
{
    std::vector<uint8_t> v;
    put16(v, c0);
    put16(v, c1);
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(indices[size_t(i)]) << (2 * i);
    put32(v, bits);
    return v;
}

const std::array<int, 16> kRamp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

} // namespace

TEST(TextureDecoders, Bc1FourAndThreeColourModes)
{
    Decoded four = decode(ImageKind::BC1, 4, 4, bcColour(0xF800, 0x001F, kRamp));
    EXPECT_EQ(four.at(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(four.at(1, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(four.at(2, 0), (Pixel{170, 0, 85, 255}));
    EXPECT_EQ(four.at(3, 3), (Pixel{85, 0, 170, 255}));
    Decoded three = decode(ImageKind::BC1, 4, 4, bcColour(0x001F, 0xF800, kRamp));
    EXPECT_EQ(three.at(2, 1), (Pixel{127, 0, 127, 255}));
    EXPECT_EQ(three.at(3, 1), (Pixel{0, 0, 0, 0}));
}

TEST(TextureDecoders, Bc2AndBc3Alpha)
{
    std::vector<uint8_t> bc2;
    for (int i = 0; i < 8; ++i)
        bc2.push_back(uint8_t((2 * i) | ((2 * i + 1) << 4))); // alpha nibble = pixel index
    auto colour = bcColour(0x001F, 0xF800, kRamp);            // colour of BC2/3 never uses the 3-colour mode
    bc2.insert(bc2.end(), colour.begin(), colour.end());
    Decoded d2 = decode(ImageKind::BC2, 4, 4, bc2);
    EXPECT_EQ(d2.at(0, 0)[3], 0);
    EXPECT_EQ(d2.at(1, 0)[3], 17);
    EXPECT_EQ(d2.at(3, 3)[3], 255);
    EXPECT_EQ(d2.at(3, 0), (Pixel{170, 0, 85, 51})); // index 3 is a blend, not transparent black

    auto bc3 = [&](uint8_t a0, uint8_t a1, const std::array<int, 16>& idx) {
        std::vector<uint8_t> v = {a0, a1};
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= uint64_t(idx[size_t(i)]) << (3 * i);
        for (int i = 0; i < 6; ++i)
            v.push_back(uint8_t(bits >> (8 * i)));
        v.insert(v.end(), colour.begin(), colour.end());
        return v;
    };
    const std::array<int, 16> idx = {0, 1, 2, 6, 7, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Decoded eight = decode(ImageKind::BC3, 4, 4, bc3(255, 0, idx));
    EXPECT_EQ(eight.at(0, 0)[3], 255);
    EXPECT_EQ(eight.at(1, 0)[3], 0);
    EXPECT_EQ(eight.at(2, 0)[3], 218);
    EXPECT_EQ(eight.at(3, 0)[3], 72);
    EXPECT_EQ(eight.at(0, 1)[3], 36);
    EXPECT_EQ(eight.at(1, 1)[3], 109);
    Decoded six = decode(ImageKind::BC3, 4, 4, bc3(0, 255, idx));
    EXPECT_EQ(six.at(2, 0)[3], 51);
    EXPECT_EQ(six.at(3, 0)[3], 0);
    EXPECT_EQ(six.at(0, 1)[3], 255);
    EXPECT_EQ(six.at(1, 1)[3], 204);
}

TEST(TextureDecoders, PartialBlocksAreClipped)
{
    // 6 x 5 pixels need 2 x 2 blocks; only the pixels inside the image are written.
    std::vector<uint8_t> src;
    for (int b = 0; b < 4; ++b)
    {
        auto block = bcColour(b == 3 ? 0x07E0 : 0xF800, 0, {});
        src.insert(src.end(), block.begin(), block.end());
    }
    Decoded d = decode(ImageKind::BC1, 6, 5, src);
    EXPECT_EQ(d.at(5, 4), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(d.at(3, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(d.rgba.size(), 6u * 5 * 4);
}

TEST(TextureDecoders, Etc1IndividualAndDifferentialBlocks)
{
    auto block = [](uint32_t hi, uint32_t lo) {
        std::vector<uint8_t> v;
        for (uint32_t w : {hi, lo})
            for (int i = 3; i >= 0; --i)
                v.push_back(uint8_t(w >> (8 * i)));
        return v;
    };
    // Individual: left half (8, 4, 2) x 17 with table 0, right half black with table 7.
    uint32_t hi = 0x8u << 28 | 0x4u << 20 | 0x2u << 12 | 0u << 5 | 7u << 2;
    // Pixel (1,0) is index 4: lsb set (+large); (0,1) index 1: msb set (-small); (3,0) index 12: both (-large).
    uint32_t lo = (1u << 4) | (1u << 17) | (1u << 12) | (1u << 28);
    Decoded d = decode(ImageKind::ETC1, 4, 4, block(hi, lo));
    EXPECT_EQ(d.at(0, 0), (Pixel{138, 70, 36, 255}));
    EXPECT_EQ(d.at(1, 0), (Pixel{144, 76, 42, 255}));
    EXPECT_EQ(d.at(0, 1), (Pixel{134, 66, 32, 255}));
    EXPECT_EQ(d.at(2, 0), (Pixel{47, 47, 47, 255}));
    EXPECT_EQ(d.at(3, 0), (Pixel{0, 0, 0, 255}));

    // Differential and flipped: top half red 16 (132), bottom half red 16 - 1 (123); table 0.
    uint32_t diffHi = 16u << 27 | 7u << 24 | 0x2u | 0x1u;
    Decoded f = decode(ImageKind::ETC1, 4, 4, block(diffHi, 0));
    EXPECT_EQ(f.at(3, 1), (Pixel{134, 2, 2, 255}));
    EXPECT_EQ(f.at(0, 2), (Pixel{125, 2, 2, 255}));
}

namespace
{

// 64-bit PVRTC word: modulation bits, then colour bits.
void pvrtcBlock(std::vector<uint8_t>& out, uint32_t modulation, uint32_t colour)
{
    put32(out, modulation);
    put32(out, colour);
}

// Colour A opaque red, colour B opaque blue, with the mode flag.
uint32_t redBlue(bool mode)
{
    return 0x8000u | (31u << 10) | 0x80000000u | (31u << 16) | (mode ? 1u : 0u);
}

} // namespace

TEST(TextureDecoders, Pvrtc4ModulationAndPunchThrough)
{
    // Uniform blocks: pixel 0 takes index 3 (B), pixel 1 index 1 (5/8 A + 3/8 B), pixel 2 index 2.
    uint32_t modulation = 3u | (1u << 2) | (2u << 4);
    std::vector<uint8_t> src;
    for (int b = 0; b < 4; ++b)
        pvrtcBlock(src, modulation, redBlue(false));
    Decoded d = decode(ImageKind::PVRTC4_RGB, 8, 8, src);
    EXPECT_EQ(d.at(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(d.at(1, 0), (Pixel{159, 0, 96, 255}));
    EXPECT_EQ(d.at(2, 0), (Pixel{96, 0, 159, 255}));
    EXPECT_EQ(d.at(3, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(d.at(4, 4), (Pixel{0, 0, 255, 255}));

    std::vector<uint8_t> punch;
    for (int b = 0; b < 4; ++b)
        pvrtcBlock(punch, modulation, redBlue(true));
    Decoded p = decode(ImageKind::PVRTC4_RGBA, 8, 8, punch);
    EXPECT_EQ(p.at(1, 0), (Pixel{128, 0, 128, 255}));
    EXPECT_EQ(p.at(2, 0), (Pixel{128, 0, 128, 0}));
}

TEST(TextureDecoders, PvrtcColoursBlendBetweenBlockCentres)
{
    // 2 x 2 blocks in Morton order (y in the low bit): the third stored block is block (1, 0).
    std::vector<uint8_t> src;
    for (int b = 0; b < 4; ++b)
        pvrtcBlock(src, 0, b == 2 ? 0x8000u | (31u << 10) : 0x8000u);
    Decoded d = decode(ImageKind::PVRTC4_RGB, 8, 8, src);
    EXPECT_EQ(d.at(6, 2), (Pixel{255, 0, 0, 255})); // the centre of block (1, 0)
    EXPECT_EQ(d.at(4, 2), (Pixel{128, 0, 0, 255})); // half way to block (0, 0)
    EXPECT_EQ(d.at(2, 2), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(d.at(6, 4), (Pixel{128, 0, 0, 255})); // half way down to block (1, 1)
    EXPECT_EQ(d.at(0, 2), (Pixel{128, 0, 0, 255})); // wraps around to block (1, 0) on the left
}

TEST(TextureDecoders, Pvrtc2BitsPerPixelModes)
{
    // Mode 0: one bit per pixel, 8 x 4 pixels per block.
    std::vector<uint8_t> src;
    for (int b = 0; b < 4; ++b)
        pvrtcBlock(src, 0x1u | (1u << 9), redBlue(false));
    Decoded d = decode(ImageKind::PVRTC2_RGB, 16, 8, src);
    EXPECT_EQ(d.at(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(d.at(1, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(d.at(2, 0), (Pixel{255, 0, 0, 255}));

    // Mode 1: stored checkerboard values; here every stored value is 8 (index 3), so the
    // interpolated pixels between them are 8 as well; with stored 0 they are all A.
    std::vector<uint8_t> allB, allA;
    for (int b = 0; b < 4; ++b)
    {
        pvrtcBlock(allB, 0xFFFFFFFEu, redBlue(true)); // bit 0 clear: average of four neighbours
        pvrtcBlock(allA, 0u, redBlue(true));
    }
    Decoded stored8 = decode(ImageKind::PVRTC2_RGBA, 16, 8, allB);
    EXPECT_EQ(stored8.at(1, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(stored8.at(0, 0), (Pixel{0, 0, 255, 255}));
    Decoded stored0 = decode(ImageKind::PVRTC2_RGBA, 16, 8, allA);
    EXPECT_EQ(stored0.at(3, 2), (Pixel{255, 0, 0, 255}));

    // Horizontal-only interpolation: stored values alternate 8 and 0 along rows, so a missing
    // pixel between an 8 and a 0 gets 4 (half red, half blue).
    std::vector<uint8_t> horiz;
    // Bit 0 set: bit 20 picks the direction (clear: horizontal). Stored pixels of row 0 are
    // x = 0, 2, 4, 6 from bit pairs 0..3, and bit 0 is rebuilt from bit 1, so bits 0 and 1 make
    // pixel (0, 0) index 3 (8) while pixel (2, 0) stays 0.
    const uint32_t horizontalBits = 0x3u;
    for (int b = 0; b < 4; ++b)
        pvrtcBlock(horiz, horizontalBits, redBlue(true));
    Decoded h = decode(ImageKind::PVRTC2_RGBA, 16, 8, horiz);
    EXPECT_EQ(h.at(0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(h.at(1, 0), (Pixel{128, 0, 128, 255}));
    EXPECT_EQ(h.at(2, 0), (Pixel{255, 0, 0, 255}));
}

TEST(TextureDecoders, BgraSwapsRedAndBlueAndRefusesFloats)
{
    std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
    Decoded d = decode(ImageKind::BGRA8, 2, 1, src);
    EXPECT_EQ(d.at(0, 0), (Pixel{3, 2, 1, 4}));
    EXPECT_EQ(d.at(1, 0), (Pixel{7, 6, 5, 8}));
    std::vector<uint8_t> dst(16);
    std::vector<uint8_t> half(16);
    EXPECT_FALSE(convertImageToRGBA8(dst.data(), 8, half.data(), 2, 1, 1, ImageKind::RGBA16F));
    EXPECT_FALSE(convertImageToRGBA8(dst.data(), 4, src.data(), 2, 1, 1, ImageKind::BGRA8)) << "pitch too small";
    // A wider destination pitch leaves the padding alone.
    std::vector<uint8_t> padded(2 * 12, 0xEE);
    ASSERT_TRUE(convertImageToRGBA8(padded.data(), 12, src.data(), 2, 1, 1, ImageKind::BGRA8));
    EXPECT_EQ(padded[8], 0xEE);
}

TEST(TextureDecoders, HalfFloatsWidenExactly)
{
    const struct
    {
        uint16_t half;
        float value;
    } cases[] = {
        {0x3C00, 1.0f},  {0xC000, -2.0f},   {0x3800, 0.5f}, {0x7BFF, 65504.0f}, {0x0001, 5.960464477539063e-8f},
        {0x8000, -0.0f}, {0x7C00, INFINITY}};
    for (const auto& c : cases)
    {
        const uint8_t bytes[2] = {uint8_t(c.half & 0xFF), uint8_t(c.half >> 8)};
        float out = 0;
        convertHalfToFloat(&out, bytes, 1);
        EXPECT_EQ(out, c.value) << std::hex << c.half;
        EXPECT_EQ(std::signbit(out), std::signbit(c.value)) << std::hex << c.half;
    }
    const uint8_t nan[2] = {0x01, 0x7E};
    float out = 0;
    convertHalfToFloat(&out, nan, 1);
    EXPECT_TRUE(std::isnan(out));
}
