/*
 * Keeps animated colours in a flat array owned by the caller, where an entry's index is its
 * identity. Adding searches first, so equal animations share an entry, and a new one takes the
 * first free slot. Edits change the array alone; the texture follows when an upload is asked for,
 * by the flag on adding or by a direct call. Searching and adding trust word 0 of each entry, so
 * the array must be set up first, for which initColorTable gives the starting state.
 */
#include "game/voxel/VoxelColorTable.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"
#include "engine/render/cRenderResources.h"

#include <algorithm>
#include <cstring>

namespace
{
// An entry has room for 8 frames only: larger counts would write into the next entry.
bool validCount(uint32_t count)
{
    if (count >= 1 && count <= uint32_t(kColorTableFrames))
        return true;
    Tesk::logMessage(Tesk::kLogError, "Invalid count");
    return false;
}

// Callers check index, count and frames beforehand. A first frame of 0x0000FF with a count of 2
// makes word 0 0x020000FF. Words after the last frame keep what they held.
void writeEntry(uint32_t* table, int32_t index, const uint32_t* frames, uint32_t count)
{
    uint32_t* entry = table + index * kColorTableFrames;
    entry[0] = (count << 24) | (frames[0] & 0xFFFFFFu);
    for (uint32_t k = 1; k < count; ++k)
        entry[k] = frames[k] & 0xFFFFFFu;
}
} // namespace

void initColorTable(uint32_t* table)
{
    std::memset(table, 0, sizeof(uint32_t) * kColorTableWords);
    table[0] = 0x01FFFFFFu;
}

int32_t findColorTableEntry(const uint32_t* table, const uint32_t* frames, uint32_t count)
{
    if (!validCount(count) || frames == nullptr)
        return -1;
    // One comparison covers both the count and the first colour. As count is at least 1, it cannot
    // match a free entry, whose word 0 is 0.
    const uint32_t head = (count << 24) | (frames[0] & 0xFFFFFFu);
    for (int32_t i = 0; i < kColorTableEntries; ++i)
    {
        const uint32_t* entry = table + i * kColorTableFrames;
        if (entry[0] != head)
            continue;
        uint32_t k = 1;
        while (k < count && entry[k] == (frames[k] & 0xFFFFFFu))
            ++k;
        if (k == count)
            return i;
    }
    return -1;
}

int32_t addColorTableEntry(uint32_t* table, const uint32_t* frames, uint32_t count, uint32_t flags)
{
    if (!validCount(count) || frames == nullptr)
        return -1;
    const int32_t existing = findColorTableEntry(table, frames, count);
    if (existing >= 0)
        return existing;
    for (int32_t i = 0; i < kColorTableEntries; ++i)
    {
        // A used entry has its count in the top byte, so even a single black frame gives
        // 0x01000000 and is not taken for a free one.
        if (table[i * kColorTableFrames] != 0)
            continue;
        writeEntry(table, i, frames, count);
        if (flags & 1u)
            uploadColorTable(table);
        return i;
    }
    return -1;
}

void setColorTableEntry(uint32_t* table, int32_t index, const uint32_t* frames, uint32_t count)
{
    if (index < 0 || index >= kColorTableEntries || frames == nullptr || !validCount(count))
        return;
    writeEntry(table, index, frames, count);
}

bool clearColorTableEntry(uint32_t* table, int32_t index)
{
    if (index < 0 || index >= kColorTableEntries)
        return false;
    table[index * kColorTableFrames] = 0;
    return true;
}

bool uploadColorTable(const uint32_t* table, Tesk::cRenderResourceTexture& texture)
{
    if (texture.getWidth(0) != kColorTableEntries || texture.getHeight(0) != kColorTableFrames)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Invalid palette texture size");
        return false;
    }
    auto* pixels = static_cast<uint8_t*>(texture.mapPixels(0));
    if (pixels == nullptr)
    {
        Tesk::logMessage(Tesk::kLogError, "Cannot map palette texture");
        return false;
    }
    for (int i = 0; i < kColorTableEntries; ++i)
    {
        const uint32_t* entry = table + i * kColorTableFrames;
        const uint32_t n = entry[0] >> 24;
        if (n == 0)
            continue;
        // Frame counts above 8 only come from damaged tables; never read past the entry.
        const uint32_t last = std::min<uint32_t>(n, kColorTableFrames) - 1;
        // All 8 rows are written, so a used column keeps no older colour: with n = 3, rows 0 to 2
        // take words 0 to 2 and rows 3 to 7 repeat word 2.
        for (uint32_t j = 0; j < uint32_t(kColorTableFrames); ++j)
            Tesk::storeLE32(pixels + (size_t(j) * kColorTableEntries + size_t(i)) * 4, entry[std::min(j, last)]);
    }
    texture.unmapPixels();
    return true;
}

void uploadColorTable(const uint32_t* table)
{
    Tesk::cRenderResourceTexture texture(kPaletteTextureName, 4);
    if (texture.getHandle() == 0)
        return;
    texture.loadFromFile();
    uploadColorTable(table, texture);
}
