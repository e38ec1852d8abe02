/*
 * Opens the garage window over a fake farm and checks what it shows and what it does to the farm,
 * the dock, the settings and the rater. A test first sets the config keys, progress features or
 * hub state it needs, because the window picks its guide step, message box and labels from them
 * when it is shown or the farm is tapped. The results are read back through the window's child
 * tags and the records the fakes keep. Tests step the driver or override the clock instead of
 * waiting, so pulses, fades and dates can be checked at chosen moments.
 */
#include "engine/core/cTimer.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "game/menus/cGarageWindow.h"
#include "game/menus/tests/MenuFakes.h"
#include "game/online/cAppRater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The garage window over a fake farm, on the 960 x 640 GUI (one unit a pixel): the fake puts a
// farm point (x, y, z) at ((x + 25) / 50 x 960, (z + 25) / 50 x 640).
struct GarageFixture : MenuFixture
{
    FakeGarageHub hub;

    GarageFixture()
    {
        menus_test::makeArtImages(driver, {"images/menu_button_bg.png", "images/menu_circle.png",
                                           "images/tutorial/tutorial_finger.png", "images/button.png"});
        // The window is handed the dock and not the hub, so the fake farm has to hang on the dock
        // before open() is called.
        dock.world = &hub;
    }
    cGarageWindow* open(bool fromMainMenu = true)
    {
        auto* window = new cGarageWindow(&dock, fromMainMenu);
        driver.root()->addChild(window, 5);
        window->show();
        return window;
    }
    static Tesk::sGuiVec2 screen(const Tesk::float3& p)
    {
        // The same mapping as the fake's, with height left out: a point at x = 0, z = 0 lands on
        // (480, 320), the middle of the GUI.
        return {(p.x + 25.0f) / 50.0f * 960.0f, (p.z + 25.0f) / 50.0f * 640.0f};
    }
    // Which of the four labels (and their circles) the window shows, as "0123" with '-' for none.
    static std::string labels(cGarageWindow* window)
    {
        std::string shown;
        for (int32_t i = 0; i < cGarageWindow::kHotSpotCount; ++i)
        {
            Tesk::cWidget* label = window->getChildByTag(cGarageWindow::kLabelTag + i);
            Tesk::cWidget* circle = window->getChildByTag(cGarageWindow::kCircleTag + i);
            // A label and its circle must exist together, so this helper fails a test that calls
            // it after the circles have gone but while the labels still fade.
            EXPECT_EQ(label != nullptr, circle != nullptr) << i;
            shown += label && label->getVisible() ? char('0' + i) : '-';
        }
        return shown;
    }
};

TEST(GarageWindowTest, BeforeTheFirstRaceItPointsAtTheTrackBoardWithTheFinger)
{
    for (int welcome : {1, 0})
    {
        SCOPED_TRACE(welcome);
        GarageFixture f;
        f.config.setInt("ShowWelcome", welcome);
        cGarageWindow* window = f.open();
        EXPECT_EQ(window->getGuideSpot(), 0);
        EXPECT_EQ(f.labels(window), "0---");
        // The welcome box once, typed out.
        ASSERT_EQ(f.messageBox() != nullptr, welcome == 1);
        if (welcome)
        {
            EXPECT_EQ(f.messageBox()->getKind(), 2);
            EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "WELCOME!");
        }
        // The fallback of 1 makes a missing key fail too: the window must have stored the 0, not
        // merely skipped the box.
        EXPECT_EQ(f.config.getIntOr("ShowWelcome", 1), 0);
        Tesk::cWidget* finger = window->getChildByTag(cGarageWindow::kFingerTag);
        ASSERT_NE(finger, nullptr);
        const Tesk::sGuiVec2 board = GarageFixture::screen(cGarageWindow::kFingerPoint);
        EXPECT_NEAR(finger->getPosition().x, board.x, 0.01f);
        EXPECT_NEAR(finger->getPosition().y, board.y, 0.01f);
        // The guide's label and circle stay, pulsing, and the finger taps.
        f.driver.advance(6.0f);
        // Six seconds is well past the 3.5 s after which the labels of a plain tap are gone, so
        // this tells a guide step from the timed display.
        EXPECT_EQ(f.labels(window), "0---");
        ASSERT_NE(window->getChildByTag(cGarageWindow::kFingerTag), nullptr);
        EXPECT_TRUE(window->isTracking());
    }
}

TEST(GarageWindowTest, ALabelNamesItsSpotAboveItAndLetsTheTapThroughToTheFarm)
{
    GarageFixture f;
    cGarageWindow* window = f.open();
    auto* label = dynamic_cast<Tesk::cButton*>(window->getChildByTag(cGarageWindow::kLabelTag));
    ASSERT_NE(label, nullptr);
    const Tesk::sGuiVec2 at = GarageFixture::screen(cGarageWindow::kHotSpots[0].point);
    EXPECT_NEAR(label->getPosition().x, at.x, 0.01f);
    // With the anchor at (0.5, 0) the position is the middle of the label's bottom edge, so the
    // whole label stands at least 100 units above the spot while the circle sits right on it.
    EXPECT_NEAR(label->getPosition().y, at.y + 100.0f, 0.01f);
    EXPECT_EQ(label->getAnchorPoint().x, 0.5f);
    EXPECT_EQ(label->getAnchorPoint().y, 0.0f);
    EXPECT_EQ(label->getTextOffset().y, 11.0f);
    EXPECT_EQ(label->getLocalizedText(), "LEVELS");
    // Being inactive is what lets the button leave the tap to the farm behind it.
    EXPECT_FALSE(label->getActive());
    Tesk::cWidget* circle = window->getChildByTag(cGarageWindow::kCircleTag);
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->getPosition().x, at.x, 0.01f);
    EXPECT_NEAR(circle->getPosition().y, at.y, 0.01f);
}

TEST(GarageWindowTest, WithNoStepDueATapOnTheFarmShowsEveryLabelForThreeSeconds)
{
    for (bool challenge : {false, true})
    {
        SCOPED_TRACE(challenge);
        GarageFixture f;
        f.config.setInt("ShowWelcome", 0);
        // With 0x04 alone no step is due and spots 0 to 2 show. The challenge pass adds 0x02 and
        // 0x40, 0x46 in all, which brings in spot 3 with still no step due; 0x02 without 0x40
        // makes the challenge step due, as the guide box test shows.
        f.progress.setFeature(0x04 | (challenge ? 0x02 | 0x40 : 0));
        cGarageWindow* window = f.open(false);
        EXPECT_EQ(f.labels(window), "----") << "nothing due and not from the main menu";
        window->onWorldTapped();
        // -1 stands for no guide step, which is why there is neither a finger nor a box.
        EXPECT_EQ(window->getGuideSpot(), -1);
        EXPECT_EQ(f.labels(window), challenge ? "0123" : "012-");
        EXPECT_EQ(window->getChildByTag(cGarageWindow::kFingerTag), nullptr);
        EXPECT_EQ(f.messageBox(), nullptr);
        // The circles pulse three times (1 s each) and go; the labels fade out from 3 s to 3.5 s.
        f.driver.advance(2.9f);
        EXPECT_EQ(f.labels(window), challenge ? "0123" : "012-");
        f.driver.advance(0.3f);
        // At 3.2 s the circles are gone while the labels may still be fading, so the tags are
        // looked up directly instead of through labels().
        EXPECT_EQ(window->getChildByTag(cGarageWindow::kCircleTag), nullptr);
        EXPECT_FALSE(window->isTracking());
        f.driver.advance(0.5f);
        // 3.7 s after the tap, past the end of the fade at 3.5 s, the label is removed and not
        // just invisible.
        EXPECT_EQ(window->getChildByTag(cGarageWindow::kLabelTag), nullptr);
    }
}

TEST(GarageWindowTest, EachGuideBoxOnceButItsLabelOnEveryTapOfTheFarm)
{
    const struct
    {
        uint32_t features;
        const char* key;
        const char* title;
        int32_t spot;
    } cases[] = {
        {0x04 | 0x01, "ShowCarEditTutorial", "CRAFTING", 2},
        {0x04 | 0x02, "ShowChallengeTutorial", "CHALLENGE", 3},
        // The car-building step comes first.
        {0x04 | 0x01 | 0x02, "ShowCarEditTutorial", "CRAFTING", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        GarageFixture f;
        f.config.setInt("ShowWelcome", 0);
        f.progress.setFeature(c.features);
        cGarageWindow* window = f.open();
        EXPECT_EQ(window->getGuideSpot(), c.spot);
        ASSERT_NE(f.messageBox(), nullptr);
        EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), c.title);
        EXPECT_EQ(f.config.getIntOr(c.key, 1), 0);
        // Only the due spot may show: spot 2 gives "--2-", spot 3 gives "---3".
        std::string expected = "----";
        expected[size_t(c.spot)] = char('0' + c.spot);
        EXPECT_EQ(f.labels(window), expected);
        // The box has to be gone before the tap, or the check after it could not tell a new box
        // from the old one.
        f.answer(0);
        ASSERT_EQ(f.messageBox(), nullptr);
        window->onWorldTapped();
        EXPECT_EQ(f.messageBox(), nullptr) << "once per key";
        EXPECT_EQ(f.labels(window), expected);
    }
}

TEST(GarageWindowTest, ASpotBehindTheCameraHidesItsLabelUntilItComesBack)
{
    GarageFixture f;
    f.config.setInt("ShowWelcome", 0);
    f.progress.setFeature(0x04);
    cGarageWindow* window = f.open(true);
    ASSERT_EQ(f.labels(window), "012-") << "nothing due, opened from the main menu";
    f.hub.behind = true;
    // A frame has to pass before the labels follow the change, since the flag alone tells the
    // window nothing.
    f.driver.advance(0.1f);
    EXPECT_EQ(f.labels(window), "----");
    // Hidden but still a child, which is how the label can return once the spot is in front again.
    EXPECT_NE(window->getChildByTag(cGarageWindow::kLabelTag + 1), nullptr);
    f.hub.behind = false;
    f.driver.advance(0.1f);
    EXPECT_EQ(f.labels(window), "012-");

    // Behind the camera when the guide is shown: no label at all.
    f.hub.behind = true;
    // Unlike labels that already exist and are only hidden, a tap made now builds none for a spot
    // behind the camera.
    window->onWorldTapped();
    EXPECT_EQ(window->getChildByTag(cGarageWindow::kLabelTag), nullptr);
}

TEST(GarageWindowTest, TheFirstVisitWalksTheAvatarAndMovesTheCameraToTheOverviewOnce)
{
    GarageFixture f;
    f.hub.stage = 1;
    f.open();
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"setAvatarWalking 1", "setOverviewCamera"}));
    EXPECT_EQ(f.hub.stage, 2);
    // Emptied so that the second visit is judged by its own calls; it finds stage 2 and must leave
    // the farm alone.
    f.hub.calls.clear();
    f.open();
    EXPECT_TRUE(f.hub.calls.empty());
}

TEST(GarageWindowTest, BackEndsTheRewardsAndOpensTheMainMenu)
{
    GarageFixture f;
    cGarageWindow* window = f.open();
    // Put in the state that going back has to undo: onBack() must turn the hot spots on again.
    f.hub.hotSpots = false;
    EXPECT_TRUE(window->hasBackButton());
    EXPECT_EQ(window->getTitle(), "");
    window->onBack();
    EXPECT_TRUE(f.hub.hotSpots);
    EXPECT_EQ(f.dock.opened, std::vector<std::string>{"mainmenu"});
    // Replaced, it leaves at the next frame.
    Tesk::cSmartPtr<Tesk::cWidget> held(window);
    // The smart pointer above keeps the window alive once the root lets go of it, so its parent
    // can still be read at the end.
    window->hide(true);
    ASSERT_NE(window->getParent(), nullptr);
    f.driver.advance(0.05f);
    EXPECT_EQ(window->getParent(), nullptr);
}

TEST(GarageWindowTest, OpeningItAsksForARatingOnceTheRatersTimeHasCome)
{
    constexpr int64_t kNow = 1767225600; // 2026-01-01
    // The clock is fixed before the rater is made, because the rater works out its first date from
    // the current time.
    Tesk::setUnixTimeOverride(kNow);
    {
        GarageFixture f;
        f.config.setInt("ShowWelcome", 0);
        cAppRater rater("https://store.example/app/id123456?mt=8"); // counts its launch: use 1
        EXPECT_EQ(rater.getNextDate(), kNow + cAppRater::kFirstDelay);
        // Five uses, but before the date: no request.
        for (int use = 2; use <= 5; ++use)
            rater.getDelegate().incrementUseCount();
        // The launch and four increments make five uses, so what holds the request back here is
        // the date.
        f.open();
        EXPECT_EQ(rater.getRequestCount(), 0);
        Tesk::setUnixTimeOverride(kNow + cAppRater::kFirstDelay + 1);
        f.open();
        EXPECT_EQ(rater.getRequestCount(), 1);
        // The later delay runs from the moment of the request, one second past the first date, and
        // not from that date itself.
        EXPECT_EQ(rater.getNextDate(), kNow + cAppRater::kFirstDelay + 1 + cAppRater::kLaterDelay);
        // Opened again the same day: the next request waits for its date.
        f.open();
        EXPECT_EQ(rater.getRequestCount(), 1);
    }
    // The override is global, so it is put back once the fixture and rater are gone, or later
    // tests would run on this clock.
    Tesk::setUnixTimeOverride(0);
}

} // namespace
