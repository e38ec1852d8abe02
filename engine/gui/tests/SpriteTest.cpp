/*
 * Sprites are given images registered under a file name and rendered through a driver whose
 * renderer records draw calls, so the tests can compare the exact corners, texture coordinates and
 * colour of the resulting quad. A plain sprite shows its whole image; an animated one divides its
 * image by a tile size into a grid, wraps the chosen index into that grid and turns it, plus an
 * offset, into texture coordinates. Both are also made by class name and set through named
 * properties, the route an action takes to run through the frames. Each test registers its images
 * before it creates the sprites that name them.
 */
#include "engine/core/cObject.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiDriver;
using testing_support::GuiRecordingRenderer;

namespace
{

// An image of the given pixel size (and scale) registered under the name, as the loader would
// leave it.
cImage* addImage(GuiDriver& driver, const char* name, int width, int height, int scale = 1)
{
    return driver.makeImage(name, width, height, scale);
}

// The one draw of the frame: its positions and texture coordinates.
const GuiRecordingRenderer::DrawCall& onlyDraw(GuiDriver& driver)
{
    // The count is an EXPECT because an ASSERT needs a function that returns void. A frame without
    // draws therefore carries on and needs something to return.
    driver.render();
    EXPECT_EQ(driver.renderer()->draws().size(), 1u);
    // Static, so that the reference handed back for an empty frame outlives the call.
    static GuiRecordingRenderer::DrawCall none;
    // Callers get a reference, not a copy, and finish reading it before they render another frame.
    return driver.renderer()->draws().empty() ? none : driver.renderer()->draws()[0];
}

// Finds a property by a linear search of the class's list, which holds the inherited widget
// properties ahead of the class's own, so the first match wins. The result is null when no name
// matches.
cProperty* property(cObject* object, const char* name)
{
    for (cProperty* p : object->getClass()->properties)
        if (p->getName() == name)
            return p;
    return nullptr;
}

} // namespace

TEST(SpriteTest, ASpriteDrawsItsImageAtTheImagesSizeWhateverItsContentSize)
{
    GuiDriver driver;
    addImage(driver, "images/icon.png", 40, 20);
    auto* sprite = new cSprite("images/icon.png");
    driver.root()->addChild(sprite, 0);
    EXPECT_EQ(sprite->getContentSize(), sGuiVec2(40.0f, 20.0f));
    EXPECT_FALSE(sprite->getActive());
    sprite->setPosition(100.0f, 50.0f);     // anchor (0.5, 0.5): from (80, 40)
    // Replaces the size the constructor took from the image. From here on the content size decides
    // where the quad starts, but not how large it is.
    sprite->setContentSize({10.0f, 10.0f}); // now from (95, 45)
    sprite->setColor({1.0f, 0.5f, 0.25f});
    sprite->setOpacity(0.5f);

    const GuiRecordingRenderer::DrawCall& call = onlyDraw(driver);
    EXPECT_EQ(call.primitive, eGuiPrimitive::TriangleStrip);
    EXPECT_EQ(call.texture, sprite->getImage());
    // The start comes from the content size: 100 - 10 * 0.5 = 95 and 50 - 10 * 0.5 = 45. The
    // extent comes from the image: 95 + 40 = 135 and 45 + 20 = 65. The strip runs bottom left,
    // bottom right, top left, top right.
    const std::vector<sGuiVec2> positions = {{95, 45}, {135, 45}, {95, 65}, {135, 65}};
    EXPECT_EQ(call.positions, positions);
    // Positions grow upwards while v grows down the image, so the two bottom corners carry v = 1.
    const std::vector<sGuiVec2> texCoords = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    EXPECT_EQ(call.texCoords, texCoords);
    // Opacity goes into alpha alone; red, green and blue arrive as they were set, not multiplied
    // by 0.5.
    EXPECT_EQ(std::vector<float>(call.color, call.color + 4), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.5f}));
    EXPECT_EQ(sprite->getImageFilename(), "images/icon.png");

    // Without an image the sprite stays in the tree but draws nothing and reports an empty file
    // name.
    sprite->setImage(nullptr);
    EXPECT_EQ(sprite->getContentSize(), sGuiVec2(10.0f, 10.0f)) << "a null image leaves the size";
    driver.render();
    EXPECT_TRUE(driver.renderer()->draws().empty());
    EXPECT_EQ(sprite->getImageFilename(), "");
}

// An odd-sized picture centred on its anchor lies on whole pixels, where its hit test places it: a
// 65 x 33 one at (100, 50) spans 68..133 and 34..67, not 67.5..132.5 and 33.5..66.5 (a row and a
// column of it doubled).
TEST(SpriteTest, AnOddSizedSpriteCentredOnItsAnchorLiesOnWholePixels)
{
    GuiDriver driver;
    addImage(driver, "images/odd.png", 65, 33);
    auto* sprite = new cSprite("images/odd.png");
    driver.root()->addChild(sprite, 0);
    sprite->setPosition(100.0f, 50.0f);
    const GuiRecordingRenderer::DrawCall& call = onlyDraw(driver);
    // Only the start moves by the half pixel; the quad keeps its full size, 68 + 65 = 133 and 34 +
    // 33 = 67.
    const std::vector<sGuiVec2> positions = {{68, 34}, {133, 34}, {68, 67}, {133, 67}};
    EXPECT_EQ(call.positions, positions);
    EXPECT_EQ(sprite->convertToWorldSpace({0.0f, 0.0f}), sGuiVec2(68.0f, 34.0f)) << "the hit test's place";
}

TEST(SpriteTest, SpriteClassesAreRegisteredWithTheirProperties)
{
    GuiDriver driver;
    addImage(driver, "images/strip.png", 64, 16);
    struct Expected
    {
        const char* name;
        ePropertyType::Enum type;
        int32_t flags;
    };
    // The order of these lists matters, as the properties are compared by position. A property
    // added or moved in the class has to be added or moved here too.
    const std::vector<Expected> sprite = {{"ImageFilename", ePropertyType::String, 64}};
    const std::vector<Expected> anim = {{"ImageFilename", ePropertyType::String, 64},
                                        {"TileIndex", ePropertyType::Float2, 0},
                                        {"TileIndexScalar", ePropertyType::Float, 0},
                                        {"UVOffset", ePropertyType::Float2, 0},
                                        {"TileSize", ePropertyType::Float2, 0}};
    for (const auto& [className, expected] : {std::pair{"cSprite", sprite}, std::pair{"cAnimSprite", anim}})
    {
        SCOPED_TRACE(className);
        cSmartPtr<cObject> object = createObject(className);
        ASSERT_NE(object, nullptr);
        sClassInfo* info = object->getClass();
        EXPECT_EQ(info->name, className);
        // The animated sprite is registered directly under the widget as well, not under the plain
        // sprite, which is why its list names ImageFilename again.
        EXPECT_EQ(info->baseName, "cWidget");
        // The widget's properties first, then the class's own.
        const size_t base = cWidget::getWidgetClass()->properties.size();
        // Fatal on a mismatch, because the loop below indexes the list up to this size.
        ASSERT_EQ(info->properties.size(), base + expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(info->properties[base + i]->getName(), expected[i].name);
            EXPECT_EQ(info->properties[base + i]->getType(), expected[i].type);
            EXPECT_EQ(info->properties[base + i]->getFlags(), expected[i].flags);
        }
        // Made by name and configured by text, as a level editor does.
        property(object.get(), "ImageFilename")->fromString(object.get(), "images/strip.png");
        EXPECT_EQ(property(object.get(), "ImageFilename")->toString(object.get()), "images/strip.png");
    }
    cSmartPtr<cObject> object = createObject("cAnimSprite");
    // Here the tile size is set before there is an image. Once the image follows, 64 x 16 pixels
    // in tiles of 16 x 16 make four columns and one row, so scalar 3 reads back as column 3, row
    // 0.
    property(object.get(), "TileSize")->fromString(object.get(), "16 16");
    property(object.get(), "ImageFilename")->fromString(object.get(), "images/strip.png");
    property(object.get(), "TileIndexScalar")->fromString(object.get(), "3");
    EXPECT_EQ(property(object.get(), "TileIndex")->toString(object.get()), "3.000000 0.000000");
}

// The tile grid of an animated sprite: tiles per row and column rounded to whole tiles, indices
// wrapped into the grid with the sign kept, the scalar index counted row by row.
TEST(SpriteTest, AnimatedSpritesPickTheirTileFromTheGrid)
{
    struct Case
    {
        const char* label;
        int imageWidth, imageHeight;
        sGuiVec2 tile;
        bool scalar; // setTileIndexScalar(index.x), else setTileIndex(index)
        sGuiVec2 index;
        sGuiVec2 expected;
        // The scalar read back is row * columns + column of the wrapped index: (2, 1) in four
        // columns gives 1 * 4 + 2 = 6.
        float expectedScalar;
    };
    // A pair wraps in both directions, but a scalar wraps only its column. With 256 / 64 = 4
    // columns, scalar 6 becomes column 6 % 4 = 2 and row 6 / 4 = 1, even in an image of one row.
    // The pair (2, 3) in two rows becomes row 3 % 2 = 1. A width of 250 / 60 = 4.17 rounds to 4
    // columns, while 64 / 130 = 0.49 rounds to none, and a grid without tiles gives index 0.
    const Case cases[] = {
        {"scalar beyond the one row", 256, 64, {64, 64}, true, {6, 0}, {2, 1}, 6},
        {"column wraps", 256, 64, {64, 64}, false, {5, 0}, {1, 0}, 1},
        {"row wraps", 256, 128, {64, 64}, false, {2, 3}, {2, 1}, 6},
        {"negative keeps its sign", 256, 64, {64, 64}, false, {-5, 0}, {-1, 0}, -1},
        {"fractions are cut", 256, 64, {64, 64}, true, {2.9f, 0}, {2, 0}, 2},
        {"tiles round to the nearest", 250, 64, {60, 64}, true, {5, 0}, {1, 1}, 5},
        {"tile over twice the image", 64, 64, {130, 64}, true, {3, 0}, {0, 0}, 0},
        {"tile size 0, scalar", 64, 64, {0, 0}, true, {3, 0}, {0, 0}, 0},
        {"tile size 0, pair", 64, 64, {0, 0}, false, {7, 2}, {0, 0}, 0},
        {"negative tile size", 64, 64, {-16, -16}, false, {7, 2}, {0, 0}, 0},
        {"huge index", 256, 64, {64, 64}, false, {1e30f, -1e30f}, {0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GuiDriver driver;
        addImage(driver, "images/tiles.png", c.imageWidth, c.imageHeight);
        cSmartPtr<cAnimSprite> sprite = new cAnimSprite("images/tiles.png", c.tile);
        // The size is that of one tile, not of the image, and is taken as given even when it is
        // zero or negative.
        EXPECT_EQ(sprite->getContentSize(), c.tile);
        if (c.scalar)
            sprite->setTileIndexScalar(c.index.x);
        else
            sprite->setTileIndex(c.index);
        EXPECT_EQ(sprite->getTileIndex(), c.expected);
        EXPECT_EQ(sprite->getTileIndexScalar(), c.expectedScalar);
        // Drawing a degenerate grid divides by nothing either.
        driver.root()->addChild(sprite.get(), 0);
        driver.render();
        // The number of draws is left open; what matters is that no recorded coordinate is
        // infinite or NaN.
        for (const auto& call : driver.renderer()->draws())
            for (const sGuiVec2& uv : call.texCoords)
                EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    }
}

TEST(SpriteTest, AnimatedSpritesCutTheirTileOutOfTheTexture)
{
    struct Case
    {
        const char* label;
        int width, height, scale;
        sGuiVec2 tile;
        float scalar; // the scalar index, or -1 for the pair
        sGuiVec2 index, offset;
        float uLeft, vTop, uRight, vBottom;
    };
    // In the offset case the left edge is (64 + 32) / 256 = 0.375 and the top 16 / 64 = 0.25, so
    // the offset counts in pixels, not in fractions of the texture. One tile adds 64 / 256 = 0.25
    // across and 64 / 64 = 1 down.
    const Case cases[] = {
        // 256 x 64 of 64 x 64 tiles: tile 6 lies in row 1, below the image.
        {"tile 6", 256, 64, 1, {64, 64}, 6, {}, {0, 0}, 0.5f, 1.0f, 0.75f, 2.0f},
        {"offset", 256, 64, 1, {64, 64}, -1, {1, 0}, {32, 16}, 0.375f, 0.25f, 0.625f, 1.25f},
        // A "_2x" texture of 512 x 128 pixels has the same logical grid.
        {"double size", 512, 128, 2, {64, 64}, -1, {2, 0}, {0, 0}, 0.5f, 0.0f, 0.75f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GuiDriver driver;
        addImage(driver, "images/tiles.png", c.width, c.height, c.scale);
        auto* sprite = new cAnimSprite("images/tiles.png", c.tile);
        // Puts the quad's corner on the sprite's position, so every case expects the same
        // positions.
        sprite->setAnchorPoint({0.0f, 0.0f});
        // Tile 6 has to go in as a scalar: the pair (2, 1) would wrap back to row 0 in an image of
        // one row.
        if (c.scalar >= 0)
            sprite->setTileIndexScalar(c.scalar);
        else
            sprite->setTileIndex(c.index);
        sprite->setUVOffset(c.offset);
        driver.root()->addChild(sprite, 0);
        const GuiRecordingRenderer::DrawCall& call = onlyDraw(driver);
        EXPECT_EQ(call.primitive, eGuiPrimitive::TriangleStrip);
        // The quad measures one logical tile, also for the texture of scale 2.
        EXPECT_EQ(call.positions, (std::vector<sGuiVec2>{{0, 0}, {64, 0}, {0, 64}, {64, 64}}));
        const std::vector<sGuiVec2> uv = {
            {c.uLeft, c.vBottom}, {c.uRight, c.vBottom}, {c.uLeft, c.vTop}, {c.uRight, c.vTop}};
        EXPECT_EQ(call.texCoords, uv);
    }
}

TEST(SpriteTest, AnActionAnimatesTheFramesByPropertyName)
{
    GuiDriver driver;
    addImage(driver, "images/coin.png", 128, 32);
    auto* coin = new cAnimSprite("images/coin.png", {32.0f, 32.0f});
    driver.root()->addChild(coin, 0);
    // The cast gives null both for a missing property and for one of another type, so one check
    // covers both.
    auto* frames = dynamic_cast<cProperty_float*>(property(coin, "TileIndexScalar"));
    ASSERT_NE(frames, nullptr);
    // Four frames over 0.5 s, then round again (steps of 1/8 s are exact in binary).
    coin->runAction(new cGuiRepeatForever(cGuiLinearFromTo::create(frames, 0.0f, 4.0f, 0, 0.5f, 1.0f)));
    std::vector<float> seen;
    for (int step = 0; step < 5; ++step)
    {
        driver.advance(0.125f, 0.125f);
        seen.push_back(coin->getTileIndex().x);
    }
    // Each step is a quarter of the run and adds 1. At the fourth the column is 0 whether the
    // value is 4, which is column 0 of the next row, or has already started again at 0.
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0, 1}));
}
