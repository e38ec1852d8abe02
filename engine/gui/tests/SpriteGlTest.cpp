#include "engine/gui/cGuiAction.h"
#include "engine/gui/cSprite.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"
#include "testing/ImageFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::Pixels;
using testing_support::Rgba;

namespace
{

// The four frames of a spinning coin, 32 x 32 each, side by side: a gold disc with a darker rim
// whose width narrows as it turns, and in each frame's top-left corner a 3 x 3 mark of the frame's
// own colour so a test can tell the frames apart.
const uint32_t kMarks[4] = {0xff3030ff, 0x30d030ff, 0x3060ffff, 0xe030e0ff};
const float kCoinHalfWidths[4] = {13.0f, 9.0f, 3.0f, 9.0f};

Pixels coinStrip()
{
    Pixels strip(128, 32, 0x00000000);
    for (int frame = 0; frame < 4; ++frame)
    {
        const float halfWidth = kCoinHalfWidths[frame];
        for (int y = 0; y < 32; ++y)
        {
            for (int x = 0; x < 32; ++x)
            {
                // Voxel-sized steps: the disc is tested at the centres of 2 x 2 blocks.
                const float dx = (float(x / 2 * 2) + 1.0f - 16.0f) / halfWidth;
                const float dy = (float(y / 2 * 2) + 1.0f - 16.0f) / 13.0f;
                const float r = dx * dx + dy * dy;
                if (r > 1.0f)
                    continue;
                const bool rim = r > 0.55f;
                const bool shine = dx < -0.2f && dy < -0.2f && r < 0.35f;
                strip.set(frame * 32 + x, y, rim ? 0xb07810ff : shine ? 0xfff0a0ff : 0xf0c020ff);
            }
        }
        strip.fill(frame * 32, 0, 3, 3, kMarks[frame]);
    }
    return strip;
}

Rgba rgba(uint32_t c)
{
    return {int(c >> 24), int((c >> 16) & 0xff), int((c >> 8) & 0xff), int(c & 0xff)};
}

cProperty_float* tileIndexScalar(cAnimSprite* sprite)
{
    for (cProperty* p : sprite->getClass()->properties)
        if (p->getName() == "TileIndexScalar")
            return dynamic_cast<cProperty_float*>(p);
    return nullptr;
}

class SpriteGlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }
    GuiCanvas canvas{192, 96, PEXARO_SOURCE_DATA};
};

} // namespace

// A sprite shows its whole image at the image's size, tinted by its colour and opacity; its
// content size moves it (through the anchor) but does not stretch it.
TEST_F(SpriteGlTest, SpritesDrawTheirImageAtItsOwnSize)
{
    Pixels quarters(16, 16);
    quarters.fill(0, 0, 8, 8, 0xff0000ff);
    quarters.fill(8, 0, 8, 8, 0x00ff00ff);
    quarters.fill(0, 8, 8, 8, 0x0000ffff);
    quarters.fill(8, 8, 8, 8, 0xffff00ff);
    cImage* image = canvas.makeImage("images/quarters.png", 16, 16, quarters.rgba);
    image->setFilter(0, 0);
    auto* sprite = new cSprite("images/quarters.png");
    sprite->setPosition(40.0f, 40.0f); // anchor (0.5, 0.5): from (32, 32) to (48, 48)
    canvas.root()->addChild(sprite, 0);
    auto* moved = new cSprite("images/quarters.png");
    moved->setPosition(100.0f, 60.0f);
    moved->setContentSize({40.0f, 20.0f}); // from (80, 50), still 16 x 16
    canvas.root()->addChild(moved, 0);
    auto* tinted = new cSprite(canvas.gui().getWhiteImage());
    tinted->setAnchorPoint({0.0f, 0.0f});
    tinted->setPosition(150.0f, 10.0f);
    tinted->setScale(8.0f);
    tinted->setColor({1.0f, 0.5f, 0.0f});
    tinted->setOpacity(0.5f);
    canvas.root()->addChild(tinted, 0);
    canvas.render({0, 0, 64, 255});
    canvas.screenshot();

    EXPECT_TRUE(canvas.pixelIs(32, 47, {255, 0, 0, 255})) << "top-left";
    EXPECT_TRUE(canvas.pixelIs(47, 47, {0, 255, 0, 255})) << "top-right";
    EXPECT_TRUE(canvas.pixelIs(32, 32, {0, 0, 255, 255})) << "bottom-left";
    EXPECT_TRUE(canvas.pixelIs(47, 32, {255, 255, 0, 255})) << "bottom-right";
    EXPECT_TRUE(canvas.pixelIs(31, 40, {0, 0, 64, 255}));
    EXPECT_TRUE(canvas.pixelIs(48, 40, {0, 0, 64, 255}));
    EXPECT_TRUE(canvas.pixelIs(80, 50, {0, 0, 255, 255}));
    EXPECT_TRUE(canvas.pixelIs(95, 65, {0, 255, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(96, 60, {0, 0, 64, 255})) << "not stretched to its content size";
    // (1, 0.5, 0) at half opacity over (0, 0, 64); alpha 0.5 * 0.5 + 1 * 0.5.
    EXPECT_TRUE(canvas.pixelIs(160, 20, {128, 64, 32, 191}));
}

// A sprite animation: four animated sprites hold the four frames of the coin, and a fifth runs
// through them by an action on its TileIndexScalar property.
TEST_F(SpriteGlTest, AnimatedSpritesShowTheFrameTheirIndexSelects)
{
    const Pixels strip = coinStrip();
    canvas.makeImage("images/coin.png", strip.width, strip.height, strip.rgba)->setFilter(0, 0);
    for (int frame = 0; frame < 4; ++frame)
    {
        auto* coin = new cAnimSprite("images/coin.png", {32.0f, 32.0f});
        coin->setPosition(24.0f + 40.0f * float(frame), 72.0f); // from (8 + 40 f, 56)
        coin->setTileIndexScalar(float(frame));
        canvas.root()->addChild(coin, 0);
    }
    auto* spinning = new cAnimSprite("images/coin.png", {32.0f, 32.0f});
    spinning->setPosition(48.0f, 24.0f);
    spinning->setScale(1.5f); // 48 x 48 from (24, 0)
    canvas.root()->addChild(spinning, 0);
    spinning->runAction(new cGuiRepeatForever(
        cGuiLinearFromTo::create(tileIndexScalar(spinning), 0.0f, 4.0f, eGuiEase::Linear, 0.5f, 1.0f)));
    testing_support::GuiDriver driver(canvas.gui());

    for (int frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // The still coins: each frame's mark at its tile's top-left, the coin's gold in its middle
        // and its width shrinking as it turns.
        canvas.render({40, 60, 90, 255});
        const int left = 8 + 40 * frame;
        EXPECT_TRUE(canvas.pixelIs(left + 1, 86, rgba(kMarks[frame])));
        EXPECT_TRUE(canvas.pixelIs(left + 16, 72, rgba(0xf0c020ff)));
        EXPECT_TRUE(canvas.pixelIs(left + 4, 72, frame == 0 ? rgba(0xb07810ff) : Rgba{40, 60, 90, 255}));
        // The spinning one shows frame `frame` now; its mark covers 4.5 pixels from its top-left.
        EXPECT_EQ(spinning->getTileIndex(), sGuiVec2(float(frame), 0.0f));
        EXPECT_TRUE(canvas.pixelIs(25, 46, rgba(kMarks[frame])));
        if (frame == 1)
            canvas.screenshot();
        driver.advance(0.125f, 0.125f);
    }
}
