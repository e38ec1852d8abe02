#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/VoxelEditing.h"
#include "game/voxel/cVoxelVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

const uint32_t kRed = 0x0000FFu, kBlue = 0xFF0000u, kGreen = 0x00FF00u;

std::vector<uint32_t> wordsOf(const cVoxelVolume& v)
{
    return std::vector<uint32_t>(v.getVoxels(), v.getVoxels() + v.getVoxelCount());
}

uint32_t wordAt(const cVoxelVolume& v, int x, int y, int z)
{
    uint32_t w = 0;
    v.getVoxel(x, y, z, w);
    return w;
}

sVoxelRayHit hitAt(int x, int y, int z, int nx, int ny, int nz)
{
    sVoxelRayHit h;
    h.cellX = x;
    h.cellY = y;
    h.cellZ = z;
    h.normalX = nx;
    h.normalY = ny;
    h.normalZ = nz;
    return h;
}

// A body of 4 x 3 x 2 cells at (0, 0, 0): the bottom row red, a red glass block at (1, 1, 0),
// blue at (3, 0, 1); faces computed.
struct SmallBody
{
    cVoxelVolume body{0, 0, 0, 4, 3, 2};
    SmallBody()
    {
        for (int x = 0; x < 4; ++x)
            body.setVoxel(x, 0, 0, kVoxelSolid | kRed);
        body.setVoxel(1, 1, 0, kVoxelSolid | kVoxelGlass | kRed);
        body.setVoxel(3, 0, 1, kVoxelSolid | kBlue);
        body.updateFaceFlags();
    }
};

// What each tool does at a hit, and that undo takes it back word for word.
TEST(VoxelEditing, EachToolChangesWhatItShouldAndUndoTakesItBack)
{
    using T = eVoxelTool;
    using V = eVoxelHitVolume;
    const uint32_t brush = kGreen;
    struct Case
    {
        const char* what;
        int32_t tool, volume;
        sVoxelRayHit hit;
        bool applies;
        int cx, cy, cz;    // the changed cell
        uint32_t expected; // its colour and glass bit afterwards
    } cases[] = {
        {"add on the top of a body block", T::AddBlock, V::Body, hitAt(0, 0, 0, 0, 1, 0), true, 0, 1, 0,
         kVoxelSolid | kGreen},
        {"add against the carriage, next to its face inside the body's box", T::AddBlock, V::Carriage,
         hitAt(2, 2, 2, 0, 0, -1), true, 2, 2, 1, kVoxelSolid | kGreen},
        {"add outside the body's box", T::AddBlock, V::Body, hitAt(3, 0, 0, 1, 0, 0), false, 0, 0, 0, 0},
        {"add without a hit", T::AddBlock, V::None, hitAt(0, 0, 0, 0, 1, 0), false, 0, 0, 0, 0},
        {"erase a body block", T::Eraser, V::Body, hitAt(2, 0, 0, 0, 1, 0), true, 2, 0, 0, 0},
        {"erase on the carriage", T::Eraser, V::Carriage, hitAt(2, 0, 0, 0, 1, 0), false, 0, 0, 0, 0},
        {"erase an empty cell", T::Eraser, V::Body, hitAt(0, 2, 0, 0, 1, 0), false, 0, 0, 0, 0},
        {"brush one block", T::Brush, V::Body, hitAt(0, 0, 0, 0, 1, 0), true, 0, 0, 0, kVoxelSolid | kGreen},
        {"brush glass with a plain colour: no glass", T::Brush, V::Body, hitAt(1, 1, 0, 0, 1, 0), true, 1, 1, 0,
         kVoxelSolid | kGreen},
        {"brush on the carriage", T::Brush, V::Carriage, hitAt(0, 0, 0, 0, 1, 0), false, 0, 0, 0, 0},
        {"fill the red row", T::Paint, V::Body, hitAt(2, 0, 0, 0, 1, 0), true, 0, 0, 0, kVoxelSolid | kGreen},
        {"picker", T::Picker, V::Body, hitAt(0, 0, 0, 0, 1, 0), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmallBody s;
        const std::vector<uint32_t> before = wordsOf(s.body);
        sVoxelUndoEntry entry;
        EXPECT_EQ(applyVoxelTool(s.body, c.tool, c.volume, c.hit, brush, entry), c.applies);
        if (!c.applies)
        {
            EXPECT_EQ(wordsOf(s.body), before);
            continue;
        }
        EXPECT_EQ(wordAt(s.body, c.cx, c.cy, c.cz) & (kVoxelGlass | kVoxelColorBits | kVoxelSolid),
                  c.expected & (kVoxelGlass | kVoxelColorBits | kVoxelSolid));
        cVoxelUndoStack undo;
        undo.push(std::move(entry));
        EXPECT_TRUE(undo.undo(s.body));
        EXPECT_EQ(wordsOf(s.body), before) << "undo restores every word";
        EXPECT_TRUE(undo.empty());
        EXPECT_FALSE(undo.undo(s.body));
    }
}

// The fill paints the glass block too when it is the seed's kind, and never over the other colour;
// filling a region with its own colour is no edit at all.
TEST(VoxelEditing, AFillWithTheRegionsOwnColourIsNoEdit)
{
    SmallBody s;
    const std::vector<uint32_t> before = wordsOf(s.body);
    sVoxelUndoEntry entry;
    EXPECT_FALSE(applyVoxelTool(s.body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(0, 0, 0, 0, 1, 0),
                                kVoxelSolid | kRed, entry));
    EXPECT_FALSE(applyVoxelTool(s.body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(1, 1, 0, 0, 1, 0),
                                kVoxelGlass | kRed, entry));
    EXPECT_EQ(wordsOf(s.body), before);
    // A glass value over the red row: each filled block becomes glass, the glass block (another
    // colour kind) and the blue one stay.
    ASSERT_TRUE(applyVoxelTool(s.body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(0, 0, 0, 0, 1, 0),
                               kVoxelGlass | kBlue, entry));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(wordAt(s.body, x, 0, 0) & (kVoxelGlass | kVoxelColorBits), kVoxelGlass | kBlue) << x;
    EXPECT_EQ(wordAt(s.body, 1, 1, 0) & (kVoxelGlass | kVoxelColorBits), kVoxelGlass | kRed);
    EXPECT_EQ(wordAt(s.body, 3, 0, 1), before[s.body.indexOf(3, 0, 1)]);
}

// A fill keeps its region as indices when few cells changed and as a bit a cell when many did;
// both forms put back exactly the words before the fill.
TEST(VoxelEditing, FillRegionsAreKeptSmallAndUndoneExactly)
{
    cVoxelVolume body(-8, 0, -8, 16, 8, 16);
    for (int z = -8; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = -8; x < 8; ++x)
                body.setVoxel(x, y, z, kVoxelSolid | ((x == 0 && y == 0) ? kBlue : kRed));
    body.updateFaceFlags();
    const std::vector<uint32_t> start = wordsOf(body);

    cVoxelUndoStack undo;
    sVoxelUndoEntry entry;
    ASSERT_TRUE(applyVoxelTool(body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(0, 0, 3, 0, 1, 0), kGreen, entry));
    EXPECT_EQ(entry.regionIndices.size(), 16u) << "the blue line along z";
    EXPECT_TRUE(entry.regionBits.empty());
    const std::vector<uint32_t> afterLine = wordsOf(body);
    undo.push(std::move(entry));

    ASSERT_TRUE(applyVoxelTool(body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(5, 5, 5, 0, 1, 0),
                               kVoxelGlass | kBlue, entry));
    EXPECT_TRUE(entry.regionIndices.empty());
    EXPECT_EQ(entry.regionBits.size(), body.getVoxelCount() / 8) << "every red cell: one bit each";
    EXPECT_LT(entry.byteSize(), body.getVoxelCount() / 8 + 256);
    undo.push(std::move(entry));

    ASSERT_TRUE(undo.undo(body));
    EXPECT_EQ(wordsOf(body), afterLine);
    ASSERT_TRUE(undo.undo(body));
    EXPECT_EQ(wordsOf(body), start);
}

// Depth 100: the 101st edit drops the oldest; a hundred undos then empty the stack, leaving the body
// as it was after the first edit.
TEST(VoxelEditing, TheUndoStackKeepsTheNewestHundredEdits)
{
    cVoxelVolume body(0, 0, 0, 101, 1, 1);
    cVoxelUndoStack undo;
    std::vector<uint32_t> afterFirst;
    for (int i = 0; i < 101; ++i)
    {
        sVoxelUndoEntry entry;
        ASSERT_TRUE(applyVoxelTool(body, eVoxelTool::AddBlock, eVoxelHitVolume::Carriage, hitAt(i, -1, 0, 0, 1, 0),
                                   kRed, entry));
        undo.push(std::move(entry));
        if (i == 0)
            afterFirst = wordsOf(body);
    }
    EXPECT_EQ(undo.size(), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(undo.undo(body)) << i;
    EXPECT_TRUE(undo.empty());
    EXPECT_EQ(wordsOf(body), afterFirst);
    EXPECT_FALSE(undo.undo(body));
}

// The largest body the game accepts (200 cells each way, every cell a block): a fill of more than a
// thirty-second of its cells is kept as a bit a cell, 1 MB where a copy of the body would take
// 32 MB. With a budget of one and a half such fills beside the newest, the oldest entries go first
// and what is left still undoes exactly.
TEST(VoxelEditing, TheUndoBudgetDropsTheOldestEntriesOfTheLargestBody)
{
    const int n = 200;
    cVoxelVolume body(-100, 0, -100, n, n, n);
    // Three slabs of 10 cells along z (400 000 cells each) in their own colours, red behind them.
    const uint32_t slabs[3] = {kGreen, kBlue, 0x00FFFFu};
    for (int z = -100; z < 100; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = -100; x < 100; ++x)
                body.setVoxel(x, y, z, kVoxelSolid | (z < -70 ? slabs[(z + 100) / 10] : kRed));
    const size_t fillBytes = body.getVoxelCount() / 8; // 1 MB

    cVoxelUndoStack undo(fillBytes + fillBytes / 2);
    sVoxelUndoEntry entry;
    ASSERT_TRUE(applyVoxelTool(body, eVoxelTool::Brush, eVoxelHitVolume::Body, hitAt(0, 0, 0, 0, 1, 0), kGreen, entry));
    undo.push(std::move(entry));
    std::vector<std::vector<uint32_t>> before;
    for (int k = 0; k < 3; ++k)
    {
        before.push_back(wordsOf(body));
        ASSERT_TRUE(applyVoxelTool(body, eVoxelTool::Paint, eVoxelHitVolume::Body, hitAt(0, 50, -95 + 10 * k, 0, 1, 0),
                                   kVoxelGlass | 0x808080u, entry));
        EXPECT_LT(entry.byteSize(), fillBytes + 256) << "fill " << k;
        undo.push(std::move(entry));
        EXPECT_LE(undo.byteSize() - undo.newest().byteSize(), undo.getBudget());
    }
    // The brush stroke and the first fill no longer fit beside the two newest fills.
    EXPECT_EQ(undo.size(), 2u);

    ASSERT_TRUE(undo.undo(body));
    EXPECT_EQ(wordsOf(body), before[2]);
    ASSERT_TRUE(undo.undo(body));
    EXPECT_EQ(wordsOf(body), before[1]);
    EXPECT_FALSE(undo.undo(body)) << "the older edits were dropped";
    EXPECT_EQ(wordAt(body, 0, 0, 0) & kVoxelColorBits, kGreen);
    EXPECT_EQ(wordAt(body, 0, 0, -95) & (kVoxelGlass | kVoxelColorBits), kVoxelGlass | 0x808080u);
}

// At the default budget, a hundred whole-body fills of the largest body never hold more than the
// budget beside the newest.
TEST(VoxelEditing, TheDefaultBudgetBoundsAHundredFillsOfTheLargestBody)
{
    const size_t cells = size_t(200) * 200 * 200;
    cVoxelUndoStack undo;
    size_t most = 0;
    for (int i = 0; i < 100; ++i)
    {
        sVoxelUndoEntry entry;
        entry.regionCells = cells;
        entry.regionBits.assign(cells / 8, 0xFF);
        undo.push(std::move(entry));
        most = std::max(most, undo.byteSize());
    }
    EXPECT_LE(most, cVoxelUndoStack::kDefaultBudget + cells / 8 + 256);
    EXPECT_GE(undo.size(), 60u) << "still many fills to undo";
    EXPECT_LT(undo.size(), 100u);
}

// An undo entry made for another box is dropped without touching the body.
TEST(VoxelEditing, AnEntryOfAnotherBoxIsDroppedUnused)
{
    SmallBody s;
    sVoxelUndoEntry entry;
    entry.previous = kVoxelSolid | kBlue;
    entry.regionCells = 1000;
    entry.regionIndices = {0, 1};
    cVoxelUndoStack undo;
    undo.push(std::move(entry));
    const std::vector<uint32_t> before = wordsOf(s.body);
    EXPECT_TRUE(undo.undo(s.body));
    EXPECT_EQ(wordsOf(s.body), before);
    EXPECT_TRUE(undo.empty());
}

// Paint, clean up, undo: with the table full, a clean-up frees what neither the body nor the undo
// stack refers to; the colour a brush stroke replaced keeps its entry, so the stroke's undo shows
// the old colour again although a new colour took a freed entry in between.
TEST(VoxelEditing, ACleanUpKeepsTheColoursUndoCanBringBack)
{
    cVoxelVolume body(0, 0, 0, 4, 1, 1);
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    for (uint32_t i = 1; i < uint32_t(kColorTableEntries); ++i)
    {
        const uint32_t colour = 0x010203u * i;
        ASSERT_EQ(addColorTableEntry(table.data(), &colour, 1, 0), int32_t(i));
    }
    body.setColorTable(table.data());
    // Voxels of entries 5, 6, 7 and 8.
    for (int x = 0; x < 4; ++x)
        body.setVoxel(x, 0, 0, kVoxelSolid | 0x110000u | uint32_t(5 + x));
    // The colour a voxel shows: its entry's first frame.
    auto shown = [&](int x) {
        return body.getColorTable()[(wordAt(body, x, 0, 0) & kVoxelTableIndexBits) * kColorTableFrames] & 0xFFFFFFu;
    };
    const uint32_t before = shown(0);
    EXPECT_EQ(before, 0x010203u * 5);

    // The first voxel painted with entry 6: entry 5 is left to the undo stack alone.
    cVoxelUndoStack undo;
    sVoxelUndoEntry entry;
    ASSERT_TRUE(
        applyVoxelTool(body, eVoxelTool::Brush, eVoxelHitVolume::Body, hitAt(0, 0, 0, 0, 1, 0), 0x110006u, entry));
    undo.push(std::move(entry));

    EXPECT_EQ(freeUnusedColorEntries(body, &undo), 1023 - 4);
    for (int i : {0, 5, 6, 7, 8})
        EXPECT_NE(colorTableFrameCount(body.getColorTable(), i), 0u) << "entry " << i << " kept";
    EXPECT_EQ(colorTableFrameCount(body.getColorTable(), 1), 0u);
    const uint32_t fresh = 0x00ABCDu;
    EXPECT_EQ(addColorTableEntry(body.getColorTable(), &fresh, 1, 0), 1) << "a new colour reuses a freed entry";

    ASSERT_TRUE(undo.undo(body));
    EXPECT_EQ(wordAt(body, 0, 0, 0) & kVoxelTableIndexBits, 5u);
    EXPECT_EQ(shown(0), before);

    // Without the undo stack the clean-up would free entry 5 (and a body without a table has
    // nothing to free).
    body.setVoxel(0, 0, 0, kVoxelSolid | 0x110006u);
    EXPECT_EQ(freeUnusedColorEntries(body, nullptr), 2) << "entries 1 (the fresh colour) and 5";
    cVoxelVolume plain(0, 0, 0, 1, 1, 1);
    EXPECT_EQ(freeUnusedColorEntries(plain, nullptr), 0);
}

} // namespace
