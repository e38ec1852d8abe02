#include "engine/gui/cButton.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

using testing_support::GuiDriver;

namespace
{

struct ClosedRecorder : Tesk::cWeakPtrBase
{
    std::vector<cCarUpgradeWindow*> closed;
    void onClosed(cCarUpgradeWindow* window) { closed.push_back(window); }
};

} // namespace

// Over the race results the window brings its own top panel on top of everything; its back button
// takes window and panel away and tells the race once. The window is modal: a tap on it goes no
// further.
TEST(CarUpgradeWindowTest, OverTheResultsItsOwnBackButtonClosesItAndTellsTheRace)
{
    GuiDriver driver;
    menus_test::makeArtImages(driver, {"images/button_back.png"});
    cUserData progress;
    ClosedRecorder recorder;
    auto* window = new cCarUpgradeWindow(nullptr, 1);
    window->getClosedEvent().addListener(fastdelegate::MakeDelegate(&recorder, &ClosedRecorder::onClosed), &recorder);
    driver.root()->addChild(window, 5);
    driver.recordUnconsumed();
    driver.advance(0.5f);

    cTopInfoPanel* panel = window->getOwnPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), driver.root());
    EXPECT_GT(panel->getZ(), window->getZ());
    driver.tap({480.0f, 100.0f});
    EXPECT_TRUE(driver.unconsumed().empty());
    EXPECT_TRUE(recorder.closed.empty());

    driver.tapWidget(panel->getChildByTag(cTopInfoPanel::kBackTag));
    ASSERT_EQ(recorder.closed.size(), 1u);
    EXPECT_EQ(recorder.closed[0], window);
    driver.advance(0.1f);
    EXPECT_EQ(driver.find<cCarUpgradeWindow>(), nullptr);
    EXPECT_EQ(driver.find<cTopInfoPanel>(), nullptr);
}

// From the menus the menu state's bar serves: no own panel, and back leads to the car select.
TEST(CarUpgradeWindowTest, FromTheMenusBackOpensTheCarSelect)
{
    GuiDriver driver;
    FakeDock dock;
    Tesk::cSmartPtr<cCarUpgradeWindow> window = new cCarUpgradeWindow(&dock, 0);
    EXPECT_EQ(window->getOwnPanel(), nullptr);
    EXPECT_EQ(window->getTitle(), "CAR UPGRADE");
    window->onBack();
    EXPECT_EQ(dock.opened, (std::vector<std::string>{"carselect"}));
}
