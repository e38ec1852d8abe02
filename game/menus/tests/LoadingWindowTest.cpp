/*
 * Runs the loading window through its life: fading in, waiting for the cloud if asked to,
 * reporting ready and then done, fading out and removing itself. The fixture supplies a catalog
 * and progress, counts the two events and steps time through the GUI driver. The cloud wait is
 * steered by writing the progress's load state, which the window looks at on its ticks, so a
 * change shows at the next tick and not at once. The remaining tests check which picture is
 * chosen, how it is laid out on several screens, and the pixels drawn.
 */
#include "engine/core/cFileManager.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/cLoadingWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/tests/ArtImages.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Rgba;

namespace
{

// A GUI, the progress and a small catalog: story track 0 green, 1 sahara; challenge track 0 winter.
struct LoadingFixture : Tesk::cWeakPtrBase
{
    // Members are destroyed from last to first, so the driver goes before the progress and
    // catalog, and the folder goes after the file manager that reads from it.
    testing_support::TempDir dir;
    std::unique_ptr<Tesk::cFileManager> files;
    std::unique_ptr<cGameData> data;
    std::unique_ptr<cUserData> progress;
    GuiDriver driver{{1136.0f, 640.0f}};
    // Counters rather than flags, so an event that fires twice is noticed.
    int ready = 0;
    int done = 0;

    LoadingFixture()
    {
        dir.write("levels/tracks.json",
                  R"({ "0": { "name": "A", "Theme": "green" }, "1": { "name": "B", "Theme": "sahara" } })");
        dir.write("levels/pro_tracks.json", R"({ "0": { "name": "C", "Theme": "winter", "times": [1, 2, 3] } })");
        // The file manager has to stand before the catalogs load, since the load calls give just a
        // path relative to its folder.
        files = std::make_unique<Tesk::cFileManager>(dir.path(), 0u, dir / "user");
        data = std::make_unique<cGameData>();
        EXPECT_TRUE(data->loadTracks("levels/tracks.json"));
        EXPECT_TRUE(data->loadProTracks("levels/pro_tracks.json"));
        progress = std::make_unique<cUserData>();
        menus_test::makeArtImages(driver,
                                  {"images/loading_menu.png", "images/loading_green.png", "images/loading_sahara.png",
                                   "images/popup_small.png", "images/button.png", "images/pointer.png"});
    }

    cLoadingWindow* open(bool waitForCloud, bool menuPicture = true)
    {
        auto* window = new cLoadingWindow(waitForCloud);
        // Both listeners are in place before show(), so no event can slip by uncounted.
        window->getReadyEvent().addListener(fastdelegate::MakeDelegate(this, &LoadingFixture::onReady), this);
        window->getDoneEvent().addListener(fastdelegate::MakeDelegate(this, &LoadingFixture::onDone), this);
        // show() puts the window under the GUI root by itself, so there is no addChild here.
        window->show(menuPicture);
        return window;
    }
    void onReady() { ++ready; }
    void onDone() { ++done; }
    cMessageBox* popup() const { return driver.find<cMessageBox>(); }
};

} // namespace

// Ready comes on the first tick, 0.4 s after show, done four frames later; then the window fades
// and leaves 0.5 s after done. Meanwhile nothing behind it takes input.
TEST(LoadingWindowTest, ReadyAfterTheFirstTickAndDoneFourFramesLater)
{
    LoadingFixture f;
    f.driver.recordUnconsumed();
    cLoadingWindow* window = f.open(false);
    // A weak pointer does not keep the window alive, so it can report at the end that the window
    // is gone, when the raw pointer may no longer be used.
    Tesk::cWeakPtr<cLoadingWindow> alive(window);
    ASSERT_EQ(window->getParent(), f.driver.gui().getRootWidget());
    EXPECT_EQ(window->getZ(), cLoadingWindow::kZ);
    auto* picture = dynamic_cast<Tesk::cSprite*>(window->getChildByTag(cLoadingWindow::kPictureTag));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getImageFilename(), "images/loading_menu.png");
    EXPECT_EQ(picture->getOpacity(), 0.0f);
    auto* label = dynamic_cast<Tesk::cLabel*>(window->getChildByTag(cLoadingWindow::kLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLocalizedText(), "LOADING...");

    f.driver.advance(0.15f);
    // 0.15 s into a 0.3 s fade is half the opacity; the tolerance leaves room for the frame steps.
    EXPECT_NEAR(picture->getOpacity(), 0.5f, 0.06f) << "fading in over 0.3 s";
    // Input is tried while the picture is only half faded in, as the window must hold it back from
    // the start and not just once it is opaque.
    f.driver.tap({500.0f, 300.0f});
    f.driver.back();
    EXPECT_TRUE(f.driver.unconsumed().empty());
    f.driver.advance(0.2f); // 0.35 s
    EXPECT_EQ(picture->getOpacity(), 1.0f);
    EXPECT_EQ(f.ready, 0);
    // Frame by frame from here: ready about 0.4 s after show, done four frames after ready.
    float time = 0.35f;
    // The time limit makes a window that never becomes ready fail the checks below instead of
    // looping forever.
    while (f.ready == 0 && time < 1.0f)
    {
        f.driver.frame(1.0f / 60.0f);
        time += 1.0f / 60.0f;
    }
    // A frame and a half of tolerance, 0.025 s, because the event can only fall on a frame.
    EXPECT_NEAR(time, 0.4f, 1.5f / 60.0f);
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.done, 0);
    int frames = 0;
    while (f.done == 0 && frames < 10)
    {
        f.driver.frame(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.done, 1);
    f.driver.advance(0.25f);
    // The fade starts 0.1 s after done, so at 0.25 s it has run for 0.15 s and half the opacity is
    // left.
    EXPECT_NEAR(picture->getOpacity(), 0.5f, 0.06f) << "fading out from 0.1 s after done";
    EXPECT_NEAR(label->getOpacity(), 0.5f, 0.06f);
    f.driver.advance(0.2f);
    EXPECT_EQ(window->getParent(), f.driver.gui().getRootWidget()) << "until 0.5 s after done";
    // 0.55 s after done, just past the 0.5 s at which the window leaves.
    f.driver.advance(0.1f);
    EXPECT_FALSE(alive.get()) << "gone";
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.done, 1);
}

// A cloud fetch that ends within 4 s shows no popup; loading goes on at the next tick.
TEST(LoadingWindowTest, AShortCloudWaitShowsNoPopup)
{
    LoadingFixture f;
    // Set before the window opens, so that it finds a fetch under way at its first tick.
    f.progress->mCloudLoadState = eCloudLoadState::Fetching;
    cLoadingWindow* window = f.open(true);
    f.driver.advance(3.0f);
    EXPECT_EQ(f.popup(), nullptr);
    EXPECT_EQ(f.ready, 0);
    EXPECT_EQ(window->getTickCount(), 0) << "ticks do not count while waiting";
    f.progress->mCloudLoadState = eCloudLoadState::Fetched;
    // A little more than one 0.4 s tick, so the window is sure to have looked at the new state
    // once.
    f.driver.advance(0.45f);
    EXPECT_EQ(f.ready, 1);
    EXPECT_FALSE(window->isWaitingForCloud());
    f.driver.advance(0.1f);
    EXPECT_EQ(f.done, 1);
    EXPECT_EQ(f.popup(), nullptr);
}

// After 4 s of waiting the popup shows once; CANCEL marks the cloud fetch failed and loading
// resumes at the next tick.
TEST(LoadingWindowTest, ALongCloudWaitOffersCancel)
{
    LoadingFixture f;
    testing_support::LogCapture log;
    f.progress->mCloudLoadState = eCloudLoadState::Fetching;
    cLoadingWindow* window = f.open(true);
    // The two looks, at 3.9 s and 4.4 s, enclose the 4 s limit with room for one tick after it.
    f.driver.advance(3.9f);
    EXPECT_EQ(f.popup(), nullptr);
    f.driver.advance(0.5f);
    cMessageBox* popup = f.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, window->getCloudPopup());
    EXPECT_EQ(popup->getTitleLabel()->getLocalizedText(), "RECEIVING DATA");
    EXPECT_STREQ(popup->getText(), "PLEASE WAIT! SYNCHRONIZING DATA FROM CLOUD...");
    EXPECT_EQ(popup->getKind(), 1);
    // Without a close button, CANCEL is the one button the player can end the wait with.
    EXPECT_EQ(popup->getPopup()->getChildByTag(cMessageBox::kCloseTag), nullptr);
    ASSERT_EQ(popup->getButtons().size(), 1u);
    EXPECT_EQ(popup->getButtons()[0]->getLocalizedText(), "CANCEL");
    EXPECT_EQ(popup->getButtons()[0]->getTag(), cLoadingWindow::kCancelTag);
    f.driver.advance(2.0f);
    int boxes = 0;
    // popup() hands back a single box, so a second one would go unseen; the root's children are
    // counted instead.
    for (size_t i = 0; i < f.driver.root()->getChildCount(); ++i)
        boxes += dynamic_cast<cMessageBox*>(f.driver.root()->getChild(i)) != nullptr;
    EXPECT_EQ(boxes, 1) << "shown once";
    EXPECT_EQ(f.ready, 0);

    f.driver.tapWidget(popup->getButtons()[0]);
    // The state changes with the tap itself, but loading goes on only at the next tick, which is
    // why time is advanced before ready is checked.
    EXPECT_EQ(f.progress->mCloudLoadState, eCloudLoadState::Failed);
    EXPECT_EQ(window->getCloudPopup(), nullptr);
    EXPECT_TRUE(log.contains("Sync failed... user canceled"));
    f.driver.advance(0.45f);
    EXPECT_EQ(f.ready, 1);
    EXPECT_EQ(f.popup(), nullptr);
}

// A fetch that ends while the popup is up takes the popup away without a button press.
TEST(LoadingWindowTest, TheCloudArrivingRemovesThePopup)
{
    LoadingFixture f;
    f.progress->mCloudLoadState = eCloudLoadState::Fetching;
    f.open(true);
    f.driver.advance(4.5f);
    cMessageBox* popup = f.popup();
    ASSERT_NE(popup, nullptr);
    struct Pressed : Tesk::cWeakPtrBase
    {
        int count = 0;
        void onButton(cMessageBox*) { ++count; }
    } pressed;
    // Listens for a button press, so that removal by the arriving data can be told from a pressed
    // CANCEL.
    popup->getButtonEvent().addListener(fastdelegate::MakeDelegate(&pressed, &Pressed::onButton), &pressed);
    Tesk::cWeakPtr<cMessageBox> alive(popup);
    f.progress->mCloudLoadState = eCloudLoadState::Fetched;
    f.driver.advance(0.45f);
    EXPECT_EQ(pressed.count, 0);
    // The raw popup pointer is stale by now, so only the weak one is asked.
    EXPECT_FALSE(alive.get());
    EXPECT_EQ(f.popup(), nullptr);
    EXPECT_EQ(f.ready, 1);
    // Taking the popup away must not run the cancel path, which would have turned the state to
    // Failed.
    EXPECT_EQ(f.progress->mCloudLoadState, eCloudLoadState::Fetched);
}

// The picture of the track about to be driven, by the race kind the player chose.
TEST(LoadingWindowTest, ThePictureFollowsTheTrackAboutToBeDriven)
{
    LoadingFixture f;
    f.progress->addTrack(0);
    f.progress->addTrack(1);
    // The unused values are set to mislead: the farm case has challenge mode on, and the challenge
    // case has story track 1 current, so reading the wrong field would give another picture.
    struct Case
    {
        const char* what;
        bool menu;
        int32_t raceMode, track, proTrack;
        const char* picture;
    } cases[] = {
        {"the farm", true, 1, 1, 0, "images/loading_menu.png"},
        {"story track 1", false, 0, 1, 0, "images/loading_sahara.png"},
        {"story track 0", false, 0, 0, 0, "images/loading_green.png"},
        {"challenge track 0", false, 1, 1, 0, "images/loading_winter.png"},
    };
    for (const Case& c : cases)
    {
        f.progress->mRaceMode = c.raceMode;
        f.progress->setCurrentTrack(c.track);
        f.progress->setCurrentProTrack(c.proTrack);
        // pictureName() is static and reads the current progress and catalog, so no window has to
        // be opened.
        EXPECT_EQ(cLoadingWindow::pictureName(c.menu), c.picture) << c.what;
    }
    // A current track the catalog does not hold.
    f.progress->mRaceMode = 0;
    // Story track 1, a sahara track, is still current from the last case, so green here is the
    // fallback and not that track's own theme.
    f.data->clear();
    EXPECT_EQ(cLoadingWindow::pictureName(false), "images/loading_green.png");
    f.data.reset();
    EXPECT_EQ(cLoadingWindow::pictureName(false), "images/loading_green.png") << "without a catalog";
}

// The picture spans the visible width (never shrunk), its left edge on the screen's and its middle
// on the screen's; the label sits 15 units in from the safe area's bottom-right corner.
TEST(LoadingWindowTest, ThePictureSpansTheScreenAndTheLabelHugsTheSafeCorner)
{
    struct Case
    {
        const char* what;
        sGuiVec2 screen;
        float insets[4]; // left, right, top, bottom
        float scale;
    } cases[] = {
        {"design size", {1136, 640}, {0, 0, 0, 0}, 1.0f},
        {"wider", {1600, 640}, {0, 0, 0, 0}, 1600.0f / 1136.0f},
        {"4:3 keeps scale 1", {960, 720}, {0, 0, 0, 0}, 1.0f},
        {"notched", {1624, 750}, {44, 44, 0, 21}, 1624.0f / 1136.0f / (729.0f / 640.0f)},
    };
    // The picture's scale is relative to the layout's. On the notched screen the layout scale is
    // (750 - 21) / 640 = 1.139 and the picture's 1624 / 1136 / 1.139 = 1.255, which together span
    // 1624 pixels. On 960 x 720 the width alone would ask for less than 1, so 1 is kept and the
    // picture runs past the right edge.
    for (const Case& c : cases)
    {
        LoadingFixture f;
        f.driver.resize(c.screen, c.insets);
        cLoadingWindow* window = f.open(false);
        // Long enough for the fade in to finish, yet short of the first tick at 0.4 s, so the
        // window is not on its way out.
        f.driver.advance(0.35f);
        Tesk::cWidget* picture = window->getChildByTag(cLoadingWindow::kPictureTag);
        EXPECT_NEAR(picture->getScale(), c.scale, 1e-3f) << c.what;
        const testing_support::GuiRect at = f.driver.screenRect(picture);
        EXPECT_NEAR(at.x, 0.0f, 1.0f) << c.what;
        EXPECT_NEAR(at.y + at.height / 2, c.screen.y / 2, 1.0f) << c.what;
        EXPECT_GE(at.width, c.screen.x - 1.0f) << c.what;
        EXPECT_GE(at.height, c.screen.y - 1.0f) << c.what;
        // The label's bottom-right corner, in screen units of the layout's scale.
        const testing_support::GuiRect label = f.driver.screenRect(window->getChildByTag(cLoadingWindow::kLabelTag));
        // The 15 units grow with the layout. On the notched screen they are 15 x 1.139 = 17.1
        // pixels, putting the label's right edge at 1624 - 44 - 17.1 = 1562.9 and its bottom at 21
        // + 17.1 = 38.1.
        const float s = (c.screen.y - c.insets[2] - c.insets[3]) / 640.0f;
        EXPECT_NEAR(label.x + label.width, c.screen.x - c.insets[1] - 15.0f * s, 1.0f) << c.what;
        EXPECT_NEAR(label.y, c.insets[3] + 15.0f * s, 1.0f) << c.what;
    }
}

// Drawn with the game's picture and font: the farm's loading picture fills the screen once faded
// in, and "LOADING..." stands 15 pixels in from the bottom-right corner.
TEST(LoadingWindowTest, TheLoadingScreenDrawsOverTheWholeScreen)
{
    GuiCanvas canvas(1136, 640, PEXARO_DATA_DIR);
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    // Set before the window is made, because the label is measured in this font.
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
    GuiDriver driver(canvas.gui());
    auto* window = new cLoadingWindow(false);
    window->show(true);
    driver.advance(0.35f);
    const Rgba background{255, 0, 255, 255};
    canvas.render(background);
    canvas.screenshot();
    // A copy, as the second render replaces the canvas's own pixels.
    const std::vector<uint8_t> shown = canvas.pixels();
    for (const auto& p : {std::pair{0, 0}, std::pair{1135, 639}, std::pair{0, 639}, std::pair{568, 320}})
        EXPECT_FALSE(canvas.pixelIs(p.first, p.second, background, 40)) << p.first << ", " << p.second;

    // The label's pixels: where the frame changes when it is hidden.
    Tesk::cWidget* label = window->getChildByTag(cLoadingWindow::kLabelTag);
    const sGuiVec2 size = label->getContentSize();
    ASSERT_GT(size.x, 50.0f) << "measured in the default font";
    // No time passes between the two renders, so the label is the one thing that can differ.
    label->setVisible(false);
    canvas.render(background);
    // Starts as an inside-out box that the first changed pixel corrects. x1 and y1 lie one past
    // the last changed pixel, and an x1 still at -1 means nothing changed.
    int x0 = 100000, y0 = 100000, x1 = -1, y1 = -1;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 1136; ++x)
        {
            // Four bytes a pixel: (1, 2) starts at (2 x 1136 + 1) x 4 = 9092. Only the three
            // colour bytes are compared, not the alpha.
            const size_t i = (size_t(y) * 1136 + size_t(x)) * 4;
            if (std::equal(shown.begin() + long(i), shown.begin() + long(i) + 3, canvas.pixels().begin() + long(i)))
                continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    ASSERT_GE(x1, 0) << "the label drew something";
    // The text's drawn pixels may fill less than its measured size, so the left edge is only
    // bounded, with 3 pixels of slack, while the right edge must also come close to 1121.
    EXPECT_GE(x0, 1136 - 15 - int(size.x) - 3);
    EXPECT_LE(x1, 1136 - 15 + 3);
    EXPECT_NEAR(x1, 1136 - 15, 4) << "its right edge";
    EXPECT_GE(y0, 15 - 3);
    EXPECT_LE(y1, 15 + int(size.y) + 3);
    // The default font is shared by all widgets, so it is cleared to keep it from reaching later
    // tests.
    Tesk::cWidget::setDefaultFont(nullptr);
}
