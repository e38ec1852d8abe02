#include "engine/platform/text/CCImage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace cocos2d
{

namespace
{

// The system fonts of this platform: the DejaVu family.
const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const kBoldSystemFont = "DejaVuSans-Bold";
// A bitmap side is an unsigned 16-bit field.
constexpr long kMaxSide = 65535;

// Decodes UTF-8; malformed bytes become U+FFFD instead of being skipped, so nothing vanishes silently.
std::vector<char32_t> decodeUtf8(const char* text)
{
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        unsigned char c = *p;
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1f) : extra == 2 ? (c & 0x0f) : (c & 0x07);
        int i = 1;
        for (; extra > 0 && i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                break;
            code = (code << 6) | (p[i] & 0x3f);
        }
        if (extra < 0 || i <= extra || code > 0x10ffff)
        {
            out.push_back(0xfffd);
            ++p;
            continue;
        }
        out.push_back(code);
        p += extra + 1;
    }
    return out;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The font's file: its name is the last path component of `fontName` without the extension; empty
// when there is no such font.
std::string namedFontPath(const char* fontName)
{
    std::string name = fontName ? fontName : "";
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (!name.empty())
    {
        std::string path = std::string(kFontFolder) + name + ".ttf";
        if (fileExists(path))
            return path;
    }
    return std::string();
}

// One laid-out line: its characters and width in 26.6 fixed point.
struct sLine
{
    std::vector<char32_t> text;
    long width = 0;
};

class cFace
{
public:
    ~cFace() { close(); }

    // A failed open leaves the face closed, so another font can be tried.
    bool open(const std::string& path, int size)
    {
        close();
        if (path.empty() || size <= 0 || FT_Init_FreeType(&mLibrary) != 0)
            return false;
        if (FT_New_Face(mLibrary, path.c_str(), 0, &mFace) != 0)
            return false;
        return FT_Set_Pixel_Sizes(mFace, 0, FT_UInt(size)) == 0;
    }

    void close()
    {
        if (mFace)
            FT_Done_Face(mFace);
        if (mLibrary)
            FT_Done_FreeType(mLibrary);
        mFace = nullptr;
        mLibrary = nullptr;
        mAdvances.clear();
    }

    FT_Face get() const { return mFace; }
    long lineHeight() const { return (mFace->size->metrics.height + 63) >> 6; }
    long ascender() const { return (mFace->size->metrics.ascender + 63) >> 6; }

    // Kerning between `previous` (0 for none) and `c`, in 26.6.
    long kerning(char32_t previous, char32_t c) const
    {
        if (!previous || !FT_HAS_KERNING(mFace))
            return 0;
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(mFace, FT_Get_Char_Index(mFace, previous), FT_Get_Char_Index(mFace, c), FT_KERNING_DEFAULT,
                           &delta) != 0)
            return 0;
        return delta.x;
    }

    // Loads the glyph of `c` into the face's slot.
    bool load(char32_t c) const { return FT_Load_Char(mFace, c, FT_LOAD_DEFAULT) == 0; }

    // Advance of `c` in 26.6; measured once per character.
    long advance(char32_t c)
    {
        auto found = mAdvances.find(c);
        if (found != mAdvances.end())
            return found->second;
        long a = load(c) ? mFace->glyph->advance.x : 0;
        mAdvances.emplace(c, a);
        return a;
    }

    long width(const std::vector<char32_t>& text, size_t from, size_t to)
    {
        long w = 0;
        for (size_t i = from; i < to; ++i)
            w += kerning(i > from ? text[i - 1] : 0, text[i]) + advance(text[i]);
        return w;
    }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    std::unordered_map<char32_t, long> mAdvances;
};

// Breaks one "\n"-free piece into lines no wider than maxWidth (26.6) at spaces; a word wider than
// the whole width is broken between characters. An empty piece is one empty line.
void wrapPiece(cFace& face, const std::vector<char32_t>& piece, long maxWidth, std::vector<sLine>& lines)
{
    size_t start = 0;
    const size_t end = piece.size();
    do
    {
        // Take words while they fit.
        size_t lineEnd = start;
        size_t scan = start;
        while (scan < end)
        {
            size_t wordEnd = scan;
            while (wordEnd < end && piece[wordEnd] == U' ')
                ++wordEnd;
            while (wordEnd < end && piece[wordEnd] != U' ')
                ++wordEnd;
            if (lineEnd > start && face.width(piece, start, wordEnd) > maxWidth)
                break;
            if (lineEnd == start && face.width(piece, start, wordEnd) > maxWidth)
            {
                // A single over-long word: as many characters as fit, at least one.
                size_t cut = start + 1;
                while (cut < wordEnd && face.width(piece, start, cut + 1) <= maxWidth)
                    ++cut;
                lineEnd = cut;
                break;
            }
            lineEnd = scan = wordEnd;
        }
        size_t trimmed = lineEnd;
        while (trimmed > start && piece[trimmed - 1] == U' ')
            --trimmed;
        sLine line;
        line.text.assign(piece.begin() + long(start), piece.begin() + long(trimmed));
        line.width = face.width(line.text, 0, line.text.size());
        lines.push_back(std::move(line));
        start = lineEnd;
        while (start < end && piece[start] == U' ')
            ++start; // the break swallows the spaces at it
    } while (start < end);
}

// Draws the glyph just loaded into `face` with its pen at (x, baseline), blending "over".
void drawGlyph(FT_GlyphSlot slot, long x, long baseline, uint8_t* data, long width, long height, const float rgb[3])
{
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned int row = 0; row < bitmap.rows; ++row)
    {
        long y = baseline - slot->bitmap_top + long(row);
        if (y < 0 || y >= height)
            continue;
        const unsigned char* src = bitmap.buffer + long(row) * bitmap.pitch;
        for (unsigned int col = 0; col < bitmap.width; ++col)
        {
            long px = x + slot->bitmap_left + long(col);
            if (px < 0 || px >= width || src[col] == 0)
                continue;
            float a = src[col] / 255.0f;
            uint8_t* dst = data + (y * width + px) * 4;
            for (int c = 0; c < 3; ++c)
                dst[c] = uint8_t(std::lround(rgb[c] * a * 255.0f + dst[c] * (1.0f - a)));
            dst[3] = uint8_t(std::lround(a * 255.0f + dst[3] * (1.0f - a)));
        }
    }
}

} // namespace

CCImage::~CCImage()
{
    freeData();
}

void CCImage::freeData()
{
    std::free(mData);
    mData = nullptr;
    mWidth = mHeight = 0;
    mBitsPerComponent = 0;
    mHasAlpha = mPremultiplied = false;
}

bool CCImage::initWithString(const char* text, unsigned int width, unsigned int height, uint8_t alignment,
                             const char* fontName, int fontSize, float red, float green, float blue)
{
    // A second call replaces the first bitmap instead of leaking it.
    freeData();
    if (!text)
        return false;
    // A font that is missing or will not load gives way to the bold system font.
    cFace face;
    if (!face.open(namedFontPath(fontName), fontSize) &&
        !face.open(std::string(kFontFolder) + kBoldSystemFont + ".ttf", fontSize))
        return false;

    // Measure: pieces split at "\n", each wrapped inside the requested width (0 = no limit).
    const long maxWidth = width ? long(width) * 64 : long(INT_MAX) * 64;
    std::vector<char32_t> all = decodeUtf8(text);
    std::vector<sLine> lines;
    size_t pieceStart = 0;
    for (size_t i = 0; i <= all.size(); ++i)
    {
        if (i == all.size() || all[i] == U'\n')
        {
            std::vector<char32_t> piece(all.begin() + long(pieceStart), all.begin() + long(i));
            wrapPiece(face, piece, maxWidth, lines);
            pieceStart = i + 1;
        }
    }
    long textWidth = 0;
    for (const sLine& line : lines)
        textWidth = std::max(textWidth, (line.width + 63) >> 6);
    const long lineHeight = face.lineHeight();
    const long textHeight = lineHeight * long(lines.size());

    const long bitmapWidth = long(width) > textWidth ? long(width) : textWidth;
    const long bitmapHeight = long(height) > textHeight ? long(height) : textHeight;
    if (bitmapWidth > kMaxSide || bitmapHeight > kMaxSide)
        return false;

    uint8_t* data = nullptr;
    const size_t bytes = size_t(bitmapWidth) * size_t(bitmapHeight) * 4;
    if (bytes)
    {
        data = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!data)
            return false;
    }

    long offset = 0;
    const int vertical = alignment >> 4;
    if (textHeight < long(height) && vertical != 1)
        offset = vertical == 3 ? (long(height) - textHeight) / 2 : long(height) - textHeight;

    const float rgb[3] = {std::clamp(red, 0.0f, 1.0f), std::clamp(green, 0.0f, 1.0f), std::clamp(blue, 0.0f, 1.0f)};
    const int horizontal = alignment & 0x0f;
    const long ascender = face.ascender();
    for (size_t i = 0; i < lines.size() && data; ++i)
    {
        const sLine& line = lines[i];
        long lineWidth = (line.width + 63) >> 6;
        long x = horizontal == 2 ? bitmapWidth - lineWidth : horizontal == 3 ? (bitmapWidth - lineWidth) / 2 : 0;
        long pen = x * 64;
        long baseline = offset + long(i) * lineHeight + ascender;
        for (size_t c = 0; c < line.text.size(); ++c)
        {
            pen += face.kerning(c ? line.text[c - 1] : 0, line.text[c]);
            long advance = face.advance(line.text[c]);
            if (face.load(line.text[c]) && FT_Render_Glyph(face.get()->glyph, FT_RENDER_MODE_NORMAL) == 0)
                drawGlyph(face.get()->glyph, (pen + 32) >> 6, baseline, data, bitmapWidth, bitmapHeight, rgb);
            pen += advance;
        }
    }

    mWidth = static_cast<unsigned short>(bitmapWidth);
    mHeight = static_cast<unsigned short>(bitmapHeight);
    mBitsPerComponent = 8;
    mData = data;
    mHasAlpha = true;
    mPremultiplied = true;
    return true;
}

} // namespace cocos2d
