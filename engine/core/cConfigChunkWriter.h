#pragma once

#include "engine/core/cConfigChunkReader.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

// Builds a tagged-chunk blob (the layout cConfigChunkReader reads) in a growing buffer: 4096
// bytes at first, then grown by 1024 bytes, or by the size of an append larger than that.
// The caller copies the result out (getData/getSize, valid once every chunk is closed) before
// the writer is destroyed. One thread.
class cConfigChunkWriter
{
public:
    cConfigChunkWriter();
    ~cConfigChunkWriter();
    cConfigChunkWriter(const cConfigChunkWriter&) = delete;
    cConfigChunkWriter& operator=(const cConfigChunkWriter&) = delete;

    void chunkBegin(uint32_t tag);
    void chunkEnd();

    void writeU32(uint32_t value);
    void writeInt(int32_t value) { writeU32(uint32_t(value)); }
    void writeFloat(float value);
    void writeU64(uint64_t value);
    // The characters, the NUL, then zero bytes up to a multiple of 4. Null writes "".
    void writeString(const char* text);
    // The bytes, then zero bytes up to a multiple of 4; the length itself is not stored.
    void writeData(const void* bytes, uint32_t length);
    // Raw append without padding.
    void write(const void* bytes, uint32_t length);

    // Null / 0 (logged) while a chunk is open or after the buffer could not grow.
    const uint8_t* getData() const;
    uint32_t getSize() const;
    uint32_t getCapacity() const { return mCapacity; }

private:
    uint8_t* mBuffer;
    uint32_t mCapacity;
    uint32_t mSize = 0;
    std::vector<uint32_t> mOpen; // offsets of the size fields of open chunks
    bool mFailed = false;
};

} // namespace Tesk
