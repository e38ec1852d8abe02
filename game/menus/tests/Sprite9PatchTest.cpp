#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "game/menus/cSprite9Patch.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"
#include "testing/ImageFiles.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Pixels;
using testing_support::Rgba;

namespace
{

// The distinct x and y values of a draw's positions, in order.
std::vector<float> grid(const std::vector<sGuiVec2>& positions, bool y)
{
    std::vector<float> values;
    for (const sGuiVec2& p : positions)
        values.push_back(y ? p.y : p.x);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

// The corners keep the image's quarters at their size (cut to half the panel when it is smaller);
// the edges and the centre stretch the image's middle: nine cells, 54 vertices in one call.
TEST(Sprite9PatchTest, ThePanelIsCutIntoNineCellsAroundTheImagesQuarters)
{
    struct Case
    {
        const char* label;
        sGuiVec2 size;
        std::vector<float> xs, ys;
    };
    const Case cases[] = {
        {"wide", {200, 50}, {0, 32, 168, 200}, {0, 25, 50}},            // corners 32 x 25, a middle band 136 wide
        {"smaller than the image", {40, 20}, {0, 20, 40}, {0, 10, 20}}, // corners 20 x 10, no middle
        {"large", {100, 80}, {0, 32, 68, 100}, {0, 32, 48, 80}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GuiDriver driver;
        auto* image = dynamic_cast<Tesk::cImage*>(driver.gui().createResource(Tesk::eGuiResourceType::Image, "panel"));
        const Pixels pixels(64, 64, 0xffffffff);
        image->createFromPixels(pixels.rgba.data(), pixels.rgba.size(), 64, 64, 1);
        auto* panel = new cSprite9Patch("panel", c.size);
        panel->setAnchorPoint({0.0f, 0.0f});
        EXPECT_FALSE(panel->getActive());
        EXPECT_EQ(panel->getClass(), Tesk::cWidget::getWidgetClass());
        driver.root()->addChild(panel, 0);
        driver.render();
        ASSERT_EQ(driver.renderer()->draws().size(), 1u);
        const auto& call = driver.renderer()->draws()[0];
        EXPECT_EQ(call.primitive, Tesk::eGuiPrimitive::Triangles);
        EXPECT_EQ(call.vertexCount, 54);
        EXPECT_EQ(grid(call.positions, false), c.xs);
        EXPECT_EQ(grid(call.positions, true), c.ys);
        // Each cell maps its corners to the image's edges or its middle.
        for (size_t i = 0; i < call.positions.size(); ++i)
        {
            const sGuiVec2& p = call.positions[i];
            const sGuiVec2& uv = call.texCoords[i];
            EXPECT_EQ(uv.x, p.x == 0 ? 0.0f : p.x == c.size.x ? 1.0f : 0.5f);
            EXPECT_EQ(uv.y, p.y == 0 ? 1.0f : p.y == c.size.y ? 0.0f : 0.5f);
        }
    }
}

// Drawn for real: a framed image of four coloured quarters stretched to a wide panel shows the
// quarters in the corners at their own size and the image's middle along the edges.
TEST(Sprite9PatchTest, APanelDrawsItsCornersAndStretchesItsMiddle)
{
    GuiCanvas canvas(256, 128, PEXARO_SOURCE_DATA);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    // 32 x 32: a white 2-pixel frame around red, green, blue and yellow quarters.
    Pixels quarters(32, 32, 0xffffffff);
    quarters.fill(2, 2, 14, 14, 0xff0000ff);
    quarters.fill(16, 2, 14, 14, 0x00ff00ff);
    quarters.fill(2, 16, 14, 14, 0x0000ffff);
    quarters.fill(16, 16, 14, 14, 0xffff00ff);
    canvas.makeImage("images/quarters.png", 32, 32, quarters.rgba)->setFilter(0, 0);
    auto* panel = new cSprite9Patch("images/quarters.png", {160.0f, 64.0f});
    panel->setPosition(90.0f, 42.0f); // from (10, 10) to (170, 74)
    canvas.root()->addChild(panel, 0);

    // A game-like panel beside it: a voxel frame with a bevel, stretched tall.
    Pixels frame(24, 24, 0x3a2a1cff);
    frame.fill(2, 2, 20, 20, 0xe8c890ff);
    frame.fill(2, 2, 20, 2, 0xfff0d0ff);
    frame.fill(2, 20, 20, 2, 0xb89060ff);
    frame.fill(4, 4, 16, 16, 0xd8b478ff);
    canvas.makeImage("images/frame.png", 24, 24, frame.rgba)->setFilter(0, 0);
    auto* tall = new cSprite9Patch("images/frame.png", {60.0f, 100.0f});
    tall->setPosition(215.0f, 64.0f);
    canvas.root()->addChild(tall, 0);

    testing_support::LogCapture log;
    canvas.render({40, 60, 90, 255});
    canvas.screenshot();
    EXPECT_TRUE(log.empty());
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255},
        white{255, 255, 255, 255}, background{40, 60, 90, 255};
    // Corners: 16 x 16 quarters at (10, 10), (154, 10), (10, 58), (154, 58), each with its frame.
    EXPECT_TRUE(canvas.pixelIs(10, 73, white));
    EXPECT_TRUE(canvas.pixelIs(12, 71, red));
    EXPECT_TRUE(canvas.pixelIs(167, 71, green));
    EXPECT_TRUE(canvas.pixelIs(12, 12, blue));
    EXPECT_TRUE(canvas.pixelIs(167, 12, yellow));
    // The middle band repeats the image's middle column (texel 16: the right quarters).
    EXPECT_TRUE(canvas.pixelIs(90, 71, green));
    EXPECT_TRUE(canvas.pixelIs(90, 12, yellow));
    EXPECT_TRUE(canvas.pixelIs(90, 73, white)) << "the frame runs along the top";
    EXPECT_TRUE(canvas.pixelIs(10, 40, white)) << "and down the side";
    EXPECT_TRUE(canvas.pixelIs(40, 40, yellow)) << "the centre is the image's middle texel";
    EXPECT_TRUE(canvas.pixelIs(9, 40, background));
    EXPECT_TRUE(canvas.pixelIs(170, 40, background));
}

TEST(Sprite9PatchTest, APaddedTextureIsReportedAndDrawnAnyway)
{
    // Images that use only part of their texture, as a renderer with power-of-two textures makes.
    struct Padded : Tesk::cImage
    {
        using cImage::cImage;
        bool createFromPixels(const void* pixels, size_t bytes, int32_t width, int32_t height, int32_t format) override
        {
            const bool made = cImage::createFromPixels(pixels, bytes, width, height, format);
            mMaxU = 0.75f;
            return made;
        }
    };
    struct PaddingRenderer : testing_support::GuiRecordingRenderer
    {
        Tesk::cImage* createImage(const char* name) override { return new Padded(name); }
    };
    Tesk::cGuiManager gui;
    auto* renderer = new PaddingRenderer();
    gui.setRenderer(renderer);
    gui.setRootWidget(new Tesk::cWidget());
    auto* image = dynamic_cast<Tesk::cImage*>(gui.createResource(Tesk::eGuiResourceType::Image, "padded"));
    const Pixels pixels(8, 8, 0xffffffff);
    image->createFromPixels(pixels.rgba.data(), pixels.rgba.size(), 8, 8, 1);
    gui.getRootWidget()->addChild(new cSprite9Patch("padded", {20.0f, 20.0f}), 0);
    testing_support::LogCapture log;
    gui.render();
    EXPECT_EQ(log.count("unsupported image uv info"), 1u);
    EXPECT_EQ(renderer->draws().size(), 1u);
}
