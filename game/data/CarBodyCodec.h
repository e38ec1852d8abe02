#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The run-length codes of a car body entry ("VOXL" and "PALE" chunks), shared by the body store and
// the community car files.
//
// Voxel runs, each starting with a control byte c:
//   c & 0x80        (c & 0x7F) + 1 empty voxels
//   c & 0x40        (c & 0x3F) + 1 copies of the one 3-byte voxel code that follows
//   otherwise       (c & 0x3F) + 1 voxels, each with its own 3-byte code
// A code b0 b1 b2 is the word solid | b0 << 16 | (b1 & 0x0F) << 8 | b2, glass when b1 & 0x80: the
// colour-table index (bits 0-11), the entry's frame count and speed (bits 16-23) and the glass bit.
// Face flags are not stored.
//
// Colour-table runs cover entries 1 to 1023 (entry 0 is always white):
//   c & 0x80        (c & 0x7F) + 1 free entries
//   otherwise       one entry of c frames (1-8), then c x 3 bytes: bits 16-23, 8-15, 0-7 of each

// Limits of a stored body: other players' cars arrive in the same chunks, so every reader holds
// them to these.
constexpr int32_t kMaxBodyOrigin = 100;       // each origin coordinate within -100 .. 100
constexpr int32_t kMaxBodySize = 200;         // each size 0 .. 200 cells
constexpr int32_t kMaxBodyRunBytes = 1000000; // bytes of the voxel runs

// Outcome of decoding.
struct eBodyDecode
{
    enum Enum
    {
        Exact,    // the runs covered the data and the cells (or entries) exactly
        Mismatch, // they did not: the result is used all the same, with the rest left empty
        Refused,  // the data is damaged beyond use: nothing may be used
    };
};

// The runs of `count` voxel words in storage order.
std::vector<uint8_t> encodeBodyVoxels(const uint32_t* words, size_t count);
// Decodes runs into `count` words that the caller has set to 0. Refused when a code is cut off by the
// end of the data or names a colour-table index of 1024 or more; a run that would pass the last
// cell ends decoding (Mismatch).
eBodyDecode::Enum decodeBodyVoxels(const uint8_t* data, size_t length, uint32_t* words, size_t count);

// The runs of a 1024 x 8 colour table.
std::vector<uint8_t> encodeColorTableRuns(const uint32_t* table);
// Decodes runs into a fresh table (entry 0 white, all others free). A frame count above 8, an entry
// past 1023 or frame bytes cut off by the end of the data end decoding (Mismatch); data that does not
// end at entry 1023 exactly is a Mismatch too.
eBodyDecode::Enum decodeColorTableRuns(const uint8_t* data, size_t length, uint32_t* table);
