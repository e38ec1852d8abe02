// The manifest and font readers, the painter's shapes, frames, stamps and errors against pictures
// worked out by hand, and the game's own manifest: every picture painted at its size, not blank,
// and the sizes and sub-rectangles the game's layout relies on.
#include "tools/gui_images/GuiImages.h"
#include "tools/gui_images/Painter.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace tools
{
namespace
{

// Two glyphs are all the painter tests need: an "I" one block wide and an "L" two wide.
const char* const kFont = "# test letters\n"
                          "glyph I\n#\n#\n#\n#\n#\n#\n#\n"
                          "glyph L\n#.\n#.\n#.\n#.\n#.\n#.\n##\n";

cPixelFont testFont()
{
    cPixelFont font;
    std::string error;
    EXPECT_TRUE(font.parse(kFont, error)) << error;
    return font;
}

bool opaque(const cCanvas& c, int x, int y)
{
    return c.at(x, y).a > 0.5f;
}

bool sameColour(sRgba a, sRgba b)
{
    return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f &&
           std::fabs(a.a - b.a) < 0.01f;
}

// Paints the one picture of a manifest text.
bool paintText(const std::string& text, cCanvas& out, std::string& error, cPainter** keep = nullptr)
{
    static cManifest manifest;
    static cPixelFont font = testFont();
    if (!manifest.parse(text, error))
        return false;
    static std::unique_ptr<cPainter> painter;
    painter = std::make_unique<cPainter>(manifest, font, std::vector<std::string>{});
    if (keep)
        *keep = painter.get();
    return painter->paint(manifest.images().at(0), out, error);
}

TEST(GuiImagesManifest, MalformedTextFailsWithItsLine)
{
    struct sCase
    {
        const char* text;
        const char* error;
    };
    const sCase cases[] = {
        {"end\n", "line 1: 'end' without an open block"},
        {"colour ink 2a1a10\n\nimage a.png 4 4 chosen \"x\"\n  rect 0 0 1 1 ink\n",
         "line 3: this block is not closed by 'end'"},
        // The one "end" closes the layer; the picture stays open.
        {"image a.png 4 4 chosen\n  layer\n    rect 0 0 1 1 #000000\nend\n",
         "line 1: this block is not closed by 'end'"},
        {"image a.png 4 4 chosen\n  pixels 0 0\n..\n", "line 3: a pixels block is not closed by 'end'"},
        {"\n# a comment\nimage a.png 4 fixed\nend\n", "line 3: expected 'image PATH WIDTH HEIGHT fixed|chosen"},
        {"image a.png 0 4 chosen\nend\n", "line 1: expected 'image PATH WIDTH HEIGHT"},
        {"image a.png 4 5000 chosen\nend\n", "line 1: expected 'image PATH WIDTH HEIGHT"},
        {"image a.png 4 4 maybe\nend\n", "line 1: expected 'image PATH WIDTH HEIGHT"},
        {"image a.gif 4 4 chosen\nend\n", "line 1: a picture is a .png or a .jpg"},
        {"image a.png 4 4 chosen\nend\nimage a.png 2 2 fixed\nend\n", "line 3: 'a.png' is listed twice"},
        {"colour ink 2a1a1\n", "line 1: expected 'colour NAME RRGGBB'"},
        {"colour ink 2a1a1g\n", "line 1: expected 'colour NAME RRGGBB'"},
        {"colour in+k 2a1a10\n", "line 1: colour names hold no"},
        {"icon a 2 2\nend\nicon a 2 2\nend\n", "line 3: icon 'a' is defined twice"},
        {"icon a 2\nend\n", "line 1: expected 'icon NAME WIDTH HEIGHT'"},
        {"rect 0 0 1 1 ink\n", "line 1: expected 'colour', 'icon' or 'image', not 'rect'"},
    };
    for (const sCase& c : cases)
    {
        cManifest manifest;
        std::string error;
        EXPECT_FALSE(manifest.parse(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
        EXPECT_TRUE(manifest.images().empty()) << c.text;
    }
}

TEST(GuiImagesManifest, ReadsPicturesBlocksAndPixelRows)
{
    cManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.parse("colour ink 2a1a10   # outlines\n"
                               "image images/a.png 24 16 fixed \"three words here\"\n"
                               "  layer outline=ink ow=2\n"
                               "    text 1 2 3 ink \"A B\"\n"
                               "  end\n"
                               "  pixels 0 0\n"
                               " end.\n"
                               "# not a comment inside pixels\n"
                               "  end\n"
                               "end\n",
                               error))
        << error;
    ASSERT_EQ(manifest.images().size(), 1u);
    const sImageSpec& image = manifest.images()[0];
    EXPECT_EQ(image.path, "images/a.png");
    EXPECT_EQ(image.width, 24);
    EXPECT_EQ(image.height, 16);
    EXPECT_TRUE(image.fixedSize);
    EXPECT_EQ(image.note, "three words here");
    ASSERT_EQ(image.commands.size(), 2u);
    const sCommand& layer = image.commands[0];
    EXPECT_EQ(layer.line, 3);
    EXPECT_EQ(layer.options.at("outline"), "ink");
    ASSERT_EQ(layer.children.size(), 1u);
    EXPECT_EQ(layer.children[0].args, (std::vector<std::string>{"1", "2", "3", "ink", "A B"}));
    // Rows of a pixels block are kept as written, whatever they look like, up to a lone "end".
    EXPECT_EQ(image.commands[1].rows, (std::vector<std::string>{" end.", "# not a comment inside pixels"}));
    EXPECT_EQ(manifest.findImage("images/a.png"), &image);
    EXPECT_EQ(manifest.findImage("images/b.png"), nullptr);
}

TEST(GuiImagesManifest, ColourWords)
{
    cManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.parse("colour grey 808080\n", error)) << error;
    const float g = 128.0f / 255.0f;
    struct sCase
    {
        const char* word;
        sRgba colour;
    };
    const sCase good[] = {
        {"grey", {g, g, g, 1}},
        {"#ff0000", {1, 0, 0, 1}},
        {"#ff0000@0.5", {1, 0, 0, 0.5f}},
        {"#000000+0.5", {0.5f, 0.5f, 0.5f, 1}},     // half way to white
        {"#ffffff-0.25", {0.75f, 0.75f, 0.75f, 1}}, // a quarter towards black
        {"#000000+", {0.25f, 0.25f, 0.25f, 1}},
        {"grey-0.5@0.2", {g / 2, g / 2, g / 2, 0.2f}},
    };
    for (const sCase& c : good)
    {
        sRgba out;
        ASSERT_TRUE(manifest.colour(c.word, out)) << c.word;
        EXPECT_TRUE(sameColour(out, c.colour))
            << c.word << " gave " << out.r << " " << out.g << " " << out.b << " " << out.a;
    }
    for (const char* bad : {"gray", "#12345", "#12345g", "grey@", "grey+x", "", "#"})
    {
        sRgba out;
        EXPECT_FALSE(manifest.colour(bad, out)) << bad;
    }
}

TEST(GuiImagesFont, MalformedGlyphsFailWithTheirLine)
{
    struct sCase
    {
        const char* text;
        const char* error;
    };
    const sCase cases[] = {
        {"glyph A\n#\n#\n", "line 3: the last glyph has 2 rows, not 7"},
        {"glyph A\n#\n#\nglyph B\n", "line 4: the glyph before has 2 rows, not 7"},
        {"glyph AB\n", "line 1: expected 'glyph C' with one character"},
        {".#\n", "line 1: a row outside a glyph"},
        {"glyph A\n#\n#x\n", "line 3:"},
    };
    for (const sCase& c : cases)
    {
        cPixelFont font;
        std::string error;
        EXPECT_FALSE(font.parse(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

TEST(GuiImagesPainter, ShapesFillWholeBlocksOfTheGrain)
{
    cCanvas out;
    std::string error;
    // Grain 4: blocks are filled when their centre (2, 6, ...) lies in the shape. The rectangle
    // [0, 6) takes the first block only; [1, 7) takes both.
    ASSERT_TRUE(paintText("image a.png 8 8 chosen\n  grain 4\n  rect 0 0 6 6 #ff0000\nend\n", out, error)) << error;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(opaque(out, x, y), x < 4 && y < 4) << x << "," << y;
    EXPECT_TRUE(sameColour(out.at(1, 1), {1, 0, 0, 1}));
    ASSERT_TRUE(paintText("image a.png 8 8 chosen\n  grain 4\n  rect 1 1 6 6 #ff0000\nend\n", out, error)) << error;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(opaque(out, x, y)) << x << "," << y;
    // Grain 1: a disc of radius 2 at (4, 4) holds the pixels whose centres lie within 2.
    ASSERT_TRUE(paintText("image a.png 8 8 chosen\n  grain 1\n  disc 4 4 2 #00ff00\nend\n", out, error)) << error;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float dx = float(x) + 0.5f - 4, dy = float(y) + 0.5f - 4;
            EXPECT_EQ(opaque(out, x, y), dx * dx + dy * dy <= 4.0f) << x << "," << y;
        }
    // "none" cuts a shape out of what is there.
    ASSERT_TRUE(
        paintText("image a.png 4 4 chosen\n  grain 1\n  rect 0 0 4 4 #ffffff\n  rect 1 1 2 2 none\nend\n", out, error))
        << error;
    EXPECT_TRUE(opaque(out, 0, 0));
    EXPECT_FALSE(opaque(out, 1, 1));
    EXPECT_FALSE(opaque(out, 2, 2));
    EXPECT_TRUE(opaque(out, 3, 3));
}

TEST(GuiImagesPainter, FramesMoveTheOriginAndClip)
{
    cCanvas out;
    std::string error;
    cPainter* painter = nullptr;
    ASSERT_TRUE(paintText("image a.png 10 10 chosen\n"
                          "  grain 1\n"
                          "  frame tile 2 3 4 5\n"
                          "    rect -50 -50 100 100 #0000ff\n"
                          "    rect 0 0 1 1 #ff0000\n"
                          "  end\n"
                          "  repeat 3 3 0\n"
                          "    rect 0 9 1 1 #00ff00\n"
                          "  end\n"
                          "end\n",
                          out, error, &painter))
        << error;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(opaque(out, x, y), x >= 2 && x < 6 && y >= 3 && y < 8) << x << "," << y;
    EXPECT_TRUE(sameColour(out.at(2, 3), {1, 0, 0, 1}));
    EXPECT_TRUE(sameColour(out.at(3, 3), {0, 0, 1, 1}));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(opaque(out, x, 9), x == 0 || x == 3 || x == 6) << x;
    const sRect tile = painter->frames().at("tile");
    EXPECT_EQ(std::vector<int>({tile.x, tile.y, tile.w, tile.h}), std::vector<int>({2, 3, 4, 5}));
}

TEST(GuiImagesPainter, IconsStampTurnedAndMirrored)
{
    // A 3 x 2 icon: row 0 "rg.", row 1 "b..", stamped at scale 2 with its centre at (6, 6).
    const std::string icon = "icon t 3 2\n  key r #ff0000\n  key g #00ff00\n  key b #0000ff\n"
                             "  pixels 0 0 scale=1\nrg.\nb..\n  end\nend\n";
    struct sCase
    {
        const char* options;
        std::vector<std::string> rows; // the art pixels as they land, top row first
    };
    const sCase cases[] = {
        {"", {"rg.", "b.."}},           {"flip=x", {".gr", "..b"}},  {"flip=y", {"b..", "rg."}},
        {"rot=90", {"br", ".g", ".."}}, {"rot=180", {"..b", ".gr"}}, {"rot=270", {"..", "g.", "rb"}},
    };
    const std::map<char, sRgba> colours = {{'r', {1, 0, 0, 1}}, {'g', {0, 1, 0, 1}}, {'b', {0, 0, 1, 1}}};
    for (const sCase& c : cases)
    {
        cCanvas out;
        std::string error;
        ASSERT_TRUE(paintText(icon + "image a.png 12 12 chosen\n  icon t 6 6 2 " + c.options + "\nend\n", out, error))
            << error;
        const int h = int(c.rows.size()), w = int(c.rows[0].size());
        const int left = 6 - w, top = 6 - h;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                const int ax = (x - left) / 2, ay = (y - top) / 2;
                const bool in = x >= left && y >= top && ax < w && ay < h;
                const char k = in ? c.rows[size_t(ay)][size_t(ax)] : '.';
                if (k == '.')
                    EXPECT_FALSE(opaque(out, x, y)) << c.options << " at " << x << "," << y;
                else
                    EXPECT_TRUE(sameColour(out.at(x, y), colours.at(k))) << c.options << " at " << x << "," << y;
            }
    }
}

TEST(GuiImagesPainter, TextSetsTheFontsBlocksAtItsScale)
{
    cCanvas out;
    std::string error;
    // "IL" at scale 2 from (1, 1): I is one block wide, one empty column, then L two wide.
    ASSERT_TRUE(
        paintText("image a.png 12 16 chosen\n  text 1 1 2 #ffffff \"IL\" align=left valign=top\nend\n", out, error))
        << error;
    const char* rows[] = {"I.L.", "I.L.", "I.L.", "I.L.", "I.L.", "I.L.", "I.LL"};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const int bx = (x - 1) / 2, by = (y - 1) / 2;
            const bool set = x >= 1 && y >= 1 && bx < 4 && by < 7 && rows[by][bx] != '.';
            EXPECT_EQ(opaque(out, x, y), set) << x << "," << y;
        }
}

TEST(GuiImagesPainter, RecipeErrorsNameThePictureAndLine)
{
    struct sCase
    {
        const char* text;
        const char* error;
    };
    const sCase cases[] = {
        {"image a.png 4 4 chosen\n  grain 1\n  blob 1 2\nend\n", "a.png line 3: blob: unknown command"},
        {"image a.png 4 4 chosen\n  rect 0 0 1 1 mauve\nend\n", "a.png line 2: rect: unknown colour 'mauve'"},
        {"image a.png 4 4 chosen\n  rect 0 0 x 1 #ffffff\nend\n", "a.png line 2: rect: 'x' is not a number"},
        {"image a.png 4 4 chosen\n  disc 1 1\nend\n", "a.png line 2: disc: expected a number as argument 3"},
        {"image a.png 4 4 chosen\n\n  icon nothing 1 1 1\nend\n", "a.png line 3: icon: no icon 'nothing'"},
        {"image a.png 4 4 chosen\n  text 0 0 1 #ffffff \"I?\"\nend\n", "a.png line 2: text: no glyph for '?'"},
        {"image a.png 4 4 chosen\n  pixels 0 0\n.x\n  end\nend\n", "a.png line 2: pixels: no key 'x' in row 1"},
        {"icon i 2 2\n  rect 0 0 1 1 nope\nend\nimage a.png 4 4 chosen\n  icon i 1 1 1\nend\n",
         "icon i line 2: rect: unknown colour 'nope'"},
        {"image a.png 4 4 chosen\n  scene 0 0 4 4\n    model cars/none.qb\n  end\nend\n",
         "a.png line 3: model: no voxel model 'cars/none.qb' in the model folders"},
        {"image a.png 4 4 chosen\n  scene 0 0 4 4\n    lamp\n  end\nend\n", "a.png line 3: lamp: a scene holds"},
    };
    for (const sCase& c : cases)
    {
        cCanvas out;
        std::string error;
        EXPECT_FALSE(paintText(c.text, out, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

// --- the game's own manifest, as the build painted it ---

class GuiImagesGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(loadManifest(std::string(PEXARO_SOURCE_DATA) + "/images/images.manifest", sManifest, error))
            << error;
        ASSERT_TRUE(loadFont(std::string(PEXARO_SOURCE_DATA) + "/images/font.txt", sFont, error)) << error;
        // The files the build baked into its data folder, as the game reads them.
        for (const sImageSpec& image : sManifest.images())
        {
            const std::string file = std::string(PEXARO_BUILT_DATA) + "/" + image.path;
            int w = 0, h = 0, channels = 0;
            unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
            ASSERT_NE(pixels, nullptr) << file << " was not baked";
            sPictures.emplace(image.path, cCanvas::fromRgba8(pixels, w, h));
            stbi_image_free(pixels);
        }
    }
    static void TearDownTestSuite() { sPictures.clear(); }

    static const cCanvas& picture(const std::string& path)
    {
        static const cCanvas none;
        const auto it = sPictures.find(path);
        EXPECT_NE(it, sPictures.end()) << path << " is not painted";
        return it == sPictures.end() ? none : it->second;
    }

    // Share of the rectangle's pixels that are at least half opaque.
    static float cover(const cCanvas& c, sRect r)
    {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                n += c.inside(x, y) && c.at(x, y).a >= 0.5f;
        return r.w * r.h > 0 ? float(n) / float(r.w * r.h) : 0.0f;
    }

    static cManifest sManifest;
    static cPixelFont sFont;
    static std::map<std::string, cCanvas> sPictures;
};
cManifest GuiImagesGame::sManifest;
cPixelFont GuiImagesGame::sFont;
std::map<std::string, cCanvas> GuiImagesGame::sPictures;

TEST_F(GuiImagesGame, EveryPictureIsPaintedAtItsSizeAndShowsSomething)
{
    EXPECT_GE(sPictures.size(), 140u);
    for (const sImageSpec& image : sManifest.images())
    {
        const cCanvas& c = picture(image.path);
        EXPECT_EQ(c.width(), image.width) << image.path;
        EXPECT_EQ(c.height(), image.height) << image.path;
        // Not blank: a tenth of it covered, and more than one colour in anything bigger than a
        // small mark, but for the ripple and the selection ring, one colour the game tints or fades.
        EXPECT_GE(cover(c, {0, 0, c.width(), c.height()}), 0.1f) << image.path;
        std::set<uint32_t> colours;
        const std::vector<uint8_t> bytes = c.toRgba8();
        for (size_t i = 0; i < bytes.size() && colours.size() < 2; i += 4)
            if (bytes[i + 3] > 0)
                colours.insert(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
        const std::set<std::string> oneColour = {"images/pointer.png", "images/anim_color_slot_selected.png"};
        if (c.width() * c.height() >= 64 * 64 && !oneColour.count(image.path))
            EXPECT_GE(colours.size(), 2u) << image.path;
        // Full-screen pictures and the pictures in frames are opaque everywhere: nothing behind
        // shows through.
        const std::set<std::string> opaqueOnes = {
            "images/splash/splash.jpg", "images/splash/splash_wide.jpg", "images/loading_menu.png",
            "images/loading_green.png", "images/loading_sahara.png",     "images/loading_winter.png",
            "images/track_green.png",   "images/track_sahara.png",       "images/track_winter.png",
            "images/intro/intro1.png",  "images/intro/intro2.png",       "images/intro/intro3.png",
            "images/intro/intro4.png",  "images/intro/intro5.png"};
        if (opaqueOnes.count(image.path))
            EXPECT_FLOAT_EQ(cover(c, {0, 0, c.width(), c.height()}), 1.0f) << image.path;
    }
}

TEST_F(GuiImagesGame, SizesTheLayoutRelieOnAreFixed)
{
    struct sCase
    {
        const char* path;
        int width, height;
    };
    // Sub-rectangles cut from these pictures, nine-patch heights and stretched strips.
    const sCase cases[] = {
        {"images/slider.png", 512, 128},
        {"images/checkbox.png", 96, 48},
        {"images/pedal.png", 224, 128},
        {"images/pedal_pushed.png", 224, 128},
        {"images/rewards.png", 512, 256},
        {"images/car_unlock.png", 256, 256},
        {"images/reward_question_mark.png", 64, 64},
        {"images/tutorial/tutorial_labels.png", 768, 96},
        {"images/progress_bg.png", 460, 44},
        {"images/top_panel_bg.png", 64, 76},
    };
    for (const sCase& c : cases)
    {
        const sImageSpec* image = sManifest.findImage(c.path);
        ASSERT_NE(image, nullptr) << c.path;
        EXPECT_TRUE(image->fixedSize) << c.path;
        EXPECT_EQ(image->width, c.width) << c.path;
        EXPECT_EQ(image->height, c.height) << c.path;
    }
    EXPECT_EQ(sManifest.findImage("images/minimap_bg.png")->height, 32);
}

TEST_F(GuiImagesGame, SubRectanglesTheGameCutsHoldTheirParts)
{
    struct sCase
    {
        const char* path;
        sRect part;
        float minCover;
    };
    const sCase cases[] = {
        // The settings' volume track, the colour editor's hue, saturation and value tracks, the knob.
        {"images/slider.png", {4, 0, 380, 32}, 0.5f},
        {"images/slider.png", {4, 32, 436, 32}, 0.6f},
        {"images/slider.png", {4, 64, 436, 32}, 0.6f},
        {"images/slider.png", {4, 96, 436, 32}, 0.6f},
        {"images/slider.png", {460, 0, 36, 60}, 0.7f},
        {"images/checkbox.png", {0, 0, 48, 48}, 0.6f},
        {"images/checkbox.png", {48, 0, 48, 48}, 0.6f},
        {"images/pedal.png", {64, 0, 96, 80}, 0.7f},
        {"images/pedal.png", {160, 0, 64, 128}, 0.7f},
        {"images/pedal_pushed.png", {64, 0, 96, 80}, 0.7f},
        {"images/pedal_pushed.png", {160, 0, 64, 128}, 0.7f},
        {"images/reward_question_mark.png", {0, 0, 64, 64}, 0.5f},
        // The colour bar's help label.
        {"images/tutorial/tutorial_labels.png", {48, 48, 96, 48}, 0.05f},
    };
    for (const sCase& c : cases)
        EXPECT_GE(cover(picture(c.path), c.part), c.minCover)
            << c.path << " at " << c.part.x << "," << c.part.y << " " << c.part.w << "x" << c.part.h;
    // Tiles: the 64 x 64 reward and vehicle tiles (the reward catalog's icons run past 16), the
    // 48 x 48 help tiles 0 to 12.
    for (const char* path : {"images/rewards.png", "images/car_unlock.png"})
    {
        const int perRow = picture(path).width() / 64, tiles = perRow * (picture(path).height() / 64);
        EXPECT_GE(tiles, 16) << path;
        for (int i = 0; i < tiles; ++i)
            EXPECT_GT(cover(picture(path), {i % perRow * 64, i / perRow * 64, 64, 64}), 0.05f) << path << " tile " << i;
    }
    for (int i = 0; i <= 12; ++i)
        EXPECT_GT(cover(picture("images/tutorial/tutorial_labels.png"), {i * 48, 0, 48, 48}), 0.05f) << i;
    // The two check box states differ; the pressed pedals differ from the released ones.
    auto differs = [&](const cCanvas& a, sRect ra, const cCanvas& b, sRect rb) {
        for (int y = 0; y < ra.h; ++y)
            for (int x = 0; x < ra.w; ++x)
                if (!sameColour(a.at(ra.x + x, ra.y + y), b.at(rb.x + x, rb.y + y)))
                    return true;
        return false;
    };
    const cCanvas& box = picture("images/checkbox.png");
    EXPECT_TRUE(differs(box, {0, 0, 48, 48}, box, {48, 0, 48, 48}));
    EXPECT_TRUE(
        differs(picture("images/pedal.png"), {64, 0, 160, 128}, picture("images/pedal_pushed.png"), {64, 0, 160, 128}));
}

TEST_F(GuiImagesGame, StretchedStripsAreUniformAlongTheirStretch)
{
    // Stretched 60 times across, the title bar must look the same in every column, or its edges
    // smear; its 64 columns put the label at x 32 in the middle.
    for (const char* path : {"images/top_panel_bg.png", "images/upgrade_bg.png", "images/color_bg.png",
                             "images/share/top_mask.png", "images/tutorial/tutorial_text_bg.png"})
    {
        const cCanvas& c = picture(path);
        for (int y = 0; y < c.height(); ++y)
            for (int x = 1; x < c.width(); ++x)
                ASSERT_TRUE(sameColour(c.at(x, y), c.at(0, y))) << path << " at " << x << "," << y;
    }
}

TEST_F(GuiImagesGame, IntroPagesTileTheScreenAroundTheirCentres)
{
    // The pages' centres in the 960 x 640 intro, y up: they must not overlap and stay on screen.
    struct sPage
    {
        const char* path;
        int cx, cy;
    };
    const sPage pages[] = {{"images/intro/intro1.png", 287, 524},
                           {"images/intro/intro2.png", 757, 524},
                           {"images/intro/intro3.png", 480, 317},
                           {"images/intro/intro4.png", 202, 110},
                           {"images/intro/intro5.png", 672, 110}};
    std::vector<sRect> placed;
    for (const sPage& p : pages)
    {
        const cCanvas& c = picture(p.path);
        const sRect r{p.cx - c.width() / 2, p.cy - c.height() / 2, c.width(), c.height()};
        EXPECT_GE(r.x, 0) << p.path;
        EXPECT_GE(r.y, 0) << p.path;
        EXPECT_LE(r.x + r.w, 960) << p.path;
        EXPECT_LE(r.y + r.h, 640) << p.path;
        for (const sRect& o : placed)
            EXPECT_TRUE(r.x >= o.x + o.w || o.x >= r.x + r.w || r.y >= o.y + o.h || o.y >= r.y + r.h) << p.path;
        placed.push_back(r);
    }
    // Decorations sit inside their page at the places the intro puts them.
    EXPECT_GT(picture("images/intro/intro2.png").width(), 230 + 32);
    EXPECT_GT(picture("images/intro/intro3.png").width(), 530);
    EXPECT_GT(picture("images/intro/intro5.png").height(), 150);
}

TEST_F(GuiImagesGame, PanelsHoldWhatTheWindowsPutOnThem)
{
    const cCanvas& button = picture("images/button.png");
    // A message box spaces three buttons 0.3 of its width apart; its close button hangs from y 304.
    const cCanvas& popup = picture("images/popup_small.png");
    EXPECT_LE(button.width(), int(0.3f * float(popup.width())));
    EXPECT_GT(popup.height(), 304);
    // The pause panel's buttons sit 250 left and 1 right of its middle.
    EXPECT_LE(250 + button.width() / 2, picture("images/popup_results.png").width() / 2);
    // The track board: the picture centred at (264, 138), the score box from (19, 56), its chests
    // ending at x 480, y up.
    const cCanvas& board = picture("images/track_select_bg.png");
    for (const char* track : {"images/track_green.png", "images/track_sahara.png", "images/track_winter.png"})
    {
        const cCanvas& p = picture(track);
        EXPECT_LE(264 + p.width() / 2, board.width()) << track;
        EXPECT_GE(264 - p.width() / 2, 0) << track;
        EXPECT_LE(138 + p.height() / 2, board.height()) << track;
        EXPECT_GE(138 - p.height() / 2, 0) << track;
    }
    const cCanvas& score = picture("images/track_score_bg.png");
    EXPECT_GE(score.width(), 480);
    EXPECT_LE(19 + score.width(), board.width());
    // The coin and corn counters: figures end at x 205 and the counters stand 300 apart.
    EXPECT_GT(picture("images/paint_top_bg.png").width(), 205);
    EXPECT_LE(picture("images/paint_top_bg.png").width(), 300);
}

TEST_F(GuiImagesGame, SplashesCoverTheScreensTheyAreChosenFor)
{
    // Scaled to the screen's width and hung from its top, a splash covers the screen only when it
    // is at least as tall for its width as the screen: the normal one down to 4:3, the wide one
    // (chosen above 1.55) down to 1.55.
    const cCanvas& normal = picture("images/splash/splash.jpg");
    const cCanvas& wide = picture("images/splash/splash_wide.jpg");
    EXPECT_LE(float(normal.width()) / float(normal.height()), 4.0f / 3.0f + 1e-4f);
    EXPECT_LE(float(wide.width()) / float(wide.height()), 1.55f);
}

// A picture as the race lays it on its 960 x 640 HUD: a point in HUD units (y up) where its anchor
// sits, at a scale, cut from a frame of its image when given.
struct sHudPiece
{
    const char* name;
    const char* path;
    float x, y;
    float ax = 0.5f, ay = 0.5f;
    float scale = 1.0f;
    sRect frame{0, 0, 0, 0};
    float stretchTo = 0; // a nine-patch's width
};

// The piece's pixels as drawn: cut, stretched (the image's middle column repeated) and scaled by
// the nearest pixel.
cCanvas drawnPiece(const cCanvas& image, const sHudPiece& p)
{
    const sRect f = p.frame.w > 0 ? p.frame : sRect{0, 0, image.width(), image.height()};
    const int w = p.stretchTo > 0 ? int(p.stretchTo) : int(float(f.w) * p.scale),
              h = p.stretchTo > 0 ? f.h : int(float(f.h) * p.scale);
    cCanvas out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int sx = int(float(x) / p.scale);
            if (p.stretchTo > 0)
                sx = x < f.w / 2 ? x : (w - x <= f.w / 2 ? f.w - (w - x) : f.w / 2);
            out.at(x, y) = image.at(f.x + sx, f.y + int(float(y) / p.scale));
        }
    return out;
}

TEST_F(GuiImagesGame, RaceHudPiecesReadApartOnAPhoneSizedScreen)
{
    // The story race on a 960 x 640 screen (HUD left 0, right 960, top 640), fixed pedals: the
    // pieces' places as the race, the fuel gauge and the air-time badge lay them out. Two moments:
    // before the first press (help over the pedals and the gauge) and mid-run (a jump while the
    // run passes the best distance).
    const sHudPiece common[] = {
        {"bar", "images/minimap_bg.png", 0, 624, 0, 0.5f, 1, {}, 960},
        {"car marker", "images/minimap_yourcar.png", 0.3f * 960 - 16, 624},
        {"chest marker", "images/minimap_chest.png", 0.45f * 960 - 16, 624},
        {"trophy", "images/minimap_trophy.png", 0.6f * 960 - 16, 624},
        {"cash marker", "images/minimap_cash.png", 0.8f * 960 - 16, 624},
        {"pause", "images/ingame_pause.png", 0, 593, 0, 0.5f},
        {"coin", "images/coin.png", 950, 595},
        {"corn", "images/corn.png", 950, 565, 0.5f, 0.5f, 0.6f},
        {"brake", "images/pedal.png", 96, 95, 0.5f, 0.5f, 1, {64, 0, 94, 80}},
        {"gas", "images/pedal.png", 864, 95, 0.5f, 0.5f, 1, {160, 0, 64, 128}},
        {"gauge", "images/fuel_gauge_bg.png", 480, 26},
        {"needle", "images/fuel_gauge_pin.png", 480 + 0.6f * 352 - 176, 26},
        {"hits", "images/damage_bg.png", 480 - 210 - 38, 32},
    };
    const sHudPiece ready[] = {
        {"info", "images/button_info.png", 960, 520, 1, 0.5f},
        {"brake help", "images/tutorial/tutorial_brake.png", 96 + 100, 235},
        {"fuel help", "images/tutorial/tutorial_fuel.png", 368, 125},
        {"gas help", "images/tutorial/tutorial_accelerate.png", 864 - 100, 235},
    };
    const sHudPiece racing[] = {
        {"new best", "images/new_best.png", 480, 567, 0.5f, 0.5f, 0.5f},
        {"air time", "images/air_time.png", 480, 545},
    };
    // Pieces that may show at once and must not cover each other.
    const std::pair<const char*, const char*> apart[] = {
        {"pause", "bar"},          {"brake", "gauge"},     {"gas", "gauge"},
        {"brake", "hits"},         {"hits", "gauge"},      {"brake help", "fuel help"},
        {"gas help", "fuel help"}, {"fuel help", "gauge"}, {"brake help", "brake"},
        {"gas help", "gas"},       {"info", "coin"},       {"info", "corn"},
        {"coin", "corn"},          {"coin", "bar"},        {"new best", "air time"},
        {"air time", "bar"},       {"new best", "bar"},
    };

    // The scene behind: the green loading picture's middle, as a track under the HUD.
    const cCanvas& scene = picture("images/loading_green.png");
    cCanvas sheet(2 * 960 + 16, 640);
    sheet.fill(rgbaFromHex(0x2a1a10));
    for (int moment = 0; moment < 2; ++moment)
    {
        cCanvas screen(960, 640);
        screen.composite(scene, -(scene.width() - 960) / 2, 0);
        std::vector<sHudPiece> pieces(std::begin(common), std::end(common));
        if (moment == 0)
            pieces.insert(pieces.end(), std::begin(ready), std::end(ready));
        else
            pieces.insert(pieces.end(), std::begin(racing), std::end(racing));
        std::map<std::string, std::vector<bool>> masks;
        for (const sHudPiece& p : pieces)
        {
            const cCanvas drawn = drawnPiece(picture(p.path), p);
            const int left = int(p.x - p.ax * float(drawn.width()));
            const int top = 640 - int(p.y + (1.0f - p.ay) * float(drawn.height()));
            screen.composite(drawn, left, top);
            std::vector<bool>& mask = masks[p.name];
            mask.assign(960 * 640, false);
            int outside = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.at(x, y).a >= 0.5f && !screen.inside(left + x, top + y))
                        ++outside;
                    else if (drawn.at(x, y).a >= 0.5f)
                        mask[size_t(top + y) * 960 + size_t(left + x)] = true;
            // Everything the player must see is on the screen.
            EXPECT_EQ(outside, 0) << p.name << " leaves the screen";
        }
        for (const auto& [a, b] : apart)
        {
            if (!masks.count(a) || !masks.count(b))
                continue;
            int both = 0;
            for (size_t i = 0; i < masks[a].size(); ++i)
                both += masks[a][i] && masks[b][i];
            EXPECT_EQ(both, 0) << a << " covers " << b << (moment == 0 ? " before the start" : " in the run");
        }
        // Each help arrow's tip (the picture's lowest drawn row) stands over its pedal's drawn span.
        for (const auto& [help, pedal] : {std::pair{"brake help", "brake"}, std::pair{"gas help", "gas"}})
        {
            if (!masks.count(help))
                continue;
            int tipRow = -1, tipX0 = 960, tipX1 = -1, pedalX0 = 960, pedalX1 = -1;
            for (int i = 0; i < 960 * 640; ++i)
            {
                if (masks[help][size_t(i)])
                    tipRow = std::max(tipRow, i / 960);
                if (masks[pedal][size_t(i)])
                    pedalX0 = std::min(pedalX0, i % 960), pedalX1 = std::max(pedalX1, i % 960);
            }
            for (int x = 0; tipRow >= 0 && x < 960; ++x)
                if (masks[help][size_t(tipRow) * 960 + size_t(x)])
                    tipX0 = std::min(tipX0, x), tipX1 = std::max(tipX1, x);
            const int tip = (tipX0 + tipX1) / 2;
            EXPECT_TRUE(tip > pedalX0 && tip < pedalX1)
                << help << " points at x " << tip << ", " << pedal << " spans " << pedalX0 << " to " << pedalX1;
        }
        sheet.composite(screen, moment * (960 + 16), 0);
    }
    // Beside the test program, for a person to judge.
    EXPECT_TRUE(writePng(sheet, "GuiImagesGame.RaceHud.png"));
}

TEST(GuiImagesBake, WritesFilesBelowTheDataFolderAndFailsWithTheLine)
{
    const std::string folder = ::testing::TempDir() + "gui_images_bake";
    const std::string manifest = folder + "/test.manifest", font = folder + "/font.txt";
    std::filesystem::create_directories(folder);
    auto write = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    write(font, kFont);
    write(manifest, "image images/sub/a.png 6 4 chosen\n  rect 0 0 6 4 #ff0000\nend\n"
                    "image images/b.jpg 8 8 chosen\n  rect 0 0 8 8 #00ff00\nend\n");
    sBakeOptions options;
    options.manifestPath = manifest;
    options.fontPath = font;
    options.dataFolder = folder + "/data";
    options.sheetPath = folder + "/sheet.png";
    std::string error;
    ASSERT_TRUE(bakeImages(options, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load((options.dataFolder + "/images/sub/a.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(std::vector<int>(png, png + 4), (std::vector<int>{255, 0, 0, 255}));
    stbi_image_free(png);
    unsigned char* jpg = stbi_load((options.dataFolder + "/images/b.jpg").c_str(), &w, &h, &n, 3);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_LT(jpg[0], 16);
    EXPECT_GT(jpg[1], 240);
    stbi_image_free(jpg);
    EXPECT_TRUE(std::filesystem::exists(options.sheetPath));

    write(manifest, "image images/a.png 6 4 chosen\n  rect 0 0 6 4 #ff0000\nend\n\n"
                    "image images/c.png 6 4 chosen\n  rect 0 0 6 4 teal\nend\n");
    EXPECT_FALSE(bakeImages(options, error));
    EXPECT_EQ(error, "images/c.png line 6: rect: unknown colour 'teal'");
    options.manifestPath = folder + "/missing.manifest";
    EXPECT_FALSE(bakeImages(options, error));
    EXPECT_EQ(error, "cannot read " + options.manifestPath);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tools
