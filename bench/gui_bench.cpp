#include "bench/FrameTiming.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Tesk;

// A leaf that answers touches inside its rectangle, as buttons do: every touch converts the point
// into its space.
struct Leaf : cWidget
{
    int hits = 0;
    bool onEvent(sGuiEvent& event) override
    {
        if (!event.isTouch())
            return false;
        const sGuiVec2 p = convertToNodeSpace(event.getPoint());
        if (p.x < 0 || p.y < 0 || p.x > getContentSize().x || p.y > getContentSize().y)
            return false;
        ++hits;
        return event.type == eGuiEventType::TouchBegan;
    }
};

// The GUI of a busy screen: 10 windows (dock layouts fitted to the screen), each with 10 panels of
// 9 leaves: 1,011 widgets with the root. 50 leaves run a move-and-fade loop for ever.
struct BusyGui
{
    std::unique_ptr<testing_support::GuiDriver> driver =
        std::make_unique<testing_support::GuiDriver>(sGuiVec2(1136.0f, 640.0f));
    BusyGui()
    {
        int animated = 0;
        for (int w = 0; w < 10; ++w)
        {
            auto* window = new cDockLayout(eDockMode::FitInsideCentred, {960.0f, 640.0f}, true);
            driver->root()->addChildWithTag(window, w, 100 + w);
            for (int p = 0; p < 10; ++p)
            {
                auto* panel = new cWidget();
                panel->setPosition(float(p % 5) * 190.0f, float(p / 5) * 300.0f);
                panel->setContentSize({180.0f, 290.0f});
                window->addChild(panel, p);
                for (int l = 0; l < 9; ++l)
                {
                    auto* leaf = new Leaf();
                    leaf->setContentSize({50.0f, 80.0f});
                    leaf->setAnchorPoint({0.5f, 0.5f});
                    leaf->setPosition(30.0f + float(l % 3) * 60.0f, 50.0f + float(l / 3) * 90.0f);
                    panel->addChild(leaf, l);
                    if (animated < 50 && l == 4)
                    {
                        ++animated;
                        leaf->runAction(new cGuiRepeatForever(new cGuiSequence(
                            cGuiLinearBy::create(cWidget::getPropertyPosition(), sGuiVec2(20.0f, 0.0f), 3, 0.5f, 2.0f),
                            cGuiLinearTo::create(cWidget::getPropertyOpacity(), 0.2f, 0, 0.25f, 1.0f),
                            cGuiLinearBy::create(cWidget::getPropertyPosition(), sGuiVec2(-20.0f, 0.0f), 0, 0.5f,
                                                 1.0f))));
                    }
                }
            }
        }
    }
};

} // namespace

// One GUI frame: the update (50 running actions), the visit of the whole tree through the renderer,
// and one touch move that every leaf hit-tests (nobody takes it, so it reaches all of them).
static void BM_GuiFrame(benchmark::State& state)
{
    BusyGui gui;
    testing_support::GuiDriver& driver = *gui.driver;
    float x = 0.0f;
    for (auto _ : state)
    {
        driver.frame(1.0f / 60.0f);
        driver.render();
        x = x > 1100.0f ? 0.0f : x + 7.0f;
        driver.touchMove({x, 321.0f});
    }
    state.counters["widgets"] = 1011;
    state.counters["actions"] = 50;
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMicrosecond);

// A new screen size: every dock layout lays itself out again, then a frame as above.
static void BM_GuiResizeFrame(benchmark::State& state)
{
    BusyGui gui;
    testing_support::GuiDriver& driver = *gui.driver;
    bool wide = false;
    for (auto _ : state)
    {
        wide = !wide;
        driver.resize(wide ? sGuiVec2(1136.0f, 640.0f) : sGuiVec2(1024.0f, 768.0f));
        driver.frame(1.0f / 60.0f);
        driver.render();
        driver.touchMove({500.0f, 321.0f});
    }
}
BENCHMARK(BM_GuiResizeFrame)->Unit(benchmark::kMicrosecond);

namespace
{

// A full screen of the game's kind at 960 x 640, drawn for real by the OpenGL ES 2 renderer on
// llvmpipe: 100 images (sprites of ten 64 x 64 pictures, some turned, scaled or faded) over a
// background picture, and over them 200 labels of 30 characters each (6,000 in all) in the game's
// three bitmap fonts, prices with the coin among them.
struct DrawnScreen
{
    testing_support::GuiCanvas canvas{960, 640, GUI_BENCH_DATA_DIR};
    int images = 0;
    int labels = 0;
    int characters = 0;

    DrawnScreen()
    {
        if (!canvas.ok())
            return;
        std::vector<uint8_t> pixels(64 * 64 * 4);
        for (int i = 0; i < 10; ++i)
        {
            for (size_t p = 0; p < pixels.size(); p += 4)
            {
                const size_t x = (p / 4) % 64, y = (p / 4) / 64;
                pixels[p] = uint8_t(i * 25);
                pixels[p + 1] = uint8_t(x * 4);
                pixels[p + 2] = uint8_t(y * 4);
                pixels[p + 3] = (x + y) % 16 < 2 ? 0 : 255;
            }
            canvas.makeImage(("images/icon" + std::to_string(i) + ".png").c_str(), 64, 64, pixels);
        }
        auto* background = new cSprite(canvas.gui().getWhiteImage());
        background->setAnchorPoint({0.0f, 0.0f});
        background->setScaleXY({240.0f, 160.0f});
        background->setColor({0.2f, 0.3f, 0.4f});
        canvas.root()->addChild(background, -1);
        for (int k = 0; k < 99; ++k)
        {
            auto* icon = new cSprite(("images/icon" + std::to_string(k % 10) + ".png").c_str());
            icon->setPosition(48.0f + float(k % 11) * 86.0f, 40.0f + float(k / 11) * 70.0f);
            icon->setRotation(k % 3 == 0 ? 0.3f : 0.0f);
            icon->setScale(k % 4 == 0 ? 1.25f : 1.0f);
            icon->setOpacity(k % 5 == 0 ? 0.6f : 1.0f);
            canvas.root()->addChild(icon, k);
        }
        images = 100;

        const char* const texts[3] = {"COSTS: \x01 1200  GRANARY \x02 35   ", "REWARD \x01 250 AND \x02 12 CORN!!!!",
                                      "1250.5M  +15%  03:25.75  x2 \x01\x02"};
        const char* const fonts[3] = {"fonts/font_small.fnt", "fonts/font.fnt", "fonts/numbers.fnt"};
        for (int k = 0; k < 200; ++k)
        {
            // Mostly the small font, as the game's windows are.
            const int kind = k % 10 == 0 ? 1 : k % 10 == 5 ? 2 : 0;
            auto* label = new cLabel(sGuiText(texts[kind]), fonts[kind]);
            label->setPosition(100.0f + float(k % 5) * 190.0f, 12.0f + float(k / 5) * 16.0f);
            label->setScale(0.5f);
            label->setColor({1.0f, 0.9f - float(k % 3) * 0.2f, 0.6f});
            canvas.root()->addChild(label, 100 + k);
            characters += int(std::strlen(texts[kind]));
        }
        labels = 200;
    }
};

} // namespace

// One GUI render of the screen: the main thread's CPU time (the tree's visit, the renderer and the
// driver's share of recording the draws) and the frame until the picture is finished. With the
// argument 1 the renderer skips its GL draw calls (debug flag bit 0), which leaves the GUI's own
// share: on llvmpipe the calling thread also runs the vertex stage of every draw.
static void BM_GuiDrawScreen(benchmark::State& state)
{
    DrawnScreen screen;
    if (!screen.canvas.ok())
    {
        state.SkipWithError(screen.canvas.error().c_str());
        return;
    }
    screen.canvas.renderer().setDebugFlags(int(state.range(0)));
    screen.canvas.bind();
    screen.canvas.gui().render(); // first use of each texture
    glFinish();
    double cpuMs = 0, frameMs = 0;
    int drawCalls = 0;
    for (auto _ : state)
    {
        timeGlFrame([&] { screen.canvas.gui().render(); }, cpuMs, frameMs);
        drawCalls = screen.canvas.renderer().getDrawCallCount();
    }
    const double frames = double(state.iterations());
    state.counters["gui_cpu_ms"] = cpuMs / frames;
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["draw_calls"] = drawCalls;
    state.counters["images"] = screen.images;
    state.counters["labels"] = screen.labels;
    state.counters["characters"] = screen.characters;
}
BENCHMARK(BM_GuiDrawScreen)->ArgName("skip_draws")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
