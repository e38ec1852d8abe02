/*
 * Drives the wardrobe window, where six arrows change the skin of three body parts, over a fake
 * farm. A press is followed through three places: the call logged by the farm, the skin stored in
 * the progress and the number of saves. The arrow tags encode both choices: tag / 2 is the part,
 * and an even tag means next, an odd one previous. Tests that press arrows first let more than a
 * second pass, because the arrows are invisible when the window opens.
 */
#include "engine/gui/cButton.h"
#include "game/menus/cCustomizePlayerWindow.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The wardrobe over a fake farm, with the game's skin list of the test (ids 0, 2, 5, 7, 10) and the
// skins the player owns.
struct WardrobeFixture : MenuFixture
{
    FakeGarageHub hub;

    explicit WardrobeFixture(uint32_t owned)
    {
        menus_test::makeArtImages(driver, {"images/button_arrow.png", "images/button.png"});
        std::ofstream(dir / "skins.json") << R"({"0": "FARMER", "2": "RED", "5": "BLUE", "7": "GOLD", "10": "SNOW"})";
        data.loadSkins("skins.json");
        // A bit mask with one bit per skin id. It is set before open(), as the window's list of
        // owned skins is expected to be ready right after that.
        progress.mOwnedSkins = owned;
        dock.world = &hub;
    }
    cCustomizePlayerWindow* open()
    {
        auto* window = new cCustomizePlayerWindow(&dock);
        driver.root()->addChild(window, 5);
        window->show();
        return window;
    }
    // Presses the arrow with the tag (0 next head, 1 previous head, 2 next body ...).
    void press(cCustomizePlayerWindow* window, int32_t tag)
    {
        Tesk::cWidget* arrow = window->getChildByTag(tag);
        // A failed ASSERT leaves only press(), not the test that called it, so the checks after
        // the call still run.
        ASSERT_NE(arrow, nullptr);
        driver.tapWidget(arrow);
        driver.advance(0.05f);
    }
};

constexpr uint32_t bit(int id)
{
    // The id must lie between 0 and 31 to fit the 32-bit mask; bit(5) is 32.
    return 1u << id;
}

TEST(CustomizePlayerWindowTest, ArrowsStepThroughTheOwnedSkinsWithWrapping)
{
    WardrobeFixture f(bit(0) | bit(5) | bit(7) | bit(10));
    f.progress.setDriverSkin(1, 7);
    f.progress.setDriverSkin(2, 2); // no longer owned
    cCustomizePlayerWindow* window = f.open();
    // The order is by number. The ids are text keys in the JSON, and sorted as text they would
    // come out as 0, 10, 5, 7. Skin 2 is in the list but not owned, so it is left out.
    EXPECT_EQ(window->getOwnedSkins(), (std::vector<int32_t>{0, 5, 7, 10}));
    EXPECT_EQ(window->getIndex(0), 0);
    // The body's stored skin 7 is the third entry of {0, 5, 7, 10}.
    EXPECT_EQ(window->getIndex(1), 2);
    EXPECT_EQ(window->getIndex(2), 0) << "a skin not owned starts at the first";
    f.driver.advance(1.3f);

    struct Step
    {
        int32_t tag;
        const char* call;
        int32_t part, skin;
    };
    // The steps build on each other, so their order matters. Part 0 goes from index 0 to 3, 0 and
    // 1; part 1 starts at index 2 and goes to 3 and 0; part 2 goes back from 0 to 3.
    const Step steps[] = {
        {1, "setPlayerSkin 10 0", 0, 10},                                   // previous on the first: the last
        {0, "setPlayerSkin 0 0", 0, 0},                                     // next on the last: the first
        {0, "setPlayerSkin 5 0", 0, 5},   {2, "setPlayerSkin 10 1", 1, 10}, // the body from its stored skin
        {2, "setPlayerSkin 0 1", 1, 0},   {5, "setPlayerSkin 10 2", 2, 10},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.call);
        // Read anew for each press, so that every single press has to save exactly once.
        const int saves = f.app.saves;
        f.press(window, s.tag);
        ASSERT_FALSE(f.hub.calls.empty());
        EXPECT_EQ(f.hub.calls.back(), s.call);
        EXPECT_EQ(f.progress.getDriverSkin(s.part), s.skin);
        EXPECT_EQ(f.app.saves, saves + 1);
    }
}

TEST(CustomizePlayerWindowTest, OneSkinKeepsItselfAndNoSkinStepsNowhere)
{
    // With one entry both directions wrap from index 0 to index 0, yet the farm is still called
    // and the progress still saved.
    WardrobeFixture f(bit(5));
    cCustomizePlayerWindow* window = f.open();
    f.driver.advance(1.3f);
    for (int32_t tag = 0; tag < 6; ++tag)
    {
        const int saves = f.app.saves;
        f.press(window, tag);
        EXPECT_EQ(f.hub.calls.back(), "setPlayerSkin 5 " + std::to_string(tag / 2));
        EXPECT_EQ(f.app.saves, saves + 1) << "still saved";
    }

    // No owned skin of the list: the arrows do nothing (there is nothing to index).
    WardrobeFixture g(bit(20));
    // Skin 20 is owned but missing from skins.json, so the list is empty although the mask is not.
    cCustomizePlayerWindow* empty = g.open();
    EXPECT_TRUE(empty->getOwnedSkins().empty());
    g.driver.advance(1.3f);
    for (int32_t tag = 0; tag < 6; ++tag)
        g.press(empty, tag);
    EXPECT_TRUE(g.hub.calls.empty());
    EXPECT_EQ(g.app.saves, 0);
}

TEST(CustomizePlayerWindowTest, TheArrowsShowAfterASecondInTheirRows)
{
    WardrobeFixture f(bit(0) | bit(2));
    cCustomizePlayerWindow* window = f.open();
    // The previous arrows stand 300 left of the middle but never nearer than 100 to the edge: a
    // width of 960 gives 180, a width of 700 gives 100 instead of 50. The next arrows mirror this
    // from the right, at 780 for a width of 960.
    const float left = std::max(window->getSafeTopRight().x / 2.0f - 300.0f, 100.0f);
    for (int32_t tag = 0; tag < 6; ++tag)
    {
        Tesk::cWidget* arrow = window->getChildByTag(tag);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->getOpacity(), 0.0f);
        EXPECT_EQ(arrow->getPosition().y, cCustomizePlayerWindow::kRowY[tag / 2]);
        EXPECT_EQ(arrow->getPosition().x, tag % 2 == 0 ? window->getSafeTopRight().x - left : left);
        EXPECT_EQ(arrow->getScaleXY().x, tag % 2 == 0 ? -1.0f : 1.0f) << "next arrows point the other way";
    }
    // Checked at 0.95 s and at 1.35 s, on both sides of the moment the arrows appear.
    f.driver.advance(0.95f);
    EXPECT_EQ(window->getChildByTag(0)->getOpacity(), 0.0f);
    f.driver.advance(0.4f);
    EXPECT_EQ(window->getChildByTag(0)->getOpacity(), 1.0f);
    EXPECT_EQ(window->getTitle(), "WARDROBE");
}

TEST(CustomizePlayerWindowTest, BackReturnsToTheGarageWithTheCarOnItsSpot)
{
    WardrobeFixture f(bit(0));
    f.hub.entryState = IGarageHub::kEntryAddCar; // the car spot is empty
    cCustomizePlayerWindow* window = f.open();
    window->onBack();
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"garage"}));
    ASSERT_GE(f.hub.calls.size(), 3u);
    // Only the start is compared, so the rest of the call is left open. The order counts: car
    // first, then the avatar, then the camera.
    EXPECT_EQ(f.hub.calls[0].rfind("showUserCar", 0), 0u);
    EXPECT_EQ(f.hub.calls[1], "setAvatarWalking 1");
    EXPECT_EQ(f.hub.calls[2], "focusSpot 0 tap");

    // Without a farm: only the garage window.
    WardrobeFixture g(bit(0));
    // Cleared before open(), so the window has no farm from the start and going back must cope
    // with the null.
    g.dock.world = nullptr;
    g.open()->onBack();
    EXPECT_EQ(g.dock.opened, (std::vector<std::string>{"garage"}));
}

} // namespace
