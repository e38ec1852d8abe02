#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// A colour with straight (not premultiplied) alpha, each channel 0..1.
struct sRgba
{
    float r = 0, g = 0, b = 0, a = 0;
};

sRgba rgbaFromHex(uint32_t rrggbb, float alpha = 1.0f);
// Lighter (amount > 0, towards white) or darker (amount < 0, towards black), alpha kept.
sRgba shade(sRgba c, float amount);
sRgba mix(sRgba a, sRgba b, float t);

// An axis-aligned rectangle of pixels: x, y of its top-left corner, width and height.
struct sRect
{
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// An RGBA picture, top row first as image files store it; pixel (0, 0) is the top-left one.
class cCanvas
{
public:
    cCanvas() = default;
    cCanvas(int width, int height);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
    sRgba& at(int x, int y) { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }
    const sRgba& at(int x, int y) const { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }

    // Source-over blending of c, its alpha scaled by coverage; pixels outside are ignored.
    void blend(int x, int y, sRgba c, float coverage = 1.0f);
    // Draws `layer` over this canvas with its top-left pixel at (dx, dy), scaled by opacity.
    void composite(const cCanvas& layer, int dx, int dy, float opacity = 1.0f);
    void fill(sRgba c);

    // Bytes of 8-bit RGBA, rounded, top row first.
    std::vector<uint8_t> toRgba8() const;
    static cCanvas fromRgba8(const uint8_t* pixels, int width, int height);

private:
    int mWidth = 0, mHeight = 0;
    std::vector<sRgba> mPixels;
};

// PNG (RGBA) or JPEG (RGB over black, quality 0..100); false when the file cannot be written.
bool writePng(const cCanvas& canvas, const std::string& path);
bool writeJpeg(const cCanvas& canvas, const std::string& path, int quality);

} // namespace tools
