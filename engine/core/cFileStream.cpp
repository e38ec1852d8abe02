/*
 * Serves reads, seeks and size queries from either a stdio file or a malloc buffer that the stream
 * owns. Both ways of opening run close first, so at most one source is held, and the other methods
 * test mMemoryOpen before mFile. With neither open, seek and read fail.
 */
#include "engine/core/cFileStream.h"

#include <cstdlib>
#include <cstring>

namespace Tesk
{

bool cFileStream::open(const std::string& path)
{
    close();
    mPath = path;
    mFile = std::fopen(path.c_str(), "rb");
    return mFile != nullptr;
}

void cFileStream::openMemory(uint8_t* buffer, uint32_t length)
{
    close();
    mBuffer = buffer;
    // A null buffer gives an open but empty stream, whatever length says.
    mLength = buffer ? length : 0;
    mCursor = 0;
    mMemoryOpen = true;
}

void cFileStream::close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    std::free(mBuffer);
    mBuffer = nullptr;
    mLength = 0;
    mCursor = 0;
    mMemoryOpen = false;
}

bool cFileStream::seek(int64_t offset)
{
    if (mMemoryOpen)
    {
        mCursor = offset < 0 ? 0 : offset > int64_t(mLength) ? mLength : uint32_t(offset);
        return true;
    }
    if (!mFile || offset < 0)
        return false;
    return fseeko(mFile, off_t(offset), SEEK_SET) == 0;
}

bool cFileStream::read(void* buffer, uint32_t length)
{
    if (mMemoryOpen)
    {
        // The cursor never passes mLength, so the subtraction cannot wrap. With length 10 and
        // cursor 8, a read of 4 fails and the cursor stays at 8.
        if (mLength - mCursor < length)
            return false;
        // An empty stream may hold a null buffer, which memcpy must not get even for zero bytes.
        if (length)
            std::memcpy(buffer, mBuffer + mCursor, length);
        mCursor += length;
        return true;
    }
    if (!mFile)
        return false;
    return std::fread(buffer, 1, length, mFile) == length;
}

int64_t cFileStream::getSize()
{
    if (mMemoryOpen)
        return mLength;
    if (!mFile)
        return -1;
    off_t here = ftello(mFile);
    if (here < 0 || fseeko(mFile, 0, SEEK_END) != 0)
        return -1;
    off_t end = ftello(mFile);
    fseeko(mFile, here, SEEK_SET);
    return end;
}

int64_t cFileStream::tell() const
{
    if (mMemoryOpen)
        return mCursor;
    if (!mFile)
        return -1;
    return ftello(mFile);
}

} // namespace Tesk
