#include "engine/gui/cButton.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "engine/gui/cParticle2D.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "engine/pyro/Pyro.h"
#include "testing/FileText.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"
#include "testing/ImageFiles.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::LogCapture;
using testing_support::Pixels;
using testing_support::Rgba;

namespace
{

const Rgba kBackground = {24, 40, 64, 255};

// A voxel block face: a flat colour with a light top and left edge and a dark bottom and right
// edge, each one block (4 pixels) wide, and a dark outline.
void paintBlock(Pixels& p, int x, int y, int w, int h, uint32_t face, uint32_t light, uint32_t dark)
{
    p.fill(x, y, w, h, 0x202020ff);
    p.fill(x + 2, y + 2, w - 4, h - 4, dark);
    p.fill(x + 2, y + 2, w - 6, h - 6, light);
    p.fill(x + 6, y + 6, w - 12, h - 12, face);
}

// 96 x 32: a green button.
Pixels buttonPicture()
{
    Pixels p(96, 32);
    paintBlock(p, 0, 0, 96, 32, 0x48b030ff, 0x88e060ff, 0x2a6a1cff);
    return p;
}

// 64 x 32: an empty box (left) and a box with a chunky check mark (right).
Pixels checkPicture()
{
    Pixels p(64, 32);
    for (int box = 0; box < 2; ++box)
        paintBlock(p, box * 32, 0, 32, 32, 0xe8e0d0ff, 0xffffffff, 0xa89e90ff);
    const int check[][2] = {{8, 16}, {12, 20}, {16, 16}, {20, 12}, {24, 8}};
    for (const auto& c : check)
        p.fill(32 + c[0] - 2, c[1] - 2, 4, 4, 0x30a030ff);
    return p;
}

// 128 x 32: a 100 x 12 track from (0, 0) and a 24 x 24 knob from (104, 0).
Pixels sliderPicture()
{
    Pixels p(128, 32);
    p.fill(0, 0, 100, 12, 0x202020ff);
    p.fill(2, 2, 96, 8, 0x5a4028ff);
    p.fill(2, 2, 96, 2, 0x3a2818ff); // the groove's shadow at its top
    paintBlock(p, 104, 0, 24, 24, 0xf09020ff, 0xffc060ff, 0xa05010ff);
    return p;
}

// The 2D test effect's bytes, as the build baked them.
std::string effectBytes()
{
    return testing_support::readFileText(PEXARO_GUI_TEST_EFFECT);
}

cParticle2DFile* loadEffect(GuiCanvas& canvas, const std::string& bytes)
{
    auto* file =
        dynamic_cast<cParticle2DFile*>(canvas.gui().createResource(eGuiResourceType::Particle, "sparkle.pyro"));
    if (file)
        file->load(bytes.data(), bytes.size());
    return file;
}

// The brightest red of the pixels in the square of the given half-size around (x, y).
int brightestRed(const GuiCanvas& canvas, int x, int y, int half)
{
    int best = 0;
    for (int j = y - half; j <= y + half; ++j)
        for (int i = x - half; i <= x + half; ++i)
            best = std::max(best, canvas.pixel(i, j).r);
    return best;
}

class WidgetsGlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }
    GuiCanvas canvas{480, 320, PEXARO_SOURCE_DATA};
};

} // namespace

// A burst plays where the widget is, then the widget leaves its parent in the update in which
// its last particle dies.
TEST_F(WidgetsGlTest, AParticleEffectPlaysAndRemovesItselfWhenItHasFinished)
{
    const std::string bytes = effectBytes();
    ASSERT_FALSE(bytes.empty()) << PEXARO_GUI_TEST_EFFECT;
    const std::string before = bytes;
    cParticle2DFile* file = loadEffect(canvas, bytes);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->isLoaded());
    ASSERT_NE(file->getFile(), nullptr);
    EXPECT_EQ(bytes, before) << "loading reads the data and never writes it";

    GuiDriver driver(canvas.gui());
    auto* sparkle = new cParticle2D();
    ASSERT_TRUE(sparkle->setEffect(file));
    sparkle->setRemoveOnFinish(true);
    sparkle->setPosition(120.0f, 160.0f);
    canvas.root()->addChild(sparkle, 0);
    cWeakPtr<cWidget> alive(sparkle);

    driver.advance(0.15f);
    EXPECT_TRUE(sparkle->getHadParticles());
    canvas.render(kBackground);
    canvas.screenshot();
    EXPECT_GT(brightestRed(canvas, 120, 160, 40), 200) << "glints around the widget";
    EXPECT_EQ(brightestRed(canvas, 360, 160, 40), kBackground.r) << "and nowhere else";

    // Paused: frozen particles, time unchanged.
    sparkle->setPaused(true);
    const float time = sparkle->getTime();
    const int32_t particles = sparkle->getEmitter()->GetNumParticles();
    driver.advance(0.5f);
    EXPECT_EQ(sparkle->getTime(), time);
    EXPECT_EQ(sparkle->getEmitter()->GetNumParticles(), particles);
    sparkle->setPaused(false);

    int frames = 0;
    // The widget is deleted at the end of the update that removes it: only the weak reference and
    // the parent are read from here on.
    while (canvas.root()->getChildCount() > 0 && frames < 300)
    {
        driver.frame(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(canvas.root()->getChildCount(), 0u) << "removed once the burst has played out";
    EXPECT_LT(frames, 120) << "within two seconds";
    EXPECT_FALSE(alive.get()) << "deleted at the end of that GUI update";
    canvas.render(kBackground);
    EXPECT_EQ(brightestRed(canvas, 120, 160, 40), kBackground.r);
}

TEST_F(WidgetsGlTest, WidgetsWithoutParticlesStay)
{
    GuiDriver driver(canvas.gui());
    cParticle2DFile* file = loadEffect(canvas, effectBytes());
    ASSERT_TRUE(file && file->isLoaded());

    // Never emitting: the burst waits, nothing was seen, nothing is removed.
    auto* idle = new cParticle2D();
    idle->setEffect(file);
    idle->setEmitting(false);
    idle->setRemoveOnFinish(true);
    canvas.root()->addChild(idle, 0);
    // No emitter: no time passes and nothing is drawn.
    auto* empty = new cParticle2D();
    empty->setPosition(240.0f, 160.0f);
    canvas.root()->addChild(empty, 0);
    driver.advance(1.0f);
    EXPECT_EQ(idle->getParent(), canvas.root());
    EXPECT_FALSE(idle->getHadParticles());
    EXPECT_EQ(empty->getTime(), 0.0f);
    canvas.render(kBackground);
    EXPECT_EQ(brightestRed(canvas, 240, 160, 100), kBackground.r);

    LogCapture log;
    EXPECT_FALSE(empty->setEffect(file, "no such emitter"));
    EXPECT_TRUE(log.contains("cParticle2D(sparkle.pyro)"));
    EXPECT_EQ(empty->getEmitter(), nullptr);
}

TEST_F(WidgetsGlTest, AnEffectFileTheLibraryRefusesStaysUnloaded)
{
    LogCapture log;
    std::string bytes = effectBytes();
    ASSERT_GT(bytes.size(), 64u);
    for (const std::string& bad : {std::string("not an effect"), bytes.substr(0, bytes.size() / 2)})
    {
        auto* file = new cParticle2DFile("broken.pyro");
        cSmartPtr<cParticle2DFile> hold(file);
        EXPECT_FALSE(file->load(bad.data(), bad.size()));
        EXPECT_FALSE(file->isLoaded());
        EXPECT_EQ(file->getFile(), nullptr);
        EXPECT_FALSE(file->unload()) << "a resource that is not loaded fails its unload";
    }
    EXPECT_TRUE(log.contains("cParticle2DFile(broken.pyro)"));
}

namespace
{

// Serves effects from a text, as the file monitor's reload reads the changed file, and everything
// else from the data folder.
struct EffectLoader : cGuiResourceLoader
{
    cGuiResourceLoader_cFile files{false};
    std::string effect;
    void load(cGuiResource* resource) override
    {
        if (resource->getType() == eGuiResourceType::Particle)
            resource->load(effect.data(), effect.size());
        else
            files.load(resource);
    }
};

} // namespace

// Reloading frees the library file the widget's emitter lives in: the widget must let go of it and
// play the same emitter of the new file (under the address sanitizer a stale emitter is caught).
TEST_F(WidgetsGlTest, AnEffectReloadedWhileAWidgetPlaysItPlaysOnFromTheNewFile)
{
    auto* loader = new EffectLoader();
    loader->effect = effectBytes();
    canvas.gui().setResourceLoader(loader);
    GuiDriver driver(canvas.gui());
    auto* file =
        dynamic_cast<cParticle2DFile*>(canvas.gui().loadResource(eGuiResourceType::Particle, "sparkle.pyro", true));
    ASSERT_TRUE(file && file->isLoaded());
    auto* sparkle = new cParticle2D();
    ASSERT_TRUE(sparkle->setEffect(file));
    sparkle->setPosition(120.0f, 160.0f);
    canvas.root()->addChild(sparkle, 0);
    driver.advance(0.15f);
    ASSERT_GT(sparkle->getEmitter()->GetNumParticles(), 0);

    // Mid-burst: the old particles go with the old file, the burst starts again.
    canvas.gui().onFileChanged("sparkle.pyro");
    ASSERT_TRUE(file->isLoaded());
    ASSERT_NE(sparkle->getEmitter(), nullptr);
    EXPECT_EQ(sparkle->getEmitter()->GetNumParticles(), 0);
    EXPECT_EQ(sparkle->getTime(), 0.0f);
    driver.advance(0.15f);
    canvas.render(kBackground);
    EXPECT_GT(brightestRed(canvas, 120, 160, 40), 200) << "the new file's glints";

    // A broken file on disk: nothing to play and nothing drawn, until the file is mended.
    loader->effect = "not an effect";
    {
        LogCapture log;
        canvas.gui().onFileChanged("sparkle.pyro");
    }
    EXPECT_FALSE(file->isLoaded());
    EXPECT_EQ(sparkle->getEmitter(), nullptr);
    driver.advance(0.1f);
    canvas.render(kBackground);
    EXPECT_EQ(brightestRed(canvas, 120, 160, 40), kBackground.r);
    loader->effect = effectBytes();
    canvas.gui().onFileChanged("sparkle.pyro");
    ASSERT_NE(sparkle->getEmitter(), nullptr);
    driver.advance(0.15f);
    canvas.render(kBackground);
    EXPECT_GT(brightestRed(canvas, 120, 160, 40), 200);

    // A widget given another effect no longer follows this file.
    sparkle->setEffect(nullptr);
    canvas.gui().onFileChanged("sparkle.pyro");
    EXPECT_EQ(sparkle->getEmitter(), nullptr);
}

// The test screen: buttons, radio and plain check boxes, a slider, a clipping scroll area with a
// row of buttons dragged along, and a burst of glints, as a player would see them.
TEST_F(WidgetsGlTest, AScreenOfWidgetsDrawsAndAnswersScriptedInput)
{
    const Pixels button = buttonPicture();
    const Pixels check = checkPicture();
    const Pixels slider = sliderPicture();
    canvas.makeImage("images/button.png", button.width, button.height, button.rgba)->setFilter(0, 0);
    canvas.makeImage("images/check.png", check.width, check.height, check.rgba)->setFilter(0, 0);
    canvas.makeImage("images/slider.png", slider.width, slider.height, slider.rgba)->setFilter(0, 0);
    GuiDriver driver(canvas.gui());
    cWidget* root = canvas.root();

    int clicks = 0;
    struct Counter : cWeakPtrBase
    {
        int* clicks;
        void onClick(cWidget*) { ++*clicks; }
    } counter;
    counter.clicks = &clicks;
    for (int i = 0; i < 3; ++i)
    {
        auto* b = new cButton("images/button.png");
        b->setPosition(80.0f + 110.0f * float(i), 280.0f);
        b->getClickEvent().addListener(fastdelegate::MakeDelegate(&counter, &Counter::onClick), &counter);
        root->addChildWithTag(b, 0, 10 + i);
    }
    cCheckbox* radios[3];
    for (int i = 0; i < 3; ++i)
    {
        radios[i] = new cCheckbox("images/check.png", {0, 0, 32, 32}, {32, 0, 32, 32});
        radios[i]->setRadioGroup(1);
        radios[i]->setPosition(40.0f + 44.0f * float(i), 220.0f);
        root->addChild(radios[i], 0);
    }
    auto* plain = new cCheckbox("images/check.png", {0, 0, 32, 32}, {32, 0, 32, 32});
    plain->setPosition(200.0f, 220.0f);
    root->addChild(plain, 0);
    auto* volume = new cSlider("images/slider.png", {0, 0, 100, 12}, {104, 0, 24, 24}, 0);
    volume->setEndMargin(4.0f);
    volume->setPosition(330.0f, 220.0f); // track from (280, 214) to (380, 226)
    root->addChild(volume, 0);

    // A darker panel behind the list shows where its view ends.
    auto* panel = new cSprite(canvas.gui().getWhiteImage());
    panel->setAnchorPoint({0.0f, 0.0f});
    panel->setPosition(20.0f, 110.0f);
    panel->setScaleXY({300.0f / 4.0f, 60.0f / 4.0f});
    panel->setColor({0.06f, 0.1f, 0.16f});
    root->addChild(panel, 0);
    auto* area = new cScrollArea({300.0f, 60.0f});
    area->setPosition(20.0f, 110.0f);
    area->setScrollContentSize({8 * 110.0f, 60.0f}, true);
    area->setFlags(eWidgetFlags::Clip, true);
    root->addChild(area, 0);
    for (int i = 0; i < 8; ++i)
    {
        auto* b = new cButton("images/button.png");
        b->setPosition(55.0f + 110.0f * float(i), 30.0f);
        area->addChild(b, 0);
    }

    cParticle2DFile* file = loadEffect(canvas, effectBytes());
    ASSERT_TRUE(file && file->isLoaded());
    auto* sparkle = new cParticle2D();
    sparkle->setEffect(file);
    sparkle->setPosition(400.0f, 60.0f);
    root->addChild(sparkle, 0);

    // Scripted input: a tap on the middle button, the second radio, the plain box, the slider
    // dragged to 60 %, the list dragged 70 units to the left.
    driver.tapWidget(root->getChildByTag(11));
    EXPECT_EQ(clicks, 1);
    driver.tapWidget(radios[1]);
    driver.tapWidget(plain);
    EXPECT_TRUE(radios[1]->isChecked() && plain->isChecked());
    driver.drag({284, 220}, {284.0f + 0.6f * 92.0f, 220});
    EXPECT_NEAR(volume->getValue(), 0.6f, 1e-4f);
    driver.drag({250, 140}, {180, 140});
    EXPECT_EQ(area->getScrollOffset(), sGuiVec2(70.0f, 0.0f));
    driver.advance(0.2f);
    area->setVelocity({}); // hold the list still for the picture
    driver.frame(0.0f);

    canvas.render(kBackground);
    canvas.screenshot();

    const Rgba green = {0x48, 0xb0, 0x30, 255};
    EXPECT_TRUE(canvas.pixelIs(190, 280, green)) << "the middle button";
    // The radio boxes: only the second shows its check mark (the right box's mark at (48, 16)).
    EXPECT_TRUE(canvas.pixelIs(40 - 16 + 16, 220 - 16 + 15, {0xe8, 0xe0, 0xd0, 255}));
    EXPECT_TRUE(canvas.pixelIs(84 - 16 + 16, 220 - 16 + 15, {0x30, 0xa0, 0x30, 255}));
    EXPECT_TRUE(canvas.pixelIs(128 - 16 + 16, 220 - 16 + 15, {0xe8, 0xe0, 0xd0, 255}));
    // The knob's centre at 280 + 4 + 0.6 * 92 = 339.2: its face there, the track beside it.
    EXPECT_TRUE(canvas.pixelIs(339, 220, {0xf0, 0x90, 0x20, 255}));
    EXPECT_TRUE(canvas.pixelIs(365, 220, {0x5a, 0x40, 0x28, 255}));
    // The list: its first button (content 7..103) now shows from x = -43 and is clipped at the
    // view's left edge (20); the view ends at 320, and the button crossing it is cut there.
    EXPECT_TRUE(canvas.pixelIs(30, 140, green));
    const Rgba panelColour = {15, 26, 41, 255};
    EXPECT_TRUE(canvas.pixelIs(19, 140, kBackground));
    EXPECT_TRUE(canvas.pixelIs(60, 140, panelColour)) << "between the first two buttons";
    EXPECT_TRUE(canvas.pixelIs(321, 140, kBackground));
    EXPECT_TRUE(canvas.pixelIs(318, 140, green));
    EXPECT_GT(brightestRed(canvas, 400, 60, 50), 200) << "the glints";
}

// The same kind of screen with the game's own pictures (painted by the build into its data folder),
// at the 960 x 640 design size: a screenshot for a person to judge.
TEST(WidgetsGameArtGlTest, TheGamesPicturesOnTheWidgets)
{
    GuiCanvas canvas(960, 640, PEXARO_DATA_DIR);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    for (const char* name : {"images/button.png", "images/checkbox.png", "images/slider.png", "images/pointer.png"})
    {
        cImage* image = canvas.gui().loadImage(name);
        ASSERT_TRUE(image && image->isLoaded()) << name << " is painted by the build";
    }
    GuiDriver driver(canvas.gui());
    cWidget* root = canvas.root();
    const char* captions[3] = {"PLAY", "GARAGE", "SETTINGS"};
    for (int i = 0; i < 3; ++i)
    {
        auto* b = new cButton("images/button.png", captions[i], "fonts/font_small.fnt");
        b->setPosition(200.0f + 280.0f * float(i), 560.0f);
        root->addChild(b, 0);
    }
    cCheckbox* radios[3];
    for (int i = 0; i < 3; ++i)
    {
        radios[i] = new cCheckbox("images/checkbox.png", {0, 0, 48, 48}, {48, 0, 48, 48});
        radios[i]->setRadioGroup(1);
        radios[i]->setPosition(80.0f + 64.0f * float(i), 440.0f);
        root->addChild(radios[i], 0);
    }
    auto* plain = new cCheckbox("images/checkbox.png", {0, 0, 48, 48}, {48, 0, 48, 48});
    plain->setPosition(330.0f, 440.0f);
    root->addChild(plain, 0);
    auto* volume = new cSlider("images/slider.png", {4, 0, 380, 32}, {460, 0, 36, 60}, 0);
    volume->setEndMargin(4.0f);
    volume->setPosition(680.0f, 440.0f); // track from (490, 424)
    root->addChild(volume, 0);

    auto* area = new cScrollArea({900.0f, 120.0f});
    area->setPosition(30.0f, 220.0f);
    area->setScrollContentSize({6 * 280.0f, 120.0f}, true);
    area->setFlags(eWidgetFlags::Clip, true);
    root->addChild(area, 0);
    for (int i = 0; i < 6; ++i)
    {
        const sGuiText track = formatGuiText("TRACK %d", i + 1);
        auto* b = new cButton("images/button.png", track, "fonts/font_small.fnt");
        b->setPosition(140.0f + 280.0f * float(i), 60.0f);
        area->addChild(b, 0);
    }
    cParticle2DFile* file = loadEffect(canvas, effectBytes());
    ASSERT_TRUE(file && file->isLoaded());
    auto* sparkle = new cParticle2D();
    sparkle->setEffect(file);
    sparkle->setPosition(820.0f, 110.0f);
    root->addChild(sparkle, 0);

    driver.tapWidget(radios[2]);
    driver.tapWidget(plain);
    driver.drag({494, 440}, {494.0f + 0.35f * 372.0f, 440});
    driver.drag({600, 280}, {450, 280});
    driver.advance(0.2f);
    EXPECT_TRUE(radios[2]->isChecked() && plain->isChecked());
    EXPECT_NEAR(volume->getValue(), 0.35f, 1e-4f);
    EXPECT_EQ(area->getScrollOffset(), sGuiVec2(150.0f, 0.0f));

    canvas.render(kBackground);
    canvas.screenshot();
    // Drawn where they are, clipped where the list ends.
    EXPECT_FALSE(canvas.pixelIs(200, 560, kBackground, 0));
    EXPECT_FALSE(canvas.pixelIs(80, 440, kBackground, 0));
    EXPECT_FALSE(canvas.pixelIs(490 + 4 + int(0.35f * 372.0f), 440, kBackground, 0));
    EXPECT_TRUE(canvas.pixelIs(29, 280, kBackground, 0));
    EXPECT_TRUE(canvas.pixelIs(931, 280, kBackground, 0));
}
