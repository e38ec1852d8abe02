#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"

#include <cstdint>

namespace Tesk
{

// A pixel font drawn as strips of glyphs in one PNG image, the glyphs separated by lines of a
// separator colour (the colour of the image's top-left pixel), with a text file (".fixfnt") whose
// bytes list the characters in the order of the glyphs. Nothing stores coordinates: load scans the
// image's pixels. The image is the file's sibling of the same base name with the extension ".png".
//
// Rows of glyphs are all one height (measured in the first glyph column of the top line) and follow
// each other with one separator line between them; inside a row, glyphs are runs of columns whose
// top pixel is not the separator. Positions are image pixels: no content scale. The image is sampled
// nearest so glyphs stay sharp when scaled. Resource type 2; main thread only.
class cFixFont : public cFont
{
public:
    struct sGlyph
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    explicit cFixFont(const char* name);

    // Scans the image for the characters of the file. False for a loaded font ("resoure already
    // loaded"), for no data ("resource file not found:%s"), for an image without pixels and for one
    // whose top line is all separator ("fixfont, invalid image:%s"). An image with fewer glyphs than
    // the file has characters, or a glyph running into the right edge, is reported ("Image %s with
    // font is corrupt near character %c"): the scan ends there and never reads outside the image;
    // the characters after it have no glyph.
    bool load(const void* data, size_t size) override;
    // Unloads the image and lets it go; the glyph records stay until the next load.
    bool unload() override;

    // A byte without a glyph counts as wide as the space (byte 32).
    int32_t getTextWidth(const char* text, size_t length) const override;
    int32_t getLineHeight() const override { return mGlyphHeight; }
    int32_t getRowSpacing() const override { return 0; }
    int32_t getCharsFittingWidth(const char* text, int32_t width) const override;
    void drawText(cGuiRenderer* renderer, const char* text) override;
    void buildQuads(const char* text, sGuiFontVertex* vertices, uint32_t capacity) const override;
    cImage* getTexture() const override { return mImage.get(); }

    // Bytes whose summed widths stay within the width, walking to the NUL.
    virtual int32_t getCharsFittingWidthBySum(const char* text, int32_t width) const;

    const sGlyph& getGlyph(uint8_t byte) const { return mGlyphs[byte]; }

private:
    int32_t widthOf(uint8_t byte) const;
    // Scans the image's pixels for the file's characters; false when nothing can be read.
    bool scan(const uint8_t* characters, size_t count);

    sGlyph mGlyphs[256];
    int32_t mGlyphHeight = 0;
    cSmartPtr<cImage> mImage;
};

} // namespace Tesk
