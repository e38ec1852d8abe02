/*
 * Draws short texts with CCImage and checks size, colour, alignment, wrapping, font choice and
 * failures on the pixels themselves. Many expected values come from a second drawing with the same
 * font, so few checks depend on exact font metrics. The draw helper supplies default arguments,
 * inkIn finds the box around the visible pixels, and rows copies whole pixel rows for byte
 * comparison. The DejaVu fonts must be installed in the folder that CCImage reads.
 */
#include "engine/platform/text/CCImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using cocos2d::CCImage;

namespace
{

constexpr uint8_t kCentred = 0x33;

// Where the ink (alpha > 0) lies in an image, in pixels; empty when there is none.
struct Ink
{
    // The limits start reversed, so the first ink pixel replaces all four through min and max.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < 0; }
    double centreX() const { return (left + right) / 2.0; }
};

// Looks at rows fromRow up to but not including toRow, which must lie inside the image. The result
// is in coordinates of the whole image, not of the band.
Ink inkIn(const CCImage& image, int fromRow, int toRow)
{
    Ink ink;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getData()[(size_t(y) * image.getWidth() + size_t(x)) * 4 + 3] > 0)
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}
Ink inkIn(const CCImage& image)
{
    return inkIn(image, 0, image.getHeight());
}

// The range must lie inside the image. Rows have no padding, so two results can only match when
// the images are equally wide.
std::vector<uint8_t> rows(const CCImage& image, int from, int count)
{
    const uint8_t* start = image.getData() + size_t(from) * image.getWidth() * 4;
    return std::vector<uint8_t>(start, start + size_t(count) * image.getWidth() * 4);
}

// The defaults fit the bitmap to the text and, with an empty font name, use the bold system font.
bool draw(CCImage& image, const char* text, unsigned width = 0, unsigned height = 0, uint8_t align = kCentred,
          const char* font = "", int size = 20, float r = 1.0f, float g = 1.0f, float b = 1.0f)
{
    return image.initWithString(text, width, height, align, font, size, r, g, b);
}

TEST(TextImage, KnownStringHasItsSizeAndPremultipliedInk)
{
    CCImage line;
    ASSERT_TRUE(draw(line, "Hello", 0, 0, kCentred, "", 20, 1.0f, 0.5f, 0.0f));
    EXPECT_EQ(line.getBitsPerComponent(), 8);
    EXPECT_TRUE(line.hasAlpha());
    EXPECT_TRUE(line.isPremultipliedAlpha());
    // Bold 20 px "Hello": about 3 em wide, one line of the font high.
    EXPECT_GE(line.getWidth(), 50);
    EXPECT_LE(line.getWidth(), 70);
    EXPECT_GE(line.getHeight(), 20);
    EXPECT_LE(line.getHeight(), 28);

    Ink ink = inkIn(line);
    ASSERT_FALSE(ink.empty());
    // A glyph may keep a little empty space beside its strokes, so the ink need not touch the
    // edge.
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right, line.getWidth() - 3);
    int solid = 0;
    for (size_t i = 0; i < size_t(line.getWidth()) * line.getHeight(); ++i)
    {
        const uint8_t* p = line.getData() + i * 4;
        // Colour (1, 0.5, 0) premultiplied by the pixel's alpha; empty pixels all zero.
        EXPECT_NEAR(p[0], p[3], 1);
        // At alpha 255 the green value 127.5 is rounded to 128, hence the tolerance of one; blue
        // has factor 0 and stays exactly 0.
        EXPECT_NEAR(p[1], p[3] / 2.0, 1);
        EXPECT_EQ(p[2], 0);
        solid += p[3] == 255;
    }
    EXPECT_GT(solid, 100) << "bold strokes are fully covered";
}

TEST(TextImage, LinesStackAndAlign)
{
    CCImage shortLine, longLine, both, left, right;
    ASSERT_TRUE(draw(shortLine, "ab"));
    ASSERT_TRUE(draw(longLine, "a much longer line"));
    ASSERT_TRUE(draw(both, "ab\na much longer line"));
    ASSERT_TRUE(draw(left, "ab\na much longer line", 0, 0, 0x31));
    ASSERT_TRUE(draw(right, "ab\na much longer line", 0, 0, 0x32));

    // With no height requested, a single line's bitmap is exactly one line high, which gives the
    // unit for the checks below.
    const int lineHeight = shortLine.getHeight();
    EXPECT_EQ(longLine.getHeight(), lineHeight);
    EXPECT_EQ(both.getWidth(), longLine.getWidth());
    EXPECT_EQ(both.getHeight(), 2 * lineHeight);
    // The longer line sets the bitmap's width and so starts at x 0 even when centred, which makes
    // its rows equal to the same text drawn alone.
    EXPECT_EQ(rows(both, lineHeight, lineHeight), rows(longLine, 0, lineHeight));

    Ink centred = inkIn(both, 0, lineHeight);
    // Halving the free space truncates, and the glyphs' side spacing shifts the ink a little, so
    // two pixels are allowed.
    EXPECT_NEAR(centred.centreX(), both.getWidth() / 2.0, 2.0);
    EXPECT_LE(inkIn(left, 0, lineHeight).left, 2);
    EXPECT_GE(inkIn(right, 0, lineHeight).right, right.getWidth() - 3);
}

TEST(TextImage, RequestedSizeGrowsTheBitmapAndPlacesTheText)
{
    CCImage fit;
    ASSERT_TRUE(draw(fit, "Go", 0, 0, 0x13));
    const int w = fit.getWidth(), h = fit.getHeight();
    // The spare height of 31 is odd on purpose for the middle case: 31 / 2 puts the text at row
    // 15.
    const unsigned reqW = unsigned(w) + 40, reqH = unsigned(h) + 31;

    struct Case
    {
        uint8_t align;
        int firstRow;
    } cases[] = {
        {0x11, 0},
        {0x31, (int(reqH) - h) / 2}, // truncated
        {0x21, int(reqH) - h},
        {0x01, int(reqH) - h}, // an unknown placement goes to the bottom
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.align));
        CCImage placed;
        ASSERT_TRUE(draw(placed, "Go", reqW, reqH, c.align));
        EXPECT_EQ(placed.getWidth(), reqW);
        EXPECT_EQ(placed.getHeight(), reqH);
        Ink all = inkIn(placed);
        // Equal top and bottom values mean that no ink lies outside the h rows that start at
        // firstRow.
        Ink band = inkIn(placed, c.firstRow, c.firstRow + h);
        EXPECT_EQ(all.top, band.top);
        EXPECT_EQ(all.bottom, band.bottom);
        EXPECT_LE(all.left, 2) << "left-aligned";
    }

    // A smaller request never clips: the bitmap grows to the text.
    CCImage low, thin, glyph;
    ASSERT_TRUE(draw(low, "Go", 0, 2));
    EXPECT_EQ(low.getWidth(), w);
    EXPECT_EQ(low.getHeight(), h);
    ASSERT_TRUE(draw(glyph, "W"));
    // Three pixels cannot hold a "W", but a line keeps at least one character, so the bitmap grows
    // to the glyph's width.
    ASSERT_TRUE(draw(thin, "W", 3));
    EXPECT_EQ(thin.getWidth(), glyph.getWidth());
    EXPECT_EQ(thin.getHeight(), glyph.getHeight());
}

TEST(TextImage, LongLinesWrapAtWordsInsideTheWidth)
{
    CCImage oneLine, pair, wrapped;
    ASSERT_TRUE(draw(oneLine, "word"));
    ASSERT_TRUE(draw(pair, "word word"));
    // Two spare pixels let "word word" fit while a third word does not, so four words make two
    // lines.
    const unsigned width = unsigned(pair.getWidth()) + 2;
    ASSERT_TRUE(draw(wrapped, "word word word word", width, 0, 0x11));
    EXPECT_EQ(wrapped.getHeight(), 2 * oneLine.getHeight());
    // The text is narrower than the request, so the requested width stands.
    EXPECT_EQ(wrapped.getWidth(), width);
    // Each line is "word word", drawn as the pair alone is.
    CCImage pairLeft;
    ASSERT_TRUE(draw(pairLeft, "word word", width, 0, 0x11));
    // The second line matches only if the space at the break was dropped; a leading space would
    // shift it to the right. Left alignment and the same width keep both drawings comparable.
    EXPECT_EQ(rows(wrapped, oneLine.getHeight(), oneLine.getHeight()), rows(pairLeft, 0, oneLine.getHeight()));

    // A word wider than the width breaks between characters instead of running out of the bitmap.
    CCImage narrow;
    ASSERT_TRUE(draw(narrow, "wwwwwwww", 30));
    // Had the word stayed whole, the bitmap would have grown beyond the requested 30.
    EXPECT_EQ(narrow.getWidth(), 30);
    EXPECT_GT(narrow.getHeight(), oneLine.getHeight());
}

TEST(TextImage, FontIsChosenByNameWithTheBoldSystemFontAsFallback)
{
    // Folder and extension are cut from the name. "gui/fonts/DejaVuSans-Bold.fnt" therefore names
    // the fallback font itself, while "NoSuchFont" has no file and falls back to it.
    CCImage fallback, unknown, boldByPath, serif;
    ASSERT_TRUE(draw(fallback, "Font", 0, 0, kCentred, ""));
    ASSERT_TRUE(draw(unknown, "Font", 0, 0, kCentred, "fonts/NoSuchFont.ttf"));
    ASSERT_TRUE(draw(boldByPath, "Font", 0, 0, kCentred, "gui/fonts/DejaVuSans-Bold.fnt"));
    ASSERT_TRUE(draw(serif, "Font", 0, 0, kCentred, "DejaVuSerif"));
    auto bytes = [](const CCImage& i) {
        return std::vector<uint8_t>(i.getData(), i.getData() + size_t(i.getWidth()) * i.getHeight() * 4);
    };
    EXPECT_EQ(bytes(unknown), bytes(fallback));
    EXPECT_EQ(bytes(boldByPath), bytes(fallback));
    // Guards against a font name that is ignored, which the two equal comparisons above would not
    // notice.
    EXPECT_NE(bytes(serif), bytes(fallback));
}

TEST(TextImage, FailuresAndEdges)
{
    CCImage image;
    EXPECT_FALSE(draw(image, nullptr));
    EXPECT_EQ(image.getData(), nullptr);
    // The fallback font is opened at the same size, so it fails as well.
    EXPECT_FALSE(draw(image, "x", 0, 0, kCentred, "", 0)) << "no font at size 0";

    // Sides beyond 16 bits are refused, not wrapped.
    EXPECT_FALSE(draw(image, "x", 70000, 0));
    // Cut to 16 bits, 65536 would become 0 and the 70000 above would become 4464.
    EXPECT_FALSE(draw(image, "x", 0, 65536));
    // Size and data are only set at the end of a successful call, so a refused one leaves the
    // image empty.
    EXPECT_EQ(image.getWidth(), 0);

    // An empty text succeeds: it still lays out one empty line, so the bitmap is one line high but
    // 0 wide, and no pixel buffer is allocated.
    ASSERT_TRUE(draw(image, ""));
    EXPECT_EQ(image.getWidth(), 0);

    // Made again: the first bitmap is freed (the leak checker watches) and replaced.
    ASSERT_TRUE(draw(image, "first"));
    ASSERT_TRUE(draw(image, "second, longer"));
    EXPECT_FALSE(inkIn(image).empty());
    // The old bitmap is dropped before the arguments are checked, so a failed call does not keep
    // the earlier picture.
    EXPECT_FALSE(draw(image, nullptr));
    EXPECT_EQ(image.getData(), nullptr);

    // Malformed UTF-8 still draws (as replacement marks).
    ASSERT_TRUE(draw(image, "a\xff\xc3"));
    // 0xff cannot start a character, and 0xc3 lacks its second byte because the text ends there;
    // each becomes one U+FFFD, so three characters are drawn.
    EXPECT_FALSE(inkIn(image).empty());
}

} // namespace
