/*
 * Loads a DDS picture into an image of four bytes per pixel, red first and alpha last. LoadDDS
 * reads the 128-byte header, chooses between DXT blocks and plain masked pixels, works out how
 * many data bytes to read and checks that number against the file before allocating. Compressed
 * data go through decodeBlock, which takes its colours from colorTable and, except for DXT1, its
 * alpha from stored nibbles or alphaTable. Plain pixels go through shifts that maskShift derives
 * once per channel.
 */
#include "engine/pyro/BitmapStream.h"
#include "engine/pyro/CBitmapIO.h"

#include <cstring>
#include <vector>

namespace Engine
{

using namespace BitmapStream;

namespace
{
// Bits of four different header words: FLAG_ values are tested in the word at offset 8, PIXEL_ at
// 80, CAPS_ at 108 and CAPS2_ at 112.
enum
{
    FLAG_PITCH = 0x8,
    FLAG_LINEAR_SIZE = 0x80000,
    PIXEL_ALPHA = 0x1,
    PIXEL_FOURCC = 0x4,
    CAPS_COMPLEX = 0x8,
    CAPS2_VOLUME = 0x200000
};

// RGB565 widened by shifting, as the stored colours of a block.
void expand565(uint16_t c, uint8_t* out)
{
    // The low bits stay zero, so full red 31 becomes 248, not 255.
    out[0] = uint8_t((c >> 11) << 3);
    out[1] = uint8_t(((c >> 5) & 63) << 2);
    out[2] = uint8_t((c & 31) << 3);
    out[3] = 255;
}

// The four colours of a colour block; DXT1's three-colour mode (c0 <= c1) only when allowed.
void colorTable(const uint8_t* block, bool threeColorMode, uint8_t (*colors)[4])
{
    const uint16_t c0 = LoadLE16(block);
    const uint16_t c1 = LoadLE16(block + 2);
    expand565(c0, colors[0]);
    expand565(c1, colors[1]);
    // The order of the two stored colours selects the mode, so swapping them changes what indices
    // 2 and 3 mean.
    const bool fourColors = !threeColorMode || c0 > c1;
    for (int ch = 0; ch < 3; ++ch)
    {
        const int a = colors[0][ch], b = colors[1][ch];
        // With 248 and 0 this gives 165 in four-colour mode and 124, the plain average, in
        // three-colour mode.
        colors[2][ch] = uint8_t(fourColors ? (2 * a + b + 1) / 3 : (a + b) / 2);
        colors[3][ch] = uint8_t((a + 2 * b + 1) / 3);
    }
    colors[2][3] = 255;
    // In three-colour mode index 3 is the transparent entry; only its alpha differs from the
    // four-colour case.
    colors[3][3] = fourColors ? 255 : 0;
}

// Fills the eight alphas a 3-bit index can pick. With a0 > a1 six values are interpolated: 255 and
// 0 give 219 for index 2 and 36 for index 7. Otherwise four are, and the last two entries are
// fixed at 0 and 255.
void alphaTable(uint8_t a0, uint8_t a1, uint8_t* alphas)
{
    alphas[0] = a0;
    alphas[1] = a1;
    if (a0 > a1)
        for (int i = 2; i < 8; ++i)
            alphas[i] = uint8_t(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
    else
    {
        for (int i = 2; i < 6; ++i)
            alphas[i] = uint8_t(((6 - i) * a0 + (i - 1) * a1 + 2) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

// One 4 x 4 block (kind 1 ... 5 for DXT1 ... DXT5) into the 16 pixels of out.
void decodeBlock(const uint8_t* block, int kind, uint8_t (*out)[4])
{
    // DXT1 blocks are colour only; the other kinds put 8 alpha bytes first.
    const uint8_t* colorBlock = kind == 1 ? block : block + 8;
    uint8_t colors[4][4];
    colorTable(colorBlock, kind == 1, colors);
    const uint32_t indices = LoadLE32(colorBlock + 4);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out[i], colors[(indices >> (2 * i)) & 3], 4);
    // Explicit alpha has 4 bits per pixel, one 16-bit word per row. Multiplying by 17 spreads 0
    // ... 15 over exactly 0 ... 255, so 8 becomes 136.
    if (kind == 2 || kind == 3)
        for (int i = 0; i < 16; ++i)
            out[i][3] = uint8_t(((LoadLE16(block + 2 * (i / 4)) >> (4 * (i % 4))) & 15) * 17);
    else if (kind == 4 || kind == 5)
    {
        uint8_t alphas[8];
        alphaTable(block[0], block[1], alphas);
        // Bytes 2 to 7 form one 48-bit little-endian number, sixteen 3-bit indices with pixel 0
        // lowest.
        uint64_t bits = 0;
        for (int b = 7; b >= 2; --b)
            bits = bits << 8 | block[b];
        for (int i = 0; i < 16; ++i)
            out[i][3] = alphas[(bits >> (3 * i)) & 7];
    }
}

struct sMaskShift
{
    uint32_t mask;
    int right, left;
};

// Finds the shifts that bring a channel to the top of a byte: mask 0xF800 gives right 11 and,
// having five bits, left 3.
sMaskShift maskShift(uint32_t mask)
{
    sMaskShift s{mask, 0, 0};
    // An empty mask must leave here, as the search below would never meet a set bit; channel then
    // yields 0 for it.
    if (mask == 0)
        return s;
    while (!((mask >> s.right) & 1))
        ++s.right;
    int bits = 0;
    while (bits < 8 && s.right + bits < 32 && ((mask >> (s.right + bits)) & 1))
        ++bits;
    s.left = 8 - bits;
    return s;
}

uint8_t channel(uint32_t value, const sMaskShift& s)
{
    return uint8_t(((value & s.mask) >> s.right) << s.left);
}
} // namespace

bool CBitmapIO::LoadDDS(CImageData& image, CFile& file)
{
    image.Free();
    uint8_t h[128];
    if (!ReadExact(file, h, 128))
        return false;
    // Not const: the code below sets FLAG_LINEAR_SIZE to mark that size already holds the total
    // byte count.
    uint32_t flags = LoadLE32(h + 8);
    const uint32_t height = LoadLE32(h + 12);
    const uint32_t width = LoadLE32(h + 16);
    uint32_t depth = LoadLE32(h + 24);
    const uint32_t pixelFlags = LoadLE32(h + 80);
    const uint32_t bitsPerPixel = LoadLE32(h + 88);
    if (LoadLE32(h + 4) != 124 || LoadLE32(h + 76) != 32 || height == 0 || width == 0)
        return false;
    // Within the size limits every byte count below fits 64 bits, whatever the depth.
    if (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) || int64_t(width) * height > kMaxPixels)
        return false;
    if (depth == 0)
        depth = 1;

    int kind = 0; // 0 uncompressed, 1 ... 5 DXT1 ... DXT5
    if (pixelFlags & PIXEL_FOURCC)
    {
        if (std::memcmp(h + 84, "DXT", 3) != 0 || h[87] < '1' || h[87] > '5')
            return false;
        // The digit of the code is the kind itself, so "DXT3" gives 3.
        kind = h[87] - '0';
    }
    else if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false; // whole bytes of at most one 32-bit word per pixel
    const bool hasAlpha = (pixelFlags & PIXEL_ALPHA) != 0;
    const int64_t blockBytes = kind == 1 ? 8 : 16;
    // Blocks cover the picture with sides rounded up to whole blocks.
    const int64_t blocksWide = (int64_t(width) + 3) / 4;
    // A height of 5 needs two rows of blocks.
    const int64_t blocksHigh = (int64_t(height) + 3) / 4;
    const int64_t sliceBytes =
        kind ? blocksWide * blocksHigh * blockBytes : int64_t(width) * height * (bitsPerPixel / 8);

    int64_t size = LoadLE32(h + 20);
    // With neither flag set the header's size field is not used and the total is computed from the
    // dimensions.
    if (!(flags & (FLAG_LINEAR_SIZE | FLAG_PITCH)))
    {
        flags |= FLAG_LINEAR_SIZE;
        size = kind ? blocksWide * blocksHigh * ((int64_t(depth) + 3) / 4) * blockBytes
                    : int64_t(width) * height * depth * (bitsPerPixel / 8);
    }
    if (depth > 1)
    {
        // Depth counts only when both volume bits are set. The reset has to come before size is
        // computed, so that a flat picture asks for a single slice.
        if (!((LoadLE32(h + 108) & CAPS_COMPLEX) && (LoadLE32(h + 112) & CAPS2_VOLUME)))
            depth = 1;
        flags |= FLAG_LINEAR_SIZE;
        size = depth * sliceBytes;
    }
    if (!(flags & FLAG_LINEAR_SIZE))
    {
        // Rows of a pitch-only header; its bit count is unchecked for compressed data, so the
        // product saturates (anything that large fails the size test below).
        const int64_t rowBytes = int64_t(width) * bitsPerPixel / 8;
        size = double(depth) * height * double(rowBytes) > 9e18 ? INT64_MAX : int64_t(depth) * height * rowBytes;
    }

    // Compressed data decode every slice, the others only the first: the data must hold them.
    const int64_t slices = kind ? depth : 1;
    // The first test keeps the decoding loops inside data, the second keeps a false header size
    // from allocating more than the file holds. Both run before Allocate.
    if (size < slices * sliceBytes || size > BytesLeft(file) || !image.Allocate(width, height))
        return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!ReadExact(file, data.data(), size))
    {
        image.Free();
        return false;
    }

    uint8_t* out = image.GetPixels();
    if (kind)
    {
        // Every slice is written to the same pixels, so the last one is what remains in the image.
        for (int64_t z = 0; z < slices; ++z)
        {
            const uint8_t* block = data.data() + z * sliceBytes;
            for (int64_t by = 0; by < blocksHigh; ++by)
                for (int64_t bx = 0; bx < blocksWide; ++bx, block += blockBytes)
                {
                    uint8_t pixels[16][4];
                    decodeBlock(block, kind, pixels);
                    for (int i = 0; i < 16; ++i)
                    {
                        const int64_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                        // Blocks on the right and bottom edges may reach past the picture: at
                        // width 5 the second block supplies only column 4.
                        if (x < width && y < height)
                            std::memcpy(out + (y * width + x) * 4, pixels[i], 4);
                    }
                }
        }
        if (kind == 2 || kind == 4)
        {
            // Premultiplied colours back to straight ones; bad data cannot exceed a byte.
            for (int64_t i = 0; i < int64_t(width) * height; ++i)
            {
                uint8_t* p = out + i * 4;
                // Zero alpha would divide by zero; such pixels keep their stored colour.
                if (p[3] == 0)
                    continue;
                for (int ch = 0; ch < 3; ++ch)
                {
                    // Colour 64 at alpha 128 becomes 127; colour 200 at alpha 100 would be 510 and
                    // is clamped.
                    const int c = p[ch] * 255 / p[3];
                    p[ch] = uint8_t(c > 255 ? 255 : c);
                }
            }
        }
        return true;
    }

    const sMaskShift red = maskShift(LoadLE32(h + 92));
    const sMaskShift green = maskShift(LoadLE32(h + 96));
    const sMaskShift blue = maskShift(LoadLE32(h + 100));
    const sMaskShift alpha = maskShift(LoadLE32(h + 104));
    const int pixelBytes = int(bitsPerPixel / 8);
    for (int64_t i = 0; i < int64_t(width) * height; ++i)
    {
        const uint8_t* src = data.data() + i * pixelBytes;
        uint32_t value = 0;
        // Starts from the highest byte, so the pixel is read as little-endian whatever its width.
        for (int b = pixelBytes - 1; b >= 0; --b)
            value = value << 8 | src[b];
        uint8_t* p = out + i * 4;
        p[0] = channel(value, red);
        p[1] = channel(value, green);
        p[2] = channel(value, blue);
        p[3] = 255;
        if (hasAlpha)
        {
            uint8_t a = channel(value, alpha);
            // A left shift of 7 means a one-bit mask, whose 128 has to become 255. For two to four
            // bits the high nibble is copied into the low one, turning 0xF0 into 0xFF.
            if (alpha.left > 6)
                a = a ? 255 : 0;
            else if (alpha.left >= 4)
                a = uint8_t(a | a >> 4);
            p[3] = a;
        }
    }
    return true;
}

} // namespace Engine
