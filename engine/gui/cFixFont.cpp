/*
 * Finds the glyphs of a bitmap font by scanning its image for separator pixels, then measures text
 * and builds quads from the rectangles found. load fetches the image and hands the file's bytes to
 * scan, which fills one record for each listed byte value; measuring and quad building only read
 * those records. All widths go through widthOf, so measured text and the pen in buildQuads advance
 * alike.
 */
#include "engine/gui/cFixFont.h"

#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"
#include "engine/gui/cGuiFontSupport.h"

#include <algorithm>
#include <cstring>

namespace Tesk
{

cFixFont::cFixFont(const char* name) : cFont(name, eGuiResourceType::FixedFont) {}

bool cFixFont::load(const void* data, size_t size)
{
    if (isLoaded())
    {
        logMessage(kLogError, "resoure already loaded");
        return false;
    }
    if (!data || size == 0)
    {
        logMessage(kLogWarning, "resource file not found:%s", getName().c_str());
        return false;
    }
    // An image still held is used again; after unload or a failed scan there is none, and it is
    // fetched anew.
    if (!mImage)
    {
        std::string base;
        splitPath(getName(), nullptr, &base, nullptr);
        mImage = fetchFontImage(getName(), fontSiblingPath(getName(), base + ".png"), true);
        if (mImage)
            mImage->setFilter(0, 0);
    }
    if (!scan(static_cast<const uint8_t*>(data), size))
    {
        mImage.reset();
        return false;
    }
    setLoaded(true);
    return true;
}

bool cFixFont::scan(const uint8_t* characters, size_t count)
{
    const uint8_t* pixels = mImage ? mImage->getPixels() : nullptr;
    const int32_t W = mImage ? mImage->getTextureWidth() : 0;
    const int32_t H = mImage ? std::min(mImage->getHeight(), mImage->getTextureHeight()) : 0;
    const int32_t topWidth = mImage ? std::min(mImage->getWidth(), W) : 0;
    // Reads a whole 4-byte pixel, so a colour that differs from the separator only in alpha counts
    // as glyph. Rows are W pixels apart, the texture width, which may exceed the image width;
    // memcpy avoids an unaligned read.
    auto at = [&](int32_t x, int32_t y) {
        uint32_t value;
        std::memcpy(&value, pixels + (size_t(y) * size_t(W) + size_t(x)) * 4, 4);
        return value;
    };
    if (!pixels || W <= 0 || H <= 0)
    {
        logMessage(kLogWarning, "fixfont, invalid image:%s", getName().c_str());
        return false;
    }
    const uint32_t separator = at(0, 0);
    int32_t first = 0;
    while (first < topWidth && at(first, 0) == separator)
        ++first;
    if (first >= topWidth)
    {
        logMessage(kLogWarning, "fixfont, invalid image:%s", getName().c_str());
        return false;
    }
    // Counted down the first glyph column until the separator. With glyph pixels in rows 0 to 9
    // and the separator in row 10 the height is 10, and the next row of glyphs starts at y = 11.
    mGlyphHeight = 0;
    while (mGlyphHeight < H && at(first, mGlyphHeight) != separator)
        ++mGlyphHeight;

    // unload keeps the old records, so without this a character dropped from the file would keep
    // its former rectangle.
    std::fill(std::begin(mGlyphs), std::end(mGlyphs), sGlyph());
    const std::string& name = getName();
    int32_t x = 0;
    int32_t y = 0;
    // Each byte of the file takes the next glyph, line breaks included; a byte listed twice keeps
    // the later one.
    for (size_t c = 0; c < count; ++c)
    {
        const uint8_t b = characters[c];
        // To the next glyph's first column, row by row; past the last row the image has no glyph
        // for this character, and none for the ones after it.
        do
        {
            // The step comes before the test because x rests on a separator: column 0 at first,
            // later the column that ended the last glyph. A glyph in columns 1 to 5 leaves x at 6,
            // and the search goes on at 7. After a wrap, column 0 itself is tested.
            if (++x >= W)
            {
                x = 0;
                y += mGlyphHeight + 1;
                if (y >= H)
                {
                    logMessage(kLogWarning, "Image %s with font is corrupt near character %c", name.c_str(), b);
                    // Still a success: the font loads with the glyphs found so far, and the
                    // remaining characters measure as wide as a space.
                    return true;
                }
            }
        } while (at(x, y) == separator);
        int32_t width = 0;
        while (x + width < W && at(x + width, y) != separator)
            ++width;
        // A glyph that runs into the right edge ends there.
        if (x + width >= W)
            logMessage(kLogWarning, "Image %s with font is corrupt near character %c", name.c_str(), b);
        mGlyphs[b] = {x, y, width, mGlyphHeight};
        x += width;
    }
    return true;
}

bool cFixFont::unload()
{
    // The glyph records and height stay, so text can still be measured afterwards, while
    // buildQuads gives only cleared vertices because it needs the image.
    if (mImage)
        mImage->unload();
    mImage.reset();
    setLoaded(false);
    return true;
}

int32_t cFixFont::widthOf(uint8_t byte) const
{
    // If the space has no glyph either, the result is 0.
    return mGlyphs[byte].width != 0 ? mGlyphs[byte].width : mGlyphs[uint8_t(' ')].width;
}

int32_t cFixFont::getTextWidth(const char* text, size_t length) const
{
    if (!text)
        return 0;
    // Summed in 64 bits so that a very long text is clamped at the end instead of overflowing on
    // the way.
    int64_t width = 0;
    for (size_t i = 0; i < length; ++i)
        width += widthOf(uint8_t(text[i]));
    return saturateInt32(width);
}

int32_t cFixFont::getCharsFittingWidth(const char* text, int32_t width) const
{
    return getCharsFittingWidthBySum(text, width);
}

int32_t cFixFont::getCharsFittingWidthBySum(const char* text, int32_t width) const
{
    return countFittingBytes(text, width, [this](uint8_t byte) { return widthOf(byte); });
}

void cFixFont::buildQuads(const char* text, sGuiFontVertex* vertices, uint32_t capacity) const
{
    if (!vertices)
        return;
    // Clears the whole buffer first, so vertices behind the end of a short text hold default
    // values and not those of an earlier text.
    std::fill(vertices, vertices + capacity, sGuiFontVertex());
    const cImage* image = mImage.get();
    if (!text || !image || image->getTextureWidth() <= 0 || image->getTextureHeight() <= 0)
        return;
    const float W = float(image->getTextureWidth());
    const float H = float(image->getTextureHeight());
    const float y0 = float(getRowSpacing() / 2);
    float pen = 0.0f;
    // Four vertices make a glyph and only whole quads are written: a capacity of 10 gives two
    // glyphs and leaves two cleared vertices. Text beyond that is cut off.
    for (uint32_t i = 0; i < capacity / 4 && text[i]; ++i)
    {
        const sGlyph& g = mGlyphs[uint8_t(text[i])];
        const float w = float(g.width);
        const float h = float(g.height);
        const float uLeft = float(g.x) / W;
        const float uRight = float(g.x + g.width) / W;
        const float vTop = float(g.y) / H;
        const float vBottom = float(g.y + g.height) / H;
        sGuiFontVertex* q = vertices + size_t(i) * 4;
        // Image rows count downwards while y grows upwards, so the lower two vertices take the
        // glyph's bottom row.
        q[0] = {pen, y0, uLeft, vBottom};
        q[1] = {pen + w, y0, uRight, vBottom};
        q[2] = {pen, y0 + h, uLeft, vTop};
        q[3] = {pen + w, y0 + h, uRight, vTop};
        // A byte without a glyph has a quad of no area but still moves the pen by the width of a
        // space.
        pen += float(widthOf(uint8_t(text[i])));
    }
}

void cFixFont::drawText(cGuiRenderer* renderer, const char* text)
{
    drawFontText(*this, renderer, text);
}

} // namespace Tesk
