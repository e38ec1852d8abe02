/*
 * Moves bytes through one interface over C FILE handles, memory, or a window inside another file.
 * A CFile stacks two of these: OpenFile resolves the name and hands the handle to SetFile, which
 * wraps it in a CStdioFile and lays a CInFile window over the whole of it, so a read passes
 * through the window to the handle. The window tracks its own position to limit transfers, so
 * nothing else may move the file beneath it between calls.
 */
#include "engine/pyro/Files.h"

#include "engine/pyro/CLog.h"
#include "engine/pyro/Exceptions.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Engine
{

int64_t CStdioFile::Read(void* pBuffer, int64_t nBytes)
{
    // A negative count would turn into a huge size_t, so it is answered with 0 here.
    return nBytes > 0 ? int64_t(std::fread(pBuffer, 1, size_t(nBytes), m_pFile)) : 0;
}

int64_t CStdioFile::Write(const void* pBuffer, int64_t nBytes)
{
    return nBytes > 0 ? int64_t(std::fwrite(pBuffer, 1, size_t(nBytes), m_pFile)) : 0;
}

int64_t CStdioFile::Seek(int64_t nOffset, int32_t nOrigin)
{
    if (std::fseek(m_pFile, long(nOffset), nOrigin) != 0)
        return -1;
    return Tell();
}

int64_t CStdioFile::Tell()
{
    return int64_t(std::ftell(m_pFile));
}

int64_t CStdioFile::GetSize()
{
    // The size is found by moving to the end, so the position is saved and put back.
    const long position = std::ftell(m_pFile);
    std::fseek(m_pFile, 0, SEEK_END);
    const long size = std::ftell(m_pFile);
    std::fseek(m_pFile, position, SEEK_SET);
    return size;
}

CInFile::CInFile(CAbstractFile* pFile, int64_t nStart, int64_t nSize) : m_nStart(nStart), m_pFile(pFile)
{
    // In a file of 100 bytes a start of 40 leaves 60: size -1 becomes 60, and 61 throws.
    const int64_t available = pFile->GetSize() - nStart;
    // A window must lie inside the file, also when it reaches to the end.
    if (nStart < 0 || available < 0 || available < nSize)
        throw CException("CInFile : Requested size is invalid (%lld < %lld)", (long long)available, (long long)nSize);
    m_nSize = nSize < 0 ? available : nSize;
    m_pFile->Seek(m_nStart, 0);
    m_nPosition = m_nStart;
}

// Cuts a request to what remains of the window: for start 40, size 60 and position 95, a request
// for 10 gives 5. A negative request gives 0.
int64_t CInFile::BytesLeft(int64_t nBytes) const
{
    return std::max<int64_t>(0, std::min(nBytes, m_nStart + m_nSize - m_nPosition));
}

int64_t CInFile::Read(void* pBuffer, int64_t nBytes)
{
    const int64_t done = m_pFile->Read(pBuffer, BytesLeft(nBytes));
    // Advances by what was really transferred, so a short read keeps this position in step with
    // the file.
    m_nPosition += std::max<int64_t>(0, done);
    return done;
}

int64_t CInFile::Write(const void* pBuffer, int64_t nBytes)
{
    const int64_t done = m_pFile->Write(pBuffer, BytesLeft(nBytes));
    m_nPosition += std::max<int64_t>(0, done);
    return done;
}

int64_t CInFile::Seek(int64_t nOffset, int32_t nOrigin)
{
    int64_t position = m_nPosition;
    if (nOrigin == 0)
        position = m_nStart + nOffset;
    else if (nOrigin == 1)
        position = m_nPosition + nOffset;
    else if (nOrigin == 2)
        position = m_nStart + m_nSize;
    // With start 40 and size 60, seeking to 80 aims at 120, is held at 100 and returns 60. An
    // unknown origin keeps the position.
    m_nPosition = std::clamp(position, m_nStart, m_nStart + m_nSize);
    const int64_t result = m_pFile->Seek(m_nPosition, 0);
    return result < 0 ? result : result - m_nStart;
}

int64_t CInFile::Tell()
{
    return m_pFile->Tell() - m_nStart;
}

int64_t CInFile::GetSize()
{
    const int64_t position = Tell();
    Seek(0, 2);
    const int64_t size = Tell();
    Seek(position, 0);
    return size;
}

// The cast only lets views and owned buffers share one pointer; Write replaces a view's pointer
// before storing anything.
CMemoryFile::CMemoryFile(const void* pData, int64_t nSize)
    : m_nSize(std::max<int64_t>(0, nSize)), m_pData(static_cast<uint8_t*>(const_cast<void*>(pData))), m_bOwnsData(false)
{}

CMemoryFile::~CMemoryFile()
{
    if (m_bOwnsData)
        std::free(m_pData);
}

int64_t CMemoryFile::Read(void* pBuffer, int64_t nBytes)
{
    const int64_t count = std::min(m_nSize - m_nPosition, nBytes);
    if (count <= 0)
        return 0;
    std::memcpy(pBuffer, m_pData + m_nPosition, size_t(count));
    m_nPosition += count;
    return count;
}

int64_t CMemoryFile::Write(const void* pBuffer, int64_t nBytes)
{
    if (nBytes <= 0)
        return 0;
    const int64_t end = m_nPosition + nBytes;
    if (!m_bOwnsData || end >= m_nCapacity)
    {
        // Doubles from 128 until end fits: a first write of 300 bytes gets 512.
        int64_t capacity = m_nCapacity == 0 ? 128 : m_nCapacity;
        while (capacity < end)
            capacity *= 2;
        // A view's bytes belong to the caller: they are copied, never reallocated or written.
        auto* data = static_cast<uint8_t*>(m_bOwnsData ? std::realloc(m_pData, size_t(capacity))
                                                       : std::malloc(size_t(capacity)));
        if (!data)
            throw std::bad_alloc();
        // realloc carries owned bytes along; those of a view have to be copied by hand.
        if (!m_bOwnsData && m_nSize > 0)
            std::memcpy(data, m_pData, size_t(m_nSize));
        m_pData = data;
        m_nCapacity = capacity;
        m_bOwnsData = true;
    }
    std::memcpy(m_pData + m_nPosition, pBuffer, size_t(nBytes));
    m_nPosition = end;
    // Overwriting bytes inside the file leaves the size as it is.
    m_nSize = std::max(m_nSize, end);
    return nBytes;
}

int64_t CMemoryFile::Seek(int64_t nOffset, int32_t nOrigin)
{
    int64_t position = m_nPosition;
    if (nOrigin == 0)
        position = nOffset;
    else if (nOrigin == 1)
        position = m_nPosition + nOffset;
    else if (nOrigin == 2)
        position = m_nSize;
    // The position cannot pass the size, so a later write leaves no gap of unset bytes.
    m_nPosition = std::clamp<int64_t>(position, 0, m_nSize);
    return m_nPosition;
}

CFileManager& CFileManager::Get()
{
    static CFileManager manager;
    return manager;
}

bool OpenFile(const CFileManager& manager, CFile& file, const char* pFileName)
{
    assert(pFileName);
    if (!manager.m_bEnabled || std::strlen(pFileName) > 255)
        return false;
    std::string name(pFileName);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!manager.m_BaseFolder.IsEmpty())
        name = std::string(manager.m_BaseFolder.c_str()) + "/" + name;
    FILE* handle = std::fopen(name.c_str(), "rb");
    if (!handle)
        return false;
    file.SetFile(handle);
    return true;
}

// The file must be closed beforehand, since the old wrappers would otherwise be lost. Close later
// closes the handle.
void CFile::SetFile(FILE* pFile)
{
    assert(pFile != NULL);
    assert(m_pStdioFile == NULL);
    assert(m_pInFile == NULL);
    m_pStdioFile = new CStdioFile(pFile);
    m_pInFile = new CInFile(m_pStdioFile, 0, -1);
}

bool CFile::Open(const char* pPath)
{
    if (!OpenFile(CFileManager::Get(), *this, pPath))
    {
        CLog::Get().Print("CFile::Open(...) : Unable to open file '%s'", pPath);
        return false;
    }
    // The name is kept as the caller gave it, without the base folder.
    m_Name = pPath;
    return true;
}

void CFile::Close()
{
    m_Name.Empty();
    // The window points at the CStdioFile, so it goes first; the handle is fetched before its
    // wrapper is deleted, because the wrapper does not close it. On a file that is not open this
    // does nothing more than clear the name.
    delete m_pInFile;
    m_pInFile = nullptr;
    if (m_pStdioFile)
    {
        FILE* handle = m_pStdioFile->GetHandle();
        assert(handle != NULL);
        std::fclose(handle);
        delete m_pStdioFile;
        m_pStdioFile = nullptr;
    }
}

int64_t CFile::Read(void* pBuffer, int64_t nBytes)
{
    // A file that is not open reads as if at its end, whereas Seek, Tell and GetSize assert that
    // it is open.
    return m_pInFile ? m_pInFile->Read(pBuffer, nBytes) : 0;
}

int64_t CFile::Seek(int64_t nOffset, int32_t nOrigin)
{
    assert(m_pInFile != NULL);
    return m_pInFile ? m_pInFile->Seek(nOffset, nOrigin) : -1;
}

int64_t CFile::Tell()
{
    assert(m_pInFile != NULL);
    return m_pInFile ? m_pInFile->Tell() : 0;
}

int64_t CFile::GetSize()
{
    assert(m_pInFile != NULL);
    return m_pInFile ? m_pInFile->GetSize() : 0;
}

} // namespace Engine
