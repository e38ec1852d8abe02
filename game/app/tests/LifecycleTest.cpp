/*
 * Drives a launched application through the events of its life: input, background and foreground,
 * quitting, being killed, rewards and the store overlay. Most tests queue SDL events and then run
 * frames, which pump the queue and let the application react; nothing queued takes effect before
 * that frame. Effects are read from the configuration, its save counter and the widget tree. The
 * "AppIsActive" mark links several tests: the boot and a return to the foreground after the splash
 * set it, going to the background clears it, and the next launch judges by it how the last one
 * ended.
 */
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/root/cGameEngine.h"
#include "game/app/tests/AppTestSupport.h"
#include "game/data/cUserData.h"
#include "game/menus/cMessageBox.h"
#include "game/online/cOnlineServices.h"
#include "game/states/cGameStates.h"
#include "testing/GuiDriver.h"

#include "engine/core/cTimer.h"

#include <SDL.h>

#include <cstring>

#include <gtest/gtest.h>

using app_test::AppFixture;

namespace
{

// Only queues the event; the next frame delivers it. Coordinates are SDL's, with y counted down
// from the top of the window, while the GUI counts y up from the bottom.
void pushMouse(Uint32 type, int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// Zeroing leaves the window ID at 0, which is no real window's ID, so these events work only as
// long as the receiver goes by the event kind and not by the window.
void pushWindow(Uint8 what)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

// Looked up on each call because every fixture brings its own manager; a reference kept from one
// fixture would dangle in the next. Valid only while a launched fixture is alive.
Tesk::cGuiManager& gui()
{
    return *cSingleton<Tesk::cGuiManager>::mSingleton;
}

// Null when no state is current, so callers compare it with the STREQ checks, which accept null
// and report a mismatch.
const char* currentState()
{
    return cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().getCurrentStateName();
}

TEST(LifecycleTest, SdlInputReachesTheGuiAsRecordsEvenWhileUpdatesStop)
{
    AppFixture f;
    f.launch();
    f.boot();
    testing_support::GuiDriver driver(gui());
    // From here on the driver keeps the events that no widget took. On the splash both mouse
    // events end up there, which shows that they went through the GUI, in order and within a
    // single frame.
    driver.recordUnconsumed();
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 40);
    pushMouse(SDL_MOUSEBUTTONUP, 100, 40);
    f.frame(1);
    const auto& events = driver.unconsumed();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, Tesk::eGuiEventType::TouchBegan);
    EXPECT_EQ(events[1].type, Tesk::eGuiEventType::TouchEnded);
    // The window is 640 high, so SDL's y of 40 becomes 640 - 40 = 600.
    EXPECT_EQ(events[1].getPoint(), Tesk::sGuiVec2(100.0f, 600.0f)) << "y counts from the bottom";

    // The Game Center dashboard covers the game: input still flows, the engine stands still.
    cSocialGaming* social = cSingleton<cSocialGaming>::mSingleton;
    ASSERT_NE(social, nullptr);
    social->getDashboardWillAppearEvent().fire();
    EXPECT_FALSE(f.app().areUpdatesRunning());
    // The state clock advances with engine updates. It must be exactly equal after three frames,
    // not just close, since no update may run while the dashboard is up.
    const float clock = cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().getClock();
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    f.frame(3);
    // The record adds up: two events from the first click plus this press make three.
    EXPECT_EQ(driver.unconsumed().size(), 3u);
    EXPECT_EQ(cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().getClock(), clock);
    social->getDashboardDidDisappearEvent().fire();
    f.frame(1);
    EXPECT_GT(cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().getClock(), clock);
}

TEST(LifecycleTest, BackgroundSavesTwiceAndForegroundMarksActiveAfterTheSplash)
{
    AppFixture f;
    f.launch();
    // In the splash: after the boot progress exists, and "AppIsActive" is left alone from then on.
    f.boot();
    ASSERT_STREQ(currentState(), "splash");
    const uint32_t before = f.config().getSaveCounter();
    // Losing the focus and being minimised arrive in the same frame, as on a real desktop, and
    // must count as one trip to the background: two saves in total, not two for each event.
    pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    f.frame(1);
    EXPECT_TRUE(cocos2d::CCDirector::sharedDirector()->isPaused());
    EXPECT_FALSE(f.app().areUpdatesRunning());
    EXPECT_EQ(f.config().getIntOr("AppIsActive", -1), 0);
    EXPECT_EQ(f.config().getSaveCounter(), before + 2);
    const uint8_t* timer = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(f.config().getBlob("PublishTimer", timer, length)) << "the second save holds the quotas";
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(f.config().getIntOr("SearchCounter", -1), 10);

    pushWindow(SDL_WINDOWEVENT_RESTORED);
    pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    f.frame(1);
    EXPECT_FALSE(cocos2d::CCDirector::sharedDirector()->isPaused());
    EXPECT_TRUE(f.app().areUpdatesRunning());
    EXPECT_EQ(f.config().getIntOr("AppIsActive", -1), 0) << "left alone while the splash is current";

    f.reachMenu();
    ASSERT_STREQ(currentState(), "menu");
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    f.frame(1);
    // Read after the background's own saves, so the difference below is the single save made on
    // coming back.
    const uint32_t saves = f.config().getSaveCounter();
    pushWindow(SDL_WINDOWEVENT_RESTORED);
    f.frame(1);
    EXPECT_EQ(f.config().getIntOr("AppIsActive", -1), 1);
    EXPECT_EQ(f.config().getSaveCounter(), saves + 1);
}

TEST(LifecycleTest, NewsIsCheckedAtLaunchAndAtMostDailyAfter)
{
    AppFixture f;
    // A closed loopback port: the request fails at once, and a failed request still counts.
    cSingleton<Tesk::cSettings>::mSingleton->set("news_url", "http://127.0.0.1:1/news.json");
    // Taken before the launch, because the launch makes the first check; the stored time must lie
    // between this moment and the one right after.
    const int64_t start = Tesk::getUnixTime();
    f.launch();
    // The time is stored as a blob of 4 bytes and is copied out because the byte pointer need not
    // be aligned for an integer. A missing blob or one of another size gives 0, which fails the
    // comparison with the start time.
    auto lastCheck = [&f] {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        uint32_t time = 0;
        if (f.config().getBlob("NewsLastUpdateTime", bytes, length) && length == 4)
            std::memcpy(&time, bytes, 4);
        return time;
    };
    const uint32_t checked = lastCheck();
    EXPECT_GE(int64_t(checked), start);
    EXPECT_LE(int64_t(checked), Tesk::getUnixTime());

    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    f.frame(1);
    pushWindow(SDL_WINDOWEVENT_RESTORED);
    f.frame(1);
    EXPECT_EQ(lastCheck(), checked) << "back within the day: no second check";
    EXPECT_EQ(f.app().getUnseenNewsCount(), 0);
}

TEST(LifecycleTest, PendingRewardShowsOnceAndPaysOnItsButton)
{
    // A reward packs two values: the upper 16 bits choose the currency and the lower 16 hold the
    // amount. 0x10005 is therefore 5 of currency 1, and 30 is 30 of currency 0.
    const struct
    {
        int32_t reward;
        // A control character in the text stands for the currency, \x01 for currency 0 and \x02
        // for currency 1. The literals are split after it because a hex escape takes all digits
        // that follow: "\x025" would be the single character 0x25.
        const char* text;
        int kind;
        int amount;
    } cases[] = {{0x10005,
                  "YOU RECEIVED \x02"
                  "5.",
                  1, 5},
                 {30,
                  "YOU RECEIVED \x01"
                  "30.",
                  0, 30}};
    for (const auto& c : cases)
    {
        AppFixture f;
        // Static for the sake of storeConfig, whose plain function pointer rules out a capture;
        // assigned separately so that the second case replaces the first one's value.
        static int32_t reward;
        reward = c.reward;
        f.storeConfig([](Tesk::cConfig& config) { config.setInt("REW", reward); });
        f.launch();
        f.boot();
        cUserData* progress = cSingleton<cUserData>::mSingleton;
        ASSERT_NE(progress, nullptr);
        // Balances are compared as differences, so the test does not depend on what new progress
        // starts with. Both currencies are checked below, which catches a payment into the wrong
        // one.
        const int32_t coins = int32_t(progress->getCurrency(0));
        const int32_t corn = int32_t(progress->getCurrency(1));
        f.app().showPendingReward();
        // Showing the box already clears the stored reward, while the application holds the amount
        // until the button pays it out.
        EXPECT_EQ(f.config().getIntOr("REW_C", -1), 0);
        EXPECT_EQ(f.app().getPendingReward(), c.reward);
        Tesk::cWidget* root = gui().getRootWidget();
        // The box is the last child, so this number is its index now and also the child count
        // expected once it has closed.
        const size_t before = root->getChildCount() - 1; // the splash's layout stays under the box
        auto* box = dynamic_cast<cMessageBox*>(root->getChild(before));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getTitleLabel()->getLocalizedText(), "CONGRATULATIONS");
        EXPECT_STREQ(box->getText(), c.text);
        EXPECT_EQ(box->getKind(), 1);
        ASSERT_EQ(box->getButtons().size(), 1u);
        EXPECT_EQ(box->getButtons()[0]->getLocalizedText(), "OK");
        testing_support::GuiDriver(gui()).back(); // the OK button's key
        EXPECT_EQ(box->getPressedTag(), 0);
        EXPECT_EQ(root->getChildCount(), before);
        EXPECT_EQ(int32_t(progress->getCurrency(0)) - coins, c.kind == 0 ? c.amount : 0);
        EXPECT_EQ(int32_t(progress->getCurrency(1)) - corn, c.kind == 1 ? c.amount : 0);
        f.frame(1);
        f.app().showPendingReward(); // shown once
        EXPECT_EQ(root->getChildCount(), before);
    }
}

TEST(LifecycleTest, StorePageLoadingCoversTheScreenWithTheBusyOverlay)
{
    AppFixture f;
    f.launch();
    f.reachMenu(); // in the menu, whose 3D view is a child of the root
    ASSERT_STREQ(currentState(), "menu");
    Tesk::cWidget* root = gui().getRootWidget();
    const size_t before = root->getChildCount();
    f.app().onStorePageProgress(true);
    ASSERT_EQ(root->getChildCount(), before + 1);
    Tesk::cWidget* top = root->getChild(root->getChildCount() - 1);
    EXPECT_EQ(top, root->getChildByTag(cApplication::kStoreBusyTag)) << "on top, under its tag";
    auto* layout = dynamic_cast<Tesk::cDockLayout*>(top);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getModeInt(), 7);
    EXPECT_EQ(layout->getBaseVirtualSize(), Tesk::sGuiVec2(480.0f, 320.0f));
    EXPECT_TRUE(layout->getUseSafeArea());
    testing_support::GuiDriver driver(gui());
    // The overlay has to swallow the tap and the back key alike: anything it let through to the
    // end would appear in this record.
    driver.recordUnconsumed();
    driver.tap({10.0f, 10.0f});
    driver.back();
    EXPECT_TRUE(driver.unconsumed().empty()) << "nothing below the overlay gets any input";

    ASSERT_EQ(layout->getChildCount(), 2u);
    // The dimming is the GUI's white image tinted black at half opacity and hugely enlarged. It
    // does not sit in the middle of the 480 x 320 layout; the indicator does, at (240, 160).
    auto* dimmer = dynamic_cast<Tesk::cSprite*>(layout->getChildByTag(999));
    ASSERT_NE(dimmer, nullptr);
    EXPECT_EQ(dimmer->getImage(), gui().getWhiteImage());
    EXPECT_EQ(dimmer->getScale(), 1000.0f);
    EXPECT_EQ(dimmer->getColor(), Tesk::sGuiColor3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(dimmer->getOpacity(), 0.5f);
    EXPECT_EQ(dimmer->getPosition(), Tesk::sGuiVec2(160.0f, 240.0f));
    auto* indicator = dynamic_cast<Tesk::cSprite*>(layout->getChild(1));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->getImageFilename(), "images/progress_indicator.png");
    EXPECT_EQ(indicator->getPosition(), Tesk::sGuiVec2(240.0f, 160.0f));
    EXPECT_FLOAT_EQ(indicator->getScale(), 0.7f);
    f.frame(9); // 0.15 s: half of its 0.3 s half-turn
    // Rotation is in radians: 0.15 s of 0.3 s is half of a half-turn, so about 1.5708.
    EXPECT_NEAR(indicator->getRotation(), 3.14159f / 2, 1e-3f);

    f.app().onStorePageProgress(false);
    EXPECT_EQ(root->getChildByTag(cApplication::kStoreBusyTag), nullptr);
    EXPECT_EQ(root->getChildCount(), before);
}

// Closing the window and the main menu's quit end the run the same way: through the background,
// which saves twice, with exit status 0.
TEST(LifecycleTest, QuittingPassesThroughTheBackground)
{
    for (const bool fromMenu : {false, true})
    {
        SCOPED_TRACE(fromMenu ? "the menu's quit" : "window closed");
        AppFixture f;
        f.launch();
        f.boot();
        // Counted after the boot, so that saves made while starting do not mix with the two
        // expected from quitting.
        const uint32_t saves = f.config().getSaveCounter();
        if (fromMenu)
        {
            // As the main menu asks: through the application its dock hands the windows.
            auto* menu =
                dynamic_cast<cGSMenu*>(cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().findState("menu"));
            ASSERT_NE(menu, nullptr);
            IMenuApplication* app = menu->getApplication();
            // The cast makes both sides pointers to the same interface; with several base classes
            // its address may differ from that of the application object.
            ASSERT_EQ(app, static_cast<IMenuApplication*>(&f.app()));
            app->requestQuit();
        }
        else
        {
            // The event waits in SDL's queue until the run below pumps it, so the quit is handled
            // inside the run and can give the exit status.
            SDL_Event quit;
            SDL_zero(quit);
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        cocos2d::sRunOptions options;
        options.fixedFrameTime = 1.0 / 60.0;
        options.frames = 120; // a quit that never comes ends here, without the background's saves
        EXPECT_EQ(cocos2d::CCDirectorCaller::sharedDirectorCaller()->run(options), 0);
        EXPECT_LT(cocos2d::CCDirectorCaller::sharedDirectorCaller()->getFramesRun(), 120);
        EXPECT_EQ(f.config().getSaveCounter(), saves + 2);
        EXPECT_EQ(f.config().getIntOr("AppIsActive", -1), 0);
    }
}

} // namespace

// A launch that ended while the game was in front (killed, crashed) may have ended because of the
// current car: the next launch starts on the first car. One that went to the background keeps it.
TEST(LifecycleTest, ALaunchKilledInFrontStartsTheNextOnTheFirstCar)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "ended in the background" : "killed in front");
        AppFixture f;
        f.launch();
        f.boot();
        EXPECT_EQ(f.config().getIntOr("AppIsActive", -1), 1) << "the boot marks the game active";
        cUserData* progress = cSingleton<cUserData>::mSingleton;
        // Progress may start with fewer than two cars, and index 1 needs a second one to be valid.
        while (progress->getCarCount() < 2)
            progress->addCar(0, 0);
        progress->setCurrentCar(1);
        // Stores car 1 while the game is still marked active, which is what a run killed in front
        // leaves on disk. The background case then goes on to clear the mark.
        f.app().saveAll();
        if (background)
        {
            pushWindow(SDL_WINDOWEVENT_MINIMIZED);
            f.frame(1);
        }
        f.restart();
        f.launch();
        f.boot();
        // Progress is looked up again because the restart made a fresh application, so the earlier
        // pointer is stale. With the mark at 1 the car falls back to 0; with it cleared, car 1
        // stays.
        EXPECT_EQ(cSingleton<cUserData>::mSingleton->getCurrentCar(), background ? 1 : 0);
    }
}

// A pending reward waits while the title screen is up and shows once another window is current.
TEST(LifecycleTest, PendingRewardWaitsForAWindowOtherThanTheTitleScreen)
{
    AppFixture f;
    f.launch();
    f.reachMenu();
    auto* menu = dynamic_cast<cGSMenu*>(cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager().findState("menu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getCurrentWindowName(), "mainmenu");
    // Searches the GUI for a message box with a new driver each time, so the answer reflects the
    // widgets at the moment of the call.
    auto boxes = [] {
        testing_support::GuiDriver driver(gui());
        return driver.find<cMessageBox>() != nullptr;
    };
    // Written straight to REW_C, since the move from REW happens at launch and this application is
    // already running. The test never asks for the box itself: the frames have to notice the
    // reward.
    f.config().setInt("REW_C", 30);
    f.frame(3);
    EXPECT_FALSE(boxes());
    EXPECT_EQ(f.config().getIntOr("REW_C", -1), 30);
    // Leaving the title screen is the only change; a single frame later the box is up and the
    // stored reward is cleared.
    menu->openWindow("garage");
    f.frame(1);
    EXPECT_TRUE(boxes());
    EXPECT_EQ(f.config().getIntOr("REW_C", -1), 0);
}
