#include "engine/gui/cBMFont.h"
#include "engine/gui/cFixFont.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/tests/FontFixtures.h"
#include "testing/GuiDriver.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tesk;
using font_fixtures::colourAt;
using font_fixtures::MemoryFiles;
using testing_support::GuiDriver;
using testing_support::LogCapture;
using testing_support::Pixels;

namespace
{

// A page of 64 x 32 and three glyphs, written by hand:
//   A: rectangle (0, 0) 10 x 12, xoffset 1, yoffset 4, advance 11
//   V: rectangle (10, 0) 9 x 12, xoffset 0, yoffset 4, advance 10
//   space: advance 5
// Line height 20, base 16. Kerning A V -2 and V A -1.
const char* const kFont = R"(<?xml version="1.0"?>
<font>
  <info face="Test" size="16"/>
  <common lineHeight="20" base="16" scaleW="64" scaleH="32" pages="1" packed="0"/>
  <pages><page id="0" file="t.png"/></pages>
  <chars count="3">
    <char id="65" x="0" y="0" width="10" height="12" xoffset="1" yoffset="4" xadvance="11" page="0"/>
    <char id="86" x="10" y="0" width="9" height="12" xoffset="0" yoffset="4" xadvance="10" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="5" page="0"/>
  </chars>
  <kernings count="2">
    <kerning first="65" second="86" amount="-2"/>
    <kerning first="86" second="65" amount="-1"/>
  </kernings>
</font>
)";

// The icon companion: an 8 x 8 page holding the coin (0x01) and corn (0x02), each 4 x 8 logical
// units, their tops 10 units above the line's bottom; 2 units of extra spacing for every glyph.
const char* const kCompanion = R"(<font_extra extraSpacingX="2">
  <image file="t_icons.png"/>
  <common rowSpacing="3"/>
  <chars count="2">
    <char id="1" x="0" y="0" width="4" height="8" xoffset="0" yoffset="-10" xadvance="6"/>
    <char id="2" x="4" y="0" width="4" height="8" xoffset="1" yoffset="-10" xadvance="6"/>
  </chars>
</font_extra>
)";

constexpr uint32_t kPageColour = 0x202020ff;
constexpr uint32_t kCoinColour = 0xffd700ff;
constexpr uint32_t kCornColour = 0x40c040ff;

struct FontFixture
{
    GuiDriver driver;
    MemoryFiles* files = new MemoryFiles();

    FontFixture()
    {
        driver.gui().setResourceLoader(files);
        files->files["fonts/t.fnt"] = kFont;
        files->pictures.insert_or_assign("fonts/t.png", Pixels(64, 32, kPageColour));
    }
    void addCompanion(int pageWidth = 8, int pageHeight = 8)
    {
        files->files["fonts/t.fntx"] = kCompanion;
        Pixels icons(pageWidth, pageHeight, kCoinColour);
        icons.fill(4, 0, 4, 8, kCornColour);
        files->pictures.insert_or_assign("fonts/t_icons.png", icons);
    }
    cBMFont* load(const char* name = "fonts/t.fnt") { return dynamic_cast<cBMFont*>(driver.gui().loadFont(name)); }
};

std::vector<sGuiFontVertex> quadsOf(const cFont& font, const std::string& text, size_t characters)
{
    std::vector<sGuiFontVertex> v(characters * 4);
    font.buildQuads(text.c_str(), v.data(), uint32_t(v.size()));
    return v;
}

void expectVertex(const sGuiFontVertex& v, float x, float y, float u, float vv, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.u, u) << what;
    EXPECT_FLOAT_EQ(v.v, vv) << what;
}

void expectZero(const sGuiFontVertex* v, int count, const char* what)
{
    for (int i = 0; i < count; ++i)
        expectVertex(v[i], 0, 0, 0, 0, what);
}

} // namespace

TEST(BitmapFontTest, ReadsMetricsGlyphsAndPageFromTheDescription)
{
    FontFixture f;
    LogCapture log;
    cBMFont* font = f.load();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->isLoaded());
    EXPECT_TRUE(log.empty()) << log.texts().front();
    EXPECT_EQ(font->getType(), eGuiResourceType::BitmapFont);
    EXPECT_EQ(font->getLineHeight(), 20);
    EXPECT_EQ(font->getBase(), 16);
    EXPECT_EQ(font->getRowSpacing(), 0);
    ASSERT_NE(font->getTexture(), nullptr);
    EXPECT_EQ(font->getTexture()->getName(), "fonts/t.png") << "the page lies beside the font";
    EXPECT_FALSE(font->getTexture()->getKeepPixels()) << "no companion: nothing to merge, no copy kept";

    const cBMFont::sGlyph* a = font->findGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 10);
    EXPECT_EQ(a->yOffset, 20 - (4 + 12)) << "from the line's bottom up to the quad's bottom";
    EXPECT_EQ(font->findGlyph('Z'), nullptr);

    // Widths: advances plus kerning between the measured bytes. A prefix reads nothing after
    // itself, so the pair A V does not count for "A" alone.
    const struct
    {
        const char* text;
        size_t length;
        int32_t width;
    } widths[] = {
        {"AV", 2, 11 - 2 + 10},
        {"AV", 1, 11},
        {"AVA", 3, 11 - 2 + 10 - 1 + 11},
        {"A Z", 3, 11 + 5 + 16}, // Z has no glyph: the base
        {"AV", 0, 0},
    };
    for (const auto& w : widths)
        EXPECT_EQ(font->getTextWidth(w.text, w.length), w.width) << w.text << " " << w.length;

    // The measured range ends in the middle of a buffer that is not terminated after it: nothing
    // past it is read (ASan would see the byte after the heap block).
    const char* heap = new char[2]{'A', 'V'};
    EXPECT_EQ(font->getTextWidth(heap, 2), 19);
    delete[] heap;

    EXPECT_EQ(font->getCharsFittingWidth("AVAV", 21), 2) << "11, then 21 without kerning, then 32";
    EXPECT_EQ(font->getCharsFittingWidth("AVAV", 20), 1);
    EXPECT_EQ(font->getCharsFittingWidth("AVAV", 100), 4);
    EXPECT_EQ(font->getCharsFittingWidth("", 100), 0);
}

TEST(BitmapFontTest, QuadsSitOnTheLineWithKerningAndZeroesWhereNoGlyphOrNoText)
{
    FontFixture f;
    cBMFont* font = f.load();
    ASSERT_TRUE(font && font->isLoaded());

    // "AZV": A at pen 0, Z (no glyph) advances by the base, V at 11 + 16. Capacity for five
    // characters: the two after the text's end are zeroed, nothing past the NUL is read.
    const std::vector<sGuiFontVertex> v = quadsOf(*font, "AZV", 5);
    const float w = 64, h = 32;
    expectVertex(v[0], 1, 4, 0, 12 / h, "A left-bottom");
    expectVertex(v[1], 11, 4, 10 / w, 12 / h, "A right-bottom");
    expectVertex(v[2], 1, 16, 0, 0, "A left-top");
    expectVertex(v[3], 11, 16, 10 / w, 0, "A right-top");
    expectZero(&v[4], 4, "Z has no glyph");
    expectVertex(v[8], 27, 4, 10 / w, 12 / h, "V left-bottom");
    expectVertex(v[11], 36, 16, 19 / w, 0, "V right-top");
    expectZero(&v[12], 8, "after the text");

    // Kerning moves the pen: V follows A at 11 - 2.
    const std::vector<sGuiFontVertex> av = quadsOf(*font, "AV", 2);
    EXPECT_FLOAT_EQ(av[4].x, 9.0f);
}

TEST(BitmapFontTest, MainFontMergesTheIconCompanionIntoThePagesCorner)
{
    FontFixture f;
    f.addCompanion();
    cBMFont* font = f.load();
    ASSERT_TRUE(font && font->isLoaded());
    auto* companion = dynamic_cast<cBMFont*>(f.driver.gui().findResource("fonts/t.fntx"));
    ASSERT_NE(companion, nullptr) << "the companion stays a font of its own";
    EXPECT_EQ(f.files->loads,
              (std::vector<std::string>{"fonts/t.fnt", "fonts/t.fntx", "fonts/t_icons.png", "fonts/t.png"}));

    EXPECT_EQ(font->getRowSpacing(), 3);
    // Coin: 4 x 8 at the page's bottom-right corner (64 - 8, 32 - 8), its top 10 units above the
    // line's bottom, advancing 6 + 2.
    const cBMFont::sGlyph* coin = font->findGlyph(1);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->x, 56);
    EXPECT_EQ(coin->y, 24);
    EXPECT_EQ(coin->yOffset, 2);
    EXPECT_EQ(coin->xAdvance, 8);
    EXPECT_EQ(font->findGlyph(2)->x, 60);
    EXPECT_EQ(font->findGlyph('A')->xAdvance, 13) << "the extra spacing reaches the letters too";
    EXPECT_EQ(font->getTextWidth("\x01"
                                 "5\x02",
                                 3),
              8 + 16 + 8);

    const std::vector<sGuiFontVertex> v = quadsOf(*font, "\x01\x02", 2);
    expectVertex(v[0], 0, 2, 56 / 64.0f, 1, "coin left-bottom");
    expectVertex(v[3], 4, 10, 60 / 64.0f, 24 / 32.0f, "coin right-top");
    expectVertex(v[4], 8 + 1, 2, 60 / 64.0f, 1, "corn left-bottom");

    // The icon pixels now lie in the page's kept copy, the rest of the page untouched.
    const cImage* page = font->getTexture();
    ASSERT_NE(page->getPixels(), nullptr);
    EXPECT_EQ(colourAt(page->getPixels(), 64, 57, 25), kCoinColour);
    EXPECT_EQ(colourAt(page->getPixels(), 64, 63, 31), kCornColour);
    EXPECT_EQ(colourAt(page->getPixels(), 64, 55, 31), kPageColour);
    EXPECT_EQ(colourAt(page->getPixels(), 64, 63, 23), kPageColour);
}

TEST(BitmapFontTest, ACompanionThatCannotMergeLeavesTheIconsAtTheBase)
{
    // Larger than the main page; or without its page file.
    for (bool missingPage : {false, true})
    {
        FontFixture f;
        f.addCompanion(128, 8);
        if (missingPage)
            f.files->pictures.erase("fonts/t_icons.png");
        cBMFont* font = f.load();
        ASSERT_TRUE(font && font->isLoaded());
        EXPECT_EQ(font->findGlyph(1), nullptr);
        EXPECT_EQ(font->getTextWidth("\x01", 1), 16) << "advances by the base";
        EXPECT_EQ(font->findGlyph('A')->xAdvance, 11);
        const std::vector<sGuiFontVertex> v = quadsOf(*font, "\x01", 1);
        expectZero(v.data(), 4, "draws nothing");
    }
}

TEST(BitmapFontTest, DuplicateKerningPairsKeepTheirFileOrder)
{
    // Pairs with many first characters in reverse order, so the sort moves every entry; the pair
    // A V appears twice and the one written first applies.
    std::string chars, kernings;
    int count = 0;
    for (int id = 90; id >= 40; --id)
        chars += "<char id=\"" + std::to_string(id) + "\" width=\"4\" height=\"4\" xadvance=\"10\"/>";
    kernings += R"(<kerning first="65" second="86" amount="-3"/>)";
    for (int id = 90; id >= 40; --id, count += 2)
        kernings += "<kerning first=\"" + std::to_string(id) + "\" second=\"70\" amount=\"-1\"/>" +
                    "<kerning first=\"" + std::to_string(id) + "\" second=\"71\" amount=\"-2\"/>";
    kernings += R"(<kerning first="65" second="86" amount="-7"/>)";
    count += 2;
    FontFixture f;
    f.files->files["fonts/k.fnt"] = R"(<font><common lineHeight="20" base="16" pages="1"/>)"
                                    R"(<pages><page file="t.png"/></pages><chars count="51">)" +
                                    chars + "</chars><kernings count=\"" + std::to_string(count) + "\">" + kernings +
                                    "</kernings></font>";
    cBMFont* font = f.load("fonts/k.fnt");
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getTextWidth("AV", 2), 10 - 3 + 10);
    EXPECT_EQ(font->getTextWidth("AF", 2), 10 - 1 + 10);
    EXPECT_EQ(font->getTextWidth("ZG", 2), 10 - 2 + 10);
    // The entries are ordered by first character, each glyph's range bracketing its own.
    const cBMFont::sGlyph* a = font->findGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->lastKerning - a->firstKerning, 3);
    EXPECT_EQ(font->getKernings()[size_t(a->firstKerning)].amount, -3);
}

TEST(BitmapFontTest, ReportsBadInputAndKeepsWhatItCanRead)
{
    const struct
    {
        const char* name;
        std::string text;
        bool loads;
        std::vector<std::string> log;
    } cases[] = {
        {"not xml", "this is not xml <", false, {"canot parse fonts/x.fnt (not a valid xml)"}},
        {"no element", "<?xml version=\"1.0\"?>", false, {"canot parse fonts/x.fnt (not a valid xml)"}},
        {"two pages, packed",
         R"(<font><common lineHeight="20" pages="2" packed="1"/></font>)",
         true,
         {"Unsupported BMFont"}},
        {"two pages", R"(<font><common lineHeight="20" pages="2" packed="0"/></font>)", true, {}},
        {"one page, packed", R"(<font><common lineHeight="20" pages="1" packed="1"/></font>)", true, {}},
        {"char id too large",
         R"(<font><chars count="2"><char id="70000" xadvance="3"/><char id="66" xadvance="4"/></chars></font>)",
         true,
         {"Invalid char id:70000 in fonts/x.fnt"}},
        {"another root", "<html><body/></html>", true, {}},
    };
    for (const auto& c : cases)
    {
        FontFixture f;
        f.files->files["fonts/x.fnt"] = c.text;
        LogCapture log;
        cBMFont* font = f.load("fonts/x.fnt");
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->isLoaded(), c.loads) << c.name;
        std::vector<std::string> texts = log.texts();
        if (!c.loads)
            texts.pop_back(); // the manager's own "cannot be loaded"
        EXPECT_EQ(texts, c.log) << c.name;
        if (c.loads && std::string(c.name) == "char id too large")
            EXPECT_EQ(font->getTextWidth("B", 1), 4) << "the other chars load";
    }

    // Null or empty data, and a second load.
    FontFixture f;
    cBMFont* font = f.load();
    ASSERT_TRUE(font && font->isLoaded());
    LogCapture log;
    EXPECT_FALSE(font->load(kFont, std::strlen(kFont)));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"resoure already loaded"});
    EXPECT_EQ(font->getLineHeight(), 20) << "unchanged";
    cBMFont fresh("fonts/y.fnt");
    EXPECT_FALSE(fresh.load(nullptr, 4));
    EXPECT_FALSE(fresh.load(kFont, 0));
    EXPECT_EQ(log.texts().size(), 1u) << "without a message";
}

TEST(BitmapFontTest, CountsFromTheFileDoNotSizeAllocations)
{
    // A count of two billion over one real element: one record, not 36 GB.
    FontFixture f;
    f.files->files["fonts/x.fnt"] =
        R"(<font><common lineHeight="20" base="9"/><chars count="2000000000"><char id="65" xadvance="7"/></chars>)"
        R"(<kernings count="2147483647"><kerning first="65" second="65" amount="-1"/></kernings></font>)";
    cBMFont* font = f.load("fonts/x.fnt");
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_EQ(font->getGlyphs().size(), 1u);
    EXPECT_EQ(font->getKernings().size(), 1u);
    EXPECT_EQ(font->getTextWidth("AA", 2), 13);
}

TEST(BitmapFontTest, UnloadEmptiesTheFontAndItLoadsAgain)
{
    FontFixture f;
    f.addCompanion();
    cBMFont* font = f.load();
    ASSERT_TRUE(font && font->isLoaded());
    EXPECT_TRUE(font->unload());
    EXPECT_FALSE(font->isLoaded());
    EXPECT_EQ(font->getLineHeight(), 0);
    EXPECT_EQ(font->getTexture(), nullptr);
    EXPECT_EQ(font->findGlyph('A'), nullptr);
    EXPECT_EQ(font->getTextWidth("A", 1), 0);
    EXPECT_EQ(font->getContentScale(), 1);

    f.driver.gui().onFileChanged("fonts/t.fnt");
    ASSERT_TRUE(font->isLoaded());
    EXPECT_EQ(font->getTextWidth("AV", 2), 13 - 2 + 12);
}

TEST(BitmapFontTest, TheContentScaleDividesMetricsButNotPagePixels)
{
    FontFixture f;
    auto* font = dynamic_cast<cBMFont*>(f.driver.gui().createResource(eGuiResourceType::BitmapFont, "fonts/t.fnt"));
    ASSERT_NE(font, nullptr);
    font->setContentScale(2);
    ASSERT_TRUE(f.driver.gui().loadResourceData(font));
    EXPECT_EQ(font->getLineHeight(), 10);
    EXPECT_EQ(font->getTextWidth("A", 1), 5);
    const cBMFont::sGlyph* a = font->findGlyph('A');
    EXPECT_EQ(a->width, 10) << "page pixels";
    EXPECT_EQ(a->yOffset, 10 - (4 + 12) / 2);
    const std::vector<sGuiFontVertex> v = quadsOf(*font, "A", 1);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 5.0f) << "the quad is half the pixels wide";
}

// Fixed fonts: an image of glyph strips separated by a colour, scanned at load.
namespace
{

constexpr uint32_t kSeparator = 0xff00ffff;
constexpr uint32_t kInk = 0xffffffff;

// One row of glyphs of the given widths, `height` pixels high, each glyph after one separator
// column, rows separated by one separator line; `width` pixels wide in all.
Pixels strip(const std::vector<std::vector<int>>& rows, int height, int width)
{
    Pixels p(width, int(rows.size()) * (height + 1), kSeparator);
    for (size_t r = 0; r < rows.size(); ++r)
    {
        int x = 1;
        for (int w : rows[r])
        {
            p.fill(x, int(r) * (height + 1), w, height, kInk);
            x += w + 1;
        }
    }
    return p;
}

struct FixFixture
{
    GuiDriver driver;
    MemoryFiles* files = new MemoryFiles();
    FixFixture() { driver.gui().setResourceLoader(files); }
    cFixFont* load(const std::string& characters, const Pixels& image)
    {
        files->files["fonts/digits.fixfnt"] = characters;
        files->pictures.insert_or_assign("fonts/digits.png", image);
        return dynamic_cast<cFixFont*>(driver.gui().loadFont("fonts/digits.fixfnt"));
    }
};

} // namespace

TEST(FixedFontTest, ScansGlyphStripsIntoRecords)
{
    FixFixture f;
    // Ten digits of widths 3, 4, 3, ... in two rows (six and four) of 5 pixels.
    cFixFont* font = f.load("0123456789", strip({{3, 4, 3, 4, 3, 4}, {3, 4, 3, 4}}, 5, 30));
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->isLoaded());
    EXPECT_EQ(font->getType(), eGuiResourceType::FixedFont);
    EXPECT_EQ(font->getLineHeight(), 5);
    EXPECT_EQ(font->getRowSpacing(), 0);
    EXPECT_EQ(font->getTexture()->getName(), "fonts/digits.png");
    const int xs[] = {1, 5, 10, 14, 19, 23, 1, 5, 10, 14};
    for (int d = 0; d < 10; ++d)
    {
        const cFixFont::sGlyph& g = font->getGlyph(uint8_t('0' + d));
        EXPECT_EQ(g.x, xs[d]) << d;
        EXPECT_EQ(g.y, d < 6 ? 0 : 6) << d;
        EXPECT_EQ(g.width, d % 2 ? 4 : 3) << d;
        EXPECT_EQ(g.height, 5) << d;
    }
    // Bytes the file does not list have no glyph and advance by the space's width, 0 here.
    EXPECT_EQ(font->getGlyph('A').width, 0);
    EXPECT_EQ(font->getTextWidth("10A", 3), 7);

    // Quads in image pixels: "01" at pen 0 and 3.
    std::vector<sGuiFontVertex> v(12);
    font->buildQuads("01", v.data(), 12);
    const float W = 30, H = 12;
    expectVertex(v[0], 0, 0, 1 / W, 5 / H, "0 left-bottom");
    expectVertex(v[3], 3, 5, 4 / W, 0, "0 right-top");
    expectVertex(v[4], 3, 0, 5 / W, 5 / H, "1 left-bottom");
    expectVertex(v[7], 7, 5, 9 / W, 0, "1 right-top");
    expectZero(&v[8], 4, "after the text");
}

TEST(FixedFontTest, FittingCountsWholeGlyphsAndUnlistedBytesTakeTheSpacesWidth)
{
    FixFixture f;
    cFixFont* font = f.load("1 ", strip({{4, 2}}, 3, 10));
    ASSERT_TRUE(font && font->isLoaded());
    const struct
    {
        const char* text;
        int32_t width;
        int32_t fits;
    } cases[] = {{"111", 10, 2}, {"111", 12, 3}, {"111", 3, 0}, {"1x1", 10, 3}, {"", 10, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(font->getCharsFittingWidth(c.text, c.width), c.fits) << c.text << " in " << c.width;
        EXPECT_EQ(font->getCharsFittingWidthBySum(c.text, c.width), c.fits) << c.text << " in " << c.width;
    }
    EXPECT_EQ(font->getTextWidth("1x", 2), 4 + 2) << "x is as wide as the space";
}

TEST(FixedFontTest, CorruptImagesAreReportedAndTheScanStaysInside)
{
    const struct
    {
        const char* name;
        std::string characters;
        Pixels image;
        bool loads;
        std::string message;
        int glyphs; // of the characters, in order, how many got a glyph
    } cases[] = {
        {"a line end takes a glyph the image lacks", "012\n", strip({{2, 2, 2}}, 4, 10), true,
         "Image fonts/digits.fixfnt with font is corrupt near character \n", 3},
        {"more characters than glyphs, two rows", "0123456", strip({{2, 2}, {2, 2}}, 3, 7), true,
         "Image fonts/digits.fixfnt with font is corrupt near character 4", 4},
        {"a glyph running into the right edge", "01", strip({{2, 3}}, 3, 7), true,
         "Image fonts/digits.fixfnt with font is corrupt near character 1", 2},
        {"top line all separator", "0", Pixels(8, 4, kSeparator), false, "fixfont, invalid image:fonts/digits.fixfnt",
         0},
    };
    for (const auto& c : cases)
    {
        FixFixture f;
        LogCapture log;
        cFixFont* font = f.load(c.characters, c.image);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->isLoaded(), c.loads) << c.name;
        EXPECT_TRUE(log.count(c.message) == 1) << c.name << ": " << (log.empty() ? "" : log.texts().front());
        for (size_t i = 0; i < c.characters.size(); ++i)
            EXPECT_EQ(font->getGlyph(uint8_t(c.characters[i])).width != 0, int(i) < c.glyphs) << c.name << " " << i;
    }
    // The glyph at the edge ends there.
    FixFixture f;
    cFixFont* font = f.load("01", strip({{2, 3}}, 3, 7));
    EXPECT_EQ(font->getGlyph('1').x, 4);
    EXPECT_EQ(font->getGlyph('1').width, 3);
}

TEST(FixedFontTest, LoadRefusesMissingDataAndSecondLoads)
{
    FixFixture f;
    f.files->files["fonts/none.fixfnt"] = "";
    LogCapture log;
    EXPECT_FALSE(f.driver.gui().loadFont("fonts/none.fixfnt")->isLoaded());
    EXPECT_EQ(log.texts().front(), "resource file not found:fonts/none.fixfnt");

    cFixFont* font = f.load("0", strip({{2}}, 3, 4));
    ASSERT_TRUE(font && font->isLoaded());
    LogCapture second;
    EXPECT_FALSE(font->load("0", 1));
    EXPECT_EQ(second.texts(), std::vector<std::string>{"resoure already loaded"});

    // Unloading keeps the records; a reload fetches the image again.
    EXPECT_TRUE(font->unload());
    EXPECT_EQ(font->getTexture(), nullptr);
    EXPECT_EQ(font->getGlyph('0').width, 2);
    f.driver.gui().onFileChanged("fonts/digits.fixfnt");
    ASSERT_TRUE(font->isLoaded());
    ASSERT_NE(font->getTexture(), nullptr);
    EXPECT_TRUE(font->getTexture()->isLoaded());
}
