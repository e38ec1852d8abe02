#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tesk
{

// Little-endian loads and stores, whatever the host order and alignment.
inline uint32_t loadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t loadLE64(const uint8_t* p)
{
    return uint64_t(loadLE32(p)) | uint64_t(loadLE32(p + 4)) << 32;
}
inline void storeLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void appendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    storeLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Bounded reader over bytes from outside: every read checks what is left before it moves, so a
// length or count taken from the input can never lead outside the buffer.
class cByteCursor
{
public:
    cByteCursor(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    size_t remaining() const { return mSize - mPos; }
    size_t position() const { return mPos; }
    bool readU32(uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        out = loadLE32(mData + mPos);
        mPos += 4;
        return true;
    }
    bool readU8(uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = mData[mPos++];
        return true;
    }
    // Points at the next n bytes and moves past them.
    bool readBytes(size_t n, const uint8_t*& out)
    {
        if (remaining() < n)
            return false;
        out = mData + mPos;
        mPos += n;
        return true;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

} // namespace Tesk
