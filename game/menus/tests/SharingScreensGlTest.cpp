#include "engine/core/cSettings.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cScrollArea.h"
#include "game/menus/SharingDialogs.h"
#include "game/menus/cCarListWindow.h"
#include "game/menus/tests/MenuFakes.h"
#include "game/online/PreviewJpeg.h"
#include "game/online/cContentManager.h"
#include "testing/GuiCanvas.h"

#include <gtest/gtest.h>

using testing_support::GuiCanvas;
using testing_support::Rgba;

// The community browser drawn with the game's own pictures and fonts: rows with their decoded
// previews, stars and texts, and the report dialog over them. Screenshots beside the test program.

namespace
{

const char* const kVehicles = R"(<VEHICLES>
<VEHICLE id="0" name="HAY BUGGY"><CHASSIS><MESH name="a.qb"/></CHASSIS><TUNING/></VEHICLE>
<VEHICLE id="2" name="MUD PICKUP"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING/></VEHICLE>
</VEHICLES>)";

std::vector<uint8_t> solidJpeg(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba(100 * 80 * 4), jpeg;
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    encodePreviewJpeg(rgba.data(), 100, 80, 65536, jpeg);
    return jpeg;
}

struct SharingScreens
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    testing_support::TempDir user;
    Tesk::cSettings settings;
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(user.path())};
    cGameData data;
    cUserData progress;
    FakeApp app;
    FakeDock dock;
    cContentManager manager{sContentSetup{"abcdefghij0123456789", "ZYXWVUTS", ""}};

    SharingScreens()
    {
        dock.app = &app;
        Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        settings.load(std::string(PEXARO_DATA_DIR) + "/settings.cfg");
        const std::string vehicles = kVehicles;
        data.parseVehicles(vehicles.data(), vehicles.size());
        progress.addVehicle(0);
    }
    void settle(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            canvas.gui().update(0.05f);
    }
    template <class Accept> int count(int x0, int y0, int w, int h, Accept accept) const
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += accept(canvas.pixel(x, y)) ? 1 : 0;
        return n;
    }
};

} // namespace

// Three top-rated cars: each row's preview is its own decoded thumbnail where the row puts it (the
// rows start at the top of the view), with its stars along the top; the report dialog dims them.
TEST(SharingScreensGlTest, TheBrowserShowsEachCarsPreviewInItsRow)
{
    SharingScreens f;
    ASSERT_TRUE(f.canvas.ok()) << f.canvas.error();
    const std::vector<uint8_t> jpegs[3] = {solidJpeg(220, 30, 30), solidJpeg(30, 60, 220), solidJpeg(40, 200, 40)};
    const char* const names[3] = {"RED ROCKET", "BLUE BARN", "GREEN GOOSE"};
    const float ratings[3] = {3.5f, 5.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        f.manager.getTopRatedList().emplace_back(names[i], "Ann", jpegs[i].data(), i == 2 ? 2 : 0, 10 * i,
                                                 1700000000 + 86400 * i, "https://www.dropbox.com/s/x/c?dl=0",
                                                 ratings[i], "0123456789abcdef01234567", int32_t(jpegs[i].size()));
    // The list is fresh: the window shows it without asking the database.
    f.manager.getTaskList().needsRefresh(eContentTask::TopRated);
    f.manager.mBrowseMode = 1;
    cCarListWindow::resetBrowseState();
    cCarListWindow::browseState().tab = 0;
    auto* window = new cCarListWindow(&f.dock);
    f.canvas.root()->addChild(window, 5);
    f.settle(0.5f);
    ASSERT_FALSE(window->isLoadingShown());
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("community");

    // Three rows of 128 in the 512-unit view (y 64 to 576), raised to its top: the scroll area
    // stands at y 192, row i spans 576 - 128 (i + 1) to 576 - 128 i with its origin 32 above its
    // bottom and the preview centred 16 above the origin, from x 16 to 116.
    const auto red = [](const Rgba& c) { return c.r > 170 && c.g < 90 && c.b < 90; };
    const auto blue = [](const Rgba& c) { return c.b > 170 && c.r < 90 && c.g < 120; };
    const auto green = [](const Rgba& c) { return c.g > 150 && c.r < 100 && c.b < 100; };
    const int centre[3] = {496, 368, 240};
    EXPECT_GT(f.count(40, centre[0] - 10, 50, 20, red), 900);
    EXPECT_GT(f.count(40, centre[1] - 10, 50, 20, blue), 900);
    EXPECT_EQ(f.count(40, centre[0] - 10, 50, 20, blue), 0);
    // The third car's vehicle is not the player's: the warning picture lies over its preview.
    EXPECT_LT(f.count(40, centre[2] - 10, 50, 20, green), 900);

    showReportDialog({cCarListWindow::kReportLayerTag, {619, 622, 623, 624}, 620, 621}, {}, nullptr);
    f.settle(0.1f);
    f.canvas.render({90, 160, 70, 255});
    f.canvas.screenshot("report");
    EXPECT_EQ(f.count(40, centre[1] - 10, 50, 20, blue), 0) << "dimmed or covered by the dialog";
    removeRootLayer(cCarListWindow::kReportLayerTag);
    window->removeFromParent();
    f.settle(0.1f);
}
