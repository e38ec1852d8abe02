#include "engine/gui/cBMFont.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cFixFont.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSysLabel.h"
#include "testing/GuiCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::Rgba;

namespace
{

// Text drawn for real with the game's fonts as the build baked them into its data folder.
constexpr Rgba kBackground{24, 40, 72, 255};

bool isBackground(Rgba p)
{
    return std::abs(p.r - kBackground.r) <= 2 && std::abs(p.g - kBackground.g) <= 2 &&
           std::abs(p.b - kBackground.b) <= 2;
}
// The coin's face and the corn's kernels: warm yellows.
bool isGold(Rgba p)
{
    return p.r > 190 && p.g > 130 && p.b < 130;
}
bool isLeafGreen(Rgba p)
{
    return p.g > p.r + 30 && p.g > p.b + 30;
}
// The letters' fill, untinted.
bool isWhite(Rgba p)
{
    return p.r > 215 && p.g > 215 && p.b > 200;
}

// A rectangle of canvas pixels, [x0, x1) x [y0, y1), bottom-up like GUI units.
struct Box
{
    int x0, y0, x1, y1;
    int area() const { return (x1 - x0) * (y1 - y0); }
};

int count(const GuiCanvas& canvas, const Box& box, const std::function<bool(Rgba)>& test)
{
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            n += test(canvas.pixel(x, y));
    return n;
}

// Pixels other than the background in a frame 16 pixels wide around `inner`.
int straysAround(const GuiCanvas& canvas, const Box& inner)
{
    int n = 0;
    for (int y = inner.y0 - 16; y < inner.y1 + 16; ++y)
        for (int x = inner.x0 - 16; x < inner.x1 + 16; ++x)
            if (x < inner.x0 || x >= inner.x1 || y < inner.y0 || y >= inner.y1)
                n += !isBackground(canvas.pixel(x, y));
    return n;
}

// Where a centred label's line box lies: half the content size left and below its position.
sGuiVec2 originOf(const cWidget& widget)
{
    return {widget.getPosition().x - widget.getContentSize().x * 0.5f,
            widget.getPosition().y - widget.getContentSize().y * 0.5f};
}

// The quad of the byte at `index` of a one-line text, worked out from the font's metrics: the pen
// is the width of the bytes before it; a bitmap glyph sits x offset right and y offset up of the
// pen and line bottom at its page size over the content scale, a fixed glyph at the pen on the
// line bottom at its pixel size.
Box glyphBox(const cFont& font, const std::string& text, size_t index, sGuiVec2 origin)
{
    const float pen = float(font.getTextWidth(text.c_str(), index));
    const uint8_t byte = uint8_t(text[index]);
    float left = pen, bottom = 0, width = 0, height = 0;
    if (const auto* bitmap = dynamic_cast<const cBMFont*>(&font))
    {
        const cBMFont::sGlyph* g = bitmap->findGlyph(byte);
        if (g)
        {
            left += float(g->xOffset);
            bottom = float(g->yOffset);
            width = float(g->width) / float(bitmap->getContentScale());
            height = float(g->height) / float(bitmap->getContentScale());
        }
    }
    else if (const auto* fixed = dynamic_cast<const cFixFont*>(&font))
    {
        width = float(fixed->getGlyph(byte).width);
        height = float(fixed->getGlyph(byte).height);
    }
    return {int(std::lround(origin.x + left)), int(std::lround(origin.y + bottom)),
            int(std::lround(origin.x + left + width)), int(std::lround(origin.y + bottom + height))};
}

class TextGlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }
    GuiCanvas canvas{760, 420, PEXARO_DATA_DIR};
};

} // namespace

// Every font the game names, and the fixed font, draws a label whose letters are white on their
// outline and whose bytes 0x01 and 0x02 show the coin and the corn where the metrics put them.
TEST_F(TextGlTest, LabelsInEveryFontShowTheCoinAndCornIcons)
{
    const struct
    {
        const char* font;
        std::string text;
        float y;
    } rows[] = {
        {"fonts/font.fnt", "REWARD \x01 250   \x02 12", 360},
        {"fonts/font_small.fnt", "COSTS: \x01 1200   GRANARY \x02 35", 275},
        {"fonts/numbers.fnt", "\x01 1250   \x02 40", 190},
        {"fonts/digits.fixfnt", "\x01 1250 \x02 40", 100},
    };
    std::vector<cLabel*> labels;
    for (const auto& row : rows)
    {
        auto* label = new cLabel(sGuiText(row.text.c_str()), row.font);
        ASSERT_NE(label->getFont(), nullptr) << row.font;
        ASSERT_TRUE(label->getFont()->isLoaded()) << row.font;
        label->setPosition(380, row.y);
        canvas.root()->addChild(label, 0);
        labels.push_back(label);
    }
    canvas.render(kBackground);
    canvas.screenshot();

    for (size_t i = 0; i < labels.size(); ++i)
    {
        const cLabel& label = *labels[i];
        const std::string& text = rows[i].text;
        const cFont& font = *label.getFont();
        SCOPED_TRACE(rows[i].font);
        const sGuiVec2 size = label.getContentSize();
        EXPECT_GT(size.x, 100.0f);
        EXPECT_EQ(size.y, float(font.getLineHeight() / 2 * 2));
        const sGuiVec2 origin = originOf(label);

        const Box coin = glyphBox(font, text, text.find('\x01'), origin);
        const Box corn = glyphBox(font, text, text.find('\x02'), origin);
        ASSERT_GT(coin.area(), 64) << "the icons are merged into the font";
        ASSERT_GT(corn.area(), 64);
        // (A fixed font's glyph box is its whole cell, wider and taller than the icon.)
        EXPECT_GT(count(canvas, coin, isGold), coin.area() / 5) << "a gold coin";
        EXPECT_GT(count(canvas, corn, isGold), corn.area() / 20) << "a yellow cob";
        EXPECT_GT(count(canvas, corn, isLeafGreen), corn.area() / 20) << "green leaves";
        EXPECT_LT(count(canvas, coin, isLeafGreen), coin.area() / 50);

        // The digits after the coin: a light fill (white, or white to gold for the HUD's numbers)
        // inside the dark outline.
        const Box digit = glyphBox(font, text, text.find('1'), origin);
        EXPECT_GT(count(canvas, digit, [](Rgba p) { return p.r > 215 && p.g > 190; }), digit.area() / 10);
        EXPECT_GT(count(canvas, digit, [](Rgba p) { return p.r + p.g + p.b < 3 * 70; }), 0) << "an outline";

        // Nothing beyond the line box (glyphs may overhang their advances by a few units).
        EXPECT_EQ(straysAround(canvas, {int(origin.x) - 8, int(origin.y) - 2, int(origin.x + size.x) + 8,
                                        int(origin.y + size.y) + 2}),
                  0);
    }
}

// A long text wraps into lines no wider than the maximum width, each centred in it, stacked
// downwards one line height and row spacing apart; a colour code tints its words and "#BASE"
// returns to the widget's white.
TEST_F(TextGlTest, MultiLineTextWrapsCentresAndColoursItsWords)
{
    const char* text = "WELCOME TO YOUR FARM! DRIVE FAR, #DCD300COLLECT \x01 COINS#BASE AND GROW \x02 CORN.\n"
                       "FEED THE ANIMALS AND BUILD THE BEST CAR IN THE VALLEY.";
    const float maxWidth = 440;
    auto* label = new cMultiLabel(sGuiText(text), "fonts/font_small.fnt", maxWidth);
    ASSERT_NE(label->getFont(), nullptr);
    label->setAlignment(cMultiLabel::kAlignCenter);
    label->setMaxWidthIsContentWidth(true);
    label->setPosition(380, 210);
    canvas.root()->addChild(label, 0);
    canvas.render(kBackground);
    canvas.screenshot();

    const cFont& font = *label->getFont();
    const std::vector<int32_t>& lengths = label->getLineLengths();
    const size_t lines = lengths.size();
    ASSERT_GE(lines, 4u) << "two paragraphs of more than one line each";
    const int lineHeight = font.getLineHeight();
    const int step = lineHeight + font.getRowSpacing();
    EXPECT_EQ(label->getContentSize().y,
              float((int(lines) * lineHeight + (int(lines) - 1) * font.getRowSpacing()) / 2 * 2));
    EXPECT_EQ(label->getContentSize().x, maxWidth);
    const sGuiVec2 origin = originOf(*label);

    // Line by line, from the top: ink spans no more than the maximum width and is centred in it;
    // lines holding coded bytes show the gold tint, the others none.
    const std::string& shown = label->getDisplayText();
    const std::vector<cMultiLabel::sColor>& colours = label->getColors();
    size_t start = 0;
    int goldLines = 0;
    for (size_t i = 0; i < lines; ++i)
    {
        SCOPED_TRACE("line " + std::to_string(i));
        const int bottom = int(origin.y) + step * int(lines - 1 - i);
        const Box band{0, bottom + 2, canvas.width(), bottom + lineHeight - 2};
        int left = canvas.width(), right = -1;
        for (int y = band.y0; y < band.y1; ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (!isBackground(canvas.pixel(x, y)))
                    left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left) << "the line has ink";
        EXPECT_GE(left, int(origin.x) - 4);
        EXPECT_LE(right, int(origin.x + maxWidth) + 4);
        EXPECT_NEAR((left + right) / 2.0, origin.x + maxWidth / 2, 12.0) << "centred";

        bool coded = false;
        for (size_t k = start; k < start + size_t(lengths[i]); ++k)
            coded = coded || (shown[k] != ' ' && colours[k].b == 0);
        start += size_t(lengths[i]);
        // White letters tinted (220, 211, 0); the icons' yellows are redder or bluer.
        const int tinted =
            count(canvas, band, [](Rgba p) { return p.r > 150 && std::abs(p.r - p.g) < 25 && p.b < 30; });
        if (coded)
        {
            ++goldLines;
            EXPECT_GT(tinted, 60);
        }
        else
            EXPECT_EQ(tinted, 0);
        EXPECT_GT(count(canvas, band, isWhite), 60) << "every line has words in the base colour";
    }
    EXPECT_GE(goldLines, 1);
}

// Texts the bitmap fonts cannot show, Greek and Cyrillic among them, are drawn by the system text
// images: tinted with the label's colour, with a black shadow one unit left and down when asked;
// Greek and Cyrillic capitals that share their shapes with Latin ones draw the same pixels (real
// glyphs, not the missing-glyph box).
TEST_F(TextGlTest, SystemTextLabelsShowGreekAndCyrillicText)
{
    auto* greek = new cSysLabel("ΚΑΛΗΜΕΡΑ, ΟΔΗΓΕ! Το αυτοκίνητό σου", 30);
    greek->setColor({1.0f, 0.85f, 0.3f});
    greek->setShadow(true);
    greek->setPosition(380, 330);
    auto* cyrillic = new cSysLabel("Гараж Ивана: ёжик, щука и Жигули", 26);
    cyrillic->setPosition(380, 230);
    canvas.root()->addChild(greek, 0);
    canvas.root()->addChild(cyrillic, 0);

    // The same capitals in three scripts.
    const char* alike[] = {"ABEH OPTX", "ΑΒΕΗ ΟΡΤΧ", "АВЕН ОРТХ"};
    std::vector<cSysLabel*> same;
    for (int i = 0; i < 3; ++i)
    {
        same.push_back(new cSysLabel(alike[i], 28));
        same.back()->setPosition(160 + 220 * float(i), 110);
        canvas.root()->addChild(same.back(), 0);
    }
    canvas.render(kBackground);
    canvas.screenshot();

    struct Case
    {
        cSysLabel* label;
        bool tinted, shadow;
    } cases[] = {{greek, true, true}, {cyrillic, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label->getText());
        ASSERT_NE(c.label->getImage(), nullptr);
        const sGuiVec2 origin = originOf(*c.label);
        const int w = c.label->getImage()->getWidth(), h = c.label->getImage()->getHeight();
        const Box box{int(origin.x), int(origin.y), int(origin.x) + w, int(origin.y) + h};
        EXPECT_GT(w, 300);
        const int bright = count(canvas, box, [](Rgba p) { return p.r > 200; });
        EXPECT_GT(bright, 400) << "the letters";
        const int bluish = count(canvas, box, [](Rgba p) { return p.r > 200 && p.b > 200; });
        if (c.tinted)
            EXPECT_EQ(bluish, 0) << "the colour (1, 0.85, 0.3) takes the blue out of the white text";
        else
            EXPECT_GT(bluish, 400) << "white";
        const int black = count(canvas, box, [](Rgba p) { return p.r + p.g + p.b < 30; });
        if (c.shadow)
            EXPECT_GT(black, 100) << "the shadow shows below and left of the strokes";
        else
            EXPECT_EQ(black, 0);
        // Nothing outside the image (the shadow reaches one unit further left and down).
        EXPECT_EQ(straysAround(canvas, {box.x0 - 1, box.y0 - 1, box.x1, box.y1}), 0);
    }

    for (cSysLabel* label : same)
        ASSERT_NE(label->getImage(), nullptr);
    const cImage* latin = same[0]->getImage();
    for (int i = 1; i < 3; ++i)
    {
        const cImage* other = same[size_t(i)]->getImage();
        ASSERT_EQ(other->getWidth(), latin->getWidth()) << alike[i];
        ASSERT_EQ(other->getHeight(), latin->getHeight()) << alike[i];
        const sGuiVec2 a = originOf(*same[0]), b = originOf(*same[size_t(i)]);
        int differ = 0;
        for (int y = 0; y < latin->getHeight(); ++y)
            for (int x = 0; x < latin->getWidth(); ++x)
            {
                const Rgba p = canvas.pixel(int(a.x) + x, int(a.y) + y);
                const Rgba q = canvas.pixel(int(b.x) + x, int(b.y) + y);
                differ += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 6;
            }
        EXPECT_EQ(differ, 0) << alike[i];
    }
}

// A button's caption is centred on the button in the font's line box and lands on whole pixels;
// the text offset moves it by exactly that many pixels.
TEST_F(TextGlTest, AButtonsCaptionIsDrawnCentredOnTheButton)
{
    const Rgba green{40, 160, 60, 255};
    std::vector<uint8_t> flat(200 * 60 * 4);
    for (size_t i = 0; i < flat.size(); i += 4)
        flat[i] = uint8_t(green.r), flat[i + 1] = uint8_t(green.g), flat[i + 2] = uint8_t(green.b), flat[i + 3] = 255;
    canvas.makeImage("images/flat.png", 200, 60, flat);
    cButton* buttons[2];
    for (int i = 0; i < 2; ++i)
    {
        buttons[i] = new cButton("images/flat.png", "PLAY", "fonts/font_small.fnt");
        ASSERT_TRUE(buttons[i]->getFont() && buttons[i]->getFont()->isLoaded());
        buttons[i]->setTextColor({1.0f, 1.0f, 0.0f});
        buttons[i]->setPosition(190.0f + 360.0f * float(i), 200.0f); // from (90 + 360 i, 170)
        canvas.root()->addChild(buttons[i], 0);
    }
    buttons[1]->setTextOffset({0.0f, 12.0f});
    canvas.render(kBackground);
    canvas.screenshot();

    const cFont& font = *buttons[0]->getFont();
    const int textWidth = font.getTextWidth("PLAY", 4);
    const int lineHeight = font.getLineHeight();
    ASSERT_EQ(buttons[0]->getContentSize(), sGuiVec2(200, 60)) << "the caption fits the picture";
    Box ink[2];
    for (int i = 0; i < 2; ++i)
    {
        ink[i] = {100000, 100000, -1, -1};
        const int left = 90 + 360 * i;
        for (int y = 170; y < 230; ++y)
            for (int x = left; x < left + 200; ++x)
            {
                const Rgba p = canvas.pixel(x, y);
                if (std::abs(p.r - green.r) + std::abs(p.g - green.g) + std::abs(p.b - green.b) <= 6)
                    continue;
                ink[i] = {std::min(ink[i].x0, x), std::min(ink[i].y0, y), std::max(ink[i].x1, x + 1),
                          std::max(ink[i].y1, y + 1)};
            }
        ASSERT_GT(ink[i].area(), 0) << "a caption on button " << i;
    }
    // The pen box starts (200 - width) / 2 right of the left edge and (60 - line height) / 2 above
    // the bottom, both cut to whole pixels; the glyphs stay inside it but for a little overhang.
    const int penX = 90 + (200 - textWidth) / 2;
    const int penY = 170 + (60 - lineHeight) / 2;
    EXPECT_GE(ink[0].x0, penX - 3);
    EXPECT_LE(ink[0].x1, penX + textWidth + 3);
    EXPECT_GE(ink[0].y0, penY - 2);
    EXPECT_LE(ink[0].y1, penY + lineHeight + 2);
    EXPECT_LE(std::abs((ink[0].x0 - 90) - (290 - ink[0].x1)), 4) << "centred across";
    EXPECT_GT(count(canvas, ink[0], [](Rgba p) { return p.r > 200 && p.g > 200 && p.b < 60; }), 50) << "yellow letters";
    const Box moved{ink[0].x0 + 360, ink[0].y0 + 12, ink[0].x1 + 360, ink[0].y1 + 12};
    EXPECT_EQ(std::vector<int>({ink[1].x0, ink[1].y0, ink[1].x1, ink[1].y1}),
              std::vector<int>({moved.x0, moved.y0, moved.x1, moved.y1}));
}
