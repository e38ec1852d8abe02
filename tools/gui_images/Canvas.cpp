/*
 * Holds pictures as floating-point colours with straight alpha and turns them into bytes only at
 * the end. composite sends each visible pixel of a layer through blend, which does the clipping
 * and the source-over arithmetic. Both writers start from toRgba8, so PNG and JPEG share the same
 * rounding.
 */
#include "tools/gui_images/Canvas.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace tools
{

sRgba rgbaFromHex(uint32_t rrggbb, float alpha)
{
    return {float((rrggbb >> 16) & 0xFF) / 255.0f, float((rrggbb >> 8) & 0xFF) / 255.0f, float(rrggbb & 0xFF) / 255.0f,
            alpha};
}

// Moves each channel by a share of its distance to white or black: 0.2 becomes 0.4 with amount
// 0.25 and 0.15 with -0.25. Amounts beyond -1 to 1 leave the channel range, as nothing is clamped
// here.
sRgba shade(sRgba c, float amount)
{
    if (amount >= 0)
        return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
    const float k = 1 + amount;
    return {c.r * k, c.g * k, c.b * k, c.a};
}

sRgba mix(sRgba a, sRgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Negative sizes become 0 before the cast to size_t, which would turn them into huge counts.
// mPixels uses both members, so it must stay declared after them.
cCanvas::cCanvas(int width, int height)
    : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)), mPixels(size_t(mWidth) * size_t(mHeight))
{}

void cCanvas::blend(int x, int y, sRgba c, float coverage)
{
    if (!inside(x, y))
        return;
    const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (sa <= 0)
        return;
    sRgba& d = at(x, y);
    const float da = d.a * (1 - sa);
    // Never 0, since sa is above 0 here, so the divisions hold. Half-opaque red over opaque black
    // gives sa 0.5, da 0.5, a 1 and a red of 0.5.
    const float a = sa + da;
    d.r = (c.r * sa + d.r * da) / a;
    d.g = (c.g * sa + d.g * da) / a;
    d.b = (c.b * sa + d.b * da) / a;
    d.a = a;
}

void cCanvas::composite(const cCanvas& layer, int dx, int dy, float opacity)
{
    // The loop runs in layer coordinates, cut to the overlap: dx = -3 starts at layer column 3,
    // and a layer 20 wide at dx = 10 on a canvas 16 wide ends before column 6.
    const int x0 = std::max(0, -dx), y0 = std::max(0, -dy);
    const int x1 = std::min(layer.mWidth, mWidth - dx), y1 = std::min(layer.mHeight, mHeight - dy);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const sRgba& s = layer.at(x, y);
            if (s.a > 0)
                blend(x + dx, y + dy, s, opacity);
        }
}

void cCanvas::fill(sRgba c)
{
    std::fill(mPixels.begin(), mPixels.end(), c);
}

std::vector<uint8_t> cCanvas::toRgba8() const
{
    std::vector<uint8_t> bytes(mPixels.size() * 4);
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < mPixels.size(); ++i)
    {
        const sRgba& p = mPixels[i];
        // Fully transparent pixels carry no colour, so the files compress and compare the same.
        if (byte(p.a) == 0)
            continue;
        bytes[i * 4 + 0] = byte(p.r);
        bytes[i * 4 + 1] = byte(p.g);
        bytes[i * 4 + 2] = byte(p.b);
        bytes[i * 4 + 3] = byte(p.a);
    }
    return bytes;
}

cCanvas cCanvas::fromRgba8(const uint8_t* pixels, int width, int height)
{
    cCanvas c(width, height);
    for (size_t i = 0; i < c.mPixels.size(); ++i)
        c.mPixels[i] = {float(pixels[i * 4]) / 255.0f, float(pixels[i * 4 + 1]) / 255.0f,
                        float(pixels[i * 4 + 2]) / 255.0f, float(pixels[i * 4 + 3]) / 255.0f};
    return c;
}

bool writePng(const cCanvas& canvas, const std::string& path)
{
    const std::vector<uint8_t> bytes = canvas.toRgba8();
    return stbi_write_png(path.c_str(), canvas.width(), canvas.height(), 4, bytes.data(), canvas.width() * 4) != 0;
}

bool writeJpeg(const cCanvas& canvas, const std::string& path, int quality)
{
    std::vector<uint8_t> rgb(size_t(canvas.width()) * size_t(canvas.height()) * 3);
    const std::vector<uint8_t> rgba = canvas.toRgba8();
    // Multiplying by alpha is the same as laying the picture over black: 200 at alpha 128 becomes
    // 25600 / 255 = 100.
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + size_t(k)] = uint8_t(rgba[i * 4 + size_t(k)] * rgba[i * 4 + 3] / 255);
    return stbi_write_jpg(path.c_str(), canvas.width(), canvas.height(), 3, rgb.data(), quality) != 0;
}

} // namespace tools
