/*
 * Turns BGRA8, BC1 to BC3, ETC1 and PVRTC data into RGBA8 pixels, and half floats into floats. For
 * images, convertImageToRGBA8 is the way in: it checks the arguments, steps through the depth
 * slices and hands each one to the decoder for its kind. The BC and ETC1 decoders finish one block
 * at a time, while PVRTC first unpacks the whole block grid, because a pixel there also depends on
 * neighbouring blocks. Decoded pixels leave through putPixel, and no state survives a call.
 */
#include "engine/horde3d/formats/ImageContainer.h"

#include <algorithm>
#include <cstring>

// Software decoders for devices that lack a compressed format. Each decoder writes whole pixels
// only inside width x height, so partial blocks at the edges are clipped.
namespace Horde3D
{

namespace
{

struct Rgba
{
    uint8_t r, g, b, a;
};

// Repeats the top bits in the freed low bits, so the full range is reached: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248. v must already be masked to 5 bits.
uint8_t expand5(uint32_t v)
{
    return uint8_t((v << 3) | (v >> 2));
}
uint8_t expand6(uint32_t v)
{
    return uint8_t((v << 2) | (v >> 4));
}

Rgba from565(uint16_t c)
{
    return {expand5(c >> 11), expand6((c >> 5) & 63), expand5(c & 31), 255};
}

// Assembled from single bytes, so the source needs no alignment and the result does not depend on
// the byte order of the host.
uint16_t load16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// x and y are tested against the image, not the block, so decoders can emit full blocks: a 5 pixel
// wide image has two block columns, and the second keeps only its first pixel column.
void putPixel(uint8_t* dst, size_t pitch, uint32_t width, uint32_t height, uint32_t x, uint32_t y, Rgba c)
{
    if (x >= width || y >= height)
        return;
    uint8_t* p = dst + size_t(y) * pitch + size_t(x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

// The colour half of a BC block; threeColour allows the BC1 mode with transparent black.
void decodeBcColour(const uint8_t* block, bool allowThreeColour, Rgba out[16])
{
    uint16_t c0 = load16(block), c1 = load16(block + 2);
    Rgba pal[4] = {from565(c0), from565(c1), {}, {}};
    // The order of the two raw 16-bit values selects the mode: c0 > c1 gives blends at one and two
    // thirds, otherwise there is one midpoint and index 3 is transparent black. BC2 and BC3 pass
    // false and so get the four-colour palette whatever the order. Red ends of 255 and 0 give
    // thirds of 170 and 85.
    if (c0 > c1 || !allowThreeColour)
    {
        pal[2] = {uint8_t((2 * pal[0].r + pal[1].r) / 3), uint8_t((2 * pal[0].g + pal[1].g) / 3),
                  uint8_t((2 * pal[0].b + pal[1].b) / 3), 255};
        pal[3] = {uint8_t((pal[0].r + 2 * pal[1].r) / 3), uint8_t((pal[0].g + 2 * pal[1].g) / 3),
                  uint8_t((pal[0].b + 2 * pal[1].b) / 3), 255};
    }
    else
    {
        pal[2] = {uint8_t((pal[0].r + pal[1].r) / 2), uint8_t((pal[0].g + pal[1].g) / 2),
                  uint8_t((pal[0].b + pal[1].b) / 2), 255};
        pal[3] = {0, 0, 0, 0};
    }
    // Two bits per pixel, with pixel 0 in the lowest bits and the pixels running row by row.
    uint32_t bits = load32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = pal[(bits >> (2 * i)) & 3];
}

// src moves on by one block per inner step and is not reset per row, so blocks must be packed
// without gaps, including the partial ones at the right and bottom edges.
void decodeBc(uint8_t* dst, size_t pitch, const uint8_t* src, uint32_t width, uint32_t height, ImageKind kind)
{
    const size_t blockBytes = kind == ImageKind::BC1 ? 8 : 16;
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, src += blockBytes)
        {
            Rgba px[16];
            if (kind == ImageKind::BC1)
            {
                decodeBcColour(src, true, px);
            }
            else
            {
                // The colour half is the second 8 bytes. It sets every alpha to 255, so it has to
                // be decoded before the alpha values below are filled in.
                decodeBcColour(src + 8, false, px);
                if (kind == ImageKind::BC2)
                {
                    // Four alpha bits per pixel, low half of each byte first; times 17 spreads
                    // 0..15 over 0..255.
                    for (int i = 0; i < 16; ++i)
                        px[i].a = uint8_t(((src[i / 2] >> (4 * (i & 1))) & 15) * 17);
                }
                else
                {
                    uint32_t a0 = src[0], a1 = src[1];
                    uint8_t alpha[8] = {uint8_t(a0), uint8_t(a1)};
                    // The order of the end values again selects the mode: a0 > a1 gives six blends
                    // in sevenths, otherwise four in fifths plus fixed 0 and 255. For a0 = 255 and
                    // a1 = 0, alpha[2] is 6 * 255 / 7 = 218; for 0 and 100 it is 100 / 5 = 20.
                    if (a0 > a1)
                        for (uint32_t i = 1; i < 7; ++i)
                            alpha[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
                    else
                    {
                        for (uint32_t i = 1; i < 5; ++i)
                            alpha[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
                        alpha[6] = 0;
                        alpha[7] = 255;
                    }
                    // The 3-bit indices cross byte borders, so all 48 bits are gathered into one
                    // word before they are cut up.
                    uint64_t bits = 0;
                    for (int i = 0; i < 6; ++i)
                        bits |= uint64_t(src[2 + i]) << (8 * i);
                    for (int i = 0; i < 16; ++i)
                        px[i].a = alpha[(bits >> (3 * i)) & 7];
                }
            }
            for (uint32_t i = 0; i < 16; ++i)
                putPixel(dst, pitch, width, height, bx * 4 + i % 4, by * 4 + i / 4, px[i]);
        }
}

// Rows are chosen by a 3-bit table number per half block, columns by the low index bit; the high
// index bit supplies the sign.
const int kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint8_t clampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// Each 4 x 4 block is split into two halves with their own base colour and modifier table. A pixel
// is the base colour of its half plus one modifier added equally to r, g and b.
void decodeEtc1(uint8_t* dst, size_t pitch, const uint8_t* src, uint32_t width, uint32_t height)
{
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, src += 8)
        {
            // The block is a big-endian 64-bit word: colours and flags high, pixel indices low.
            uint32_t hi = uint32_t(src[0]) << 24 | uint32_t(src[1]) << 16 | uint32_t(src[2]) << 8 | src[3];
            uint32_t lo = uint32_t(src[4]) << 24 | uint32_t(src[5]) << 16 | uint32_t(src[6]) << 8 | src[7];
            bool diff = (hi >> 1) & 1;
            bool flip = hi & 1;
            int base[2][3];
            for (int c = 0; c < 3; ++c)
            {
                int shift = 24 - 8 * c; // r at bits 31.., g at 23.., b at 15..
                if (diff)
                {
                    // Differential mode: a 5-bit colour for the first half and a signed 3-bit step
                    // to the second. A raw step of 6 means 6 - 8 = -2, so v = 20 gives v2 = 18.
                    int v = int((hi >> (shift + 3)) & 31);
                    int d = int((hi >> shift) & 7);
                    d = d >= 4 ? d - 8 : d;
                    int v2 = v + d;
                    base[0][c] = (v << 3) | (v >> 2);
                    v2 &= 31; // a valid block keeps the sum in range
                    base[1][c] = (v2 << 3) | (v2 >> 2);
                }
                else
                {
                    // Individual mode: two independent 4-bit colours, where times 17 maps 15 to
                    // 255.
                    int v1 = int((hi >> (shift + 4)) & 15);
                    int v2 = int((hi >> shift) & 15);
                    base[0][c] = v1 * 17;
                    base[1][c] = v2 * 17;
                }
            }
            int table[2] = {int((hi >> 5) & 7), int((hi >> 2) & 7)};
            for (uint32_t x = 0; x < 4; ++x)
                for (uint32_t y = 0; y < 4; ++y)
                {
                    uint32_t i = x * 4 + y; // pixel indices run down the columns
                    // With flip the halves lie one above the other (4 x 2 each), without it side
                    // by side (2 x 4 each).
                    int sub = flip ? (y >= 2) : (x >= 2);
                    uint32_t msb = (lo >> (16 + i)) & 1, lsb = (lo >> i) & 1;
                    // Index msb:lsb picks +small, +large, -small, -large.
                    int mod = kEtcModifiers[table[sub]][lsb] * (msb ? -1 : 1);
                    // The sum can leave the byte range in both directions, for example 255 + 183
                    // or 0 - 183, hence the clamp.
                    Rgba c = {clampByte(base[sub][0] + mod), clampByte(base[sub][1] + mod),
                              clampByte(base[sub][2] + mod), 255};
                    putPixel(dst, pitch, width, height, bx * 4 + x, by * 4 + y, c);
                }
        }
}

// PVRTC: blocks in Morton order; each pixel blends the colours A and B of the four nearest block
// centres bilinearly (with wrap-around) and mixes them by its modulation value (0 to 8).
struct PvrtcBlock
{
    Rgba a, b;
    // Rows are bw entries apart, so 4 bpp blocks fill only the first 16 entries.
    int mod[32];       // modulation per pixel of the block, 0..8 (or -1 to interpolate, 2 bpp)
    bool punch[32];    // punch-through alpha (4 bpp)
    int interpolation; // 2 bpp interpolated modulation: 1 all neighbours, 2 horizontal, 3 vertical
};

// Interleaves the bits of y (even places) and x (odd places) for as many bits as the shorter side
// has, then puts the remaining high bits of the longer side on top. In an 8 x 2 grid, x = 5 and y
// = 1 give 3 from the lowest bits and 5 >> 1 = 2 above them, so 3 | 2 << 2 = 11. Both counts must
// be powers of two, or indices could fall outside the grid.
uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY)
{
    uint32_t minDim = std::min(blocksX, blocksY);
    uint32_t result = 0, bit = 1, out = 1;
    int shift = 0;
    while (bit < minDim)
    {
        if (y & bit)
            result |= out;
        if (x & bit)
            result |= out << 1;
        bit <<= 1;
        out <<= 2;
        ++shift;
    }
    uint32_t rest = (blocksX > blocksY ? x : y) >> shift;
    return result | (rest << (2 * shift));
}

// Bit 15 set means opaque 5:5:4 colour, clear means 3 alpha bits with 4:4:3 colour. Bit 0 is left
// out of the blue value because decodePvrtc uses it as the mode flag. Alpha is doubled before
// widening, so a translucent colour reaches at most 14 * 17 = 238.
Rgba pvrtcColourA(uint32_t c)
{
    if (c & 0x8000)
        return {expand5((c >> 10) & 31), expand5((c >> 5) & 31), expand5(((c >> 1) & 15) << 1 | ((c >> 4) & 1)), 255};
    uint32_t r = (c >> 8) & 15, g = (c >> 4) & 15, b = (c >> 1) & 7, a = (c >> 12) & 7;
    return {uint8_t(r * 17), uint8_t(g * 17), uint8_t((b << 5) | (b << 2) | (b >> 1)), uint8_t((a << 1) * 17)};
}

// Same scheme in the upper half of the word, but with no bit given up to a flag: opaque is 5:5:5,
// translucent is 3 alpha bits with 4:4:4.
Rgba pvrtcColourB(uint32_t c)
{
    if (c & 0x80000000u)
        return {expand5((c >> 26) & 31), expand5((c >> 21) & 31), expand5((c >> 16) & 31), 255};
    uint32_t r = (c >> 24) & 15, g = (c >> 20) & 15, b = (c >> 16) & 15, a = (c >> 28) & 7;
    return {uint8_t(r * 17), uint8_t(g * 17), uint8_t(b * 17), uint8_t((a << 1) * 17)};
}

// Works in two passes: the first unpacks colours and modulation of every block into a row-major
// grid, the second computes pixels, which read up to four blocks for colour and possibly further
// ones for modulation.
void decodePvrtc(uint8_t* dst, size_t pitch, const uint8_t* src, uint32_t width, uint32_t height, bool twoBpp)
{
    const uint32_t bw = twoBpp ? 8 : 4, bh = 4;
    // Storage is at least 2 x 2 blocks (the size formula pads small images the same way).
    const uint32_t blocksX = std::max(2u, (width + bw - 1) / bw), blocksY = std::max(2u, (height + bh - 1) / bh);
    // Morton order needs power-of-two block counts; round up within the padded storage.
    auto pow2 = [](uint32_t v) {
        uint32_t p = 1;
        while (p < v)
            p <<= 1;
        return p;
    };
    // A 6 x 2 block image becomes an 8 x 2 grid. Positions whose Morton index lies beyond the
    // stored data are not read from src; their words stay zero, which decodes to transparent
    // black.
    const uint32_t px = pow2(blocksX), py = pow2(blocksY);
    std::vector<PvrtcBlock> blocks(size_t(px) * py);
    const size_t available =
        imageDataSize(twoBpp ? ImageKind::PVRTC2_RGB : ImageKind::PVRTC4_RGB, width, height, 1) / 8;
    for (uint32_t y = 0; y < py; ++y)
        for (uint32_t x = 0; x < px; ++x)
        {
            PvrtcBlock& blk = blocks[size_t(y) * px + x];
            size_t index = mortonIndex(x, y, px, py);
            uint32_t modBits = 0, colour = 0;
            if (index < available)
            {
                modBits = load32(src + index * 8);
                colour = load32(src + index * 8 + 4);
            }
            blk.a = pvrtcColourA(colour);
            blk.b = pvrtcColourB(colour);
            bool modeFlag = colour & 1;
            blk.interpolation = 0;
            std::fill(std::begin(blk.punch), std::end(blk.punch), false);
            if (!twoBpp)
            {
                // Weights of colour B in eighths. With the mode flag set, values 1 and 2 both mean
                // an even mix, and 2 also forces the pixel's alpha to 0.
                static const int kValues[4] = {0, 3, 5, 8};
                static const int kPunchValues[4] = {0, 4, 4, 8};
                for (int i = 0; i < 16; ++i)
                {
                    uint32_t v = (modBits >> (2 * i)) & 3;
                    blk.mod[i] = modeFlag ? kPunchValues[v] : kValues[v];
                    blk.punch[i] = modeFlag && v == 2;
                }
            }
            else if (!modeFlag)
            {
                for (int i = 0; i < 32; ++i)
                    blk.mod[i] = ((modBits >> i) & 1) ? 8 : 0;
            }
            else
            {
                // Half the pixels (a checkerboard) carry 2-bit values; the rest are interpolated.
                blk.interpolation = 1;
                // Bits 0 and 20 double as flags: bit 0 asks for interpolation along one axis and
                // bit 20 names the axis. They are also the low bits of two pixel values, so after
                // being read each is replaced by a copy of the bit above it, leaving those pixels
                // 0 or 8. The axis has to be read before bit 20 is overwritten.
                if (modBits & 1)
                {
                    blk.interpolation = (modBits & (1u << 20)) ? 3 : 2;
                    if (modBits & (1u << 21))
                        modBits |= 1u << 20;
                    else
                        modBits &= ~(1u << 20);
                }
                if (modBits & 2)
                    modBits |= 1;
                else
                    modBits &= ~1u;
                static const int kValues[4] = {0, 3, 5, 8};
                for (uint32_t yy = 0; yy < 4; ++yy)
                    for (uint32_t xx = 0; xx < 8; ++xx)
                    {
                        // Sixteen pixels take two bits each, which uses up the 32 bits exactly; -1
                        // marks the others for the second pass.
                        if (((xx ^ yy) & 1) == 0)
                        {
                            blk.mod[yy * 8 + xx] = kValues[modBits & 3];
                            modBits >>= 2;
                        }
                        else
                        {
                            blk.mod[yy * 8 + xx] = -1;
                        }
                    }
            }
        }

    const uint32_t texW = px * bw, texH = py * bh;
    // The remainder of a negative number is negative in C++, so the size is added and the
    // remainder taken again: x = -1 in a grid of 8 gives 7.
    auto blockAt = [&](int64_t x, int64_t y) -> const PvrtcBlock& {
        uint32_t bx = uint32_t(((x % int64_t(px)) + px) % px), byy = uint32_t(((y % int64_t(py)) + py) % py);
        return blocks[size_t(byy) * px + bx];
    };
    auto storedMod = [&](int64_t x, int64_t y) {
        x = ((x % int64_t(texW)) + texW) % texW;
        y = ((y % int64_t(texH)) + texH) % texH;
        const PvrtcBlock& b = blockAt(x / bw, y / bh);
        return b.mod[(y % bh) * bw + (x % bw)];
    };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // Block whose centre is up and left of the pixel, and the pixel's offset from it.
            int64_t sx = int64_t(x) - bw / 2, sy = int64_t(y) - bh / 2;
            // sx is never below -bw / 2, so -1 is the correct floor, where plain division would
            // round to 0. For x = 1 and bw = 4, sx is -1, bx0 is -1 and fx is 3, so the right
            // block weighs three times the left one.
            int64_t bx0 = sx >= 0 ? sx / bw : -1, by0 = sy >= 0 ? sy / bh : -1;
            uint32_t fx = uint32_t(sx - bx0 * bw), fy = uint32_t(sy - by0 * bh);
            const PvrtcBlock* p[4] = {&blockAt(bx0, by0), &blockAt(bx0 + 1, by0), &blockAt(bx0, by0 + 1),
                                      &blockAt(bx0 + 1, by0 + 1)};
            // The four weights add up to bw * bh, which is why blend divides by total; adding half
            // of it first rounds to nearest.
            uint32_t w[4] = {(bw - fx) * (bh - fy), fx * (bh - fy), (bw - fx) * fy, fx * fy};
            const uint32_t total = bw * bh;
            auto blend = [&](bool useB, int channel) {
                uint32_t sum = 0;
                for (int i = 0; i < 4; ++i)
                {
                    const Rgba& c = useB ? p[i]->b : p[i]->a;
                    const uint8_t v[4] = {c.r, c.g, c.b, c.a};
                    sum += w[i] * v[channel];
                }
                return int((sum + total / 2) / total);
            };
            // Modulation comes from the block that contains the pixel, unlike the colours, which
            // come from the four nearest centres.
            const PvrtcBlock& own = blockAt(int64_t(x / bw), int64_t(y / bh));
            uint32_t local = (y % bh) * bw + (x % bw);
            int mod = own.mod[local];
            if (mod < 0)
            {
                // Direct neighbours have the opposite checkerboard parity, and block sizes are
                // even, so the pattern continues across block and wrap borders. The values read
                // here are therefore stored ones and not another -1.
                int left = storedMod(int64_t(x) - 1, y), right = storedMod(int64_t(x) + 1, y);
                int up = storedMod(x, int64_t(y) - 1), down = storedMod(x, int64_t(y) + 1);
                if (own.interpolation == 2)
                    mod = (left + right + 1) / 2;
                else if (own.interpolation == 3)
                    mod = (up + down + 1) / 2;
                else
                    mod = (left + right + up + down + 2) / 4;
            }
            uint8_t out[4];
            // Mixes in eighths with rounding: A = 100, B = 200 and mod = 3 give (500 + 600 + 4) /
            // 8 = 138.
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = uint8_t((blend(false, ch) * (8 - mod) + blend(true, ch) * mod + 4) / 8);
            // Only alpha is cleared; the mixed colour stays.
            if (own.punch[local])
                out[3] = 0;
            putPixel(dst, pitch, width, height, x, y, {out[0], out[1], out[2], out[3]});
        }
}

} // namespace

// Returns false for null pointers, zero sizes, a pitch shorter than a row, or a kind without a
// case below; nothing has been written then. The length of src is not passed in, so the caller
// must make sure it holds depth slices of sliceBytes each, and dst must hold depth * height *
// dstPitch bytes.
bool convertImageToRGBA8(uint8_t* dst, size_t dstPitch, const uint8_t* src, uint32_t width, uint32_t height,
                         uint32_t depth, ImageKind kind)
{
    if (dst == nullptr || src == nullptr || width == 0 || height == 0 || depth == 0 || dstPitch < size_t(width) * 4)
        return false;
    const size_t sliceBytes = imageDataSize(kind, width, height, 1);
    for (uint32_t z = 0; z < depth; ++z)
    {
        uint8_t* out = dst + size_t(z) * height * dstPitch;
        const uint8_t* in = src + size_t(z) * sliceBytes;
        switch (kind)
        {
        case ImageKind::BGRA8:
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                {
                    const uint8_t* s = in + (size_t(y) * width + x) * 4;
                    putPixel(out, dstPitch, width, height, x, y, {s[2], s[1], s[0], s[3]});
                }
            break;
        case ImageKind::BC1:
        case ImageKind::BC2:
        case ImageKind::BC3:
            decodeBc(out, dstPitch, in, width, height, kind);
            break;
        case ImageKind::ETC1:
            decodeEtc1(out, dstPitch, in, width, height);
            break;
        case ImageKind::PVRTC2_RGB:
        case ImageKind::PVRTC2_RGBA:
        case ImageKind::PVRTC4_RGB:
        case ImageKind::PVRTC4_RGBA:
            decodePvrtc(out, dstPitch, in, width, height,
                        kind == ImageKind::PVRTC2_RGB || kind == ImageKind::PVRTC2_RGBA);
            break;
        default:
            return false;
        }
    }
    return true;
}

// Reads count little-endian 16-bit values; src may be unaligned. Sign, exponent and mantissa are
// moved to their places in the 32-bit format.
void convertHalfToFloat(float* dst, const uint8_t* src, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t h = uint32_t(src[2 * i]) | uint32_t(src[2 * i + 1]) << 8;
        const uint32_t sign = (h & 0x8000u) << 16;
        const uint32_t exponent = (h >> 10) & 0x1Fu;
        const uint32_t mantissa = h & 0x3FFu;
        uint32_t bits;
        // For normal numbers the exponent bias changes from 15 to 127, hence + 112, and the
        // mantissa grows from 10 to 23 bits, hence << 13. 0x3C00 has exponent 15, which becomes
        // 127 and yields 1.0.
        if (exponent == 0x1F)
            bits = sign | 0x7F800000u | (mantissa << 13); // infinity or NaN
        else if (exponent != 0)
            bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
        else if (mantissa == 0)
            bits = sign; // signed zero
        else
        {
            // Subnormal half: exactly mantissa * 2^-24.
            const float value = float(mantissa) * (1.0f / 16777216.0f);
            // The product is a normal float with its own exponent, so its bits are taken over
            // whole and only the sign is added.
            std::memcpy(&bits, &value, 4);
            bits |= sign;
        }
        std::memcpy(&dst[i], &bits, 4);
    }
}

} // namespace Horde3D
