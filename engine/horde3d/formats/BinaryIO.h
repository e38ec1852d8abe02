#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Little-endian, unpadded reading and writing of the renderer's binary formats. The reader never
// reads past the end: a failed read leaves the value zero and marks the reader failed.
namespace Horde3D
{

class BinaryReader
{
public:
    BinaryReader(const uint8_t* data, size_t size) : mData(data), mSize(data != nullptr ? size : 0) {}

    bool read(void* out, size_t bytes)
    {
        if (bytes > remaining())
        {
            std::memset(out, 0, bytes);
            mPos = mSize;
            mFailed = true;
            return false;
        }
        if (bytes > 0)
            std::memcpy(out, mData + mPos, bytes);
        mPos += bytes;
        return true;
    }
    template <typename T> T get()
    {
        T value;
        read(&value, sizeof value);
        return value;
    }
    bool skip(size_t bytes)
    {
        if (bytes > remaining())
        {
            mPos = mSize;
            mFailed = true;
            return false;
        }
        mPos += bytes;
        return true;
    }
    // A fixed 256-byte name field: the text up to its first NUL.
    std::string name256()
    {
        char buf[256];
        read(buf, sizeof buf);
        return std::string(buf, strnlen(buf, sizeof buf));
    }
    const uint8_t* current() const { return mData + mPos; }
    size_t remaining() const { return mSize - mPos; }
    bool failed() const { return mFailed; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mFailed = false;
};

class BinaryWriter
{
public:
    explicit BinaryWriter(std::vector<uint8_t>& out) : mOut(out) {}

    void write(const void* data, size_t bytes)
    {
        // resize + memcpy rather than a range insert: gcc 12 misreads the insert into an empty
        // vector as an overflow once it is inlined.
        if (bytes == 0)
            return;
        const size_t at = mOut.size();
        mOut.resize(at + bytes);
        std::memcpy(mOut.data() + at, data, bytes);
    }
    template <typename T> void put(T value) { write(&value, sizeof value); }
    // Writes text into a fixed 256-byte field; the caller keeps it below 256 characters.
    void name256(const std::string& text)
    {
        char buf[256] = {};
        std::memcpy(buf, text.data(), text.size() < 255 ? text.size() : 255);
        write(buf, sizeof buf);
    }

private:
    std::vector<uint8_t>& mOut;
};

static_assert(sizeof(float) == 4, "the formats store 32-bit floats");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the formats are read by plain copies");

} // namespace Horde3D
