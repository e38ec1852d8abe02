#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstdint>

namespace Tesk
{

// A loaded game file or user-storage entry: owns its bytes (array-new) and lives as long as a
// reference to it. Readers only read the bytes; the file manager fills them once.
class cFile : public cSmartPtrBase
{
public:
    enum : int32_t
    {
        kStateNew = -1,    // constructed, nothing loaded yet
        kStateMissing = 0, // no source had it, or reading failed: no data, size 0
        kStateLoaded = 2,
    };

    cFile() = default;
    ~cFile() override { delete[] mData; }
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    const uint8_t* getData() const { return mData; }
    uint8_t* getData() { return mData; }
    int32_t getSize() const { return mSize; }
    int32_t getState() const { return mState; }
    bool isLoaded() const { return mState == kStateLoaded; }

    // Takes an array made with new[] (may be null for an empty file) and marks the file loaded.
    // Any previous data is freed.
    void setLoaded(uint8_t* data, int32_t size)
    {
        delete[] mData;
        mData = data;
        mSize = size;
        mState = kStateLoaded;
    }
    // Drops any data and marks the file missing.
    void setMissing()
    {
        delete[] mData;
        mData = nullptr;
        mSize = 0;
        mState = kStateMissing;
    }

private:
    uint8_t* mData = nullptr;
    int32_t mSize = 0;
    int32_t mState = kStateNew;
};

} // namespace Tesk
