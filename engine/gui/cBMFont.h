#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cGuiResource.h"

#include <cstdint>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace Tesk
{

// A bitmap font read from a BMFont XML description (".fnt"): one page image holding the glyphs and a
// table of where each glyph lies and how far the pen moves, with kerning pairs. A font named N may
// have an icon companion, the bitmap font N + "x" (root "font_extra"), whose glyphs (the coin 0x01
// and corn 0x02 of the game's texts) and page are merged into the bottom-right corner of the main
// page when the main font loads; the main page must leave that corner empty.
//
// Positions are GUI units: the file's metrics are divided by the content scale (2 for a font read
// from a "_2x" file, set by the loader before load). Resource type 3; main thread only.
class cBMFont : public cFont
{
public:
    // One glyph: page rectangle in pixels (y down from the page's top row), quad offsets and
    // advance in GUI units (y offset from the line box's bottom up to the quad's bottom), and the
    // range of kerning entries whose first character it is (-1 when none).
    struct sGlyph
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t xOffset = 0;
        int32_t yOffset = 0;
        int32_t xAdvance = 0;
        int32_t firstKerning = -1;
        int32_t lastKerning = -1;
    };
    struct sKerning
    {
        int16_t second = 0;
        int16_t amount = 0;
    };

    static constexpr int32_t kIndexSize = 65536;

    explicit cBMFont(const char* name);

    // Reads the XML description; see cBMFont.cpp. False for a loaded font ("resoure already loaded"),
    // for no data, and for text that is not XML ("canot parse %s (not a valid xml)").
    bool load(const void* data, size_t size) override;
    // Back to the empty, unloaded font; the content scale stays.
    bool unload() override;

    int32_t getTextWidth(const char* text, size_t length) const override;
    int32_t getLineHeight() const override { return mLineHeight; }
    int32_t getRowSpacing() const override { return mRowSpacing; }
    int32_t getCharsFittingWidth(const char* text, int32_t width) const override;
    void drawText(cGuiRenderer* renderer, const char* text) override;
    void buildQuads(const char* text, sGuiFontVertex* vertices, uint32_t capacity) const override;
    cImage* getTexture() const override { return mPage.get(); }

    // Merges a loaded companion's glyphs and page into this font; silently nothing unless both pages
    // are loaded RGBA8 with kept pixels and this page is at least as large as the companion's.
    void mergeExtraFont(const cBMFont* companion);

    // 2 for a font read from a "_2x" file; set before load.
    void setContentScale(int32_t scale) { mContentScale = scale; }
    int32_t getContentScale() const { return mContentScale; }
    int32_t getBase() const { return mBase; }
    int32_t getExtraSpacingX() const { return mExtraSpacingX; }
    // The glyph of a character id, or null.
    const sGlyph* findGlyph(int32_t id) const;
    const std::vector<sGlyph>& getGlyphs() const { return mGlyphs; }
    const std::vector<sKerning>& getKernings() const { return mKernings; }
    // The kerning towards `next` after the glyph; 0 without an entry.
    int32_t getKerning(const sGlyph* glyph, uint8_t next) const;

private:
    void loadMain(const pugi::xml_node& root);
    void loadExtra(const pugi::xml_node& root);
    // The glyphs of the root's "chars"; a companion's rectangles are in logical units.
    void readChars(const pugi::xml_node& root, bool companion);
    void readKernings(const pugi::xml_node& root);
    // Advance of a byte: its glyph's, or the base for a byte without one.
    int32_t advanceOf(uint8_t byte, const sGlyph** glyph) const;

    int32_t mLineHeight = 0;
    int32_t mBase = 0;
    int32_t mExtraSpacingX = 0;
    std::vector<int32_t> mIndex;
    std::vector<sGlyph> mGlyphs;
    std::vector<sKerning> mKernings;
    int32_t mRowSpacing = 0;
    cSmartPtr<cImage> mPage;
    int32_t mContentScale = 1;
};

} // namespace Tesk
