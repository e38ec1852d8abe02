/*
 * Carries out one tool action on a body's voxels and records how to take it back. applyVoxelTool
 * changes the volume and fills an undo entry, which is worth pushing on the stack only when the
 * result is true. Undo writes old values back from the newest entry first, since each entry
 * describes the body as it was just before its own edit. Voxels and undo entries both refer to
 * colour table entries, so both are looked at before unused ones are freed.
 */
#include "game/voxel/VoxelEditing.h"

#include "engine/core/cLogger.h"
#include "game/voxel/VoxelColorTable.h"

#include <utility>

namespace
{

// The bits that are not colour: undoing a fill puts the old colour back and leaves these as the
// cell has them now.
constexpr uint32_t kCellBits = kVoxelSolid | kVoxelFaceBits;

// The colour-table entry a present word refers to, or -1.
int32_t tableEntryOf(uint32_t word)
{
    if ((word & kVoxelFlagBits) == 0)
        return -1;
    const int32_t index = int32_t(word & kVoxelTableIndexBits);
    return index < kColorTableEntries ? index : -1;
}

void mark(std::vector<bool>& used, uint32_t word)
{
    const int32_t index = tableEntryOf(word);
    if (index >= 0 && size_t(index) < used.size())
        used[size_t(index)] = true;
}

} // namespace

// Capacity is counted, as it is the memory held. The stack adds this number on push and subtracts
// it on removal, so an entry must not change size in between.
size_t sVoxelUndoEntry::byteSize() const
{
    return sizeof(sVoxelUndoEntry) + regionIndices.capacity() * sizeof(uint32_t) + regionBits.capacity();
}

sVoxelCellBox sVoxelUndoEntry::cells(const cVoxelVolume& body) const
{
    sVoxelCellBox box;
    if (!isRegion())
    {
        box.add(x, y, z);
        return box;
    }
    const size_t count = body.getVoxelCount();
    if (regionCells != count)
        return box;
    const size_t sx = size_t(body.getSizeX()), sxy = sx * size_t(body.getSizeY());
    // Turns a voxel index back into a cell: with sizes 4 and 3 in x and y, index 17 lies at 1, 1,
    // 1 from the origin, as 1 + 4 + 12 = 17.
    auto addIndex = [&](size_t i) {
        box.add(body.getOriginX() + int32_t(i % sx), body.getOriginY() + int32_t((i / sx) % size_t(body.getSizeY())),
                body.getOriginZ() + int32_t(i / sxy));
    };
    forEachRegionCell([&](size_t i) {
        if (i < count)
            addIndex(i);
    });
    return box;
}

void sVoxelUndoEntry::setRegion(std::vector<uint32_t> painted, size_t cells)
{
    regionIndices.clear();
    regionBits.clear();
    regionCells = cells;
    const size_t bitmapBytes = (cells + 7) / 8;
    // The smaller form is kept: for 1000 cells the bitmap takes 125 bytes, so 31 indices (124
    // bytes) stay a list and 32 become bits.
    if (painted.size() * sizeof(uint32_t) <= bitmapBytes)
    {
        regionIndices = std::move(painted);
        regionIndices.shrink_to_fit();
        return;
    }
    regionBits.assign(bitmapBytes, 0);
    for (uint32_t i : painted)
        if (i < cells)
            regionBits[i / 8] |= uint8_t(1u << (i % 8));
}

bool applyVoxelTool(cVoxelVolume& body, int32_t tool, int32_t hitVolume, const sVoxelRayHit& hit, uint32_t brush,
                    sVoxelUndoEntry& entry)
{
    // Starting from an empty entry means that a false result leaves nothing of an earlier edit in
    // it.
    entry = sVoxelUndoEntry();
    uint32_t word = 0;
    const bool bodyHit = hitVolume == eVoxelHitVolume::Body;
    const bool present = bodyHit && body.getVoxel(hit.cellX, hit.cellY, hit.cellZ, word);
    switch (tool)
    {
    case eVoxelTool::AddBlock:
    {
        if (hitVolume != eVoxelHitVolume::Carriage && !bodyHit)
            return false;
        // The new block goes into the neighbour on the side of the hit face: cell 5 with a normal
        // of -1 gives 4. This works from the carriage too, while the other tools need a present
        // body voxel.
        const int32_t x = hit.cellX + hit.normalX, y = hit.cellY + hit.normalY, z = hit.cellZ + hit.normalZ;
        if (!body.contains(x, y, z))
            return false;
        body.getVoxel(x, y, z, entry.previous);
        entry.x = x;
        entry.y = y;
        entry.z = z;
        entry.added = 1;
        body.setVoxel(x, y, z, brush | kVoxelSolid);
        return true;
    }
    case eVoxelTool::Eraser:
    case eVoxelTool::Brush:
        if (!present)
            return false;
        entry.x = hit.cellX;
        entry.y = hit.cellY;
        entry.z = hit.cellZ;
        entry.previous = word;
        body.setVoxel(hit.cellX, hit.cellY, hit.cellZ, tool == eVoxelTool::Eraser ? 0u : brush | kVoxelSolid);
        return true;
    case eVoxelTool::Paint:
    {
        if (!present)
            return false;
        std::vector<uint32_t> painted;
        if (body.floodFill(hit.cellX, hit.cellY, hit.cellZ, brush, &painted) == 0)
            return false;
        entry.x = hit.cellX;
        entry.y = hit.cellY;
        entry.z = hit.cellZ;
        // One word stands for the whole region, as undo gives its colour to every painted cell.
        entry.previous = word;
        entry.setRegion(std::move(painted), body.getVoxelCount());
        return true;
    }
    default:
        return false;
    }
}

void cVoxelUndoStack::push(sVoxelUndoEntry entry)
{
    mBytes += entry.byteSize();
    mEntries.push_back(std::move(entry));
    // The newest entry stays whatever its size and does not count against the budget. With a
    // budget of 100, entries of 60 and 50 and a new one of 500 make 610, which is over 600, so the
    // 60 goes and the rest stays.
    while (mEntries.size() > 1 && (mEntries.size() > kDepth || mBytes > mBudget + mEntries.back().byteSize()))
    {
        mBytes -= mEntries.front().byteSize();
        mEntries.pop_front();
    }
}

bool cVoxelUndoStack::undo(cVoxelVolume& body)
{
    if (mEntries.empty())
        return false;
    const sVoxelUndoEntry& e = mEntries.back();
    uint32_t* words = body.getVoxels();
    const size_t cells = body.getVoxelCount();
    if (!e.isRegion())
        body.setVoxel(e.x, e.y, e.z, e.previous);
    else if (e.regionCells != cells)
        Tesk::logMessage(Tesk::kLogError, "Undo entry of %zu cells does not fit a body of %zu", e.regionCells, cells);
    else
    {
        const uint32_t colour = e.previous & ~kCellBits;
        auto restore = [&](size_t i) { words[i] = colour | (words[i] & kCellBits); };
        e.forEachRegionCell([&](size_t i) {
            if (i < cells)
                restore(i);
        });
    }
    // e refers to the entry inside mEntries, so its size has to be taken off before the pop.
    mBytes -= e.byteSize();
    mEntries.pop_back();
    return true;
}

void cVoxelUndoStack::clear()
{
    mEntries.clear();
    mBytes = 0;
}

void cVoxelUndoStack::markColorEntries(std::vector<bool>& used) const
{
    // Without this, an undo could bring back a word whose table entry had been freed or given to
    // another colour.
    for (const sVoxelUndoEntry& e : mEntries)
        mark(used, e.previous);
}

int32_t freeUnusedColorEntries(cVoxelVolume& body, const cVoxelUndoStack* undo)
{
    uint32_t* table = body.getColorTable();
    if (table == nullptr)
        return 0;
    std::vector<bool> used(kColorTableEntries, false);
    // Entry 0 is kept even when no voxel refers to it.
    used[0] = true;
    const uint32_t* words = body.getVoxels();
    for (size_t i = 0; i < body.getVoxelCount(); ++i)
        mark(used, words[i]);
    if (undo)
        undo->markColorEntries(used);
    int32_t freed = 0;
    for (int32_t i = 1; i < kColorTableEntries; ++i)
        if (!used[size_t(i)] && colorTableFrameCount(table, i) != 0)
        {
            clearColorTableEntry(table, i);
            ++freed;
        }
    return freed;
}
