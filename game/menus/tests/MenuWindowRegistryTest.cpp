/*
 * Checks the registry that turns a name into a menu window: a name is looked up as a kind, the
 * kind is built with arguments that carry a dock, and the result is examined through IMenuWindow
 * and its widget. A recording dock takes the place of the menu state and turns requests into
 * strings the tests can compare. The GuiDriver is declared before any window is made, so it
 * outlives the widgets the tests hold.
 */
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuWindow.h"
#include "game/menus/cMenuWindowRegistry.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::GuiDriver;

namespace
{

// Records what the windows ask of the menu state.
class RecordingDock : public IDock
{
public:
    // Only the name is kept, so a test expects "open garage" whatever z or flags the window
    // passed.
    void openWindow(const char* name, int, int, bool) override { calls.push_back(std::string("open ") + name); }
    void showCar(int) override {}
    void setWorldViewVisible(bool) override {}
    void setTopPanelVisible(bool) override {}
    void startRace(int mode) override { calls.push_back("race " + std::to_string(mode)); }
    IGarageHub* getGarageWorld() override { return nullptr; }
    cVoxelVolume* getCurrentVoxelModel() override { return nullptr; }
    void rebuildGarageWorld() override {}
    IMenuApplication* getApplication() override { return nullptr; }

    std::vector<std::string> calls;
};

} // namespace

// Every window the menus open by name is there with its z; an unknown or missing name is none.
TEST(MenuWindowRegistryTest, EveryRegisteredNameMakesADockLayoutWindowAtItsZ)
{
    struct Case
    {
        const char* name;
        int z;
    };
    // Must list exactly as many entries as the registry has kinds, since the count is compared
    // below; caredit alone sits at 7.
    const Case cases[] = {{"mainmenu", 5},       {"garage", 5},     {"carselect", 5}, {"caredit", 7},
                          {"mapselect", 5},      {"carupgrade", 5}, {"chassis", 5},   {"customizeplayer", 5},
                          {"protrackselect", 5}, {"carlist", 5}};
    GuiDriver driver;
    RecordingDock dock;
    int count = 0;
    getMenuWindowKinds(&count);
    EXPECT_EQ(count, int(sizeof(cases) / sizeof(cases[0])));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sMenuWindowKind* kind = findMenuWindowKind(c.name);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->z, c.z);
        sMenuWindowArgs args;
        args.dock = &dock;
        IMenuWindow* window = createMenuWindow(*kind, args);
        ASSERT_NE(window, nullptr);
        // Holds a reference to the window, which has no parent here, until the end of this pass.
        Tesk::cSmartPtr<Tesk::cWidget> widget = window->getWidget();
        auto* layout = dynamic_cast<Tesk::cDockLayout*>(widget.get());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->getBaseVirtualSize().x, 960.0f);
        EXPECT_EQ(layout->getBaseVirtualSize().y, 640.0f);
    }
    EXPECT_EQ(findMenuWindowKind("settings"), nullptr);
    // The lookup is case-sensitive: "mainmenu" is found above, this spelling is not.
    EXPECT_EQ(findMenuWindowKind("MAINMENU"), nullptr);
    EXPECT_EQ(findMenuWindowKind(""), nullptr);
    EXPECT_EQ(findMenuWindowKind(nullptr), nullptr);
    // Building all the windows must not open another window or start a race by itself.
    EXPECT_TRUE(dock.calls.empty());
}

// A window the registry makes answers the top panel and leads back where its back goes, without a
// farm too.
TEST(MenuWindowRegistryTest, WindowsLeadBackWhereTheirBackGoes)
{
    struct Case
    {
        const char* name;
        bool backButton;
        const char* title;
        std::vector<std::string> onBack;
    };
    const Case cases[] = {
        {"customizeplayer", true, "WARDROBE", {"open garage"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuiDriver driver;
        menus_test::makeArtImages(driver, {"images/button.png", "images/button_arrow.png"});
        RecordingDock dock;
        sMenuWindowArgs args;
        args.dock = &dock;
        // The lookup result is dereferenced unchecked, so a name added to the cases must be a
        // registered one.
        IMenuWindow* window = createMenuWindow(*findMenuWindowKind(c.name), args);
        driver.root()->addChild(window->getWidget(), 5);
        window->show();
        EXPECT_EQ(window->hasBackButton(), c.backButton);
        EXPECT_EQ(window->getTitle(), c.title);
        window->onBack();
        // Compares the whole record, so a request made while building or showing the window would
        // fail here too.
        EXPECT_EQ(dock.calls, c.onBack);
        // Faded out, then off the screen.
        Tesk::cSmartPtr<Tesk::cWidget> held = window->getWidget();
        // The extra reference in held keeps the window readable after it leaves its parent; the
        // half second that follows has to outlast the fade.
        window->hide(true);
        driver.advance(0.5f);
        EXPECT_EQ(held->getParent(), nullptr);
    }
}
