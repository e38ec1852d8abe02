#include "engine/core/cSettings.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCreditsWindow.h"
#include "game/menus/cProMapSelectWindow.h"
#include "game/menus/cSettingsWindow.h"
#include "game/menus/cTextInput.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/GuiCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::GuiCanvas;
using testing_support::Rgba;

// The settings, the credits, the challenge track select and the text input drawn with the game's
// own pictures and fonts over a plain colour standing in for the farm. Screenshots beside the test
// program.

namespace
{

// Drawn in a 960 x 640 canvas from the build's data folder; the settings texts as the build has
// them.
struct ServiceScreens
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    testing_support::TempDir user;
    Tesk::cSettings settings;
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(user.path())};
    cGameData data;
    cUserData progress;
    FakeApp app;
    FakeDock dock;

    ServiceScreens()
    {
        dock.app = &app;
        Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        settings.load(std::string(PEXARO_DATA_DIR) + "/settings.cfg");
    }
    void settle(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            canvas.gui().update(0.05f);
    }
    void render() { canvas.render({90, 160, 70, 255}); }
    // Pixels of the block (bottom-up rows) that the predicate accepts.
    template <class Accept> int count(int x0, int y0, int w, int h, Accept accept) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += accept(canvas.pixel(x, y)) ? 1 : 0;
        return n;
    }
};

bool isKnob(const Rgba& c)
{
    // The knob's orange, lit or shaded.
    return c.r > 180 && c.g > 90 && c.g < 190 && c.b < 90;
}

} // namespace

// The sliders' knobs stand where the stored volumes put them: at 0.25 and 0.75 of the track
// (380 units from x 430 to 810 of the design, scaled 8/9 and lifted 35.6 pixels on this canvas).
TEST(ServiceScreensGlTest, TheSettingsKnobsShowTheStoredVolumes)
{
    ServiceScreens f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    f.config.setFloat("FxVolume", 0.25f);
    f.config.setFloat("MusicVolume", 0.75f);
    auto* window = new cSettingsWindow();
    window->setApplication(&f.app);
    window->build();
    f.settle(0.1f);
    f.render();
    f.canvas.screenshot();
    const float s = 960.0f / 1080.0f, y0 = (640.0f - 640.0f * s) / 2.0f;
    for (const auto& [value, designY] : {std::pair{0.25f, 515.0f}, std::pair{0.75f, 420.0f}})
    {
        SCOPED_TRACE(value);
        // Knob columns along the slider's row: their middle is the value's place on the track.
        const int y = int(y0 + designY * s);
        int first = -1, last = -1;
        for (int x = 300; x < 800; ++x)
            if (f.count(x, y - 6, 1, 12, isKnob) >= 6)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE(first, 0) << "no knob on the row";
        const float expected = (430.0f + 4.0f + value * (380.0f - 8.0f)) * s;
        EXPECT_NEAR((first + last) / 2.0f, expected, 8.0f);
    }
    // The first page's dot lit (yellow), the second dark.
    const auto yellow = [](const Rgba& c) { return c.r > 200 && c.g > 160 && c.b < 90; };
    EXPECT_GT(f.count(int(520 * s) - 8, int(y0 + 60 * s) - 8, 16, 16, yellow), 20);
    EXPECT_EQ(f.count(int(560 * s) - 8, int(y0 + 60 * s) - 8, 16, 16, yellow), 0);
}

// Half-way through the roll: the maker's line in yellow, the team picture below it and the five
// names below the picture, none of them drawn over it.
TEST(ServiceScreensGlTest, TheCreditsRollTheMakerTheTeamPictureAndTheNames)
{
    ServiceScreens f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    auto* window = new cCreditsWindow();
    window->build();
    Tesk::cScrollArea* roll = window->getRoll();
    roll->setScrollOffset({0.0f, -640.0f - 20.0f});
    f.render();
    f.canvas.screenshot("top");
    roll->setScrollOffset({0.0f, -640.0f - 400.0f});
    f.render();
    f.canvas.screenshot("middle");
    roll->setScrollOffset({0.0f, -640.0f - 20.0f});
    f.render();

    // Content y c shows at screen y 640 + 20 + c. The picture hangs under the maker's line.
    const Tesk::cSprite* team = nullptr;
    for (size_t i = 0; i < roll->getChildCount(); ++i)
        if (auto* sprite = dynamic_cast<Tesk::cSprite*>(roll->getChild(i)))
            team = sprite;
    ASSERT_NE(team, nullptr);
    const float scale = team->getScale();
    const int pictureTop = int(660.0f + team->getPosition().y);
    const int pictureBottom = int(660.0f + team->getPosition().y - team->getContentSize().y * scale + 0.5f);
    const int width = int(team->getContentSize().x * scale);
    const auto yellow = [](const Rgba& c) { return c.r > 220 && c.g > 220 && c.b < 170; };
    EXPECT_GT(f.count(300, pictureTop + 2, 360, 40, yellow), 50) << "the maker's line above the picture";
    const auto white = [](const Rgba& c) { return c.r > 235 && c.g > 235 && c.b > 235; };
    EXPECT_GT(f.count(300, pictureBottom - 44, 360, 40, white), 50) << "the first name under the picture";
    // The picture's dark frame is whole along its bottom and top: no line of text runs over it.
    const auto frame = [](const Rgba& c) { return c.r < 90 && c.g < 60 && c.b < 50; };
    const int x0 = 480 - width / 2 + 2;
    EXPECT_GT(f.count(x0, pictureBottom + 1, width - 4, 4, frame), (width - 4) * 4 * 9 / 10);
    EXPECT_GT(f.count(x0, pictureTop - 5, width - 4, 4, frame), (width - 4) * 4 * 9 / 10);
}

// A locked track: the lock over its picture, no PLAY; the first with a gold time: three lit stars.
TEST(ServiceScreensGlTest, TheChallengeBoardShowsStarsAndTheLock)
{
    ServiceScreens f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.data.loadProTracks("levels/pro_tracks.json"));
    const sProTrackInfo* first = f.data.getProTrackAt(0);
    ASSERT_TRUE(f.progress.setProTrackTime(first->id, first->goldTime - 1.0f));
    f.progress.setCurrentProTrack(first->id);
    auto* window = new cProMapSelectWindow(&f.dock);
    f.canvas.root()->addChild(window, 5);
    window->show();
    f.settle(1.5f);
    ASSERT_TRUE(window->isBuilt());
    f.render();
    f.canvas.screenshot("gold");
    // The board's corner at (216, 174); star slots at (200, 265), (270, 265), (340, 265) of it.
    const auto gold = [](const Rgba& c) { return c.r > 220 && c.g > 170 && c.b < 80; };
    for (const int x : {200, 270, 340})
        EXPECT_GT(f.count(216 + x - 10, 174 + 265 - 10, 20, 20, gold), 40) << x;

    window->showTrack(f.data.getProTrackAt(2)->id); // two behind the first: locked
    f.render();
    f.canvas.screenshot("locked");
    for (const int x : {200, 270, 340})
        EXPECT_LT(f.count(216 + x - 10, 174 + 265 - 10, 20, 20, gold), 10) << x;
    EXPECT_TRUE(getChildAs<Tesk::cSprite>(window, cProMapSelectWindow::kLockTag)->getVisible());
    EXPECT_FALSE(window->getChildByTag(cProMapSelectWindow::kPlayTag)->getVisible());
}

// The typed text shows white on the dark bar across the screen, in the system font (any script).
TEST(ServiceScreensGlTest, TheTextInputShowsTheTypedNameOnItsBar)
{
    ServiceScreens f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    auto* input = new cTextInput("FARM TRUCK \xC3\x84\xC3\x96", 20);
    input->show();
    f.settle(0.05f);
    f.render();
    f.canvas.screenshot();
    const float width = input->getLabel()->getContentSize().x;
    ASSERT_GT(width, 100.0f);
    const auto white = [](const Rgba& c) { return c.r > 220 && c.g > 220 && c.b > 220; };
    EXPECT_GT(f.count(int(480 - width / 2), 460, int(width), 40, white), 200) << "the letters";
    // The bar darkens the farm's colour to (45, 80, 35) under the dimmer and again under the bar.
    const Rgba bar = f.canvas.pixel(40, 480);
    EXPECT_LT(bar.g, 45);
    const Rgba dimmed = f.canvas.pixel(40, 300);
    EXPECT_NEAR(dimmed.g, 80, 4);
}

// Every picture and font the settings, credits and challenge track select ask for is in the
// build's data folder.
TEST(ServiceScreensGlTest, EveryFileTheWindowsNameIsInTheDataFolder)
{
    for (const char* name : {"images/upgrade_bg.png",
                             "images/top_panel_bg.png",
                             "images/button_back.png",
                             "images/slider.png",
                             "images/tick_selected.png",
                             "images/tick_not_selected.png",
                             "images/share/button_dropbox_login.png",
                             "images/share/button_dropbox_logout.png",
                             "images/facebook_icon.png",
                             "images/twitter_icon.png",
                             "images/color_bg.png",
                             "images/velmora_games_da_team.png",
                             "images/button_arrow.png",
                             "images/track_select_bg.png",
                             "images/track_score_bg.png",
                             "images/lock.png",
                             "images/level_star.png",
                             "images/level_star_slot.png",
                             "images/level_car.png",
                             "images/button.png",
                             "fonts/font.fnt",
                             "fonts/font_small.fnt"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(PEXARO_DATA_DIR) + "/" + name)) << name;
    cGameData data;
    testing_support::TempDir user;
    Tesk::cFileManager files{PEXARO_DATA_DIR, 0u, user.path()};
    ASSERT_TRUE(data.loadProTracks("levels/pro_tracks.json"));
    for (int32_t i = 0; i < data.getProTrackCount(); ++i)
    {
        const std::string picture = "images/track_" + data.getProTrackAt(i)->theme + ".png";
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(PEXARO_DATA_DIR) + "/" + picture)) << picture;
    }
}
