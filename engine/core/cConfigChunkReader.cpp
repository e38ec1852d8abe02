/*
 * Walks nested tag/size chunks in a memory buffer through one read position and a stack of end
 * offsets, the innermost open chunk on top. chunkBegin pushes an end, the read methods are checked
 * against it, and chunkEnd jumps to it whatever was read, so unread fields are skipped. Every
 * successful chunkBegin needs its own chunkEnd. A failed read returns the fallback or null, and
 * overruns it reports also set the damage flag.
 */
#include "engine/core/cConfigChunkReader.h"

#include "engine/core/cBytes.h"
#include "engine/core/cLogger.h"

#include <algorithm>
#include <cstring>

namespace Tesk
{

cConfigChunkReader::cConfigChunkReader(const void* buffer, uint32_t size, bool reportOverruns)
    : mBuffer(static_cast<const uint8_t*>(buffer)), mSize(buffer ? size : 0), mReport(reportOverruns)
{
    // The whole buffer is the outermost scope, so reads and chunks work before any chunkBegin. A
    // null buffer counts as empty.
    mScopes.push_back(mSize);
}

bool cConfigChunkReader::chunkBegin(uint32_t& tag, uint32_t& size)
{
    if (mPos % 4 != 0)
    {
        logMessage(kLogError, "Unaligned ptr");
        mDamaged = true;
    }
    if (mScopes.empty())
        return false;
    size_t end = mScopes.back();
    if (end > mSize)
        logMessage(kLogError, "Invalid end pointer");
    size_t limit = std::min(end, mSize);
    // Fewer than 8 bytes cannot hold a header. Nothing is pushed or moved then, so calling
    // chunkEnd after a false result would close the parent scope.
    if (mPos > limit || limit - mPos < 8)
        return false;
    tag = loadLE32(mBuffer + mPos);
    size = loadLE32(mBuffer + mPos + 4);
    mPos += 8;
    size_t chunkEnd = mPos + size;
    if (chunkEnd > mSize)
    {
        logMessage(kLogError, "Invalid chunk size. chunk %c%c%c%c size:%d", char(tag), char(tag >> 8), char(tag >> 16),
                   char(tag >> 24), int32_t(size));
        mDamaged = true;
        // The chunk is cut to the buffer, but the caller still gets the stored size: with 20
        // stored and 8 bytes left, the scope ends after 8 and size says 20.
        chunkEnd = mSize;
    }
    // Only the buffer end bounds a chunk: one running past its parent is entered as it is, and the
    // parent's reads fail after it.
    mScopes.push_back(chunkEnd);
    return true;
}

void cConfigChunkReader::chunkEnd()
{
    if (mScopes.empty())
    {
        logMessage(kLogError, "cConfigChunkReader error: no active chunk");
        return;
    }
    mPos = mScopes.back();
    mScopes.pop_back();
}

int cConfigChunkReader::getRemaining() const
{
    if (mScopes.empty())
        return 0;
    size_t end = std::min(mScopes.back(), mSize);
    // Padding can carry the position past the scope end, which counts as nothing left.
    return mPos < end ? int(end - mPos) : 0;
}

bool cConfigChunkReader::scopeEnd(size_t& end)
{
    if (mScopes.empty())
    {
        logMessage(kLogError, "cConfigChunkReader error: no active chunk");
        return false;
    }
    end = std::min(mScopes.back(), mSize);
    return true;
}

bool cConfigChunkReader::fits(size_t n, bool report)
{
    size_t end = 0;
    if (!scopeEnd(end))
        return false;
    // The position is compared first because end - mPos is unsigned and would wrap once the
    // position is past the end.
    if (mPos <= end && end - mPos >= n)
        return true;
    if (report)
    {
        logMessage(kLogError, "cConfigChunkReader error: buffer overrun");
        mDamaged = true;
    }
    return false;
}

template <class T, T (*Load)(const uint8_t*)> T cConfigChunkReader::readWord(T fallback)
{
    // On failure the position stays put, so a further read of the same size fails as well.
    if (!fits(sizeof(T), mReport))
        return fallback;
    T v = Load(mBuffer + mPos);
    mPos += sizeof(T);
    return v;
}

uint32_t cConfigChunkReader::readU32(uint32_t fallback)
{
    return readWord<uint32_t, loadLE32>(fallback);
}

int32_t cConfigChunkReader::readInt(int32_t fallback)
{
    return int32_t(readU32(uint32_t(fallback)));
}

float cConfigChunkReader::readFloat(float fallback)
{
    uint32_t bits;
    // The fallback travels through readU32 as raw bits and comes back unchanged when the read
    // fails.
    std::memcpy(&bits, &fallback, 4);
    bits = readU32(bits);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

uint64_t cConfigChunkReader::readU64(uint64_t fallback)
{
    return readWord<uint64_t, loadLE64>(fallback);
}

const char* cConfigChunkReader::readString(const char* fallback)
{
    size_t end = 0;
    if (!scopeEnd(end))
        return fallback;
    // The terminator may lie past the scope (reported below) but never past the buffer.
    const void* nul = mPos < end ? std::memchr(mBuffer + mPos, 0, mSize - mPos) : nullptr;
    if (!nul)
    {
        if (mReport)
        {
            logMessage(kLogError, "cConfigChunkReader error: buffer overrun");
            mDamaged = true;
        }
        return fallback;
    }
    const char* text = reinterpret_cast<const char*>(mBuffer + mPos);
    size_t length = size_t(static_cast<const uint8_t*>(nul) - (mBuffer + mPos));
    // Text plus terminator, rounded up to 4 bytes: length 3 takes 4 bytes, length 4 takes 8.
    mPos += (length + 4) & ~size_t(3);
    if (mPos > end)
    {
        logMessage(kLogError, "chunk read after the end");
        mDamaged = true;
    }
    // The text is not copied; it points into the buffer and lasts only as long as the buffer does.
    // It is returned even when it ran past the scope.
    return text;
}

const uint8_t* cConfigChunkReader::readData(uint32_t length)
{
    // Reported whatever the flag: a missing block is never an expected end of data.
    if (!fits(length, true))
        return nullptr;
    const uint8_t* data = mBuffer + mPos;
    // The padding is not part of the check above: 5 bytes advance the position by 8, possibly
    // beyond the scope, and later reads then fail in fits.
    mPos += (size_t(length) + 3) & ~size_t(3);
    return data;
}

} // namespace Tesk
