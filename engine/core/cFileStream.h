#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Tesk
{

// A read stream over either a file of the file system or a memory buffer that it owns.
// One cursor, no lock: a stream is used by one thread at a time.
class cFileStream
{
public:
    cFileStream() = default;
    ~cFileStream() { close(); }
    cFileStream(const cFileStream&) = delete;
    cFileStream& operator=(const cFileStream&) = delete;

    // Opens a file ("rb") by its file-system path; closes whatever was open before.
    bool open(const std::string& path);
    // Takes ownership of a buffer made with malloc (freed by close or the destructor); cursor at 0.
    void openMemory(uint8_t* buffer, uint32_t length);
    void close();

    bool isOpen() const { return mFile != nullptr || mMemoryOpen; }
    bool isMemory() const { return mMemoryOpen; }
    const std::string& getPath() const { return mPath; }

    // Absolute position. A memory stream clamps the cursor to [0, length].
    bool seek(int64_t offset);
    // Reads exactly length bytes, or fails; a memory stream then reads nothing.
    bool read(void* buffer, uint32_t length);
    // Length in bytes (a file is measured by seeking to its end and back); -1 when not open.
    int64_t getSize();
    int64_t tell() const;

private:
    std::FILE* mFile = nullptr;
    std::string mPath;
    uint8_t* mBuffer = nullptr;
    uint32_t mLength = 0;
    uint32_t mCursor = 0;
    bool mMemoryOpen = false;
};

} // namespace Tesk
