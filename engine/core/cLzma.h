#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tesk
{

// Raw LZMA1 streams (no header of their own) as stored in packages: the 5 standard property
// bytes (lc/lp/pb byte, 32-bit little-endian dictionary size) are kept apart from the stream.

enum : uint32_t
{
    // Largest decoded size accepted for one block. Sizes come from the input, and a block claiming
    // more than any game file needs is treated as corrupt rather than allocated.
    kLzmaMaxRawSize = 1u << 30,
};

// Decodes exactly rawSize bytes from the stream into a new[] array and returns it; stops as soon
// as rawSize bytes are produced, with or without an end marker. Returns null (nothing logged) on
// bad properties, a corrupt or short stream, a rawSize above kLzmaMaxRawSize, or one more than
// 16384 times the stream's size (well beyond what LZMA can reach).
uint8_t* decodeLzma(const uint8_t properties[5], const uint8_t* input, size_t inputSize, uint32_t rawSize);

// The properties of preset 6 (lc 3, lp 0, pb 2) with a dictionary of at least 4 KiB that covers
// largestInput bytes, at most 8 MiB: a larger dictionary than the data only costs memory.
void defaultLzmaProperties(uint8_t properties[5], size_t largestInput = size_t(8) << 20);

// Encodes input as a raw LZMA1 stream with the given properties (with an end marker), replacing out.
bool encodeLzma(const uint8_t properties[5], const uint8_t* input, size_t inputSize, std::vector<uint8_t>& out);

} // namespace Tesk
