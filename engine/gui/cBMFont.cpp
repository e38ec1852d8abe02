/*
 * Parses a BMFont XML description into glyph and kerning tables plus one page image, then measures
 * text and builds textured quads from them. The root element picks the path: a main font reads
 * metrics, page, glyphs and kernings in that order and then merges its companion, while a
 * companion reads its image first, because the image's scale governs its glyphs. Lookups go from a
 * character id through mIndex to a slot in mGlyphs, and from the glyph's kerning range into
 * mKernings. Text is taken byte by byte, so glyphs with ids above 255 are stored but not reached
 * by measuring or quad building.
 */
#include "engine/gui/cBMFont.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiFontSupport.h"
#include "engine/gui/cGuiManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace Tesk
{

namespace
{

// A missing node or attribute reads as 0, because pugixml's null handles are harmless to query.
// Callers therefore treat 0 as "not given".
int32_t readInt(const pugi::xml_node& node, const char* attribute)
{
    return node.attribute(attribute).as_int(0);
}

// The number of `name` children, stopping at `limit`: a "count" from the file never sizes an
// allocation beyond the elements that are really there.
size_t countChildren(const pugi::xml_node& node, const char* name, int32_t limit)
{
    size_t n = 0;
    for (pugi::xml_node child = node.child(name); child && int64_t(n) < limit; child = child.next_sibling(name))
        ++n;
    return n;
}

// Integer division by the content scale; 0 when the scale is not positive.
int32_t divideByScale(int64_t value, int32_t scale)
{
    // The division truncates toward zero: 7 at scale 2 gives 3, and -7 gives -3.
    return scale > 0 ? saturateInt32(value / scale) : 0;
}

} // namespace

// The index gets its full size here and keeps it for the font's life, with -1 for an id without a
// glyph. findGlyph relies on that size and checks only the id's range.
cBMFont::cBMFont(const char* name) : cFont(name, eGuiResourceType::BitmapFont), mIndex(kIndexSize, -1) {}

bool cBMFont::load(const void* data, size_t size)
{
    if (isLoaded())
    {
        logMessage(kLogError, "resoure already loaded");
        return false;
    }
    if (!data || size == 0)
        return false;
    // The document must outlive loadMain and loadExtra: the nodes and attribute strings they use
    // point into it.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(data, size);
    if (!parsed || !document.document_element())
    {
        logMessage(kLogWarning, "canot parse %s (not a valid xml)", getName().c_str());
        return false;
    }
    const pugi::xml_node root = document.document_element();
    // Nothing in the font has changed before this point, so a failed parse leaves it empty and
    // unloaded, and load may be tried again.
    if (std::strcmp(root.name(), "font") == 0)
        loadMain(root);
    else if (std::strcmp(root.name(), "font_extra") == 0)
        loadExtra(root);
    // Any other document loads as an empty font.
    setLoaded(true);
    return true;
}

void cBMFont::loadMain(const pugi::xml_node& root)
{
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;

    // The companion is asked for first: whether it is usable decides whether the page keeps its
    // pixels for the merge.
    cSmartPtr<cBMFont> companion;
    // The cast gives null when the resource is not a bitmap font, which then counts as having no
    // companion. The smart pointer keeps the companion alive until the merge at the end.
    if (gui)
        companion =
            dynamic_cast<cBMFont*>(gui->loadResource(eGuiResourceType::BitmapFont, (getName() + "x").c_str(), false));
    const bool companionValid = companion && companion->getTexture() &&
                                companion->getTexture()->getTextureHeight() != 0 && !companion->mGlyphs.empty();

    // The line height has to be known before readChars, which measures the glyphs' vertical
    // offsets from it.
    const pugi::xml_node common = root.child("common");
    mLineHeight = divideByScale(readInt(common, "lineHeight"), mContentScale);
    mBase = divideByScale(readInt(common, "base"), mContentScale);
    if (readInt(common, "pages") != 1 && readInt(common, "packed") != 0)
        logMessage(kLogError, "Unsupported BMFont");

    const char* pageFile = root.child("pages").child("page").attribute("file").as_string();
    if (*pageFile)
        mPage = fetchFontImage(getName(), fontSiblingPath(getName(), pageFile), companionValid);

    // Kernings come after the glyphs, since they are attached through mIndex, and before the
    // merge, which may point an id at a companion glyph instead.
    readChars(root, false);
    readKernings(root);

    if (companionValid)
        mergeExtraFont(companion.get());
}

// Reads a companion. No kernings are read, so its glyphs keep the empty range -1 and can be copied
// into another font without referring to that font's kerning table.
void cBMFont::loadExtra(const pugi::xml_node& root)
{
    if (pugi::xml_attribute spacing = root.attribute("extraSpacingX"))
        mExtraSpacingX = spacing.as_int(0);
    const char* imageFile = root.child("image").attribute("file").as_string();
    if (*imageFile)
    {
        // The pixels are kept because mergeExtraFont copies them. The image's scale replaces the
        // content scale before the row spacing and the glyphs are read, as both are computed with
        // it; without an image the earlier scale stays.
        mPage = fetchFontImage(getName(), fontSiblingPath(getName(), imageFile), true);
        if (mPage)
            mContentScale = mPage->getScale();
    }
    mRowSpacing = divideByScale(readInt(root.child("common"), "rowSpacing"), mContentScale);
    readChars(root, true);
}

// Fills mGlyphs in file order and points mIndex at the slots. If an id occurs twice, the later
// element wins, because it overwrites the index entry.
void cBMFont::readChars(const pugi::xml_node& root, bool companion)
{
    const pugi::xml_node chars = root.child("chars");
    const int32_t count = readInt(chars, "count");
    if (count <= 0)
        return;
    // The smaller of the declared count and the real number of elements decides: count 500 with 96
    // elements gives 96 slots, count 10 gives 10 and the rest is ignored.
    mGlyphs.assign(countChildren(chars, "char", count), sGlyph());
    const int64_t scale = mContentScale;
    size_t i = 0;
    for (pugi::xml_node c = chars.child("char"); c && i < mGlyphs.size(); c = c.next_sibling("char"), ++i)
    {
        const int32_t id = readInt(c, "id");
        // A skipped id still uses up its slot, which stays a default glyph that no index entry
        // points to. Slot numbers thus keep matching element positions.
        if (id >= kIndexSize)
        {
            if (!companion)
                logMessage(kLogWarning, "Invalid char id:%d in %s", id, getName().c_str());
            continue;
        }
        if (id < 0)
            continue;
        mIndex[size_t(id)] = int32_t(i);
        sGlyph& g = mGlyphs[i];
        // Held in 64 bits so that the sums and products below cannot overflow before they are
        // saturated.
        const int64_t height = readInt(c, "height");
        const int64_t yOffset = readInt(c, "yoffset");
        if (companion)
        {
            // The companion's rectangles are logical units; its offsets are GUI units already.
            g.x = saturateInt32(scale * readInt(c, "x"));
            g.y = saturateInt32(scale * readInt(c, "y"));
            g.width = saturateInt32(scale * readInt(c, "width"));
            g.height = saturateInt32(scale * height);
            g.xOffset = readInt(c, "xoffset");
            g.xAdvance = readInt(c, "xadvance");
            g.yOffset = saturateInt32(-(scale * height + scale * yOffset));
        }
        else
        {
            // The rectangle stays in page pixels while offsets and advance are divided. With scale
            // 2, a file line height of 40, yoffset 6 and height 24, yOffset becomes 20 - 30 / 2 =
            // 5: the quad's bottom lies 5 units above the line's bottom.
            g.x = readInt(c, "x");
            g.y = readInt(c, "y");
            g.width = readInt(c, "width");
            g.height = int32_t(height);
            g.xOffset = divideByScale(readInt(c, "xoffset"), mContentScale);
            g.xAdvance = divideByScale(readInt(c, "xadvance"), mContentScale);
            // The file's offset runs down from the line's top; ours runs up from the line's bottom.
            g.yOffset = saturateInt32(int64_t(mLineHeight) - divideByScale(yOffset + height, mContentScale));
        }
    }
}

// Sorts the pairs by first character so that the entries of one glyph are contiguous and a first
// and last position describe them. Firsts 65, 86, 65 become 65, 65, 86: glyph 65 gets the range 0
// to 1 and glyph 86 the range 2 to 2.
void cBMFont::readKernings(const pugi::xml_node& root)
{
    const pugi::xml_node kernings = root.child("kernings");
    const int32_t count = readInt(kernings, "count");
    if (count <= 0)
        return;
    struct sPair
    {
        int32_t first;
        sKerning entry;
    };
    std::vector<sPair> pairs;
    pairs.reserve(countChildren(kernings, "kerning", count));
    // Stopping at the reserved capacity means push_back never reallocates.
    for (pugi::xml_node k = kernings.child("kerning"); k && pairs.size() < pairs.capacity();
         k = k.next_sibling("kerning"))
        pairs.push_back({readInt(k, "first"), {int16_t(readInt(k, "second")), int16_t(readInt(k, "amount"))}});
    // Stable: of two pairs with the same characters the one written first is the one that applies,
    // the same on every run.
    std::stable_sort(pairs.begin(), pairs.end(), [](const sPair& a, const sPair& b) { return a.first < b.first; });
    mKernings.reserve(pairs.size());
    for (const sPair& pair : pairs)
    {
        const int32_t j = int32_t(mKernings.size());
        // The entry is stored even when its first character has no glyph. It then belongs to no
        // range and is never looked at.
        mKernings.push_back(pair.entry);
        if (pair.first < 0 || pair.first >= kIndexSize || mIndex[size_t(pair.first)] < 0)
            continue;
        sGlyph& g = mGlyphs[size_t(mIndex[size_t(pair.first)])];
        // The first entry of a run sets the start; each further one only moves the end.
        if (g.firstKerning == -1 || g.firstKerning > j)
            g.firstKerning = j;
        g.lastKerning = j;
    }
}

bool cBMFont::unload()
{
    mLineHeight = mBase = mExtraSpacingX = mRowSpacing = 0;
    // Refilled rather than cleared, because lookups index it without checking its size.
    std::fill(mIndex.begin(), mIndex.end(), -1);
    mGlyphs.clear();
    mGlyphs.shrink_to_fit();
    mKernings.clear();
    mKernings.shrink_to_fit();
    mPage.reset();
    setLoaded(false);
    return true;
}

void cBMFont::mergeExtraFont(const cBMFont* companion)
{
    // These checks all come before the first change, so a refused merge leaves the font as it was.
    if (!companion || !companion->isLoaded() || companion->mGlyphs.empty())
        return;
    cImage* page = mPage.get();
    const cImage* icons = companion->mPage.get();
    // The copy below works on raw rows of 4 bytes per pixel, so both images need their pixels in
    // memory and the same format.
    auto usable = [](const cImage* image) {
        return image && image->getTextureWidth() != 0 && image->getPixels() &&
               image->getFormat() == cImage::kFormatRGBA8;
    };
    if (!usable(page) || !usable(icons) || page->getTextureWidth() < icons->getTextureWidth() ||
        page->getTextureHeight() < icons->getTextureHeight())
        return;

    // A main font does not read a row spacing of its own; without a merge it stays 0.
    mRowSpacing = companion->mRowSpacing;
    const int32_t first = int32_t(mGlyphs.size());
    // Companion slots are shifted by the number of glyphs already present: with 100 glyphs,
    // companion slot 2 becomes 102. An id found in both fonts now leads to the companion's glyph.
    for (int32_t id = 0; id < kIndexSize; ++id)
        if (companion->mIndex[size_t(id)] != -1)
            mIndex[size_t(id)] = first + companion->mIndex[size_t(id)];
    mGlyphs.insert(mGlyphs.end(), companion->mGlyphs.begin(), companion->mGlyphs.end());

    // The icon page goes into the main page's bottom-right corner (rows counted from the top).
    const int32_t iconScale = companion->mContentScale;
    // The logical size times the scale gives pixels, limited to the texture. A 32 unit wide icon
    // image at scale 2 takes 64 pixels, so on a 512 pixel page x0 is 448 and an icon at x 10 moves
    // to 458.
    const int32_t iconWidth = std::min(iconScale * icons->getWidth(), icons->getTextureWidth());
    const int32_t iconHeight = std::min(iconScale * icons->getHeight(), icons->getTextureHeight());
    const int32_t x0 = page->getTextureWidth() - iconWidth;
    const int32_t y0 = page->getTextureHeight() - iconHeight;
    for (size_t i = size_t(first); i < mGlyphs.size(); ++i)
    {
        mGlyphs[i].x = saturateInt32(int64_t(mGlyphs[i].x) + x0);
        mGlyphs[i].y = saturateInt32(int64_t(mGlyphs[i].y) + y0);
    }
    // The extra spacing goes to the merged icons as well as the font's own glyphs. It adds to the
    // stored advance, so a second merge would widen the text again.
    for (sGlyph& g : mGlyphs)
        g.xAdvance = saturateInt32(int64_t(g.xAdvance) + companion->mExtraSpacingX);

    uint8_t* to = page->editPixels();
    const uint8_t* from = icons->getPixels();
    const size_t toStride = size_t(page->getTextureWidth()) * 4;
    const size_t fromStride = size_t(icons->getTextureWidth()) * 4;
    // memmove: a companion may name the main page itself as its image.
    for (int32_t r = 0; r < iconHeight; ++r)
        std::memmove(to + size_t(y0 + r) * toStride + size_t(x0) * 4, from + size_t(r) * fromStride,
                     size_t(iconWidth) * 4);
    page->updateFromPixels();
}

// The pointer refers into mGlyphs, so it is valid only until a load, merge or unload changes that
// vector.
const cBMFont::sGlyph* cBMFont::findGlyph(int32_t id) const
{
    if (id < 0 || id >= kIndexSize || mIndex[size_t(id)] < 0)
        return nullptr;
    return &mGlyphs[size_t(mIndex[size_t(id)])];
}

int32_t cBMFont::getKerning(const sGlyph* glyph, uint8_t next) const
{
    if (!glyph || glyph->firstKerning < 0)
        return 0;
    // A linear search within the glyph's own range; the first match wins, which the stable sort
    // makes the one written first in the file.
    for (int32_t j = glyph->firstKerning; j <= glyph->lastKerning; ++j)
        if (mKernings[size_t(j)].second == int16_t(next))
            return mKernings[size_t(j)].amount;
    return 0;
}

// Measuring, fitting and quad building all take their advances from here, so they agree on bytes
// without a glyph.
int32_t cBMFont::advanceOf(uint8_t byte, const sGlyph** glyph) const
{
    *glyph = findGlyph(byte);
    return *glyph ? (*glyph)->xAdvance : mBase;
}

// The length alone ends the loop, so a NUL inside it is measured like any other byte. Advances of
// 10 and 12 with a kerning of -1 between them give 21. The sum is kept in 64 bits and saturated at
// the end.
int32_t cBMFont::getTextWidth(const char* text, size_t length) const
{
    if (!text)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int64_t width = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const sGlyph* glyph = nullptr;
        width += advanceOf(bytes[i], &glyph);
        // Kerning only between the measured bytes: the caller's buffer may end right after them.
        if (i + 1 < length)
            width += getKerning(glyph, bytes[i + 1]);
    }
    return saturateInt32(width);
}

int32_t cBMFont::getCharsFittingWidth(const char* text, int32_t width) const
{
    // No kerning here: the pen's advances alone.
    return countFittingBytes(text, width, [this](uint8_t byte) {
        const sGlyph* glyph = nullptr;
        return advanceOf(byte, &glyph);
    });
}

// Writes four vertices per byte, at the byte's own position in the array. Slots of bytes without a
// glyph, and those past the end of the text, keep the default vertices from the fill, so a caller
// can draw the whole array without knowing how many glyphs were found.
void cBMFont::buildQuads(const char* text, sGuiFontVertex* vertices, uint32_t capacity) const
{
    if (!vertices)
        return;
    std::fill(vertices, vertices + capacity, sGuiFontVertex());
    const cImage* page = mPage.get();
    if (!text || !page || page->getTextureWidth() <= 0 || page->getTextureHeight() <= 0)
        return;
    // Turns the glyph's pixel size into GUI units: 24 pixels at content scale 2 make a quad 12
    // units high.
    const float s = mContentScale > 0 ? 1.0f / float(mContentScale) : 0.0f;
    const float k = float(page->getScale()) / float(page->getTextureWidth());
    const float l = float(page->getScale()) / float(page->getTextureHeight());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    float pen = 0.0f;
    // Dividing the capacity by 4 makes sure a whole quad fits; a remainder of one to three
    // vertices is left at the default.
    for (uint32_t i = 0; i < capacity / 4 && bytes[i]; ++i)
    {
        const sGlyph* g = nullptr;
        const int32_t advance = advanceOf(bytes[i], &g);
        if (!g)
        {
            // The pen still moves by the base, as in getTextWidth, and the quad stays at its
            // default vertices.
            pen += float(advance);
            continue;
        }
        const float left = pen + float(g->xOffset);
        const float bottom = float(g->yOffset);
        const float right = left + float(g->width) * s;
        const float top = bottom + float(g->height) * s;
        const float uLeft = float(g->x) * k;
        const float uRight = float(int64_t(g->x) + g->width) * k;
        // Page rows count downward while quad positions count upward, so the top edge gets the
        // smaller v and the bottom edge the larger.
        const float vTop = float(g->y) * l;
        const float vBottom = float(int64_t(g->y) + g->height) * l;
        sGuiFontVertex* q = vertices + size_t(i) * 4;
        q[0] = {left, bottom, uLeft, vBottom};
        q[1] = {right, bottom, uRight, vBottom};
        q[2] = {left, top, uLeft, vTop};
        q[3] = {right, top, uRight, vTop};
        // The byte after this one is inside the text: at worst its NUL.
        pen += float(advance + getKerning(g, bytes[i + 1]));
    }
}

void cBMFont::drawText(cGuiRenderer* renderer, const char* text)
{
    drawFontText(*this, renderer, text);
}

} // namespace Tesk
