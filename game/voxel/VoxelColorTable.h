#pragma once

#include <cstdint>

namespace Tesk
{
class cRenderResourceTexture;
}

// The animated colour table of a car body: 1024 entries of 8 words. Word 0 of an entry holds the
// frame count n (1-8; 0 = free entry) in bits 24-31 and frame 0's colour in bits 0-23; words 1 to
// n - 1 hold the other frames' colours. Colours have red in bits 0-7. Entry 0 is white. Entries
// keep their index until cleared, so voxel words that refer to them stay valid.
const int kColorTableEntries = 1024;
const int kColorTableFrames = 8;
const int kColorTableWords = kColorTableEntries * kColorTableFrames;
// The texture every table is mirrored into: one column per entry, one row per frame.
const char* const kPaletteTextureName = "vehicles/Common/palette.png";

// Frame count n of an entry (0 for a free one).
inline uint32_t colorTableFrameCount(const uint32_t* table, int index)
{
    return table[index * kColorTableFrames] >> 24;
}

// All entries free, then entry 0 white with one frame.
void initColorTable(uint32_t* table);
// Lowest index whose entry has exactly these count frames, or -1. A count outside 1-8 is logged
// ("Invalid count") and finds nothing.
int32_t findColorTableEntry(const uint32_t* table, const uint32_t* frames, uint32_t count);
// An equal entry's index, else the lowest free entry filled with the frames (and, with bit 0 of
// flags, the table uploaded into the palette texture); -1 when the table is full. A count
// outside 1-8 is logged ("Invalid count") and adds nothing.
int32_t addColorTableEntry(uint32_t* table, const uint32_t* frames, uint32_t count, uint32_t flags);
// Writes entry index as addColorTableEntry writes a new one, without search or upload; an index
// outside 0-1023 or a count outside 1-8 writes nothing.
void setColorTableEntry(uint32_t* table, int32_t index, const uint32_t* frames, uint32_t count);
// Frees entry index (0-1023; words 1-7 stay); false for other indices.
bool clearColorTableEntry(uint32_t* table, int32_t index);
// Writes the used entries into "vehicles/Common/palette.png" (1024 x 8 texels): texel (i, j) is
// word min(j, n - 1) of entry i as little-endian bytes, so its alpha is n in the texels taken from
// word 0 and 0 in the others. Free entries' columns stay as they were.
void uploadColorTable(const uint32_t* table);
// The same into a given 1024 x 8 texture; false (logged) when it has another size or cannot be
// mapped.
bool uploadColorTable(const uint32_t* table, Tesk::cRenderResourceTexture& texture);
