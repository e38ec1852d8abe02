/*
 * Builds the blob by appending to one heap buffer, with every write method ending in write(), the
 * one place that grows it. An open chunk is remembered as the offset of its size field, which
 * chunkEnd() fills in once the payload length is known, so chunks nest like a stack. A failed
 * growth sets mFailed for good: later appends do nothing and the getters give null and 0.
 */
#include "engine/core/cConfigChunkWriter.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"

#include <cstring>

namespace Tesk
{

namespace
{
constexpr uint32_t kInitialCapacity = 4096;
constexpr uint32_t kGrowStep = 1024;
const uint8_t kZeros[4] = {};
} // namespace

cConfigChunkWriter::cConfigChunkWriter() : mBuffer(new uint8_t[kInitialCapacity]), mCapacity(kInitialCapacity) {}

cConfigChunkWriter::~cConfigChunkWriter()
{
    delete[] mBuffer;
}

void cConfigChunkWriter::write(const void* bytes, uint32_t length)
{
    if (mFailed || length == 0)
        return;
    // Subtracting cannot wrap because mSize never exceeds mCapacity, whereas mSize + length could.
    if (mCapacity - mSize < length)
    {
        // One growth is enough, as at least length bytes are added: from 4096, an append of 100
        // gives 5120 and one of 5000 gives 9096.
        uint64_t grown = uint64_t(mCapacity) + (length <= kGrowStep ? kGrowStep : length);
        if (grown > UINT32_MAX)
        {
            logMessage(kLogError, "cConfigChunkWriter error: buffer too large");
            mFailed = true;
            return;
        }
        uint8_t* bigger = new uint8_t[grown];
        std::memcpy(bigger, mBuffer, mSize);
        delete[] mBuffer;
        mBuffer = bigger;
        mCapacity = uint32_t(grown);
    }
    std::memcpy(mBuffer + mSize, bytes, length);
    mSize += length;
}

void cConfigChunkWriter::chunkBegin(uint32_t tag)
{
    uint8_t word[4];
    storeLE32(word, tag);
    write(word, 4);
    // Taken after the tag, so mSize is now the size field's offset; a pointer would dangle once
    // the buffer grows.
    mOpen.push_back(mSize);
    write(word, 4); // placeholder for the size
}

void cConfigChunkWriter::chunkEnd()
{
    if (mOpen.empty())
    {
        logMessage(kLogError, "cConfigChunkWriter error: ChunkBegin/End mismatch");
        return;
    }
    uint32_t field = mOpen.back();
    mOpen.pop_back();
    // The size excludes the 8 header bytes: a first chunk holding one U32 has field 4 and mSize
    // 12, so 4 is stored. After a failure the field may never have been written, so only the stack
    // is popped.
    if (!mFailed)
        storeLE32(mBuffer + field, mSize - field - 4);
}

void cConfigChunkWriter::writeU32(uint32_t value)
{
    uint8_t word[4];
    storeLE32(word, value);
    write(word, 4);
}

void cConfigChunkWriter::writeFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeU32(bits);
}

void cConfigChunkWriter::writeU64(uint64_t value)
{
    writeU32(uint32_t(value));
    writeU32(uint32_t(value >> 32));
}

void cConfigChunkWriter::writeString(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text) + 1;
    write(text, uint32_t(length));
    // The NUL counts towards the padding: "abc" fills 4 bytes and gets none, "abcd" takes 5 and
    // gets 3 zeros.
    if (length % 4)
        write(kZeros, uint32_t(4 - length % 4));
}

void cConfigChunkWriter::writeData(const void* bytes, uint32_t length)
{
    write(bytes, length);
    if (length % 4)
        write(kZeros, 4 - length % 4);
}

const uint8_t* cConfigChunkWriter::getData() const
{
    if (!mOpen.empty())
    {
        logMessage(kLogError, "cConfigChunkWriter error: Unclosed chunk");
        return nullptr;
    }
    return mFailed ? nullptr : mBuffer;
}

uint32_t cConfigChunkWriter::getSize() const
{
    if (!mOpen.empty())
    {
        logMessage(kLogError, "cConfigChunkWriter error: Unclosed chunk");
        return 0;
    }
    return mFailed ? 0 : mSize;
}

} // namespace Tesk
