#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "game/menus/cCarEditPaletteWindow.h"
#include "game/menus/cCarEditWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

using Tesk::sGuiVec2;
using W = cCarEditWindow;

namespace
{

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// The brush word of an indexed colour: glass bit 31, speed in bits 20-23, frame count in 16-19.
uint32_t brushWord(bool glass, uint32_t speed, uint32_t count, uint32_t index)
{
    return (glass ? 0x80000000u : 0u) | (speed << 20) | (count << 16) | index;
}

// The editor over a fake farm whose car spot shows a small body with a colour table; the player's
// current car is of the kind the test opens it with. Help overlays are off unless a test wants them.
struct CarEditFixture : MenuFixture
{
    FakeGarageHub hub;
    std::unique_ptr<cVoxelVolume> body = std::make_unique<cVoxelVolume>(0, 0, 0, 4, 4, 4);
    Tesk::cWeakPtr<W> window;

    CarEditFixture()
    {
        menus_test::makeArtImages(driver, {"images/paint_bg.png", "images/tool_addblock.png", "images/tool_eraser.png",
                                           "images/tool_brush.png", "images/tool_paint.png", "images/tool_picker.png",
                                           "images/tool_reset.png", "images/tool_more.png", "images/color_selected.png",
                                           "images/color_slot.png", "images/color_slot_selected.png",
                                           "images/color_slot_highlight.png", "images/button_undo.png",
                                           "images/button_info.png", "images/type_glass.png",
                                           "images/type_glass_selected.png", "images/type_anim.png",
                                           "images/button_share.png", "images/tutorial/tutorial_labels.png"});
        uint32_t table[kColorTableWords];
        initColorTable(table);
        body->setColorTable(table);
        dock.world = &hub;
        dock.body = body.get();
        progress.load();
        config.setInt("ShowEditHelpMain", 0);
        config.setInt("ShowEditHelpTools", 0);
        W::resetShareReminder();
    }
    ~CarEditFixture()
    {
        if (window)
            window->removeFromParent();
        W::resetShareReminder();
    }
    void open(int32_t kind = eCarKind::Custom)
    {
        if (kind != eCarKind::Stock)
            progress.setCurrentCar(progress.addCar(0, kind));
        auto* w = new W(&dock);
        driver.root()->addChild(w, 7);
        window = w;
        w->show();
        driver.advance(0.4f);
    }
    Tesk::cWidget* control(int tag) const { return window->getControl(tag); }
    void press(int tag)
    {
        ASSERT_NE(control(tag), nullptr) << "tag " << tag;
        ASSERT_TRUE(driver.isReachable(control(tag))) << "tag " << tag;
        driver.tapWidget(control(tag));
        driver.advance(0.05f);
    }
    std::string image(int tag) const
    {
        auto* button = dynamic_cast<Tesk::cButton*>(control(tag));
        return button ? button->getImageFilename() : "";
    }
    // A point of the colour bar's own space on the GUI: the bar lies at (220, 0), a unit a unit.
    static sGuiVec2 bar(float x, float y) { return {220.0f + x, y}; }
    std::string boxTitle() const
    {
        cMessageBox* box = messageBox();
        return box ? box->getTitleLabel()->getLocalizedText() : "";
    }
};

// The car's kind chooses the tools: a stock car is only painted (brush first, no add block or
// eraser), an imported car has no reset; the world is focused on the editor spot first, then
// given the tool and the window as its listener. Choosing a tool from the menu tells the world
// (tag - 3) and shows the tool on the button.
TEST(CarEditWindow, TheCarsKindChoosesTheToolsAndTheMenuPlacesThem)
{
    struct Case
    {
        int32_t kind;
        int32_t tool;
        const char* image;
        std::map<int, float> menu; // tag -> x
    } cases[] = {
        {eCarKind::Stock, W::kBrushTag, "images/tool_brush.png", {{5, 64}, {6, 184}, {7, 304}, {8, 424}}},
        {eCarKind::Custom,
         W::kAddBlockTag,
         "images/tool_addblock.png",
         {{3, 64}, {4, 184}, {5, 304}, {6, 424}, {7, 544}, {8, 664}}},
        {eCarKind::Imported,
         W::kAddBlockTag,
         "images/tool_addblock.png",
         {{3, 64}, {4, 184}, {5, 304}, {6, 424}, {7, 544}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CarEditFixture f;
        f.config.setInt("ShowEditHelpTools", 1);
        f.open(c.kind);
        EXPECT_EQ(f.window->isPaintOnly(), c.kind == eCarKind::Stock);
        EXPECT_EQ(f.window->getCurrentTool(), c.tool);
        EXPECT_EQ(f.image(W::kToolButtonTag), c.image);
        ASSERT_GE(f.hub.calls.size(), 2u);
        EXPECT_EQ(f.hub.calls[0], "focusSpot 3 tap");
        EXPECT_EQ(f.hub.calls[1], "setEditingTool " + std::to_string(c.tool - 3));
        EXPECT_EQ(f.hub.getEditorDelegate(), static_cast<IChassisEditorDelegate*>(f.window.get()));
        EXPECT_EQ(f.control(W::kShareTag), nullptr) << "no share button before the share dialog";

        f.press(W::kToolButtonTag);
        for (int tag = W::kAddBlockTag; tag <= W::kResetTag; ++tag)
        {
            const auto it = c.menu.find(tag);
            if (it == c.menu.end())
            {
                EXPECT_EQ(f.control(tag), nullptr) << tag;
                continue;
            }
            ASSERT_NE(f.control(tag), nullptr) << tag;
            const testing_support::GuiRect r = f.driver.screenRect(f.control(tag));
            EXPECT_NEAR(r.center().x, it->second, 0.5f) << tag;
            EXPECT_NEAR(r.center().y, 220.0f, 0.5f) << tag;
        }
        // The first opening of the menu explains each tool with one tile over its button.
        Tesk::cWidget* help = f.window->getChildByTag(W::kToolsHelpTag);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->getChildCount(), c.menu.size());
        EXPECT_EQ(f.config.getIntOr("ShowEditHelpTools", 1), 0);

        f.press(W::kPaintTag);
        EXPECT_EQ(f.window->getChildByTag(W::kToolMenuTag), nullptr);
        EXPECT_EQ(f.window->getChildByTag(W::kToolsHelpTag), nullptr);
        EXPECT_EQ(f.window->getCurrentTool(), W::kPaintTag);
        EXPECT_EQ(f.hub.editingTool, 3);
        EXPECT_EQ(f.image(W::kToolButtonTag), "images/tool_paint.png");

        // A touch beside the menu's buttons closes it and chooses nothing.
        f.press(W::kToolButtonTag);
        f.driver.tap({900.0f, 400.0f});
        f.driver.advance(0.05f);
        EXPECT_EQ(f.window->getChildByTag(W::kToolMenuTag), nullptr);
        EXPECT_EQ(f.hub.editingTool, 3);
    }
}

// Dragging on the colour bar: the slot under the finger is the column of the 49-unit pitch (the
// column left of the first still the first, the one right of the last none) within one pitch above
// or below the row; lifting makes it current, lifting with none keeps the current slot. The
// current slot's brush (its registered entry) goes to the world.
TEST(CarEditWindow, DraggingOnTheColourBarChoosesBySlotPitch)
{
    CarEditFixture f;
    f.open();
    EXPECT_EQ(f.hub.brushValue, brushWord(false, 4, 1, 0)) << "white is entry 0";
    EXPECT_FLOAT_EQ(f.hub.brushColor.x, 1.0f);
    Tesk::cWidget* bar = f.control(W::kColorBarTag);
    ASSERT_NE(bar, nullptr);
    const testing_support::GuiRect r = f.driver.screenRect(bar);
    EXPECT_NEAR(r.x, 220.0f, 0.5f);
    EXPECT_NEAR(r.y, 0.0f, 0.5f);
    EXPECT_NEAR(r.width, 600.0f, 0.5f);

    struct Case
    {
        float x, y;    // where the finger moves to, in the bar's space
        int32_t under; // the slot under the finger
        int32_t after; // the current slot after the lift
    } cases[] = {
        {32 + 5 * 49, 30, 5, 5},   {32 + 5 * 49, 100, 5, 5},  {32 + 2 * 49, -40, 2, 2},
        {32 + 2 * 49, -50, -1, 2}, {32 + 2 * 49, 160, -1, 2}, {0, 30, 0, 0},
        {590, 30, 11, 11},         {600, 30, -1, 11},         {-50, 30, -1, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const int32_t before = f.window->getCurrentSlot();
        f.driver.touchBegin(CarEditFixture::bar(float(before) * 49 + 32, 30));
        EXPECT_EQ(f.window->getSlotUnderFinger(), before);
        f.driver.touchMove(CarEditFixture::bar(c.x, c.y));
        EXPECT_EQ(f.window->getSlotUnderFinger(), c.under);
        Tesk::cWidget* highlight = f.control(W::kHighlightTag);
        Tesk::cWidget* marker = f.control(W::kSelectionTag);
        EXPECT_EQ(highlight->getVisible(), c.under >= 0);
        EXPECT_EQ(marker->getVisible(), c.under >= 0);
        if (c.under >= 0)
        {
            EXPECT_FLOAT_EQ(highlight->getPosition().x, float(c.under) * 49 + 32);
            EXPECT_FLOAT_EQ(highlight->getPosition().y, 54.0f);
            EXPECT_FLOAT_EQ(marker->getPosition().x, float(c.under) * 49 + 32);
        }
        f.driver.touchEnd(CarEditFixture::bar(c.x, c.y));
        f.driver.advance(0.02f);
        EXPECT_EQ(f.window->getCurrentSlot(), c.after);
        EXPECT_TRUE(marker->getVisible());
        EXPECT_FLOAT_EQ(marker->getPosition().x, float(c.after) * 49 + 32);
        EXPECT_FALSE(highlight->getVisible());
    }
    // Slot 11 (red and blue at speed 4) now current: registered, and the world paints with it.
    const sColorSlot& slot = f.window->getSlot(11);
    EXPECT_GT(slot.tableIndex, 0);
    EXPECT_EQ(f.hub.brushValue, brushWord(false, 4, 2, uint32_t(slot.tableIndex)));
    EXPECT_FLOAT_EQ(f.hub.brushColor.x, 1.0f);
    EXPECT_FLOAT_EQ(f.hub.brushColor.z, 0.0f);
    // The swatches: glass marked on slot 10, animation marked on the animated slots not current.
    Tesk::cWidget* swatch10 = f.control(W::kFirstSlotTag + 10);
    Tesk::cWidget* swatch11 = f.control(W::kFirstSlotTag + 11);
    EXPECT_NE(swatch10->getChildByTag(W::kGlassMarkTag), nullptr);
    EXPECT_EQ(swatch11->getChildByTag(W::kAnimMarkTag), nullptr);
    f.driver.tap(CarEditFixture::bar(32, 30));
    f.driver.advance(0.02f);
    EXPECT_NE(swatch11->getChildByTag(W::kAnimMarkTag), nullptr);

    // A touch that begins outside the bar is not the bar's.
    f.driver.touchBegin(CarEditFixture::bar(100, 95));
    EXPECT_EQ(f.window->getSlotUnderFinger(), -1);
    f.driver.touchEnd(CarEditFixture::bar(100, 95));
}

// The palette clean-up behind a colour that has no entry yet: with all 1024 entries used by voxels
// the "Palette is full" box shows and the slot turns white (entry 0); once a voxel lets go of its
// entry, the colour takes that one.
TEST(CarEditWindow, AFullPaletteRevertsTheSlotToWhiteUntilAnEntryIsFreed)
{
    CarEditFixture f;
    f.body = std::make_unique<cVoxelVolume>(0, 0, 0, 16, 8, 8);
    uint32_t table[kColorTableWords];
    initColorTable(table);
    for (uint32_t i = 1; i < uint32_t(kColorTableEntries); ++i)
    {
        const uint32_t colour = rgb(i & 0xFF, i >> 8, 7);
        setColorTableEntry(table, int32_t(i), &colour, 1);
        f.body->getVoxels()[i] = kVoxelSolid | brushWord(false, 4, 1, i);
    }
    f.body->setColorTable(table);
    f.dock.body = f.body.get();
    f.open();

    f.window->onColorPicked(0.5f, 0.25f, 1.0f);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.boxTitle(), "Palette is full");
    EXPECT_STREQ(f.messageBox()->getText(), "Reverting selected color to white. Please reuse an existing color.");
    EXPECT_EQ(f.window->getSlot(0).frames[0], rgb(255, 255, 255));
    EXPECT_EQ(f.window->getSlot(0).tableIndex, 0);
    EXPECT_EQ(f.hub.brushValue, brushWord(false, 4, 1, 0));
    f.messageBox()->removeFromParent();

    f.body->getVoxels()[77] = 0;
    f.window->onColorPicked(0.5f, 0.25f, 1.0f);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.window->getSlot(0).frames[0], rgb(127, 63, 255)) << "truncated to bytes";
    EXPECT_EQ(f.window->getSlot(0).tableIndex, 77);
    EXPECT_EQ(f.hub.brushValue, brushWord(false, 4, 1, 77));
}

// The world's picker and undo stack: a picked body voxel gives the current slot its entry's frames,
// glass, frame count and speed (an entry past the table's end changes nothing); the undo button is
// dimmed and inactive while there is nothing to undo.
TEST(CarEditWindow, ThePickerFillsTheSlotAndTheUndoButtonFollowsTheStack)
{
    CarEditFixture f;
    f.open();
    const uint32_t frames[3] = {rgb(10, 20, 30), rgb(40, 50, 60), rgb(70, 80, 90)};
    const int32_t entry = addColorTableEntry(f.body->getColorTable(), frames, 3, 0);
    ASSERT_GT(entry, 0);
    f.window->onVoxelPicked(kVoxelSolid | brushWord(true, 6, 3, uint32_t(entry)));
    const sColorSlot& slot = f.window->getSlot(0);
    EXPECT_TRUE(slot.glass);
    EXPECT_EQ(slot.frameCount, 3);
    EXPECT_EQ(slot.speed, 6);
    EXPECT_EQ(slot.frames[2], rgb(70, 80, 90));
    EXPECT_EQ(slot.tableIndex, entry) << "the same frames keep their entry";
    EXPECT_EQ(f.hub.brushValue, brushWord(true, 6, 3, uint32_t(entry)));
    EXPECT_NE(f.control(W::kColorButtonTag)->getChildByTag(W::kGlassMarkTag), nullptr);

    f.window->onVoxelPicked(kVoxelSolid | brushWord(false, 4, 1, 0xFFF));
    EXPECT_TRUE(f.window->getSlot(0).glass) << "no such entry: nothing changes";

    Tesk::cWidget* undo = f.control(W::kUndoTag);
    EXPECT_FALSE(undo->getActive());
    EXPECT_FLOAT_EQ(undo->getOpacity(), 0.5f);
    f.window->onUndoStackChanged(false);
    EXPECT_TRUE(undo->getActive());
    EXPECT_FLOAT_EQ(undo->getOpacity(), 1.0f);
    f.press(W::kUndoTag);
    EXPECT_EQ(f.hub.calls.back(), "undoEdit");
    f.window->onUndoStackChanged(true);
    EXPECT_FALSE(undo->getActive());
}

// The colour editor opens on a copy of the current slot and writes its work back when it closes;
// with ANIMATE unchecked the slot keeps one frame.
TEST(CarEditWindow, TheColourEditorWritesItsWorkBackIntoTheSlot)
{
    CarEditFixture f;
    menus_test::makeArtImages(
        f.driver, {"images/color_bg.png", "images/checkbox.png", "images/button_back.png", "images/top_panel_bg.png"});
    f.open();
    f.driver.tap(CarEditFixture::bar(32 + 11 * 49, 30));
    f.driver.advance(0.02f);
    ASSERT_EQ(f.window->getCurrentSlot(), 11);

    // Slot 11 animates: unchecking ANIMATE keeps one frame; checking it again makes two.
    for (int32_t frames : {1, 2})
    {
        SCOPED_TRACE(frames);
        f.press(W::kColorButtonTag);
        auto* editor = f.driver.find<cCarEditPaletteWindow>();
        ASSERT_NE(editor, nullptr);
        f.driver.tapWidget(editor->getControl(cCarEditPaletteWindow::kAnimateTag));
        f.driver.advance(0.05f);
        EXPECT_EQ(editor->isAnimated(), frames == 2);
        f.driver.tapWidget(editor->getControl(cCarEditPaletteWindow::kBackTag));
        f.driver.advance(0.5f);
        EXPECT_EQ(f.driver.find<cCarEditPaletteWindow>(), nullptr);
        EXPECT_EQ(f.window->getSlot(11).frameCount, frames);
        EXPECT_EQ(f.hub.brushValue & 0xF0000u, uint32_t(frames) << 16);
    }
}

// Reset asks first; only YES resets the body. A window hidden for good leaves the world's ear.
TEST(CarEditWindow, ResetAsksBeforeItRevertsTheBody)
{
    CarEditFixture f;
    f.open();
    for (int answer : {W::kNoTag, W::kYesTag})
    {
        f.press(W::kToolButtonTag);
        f.press(W::kResetTag);
        EXPECT_EQ(f.boxTitle(), "RESET CHASISS");
        f.answer(answer);
    }
    EXPECT_EQ(std::count(f.hub.calls.begin(), f.hub.calls.end(), "resetCarBody"), 1);
    EXPECT_EQ(f.hub.calls.back(), "resetCarBody");

    // Replaced by another window, it stops listening to the world at once.
    f.window->hide(true);
    EXPECT_EQ(f.hub.getEditorDelegate(), nullptr);
}

// The share reminder is due at the first back of the run, then again only 600 s later (or when the
// clock went back).
TEST(CarEditWindow, TheShareReminderIsDueOncePer600Seconds)
{
    W::resetShareReminder();
    struct Case
    {
        int64_t now;
        bool due;
    } cases[] = {{5000, true}, {5001, false}, {5599, false}, {5600, true}, {5700, false}, {100, true}, {150, false}};
    for (const Case& c : cases)
        EXPECT_EQ(W::takeShareReminder(c.now), c.due) << c.now;
    W::resetShareReminder();
}

// Back: the first time the reminder to share shows and the window stays; LATER (also the back key)
// leaves for car select with the avatar walking. A second back within 600 s leaves at once. Once the player chose
// SHARE, no reminder comes again.
TEST(CarEditWindow, BackRemindsToShareAtMostOnceAndThenLeaves)
{
    CarEditFixture f;
    f.open();
    const int saves = f.app.saves;
    f.hub.calls.clear();
    f.window->onBack();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.boxTitle(), "SHARE YOUR CAR");
    EXPECT_EQ(f.config.getIntOr("cshare_tutorial", 0), 1);
    EXPECT_EQ(f.app.saves, saves + 1);
    EXPECT_TRUE(f.hub.calls.empty()) << "the window stays while the box shows";
    // The back key a second time answers LATER.
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"focusSpot 1", "setAvatarWalking 1"}));

    f.hub.calls.clear();
    f.window->onBack();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"focusSpot 1", "setAvatarWalking 1"}));

    // Later in the run, SHARE: the tutorial count goes to 3 and the reminder never shows again.
    W::resetShareReminder();
    f.window->onBack();
    f.driver.advance(0.05f);
    f.answer(W::kShareAnswerTag);
    EXPECT_EQ(f.config.getIntOr("cshare_tutorial", 0), 3);
    EXPECT_EQ(f.boxTitle(), "SHARE") << "the share dialog";
    f.answer(cMessageBox::kCloseTag);
    W::resetShareReminder();
    f.hub.calls.clear();
    f.window->onBack();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.hub.calls, (std::vector<std::string>{"focusSpot 1", "setAvatarWalking 1"}));
}

// The main help shows at the first opening ever and a touch anywhere takes it away; the info
// button, faded in after 5.5 s, toggles it (with the tool menu open, the tools help). Closing the
// window saves and takes it off the world's listener.
TEST(CarEditWindow, HelpShowsOnceTheInfoButtonTogglesItAndClosingSaves)
{
    CarEditFixture f;
    f.config.setInt("ShowEditHelpMain", 1);
    f.open();
    EXPECT_NE(f.window->getChildByTag(W::kMainHelpTag), nullptr);
    EXPECT_EQ(f.config.getIntOr("ShowEditHelpMain", 1), 0);
    f.driver.tap({480.0f, 400.0f});
    f.driver.advance(0.05f);
    EXPECT_EQ(f.window->getChildByTag(W::kMainHelpTag), nullptr);

    Tesk::cWidget* info = f.control(W::kInfoTag);
    EXPECT_FLOAT_EQ(info->getOpacity(), 0.0f);
    f.driver.advance(6.0f);
    EXPECT_FLOAT_EQ(info->getOpacity(), 1.0f);
    f.press(W::kInfoTag);
    EXPECT_NE(f.window->getChildByTag(W::kMainHelpTag), nullptr);
    f.window->onButton(W::kInfoTag);
    EXPECT_EQ(f.window->getChildByTag(W::kMainHelpTag), nullptr);
    f.press(W::kToolButtonTag);
    f.window->onButton(W::kInfoTag);
    EXPECT_NE(f.window->getChildByTag(W::kToolsHelpTag), nullptr);
    EXPECT_EQ(f.window->getChildByTag(W::kMainHelpTag), nullptr);

    const int saves = f.app.saves;
    f.window->removeFromParent();
    f.driver.advance(0.05f);
    EXPECT_FALSE(bool(f.window));
    EXPECT_EQ(f.app.saves, saves + 1);
    EXPECT_EQ(f.hub.getEditorDelegate(), nullptr) << "a deleted window is heard no more";
}

} // namespace
