#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tesk
{

// The tag of a chunk from its four characters in reading order: makeChunkTag("HEAD").
constexpr uint32_t makeChunkTag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Walks a tagged-chunk blob in place. Format (little-endian): a flat sequence of items and chunks;
// a chunk is tag (4 bytes, first character lowest) + payload size (4) + payload; items take a
// multiple of 4 bytes (strings and data are zero-padded), so everything is 4-byte aligned.
//
// Usage: while (r.chunkBegin(tag, size)) { switch (tag) { ...read items... } r.chunkEnd(); } -
// unknown chunks and unread items are skipped. Every problem is logged (level 32) and yields the
// read's default or null; nothing reads outside the buffer, whatever its content. Strings and
// data point into the caller's buffer, which must outlive them. One thread, front to back.
class cConfigChunkReader
{
public:
    cConfigChunkReader(const void* buffer, uint32_t size, bool reportOverruns = true);

    // Enters the next chunk of the current scope; false (silently) when fewer than 8 bytes remain.
    // A size reaching past the buffer is logged and cut at the buffer end.
    bool chunkBegin(uint32_t& tag, uint32_t& size);
    // Moves to the end of the current scope and leaves it (the outermost too).
    void chunkEnd();
    // Bytes from the read position to the end of the current scope; 0 when no scope is open.
    int getRemaining() const;

    uint32_t readU32(uint32_t fallback = 0);
    int32_t readInt(int32_t fallback = 0);
    float readFloat(float fallback = 0.0f);
    uint64_t readU64(uint64_t fallback = 0);
    // The NUL-terminated text in place, or the fallback when none starts here.
    const char* readString(const char* fallback = "");
    // length bytes in place (the position moves past their padding), or null.
    const uint8_t* readData(uint32_t length);
    // True once a problem with the data was reported: a chunk or item running past its end, a
    // misaligned chunk. Reads past the end while overrun reporting is off are not problems.
    bool isDamaged() const { return mDamaged; }

private:
    // The innermost scope end, or false (logged) when none is open.
    bool scopeEnd(size_t& end);
    // Checks that n bytes remain in the scope; logs an overrun when they do not and reporting is on.
    bool fits(size_t n, bool report);
    // A little-endian scalar item, or the fallback when it does not fit.
    template <class T, T (*Load)(const uint8_t*)> T readWord(T fallback);

    const uint8_t* mBuffer;
    size_t mSize;
    size_t mPos = 0; // offsets, so a bad size can never form an out-of-range pointer
    std::vector<size_t> mScopes;
    bool mReport;
    bool mDamaged = false;
};

} // namespace Tesk
