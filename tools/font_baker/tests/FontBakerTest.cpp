/*
 * Runs the font baker from manifest text to pixels without writing a file. The baking tests parse
 * a manifest, hand its font to bakeFont, put the returned files into BakedFiles under their paths,
 * and let the GUI load the font through that loader. They then measure glyph boxes and sample
 * pixels of the loaded page. The other tests compare parsed fields and exact error texts. Baking
 * needs the DejaVu faces in the folder kDejaVu names.
 */
#include "engine/gui/cBMFont.h"
#include "engine/gui/cFixFont.h"
#include "engine/gui/cGuiManager.h"
#include "testing/GuiDriver.h"
#include "tools/font_baker/FontBaker.h"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace font_baker;
using testing_support::GuiDriver;

namespace
{

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Serves baked files to the GUI: PNGs decoded into images, the rest as file data.
struct BakedFiles : Tesk::cGuiResourceLoader
{
    // Keyed by the path bakeFont returned, which has to equal the name the GUI asks for, folder
    // included.
    std::map<std::string, std::vector<uint8_t>> files;

    void load(Tesk::cGuiResource* resource) override
    {
        // An unknown name leaves the resource as it was, so a wrongly named page shows up in the
        // tests' isLoaded checks and not here.
        auto it = files.find(resource->getName());
        if (it == files.end())
            return;
        // The type of the resource decides how the bytes are used, not the extension of its name.
        if (auto* image = dynamic_cast<Tesk::cImage*>(resource))
        {
            int w = 0, h = 0, n = 0;
            // The final 4 asks for RGBA whatever the PNG stores; n only receives the file's own
            // channel count. The size passed on below, w * h * 4, relies on this.
            uint8_t* rgba = stbi_load_from_memory(it->second.data(), int(it->second.size()), &w, &h, &n, 4);
            if (rgba)
                image->createFromPixels(rgba, size_t(w) * size_t(h) * 4, w, h, Tesk::cImage::kFormatRGBA8);
            // Runs after a failed decode too, when rgba is null and freeing it does nothing.
            stbi_image_free(rgba);
            return;
        }
        resource->load(it->second.data(), it->second.size());
    }
};

struct Pixel
{
    int r, g, b, a;
};

// Expects tightly packed rows of four bytes a pixel and checks no bounds, so x and y must lie
// inside the texture.
Pixel pixelOf(const Tesk::cImage* image, int x, int y)
{
    const uint8_t* p = image->getPixels() + (size_t(y) * size_t(image->getTextureWidth()) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<sFontSpec> parse(const std::string& manifest)
{
    std::vector<sFontSpec> fonts;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. After a
    // failure the test therefore goes on, and a caller's .at(0) throws if the list is empty.
    EXPECT_TRUE(parseManifest(manifest, fonts, error)) << error;
    return fonts;
}

} // namespace

TEST(FontBakerTest, ManifestReadsFontsAndNamesTheLineOfEachMistake)
{
    const std::vector<sFontSpec> fonts = parse("# comment\n"
                                               "[fonts/a.fnt]\n"
                                               "face = DejaVuSans\n"
                                               "size = 30\n"
                                               "chars = ascii\n"
                                               "fill = #FFFFFF #80808040\n"
                                               "outline = 3 #102030\n"
                                               "shadow = 1 -2 #00000080\n"
                                               "icons = 24 2\n"
                                               "\n"
                                               "[b.fixfnt]\n"
                                               "chars = \" 01\"\n");
    ASSERT_EQ(fonts.size(), 2u);
    const sFontSpec& a = fonts[0];
    EXPECT_EQ(a.output, "fonts/a.fnt");
    EXPECT_EQ(a.face, "DejaVuSans");
    EXPECT_EQ(a.size, 30);
    // "ascii" stands for the printable range from space (32) to tilde (126), which is 126 - 32 + 1
    // = 95 characters.
    EXPECT_EQ(a.chars.size(), 95u);
    EXPECT_EQ(a.chars.front(), ' ');
    EXPECT_EQ(a.chars.back(), '~');
    // The second fill colour, #80808040, is the bottom one: 0x80 is 128 and its last pair, 0x40,
    // is an alpha of 64.
    EXPECT_FLOAT_EQ(a.fillBottom.r, 128 / 255.0f);
    EXPECT_FLOAT_EQ(a.fillBottom.a, 64 / 255.0f);
    EXPECT_EQ(a.outline, 3);
    EXPECT_FLOAT_EQ(a.outlineColor.b, 48 / 255.0f);
    EXPECT_EQ(a.shadowY, -2);
    EXPECT_EQ(a.iconSize, 24);
    EXPECT_EQ(a.iconDrop, 2);
    EXPECT_EQ(fonts[1].chars, " 01") << "quotes keep the spaces";

    const struct
    {
        const char* manifest;
        const char* error;
    } bad[] = {
        {"size = 3\n", "line 1: a key before the first [font]"},
        {"[a.fnt]\nchars = A\ncolour = #fff\n", "line 3: unknown key \"colour\""},
        {"[a.fnt]\nchars = A\nfill = #GG0000\n", "line 3: fill takes one colour or two (top and bottom)"},
        {"[a.fnt]\nsize = 1000\n", "line 2: size takes one number of pixels, 4 to 256"},
        {"[a.png]\n", "line 1: the output \"a.png\" must be a relative .fnt or .fixfnt name"},
        {"[../a.fnt]\n", "line 1: the output \"../a.fnt\" must be a relative .fnt or .fixfnt name"},
        {"[a.fnt]\nface = ../../etc/x\n", "line 2: face takes one font name"},
        {"\n[a.fnt]\nsize = 20\n", "line 2: a.fnt lists no chars"},
        {"[a.fnt]\njust words\n", "line 2: expected key = value"},
    };
    for (const auto& b : bad)
    {
        // Fresh for each case, so neither fonts nor an error text of one manifest can make the
        // next one pass.
        std::vector<sFontSpec> out;
        std::string error;
        EXPECT_FALSE(parseManifest(b.manifest, out, error)) << b.manifest;
        EXPECT_EQ(error, b.error);
    }
}

TEST(FontBakerTest, ABakedBitmapFontLoadsWithItsIconsInThePagesCorner)
{
    sFontSpec spec = parse("[fonts/t.fnt]\n"
                           "face = DejaVuSans-Bold\n"
                           "size = 24\n"
                           "chars = \"AVWaxg! \"\n"
                           "fill = #FFFFFF\n"
                           "outline = 2 #200000\n"
                           "shadow = 0 2 #00000080\n"
                           "icons = 24 2\n"
                           "row_spacing = 3\n"
                           "page_width = 64\n")
                         .at(0);
    std::vector<sBakedFile> baked;
    std::string error;
    ASSERT_TRUE(bakeFont(spec, kDejaVu, baked, error)) << error;
    std::vector<std::string> names;
    for (const sBakedFile& f : baked)
        names.push_back(f.path);
    // The order is checked as well as the names: description, page, companion, icon picture.
    EXPECT_EQ(names, (std::vector<std::string>{"fonts/t.fnt", "fonts/t_0.png", "fonts/t.fntx", "fonts/t_icons.png"}));

    GuiDriver driver;
    auto* files = new BakedFiles();
    driver.gui().setResourceLoader(files);
    // The loader is already set, but it looks names up only when asked, so the map just has to be
    // full before loadFont runs.
    for (const sBakedFile& f : baked)
        files->files[f.path] = f.bytes;
    auto* font = dynamic_cast<Tesk::cBMFont*>(driver.gui().loadFont("fonts/t.fnt"));
    ASSERT_TRUE(font && font->isLoaded());
    const Tesk::cImage* page = font->getTexture();
    ASSERT_TRUE(page && page->isLoaded() && page->getPixels());
    EXPECT_GT(page->getTextureWidth(), 64) << "the page grew until everything fit";
    EXPECT_EQ(font->getRowSpacing(), 3) << "from the companion";

    // Every glyph lies on the page inside the line box, glyphs and the icon corner never overlap,
    // and each picture has ink.
    const int corner = 2 * 24 + 3 * 2; // the icon page's width
    struct Box
    {
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    // The space is left out because it has no ink to count. Characters 1 and 2 are the coin and
    // the corn; they come last so that the letters' boxes are known by then.
    for (unsigned char c : std::string("AVWaxg!\x01\x02"))
    {
        const Tesk::cBMFont::sGlyph* g = font->findGlyph(c);
        ASSERT_NE(g, nullptr) << c;
        EXPECT_GE(g->x, 0);
        EXPECT_LE(g->x + g->width, page->getTextureWidth()) << c;
        EXPECT_LE(g->y + g->height, page->getTextureHeight()) << c;
        EXPECT_GE(g->yOffset, -3) << c << ": at most the icon drop below the line box";
        EXPECT_LE(g->yOffset + g->height, font->getLineHeight()) << c;
        // Counts the pixels more than half opaque. Over a fifth of the box must be, so a glyph
        // record pointing at an empty part of the page fails.
        int ink = 0;
        for (int y = g->y; y < g->y + g->height; ++y)
            for (int x = g->x; x < g->x + g->width; ++x)
                ink += pixelOf(page, x, y).a > 128;
        EXPECT_GT(ink, g->width * g->height / 5) << c;
        // Two boxes are apart when one ends at or before the start of the other along x or along
        // y. A box from x 0 with width 10 and one from x 10 may touch.
        for (const Box& b : boxes)
            EXPECT_TRUE(g->x >= b.x + b.w || b.x >= g->x + g->width || g->y >= b.y + b.h || b.y >= g->y + g->height)
                << c << " overlaps another glyph";
        // Only letters are remembered, so each icon is compared with the letters but not with the
        // other icon.
        if (c > 2)
            boxes.push_back({g->x, g->y, g->width, g->height});
        else
            EXPECT_GE(g->x, page->getTextureWidth() - corner) << "icons sit in the corner";
    }
    // The letters are white inside their dark outline; the coin is gold at its centre, the corn
    // yellow at its cob's.
    const Tesk::cBMFont::sGlyph* a = font->findGlyph('A');
    // One pixel below the top of the box is still within the 2-pixel outline. The limit is an
    // average of 80 a channel, far above the outline's 0x20 in red and far below the white fill.
    const Pixel edge = pixelOf(page, a->x + a->width / 2, a->y + 1);
    EXPECT_LT(edge.r + edge.g + edge.b, 3 * 80) << "the outline at the top of the A";
    const Tesk::cBMFont::sGlyph* coin = font->findGlyph(1);
    const Pixel gold = pixelOf(page, coin->x + coin->width / 2 - 4, coin->y + coin->height / 2 + 5);
    EXPECT_GT(gold.r, 200);
    EXPECT_GT(gold.g, 140);
    EXPECT_LT(gold.b, 120);
    // Bold letters lean on kerning: A before V moves closer.
    EXPECT_LT(font->getTextWidth("AV", 2), font->getTextWidth("A", 1) + font->getTextWidth("V", 1));
    // A lone space has no neighbour to kern with, so its width is just its advance.
    EXPECT_EQ(font->getTextWidth(" ", 1), font->findGlyph(' ')->xAdvance);
    EXPECT_GT(font->findGlyph(' ')->xAdvance, 0);
}

TEST(FontBakerTest, ABakedFixedFontScansBackIntoEqualCells)
{
    sFontSpec spec = parse("[fonts/d.fixfnt]\n"
                           "face = DejaVuSansMono-Bold\n"
                           "size = 14\n"
                           "chars = \"0123456789 \"\n"
                           "outline = 1 #000000\n"
                           "icons = 14 2\n"
                           "page_width = 60\n")
                         .at(0);
    std::vector<sBakedFile> baked;
    std::string error;
    ASSERT_TRUE(bakeFont(spec, kDejaVu, baked, error)) << error;
    // A fixed font bakes to two files only: the plain list of characters and one picture holding
    // the cells in that order.
    ASSERT_EQ(baked.size(), 2u);
    EXPECT_EQ(baked[0].path, "fonts/d.fixfnt");
    EXPECT_EQ(std::string(baked[0].bytes.begin(), baked[0].bytes.end()), "0123456789 \x01\x02")
        << "the coin and corn end the list";
    EXPECT_EQ(baked[1].path, "fonts/d.png");

    GuiDriver driver;
    auto* files = new BakedFiles();
    driver.gui().setResourceLoader(files);
    for (const sBakedFile& f : baked)
        files->files[f.path] = f.bytes;
    auto* font = dynamic_cast<Tesk::cFixFont*>(driver.gui().loadFont("fonts/d.fixfnt"));
    ASSERT_TRUE(font && font->isLoaded());
    // The zero's cell is the measure for the other characters: each must have its width and the
    // line's height.
    const Tesk::cFixFont::sGlyph& zero = font->getGlyph('0');
    EXPECT_GT(zero.width, 6);
    EXPECT_GT(font->getLineHeight(), 14);
    int rows = 0;
    for (unsigned char c : std::string("0123456789 "))
    {
        const Tesk::cFixFont::sGlyph& g = font->getGlyph(c);
        EXPECT_EQ(g.width, zero.width) << c << ": a monospaced face";
        EXPECT_EQ(g.height, font->getLineHeight());
        // Rows lie one cell height plus a pixel of gap apart. With a height of 18, a cell at y 20
        // gives 20 / 19 + 1 = 2, the second row.
        rows = std::max(rows, g.y / (g.height + 1) + 1);
    }
    EXPECT_GT(rows, 1) << "60 pixels hold only a few glyphs a row";
    // White digits in a black outline on a clear background.
    const Tesk::cImage* image = font->getTexture();
    int white = 0, clear = 0;
    for (int y = zero.y; y < zero.y + zero.height; ++y)
        for (int x = zero.x; x < zero.x + zero.width; ++x)
        {
            const Pixel p = pixelOf(image, x, y);
            // Only full white at full opacity counts, so the soft edges between digit and outline
            // are not taken for fill.
            white += p.a == 255 && p.r == 255 && p.g == 255;
            clear += p.a == 0;
        }
    EXPECT_GT(white, 10);
    // More than a third of the cell has to stay fully transparent, which fails if the background
    // is baked solid.
    EXPECT_GT(clear, zero.width * zero.height / 3);

    // The icons: 14 pixels square in cells of the line's height, the coin gold a little left of its
    // centre (its middle holds a darker bar), the corn's cob yellow, its leaves green.
    const Tesk::cFixFont::sGlyph& coin = font->getGlyph(1);
    const Tesk::cFixFont::sGlyph& corn = font->getGlyph(2);
    // The 14 pixels of the icon and 2 more; the sample below skips one of them on the left with
    // coin.x + 1.
    ASSERT_EQ(coin.width, 16);
    ASSERT_EQ(corn.width, 16);
    EXPECT_EQ(coin.height, font->getLineHeight());
    // The icon is lower than its cell, so its top has to be searched: go down the middle column, 8
    // of 16, to the first pixel that is not clear. Seven rows further is half of the icon's 14.
    int top = coin.y;
    while (top < coin.y + coin.height && pixelOf(image, coin.x + 8, top).a == 0)
        ++top;
    const Pixel gold = pixelOf(image, coin.x + 1 + 4, top + 7);
    EXPECT_GT(gold.r, 200);
    EXPECT_GT(gold.g, 140);
    EXPECT_LT(gold.b, 130);
    int green = 0, yellow = 0;
    for (int y = corn.y; y < corn.y + corn.height; ++y)
        for (int x = corn.x; x < corn.x + corn.width; ++x)
        {
            const Pixel p = pixelOf(image, x, y);
            // Both counts take opaque pixels only. Green has to exceed red by more than 40, which
            // keeps the yellow of the cob, with its strong red, out of the leaves' count.
            green += p.a == 255 && p.g > p.r + 40;
            yellow += p.a == 255 && p.r > 200 && p.g > 140 && p.b < 100;
        }
    EXPECT_GT(green, 10);
    EXPECT_GT(yellow, 10);
}

TEST(FontBakerTest, AMissingFaceIsAnError)
{
    sFontSpec spec;
    // The spec is filled by hand, without parseManifest, so the error can only come from bakeFont.
    spec.output = "a.fnt";
    spec.face = "NoSuchFace";
    spec.chars = "A";
    std::vector<sBakedFile> baked;
    std::string error;
    EXPECT_FALSE(bakeFont(spec, kDejaVu, baked, error));
    // The message shows how the file name is built: font folder, slash, face, ".ttf".
    EXPECT_EQ(error, std::string("cannot open the font ") + kDejaVu + "/NoSuchFace.ttf");
    // A failed bake must not leave a partial list that a caller might write out.
    EXPECT_TRUE(baked.empty());
}
