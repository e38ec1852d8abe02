/*
 * Opens the settings window, and once the main menu in front of it, then plays the user with taps,
 * drags and keys. Each test builds a fixture and opens the window; the driver turns screen
 * positions into input and advances time so that the window can react. Results are read on both
 * sides: button texts, dot pictures and the scroll offset on the window, and the configuration,
 * progress, audio engine, director and fake application behind it. Geometry is given in units of
 * the 1080 x 640 design and scaled to the 960 x 640 screen by hand in each test that needs it.
 */
#include "engine/core/cSettings.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/shell/CCDirector.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCreditsWindow.h"
#include "game/menus/cMainMenuWindow.h"
#include "game/menus/cSettingsWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/FileText.h"

#include <AL/al.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Tesk::sGuiVec2;
using S = cSettingsWindow;

namespace
{

// A cloud-file account whose answers the test gives.
struct FakeAccount : ICloudFileAccount
{
    // Read by the window through isSignedIn(); a test may set it directly, and authorize() and
    // unlink() overwrite it.
    bool signedIn = false;
    int immediate = 0; // what authorize answers
    int authorizations = 0;
    int unlinks = 0;
    tLoginEvent login;

    bool isSignedIn() const override { return signedIn; }
    int authorize() override
    {
        ++authorizations;
        // Any answer other than kSignedIn also clears an earlier sign-in.
        signedIn = immediate == kSignedIn;
        return immediate;
    }
    void unlink() override
    {
        ++unlinks;
        signedIn = false;
    }
    // Hands out the account's own event, so a test that fires account->login reaches whoever added
    // a listener here.
    tLoginEvent& getLoginEvent() override { return login; }
};

const std::vector<const char*> kArt = {"images/upgrade_bg.png",
                                       "images/top_panel_bg.png",
                                       "images/button_back.png",
                                       "images/slider.png",
                                       "images/button.png",
                                       "images/tick_selected.png",
                                       "images/tick_not_selected.png",
                                       "images/share/button_dropbox_login.png",
                                       "images/share/button_dropbox_logout.png",
                                       "images/facebook_icon.png",
                                       "images/twitter_icon.png",
                                       "images/color_bg.png",
                                       "images/velmora_games_da_team.png"};

// A test constructs this, adjusts config, progress or app as it needs, and only then calls open();
// control(), text(), press(), offset() and dot() all go through the window and need it alive.
struct SettingsFixture : MenuFixture
{
    Tesk::cSettings settings;
    FakeAccount* account = nullptr; // owned by the window
    // Weak, so that a test can ask with isValid() whether closing has really destroyed the window.
    Tesk::cWeakPtr<S> window;
    int closed = 0;
    Tesk::cWeakPtrBase owner;

    SettingsFixture()
    {
        for (const char* name : kArt)
            menus_test::makeArtImages(driver, {name});
        // Two different values, so that a slider reading the other one's key would show up.
        config.setFloat("FxVolume", 0.8f);
        config.setFloat("MusicVolume", 0.3f);
    }
    void open(bool signedIn = false)
    {
        // The sign-in state is set before the account is handed over, so the window already finds
        // it while it is being built.
        auto fake = std::make_unique<FakeAccount>();
        fake->signedIn = signedIn;
        // Taken before the move, because the unique_ptr is empty afterwards. The pointer is good
        // only as long as the window lives.
        account = fake.get();
        auto* settingsWindow = new S(std::move(fake));
        settingsWindow->setApplication(&app);
        settingsWindow->getClosedEvent().addListener(fastdelegate::MakeDelegate(this, &SettingsFixture::onClosed),
                                                     &owner);
        settingsWindow->build();
        window = settingsWindow;
        driver.advance(0.05f);
    }
    void onClosed(S*) { ++closed; }
    // Null when the control under the tag is of another type; text() uses the result unchecked, so
    // it may be given button tags only.
    template <class T> T* control(int tag) const { return dynamic_cast<T*>(window->getControl(tag)); }
    std::string text(int tag) const { return control<Tesk::cButton>(tag)->getLocalizedText(); }
    // Taps the control where it stands on the screen, then lets 0.05 s pass. A control of the
    // second page has to be scrolled into view first.
    void press(int tag)
    {
        driver.tapWidget(window->getControl(tag));
        driver.advance(0.05f);
    }
    // In design units: the second page is at 1080, not at 960 screen pixels.
    float offset() const { return window->getPages()->getScrollOffset().x; }
    std::string dot(int tag) const { return getDirectChildAs<Tesk::cSprite>(window.get(), tag)->getImageFilename(); }
};

} // namespace

// On the 960 x 640 screen the 1080 x 640 design is scaled by 8/9 and centred (35.6 pixels above and
// below): the safe area is 1080 wide, its middle at 540. Labels end at 540 - 180, controls are centred at 540 + 80; the
// second page's grid columns are at 1080 + 0.35 x 1080 and 1080 + 0.65 x 1080 in the pages, one page width further.
TEST(SettingsWindowTest, ThePagesHoldTheirRowsAndGrid)
{
    SettingsFixture f;
    f.open();
    const float s = 960.0f / 1080.0f, y0 = (640.0f - 640.0f * s) / 2.0f;
    // Centre of the widget as it appears on the screen, with scaling and scrolling already
    // applied.
    const auto at = [&](Tesk::cWidget* w) { return f.driver.screenRect(w).center(); };
    struct Case
    {
        int tag;
        sGuiVec2 design;
    };
    for (const Case& c :
         {Case{S::kSoundTag, {620, 515}}, Case{S::kMusicTag, {620, 420}}, Case{S::kDetailTag, {620, 330}},
          Case{S::kPowerSaveTag, {620, 235}}, Case{S::kCloudSyncTag, {620, 140}}})
    {
        EXPECT_NEAR(at(f.window->getControl(c.tag)).x, c.design.x * s, 1.5f) << c.tag;
        // For the SOUND row: x is 620 x 8/9 = 551.1 and y is 35.6 + 515 x 8/9 = 493.3.
        EXPECT_NEAR(at(f.window->getControl(c.tag)).y, y0 + c.design.y * s, 1.5f) << c.tag;
    }
    auto* label = f.control<Tesk::cLabel>(S::kDetailLabelTag);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLocalizedText(), "GFX DETAIL");
    // The right edge is measured, not the centre, since labels of any length end at 540 - 180 =
    // 360, which is 320 on the screen.
    EXPECT_NEAR(f.driver.screenRect(label).x + f.driver.screenRect(label).width, 360.0f * s, 1.5f);
    // The second page, seen through a scroll by one page width.
    f.window->getPages()->setScrollOffset({1080.0f, 0.0f});
    // The scroll takes away the page width, leaving 0.35 x 1080 = 378 and 0.65 x 1080 = 702. The
    // two social buttons share the left column, 80 to each side of 378.
    for (const Case& c :
         {Case{S::kRateTag, {378, 500}}, Case{S::kCreditsTag, {702, 500}}, Case{S::kCloudFileTag, {378, 350}},
          Case{S::kSocial1Tag, {298, 200}}, Case{S::kSocial2Tag, {458, 200}}})
    {
        EXPECT_NEAR(at(f.window->getControl(c.tag)).x, c.design.x * s, 1.5f) << c.tag;
        EXPECT_NEAR(at(f.window->getControl(c.tag)).y, y0 + c.design.y * s, 1.5f) << c.tag;
    }
    EXPECT_EQ(f.text(S::kRateTag), "RATE IT!");
    EXPECT_EQ(f.text(S::kCreditsTag), "CREDITS");
    EXPECT_EQ(f.control<Tesk::cButton>(S::kCloudFileTag)->getImageFilename(), S::kLoginImage);
}

// A swipe pages; the dots follow the scroll offset (both dark at exactly 480); the arrows step.
TEST(SettingsWindowTest, SwipesAndArrowsPageAndTheDotsFollow)
{
    SettingsFixture f;
    f.open();
    EXPECT_EQ(f.dot(S::kDot1Tag), "images/tick_selected.png");
    EXPECT_EQ(f.dot(S::kDot2Tag), "images/tick_not_selected.png");
    f.window->getPages()->setScrollOffset({480.0f, 0.0f});
    f.driver.advance(1.0f / 60.0f);
    // Stops here if the frame moved the pages, since the dot checks below are meant for exactly
    // 480.
    ASSERT_FLOAT_EQ(f.offset(), 480.0f);
    EXPECT_EQ(f.dot(S::kDot1Tag), "images/tick_not_selected.png");
    EXPECT_EQ(f.dot(S::kDot2Tag), "images/tick_not_selected.png");
    // Back to the first page, so that the swipe below starts from a known offset.
    f.window->getPages()->setScrollOffset({0.0f, 0.0f});

    // 600 pixels to the left are 675 design units, more than half a page.
    f.driver.drag({800.0f, 100.0f}, {200.0f, 100.0f}, 6);
    // Plenty of time for the scroll to come to rest, as the offset is compared with the exact page
    // position.
    f.driver.advance(8.0f);
    EXPECT_FLOAT_EQ(f.offset(), 1080.0f);
    EXPECT_EQ(f.window->getPage(), 1);
    EXPECT_EQ(f.dot(S::kDot1Tag), "images/tick_not_selected.png");
    EXPECT_EQ(f.dot(S::kDot2Tag), "images/tick_selected.png");

    // Brake steps back a page and Gas steps forward.
    f.driver.pressKey(Tesk::eGuiKey::Brake);
    f.driver.advance(8.0f);
    EXPECT_FLOAT_EQ(f.offset(), 0.0f);
    f.driver.pressKey(Tesk::eGuiKey::Gas);
    f.driver.advance(8.0f);
    EXPECT_FLOAT_EQ(f.offset(), 1080.0f);
}

// Dragging the SOUND slider across the page moves the slider, not the page; on release the value is
// stored and heard: the gain OpenAL holds for a playing sound and for the music follows.
TEST(SettingsWindowTest, SlidersSetTheVolumesHeardOnReleaseAndNeverSwipe)
{
    SettingsFixture f;
    Tesk::cAudioEngine audio(Tesk::eAudioOutput::Loopback);
    // A looping beep and the game's menu music.
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // Appends the low bytes of v, lowest first, as WAV wants them: 22050 is 0x5622, so four bytes
    // give 22 56 00 00.
    const auto word = [&wave](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.push_back(uint8_t(v >> (8 * i)));
    };
    wave.insert(wave.end(), {'f', 'm', 't', ' '});
    // A 16-byte format block: PCM, one channel, 22050 samples a second, 44100 bytes a second, 2
    // bytes per sample frame, 16 bits.
    word(16, 4), word(1, 2), word(1, 2), word(22050, 4), word(44100, 4), word(2, 2), word(16, 2);
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    // The 1000 samples written below, at 2 bytes each; the two numbers must change together.
    word(2000, 4);
    // A square wave with a period of 50 samples, 441 Hz. The negative half survives the cast
    // because only the low two bytes are kept.
    for (int i = 0; i < 1000; ++i)
        word(uint32_t(i % 50 < 25 ? 8000 : -8000), 2);
    // The RIFF size leaves out its own 8-byte header: 2044 bytes in all give 2036. It can be
    // filled in only now that the length is known, and memcpy writes it in the machine's byte
    // order, so this relies on a little-endian one.
    const uint32_t riff = uint32_t(wave.size() - 8);
    std::memcpy(wave.data() + 4, &riff, 4);
    f.dir.write("sounds/beep.wav", std::string(wave.begin(), wave.end()));
    f.dir.write("music/menu.mp3", testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/music/menu.mp3"));
    Tesk::cSmartPtr<Tesk::cSoundSource> beep = audio.createSound("sounds/beep.wav", Tesk::kSoundLoop);
    ASSERT_NE(beep.get(), nullptr);
    audio.playMusic("music/menu.mp3", true);
    ASSERT_GE(audio.getMusicGain(), 0.0f) << "the menu track plays";

    f.open();
    auto* sound = f.control<Tesk::cSlider>(S::kSoundTag);
    auto* music = f.control<Tesk::cSlider>(S::kMusicTag);
    EXPECT_FLOAT_EQ(sound->getValue(), 0.8f) << "from the configuration";
    EXPECT_FLOAT_EQ(music->getValue(), 0.3f);

    // The track spans 380 units (scaled 8/9 on screen, centred vertically) around x 620 * 8/9.
    const float s = 960.0f / 1080.0f, y0 = (640.0f - 640.0f * s) / 2.0f;
    // The track's left end is at design x 430, or 382.2 on the screen.
    const float trackLeft = (620.0f - 190.0f) * s, y = y0 + 515.0f * s;
    // Half the track to the left, the same direction that would swipe to the second page, so a
    // drag leaking through to the pages would show in the offset.
    f.driver.drag({trackLeft + 0.6f * 380.0f * s, y}, {trackLeft + 0.1f * 380.0f * s, y}, 8);
    f.driver.advance(2.0f);
    EXPECT_FLOAT_EQ(f.offset(), 0.0f) << "the page stays";
    EXPECT_NEAR(sound->getValue(), 0.1f, 0.02f);
    // Compared with the slider's own value, not with 0.1, so the tolerance can be tight although
    // the drag lands only roughly.
    EXPECT_NEAR(f.config.getFloatOr("FxVolume", -1.0f), sound->getValue(), 1e-6f);
    EXPECT_NEAR(audio.getSoundVolume(), sound->getValue(), 1e-6f);
    float gain = -1.0f;
    // Asks OpenAL itself, so the check covers a source that was already playing when the volume
    // changed.
    alGetSourcef(beep->getSourceName(), AL_GAIN, &gain);
    EXPECT_NEAR(gain, sound->getValue(), 1e-5f) << "the playing sound is quieter at once";

    const float musicY = y0 + 420.0f * s;
    // A tap on the track is enough to set the value; no drag is needed.
    f.driver.tap({trackLeft + 0.75f * 380.0f * s, musicY});
    f.driver.advance(0.1f);
    EXPECT_NEAR(music->getValue(), 0.75f, 0.02f);
    EXPECT_NEAR(f.config.getFloatOr("MusicVolume", -1.0f), music->getValue(), 1e-6f);
    EXPECT_NEAR(audio.getMusicGain(), music->getValue(), 1e-5f);
}

// Power save switches the frame interval at once; cloud sync flips the progress's switch and saves.
TEST(SettingsWindowTest, PowerSaveAndCloudSyncSwitch)
{
    SettingsFixture f;
    // Set before the window opens, so that the button starts at ON.
    f.progress.setCloudSaveOn(true);
    f.open();
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    EXPECT_EQ(f.text(S::kPowerSaveTag), "OFF");
    f.press(S::kPowerSaveTag);
    EXPECT_EQ(f.text(S::kPowerSaveTag), "ON");
    EXPECT_EQ(f.config.getIntOr("PowerSaveMode", -1), 1);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 30.0);
    f.press(S::kPowerSaveTag);
    EXPECT_EQ(f.text(S::kPowerSaveTag), "OFF");
    EXPECT_EQ(f.config.getIntOr("PowerSaveMode", -1), 0);
    // The director is shared, so ending with power save off also leaves the usual interval behind.
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);

    EXPECT_EQ(f.text(S::kCloudSyncTag), "ON");
    f.press(S::kCloudSyncTag);
    EXPECT_EQ(f.text(S::kCloudSyncTag), "OFF");
    EXPECT_FALSE(f.progress.isCloudSaveOn());
    // Exactly one: the two power save presses before it did not save the progress.
    EXPECT_EQ(f.app.saves, 1);
    f.press(S::kCloudSyncTag);
    EXPECT_TRUE(f.progress.isCloudSaveOn());
    EXPECT_EQ(f.app.saves, 2);
}

// Three presses of GFX DETAIL come back to the first level; each writes the safe-mode marker before
// the pipeline of its level is chosen. Closing through the main menu rebuilds the farm once.
TEST(SettingsWindowTest, GraphicsDetailCyclesAndTheFarmIsRebuiltOnceOnClose)
{
    SettingsFixture f;
    menus_test::makeArtImages(f.driver, {"images/title.png", "images/button_play.png", "images/button_news.png",
                                         "images/button_intro.png", "images/button_gc.png", "images/button_options.png",
                                         "images/badge.png"});
    // Level 1 is MEDIUM, so the presses go 1, 2, 0, 1.
    f.app.detail = 1;
    auto* menu = new cMainMenuWindow(&f.dock);
    f.driver.root()->addChild(menu, 5);
    menu->show();
    f.driver.advance(0.35f);
    f.driver.tapWidget(menu->getChildByTag(cMainMenuWindow::kSettingsTag));
    f.driver.advance(0.05f);
    auto* window = f.driver.find<S>();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(f.dock.worldVisible) << "the farm is hidden behind the settings";
    auto* detail = dynamic_cast<Tesk::cButton*>(window->getControl(S::kDetailTag));
    EXPECT_EQ(detail->getLocalizedText(), "MEDIUM");
    const char* expected[] = {"HIGH", "LOW", "MEDIUM"};
    for (int i = 0; i < 3; ++i)
    {
        f.driver.tapWidget(detail);
        f.driver.advance(0.05f);
        EXPECT_EQ(detail->getLocalizedText(), expected[i]);
    }
    EXPECT_EQ(f.app.detail, 1);
    EXPECT_EQ(f.app.pipelines, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(f.app.safeModeMarkers, 3);
    // True although the level is back at 1: the window remembers that it was changed and does not
    // compare start with end.
    EXPECT_TRUE(window->isDetailChanged());
    EXPECT_EQ(f.dock.rebuilds, 0) << "not while the window is open";
    // Closes the window, so neither window nor detail may be used from here on.
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.driver.find<S>(), nullptr);
    EXPECT_TRUE(f.dock.worldVisible);
    EXPECT_EQ(f.dock.rebuilds, 1);

    // Closed without a change: no rebuild.
    f.driver.tapWidget(menu->getChildByTag(cMainMenuWindow::kSettingsTag));
    f.driver.advance(0.05f);
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.dock.rebuilds, 1);
}

// The button shows the logout picture only once a sign-in has succeeded: at once when authorize
// says so, else when the login event brings the result. Signed in, it signs out.
TEST(SettingsWindowTest, TheCloudFileButtonFollowsTheSignIn)
{
    SettingsFixture f;
    f.open();
    auto* button = f.control<Tesk::cButton>(S::kCloudFileTag);
    // The button is on the second page, and a tap has to find it on the screen.
    f.window->getPages()->setScrollOffset({1080.0f, 0.0f});
    f.driver.advance(0.05f);
    f.press(S::kCloudFileTag);
    EXPECT_EQ(f.account->authorizations, 1);
    EXPECT_EQ(button->getImageFilename(), S::kLoginImage) << "nothing yet";
    f.account->login.fire(ICloudFileAccount::kSignInFailed);
    EXPECT_EQ(button->getImageFilename(), S::kLoginImage);
    // The state is set before the event fires, so the account and the event tell the window the
    // same thing.
    f.account->signedIn = true;
    f.account->login.fire(ICloudFileAccount::kSignedIn);
    EXPECT_EQ(button->getImageFilename(), S::kLogoutImage);
    f.press(S::kCloudFileTag);
    EXPECT_EQ(f.account->unlinks, 1);
    EXPECT_EQ(button->getImageFilename(), S::kLoginImage);
    f.account->immediate = ICloudFileAccount::kSignedIn;
    f.press(S::kCloudFileTag);
    EXPECT_EQ(button->getImageFilename(), S::kLogoutImage) << "an immediate success";

    // A fresh window whose account is signed in from the start shows the logout picture without
    // any press or event.
    SettingsFixture g;
    g.open(true);
    EXPECT_EQ(g.control<Tesk::cButton>(S::kCloudFileTag)->getImageFilename(), S::kLogoutImage);
}

// CREDITS hides the settings until the credits close; the back key then closes the settings.
TEST(SettingsWindowTest, CreditsOpenOverTheHiddenSettingsAndBackCloses)
{
    SettingsFixture f;
    f.open();
    f.window->getPages()->setScrollOffset({1080.0f, 0.0f});
    f.driver.advance(0.05f);
    f.press(S::kCreditsTag);
    ASSERT_NE(f.window->getCredits(), nullptr);
    EXPECT_FALSE(f.window->getVisible());
    f.driver.back(); // the credits take it
    f.driver.advance(0.05f);
    EXPECT_EQ(f.window->getCredits(), nullptr);
    EXPECT_TRUE(f.window->getVisible());
    // One back key closes one window: the settings have not reported closing yet.
    EXPECT_EQ(f.closed, 0);
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.closed, 1);
    // The window is destroyed as well as closed, and the account it owned with it.
    EXPECT_FALSE(f.window.isValid());
}
