#include "engine/core/cLzma.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <vector>

// Input: 5 property bytes, a 16-bit raw size, then the raw LZMA1 stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    uint32_t rawSize = uint32_t(data[5]) | uint32_t(data[6]) << 8;
    std::vector<uint8_t> stream(data + 7, data + size);
    uint8_t* out = Tesk::decodeLzma(data, stream.data(), stream.size(), rawSize);
    if (out && rawSize)
        out[rawSize - 1] ^= 1; // the whole claimed size is there
    delete[] out;
    return 0;
}
