#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiDriver.h"

#include <benchmark/benchmark.h>

#include <memory>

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
BENCHMARK_MAIN();
