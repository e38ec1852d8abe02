#include "engine/gui/cDockLayout.h"
#include "engine/gui/cSprite.h"
#include "game/menus/IMenuWindow.h"
#include "game/menus/cLoadingWindow.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/states/cGameStates.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiDriver;

namespace
{

std::vector<cLoadingWindow*> loadingWindows(GuiDriver& driver)
{
    std::vector<cLoadingWindow*> found;
    for (size_t i = 0; i < driver.root()->getChildCount(); ++i)
        if (auto* w = dynamic_cast<cLoadingWindow*>(driver.root()->getChild(i)))
            found.push_back(w);
    return found;
}

// Every sprite below the widget.
void sprites(Tesk::cWidget* widget, std::vector<Tesk::cSprite*>& out)
{
    for (size_t i = 0; i < widget->getChildCount(); ++i)
    {
        if (auto* s = dynamic_cast<Tesk::cSprite*>(widget->getChild(i)))
            out.push_back(s);
        sprites(widget->getChild(i), out);
    }
}

bool inRoot(GuiDriver& driver, Tesk::cWidget* widget)
{
    return widget && widget->getParent() == driver.root();
}

} // namespace

// The splash picks the wide picture above an aspect of 1.55, and fits its width to the screen's
// width in the layout's units, hanging from the middle of the screen's top edge.
TEST(SplashStateTest, ThePictureFillsTheScreensWidthFromItsTop)
{
    EXPECT_STREQ(cGSSplash::splashPictureFor(16.0f / 9.0f), "images/splash/splash_wide.jpg");
    EXPECT_STREQ(cGSSplash::splashPictureFor(1.5f), "images/splash/splash.jpg");
    EXPECT_STREQ(cGSSplash::splashPictureFor(1.55f), "images/splash/splash.jpg");

    struct Case
    {
        sGuiVec2 screen;
        const char* picture;
        int pictureWidth;
        float scale;    // screen width in units / picture width
        sGuiVec2 place; // middle and top of the screen in the 960 x 640 design's units
    };
    const Case cases[] = {
        {{960, 640}, "images/splash/splash.jpg", 480, 2.0f, {480, 640}},         // 1.5: fills 960 units
        {{1136, 640}, "images/splash/splash_wide.jpg", 568, 2.0f, {480, 640}},   // 1.775: 1136 units, x -88..1048
        {{2272, 1280}, "images/splash/splash_wide.jpg", 1136, 1.0f, {480, 640}}, // the same at twice the pixels
        {{960, 720}, "images/splash/splash.jpg", 960, 1.0f, {480, 680}},         // 4:3: y -40..680
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture + std::to_string(int(c.screen.x)));
        GuiDriver driver(c.screen);
        driver.makeImage(c.picture, c.pictureWidth, c.pictureWidth / 2);
        cGSSplash splash;
        splash.showSplash();
        auto* layout = dynamic_cast<Tesk::cDockLayout*>(driver.root()->getChildByTag(0));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->getZ(), 100);
        auto* backdrop = dynamic_cast<Tesk::cSprite*>(layout->getChildByTag(999));
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(backdrop->getColor(), Tesk::sGuiColor3f(0, 0, 0));
        auto* picture = dynamic_cast<Tesk::cSprite*>(layout->getChildByTag(1));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getImageFilename(), c.picture);
        EXPECT_FLOAT_EQ(picture->getScale(), c.scale);
        EXPECT_FLOAT_EQ(picture->getPosition().x, c.place.x);
        EXPECT_FLOAT_EQ(picture->getPosition().y, c.place.y);
        EXPECT_EQ(picture->getOpacity(), 0.0f);
        driver.advance(0.5f);
        EXPECT_FLOAT_EQ(picture->getOpacity(), 1.0f) << "faded in over 0.5 s";
        splash.leave("intro");
        EXPECT_EQ(driver.root()->getChildByTag(0), nullptr);
    }
}

class IntroStateTest : public testing::Test
{
protected:
    GuiDriver driver;
    cGSIntro intro;

    void SetUp() override { intro.enter("splash", ""); }
    void TearDown() override { intro.leave("menu"); }

    // The intro's time: the state's update and the GUI's together.
    void play(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
        {
            intro.update(0.05f);
            driver.frame(0.05f);
        }
    }
    std::vector<Tesk::cSprite*> pictures()
    {
        std::vector<Tesk::cSprite*> out;
        if (intro.getLayout())
            sprites(intro.getLayout(), out);
        return out;
    }
    Tesk::cSprite* picture(const char* file)
    {
        for (Tesk::cSprite* s : pictures())
            if (s->getImageFilename() == file)
                return s;
        return nullptr;
    }
};

// The panels fade in one after another at their delays; the layout lies over everything.
TEST_F(IntroStateTest, PanelsAppearAtTheirDelays)
{
    ASSERT_NE(intro.getLayout(), nullptr);
    EXPECT_EQ(driver.root()->getChild(driver.root()->getChildCount() - 1), intro.getLayout()) << "on top";
    EXPECT_FLOAT_EQ(intro.getPageTimer(), 9.3f);
    struct Panel
    {
        const char* file;
        sGuiVec2 at;
        float delay;
    };
    const Panel panels[] = {{"images/intro/intro1.png", {287, 524}, 0.1f},
                            {"images/intro/intro2.png", {757, 524}, 1.1f},
                            {"images/intro/intro3.png", {480, 317}, 3.9f},
                            {"images/intro/intro4.png", {202, 110}, 6.1f},
                            {"images/intro/intro5.png", {672, 110}, 8.3f}};
    for (const Panel& p : panels)
    {
        Tesk::cSprite* s = picture(p.file);
        ASSERT_NE(s, nullptr) << p.file;
        EXPECT_EQ(s->getPosition(), p.at) << p.file;
        EXPECT_EQ(s->getOpacity(), 0.0f) << p.file;
    }
    play(3.0f); // the first two are in, the third not yet
    EXPECT_FLOAT_EQ(picture("images/intro/intro1.png")->getOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(picture("images/intro/intro2.png")->getOpacity(), 1.0f);
    EXPECT_EQ(picture("images/intro/intro3.png")->getOpacity(), 0.0f);
    Tesk::cSprite* skip = picture("images/intro/button_skip_intro.png");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->getOpacity(), 0.0f);
    EXPECT_EQ(skip->getAnchorPoint(), sGuiVec2(1.0f, 0.0f));
    EXPECT_EQ(skip->getPosition(), sGuiVec2(956.0f, 4.0f)) << "4 units in from the safe bottom-right corner";
}

// A tap at 2 s shows all five pictures and the skip sign at once; the second tap leaves through the
// loading window, which waits for nothing here and then tears the intro down.
TEST_F(IntroStateTest, ATapCompletesThePicturesAndTheNextLeaves)
{
    play(2.0f);
    driver.tap({100.0f, 100.0f});
    EXPECT_EQ(intro.getPageTimer(), 0.0f);
    const std::vector<Tesk::cSprite*> all = pictures();
    ASSERT_GE(all.size(), 7u);
    for (Tesk::cSprite* s : all)
        EXPECT_EQ(s->getOpacity(), 1.0f) << s->getImageFilename();
    EXPECT_EQ(intro.getLayout()->getChildByTag(cGSIntro::kBackdropTag)->getColor(), Tesk::sGuiColor3f(0, 0, 0));
    EXPECT_TRUE(loadingWindows(driver).empty());

    driver.tap({100.0f, 100.0f});
    ASSERT_EQ(loadingWindows(driver).size(), 1u);
    driver.tap({100.0f, 100.0f}); // a third tap while the loading window comes up opens no other
    EXPECT_EQ(loadingWindows(driver).size(), 1u);
    play(0.5f); // the loading window's ready event: the intro's layout goes
    EXPECT_EQ(intro.getLayout(), nullptr);
    intro.leave("menu"); // and the state change's own leave finds nothing left to do
    EXPECT_EQ(intro.getLayout(), nullptr);
}

// After 9.3 s the pictures count as complete: the first tap leaves at once, before the skip sign
// has even faded in; events other than a touch, the back key or controller button B do nothing.
TEST_F(IntroStateTest, ATapAfterThePagesTimeLeavesAtOnce)
{
    intro.update(9.4f);
    driver.pressKey(65);
    driver.pressButton(0, Tesk::eGuiControllerButton::A);
    EXPECT_TRUE(loadingWindows(driver).empty());
    EXPECT_GT(intro.getPageTimer(), -0.2f);
    driver.back();
    EXPECT_EQ(loadingWindows(driver).size(), 1u);
    EXPECT_EQ(picture("images/intro/button_skip_intro.png")->getOpacity(), 0.0f);
}

class MenuStateTest : public testing::Test
{
protected:
    GuiDriver driver;
    cGSMenu menu;

    void TearDown() override { menu.leave("invalid state"); }

    cTopInfoPanel* panel() { return dynamic_cast<cTopInfoPanel*>(driver.root()->getChildByTag(1999)); }
    bool shown(int tag)
    {
        Tesk::cWidget* w = panel() ? panel()->getChildByTag(tag) : nullptr;
        return w && w->getVisible();
    }
};

// From the intro the title screen comes, the panel hidden; back from a race the garage, with the
// panel and its back button, and over it the track select a race that could not start names.
TEST_F(MenuStateTest, EnteringPicksTheTitleScreenOrTheGarage)
{
    struct Case
    {
        const char* previous;
        const char* parameter;
        const char* window;
        bool panelVisible;
        bool backButton;
    };
    const Case cases[] = {
        {"intro", "", "mainmenu", false, false},
        {"ruxgame", "", "garage", true, true},
        {"ruxgame", "mapselect", "mapselect", true, true},
        {"ruxgame", "protrackselect", "protrackselect", true, true},
        {"ruxgame", "no such window", "garage", true, true},
        {"intro", "mapselect", "mainmenu", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.previous) + " " + c.parameter);
        menu.enter(c.previous, c.parameter);
        EXPECT_EQ(menu.getCurrentWindowName(), c.window);
        ASSERT_NE(menu.getCurrentWindow(), nullptr);
        Tesk::cSmartPtr<Tesk::cWidget> window = menu.getCurrentWindow()->getWidget();
        EXPECT_TRUE(inRoot(driver, window.get()));
        EXPECT_EQ(window->getZ(), 5);
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->getZ(), 6);
        EXPECT_EQ(panel()->getVisible(), c.panelVisible);
        driver.advance(1.0f);
        EXPECT_EQ(shown(cTopInfoPanel::kBackTag), c.backButton);
        EXPECT_TRUE(shown(cTopInfoPanel::kCoinTag));
        EXPECT_TRUE(shown(cTopInfoPanel::kCornTag));
        menu.leave("intro");
        EXPECT_FALSE(inRoot(driver, window.get()));
        EXPECT_EQ(panel(), nullptr);
    }
}

// Opening by name replaces the current window: its own z, the panel shown except over the title
// screen, the counters hidden in the car editor and under the community browser's top bar (which
// hides them as it is built); a name outside the registry changes nothing.
TEST_F(MenuStateTest, OpeningWindowsByNameSetsTheirLayerAndPanel)
{
    menu.enter("intro", "");
    struct Step
    {
        const char* name;
        const char* current;
        int z;
        bool panelVisible;
        bool counters;
        bool backButton;
    };
    const Step steps[] = {
        {"garage", "garage", 5, true, true, true},           {"caredit", "caredit", 7, true, false, true},
        {"no such window", "caredit", 7, true, false, true}, {"mapselect", "mapselect", 5, true, true, true},
        {"carlist", "carlist", 5, true, false, true},        {"garage", "garage", 5, true, true, true},
        {"mainmenu", "mainmenu", 5, false, true, false},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        // Held, so that the replaced window can still be asked where it is.
        Tesk::cSmartPtr<Tesk::cWidget> before = menu.getCurrentWindow()->getWidget();
        menu.openWindow(s.name, 0, 0, false);
        driver.advance(1.0f);
        EXPECT_EQ(menu.getCurrentWindowName(), s.current);
        Tesk::cWidget* now = menu.getCurrentWindow()->getWidget();
        EXPECT_TRUE(inRoot(driver, now));
        EXPECT_EQ(now->getZ(), s.z);
        if (now != before.get())
            EXPECT_FALSE(inRoot(driver, before.get())) << "the old window took itself off the screen";
        EXPECT_EQ(panel()->getVisible(), s.panelVisible);
        EXPECT_EQ(shown(cTopInfoPanel::kCoinTag), s.counters);
        EXPECT_EQ(shown(cTopInfoPanel::kCornTag), s.counters);
        EXPECT_EQ(shown(cTopInfoPanel::kBackTag), s.backButton);
    }
}

// The panel's back button goes to the current window: the garage's back leads to the title screen.
TEST_F(MenuStateTest, ThePanelsBackButtonGoesToTheCurrentWindow)
{
    driver.makeImage("images/button_back.png", 96, 80);
    menu.enter("intro", "");
    menu.openWindow("garage");
    driver.advance(1.0f);
    Tesk::cWidget* back = panel()->getChildByTag(cTopInfoPanel::kBackTag);
    ASSERT_TRUE(driver.isReachable(back));
    driver.tapWidget(back);
    EXPECT_EQ(menu.getCurrentWindowName(), "mainmenu");
}

// Leaving for a race: the loading window's ready event takes window, panel and hub away before the
// state changes, and the state change's leave then finds nothing left.
TEST_F(MenuStateTest, StartingARaceLeavesOnTheLoadingWindowsReadyEvent)
{
    menu.enter("intro", "");
    menu.openWindow("mapselect");
    Tesk::cSmartPtr<Tesk::cWidget> window = menu.getCurrentWindow()->getWidget();
    menu.startRace(1);
    EXPECT_EQ(menu.getRaceMode(), 1);
    ASSERT_EQ(loadingWindows(driver).size(), 1u);
    EXPECT_TRUE(inRoot(driver, window.get())) << "the menu stays under the loading picture until ready";
    driver.advance(0.5f);
    EXPECT_EQ(menu.getCurrentWindow(), nullptr);
    EXPECT_FALSE(inRoot(driver, window.get()));
    EXPECT_EQ(panel(), nullptr);
    menu.leave("ruxgame");
    EXPECT_EQ(menu.getCurrentWindow(), nullptr);
}
