#pragma once

#include "engine/pyro/Pyro.h"
#include "engine/pyro/tests/Bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pyro_test
{

// Key lists as an effect file of version 0x16000 or later stores them: u32 count, keys of f32 time,
// f32 value and five skipped u32, b32 smooth.
inline Bytes& keyList(Bytes& b, const std::vector<std::pair<float, float>>& keys, bool smooth = false)
{
    b.le32(uint32_t(keys.size()));
    for (const auto& [time, value] : keys)
        b.f32(time).f32(value).le32(0xAAAAAAAA).le32(0xBBBBBBBB).le32(0).le32(0).le32(0xFFFFFFFF);
    return b.le32(smooth ? 1 : 0);
}

inline Bytes& constant(Bytes& b, float value)
{
    return keyList(b, {{0, value}});
}

// A 2 x 1 uncompressed 32-bit TGA, top row first: pixel colours as RGBA.
inline std::vector<uint8_t> tga2x1(const uint8_t left[4], const uint8_t right[4])
{
    Bytes b;
    b.u8s({0, 0, 2}).zeros(5).zeros(4).le16(2).le16(1).u8s({32, 0x28});
    for (const uint8_t* p : {left, right})
        b.u8s({p[2], p[1], p[0], p[3]});
    return b;
}

// A stream over bytes in memory, as the callers implement IPyroFileIO.
class MemoryStream : public PyroParticles::IPyroFileIO
{
public:
    explicit MemoryStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

    int64_t Read(void* pBuffer, int64_t nBytes) override
    {
        const int64_t n = std::min<int64_t>(nBytes, int64_t(mBytes.size()) - mPosition);
        if (n <= 0)
            return 0;
        std::memcpy(pBuffer, mBytes.data() + mPosition, size_t(n));
        mPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override
    {
        const int64_t size = int64_t(mBytes.size());
        if (nOrigin == 0)
            mPosition = std::min(nOffset, size);
        else if (nOrigin == 1)
            mPosition = std::min(mPosition + nOffset, size);
        else if (nOrigin == 2)
            mPosition = std::min(size - nOffset, size);
        return 0;
    }
    int64_t Tell() override { return mPosition; }

private:
    std::vector<uint8_t> mBytes;
    int64_t mPosition = 0;
};

} // namespace pyro_test
