#pragma once

#include <cstdint>

namespace cocos2d
{

// A text drawn with a system font into a 32-bit RGBA bitmap in memory, for the GUI's system-text
// label. Layout: rows from the top down, no padding (a row is width * 4 bytes), bytes red, green,
// blue, alpha with colour premultiplied by alpha; untouched pixels are (0, 0, 0, 0).
// Main thread only.
class CCImage
{
public:
    // Horizontal alignment of each line (low four bits of the alignment code).
    enum : uint8_t
    {
        kAlignLeft = 0x01,
        kAlignRight = 0x02,
        kAlignCenter = 0x03,
    };
    // Vertical placement inside a taller requested height (high four bits).
    enum : uint8_t
    {
        kAlignTop = 0x10,
        kAlignBottom = 0x20,
        kAlignMiddle = 0x30,
    };

    CCImage() = default;
    virtual ~CCImage();
    CCImage(const CCImage&) = delete;
    CCImage& operator=(const CCImage&) = delete;

    // Draws `text` (UTF-8; "\n" breaks lines, long lines wrap at words inside the requested width)
    // with the font named by the last path component of `fontName` without its extension, or the bold
    // system font when there is no such font, at `fontSize` pixels, in colour (red, green, blue), each
    // 0..1. A requested width or height of 0 fits the text; a larger one gives a larger bitmap, a
    // smaller one never clips. The alignment code is vertical placement | horizontal alignment
    // (0x33 centres both ways). Replaces any earlier bitmap of this image.
    // False, with no bitmap, for a null text, no usable font, or a bitmap wider or higher than 65535.
    bool initWithString(const char* text, unsigned int width, unsigned int height, uint8_t alignment,
                        const char* fontName, int fontSize, float red, float green, float blue);

    virtual unsigned short getWidth() const { return mWidth; }
    virtual unsigned short getHeight() const { return mHeight; }
    virtual int getBitsPerComponent() const { return mBitsPerComponent; }

    // width * height * 4 bytes, owned by the image; null before a successful call.
    const uint8_t* getData() const { return mData; }
    bool hasAlpha() const { return mHasAlpha; }
    bool isPremultipliedAlpha() const { return mPremultiplied; }

private:
    void freeData();

    unsigned short mWidth = 0;
    unsigned short mHeight = 0;
    int mBitsPerComponent = 0;
    uint8_t* mData = nullptr;
    bool mHasAlpha = false;
    bool mPremultiplied = false;
};

} // namespace cocos2d
