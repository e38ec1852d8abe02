/*
 * Builds picture files in memory, by hand from header and block helpers or with the stb writers,
 * and checks the RGBA pixels and results that the bitmap loader gives for them. Most tests pass a
 * table of files through decode and compare the outcome with pixelsNear, so a table row holds both
 * the input bytes and the numbers expected back. The failure tables expect a plain false with no
 * pixels, and the last test goes one level up, to what a device receives. The tests share no data
 * of their own, but the run-length switch of the stb TGA writer is a global that one of them
 * changes and puts back.
 */
#include "engine/pyro/CBitmapIO.h"
#include "engine/pyro/DeviceBitmap.h"
#include "engine/pyro/Exceptions.h"
#include "engine/pyro/Files.h"
#include "engine/pyro/tests/Bytes.h"
#include "engine/pyro/tests/FakeDevice.h"

#include <gtest/gtest.h>
#include <stb_dxt.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using Engine::CBitmapIO;
using pyro_test::Bytes;
using Pixels = std::vector<uint8_t>;

namespace
{
// Holds a copy of the decoded picture, so the tests can read it after the image and the file
// inside decode are gone. The starting values are also what a failed decode must leave.
struct Decoded
{
    bool ok = false;
    int width = 0, height = 0;
    Pixels pixels;
};

// The alpha argument goes to the loader as the alpha for pictures that store none. The tables show
// that 0 is special for grey pictures: a value of 0x40 then gets alpha 64 instead of a constant.
Decoded decode(const std::vector<uint8_t>& bytes, int alpha = 255)
{
    Engine::CMemoryFile memory(bytes.data(), int64_t(bytes.size()));
    PyroParticles::CBitmapFile file(memory);
    CBitmapIO::CImageData image;
    Decoded out;
    out.ok = CBitmapIO::LoadImage(image, file, alpha);
    out.width = image.GetWidth();
    out.height = image.GetHeight();
    // The loader may have no pixels to give, so the pointer is tested before the copy. The byte
    // count is worked out in size_t and takes four bytes a pixel with no padding between rows.
    if (image.GetPixels())
        out.pixels.assign(image.GetPixels(), image.GetPixels() + size_t(out.width) * size_t(out.height) * 4);
    // Checked here so that each test expecting a failure also proves that no size or pixels are
    // left behind, without repeating it. EXPECT_TRUE lets the function go on and return.
    if (!out.ok)
        EXPECT_TRUE(out.width == 0 && out.height == 0 && out.pixels.empty()) << "a failed decode keeps pixels";
    return out;
}

::testing::AssertionResult pixelsNear(const Pixels& got, const Pixels& expected, int tolerance = 0)
{
    // Sizes are compared first because the loop indexes both vectors by the length of got. A
    // picture of the wrong size is reported as such and not as a wrong pixel.
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " bytes, expected " << expected.size();
    // Stops at the first byte that is off by more than the tolerance. The index is turned into a
    // place in the picture: byte 6 is pixel 1, channel 2 (blue). Rows are not known here, so the
    // pixel number counts through the whole picture.
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(int(got[i]) - int(expected[i])) > tolerance)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << " channel " << i % 4 << " is " << int(got[i])
                                                 << ", expected " << int(expected[i]);
    return ::testing::AssertionSuccess();
}

// Callback for the stb writers, which may hand over a file in several pieces. It adds to the end
// of the vector passed as context, so the vector must be empty when a new file is written.
void appendTo(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// width x height pixels that differ from each other in every channel.
Pixels pattern(int width, int height)
{
    Pixels p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.insert(p.end(),
                     {uint8_t(x * 40 + 5), uint8_t(y * 50 + 7), uint8_t(x * 9 + y * 31), uint8_t(255 - x - y)});
    return p;
}

// Gives the 18 bytes of a TGA header, multi-byte fields low byte first. The zeros are the first
// colour map entry and the x and y origin. The image id, the colour map and the pixels must follow
// in that order, added by the caller.
Bytes tgaHeader(int idLength, int colorMapType, int type, int mapLength, int mapBits, int width, int height, int bits,
                int descriptor)
{
    return Bytes()
        .u8s({uint32_t(idLength), uint32_t(colorMapType), uint32_t(type)})
        .le16(0)
        .le16(uint32_t(mapLength))
        .u8(uint32_t(mapBits))
        .le16(0)
        .le16(0)
        .le16(uint32_t(width))
        .le16(uint32_t(height))
        .u8s({uint32_t(bits), uint32_t(descriptor)});
}

// Gives the 26 bytes of a PSD header, multi-byte fields high byte first and height before width.
// The sides are unsigned so that a test can ask for 0xFFFFFFFF.
Bytes psdHeader(int channels, uint32_t height, uint32_t width, int depth, int mode)
{
    return Bytes()
        .text("8BPS")
        .be16(1)
        .zeros(6)
        .be16(uint32_t(channels))
        .be32(height)
        .be32(width)
        .be16(uint32_t(depth))
        .be16(uint32_t(mode));
}

// A PSD after its header: colour-mode data, empty resources and layers, then compression.
Bytes psdBody(const Bytes& header, const std::vector<uint8_t>& colorData, int compression)
{
    return Bytes()
        .bytes(header)
        .be32(uint32_t(colorData.size()))
        .bytes(colorData)
        .be32(0)
        .be32(0)
        .be16(uint32_t(compression));
}

// The defaults describe a 4 x 4 DXT1 picture, which needs one 8-byte block of data. Tests change
// only the fields they are about.
struct DdsHeader
{
    uint32_t flags = 0x1007;
    uint32_t width = 4, height = 4, depth = 0, linearSize = 0;
    uint32_t pixelFlags = 0x4;
    std::string fourCC = "DXT1";
    uint32_t bits = 0;
    uint32_t masks[4] = {};
    uint32_t caps = 0x1000, caps2 = 0;

    // Writes 128 bytes: the four-letter mark, then a header of 124 that starts with its own size.
    // Height goes before width, unlike the order of the fields above. An empty fourCC becomes four
    // zero bytes, because leaving them out would shift the bit count, masks and caps that follow.
    Bytes bytes() const
    {
        Bytes b;
        b.text("DDS ").le32(124).le32(flags).le32(height).le32(width).le32(linearSize).le32(depth).le32(0).zeros(44);
        b.le32(32).le32(pixelFlags).text(fourCC.empty() ? std::string(4, '\0') : fourCC).le32(bits);
        for (uint32_t m : masks)
            b.le32(m);
        return b.le32(caps).le32(caps2).zeros(12);
    }
};

// A DXT1 colour block: two RGB565 colours and 2-bit indices, pixel (x, y) at bit 2 (4y + x).
Bytes colorBlock(uint16_t c0, uint16_t c1, const std::vector<int>& indices)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 16; ++i)
        bits |= uint32_t(indices[i % indices.size()]) << (2 * i);
    return Bytes().le16(c0).le16(c1).le32(bits);
}

// A DXT4/5 alpha block: a0, a1 and 3-bit indices, pixel i at bit 3i of the 48 bits.
Bytes alphaBlock(uint8_t a0, uint8_t a1, const std::vector<int>& indices)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < 16; ++i)
        bits |= uint64_t(indices[i % indices.size()]) << (3 * i);
    Bytes b;
    b.u8s({a0, a1});
    for (int i = 0; i < 6; ++i)
        b.u8(uint32_t(bits >> (8 * i)));
    return b;
}

Pixels repeat(const Pixels& pixel, size_t count)
{
    Pixels out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}
} // namespace

// TGA has no mark at its start, so detection has to read and judge the whole header and leaves the
// stream behind it, at 18. When the header is turned down, for 12 bits a pixel, a width of 0 or a
// height of 0x8000, the stream must be back at 0 as for the other formats.
TEST(BitmapDetect, FirstBytesTellTheFormatAndTheStreamReturnsExceptAfterATgaHeader)
{
    const Bytes tga = Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 1, 1, 24, 0)).u8s({1, 2, 3});
    const struct
    {
        std::vector<uint8_t> bytes;
        int format;
        int64_t position;
    } cases[] = {
        {Bytes().u8s({0xFF, 0xD8, 0xFF, 0xE0}).zeros(20), CBitmapIO::FORMAT_JPEG, 0},
        {Bytes().u8s({0xFF, 0xD8, 0xFF, 0xE1}).zeros(20), CBitmapIO::FORMAT_UNKNOWN, 0}, // Exif
        {Bytes().text("DDS ").zeros(20), CBitmapIO::FORMAT_DDS, 0},
        {Bytes().u8(0x89).text("PNG").zeros(20), CBitmapIO::FORMAT_PNG, 0},
        {Bytes().text("8BPS").zeros(20), CBitmapIO::FORMAT_PSD, 0},
        {Bytes().le32(12).text("jP  ").zeros(20), CBitmapIO::FORMAT_JPEG2000, 0},
        {Bytes().text("GIF89a").zeros(20), CBitmapIO::FORMAT_UNKNOWN, 0},
        {Bytes().text("DDS "), CBitmapIO::FORMAT_UNKNOWN, 0}, // fewer than 8 bytes
        {tga, CBitmapIO::FORMAT_TGA, 18},
        {Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 1, 1, 12, 0)), CBitmapIO::FORMAT_UNKNOWN, 0},
        {Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 0, 1, 24, 0)), CBitmapIO::FORMAT_UNKNOWN, 0},
        {Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 1, 0x8000, 24, 0)), CBitmapIO::FORMAT_UNKNOWN, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        Engine::CMemoryFile memory(cases[i].bytes.data(), int64_t(cases[i].bytes.size()));
        PyroParticles::CBitmapFile file(memory);
        EXPECT_EQ(CBitmapIO::DetectFormat(file), cases[i].format) << "case " << i;
        EXPECT_EQ(file.Tell(), cases[i].position) << "case " << i;
    }
}

TEST(BitmapStb, PngAndJfifJpegDecodeToRgbaThroughStbImage)
{
    // PNG is lossless, so the comparison below uses no tolerance. The 12 given to the writer is
    // the row length in bytes, three pixels of four.
    const Pixels source = pattern(3, 2);
    std::vector<uint8_t> png;
    ASSERT_TRUE(stbi_write_png_to_func(appendTo, &png, 3, 2, 4, source.data(), 12));
    Decoded decoded = decode(png);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_TRUE(pixelsNear(decoded.pixels, source));

    // A flat colour survives JPEG closely; JPEG has no alpha, so it is opaque.
    const Pixels flat = repeat({200, 100, 50, 255}, 16 * 16);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(appendTo, &jpeg, 16, 16, 4, flat.data(), 95));
    // Makes sure that the writer produced a JFIF file. The byte is changed further down, and
    // without this check a refusal there could have another cause.
    ASSERT_EQ(jpeg[3], 0xE0);
    decoded = decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(pixelsNear(decoded.pixels, flat, 4));

    // The same picture marked as Exif is not recognised.
    jpeg[3] = 0xE1;
    EXPECT_FALSE(decode(jpeg).ok);

    // Pictures larger than the side limit are refused before stb_image decodes them.
    const Pixels wide(size_t(CBitmapIO::kMaxSide + 1) * 4, 0);
    std::vector<uint8_t> widePng;
    ASSERT_TRUE(stbi_write_png_to_func(appendTo, &widePng, CBitmapIO::kMaxSide + 1, 1, 4, wide.data(), 0));
    EXPECT_FALSE(decode(widePng).ok);
    // A chunk that claims more bytes than the file holds is refused before stb_image makes room for
    // it; so is a PNG cut short.
    std::vector<uint8_t> claims = png;
    // A PNG chunk stores its length in the four bytes before its type, high byte first. Setting
    // the first of them to 0x3C makes the chunk claim at least 0x3C000000 bytes, about a billion.
    // The search result is checked before idat - 4 is used, and the change is made in a copy
    // because png is still needed for the cut-short case.
    const std::string idatType = "IDAT";
    const size_t idat =
        size_t(std::search(claims.begin(), claims.end(), idatType.begin(), idatType.end()) - claims.begin());
    ASSERT_LT(idat, claims.size());
    claims[idat - 4] = 0x3C;
    EXPECT_FALSE(decode(claims).ok);
    png.resize(png.size() / 2);
    EXPECT_FALSE(decode(png).ok);
}

TEST(BitmapTga, StbWrittenFilesDecodeWithAndWithoutRle)
{
    const Pixels source = pattern(5, 3);
    // The writer switch is a global of the stb library. The loop ends with it at 0, so it is set
    // back to 1, its usual value, for whatever writes a TGA next.
    for (int rle : {1, 0})
    {
        stbi_write_tga_with_rle = rle;
        std::vector<uint8_t> tga;
        ASSERT_TRUE(stbi_write_tga_to_func(appendTo, &tga, 5, 3, 4, source.data()));
        const Decoded decoded = decode(tga);
        ASSERT_TRUE(decoded.ok) << "rle " << rle;
        EXPECT_TRUE(pixelsNear(decoded.pixels, source)) << "rle " << rle;
    }
    stbi_write_tga_with_rle = 1;
}

// Bit 0x20 means that the top row is stored first and bit 0x10 that each row runs from right to
// left. With neither, p0 and p1 are the bottom row, so the output reads p2, p3, p0, p1. Stored
// pixel i has red 10 * (i + 1), which tells the four apart.
TEST(BitmapTga, DescriptorBitsPlaceTheFirstStoredPixel)
{
    // Stored pixels p0 p1 p2 p3 (blue, green, red bytes) of a 2 x 2 picture.
    const Bytes stored = Bytes().u8s({0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40});
    const struct
    {
        int descriptor;
        std::vector<int> order; // the stored pixel at each output pixel, rows top-down
    } cases[] = {{0x00, {2, 3, 0, 1}}, {0x20, {0, 1, 2, 3}}, {0x30, {1, 0, 3, 2}}, {0x10, {3, 2, 1, 0}}};
    for (const auto& c : cases)
    {
        const Decoded decoded = decode(Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 2, 2, 24, c.descriptor)).bytes(stored));
        ASSERT_TRUE(decoded.ok);
        Pixels expected;
        for (int i : c.order)
            expected.insert(expected.end(), {uint8_t(10 * (i + 1)), 0, 0, 255});
        EXPECT_TRUE(pixelsNear(decoded.pixels, expected)) << "descriptor " << c.descriptor;
    }
}

TEST(BitmapTga, PixelDepthsColourMapsAndRunsConvertAsStored)
{
    // Five-bit channels are shifted up by 3, so 31 becomes 248 and not 255. Stored colours are
    // blue, green, red: map entry 7, 8, 9 comes out as 9, 8, 7. Alpha stored in 32-bit pixels or
    // map entries wins over the alpha argument. In run-length data, 131 is a run of 131 - 127 = 4
    // pixels and 1 is a literal packet of two.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int alpha;
        Pixels expected;
    } cases[] = {
        {"16-bit, bit 15 ignored",
         Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 2, 1, 16, 0x20)).le16(0x7FFF).le16(0x8000),
         255,
         {248, 248, 248, 255, 0, 0, 0, 255}},
        {"16-bit channels",
         Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 1, 1, 16, 0x20)).le16(1 << 10 | 2 << 5 | 3),
         9,
         {8, 16, 24, 9}},
        {"32-bit", Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 1, 1, 32, 0x28)).u8s({1, 2, 3, 4}), 255, {3, 2, 1, 4}},
        {"grey", Bytes().bytes(tgaHeader(0, 0, 3, 0, 0, 1, 1, 8, 0x20)).u8(0x40), 255, {64, 64, 64, 255}},
        {"grey, alpha from the value",
         Bytes().bytes(tgaHeader(0, 0, 3, 0, 0, 1, 1, 8, 0x20)).u8(0x40),
         0,
         {64, 64, 64, 64}},
        {"24-bit map",
         Bytes().bytes(tgaHeader(0, 1, 1, 3, 24, 3, 1, 8, 0x20)).u8s({1, 2, 3, 4, 5, 6, 7, 8, 9}).u8s({2, 0, 1}),
         200,
         {9, 8, 7, 200, 3, 2, 1, 200, 6, 5, 4, 200}},
        {"32-bit map",
         Bytes().bytes(tgaHeader(0, 1, 1, 1, 32, 1, 1, 8, 0x20)).u8s({1, 2, 3, 4}).u8(0),
         255,
         {3, 2, 1, 4}},
        {"16-bit map", Bytes().bytes(tgaHeader(0, 1, 1, 1, 16, 1, 1, 8, 0x20)).le16(31).u8(0), 255, {0, 0, 248, 255}},
        {"image id skipped",
         Bytes().bytes(tgaHeader(3, 0, 2, 0, 0, 1, 1, 24, 0x20)).text("id!").u8s({1, 2, 3}),
         255,
         {3, 2, 1, 255}},
        {"unused colour map skipped",
         Bytes().bytes(tgaHeader(0, 1, 2, 2, 24, 1, 1, 24, 0x20)).zeros(6).u8s({1, 2, 3}),
         255,
         {3, 2, 1, 255}},
        // A run of four crosses from the first row into the second, then two literal pixels.
        {"runs cross rows",
         Bytes().bytes(tgaHeader(0, 0, 10, 0, 0, 3, 2, 24, 0x20)).u8(131).u8s({1, 2, 3}).u8(1).u8s({4, 5, 6, 7, 8, 9}),
         255, Bytes().u8s({3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255})},
        {"same picture without runs",
         Bytes()
             .bytes(tgaHeader(0, 0, 2, 0, 0, 3, 2, 24, 0x20))
             .u8s({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         255, Bytes().u8s({3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255})},
    };
    for (const auto& c : cases)
    {
        const Decoded decoded = decode(c.bytes, c.alpha);
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_TRUE(pixelsNear(decoded.pixels, c.expected)) << c.name;
    }
}

TEST(BitmapTga, BadFilesFailWithoutPixels)
{
    // Rows are built to break one rule at a time. The map of 257 entries comes with all its bytes
    // and an index, so only the count is wrong; 2 x 2 pixels of three bytes need 12 and get 11;
    // index 2 is one past a map of two. For the pixel limit, a two-byte packet can cover 128
    // pixels, so 8192 * 4096 / 64 bytes could just describe the picture and its size has to be the
    // reason for refusal.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"colour map of 257 entries", Bytes().bytes(tgaHeader(0, 1, 1, 257, 24, 1, 1, 8, 0x20)).zeros(257 * 3 + 1)},
        {"index past the colour map", Bytes().bytes(tgaHeader(0, 1, 1, 2, 24, 1, 1, 8, 0x20)).zeros(6).u8(2)},
        {"colour map entry size 8", Bytes().bytes(tgaHeader(0, 1, 1, 1, 8, 1, 1, 8, 0x20)).zeros(2)},
        {"short pixels", Bytes().bytes(tgaHeader(0, 0, 2, 0, 0, 2, 2, 24, 0x20)).zeros(11)},
        {"run past the data", Bytes().bytes(tgaHeader(0, 0, 10, 0, 0, 2, 2, 24, 0x20)).u8(129).u8s({1, 2, 3})},
        {"literal packet past the data", Bytes().bytes(tgaHeader(0, 0, 10, 0, 0, 2, 1, 24, 0x20)).u8(1).u8s({1, 2, 3})},
        {"image id past the end", Bytes().bytes(tgaHeader(200, 0, 2, 0, 0, 1, 1, 24, 0x20)).zeros(3)},
        {"32767 x 32767 from a few bytes", Bytes().bytes(tgaHeader(0, 0, 10, 0, 0, 32767, 32767, 32, 0x20)).zeros(64)},
        {"over the pixel limit", Bytes().bytes(tgaHeader(0, 0, 11, 0, 0, 8192, 4096, 8, 0x20)).zeros(8192 * 4096 / 64)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.bytes).ok) << c.name;
}

TEST(BitmapPsd, ColourModesAndChannelCountsGiveRgba)
{
    // Samples are stored plane by plane, so 10, 20, 30, 40, 50, 60, 70, 80 over two pixels gives
    // 10, 30, 50, 70 first. Palettes are planar too: index 2 of the nine bytes takes the third
    // red, green and blue. A 16-bit sample keeps its high byte, but a 16-bit index is used whole.
    // CMYK is stored inverted, so each colour is scaled by black: 200 * 128 / 255 gives 100. A
    // PackBits byte n of 128 or more repeats the next byte 257 - n times, so 251 means six and 128
    // means 129.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        Pixels expected;
    } cases[] = {
        {"RGB with alpha plane",
         Bytes().bytes(psdBody(psdHeader(4, 1, 2, 8, 3), {}, 0)).u8s({10, 20, 30, 40, 50, 60, 70, 80}),
         {10, 30, 50, 70, 20, 40, 60, 80}},
        {"RGB without alpha",
         Bytes().bytes(psdBody(psdHeader(3, 1, 2, 8, 3), {}, 0)).u8s({10, 20, 30, 40, 50, 60}),
         {10, 30, 50, 255, 20, 40, 60, 255}},
        {"RGB with a spare plane",
         Bytes().bytes(psdBody(psdHeader(5, 1, 1, 8, 3), {}, 0)).u8s({1, 2, 3, 4, 5}),
         {1, 2, 3, 4}},
        {"RGB, 16-bit samples give their high byte",
         Bytes().bytes(psdBody(psdHeader(3, 1, 1, 16, 3), {}, 0)).be16(0xAB12).be16(0x3456).be16(0xFF00),
         {0xAB, 0x34, 0xFF, 255}},
        {"RGB with colour-mode data, skipped",
         Bytes().bytes(psdBody(psdHeader(3, 1, 1, 8, 3), {9, 9, 9, 9, 9, 9}, 0)).u8s({1, 2, 3}),
         {1, 2, 3, 255}},
        {"grey",
         Bytes().bytes(psdBody(psdHeader(1, 1, 2, 8, 1), {}, 0)).u8s({7, 200}),
         {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grey 16-bit", Bytes().bytes(psdBody(psdHeader(1, 1, 1, 16, 1), {}, 0)).be16(0x80FF), {0x80, 0x80, 0x80, 255}},
        {"indexed",
         Bytes().bytes(psdBody(psdHeader(1, 1, 2, 8, 2), {255, 0, 10, 0, 255, 20, 0, 0, 30}, 0)).u8s({2, 0}),
         {10, 20, 30, 255, 255, 0, 0, 255}},
        {"indexed, 16-bit index",
         Bytes().bytes(psdBody(psdHeader(1, 1, 1, 16, 2), {1, 2, 3, 4, 5, 6}, 0)).be16(1),
         {2, 4, 6, 255}},
        {"CMYK", Bytes().bytes(psdBody(psdHeader(4, 1, 1, 8, 4), {}, 0)).u8s({200, 100, 50, 128}), {100, 50, 25, 255}},
        {"CMYK with alpha plane",
         Bytes().bytes(psdBody(psdHeader(5, 1, 1, 8, 4), {}, 0)).u8s({200, 100, 50, 128, 77}),
         {100, 50, 25, 77}},
        // PackBits: four literals, a run of six over the green plane and into the blue, two literals.
        {"PackBits across planes",
         Bytes()
             .bytes(psdBody(psdHeader(3, 2, 2, 8, 3), {}, 1))
             .zeros(2 * 3 * 2)
             .u8(3)
             .u8s({1, 2, 3, 4})
             .u8(251)
             .u8(200)
             .u8(1)
             .u8s({7, 8}),
         {1, 200, 200, 255, 2, 200, 200, 255, 3, 200, 7, 255, 4, 200, 8, 255}},
        {"PackBits run of 129", Bytes().bytes(psdBody(psdHeader(1, 1, 129, 8, 1), {}, 1)).zeros(2).u8(128).u8(5),
         repeat({5, 5, 5, 255}, 129)},
    };
    for (const auto& c : cases)
    {
        const Decoded decoded = decode(c.bytes);
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_TRUE(pixelsNear(decoded.pixels, c.expected)) << c.name;
    }
}

TEST(BitmapPsd, BadFilesFailWithoutPixels)
{
    // Version 2 is spelled out because psdHeader writes version 1. The 16-bit index 256 has a low
    // byte of 0, which would fit the one-entry palette, so the whole value must be checked. The
    // row that is 100000 wide has all its data, leaving only the side to refuse. With both sides
    // at 0xFFFFFFFF, the product with three channels does not fit in 64 bits, so the sides must be
    // refused before such a size is trusted.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"depth 1", Bytes().bytes(psdBody(psdHeader(1, 1, 8, 1, 1), {}, 0)).u8(0xFF)},
        {"colour mode 9", Bytes().bytes(psdBody(psdHeader(3, 1, 1, 8, 9), {}, 0)).u8s({1, 2, 3})},
        {"version 2", Bytes().text("8BPS").be16(2).zeros(6).be16(3).be32(1).be32(1).be16(8).be16(3).zeros(20)},
        {"25 channels", Bytes().bytes(psdBody(psdHeader(25, 1, 1, 8, 3), {}, 0)).zeros(25)},
        {"RGB of two channels", Bytes().bytes(psdBody(psdHeader(2, 1, 1, 8, 3), {}, 0)).u8s({1, 2})},
        {"CMYK of three channels", Bytes().bytes(psdBody(psdHeader(3, 1, 1, 8, 4), {}, 0)).u8s({1, 2, 3})},
        {"grey of two 16-bit channels", Bytes().bytes(psdBody(psdHeader(2, 1, 1, 16, 1), {}, 0)).zeros(4)},
        {"index past the palette", Bytes().bytes(psdBody(psdHeader(1, 1, 1, 8, 2), {1, 2, 3}, 0)).u8(1)},
        {"16-bit index past the palette", Bytes().bytes(psdBody(psdHeader(1, 1, 1, 16, 2), {1, 2, 3}, 0)).be16(256)},
        {"palette not in threes", Bytes().bytes(psdBody(psdHeader(1, 1, 1, 8, 2), {1, 2, 3, 4}, 0)).u8(0)},
        {"colour-mode data past the end", Bytes().bytes(psdHeader(3, 1, 1, 8, 3)).be32(1000).zeros(10)},
        {"short planes", Bytes().bytes(psdBody(psdHeader(3, 2, 2, 8, 3), {}, 0)).zeros(11)},
        {"run past the data", Bytes().bytes(psdBody(psdHeader(1, 1, 4, 8, 1), {}, 1)).zeros(2).u8(3).u8s({1, 2})},
        {"width over the limit", Bytes().bytes(psdBody(psdHeader(1, 1, 100000, 8, 1), {}, 0)).zeros(100000)},
        {"huge from a few bytes", Bytes().bytes(psdBody(psdHeader(3, 0xFFFFFFFF, 0xFFFFFFFF, 8, 3), {}, 1)).zeros(64)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode(c.bytes).ok) << c.name;
}

TEST(BitmapDds, ColourBlocksFollowTheirTwoRules)
{
    const uint16_t red = 0xF800, blue = 0x001F;
    // Index x in column x: each row shows colours 0, 1, 2, 3.
    const std::vector<int> byColumn = {0, 1, 2, 3};
    DdsHeader header;
    // Red is larger than blue as a number, which selects four colours. Indices 2 and 3 are blends
    // at one and two thirds, rounded to nearest: 2 * 248 / 3 gives 165 and 248 / 3 gives 83.
    Decoded four = decode(Bytes().bytes(header.bytes()).bytes(colorBlock(red, blue, byColumn)));
    ASSERT_TRUE(four.ok);
    const Pixels fourRow = {248, 0, 0, 255, 0, 0, 248, 255, 165, 0, 83, 255, 83, 0, 165, 255};
    EXPECT_TRUE(pixelsNear(four.pixels, repeat(fourRow, 4)));

    // With the smaller colour first, index 2 is the half-way blend, 124, and index 3 is
    // transparent. Under its alpha of 0 that pixel still carries the two-thirds blend, 165, 0, 83,
    // and not black.
    Decoded three = decode(Bytes().bytes(header.bytes()).bytes(colorBlock(blue, red, byColumn)));
    ASSERT_TRUE(three.ok);
    const Pixels threeRow = {0, 0, 248, 255, 248, 0, 0, 255, 124, 0, 124, 255, 165, 0, 83, 0};
    EXPECT_TRUE(pixelsNear(three.pixels, repeat(threeRow, 4)));

    // Pixel (x, y) takes the indices at bit 2 (4y + x): a single index 1 at (2, 1).
    std::vector<int> one(16, 0);
    one[4 * 1 + 2] = 1;
    Decoded single = decode(Bytes().bytes(header.bytes()).bytes(colorBlock(red, blue, one)));
    ASSERT_TRUE(single.ok);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(single.pixels[size_t(i) * 4 + 2], i == 6 ? 248 : 0) << "pixel " << i;
}

// DXT3 alphas are four bits times 17. DXT5 blends in sevenths when a0 is larger, so index 2 is 6 *
// 255 / 7, rounded to 219. Otherwise it blends in fifths, giving 51 for index 2, and indices 6 and
// 7 are 0 and 255. DXT2 and DXT4 colours are divided by their alpha: 128 * 255 / 136 is 240, and
// results over 255 are held there. At alpha 0 there is nothing to divide by, so the colour stays.
TEST(BitmapDds, AlphaBlocksAndPremultipliedKinds)
{
    DdsHeader header;
    // White in RGB565 decodes to red 248, since the five bits are shifted and not stretched. That
    // is the red expected in the rows where colour is left alone.
    const Bytes white = colorBlock(0xFFFF, 0, {0});
    const struct
    {
        const char* name;
        std::string fourCC;
        Bytes block;
        std::vector<int> alphas; // per pixel of the first row
        int red;                 // red of pixel 0
    } cases[] = {
        {"DXT3 nibbles",
         "DXT3",
         Bytes().le16(0x3210).le16(0xFFFF).le16(0xFFFF).le16(0xFFFF).bytes(white),
         {0, 17, 34, 51},
         248},
        {"DXT5 a0 > a1",
         "DXT5",
         Bytes().bytes(alphaBlock(255, 0, {0, 1, 2, 3, 4, 5, 6, 7})).bytes(white),
         {255, 0, 219, 182},
         248},
        {"DXT5 a0 > a1, second row",
         "DXT5",
         Bytes().bytes(alphaBlock(255, 0, {4, 5, 6, 7})).bytes(white),
         {146, 109, 73, 36},
         248},
        {"DXT5 a0 <= a1",
         "DXT5",
         Bytes().bytes(alphaBlock(0, 255, {2, 3, 4, 5})).bytes(white),
         {51, 102, 153, 204},
         248},
        {"DXT5 a0 <= a1 ends",
         "DXT5",
         Bytes().bytes(alphaBlock(0, 255, {6, 7, 0, 1})).bytes(white),
         {0, 255, 0, 255},
         248},
        // Premultiplied: colour 128 at alpha 128 is full colour again; 248 at 128 would be 494.
        {"DXT4 undone",
         "DXT4",
         Bytes().bytes(alphaBlock(128, 0, {0})).bytes(colorBlock(0x8410, 0, {0})),
         {128, 128, 128, 128},
         255},
        {"DXT4 clamped",
         "DXT4",
         Bytes().bytes(alphaBlock(128, 0, {0})).bytes(colorBlock(0xF800, 0, {0})),
         {128, 128, 128, 128},
         255},
        {"DXT2 undone",
         "DXT2",
         Bytes().le16(0x8888).le16(0x8888).le16(0x8888).le16(0x8888).bytes(colorBlock(0x8410, 0, {0})),
         {136, 136, 136, 136},
         240},
        {"DXT2 alpha 0 kept", "DXT2", Bytes().zeros(8).bytes(colorBlock(0x8410, 0, {0})), {0, 0, 0, 0}, 128},
    };
    for (const auto& c : cases)
    {
        header.fourCC = c.fourCC;
        const Decoded decoded = decode(Bytes().bytes(header.bytes()).bytes(c.block));
        ASSERT_TRUE(decoded.ok) << c.name;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(decoded.pixels[size_t(x) * 4 + 3], c.alphas[size_t(x)]) << c.name << " pixel " << x;
        EXPECT_EQ(decoded.pixels[0], c.red) << c.name;
    }
}

// The encoder is separate code, so this also checks the block layout against something other than
// the helpers above. Compression is lossy, hence the tolerance of 12.
TEST(BitmapDds, StbCompressedBlocksDecodeCloseToTheirSource)
{
    // 8 x 8 with a red and a blue half in every block and two alpha bands, so that pixel order
    // inside the blocks matters.
    Pixels source;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            source.insert(source.end(), {uint8_t(x % 4 < 2 ? 240 : 16), 16, uint8_t(x % 4 < 2 ? 16 : 240),
                                         uint8_t(y % 4 < 2 ? 255 : 64)});
    for (int alpha : {0, 1})
    {
        Bytes blocks;
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx)
            {
                uint8_t block[64], packed[16];
                // Copies one 4 x 4 block out of the picture row by row, as the compressor wants
                // it. For by 1, bx 0 and i 6 the source is row 5, column 2, which is byte (5 * 8 +
                // 2) * 4 = 168.
                for (int i = 0; i < 16; ++i)
                    std::memcpy(block + i * 4, &source[size_t(((by * 4 + i / 4) * 8 + bx * 4 + i % 4) * 4)], 4);
                stb_compress_dxt_block(packed, block, alpha, STB_DXT_HIGHQUAL);
                // With alpha a block takes 16 bytes, alpha part first; without it only the first 8
                // bytes of packed are filled.
                blocks.bytes(std::vector<uint8_t>(packed, packed + (alpha ? 16 : 8)));
            }
        DdsHeader header;
        header.width = header.height = 8;
        header.fourCC = alpha ? "DXT5" : "DXT1";
        const Decoded decoded = decode(Bytes().bytes(header.bytes()).bytes(blocks));
        ASSERT_TRUE(decoded.ok) << header.fourCC;
        Pixels expected = source;
        // The DXT1 blocks were packed without alpha, so the bands of 64 in the source are lost and
        // the decoder gives 255.
        if (!alpha)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_TRUE(pixelsNear(decoded.pixels, expected, 12)) << header.fourCC;
    }
}

// Colour bits move to the top of the byte with zeros below, but alpha is stretched to the full
// range. 0xA5C3 as A4R4G4B4 gives red 0x50, green 0xC0, blue 0x30 and alpha 0xAA, and a single
// alpha bit gives 0 or 255. A mask of 0 leaves green or blue at 0, as in the L8 row. Without the
// alpha flag the pixel is opaque.
TEST(BitmapDds, UncompressedPixelsFollowTheirMasks)
{
    const struct
    {
        const char* name;
        uint32_t pixelFlags, bits;
        std::vector<uint32_t> masks; // red, green, blue, alpha
        Bytes data;                  // two pixels
        Pixels expected;
    } cases[] = {
        {"A8R8G8B8",
         0x41,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         Bytes().le32(0x80FF4020).le32(0x01020304),
         {0xFF, 0x40, 0x20, 0x80, 2, 3, 4, 1}},
        {"R8G8B8",
         0x40,
         24,
         {0xFF0000, 0xFF00, 0xFF, 0},
         Bytes().u8s({0x33, 0x22, 0x11, 1, 2, 3}),
         {0x11, 0x22, 0x33, 255, 3, 2, 1, 255}},
        {"A1R5G5B5",
         0x41,
         16,
         {0x7C00, 0x3E0, 0x1F, 0x8000},
         Bytes().le16(0xFFFF).le16(0x7C00),
         {248, 248, 248, 255, 248, 0, 0, 0}},
        {"A4R4G4B4",
         0x41,
         16,
         {0xF00, 0xF0, 0xF, 0xF000},
         Bytes().le16(0xA5C3).le16(0x0F00),
         {0x50, 0xC0, 0x30, 0xAA, 0xF0, 0, 0, 0}},
        {"R5G6B5 without alpha flag",
         0x40,
         16,
         {0xF800, 0x7E0, 0x1F, 0},
         Bytes().le16(0xFFFF).le16(0),
         {248, 252, 248, 255, 0, 0, 0, 255}},
        {"L8", 0x20000, 8, {0xFF, 0, 0, 0}, Bytes().u8s({9, 200}), {9, 0, 0, 255, 200, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        DdsHeader header;
        header.width = 2;
        header.height = 1;
        header.pixelFlags = c.pixelFlags;
        // These pictures are described by bit count and masks, so the four letters that default to
        // DXT1 have to go.
        header.fourCC.clear();
        header.bits = c.bits;
        for (int i = 0; i < 4; ++i)
            header.masks[i] = c.masks[size_t(i)];
        const Decoded decoded = decode(Bytes().bytes(header.bytes()).bytes(c.data));
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_TRUE(pixelsNear(decoded.pixels, c.expected)) << c.name;
    }
}

// A side of 5 needs (5 + 3) / 4 = 2 blocks, so a slice is four blocks or 32 bytes, and the decoder
// must cut the blocks at the right and bottom edges.
TEST(BitmapDds, SlicesPartialBlocksAndSizes)
{
    // 5 x 5 takes 2 x 2 blocks a slice; a volume of two slices leaves the last one.
    const Bytes redSlice = Bytes()
                               .bytes(colorBlock(0xF800, 0, {0}))
                               .bytes(colorBlock(0xF800, 0, {0}))
                               .bytes(colorBlock(0xF800, 0, {0}))
                               .bytes(colorBlock(0xF800, 0, {0}));
    Bytes blueSlice;
    // Four different blues, 31 down to 28, tell which block a pixel came from. Red would show that
    // the first slice had been read.
    for (uint16_t c : {0x001F, 0x001E, 0x001D, 0x001C})
        blueSlice.bytes(colorBlock(c, 0, {0}));
    DdsHeader volume;
    volume.width = volume.height = 5;
    volume.depth = 2;
    volume.caps = 0x1008;
    volume.caps2 = 0x200000;
    Decoded decoded = decode(Bytes().bytes(volume.bytes()).bytes(redSlice).bytes(blueSlice));
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.width, 5);
    // Pixel (4, 4) lies in the last block, pixel (3, 0) in the first, (4, 0) in the second.
    EXPECT_EQ(decoded.pixels[(4 * 5 + 4) * 4 + 2], 0x1C << 3);
    EXPECT_EQ(decoded.pixels[3 * 4 + 2], 0x1F << 3);
    EXPECT_EQ(decoded.pixels[4 * 4 + 2], 0x1E << 3);
    EXPECT_EQ(decoded.pixels[(4 * 5) * 4 + 2], 0x1D << 3);

    // Without the volume caps the depth counts as 1: the first slice shows.
    DdsHeader flat = volume;
    flat.caps2 = 0;
    decoded = decode(Bytes().bytes(flat.bytes()).bytes(redSlice).bytes(blueSlice));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pixels[0], 248);

    // Data lengths are chosen so that one thing is wrong in a failing row. An 8 x 8 DXT1 picture
    // needs 32 bytes, so a linear size of 8 cannot be right even though 8 bytes are there. A width
    // of 20000 takes 5000 blocks, 40000 bytes, and gets 50000, so only the width can be refused.
    // The last row would need about 34 GB, and the count must not wrap to something small.
    const struct
    {
        const char* name;
        DdsHeader header;
        size_t dataBytes;
        bool ok;
    } sizes[] = {
        {"linear size from the header",
         [] {
             DdsHeader h;
             h.flags = 0x81007;
             h.linearSize = 8;
             return h;
         }(),
         8, true},
        {"linear size short of the blocks",
         [] {
             DdsHeader h;
             h.flags = 0x81007;
             h.width = h.height = 8;
             h.linearSize = 8;
             return h;
         }(),
         8, false},
        {"data short of the size", DdsHeader(), 7, false},
        {"ATI2",
         [] {
             DdsHeader h;
             h.fourCC = "ATI2";
             return h;
         }(),
         16, false},
        {"12 bits a pixel",
         [] {
             DdsHeader h;
             h.pixelFlags = 0x40;
             h.fourCC.clear();
             h.bits = 12;
             return h;
         }(),
         64, false},
        {"width over the limit",
         [] {
             DdsHeader h;
             h.width = 20000;
             return h;
         }(),
         50000, false},
        {"depth of four billion slices",
         [] {
             DdsHeader h;
             h.depth = 0xFFFFFFFF;
             h.caps = 0x1008;
             h.caps2 = 0x200000;
             return h;
         }(),
         64, false},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(decode(Bytes().bytes(s.header.bytes()).zeros(s.dataBytes)).ok, s.ok) << s.name;
    Bytes badSize = DdsHeader().bytes();
    std::vector<uint8_t> bytes = Bytes().bytes(badSize).zeros(8);
    // Byte 4 is the low byte of the header's own size, which turns from 124 to 100. The rest is a
    // valid 4 x 4 picture with its one block, so the size field is what makes it fail.
    bytes[4] = 100;
    EXPECT_FALSE(decode(bytes).ok);
}

TEST(DeviceBitmap, DecodedPixelsGoToTheDeviceOrTheUndecodedFileWhenAsked)
{
    pyro_test::FakeDevice device;
    const Pixels source = pattern(2, 2);
    std::vector<uint8_t> png;
    ASSERT_TRUE(stbi_write_png_to_func(appendTo, &png, 2, 2, 4, source.data(), 8));

    PyroParticles::PyroGraphics::CBitmap* bitmap = nullptr;
    ASSERT_EQ(PyroParticles::LoadDeviceBitmap(device, 0, &bitmap, png.data(), int32_t(png.size())), 0);
    ASSERT_NE(bitmap, nullptr);
    // Kind 0 carries decoded RGBA, so width and height are in pixels and the data is 2 * 2 * 4 =
    // 16 bytes.
    EXPECT_EQ(bitmap->nKind, 0);
    EXPECT_EQ(bitmap->nWidth, 2);
    EXPECT_EQ(bitmap->nHeight, 2);
    EXPECT_TRUE(
        pixelsNear(Pixels(static_cast<uint8_t*>(bitmap->pData), static_cast<uint8_t*>(bitmap->pData) + 16), source));
    PyroParticles::FreeDeviceBitmap(bitmap);

    // With this flag the device is handed the caller's own pointer, and the width holds the number
    // of bytes in the file. The PNG buffer therefore has to stay alive while the bitmap's data is
    // in use. The earlier bitmap is freed first because its only pointer is overwritten here.
    ASSERT_EQ(PyroParticles::LoadDeviceBitmap(device, PyroParticles::LIBRARY_FLAG_UNDECODED_BITMAPS, &bitmap,
                                              png.data(), int32_t(png.size())),
              0);
    EXPECT_EQ(bitmap->nKind, 1);
    EXPECT_EQ(bitmap->pData, png.data());
    EXPECT_EQ(bitmap->nWidth, int32_t(png.size()));
    PyroParticles::FreeDeviceBitmap(bitmap);

    // A device that refuses gets its result passed back; the decoded pixels are freed.
    device.failBitmaps = -3;
    EXPECT_EQ(PyroParticles::LoadDeviceBitmap(device, 0, &bitmap, png.data(), int32_t(png.size())), -3);
    EXPECT_EQ(bitmap, nullptr);

    // Ten bytes are enough for detection to look at, and no known format matches. The device is
    // still set to refuse with -3, so the code -1 shows that the error comes from decoding and not
    // from the device. Undecodable data is reported by an exception, a device refusal by the
    // return value.
    const std::vector<uint8_t> junk = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    try
    {
        PyroParticles::LoadDeviceBitmap(device, 0, &bitmap, junk.data(), int32_t(junk.size()));
        ADD_FAILURE() << "no exception";
    }
    catch (const PyroParticles::PyroGraphics::CPyroGraphicsException& e)
    {
        EXPECT_EQ(e.GetCode(), -1);
        EXPECT_STREQ(e.GetMessage(), "Unable to load bitmap");
    }
}
