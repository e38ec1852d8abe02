/*
 * Checks cTutorialLayer inside a live widget tree that GuiDriver taps, advances and renders.
 * LayerFixture builds the tree, and its buttons report to one listener, so a test can compare the
 * tags in clicks with the taps it sent. What reaches the screen is judged from the recorded draws:
 * a picture's place in that list tells whether it lies under or over the dimming. Each test builds
 * its own fixture, so no clicks or draws carry over between tests.
 */
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "game/menus/cTutorialLayer.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiDriver;
using testing_support::GuiRecordingRenderer;

namespace
{

// A window, moved and scaled, holding three buttons with pictures of their own; a tutorial layer
// above it (z 999) highlights the first with touches, the second without, not the third, and holds
// a button of its own (the caller's bubble).
struct LayerFixture : Tesk::cWeakPtrBase
{
    GuiDriver driver;
    Tesk::cWidget* window = new Tesk::cWidget();
    Tesk::cButton* buttons[3] = {};
    Tesk::cButton* bubbleButton = nullptr;
    cTutorialLayer* layer = new cTutorialLayer();
    // Tags of the clicked buttons in click order: 0 to 2 for the window's buttons, 9 for the
    // bubble.
    std::vector<int> clicks;

    LayerFixture()
    {
        const char* names[3] = {"touch.png", "bright.png", "other.png"};
        driver.root()->addChild(window, 1);
        window->setPosition(100.0f, 40.0f);
        window->setScale(1.5f);
        for (int i = 0; i < 3; ++i)
        {
            driver.makeImage(names[i], 80, 40);
            buttons[i] = new Tesk::cButton(names[i]);
            buttons[i]->setTag(i);
            // Centres 150 apart with pictures 80 wide leave the buttons apart, so one tap cannot
            // hit two of them.
            buttons[i]->setPosition(100.0f + 150.0f * float(i), 200.0f);
            buttons[i]->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &LayerFixture::onClick), this);
            window->addChild(buttons[i], 0);
        }
        driver.makeImage("bubble.png", 60, 30);
        bubbleButton = new Tesk::cButton("bubble.png");
        bubbleButton->setTag(9);
        bubbleButton->setPosition(480.0f, 560.0f);
        bubbleButton->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &LayerFixture::onClick), this);
        layer->addChild(bubbleButton, 1);
        driver.root()->addChild(layer, 999);
        layer->addTarget(buttons[0], true);
        layer->addTarget(buttons[1], false);
        // Recording starts before the first tap, so an empty unconsumed() later covers the whole
        // test.
        driver.recordUnconsumed();
        driver.advance(0.05f);
    }
    void onClick(Tesk::cWidget* w) { clicks.push_back(w->getTag()); }

    // The draws of the frame that used the picture.
    std::vector<size_t> drawsOf(const char* image) const
    {
        // Indices come out ascending: the first is the earliest draw, and the count is how often
        // the picture was drawn. Draws without a texture are passed over.
        std::vector<size_t> found;
        const auto& draws = driver.renderer()->draws();
        for (size_t i = 0; i < draws.size(); ++i)
            if (draws[i].texture && draws[i].texture->getName() == image)
                found.push_back(i);
        return found;
    }
};

} // namespace

TEST(TutorialLayerTest, DimsInBlackAndRegistersItsClass)
{
    LayerFixture f;
    ASSERT_NE(f.layer->getClass(), nullptr);
    EXPECT_STREQ(f.layer->getClass()->name.c_str(), "cTutorialLayer");
    EXPECT_TRUE(f.layer->hasFlags(0x40));
    EXPECT_EQ(f.layer->getColor().r, 0.0f);
    EXPECT_EQ(f.layer->getColor().g, 0.0f);
    EXPECT_EQ(f.layer->getColor().b, 0.0f);
    EXPECT_FLOAT_EQ(f.layer->getOpacity(), 0.65f);
}

// Only the highlighted target that accepts touches, and the layer's own children, react; every other
// tap ends at the layer.
TEST(TutorialLayerTest, OnlyTouchTargetsAndTheLayersChildrenReact)
{
    LayerFixture f;
    struct Tap
    {
        Tesk::cWidget* widget;
        std::vector<int> clicks;
    };
    // An empty list means the tap must reach no button at all.
    const Tap taps[] = {
        {f.buttons[0], {0}},
        {f.buttons[1], {}},
        {f.buttons[2], {}},
        {f.bubbleButton, {9}},
    };
    for (const Tap& tap : taps)
    {
        // Without this, clicks from the previous case would be compared again.
        f.clicks.clear();
        f.driver.tapWidget(tap.widget);
        f.driver.advance(0.05f);
        EXPECT_EQ(f.clicks, tap.clicks) << "tag " << tap.widget->getTag();
    }
    f.driver.tap({900.0f, 600.0f});
    EXPECT_TRUE(f.driver.unconsumed().empty()) << "nothing under the layer sees a tap";
}

// The screen first gets the black square around the layer's origin (the layer moved off centre still
// covers it), then each highlighted target again where the tree drew it.
TEST(TutorialLayerTest, DrawsTheDimmingThenTheHighlightedTargetsInPlace)
{
    LayerFixture f;
    f.layer->setPosition(700.0f, 100.0f);
    f.driver.render();
    const auto& draws = f.driver.renderer()->draws();
    Tesk::cImage* white = f.driver.gui().getWhiteImage();
    // draws.size() stands for "not found"; the assertion after the loop stops the test before that
    // value is used as an index. If several draws match, the last one wins.
    size_t quad = draws.size();
    for (size_t i = 0; i < draws.size(); ++i)
        if (draws[i].texture == white && draws[i].vertexCount == 4)
            quad = i;
    ASSERT_LT(quad, draws.size());
    const auto& dim = draws[quad];
    EXPECT_EQ(dim.primitive, Tesk::eGuiPrimitive::TriangleStrip);
    // The square reaches 2000 each way from the layer's position: 700 - 2000 = -1300 and 100 -
    // 2000 = -1900 here, 700 + 2000 = 2700 and 100 + 2000 = 2100 at the opposite corner.
    EXPECT_EQ(dim.positions[0], sGuiVec2(-1300.0f, -1900.0f));
    EXPECT_EQ(dim.positions[3], sGuiVec2(2700.0f, 2100.0f));
    EXPECT_EQ(dim.texCoords[0], sGuiVec2(0.0f, 0.0f));
    EXPECT_EQ(dim.texCoords[3], sGuiVec2(1.0f, 1.0f));
    EXPECT_EQ(dim.color[3], 0.65f);
    EXPECT_EQ(dim.color[0] + dim.color[1] + dim.color[2], 0.0f);

    for (const char* name : {"touch.png", "bright.png"})
    {
        const std::vector<size_t> at = f.drawsOf(name);
        ASSERT_EQ(at.size(), 2u) << name;
        EXPECT_LT(at[0], quad) << name << ": its place in the tree, under the dimming";
        EXPECT_GT(at[1], quad) << name << ": again above it";
        // Equal vertices prove that the second draw keeps the window's move and scale, although
        // the layer itself was moved.
        EXPECT_EQ(draws[at[1]].positions, draws[at[0]].positions) << name;
    }
    // Not a target, so it is drawn once, by the tree alone.
    EXPECT_EQ(f.drawsOf("other.png").size(), 1u);
    const std::vector<size_t> bubble = f.drawsOf("bubble.png");
    ASSERT_EQ(bubble.size(), 1u);
    EXPECT_GT(bubble[0], quad) << "the layer's children above its dimming";
}

TEST(TutorialLayerTest, ATargetThatLeftTheGuiIsSkipped)
{
    LayerFixture f;
    // Taken while the button is still in the window, because its place on screen depends on the
    // window's position and scale.
    const sGuiVec2 where = f.driver.screenRect(f.buttons[0]).center();
    // The layer is not told of the removal: both targets stay registered and must be skipped when
    // it draws and handles touches.
    f.buttons[0]->removeFromParent();
    f.buttons[1]->removeFromParent();
    f.driver.advance(0.05f);
    f.driver.render();
    EXPECT_TRUE(f.drawsOf("touch.png").empty());
    EXPECT_TRUE(f.drawsOf("bright.png").empty());
    EXPECT_EQ(f.drawsOf("other.png").size(), 1u);

    // The spot was open to touches while the target was there; now the tap must end at the layer,
    // with no click and nothing unconsumed.
    f.driver.tap(where);
    f.driver.advance(0.05f);
    EXPECT_TRUE(f.clicks.empty());
    EXPECT_TRUE(f.driver.unconsumed().empty());
    f.driver.tapWidget(f.bubbleButton);
    EXPECT_EQ(f.clicks, std::vector<int>{9}) << "the layer still works";
}
