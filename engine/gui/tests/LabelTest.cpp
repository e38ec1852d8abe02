/*
 * Measures and draws single-line and multi-line labels with fonts made of equal cells, so the
 * expected sizes and vertex positions can be worked out by hand. A test makes a label, hangs it
 * under the root of a LabelFixture and reads the draw calls a frame recorded, or asks the label
 * for its layout without drawing. A label's layout follows a change of its text or width at once,
 * while quads and vertex colours are brought up to date at a draw. The fonts count how often they
 * build quads, which shows whether a frame made them anew or reused them.
 */
#include "engine/core/cObject.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/tests/FontFixtures.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Tesk;
using font_fixtures::GridFont;
using font_fixtures::MemoryFiles;
using testing_support::GuiDriver;
using testing_support::GuiRecordingRenderer;

namespace
{

// A GUI with a plain root (no layout transform) and a page image for the grid fonts.
struct LabelFixture
{
    GuiDriver driver;
    cSmartPtr<cImage> page;

    LabelFixture()
    {
        driver.gui().setRootWidget(new cWidget());
        // No such file is needed, as the pixels come from memory. The name matters all the same: a
        // font description in "fonts/" that names "page.png" is given this image.
        page = dynamic_cast<cImage*>(driver.gui().createResource(eGuiResourceType::Image, "fonts/page.png"));
        // 4 x 4 pixels of 4 bytes, all 0xff: opaque white.
        const std::vector<uint8_t> white(4 * 4 * 4, 0xff);
        page->createFromPixels(white.data(), white.size(), 4, 4, cImage::kFormatRGBA8);
    }
    // The default font is shared by all widgets and would outlive the fixture; clearing it keeps a
    // font that uses this fixture's page out of the next test.
    ~LabelFixture() { cWidget::setDefaultFont(nullptr); }

    // Adds the widget to the root and renders a frame; the frame's draw calls.
    const std::vector<GuiRecordingRenderer::DrawCall>& render()
    {
        driver.render();
        // A reference to the recorder's own list, which holds the latest frame. Copy what has to
        // survive another render.
        return driver.renderer()->draws();
    }
};

void expectPoint(const sGuiVec2& p, float x, float y, const std::string& what)
{
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
}

} // namespace

TEST(LabelTest, MeasuresEvenSizesAndDrawsCentredOnItsPosition)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get(), 15, 21);
    auto* label = new cLabel("AAAAA", font.get());
    // Half of an even size is a whole number: with 74 the text starts at 100 - 37 = 63, with 75 it
    // would start at 62.5, between two pixels.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(74, 20)) << "75 x 21 rounded down to even numbers";
    EXPECT_EQ(label->getAnchorPoint(), sGuiVec2(0.5f, 0.5f));
    EXPECT_FALSE(label->getActive()) << "a label takes no input";
    label->setPosition(100, 200);
    label->setColor({1.0f, 0.5f, 0.25f});
    label->setOpacity(0.75f);
    f.driver.root()->addChild(label, 0);

    const auto& draws = f.render();
    ASSERT_EQ(draws.size(), 1u);
    const auto& call = draws[0];
    EXPECT_EQ(call.primitive, eGuiPrimitive::Quads);
    // The vertices carry no colour; the label's colour and opacity travel as the uniform colour of
    // the draw call, so a change of either needs no new quads.
    EXPECT_EQ(call.format, eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
    // Five characters with four vertices each.
    EXPECT_EQ(call.vertexCount, 20);
    EXPECT_EQ(call.texture, f.page.get());
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(call.color[i], colour[i]);
    // Half the content size left and down of the position: (100 - 37, 200 - 10).
    expectPoint(call.positions[0], 63, 190, "first quad, left-bottom");
    // Vertex 19 is the last corner of the fifth quad. The quads keep the true text size of 75 x
    // 21; the rounding to 74 x 20 affects just the content size and the offset taken from it.
    expectPoint(call.positions[19], 63 + 75, 190 + 21, "last quad, right-top");
}

TEST(LabelTest, EmptyTextOrNoFontMeasuresZeroAndDrawsNothing)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get());
    auto* empty = new cLabel("", font.get());
    // The cast picks the constructor that takes a font file name, since a bare nullptr would fit
    // the font pointer as well.
    auto* fontless = new cLabel("TEXT", static_cast<const char*>(nullptr));
    EXPECT_EQ(empty->getContentSize(), sGuiVec2(0, 0));
    EXPECT_EQ(fontless->getContentSize(), sGuiVec2(0, 0));
    EXPECT_EQ(fontless->getFontFilename(), "");
    f.driver.root()->addChild(empty, 0);
    f.driver.root()->addChild(fontless, 0);
    EXPECT_TRUE(f.render().empty());
    // The label with the empty text does not even ask its font for quads.
    EXPECT_EQ(font->builds, 0);
}

TEST(LabelTest, ALabelWithoutAFontUsesTheDefaultFontEvenWhenItChanges)
{
    LabelFixture f;
    cSmartPtr<GridFont> small = new GridFont(f.page.get(), 10, 20);
    cSmartPtr<GridFont> large = new GridFont(f.page.get(), 20, 40);
    cWidget::setDefaultFont(small.get());
    auto* label = new cLabel("AB", static_cast<const char*>(nullptr));
    // Two cells of 10 x 20 from the default font, measured in the constructor already.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(20, 20));
    f.driver.root()->addChild(label, 0);
    ASSERT_EQ(f.render().size(), 1u);
    EXPECT_EQ(small->builds, 1);

    cWidget::setDefaultFont(large.get());
    f.render();
    const auto& draws = f.render(); // the first frame was placed by the old size
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(large->builds, 1) << "quads of the old font would be drawn with the new one's page";
    EXPECT_EQ(label->getContentSize(), sGuiVec2(40, 40));
    // Vertex 7 is the last corner of the second quad; a 40 x 40 text centred on the origin ends at
    // (20, 20).
    expectPoint(draws[0].positions[7], 20, 20, "right-top of B, centred");
}

TEST(LabelTest, QuadsAreRebuiltOnceAfterATextOrFontChangeAndNotForColour)
{
    LabelFixture f;
    // Without sizes the grid font has cells of 10 x 20: the 11 characters of "HELLO WORLD" measure
    // 110 x 20 below.
    cSmartPtr<GridFont> font = new GridFont(f.page.get());
    cSmartPtr<GridFont> other = new GridFont(f.page.get(), 12, 20);
    auto* label = new cLabel("HELLO", font.get());
    f.driver.root()->addChild(label, 0);
    // Copied, because the next frame replaces the recorded calls.
    const std::vector<sGuiVec2> first = f.render().at(0).positions;
    label->setColor({1, 0, 0});
    label->setOpacity(0.5f);
    EXPECT_EQ(f.render().at(0).positions, first);
    EXPECT_EQ(font->builds, 1);

    // Longer (the array grows), then shorter (it is reused): each drawn with its own vertex count.
    label->setText(sGuiText("HELLO WORLD"));
    f.render();
    f.render();
    // Two frames after the change but just one more build: the first frame rebuilds the quads and
    // the second reuses them.
    EXPECT_EQ(font->builds, 2);
    EXPECT_EQ(f.render().at(0).vertexCount, 44);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(110, 20));
    label->setLocalizedText("HI");
    const auto& shorter = f.render().at(0);
    // Two quads, although the array still has room for the 44 vertices of the longer text; drawing
    // by the size of the array would bring old letters back.
    EXPECT_EQ(shorter.vertexCount, 8);
    expectPoint(shorter.positions[7], 10, 10, "right-top of I");

    label->setFont(other.get());
    f.render();
    f.render();
    EXPECT_EQ(other->builds, 1);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(24, 20));
}

TEST(LabelTest, TheClassRegistryMakesLabelsAndSetsTextAndFontByName)
{
    LabelFixture f;
    // The manager uses the loader from here on; the plain pointer stays behind to put files into
    // it.
    auto* files = new MemoryFiles();
    f.driver.gui().setResourceLoader(files);
    // Character 88 is "X" with an advance of 16, so "XXX" is 3 * 16 = 48 wide and one line of 30
    // high.
    files->files["fonts/f.fnt"] =
        R"(<font><common lineHeight="30" base="24"/><pages><page file="page.png"/></pages>)"
        R"(<chars count="1"><char id="88" width="8" height="8" xadvance="16"/></chars></font>)";
    cSmartPtr<cObject> object = createObject("cLabel");
    auto* label = dynamic_cast<cLabel*>(object.get());
    ASSERT_NE(label, nullptr);
    // The text comes first, while the label has no font to measure it with; setting the font has
    // to measure again.
    label->findProperty("LocalizedText")->fromString(label, "XXX");
    label->findProperty("FontFilename")->fromString(label, "fonts/f.fnt");
    EXPECT_EQ(label->getLocalizedText(), "XXX");
    EXPECT_EQ(label->findProperty("FontFilename")->toString(label), "fonts/f.fnt");
    EXPECT_EQ(label->getContentSize(), sGuiVec2(48, 30));
    ASSERT_NE(label->getFont(), nullptr);
    // "page.png" is looked up beside the description, as "fonts/page.png", the name under which
    // the fixture made its image.
    EXPECT_EQ(label->getFont()->getTexture(), f.page.get()) << "the page the manager already had";
}

// Multi-line labels, with a grid font of cells 10 wide and 20 high: widths count in cells.
namespace
{

// Cuts the display text into its lines. The lengths are in bytes and include the trailing spaces
// and line breaks, so their running sum is the start of the next line.
std::vector<std::string> linesOf(const cMultiLabel& label)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (int32_t length : label.getLineLengths())
    {
        lines.push_back(label.getDisplayText().substr(start, size_t(length)));
        start += size_t(length);
    }
    return lines;
}

} // namespace

TEST(MultiLabelTest, WrapsAtSpacesCutsLongWordsAndKeepsLineBreaks)
{
    LabelFixture f;
    // The fourth argument is the gap between two lines.
    cSmartPtr<GridFont> font = new GridFont(f.page.get(), 10, 20, 4);
    // "AAAA BBBB" needs 90 units, so it is split at 80 and kept together at 100. A word wider than
    // the limit is cut where the cells run out, three of them in 35 units. At width 0 a line still
    // takes one character, or the layout would make no progress. "\r\n" makes two breaks, whereas
    // "\r" after "\n" joins the line before it, and a break at the very end opens no further line.
    const struct
    {
        const char* text;
        float width;
        std::vector<std::string> lines;
        // Trailing spaces and breaks belong to a line but do not count in its width: "AAAA " is 40
        // wide. A leading space does count, so " A" is 20.
        std::vector<float> widths;
    } cases[] = {
        {"AAAA BBBB CCCC", 80, {"AAAA ", "BBBB ", "CCCC"}, {40, 40, 40}},
        {"AAAA BBBB CCCC", 100, {"AAAA BBBB ", "CCCC"}, {90, 40}},
        {"AAAA  BBBB", 60, {"AAAA  ", "BBBB"}, {40, 40}},
        {"ABCDEFGHIJ", 35, {"ABC", "DEF", "GHI", "J"}, {30, 30, 30, 10}},
        {"AB CD", 0, {"A", "B ", "C", "D"}, {10, 10, 10, 10}},
        {"A\n\nB", 100, {"A\n", "\n", "B"}, {10, 0, 10}},
        {"A\r\nB", 100, {"A\r", "\n", "B"}, {10, 0, 10}},
        {"A\n\r\rB\n", 100, {"A\n\r\r", "B\n"}, {10, 10}},
        {" A", 100, {" A"}, {20}},
    };
    for (const auto& c : cases)
    {
        cSmartPtr<cMultiLabel> label = new cMultiLabel(c.text, font.get(), c.width);
        EXPECT_EQ(linesOf(*label), c.lines) << c.text << " in " << c.width;
        EXPECT_EQ(label->getLineWidths(), c.widths) << c.text << " in " << c.width;
        const float lines = float(c.lines.size());
        const float widest = *std::max_element(c.widths.begin(), c.widths.end());
        // The gap lies between lines and not after the last: three lines are 3 * 20 + 2 * 4 = 68
        // high.
        EXPECT_EQ(label->getContentSize(), sGuiVec2(widest, lines * 20 + (lines - 1) * 4)) << c.text;
    }
}

TEST(MultiLabelTest, LineLimitAndContentWidthShapeTheBox)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get(), 10, 21, 0);
    cSmartPtr<cMultiLabel> label = new cMultiLabel("1\n2\n3\n4\n5", font.get(), 301);
    EXPECT_EQ(label->getLineLengths().size(), 5u);
    label->setMaxLines(2);
    EXPECT_EQ(linesOf(*label), (std::vector<std::string>{"1\n", "2\n"}));
    // Counts the characters of the lines that are kept, breaks included: "1\n" and "2\n" make 4 of
    // the 9 bytes.
    EXPECT_EQ(label->getLaidOutCharCount(), 4u);
    // As wide as the widest line, one cell, and 2 * 21 = 42 high.
    EXPECT_EQ(label->getContentSize(), sGuiVec2(10, 42));
    label->setMaxWidthIsContentWidth(true);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(300, 42)) << "301 rounded down to even";
    // A negative width is taken as 0. The lines stay as they were, since one character fits on a
    // line even then, and so does the height of 42.
    label->setMaxWidth(-5);
    EXPECT_EQ(label->getMaxWidth(), 0.0f);
    EXPECT_EQ(label->getContentSize(), sGuiVec2(0, 42));

    label->setText(sGuiText(""));
    EXPECT_EQ(label->getContentSize(), sGuiVec2(0, 0));
    EXPECT_EQ(label->getLaidOutCharCount(), 0u);
}

TEST(MultiLabelTest, ColourCodesColourTheBytesAfterThem)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get());
    using C = cMultiLabel::sColor;
    const C white{255, 255, 255, 255};
    const C gold{220, 211, 0, 255};
    const C red{255, 0, 0, 255};
    // "#" and six hex digits of either case set the colour, and "#BASE" returns to the widget's
    // own; neither is displayed. 0xDC, 0xD3 and 0x00 are the 220, 211 and 0 of gold. Five digits
    // or a letter beyond F leave the text as it is. "##" is shown as a single "#", but followed by
    // six hex digits it is a colour code as a whole. A line break takes a colour like any other
    // byte, so the list has one entry for each display byte.
    const struct
    {
        const char* source;
        const char* display;
        std::vector<C> colours; // per display byte; empty: all white
    } cases[] = {
        {"PRICE: #DCD300123#BASE COINS",
         "PRICE: 123 COINS",
         {white, white, white, white, white, white, white, gold, gold, gold, white, white, white, white, white, white}},
        {"100##", "100#", {}},
        {"##FF0000X", "X", {red}},
        {"#12345", "#12345", {}},
        {"#ffffffA", "A", {}},
        {"#ff0000A\nB", "A\nB", {red, red, red}},
        {"A#BASE", "A", {}},
        {"#GGGGGGA", "#GGGGGGA", {}},
    };
    for (const auto& c : cases)
    {
        // The longest text is 16 cells or 160 units wide, so nothing wraps at 500 and the display
        // text differs from the source by the codes alone.
        cSmartPtr<cMultiLabel> label = new cMultiLabel(c.source, font.get(), 500);
        EXPECT_EQ(label->getDisplayText(), c.display) << c.source;
        // The source is kept with its codes, so reading the property back gives what was set.
        EXPECT_EQ(label->getLocalizedText(), c.source);
        const std::vector<C> expected = c.colours.empty() ? std::vector<C>(strlen(c.display), white) : c.colours;
        EXPECT_EQ(label->getColors(), expected) << c.source;
    }
}

TEST(MultiLabelTest, ANewWidgetColourRecoloursTheBasePartsAtTheNextDraw)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get());
    auto* label = new cMultiLabel("A#00FF00B#BASEC", font.get(), 500);
    f.driver.root()->addChild(label, 0);
    // This frame builds the quads in white, so the next one has old colours to replace.
    f.render();
    label->setColor({1, 0, 0});
    label->setOpacity(0.5f);
    EXPECT_EQ(label->getColors()[0], (cMultiLabel::sColor{255, 255, 255, 255})) << "not before the draw";
    const auto& draws = f.render();
    ASSERT_EQ(draws.size(), 1u);
    // An opacity of 0.5 gives 127.5, cut to 127, in the alpha of all three letters. The widget's
    // red reaches A and C, while B keeps the green of its code.
    const std::vector<cMultiLabel::sColor> expected = {{255, 0, 0, 127}, {0, 255, 0, 127}, {255, 0, 0, 127}};
    EXPECT_EQ(label->getColors(), expected);
    EXPECT_EQ(draws[0].color[3], 0.5f) << "the opacity as uniform colour";
    EXPECT_EQ(draws[0].color[0], 1.0f) << "white: the colours are in the vertices";
    EXPECT_EQ(draws[0].format, eGuiVertexFormat::Position2D | eGuiVertexFormat::Color | eGuiVertexFormat::TexCoord0);
}

TEST(MultiLabelTest, LinesStackDownwardsAlignedWithinTheMaximumWidth)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get(), 10, 20, 5);
    auto* label = new cMultiLabel("AAAA BB", font.get(), 55);
    label->setMaxWidthIsContentWidth(true);
    f.driver.root()->addChild(label, 0);
    // The whole text is 70 units wide and the limit 55, so it breaks after the space.
    ASSERT_EQ(linesOf(*label), (std::vector<std::string>{"AAAA ", "BB"}));
    // Content 54 x 44 (55 and 45 rounded down): the anchor offset is (27, 22). Line 1 sits 25 units
    // above line 2; centring truncates (55 - 40) / 2 to 7.
    const struct
    {
        int32_t alignment;
        float firstX, secondX;
    } cases[] = {
        {cMultiLabel::kAlignLeft, 0, 0}, {cMultiLabel::kAlignCenter, 7, 17}, {cMultiLabel::kAlignRight, 15, 35}};
    for (const auto& c : cases)
    {
        label->setAlignment(c.alignment);
        const auto& draws = f.render();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].vertexCount, 7 * 4);
        expectPoint(draws[0].positions[0], c.firstX - 27, 25 - 22, "line 1");
        expectPoint(draws[0].positions[5 * 4], c.secondX - 27, -22, "line 2");
    }
}

TEST(MultiLabelTest, TheVisibleCharacterLimitRevealsTextWithoutRebuilding)
{
    LabelFixture f;
    cSmartPtr<GridFont> font = new GridFont(f.page.get());
    auto* label = new cMultiLabel("HELLO WORLD", font.get(), 1000);
    f.driver.root()->addChild(label, 0);
    EXPECT_EQ(f.render().at(0).vertexCount, 44);
    EXPECT_EQ(font->builds, 1);
    EXPECT_EQ(f.render().at(0).vertexCount, 44) << "unchanged: one draw call, no rebuild";
    label->setVisibleCharLimit(5);
    // Five characters of four vertices; the limit shortens the draw and leaves the built quads
    // alone, which the build count below confirms.
    EXPECT_EQ(f.render().at(0).vertexCount, 20) << "HELLO";
    label->setVisibleCharLimit(7);
    EXPECT_EQ(f.render().at(0).vertexCount, 28) << "the space counts";
    EXPECT_EQ(font->builds, 1);
    label->setVisibleCharLimit(0);
    // With nothing visible the draw call is left out altogether.
    EXPECT_TRUE(f.render().empty());
    label->setText(sGuiText("AB"));
    // A new text stays hidden under a limit of 0 until the limit is raised, so code that reveals
    // text has to set it again itself.
    EXPECT_EQ(label->getVisibleCharLimit(), 0u) << "no other change resets it";
}

TEST(MultiLabelTest, TheClassRegistryMakesMultiLabelsWithTheirProperties)
{
    LabelFixture f;
    // The test keeps no pointer to this font; the fixture's destructor takes it out of the default
    // again.
    cWidget::setDefaultFont(new GridFont(f.page.get()));
    cSmartPtr<cObject> object = createObject("cMultiLabel");
    auto* label = dynamic_cast<cMultiLabel*>(object.get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getMaxWidth(), 100.0f);
    EXPECT_FALSE(label->getActive());
    label->findProperty("LocalizedText")->fromString(label, "ONE TWO THREE");
    // "ONE TWO" is 70 wide and fits the initial limit of 100; with "THREE" it would be 130.
    EXPECT_EQ(linesOf(*label), (std::vector<std::string>{"ONE TWO ", "THREE"}));
    label->findProperty("MaxWidth")->fromString(label, "50");
    // At 50 even "ONE TWO" is too wide, while "THREE" fits exactly: a line may be as wide as the
    // limit.
    EXPECT_EQ(linesOf(*label), (std::vector<std::string>{"ONE ", "TWO ", "THREE"}));
    label->findProperty("MaxWidthIsContentWidth")->fromString(label, "1");
    EXPECT_EQ(label->getContentSize().x, 50.0f);
    // Text drawn with the default font does not make that font the label's own, so the property
    // stays empty.
    EXPECT_EQ(label->findProperty("FontFilename")->toString(label), "");
}
