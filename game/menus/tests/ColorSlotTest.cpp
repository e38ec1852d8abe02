#include "engine/gui/cSprite.h"
#include "game/menus/sColorSlot.h"
#include "game/menus/tests/MenuFakes.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// The brush value is an indexed voxel word without its solid and face bits.
TEST(ColorSlot, TheBrushValueCarriesGlassSpeedFramesAndIndex)
{
    struct Case
    {
        bool glass;
        int32_t speed, frames, index;
        uint32_t value;
    } cases[] = {
        {false, 4, 1, 0, 0x00410000u}, {true, 4, 1, 7, 0x80410007u},  {false, 8, 8, 1023, 0x008803FFu},
        {false, 1, 2, 5, 0x00120005u}, {true, 4, 1, -1, 0x80410000u}, // not registered: white's entry
    };
    for (const Case& c : cases)
    {
        sColorSlot slot;
        slot.glass = c.glass;
        slot.speed = c.speed;
        slot.frameCount = c.frames;
        slot.tableIndex = c.index;
        EXPECT_EQ(slot.getBrushValue(), c.value) << c.index;
    }
    const std::array<sColorSlot, 12> slots = makeDefaultColorSlots();
    EXPECT_EQ(slots[0].frames[0], rgb(255, 255, 255));
    EXPECT_EQ(slots[5].frames[0], rgb(0, 180, 168));
    EXPECT_TRUE(slots[10].glass);
    EXPECT_EQ(slots[11].frameCount, 2);
    EXPECT_EQ(slots[11].frames[1], rgb(0, 0, 255));
    for (const sColorSlot& s : slots)
    {
        EXPECT_EQ(s.tableIndex, -1);
        EXPECT_EQ(s.speed, 4);
    }
}

// The colour animation sets each frame for 0.5 / speed seconds, round and round.
TEST(ColorSlot, TheColourAnimationShowsEachFrameInTurn)
{
    testing_support::GuiDriver driver;
    sColorSlot slot;
    slot.frames = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), 0, 0, 0, 0, 0};
    slot.frameCount = 3;
    slot.speed = 2; // 0.25 s a frame
    auto* swatch = new Tesk::cSprite();
    driver.root()->addChild(swatch, 0);
    swatch->runAction(makeColorAnimation(slot));
    const struct
    {
        float seconds;
        uint32_t colour;
    } steps[] = {{0.1f, rgb(255, 0, 0)}, {0.25f, rgb(0, 255, 0)}, {0.25f, rgb(0, 0, 255)}, {0.25f, rgb(255, 0, 0)}};
    for (const auto& s : steps)
    {
        driver.advance(s.seconds, 1.0f / 100.0f);
        EXPECT_EQ(swatch->getColor(), colorFromWord(s.colour)) << s.seconds;
    }
    // One frame: set and wait, repeated; the colour stays.
    sColorSlot still;
    still.frames[0] = rgb(10, 20, 30);
    swatch->stopAllActions();
    swatch->runAction(makeColorAnimation(still));
    driver.advance(1.0f);
    EXPECT_EQ(swatch->getColor(), colorFromWord(rgb(10, 20, 30)));
}

// A body whose table is full: entries 1 to 1023 hold colours, the voxels use entries 1 to
// `width` (all of them with 1023).
struct FullTable
{
    std::unique_ptr<cVoxelVolume> volume;
    cVoxelVolume& body;
    explicit FullTable(int width = 3) : volume(std::make_unique<cVoxelVolume>(0, 0, 0, width, 1, 1)), body(*volume)
    {
        std::vector<uint32_t> table(kColorTableWords);
        initColorTable(table.data());
        for (uint32_t i = 1; i < uint32_t(kColorTableEntries); ++i)
        {
            const uint32_t colour = 0x000100u + i;
            addColorTableEntry(table.data(), &colour, 1, 0);
        }
        body.setColorTable(table.data());
        for (int x = 0; x < width; ++x)
            body.setVoxel(x, 0, 0, kVoxelSolid | 0x410000u | uint32_t(1 + x));
    }
    uint32_t frame0(int32_t entry) const { return body.getColorTable()[entry * kColorTableFrames] & 0xFFFFFFu; }
};

// Registering: an equal entry is found, a new colour in a full table takes an entry no voxel uses
// any more; with every entry in use the slot falls back to white (false, index 0).
TEST(ColorSlot, RegisteringInAFullTableFreesUnusedEntriesOrFallsBackToWhite)
{
    sColorSlot slot;
    EXPECT_TRUE(registerColorSlot(slot, nullptr, nullptr)) << "no body: nothing to do";
    cVoxelVolume plain(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(registerColorSlot(slot, &plain, nullptr));
    EXPECT_EQ(slot.tableIndex, -1);

    FullTable t;
    slot.frames[0] = 0x000102u; // entry 2's colour
    EXPECT_TRUE(registerColorSlot(slot, &t.body, nullptr));
    EXPECT_EQ(slot.tableIndex, 2);

    slot.frames[0] = rgb(9, 9, 9);
    EXPECT_TRUE(registerColorSlot(slot, &t.body, nullptr));
    EXPECT_EQ(slot.tableIndex, 4) << "the first entry no voxel uses";
    EXPECT_EQ(t.frame0(4), rgb(9, 9, 9));
    EXPECT_EQ(t.frame0(3), 0x000103u) << "used entries stay";

    FullTable every(1023);
    sColorSlot other;
    other.frames[0] = rgb(1, 2, 3);
    EXPECT_FALSE(registerColorSlot(other, &every.body, nullptr));
    EXPECT_EQ(other.tableIndex, 0);
}

// Paint, clean up, undo: the colour a brush stroke replaced is still the undo stack's, so a
// clean-up forced by a new colour keeps its entry and the undo shows it again.
TEST(ColorSlot, APaletteCleanUpLeavesUndoItsColours)
{
    FullTable t;
    cVoxelUndoStack undo;
    sVoxelUndoEntry entry;
    sVoxelRayHit hit;
    hit.normalY = 1;
    // Voxel 0 (entry 1) painted with entry 2: entry 1 is used only by the undo stack now.
    ASSERT_TRUE(applyVoxelTool(t.body, eVoxelTool::Brush, eVoxelHitVolume::Body, hit, 0x410002u, entry));
    undo.push(std::move(entry));

    sColorSlot slot;
    slot.frames[0] = rgb(200, 100, 50);
    ASSERT_TRUE(registerColorSlot(slot, &t.body, &undo));
    EXPECT_NE(slot.tableIndex, 1) << "the undo stack's colour was not reused";
    EXPECT_EQ(t.frame0(1), 0x000101u);

    ASSERT_TRUE(undo.undo(t.body));
    uint32_t word = 0;
    ASSERT_TRUE(t.body.getVoxel(0, 0, 0, word));
    EXPECT_EQ(t.frame0(int32_t(word & kVoxelTableIndexBits)), 0x000101u) << "the voxel shows its old colour";
}

} // namespace
