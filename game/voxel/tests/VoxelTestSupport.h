#pragma once

#include <cstdint>
#include <vector>

namespace voxel_test
{

// Little-endian bytes of a word, for hand-built files.
inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace voxel_test
