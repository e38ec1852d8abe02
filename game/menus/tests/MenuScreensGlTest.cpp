#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCarEditPaletteWindow.h"
#include "game/menus/cMainMenuWindow.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cChassisSelectWindow.h"
#include "game/menus/cMapSelectWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/tests/CarouselHub.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/GuiCanvas.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::GuiCanvas;
using testing_support::Rgba;

// The title screen and the track select drawn with the game's own pictures and fonts, over a plain
// colour standing in for the farm behind them. Screenshots beside the test program.

namespace
{

// Colour only: the GUI's blending also writes alpha.
::testing::AssertionResult rgbIs(const GuiCanvas& canvas, int x, int y, Rgba expected, int tolerance = 3)
{
    const Rgba c = canvas.pixel(x, y);
    if (std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
        std::abs(c.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << c.r << ", " << c.g << ", " << c.b
                                         << ")";
}

// The mean colour of a block of the canvas (bottom-up rows) or of a picture (top-down rows).
Rgba mean(const uint8_t* pixels, int width, int x0, int y0, int w, int h)
{
    long sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
    const long n = long(w) * long(h);
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n), 255};
}

// Drawn in a 960 x 640 canvas (the design size, one pixel a unit) from the build's data folder.
struct ScreenFixture
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    testing_support::TempDir user;
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(user.path())};
    cGameData data;
    cUserData progress;
    FakeApp app;
    FakeDock dock;

    ScreenFixture()
    {
        Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        dock.app = &app;
    }

    void settle(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            canvas.gui().update(0.05f);
    }
};

} // namespace

// Everything but the buttons and the title lies under the black half-opaque dimmer: the farm's
// colour (90, 160, 70) reads as (45, 80, 35) there.
TEST(MenuScreensGlTest, TheTitleScreenDimsTheFarmAndShowsItsTitleAndButtons)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    auto* window = new cMainMenuWindow(&f.dock);
    f.canvas.root()->addChild(window, 5);
    window->show();
    f.app.unseenNews = 2;
    f.settle(0.5f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot();

    EXPECT_TRUE(rgbIs(f.canvas, 900, 400, {45, 80, 35, 255}));
    EXPECT_TRUE(rgbIs(f.canvas, 20, 20, {45, 80, 35, 255}));
    // The title board's plank at its left, inside the 520 x 200 picture hanging from the top.
    const Rgba plank = f.canvas.pixel(40, 560);
    EXPECT_GT(plank.r, plank.b + 40) << "wood expected at the title's left end";
    // PLAY at (480, 300) and the round buttons at x 180 .. 780, y 120: not the dimmed farm.
    for (const auto& p : {std::pair{480, 300}, {180, 120}, {380, 120}, {580, 120}, {780, 120}})
    {
        const Rgba c = f.canvas.pixel(p.first, p.second);
        EXPECT_FALSE(std::abs(c.r - 45) < 8 && std::abs(c.g - 80) < 8 && std::abs(c.b - 35) < 8)
            << p.first << ", " << p.second;
    }
}

// The real catalog and a player with 300 coins on the second track (500 coins): the board in the
// middle with that track's picture at (264, 138) of it, and the price in red below UNLOCK.
TEST(MenuScreensGlTest, TheTrackSelectShowsTheTracksPictureAndARedPriceItCannotPay)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.data.loadTracks("levels/tracks.json"));
    ASSERT_GE(f.data.getTrackCount(), 2);
    const sTrackInfo* second = f.data.getTrackAt(1);
    f.progress.addTrack(f.data.getTrackAt(0)->id);
    f.progress.setCurrentTrack(f.data.getTrackAt(0)->id);
    f.progress.addCurrency(eCurrency::Coins, 300);
    ASSERT_GT(second->price, 300);

    auto* window = new cMapSelectWindow(&f.dock);
    f.canvas.root()->addChild(window, 5);
    window->show();
    f.settle(1.5f);
    ASSERT_TRUE(window->isBuilt());
    window->showNextTrack();
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot();

    // The board (528 x 292) is centred at (480, 320): its corner at (216, 174); the picture's
    // middle at (480, 312). Compare a 120 x 40 block there with the picture file's middle.
    const std::string file = std::string(PEXARO_DATA_DIR) + "/images/track_" + second->theme + ".png";
    int w = 0, h = 0, n = 0;
    uint8_t* image = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr) << file;
    const Rgba drawn = mean(f.canvas.pixels().data(), 960, 420, 292, 120, 40);
    const Rgba source = mean(image, w, w / 2 - 60, h / 2 - 20, 120, 40);
    stbi_image_free(image);
    EXPECT_NEAR(drawn.r, source.r, 6);
    EXPECT_NEAR(drawn.g, source.g, 6);
    EXPECT_NEAR(drawn.b, source.b, 6);

    // The price hangs below y 91 (the button's middle at y 87, its label's top 40 units above its
    // bottom edge at 51): some of its figures are pure red.
    int red = 0;
    for (int y = 50; y <= 91; ++y)
        for (int x = 400; x < 560; ++x)
        {
            const Rgba c = f.canvas.pixel(x, y);
            red += c.r > 180 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(red, 10);

    // UNLOCK without the coins: the popup over the dimmed board.
    window->askUnlock();
    f.settle(0.1f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("not_enough_coins");
    EXPECT_NE(f.canvas.root()->getChild(f.canvas.root()->getChildCount() - 1), window);
}

// The upgrade window over the real catalog's stock buggy with 400 coins: engine at level 0 (150,
// white), drivetrain at level 2 (480, red), suspension at level 1 (180, white), chassis at its last
// level. The background covers the whole screen (no pixel of the magenta behind shows); the chassis
// card's arrows are the red picture, the drivetrain's price has pure red figures.
TEST(MenuScreensGlTest, TheUpgradeWindowShowsItsCardsOverItsBackground)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.data.loadVehicles("vehicles/vehicles.xml"));
    f.config.setInt("UpgradeTutorialFinished", 0);
    f.progress.addVehicle(0);
    const int32_t car = f.progress.addCar(0, eCarKind::Stock);
    f.progress.setCurrentCar(car);
    f.progress.setCarUpgradeLevel(car, eUpgradeType::Drivetrain, 2);
    f.progress.setCarUpgradeLevel(car, eUpgradeType::Suspension, 1);
    f.progress.setCarUpgradeLevel(car, eUpgradeType::Chassis, 4);
    f.progress.addCurrency(eCurrency::Coins, 400);
    auto* window = new cCarUpgradeWindow(&f.dock, 0);
    f.canvas.root()->addChild(window, 5);
    window->show();
    f.settle(0.6f);
    f.canvas.render({255, 0, 255, 255});
    f.canvas.screenshot();

    int magenta = 0;
    for (int y = 0; y < 640; y += 4)
        for (int x = 0; x < 960; x += 4)
        {
            const Rgba c = f.canvas.pixel(x, y);
            magenta += c.r > 200 && c.g < 60 && c.b > 200;
        }
    EXPECT_EQ(magenta, 0);
    // Cards at x = 8 + 232 i, 226 wide, tops at y 458, 276 high: the chassis card (i 3) carries
    // its arrows at y 100 .. 72 of the card; their picture's colour is red.
    auto redIn = [&](int x0, int y0, int w, int h) {
        int red = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                const Rgba c = f.canvas.pixel(x, y);
                red += c.r > 180 && c.g < 70 && c.b < 70;
            }
        return red;
    };
    const int cardBottom = 458 - 276;
    EXPECT_GT(redIn(8 + 232 * 3 + 18, cardBottom + 72, 28, 28), 20) << "red arrow on the chassis card";
    EXPECT_EQ(redIn(8 + 18, cardBottom + 72, 28, 28), 0) << "green arrow on the engine card";
    EXPECT_GT(redIn(8 + 232 + 60, cardBottom + 28, 110, 26), 10) << "the drivetrain's price is red";
    EXPECT_EQ(redIn(8 + 60, cardBottom + 28, 110, 26), 0) << "the engine's price is white";

    window->openDialog(eUpgradeType::Engine);
    f.settle(0.1f);
    f.canvas.render({255, 0, 255, 255});
    f.canvas.screenshot("dialog");
}

// The car select over the real catalog, for a player with the stock buggy and a downloaded car on
// the pickup, which the player does not own: the stats panel of the buggy; then the downloaded car
// with the lock, "Requires" and the pickup's tile of "images/car_unlock.png" (its icon 1) at
// (570, 240), whose middle matches the tile's middle in the picture; the add-car entry with its
// price; and car crafting's arrows and BUILD with the price.
TEST(MenuScreensGlTest, TheCarSelectAndCraftingWindows)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    ASSERT_TRUE(f.data.loadVehicles("vehicles/vehicles.xml"));
    f.progress.setFeature(eFeatureFlag::GarageUnlocked | eFeatureFlag::CarBuildingHintSeen |
                          eFeatureFlag::CarCraftingHintSeen);
    f.progress.addVehicle(0);
    f.progress.setCurrentCar(f.progress.addCar(0, eCarKind::Stock));
    const int32_t imported = f.progress.addCar(1, eCarKind::Imported);
    f.progress.setCarName(imported, "MUDDY BUDDY");
    f.progress.addCurrency(eCurrency::Coins, 3000);
    CarouselHub hub;
    hub.app = &f.app;
    hub.showUserCar(0);
    f.dock.world = &hub;
    auto* window = new cCarSelectWindow(&f.dock, true, false);
    f.canvas.root()->addChild(window, 5);
    window->show();
    f.settle(0.4f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("car");

    window->showNext(true);
    f.settle(0.1f);
    ASSERT_EQ(f.progress.getCurrentCar(), imported);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("locked");
    const std::string file = std::string(PEXARO_DATA_DIR) + "/images/car_unlock.png";
    int w = 0, h = 0, n = 0;
    uint8_t* image = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr) << file;
    ASSERT_EQ(w, 256);
    // Tile 1 is the second of the top row: its middle 16 x 16 block against the screen's at
    // (570, 240) (canvas rows bottom-up).
    const Rgba source = mean(image, w, 64 + 24, 24, 16, 16);
    stbi_image_free(image);
    const Rgba drawn = mean(f.canvas.pixels().data(), 960, 570 - 8, 240 - 8, 16, 16);
    EXPECT_NEAR(drawn.r, source.r, 12);
    EXPECT_NEAR(drawn.g, source.g, 12);
    EXPECT_NEAR(drawn.b, source.b, 12);

    window->showNext(true);
    f.settle(0.1f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("add_car");

    window->removeFromParent();
    auto* crafting = new cChassisSelectWindow(&f.dock);
    f.canvas.root()->addChild(crafting, 5);
    f.settle(0.1f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("crafting");
}

// A notice's text keeps clear of the dark field's border on both sides: drawn once with its text and
// once without, every pixel the text changes (letters, outline and shadow) lies at least 6 pixels
// inside the field, whose edges are found where the text-less picture stops showing the field's
// colour along the first line's row.
TEST(MenuScreensGlTest, ANoticesTextStaysInsideItsField)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    const char* const text = "YOU DO NOT HAVE THE REQUIRED COINS TO UNLOCK THIS TRACK! EARN MORE BY PLAYING!";
    std::vector<uint8_t> with, without;
    for (const char* body : {text, ""})
    {
        auto* box = new cMessageBox("UNLOCK HAYSTACK HILLS", body, 0, false, 0.0f);
        box->show();
        f.settle(0.1f);
        f.canvas.render({90, 160, 70, 255});
        (body[0] ? with : without) = f.canvas.pixels();
        if (body[0])
            f.canvas.screenshot();
        box->removeFromParent();
        f.settle(0.1f);
    }
    auto at = [](const std::vector<uint8_t>& pixels, int x, int y) {
        const uint8_t* p = &pixels[(size_t(y) * 960 + size_t(x)) * 4];
        return Rgba{p[0], p[1], p[2], 255};
    };
    int changedLow = 640, changedHigh = -1, changedLeft = 960, changedRight = -1;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 960; ++x)
        {
            const Rgba a = at(with, x, y), b = at(without, x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30)
            {
                changedLow = std::min(changedLow, y);
                changedHigh = std::max(changedHigh, y);
                changedLeft = std::min(changedLeft, x);
                changedRight = std::max(changedRight, x);
            }
        }
    ASSERT_GE(changedHigh, 0) << "the text draws";
    // The field along a row through the first line, outward from the popup's middle.
    const int row = changedHigh - 12;
    const Rgba field = at(without, 480, row);
    auto isField = [&](int x) {
        const Rgba c = at(without, x, row);
        return std::abs(c.r - field.r) + std::abs(c.g - field.g) + std::abs(c.b - field.b) < 40;
    };
    int fieldLeft = 480, fieldRight = 480;
    while (fieldLeft > 0 && isField(fieldLeft - 1))
        --fieldLeft;
    while (fieldRight < 959 && isField(fieldRight + 1))
        ++fieldRight;
    EXPECT_GT(fieldRight - fieldLeft, 600) << "the field spans most of the popup";
    EXPECT_GE(changedLeft, fieldLeft + 6) << "field from " << fieldLeft;
    EXPECT_LE(changedRight, fieldRight - 6) << "field to " << fieldRight;
}

// The red and blue blinker in the colour editor: the preview cube's top face in the current frame's
// blue, the hue track red at its left end and cyan in its middle (the hue runs backwards), three
// frames in the strip after one added, the second current.
TEST(MenuScreensGlTest, TheColourEditorShowsItsPreviewTracksAndFrames)
{
    ScreenFixture f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    auto* window = new cCarEditPaletteWindow(makeDefaultColorSlots()[11]);
    f.canvas.root()->addChild(window, Tesk::cWidget::kTopZ);
    window->onButton(cCarEditPaletteWindow::kAddFrameTag);
    window->onButton(cCarEditPaletteWindow::kFirstFrameTag + 1);
    f.settle(0.2f);
    f.canvas.render({255, 0, 255, 255});
    f.canvas.screenshot();
    const auto block = [&](int x, int y, int w, int h) { return mean(f.canvas.pixels().data(), 960, x, y, w, h); };

    // The preview (160 x 160, centred at (160, 450)): its top face's middle 46 rows below its top.
    const Rgba top = block(150, 478, 20, 12);
    EXPECT_LT(top.r + top.g, 40) << top.r << "," << top.g << "," << top.b;
    EXPECT_GT(top.b, 200);

    // The hue slider's track (436 x 32 centred at (580, 536)); its painted band starts 6 in.
    const Rgba left = block(372, 534, 4, 4);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.g + left.b, 120) << left.g << "," << left.b;
    const Rgba middle = block(578, 534, 4, 4);
    EXPECT_LT(middle.r, 80);
    EXPECT_GT(middle.g, 160);
    EXPECT_GT(middle.b, 160);

    // Three frame swatches at x 135 + 96 i, y 180: red, blue, blue (the added copy).
    const Rgba frames[3] = {block(131, 176, 8, 8), block(227, 176, 8, 8), block(323, 176, 8, 8)};
    EXPECT_GT(frames[0].r, 200);
    EXPECT_LT(frames[0].b, 60);
    EXPECT_GT(frames[1].b, 200);
    EXPECT_GT(frames[2].b, 200);

    // No pixel of the magenta behind shows.
    int magenta = 0;
    for (int y = 0; y < 640; y += 4)
        for (int x = 0; x < 960; x += 4)
        {
            const Rgba c = f.canvas.pixel(x, y);
            magenta += c.r > 230 && c.g < 30 && c.b > 230;
        }
    EXPECT_EQ(magenta, 0);
}

// "images/car_unlock.png" is a grid of 64 x 64 tiles, four a row, numbered by the catalog's "icon":
// every catalogued vehicle's tile holds a picture (a good part of it opaque), and no two vehicles
// with different icons show the same picture.
TEST(MenuScreensGlTest, EveryCatalogVehicleHasItsUnlockTile)
{
    testing_support::TempDir user;
    Tesk::cFileManager fileManager{PEXARO_DATA_DIR, 0u, user.path()};
    cGameData data;
    ASSERT_TRUE(data.loadVehicles("vehicles/vehicles.xml"));
    const std::string file = std::string(PEXARO_DATA_DIR) + "/images/car_unlock.png";
    int w = 0, h = 0, n = 0;
    uint8_t* image = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr) << file;
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 256);
    std::vector<std::vector<uint8_t>> tiles;
    for (int32_t i = 0; i < data.getVehicleCount(); ++i)
    {
        const sVehicleInfo* vehicle = data.getVehicleAt(i);
        SCOPED_TRACE(vehicle->getName());
        ASSERT_GE(vehicle->icon, 0);
        ASSERT_LT(vehicle->icon, 16);
        const int x0 = vehicle->icon % 4 * 64, y0 = vehicle->icon / 4 * 64;
        std::vector<uint8_t> tile;
        int opaque = 0;
        for (int y = y0; y < y0 + 64; ++y)
            for (int x = x0; x < x0 + 64; ++x)
            {
                const uint8_t* p = image + (size_t(y) * 256 + size_t(x)) * 4;
                tile.insert(tile.end(), p, p + 4);
                opaque += p[3] > 200;
            }
        EXPECT_GT(opaque, 64 * 64 / 5);
        for (const auto& other : tiles)
            EXPECT_NE(tile, other);
        tiles.push_back(tile);
    }
    stbi_image_free(image);
}

// Every picture and font the two windows ask for is in the build's data folder, the track picture of
// every catalogued story track's theme among them. (The sound tool's tests check the sounds.)
TEST(MenuScreensGlTest, EveryFileTheWindowsNameIsInTheDataFolder)
{
    std::vector<std::string> files = {
        "images/title.png",
        "images/button_play.png",
        "images/button_news.png",
        "images/button_intro.png",
        "images/button_gc.png",
        "images/button_options.png",
        "images/badge.png",
        "images/button_arrow.png",
        "images/track_select_bg.png",
        "images/track_score_bg.png",
        "images/level_chest.png",
        "images/level_chest_slot.png",
        "images/button.png",
        "images/popup_small.png",
        "fonts/font_small.fnt",
        "fonts/font.fnt",
        "images/upgrade_bg.png",
        "images/upgrade_cat_bg.png",
        "images/upgrade_cat_engine.png",
        "images/upgrade_cat_drivetrain.png",
        "images/upgrade_cat_suspension.png",
        "images/upgrade_cat_durability.png",
        "images/upgrade_arrow_green.png",
        "images/upgrade_arrow_red.png",
    };
    testing_support::TempDir user;
    Tesk::cFileManager fileManager{PEXARO_DATA_DIR, 0u, user.path()};
    cGameData data;
    ASSERT_TRUE(data.loadTracks("levels/tracks.json"));
    ASSERT_GT(data.getTrackCount(), 0);
    for (int32_t i = 0; i < data.getTrackCount(); ++i)
        files.push_back("images/track_" + data.getTrackAt(i)->theme + ".png");
    for (const std::string& name : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(PEXARO_DATA_DIR) + "/" + name)) << name;
}
