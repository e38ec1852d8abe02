/*
 * Turns a text with inline colour codes into wrapped, aligned and coloured quads in three stages.
 * parseColorCodes splits the source into the bytes to show and one colour for each, layoutLines
 * cuts those bytes into lines and sets the content size, and rebuildVertices places the quads.
 * Setters do their parsing and layout at once and leave the last stage to draw through mDirty.
 * Byte positions tie the stages together: byte k has colour k and vertices 4k to 4k + 3, so line
 * ends and spaces take up quads too.
 */
#include "engine/gui/cMultiLabel.h"

#include "engine/gui/cGuiFontSupport.h"
#include "engine/gui/cGuiRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tesk
{

// draw hands mVertices over as raw memory, so the sizes must add up: 8 bytes of position, 4 of
// colour, 8 of texture coordinates.
static_assert(sizeof(cMultiLabel::sVertex) == 20, "the renderer reads 20-byte vertices: 2D position, RGBA8, uv");

sClassInfo* cMultiLabel::sClass = nullptr;

void cMultiLabel::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cMultiLabel", "cWidget", &cMultiLabel::newInstance);
    std::vector<cProperty*>& p = sClass->properties;
    p.push_back(
        new cProperty_string("LocalizedText", 0, "", &cMultiLabel::getLocalizedText, &cMultiLabel::setLocalizedText));
    p.push_back(new cProperty_float("MaxWidth", 0, "", &cMultiLabel::getMaxWidth, &cMultiLabel::setMaxWidth));
    p.push_back(new cProperty_string("FontFilename", 0, "Group:Appearance;Desc:FontFile", &cMultiLabel::getFontFilename,
                                     &cMultiLabel::setFontFilename));
    p.push_back(new cProperty_bool("MaxWidthIsContentWidth", 0, "", &cMultiLabel::getMaxWidthIsContentWidth,
                                   &cMultiLabel::setMaxWidthIsContentWidth));
}

namespace
{

float validWidth(float width)
{
    return width > 0.0f ? width : 0.0f;
}

uint8_t toByte(float value)
{
    return uint8_t(std::floor(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

cMultiLabel::cMultiLabel()
{
    setAnchorPoint({0.5f, 0.5f});
    setActive(false);
}

cMultiLabel::cMultiLabel(const sGuiText& text, const char* fontFile, float maxWidth)
    : cMultiLabel(text, loadNamedFont(fontFile), maxWidth)
{}

cMultiLabel::cMultiLabel(const sGuiText& text, cFont* font, float maxWidth) : cMultiLabel()
{
    mSource = text.getText();
    mFont = font;
    mMaxWidth = validWidth(maxWidth);
    // Parsing comes first because layoutLines reads the mDisplay it fills.
    parseColorCodes();
    layoutLines();
}

cMultiLabel::~cMultiLabel() = default;

cFont* cMultiLabel::activeFont() const
{
    return mFont ? mFont.get() : getDefaultFont();
}

void cMultiLabel::setLocalizedText(const char* text)
{
    mSource = text ? text : "";
    mDirty = true;
    parseColorCodes();
    layoutLines();
}

void cMultiLabel::setText(const sGuiText& text)
{
    setLocalizedText(text.getText());
}

void cMultiLabel::setMaxWidth(float width)
{
    mMaxWidth = validWidth(width);
    mDirty = true;
    layoutLines();
}

void cMultiLabel::setFontFilename(const char* name)
{
    setFont(loadNamedFont(name));
}

std::string cMultiLabel::getFontFilename() const
{
    return mFont ? mFont->getName() : std::string();
}

void cMultiLabel::setFont(cFont* font)
{
    mFont = font;
    mDirty = true;
    layoutLines();
}

void cMultiLabel::setMaxWidthIsContentWidth(bool on)
{
    if (on == mMaxWidthIsContentWidth)
        return;
    // mDirty is left alone: lines are aligned within mMaxWidth either way, so the vertices do not
    // move.
    mMaxWidthIsContentWidth = on;
    layoutLines();
}

void cMultiLabel::setMaxLines(uint32_t count)
{
    mMaxLines = count;
    mDirty = true;
    layoutLines();
}

void cMultiLabel::setAlignment(int32_t alignment)
{
    mAlignment = alignment;
    mDirty = true;
    layoutLines();
}

// A code changes the colour of the bytes after it and is not copied, so "a#FF0000b" gives "ab", in
// the base colour and red. mDisplay and mColors grow together and stay equal in length. The
// widget's colour and opacity are remembered so that draw can tell when the base colour used here
// is out of date.
void cMultiLabel::parseColorCodes()
{
    mParsedColor = getColor();
    mParsedOpacity = getOpacity();
    mDisplay.clear();
    mColors.clear();
    const sColor base{toByte(mParsedColor.r), toByte(mParsedColor.g), toByte(mParsedColor.b), toByte(mParsedOpacity)};
    sColor current = base;
    const std::string& s = mSource;
    const size_t n = s.size();
    size_t j = 0;
    while (j < n)
    {
        if (s[j] == '#')
        {
            // "##" leaves one "#" to be examined: a code after it acts, other text shows it.
            if (j + 1 < n && s[j + 1] == '#')
                ++j;
            if (n - j >= 5 && s.compare(j + 1, 4, "BASE") == 0)
            {
                current = base;
                j += 5;
                continue;
            }
            if (n - j >= 7)
            {
                int digits[6];
                bool hex = true;
                // Stops at the first byte that is no digit; the "#" is then shown as plain text.
                for (int d = 0; d < 6 && hex; ++d)
                    hex = (digits[d] = hexDigit(s[j + 1 + size_t(d)])) >= 0;
                if (hex)
                {
                    // A code sets red, green and blue, while alpha stays that of the widget's
                    // opacity. The digits "80" give 8 * 16 + 0 = 128.
                    current = {uint8_t(digits[0] * 16 + digits[1]), uint8_t(digits[2] * 16 + digits[3]),
                               uint8_t(digits[4] * 16 + digits[5]), base.a};
                    j += 7;
                    continue;
                }
            }
        }
        mDisplay.push_back(s[j]);
        mColors.push_back(current);
        ++j;
    }
}

// Fills each line greedily. If every byte measures 10 and the maximum is 40, "aa bb" reaches 50 at
// its last byte and falls back to the break before "bb": the first line is "aa " with 3 bytes and
// width 20, the second "bb" with 2 bytes and width 20.
void cMultiLabel::layoutLines()
{
    mLineLengths.clear();
    mLineWidths.clear();
    mLaidOutChars = 0;
    cFont* font = activeFont();
    // Recorded before the early return, so that draw does not lay out again every frame while
    // there is no font.
    mLaidOutWith = font;
    if (!font || mDisplay.empty())
    {
        setContentSize({0.0f, 0.0f});
        return;
    }
    const char* text = mDisplay.c_str();
    const size_t total = mDisplay.size();
    size_t start = 0;
    while (start < total && (mMaxLines == 0 || mLineLengths.size() < mMaxLines))
    {
        // One line from start: it may break before a byte that follows spaces (the spaces stay on
        // this line), else before the byte that first overflows; it keeps at least one byte.
        size_t breakAt = 0;
        float breakWidth = 0.0f;
        float width = 0.0f;
        bool seenSpace = false;
        bool seenNewline = false;
        size_t length = 0;
        float lineWidth = 0.0f;
        for (size_t n = 0;; ++n)
        {
            if (start + n >= total)
            {
                length = n;
                lineWidth = width;
                break;
            }
            const char c = text[start + n];
            // A "\r" right after a line end stays on the same line, any other byte starts the next
            // one. So "a\n\nb" gives the lines "a\n", "\n" and "b".
            if (seenNewline && c != '\r')
            {
                length = n;
                lineWidth = width;
                break;
            }
            if (c == '\n' || c == '\r')
            {
                seenNewline = true;
                continue;
            }
            if (c == ' ')
            {
                seenSpace = true;
                continue;
            }
            if (seenSpace)
            {
                breakAt = n;
                breakWidth = width;
            }
            // Measured from the start of the line, which brings in the spaces between words but
            // leaves trailing ones out of the width. The n > 0 test below accepts a first byte
            // wider than the maximum; without it the line would have length 0 and the outer loop
            // would not advance.
            const float measured = float(font->getTextWidth(text + start, n + 1));
            if (measured > mMaxWidth && n > 0)
            {
                length = breakAt > 0 ? breakAt : n;
                lineWidth = breakAt > 0 ? breakWidth : width;
                break;
            }
            width = measured;
            seenSpace = false;
        }
        mLineLengths.push_back(int32_t(length));
        mLineWidths.push_back(lineWidth);
        mLaidOutChars += uint32_t(length);
        start += length;
    }
    const size_t lines = mLineLengths.size();
    // At least one line exists here, since the text is not empty and a limit of 0 means none, so
    // the maximum is valid and lines - 1 cannot wrap.
    const float widest = *std::max_element(mLineWidths.begin(), mLineWidths.end());
    const float contentWidth = mMaxWidthIsContentWidth ? mMaxWidth : widest;
    const float contentHeight =
        float(lines) * float(font->getLineHeight()) + float(lines - 1) * float(font->getRowSpacing());
    setContentSize({std::floor(contentWidth / 2.0f) * 2.0f, std::floor(contentHeight / 2.0f) * 2.0f});
}

void cMultiLabel::rebuildVertices(cFont* font)
{
    const size_t count = size_t(mLaidOutChars) * 4;
    mVertices.assign(count, sVertex());
    mQuads.assign(count, sGuiFontVertex());
    const float h = float(font->getLineHeight() + font->getRowSpacing());
    // The first line starts highest: three lines with h = 24 sit at 48, 24 and 0.
    float y = h * float(mLineLengths.size() - 1);
    size_t k = 0;
    for (size_t i = 0; i < mLineLengths.size(); ++i)
    {
        float x = 0.0f;
        // A line of width 35 in a maximum of 100 starts at trunc(32.5) = 32. A line wider than the
        // maximum gets a negative offset.
        if (mAlignment == kAlignCenter)
            x = std::trunc((mMaxWidth - mLineWidths[i]) / 2.0f);
        else if (mAlignment == kAlignRight)
            x = std::trunc(mMaxWidth - mLineWidths[i]);
        const size_t length = size_t(mLineLengths[i]);
        // Each line is built as a text of its own from x = 0. The vertex count has to end it,
        // because mDisplay runs on into the next line.
        font->buildQuads(mDisplay.c_str() + k, mQuads.data() + k * 4, uint32_t(length * 4));
        for (size_t v = k * 4; v < (k + length) * 4; ++v)
        {
            const sGuiFontVertex& q = mQuads[v];
            mVertices[v] = {x + q.x, y + q.y, mColors[v / 4], q.u, q.v};
        }
        k += length;
        y -= h;
    }
    mDirty = false;
}

void cMultiLabel::draw(cGuiRenderer* renderer)
{
    cFont* font = activeFont();
    // Other metrics can move the line breaks, so this comes before mLaidOutChars is tested.
    if (font != mLaidOutWith.get())
    {
        mDirty = true;
        layoutLines();
    }
    if (!font || !font->getTexture() || mLaidOutChars == 0 || mVisibleCharLimit == 0)
        return;
    // A new base colour leaves mDisplay as it was, so the lines stay valid and only the vertices
    // are rebuilt.
    if (!(getColor() == mParsedColor) || getOpacity() != mParsedOpacity)
    {
        parseColorCodes();
        mDirty = true;
    }
    // The renderer counts vertices in an int.
    if (mLaidOutChars > uint32_t(std::numeric_limits<int>::max() / 4))
        return;
    if (mDirty)
        rebuildVertices(font);
    // Revealing text only changes how many finished vertices are sent: a limit of 5 draws 20.
    const uint32_t shown = std::min(mVisibleCharLimit, mLaidOutChars);
    renderer->setMaterial(getMaterial(), false);
    renderer->bindTexture(0, font->getTexture());
    renderer->setColor(1.0f, 1.0f, 1.0f, getOpacity());
    renderer->draw(eGuiPrimitive::Quads, mVertices.data(), int(shown * 4),
                   eGuiVertexFormat::Position2D | eGuiVertexFormat::Color | eGuiVertexFormat::TexCoord0);
}

} // namespace Tesk
