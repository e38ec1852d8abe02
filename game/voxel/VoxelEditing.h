#pragma once

#include "game/voxel/cVoxelVolume.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// The car editor's changes to a voxel body, and taking them back: the tools applied to a ray-cast
// hit, the undo entries they leave and the undo stack. Main thread only, like the volumes.

// The editing tools, by the numbers the editor window hands to the world.
struct eVoxelTool
{
    enum Enum : int32_t
    {
        AddBlock = 0,
        Eraser = 1,
        Brush = 2,
        Paint = 3, // fills the connected region of the hit voxel's colour
        Picker = 4,
    };
};

// Which volume of a car a ray hit (rayCastVoxelVolumes over {carriage, body}).
struct eVoxelHitVolume
{
    enum Enum : int32_t
    {
        None = -1,
        Carriage = 0,
        Body = 1,
    };
};

// One edit that undo takes back. Either one cell with its previous word, or the region a fill
// painted: every cell of it held `previous`'s glass bit and colour before, and keeps its own solid
// and face bits, so the cells are enough. A region is kept as the cells' storage indices or as one
// bit per cell of the body, whichever is smaller: a fill over the whole of the largest body the
// game accepts (200 x 200 x 200) costs 1 MB, not the 32 MB of a copy of the body.
struct sVoxelUndoEntry
{
    int32_t x = 0, y = 0, z = 0;
    uint32_t previous = 0;
    int32_t added = 0; // set by add block; undo does not read it
    // A region: storage indices (ascending or in paint order), or a bit per cell (cell i is bit
    // i % 8 of byte i / 8) over regionCells cells. Both empty for a one-cell entry.
    std::vector<uint32_t> regionIndices;
    std::vector<uint8_t> regionBits;
    size_t regionCells = 0;

    bool isRegion() const { return !regionIndices.empty() || !regionBits.empty(); }
    // Calls f(storage index) for every cell of a region (none for a one-cell entry).
    template <class F> void forEachRegionCell(F&& f) const
    {
        for (uint32_t i : regionIndices)
            f(size_t(i));
        for (size_t byte = 0; byte < regionBits.size(); ++byte)
            for (uint32_t bits = regionBits[byte], bit = 0; bits != 0; bits >>= 1, ++bit)
                if ((bits & 1u) != 0)
                    f(byte * 8 + bit);
    }
    // Memory the entry holds, for the stack's budget.
    size_t byteSize() const;
    // The box of the cells the entry names in `body` (the body it was made on): where the edit and
    // its undo change words. Empty for a region made on a body of another cell count.
    sVoxelCellBox cells(const cVoxelVolume& body) const;
    // Turns the painted cells of a fill of a body of `cells` cells into the region, in the smaller
    // form.
    void setRegion(std::vector<uint32_t> painted, size_t cells);
};

// Applies a tool to the body at a hit (the hit's cell and normal are in the body's voxel
// coordinates, which the carriage shares):
//   add block   any hit: the neighbour cell c + n becomes brush | solid when it is inside the box
//   eraser      a present body voxel at c becomes 0
//   brush       a present body voxel at c becomes brush | solid
//   paint       the region of the present body voxel at c is filled with brush
//   picker      nothing
// True when a voxel changed; then `entry` holds what undo needs (the actual previous word, also
// for add block). Face bits are left for the caller to recompute.
bool applyVoxelTool(cVoxelVolume& body, int32_t tool, int32_t hitVolume, const sVoxelRayHit& hit, uint32_t brush,
                    sVoxelUndoEntry& entry);

// The editor's undo stack: at most kDepth entries and, beyond the newest entry, at most `budget`
// bytes; the oldest entries go first when either is passed. The newest entry is always kept, so the
// last edit can be undone whatever its size.
class cVoxelUndoStack
{
public:
    static constexpr size_t kDepth = 100;
    // Room for 64 whole-body fills of the largest body; a few kilobytes hold the edits of a
    // usual body.
    static constexpr size_t kDefaultBudget = size_t(64) << 20;

    explicit cVoxelUndoStack(size_t budget = kDefaultBudget) : mBudget(budget) {}

    void push(sVoxelUndoEntry entry);
    // Puts the newest entry's words back into the body and drops the entry; false with an empty
    // stack. An entry that does not fit the body (another box since) is dropped unused (logged).
    // Face bits are left for the caller to recompute.
    bool undo(cVoxelVolume& body);
    void clear();

    bool empty() const { return mEntries.empty(); }
    size_t size() const { return mEntries.size(); }
    size_t byteSize() const { return mBytes; }
    size_t getBudget() const { return mBudget; }
    const sVoxelUndoEntry& newest() const { return mEntries.back(); }
    // Sets used[i] for every colour-table entry i that a word undo can put back refers to.
    void markColorEntries(std::vector<bool>& used) const;

private:
    std::deque<sVoxelUndoEntry> mEntries; // oldest first
    size_t mBytes = 0;
    size_t mBudget;
};

// Frees every entry of the body's colour table that neither a present voxel of the body nor a word
// the undo stack (optional) can put back refers to; entry 0 (white) always stays. Returns how many
// entries it freed; 0 for a body without a table. Keeping the undo stack's entries means an undo
// after a clean-up shows the colours the voxels had, not a freed or reused entry.
int32_t freeUnusedColorEntries(cVoxelVolume& body, const cVoxelUndoStack* undo);
