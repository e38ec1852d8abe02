#pragma once

#include "engine/pyro/CStringBase.h"

#include <cstdint>
#include <cstdio>

namespace Engine
{

// The file interface behind the byte archive. Seek origins: 0 from the start, 1 from the current
// position, 2 the end (the offset is then not added). Every Seek returns the new position, or -1
// when the file cannot seek.
class CAbstractFile
{
public:
    virtual ~CAbstractFile() = default;

    virtual int64_t Read(void* pBuffer, int64_t nBytes) = 0;
    virtual int64_t Write(const void* pBuffer, int64_t nBytes) = 0;
    virtual int64_t Seek(int64_t nOffset, int32_t nOrigin) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
    int64_t Skip(int64_t nBytes) { return Seek(nBytes, 1); }
};

// A C FILE handle. Does not own it: the owner closes it.
class CStdioFile : public CAbstractFile
{
public:
    explicit CStdioFile(FILE* pFile) : m_pFile(pFile) {}

    int64_t Read(void* pBuffer, int64_t nBytes) override;
    int64_t Write(const void* pBuffer, int64_t nBytes) override;
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override;
    int64_t GetSize() override;

    FILE* GetHandle() const { return m_pFile; }

private:
    FILE* m_pFile;
};

// A window of nSize bytes at nStart inside another file (not owned). Reads, writes and seeks stay
// inside the window; positions and sizes are counted from its start.
class CInFile : public CAbstractFile
{
public:
    // nSize -1 reaches to the end of the file. Throws CException when the window does not fit.
    CInFile(CAbstractFile* pFile, int64_t nStart, int64_t nSize);

    int64_t Read(void* pBuffer, int64_t nBytes) override;
    int64_t Write(const void* pBuffer, int64_t nBytes) override;
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override;
    int64_t GetSize() override;

private:
    int64_t BytesLeft(int64_t nBytes) const;

    int64_t m_nStart;
    int64_t m_nSize;
    CAbstractFile* m_pFile;
    int64_t m_nPosition;
};

// Bytes in memory. Made empty it grows as it is written and owns its buffer; made over a caller's
// buffer it is a read-only view until the first write, which moves the bytes into a buffer of its
// own (the caller's memory is never written or reallocated). Seeks stay within [0, size].
class CMemoryFile : public CAbstractFile
{
public:
    CMemoryFile() = default;
    CMemoryFile(const void* pData, int64_t nSize);
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;
    ~CMemoryFile() override;

    int64_t Read(void* pBuffer, int64_t nBytes) override;
    int64_t Write(const void* pBuffer, int64_t nBytes) override;
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override { return m_nPosition; }
    int64_t GetSize() override { return m_nSize; }

    const uint8_t* GetData() const { return m_pData; }
    bool OwnsData() const { return m_bOwnsData; }

private:
    int64_t m_nSize = 0;
    int64_t m_nCapacity = 0;
    int64_t m_nPosition = 0;
    uint8_t* m_pData = nullptr;
    bool m_bOwnsData = true;
};

// Process-wide settings of named files: whether they may be opened at all and the folder their
// names are relative to (empty: the working folder).
struct CFileManager
{
    bool m_bEnabled = true;
    CStringBase m_BaseFolder;

    static CFileManager& Get();
};

// A named disk file, read-only, read through a window over the whole file.
class CFile : public CAbstractFile
{
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile() override { Close(); }

    // Opens pPath (backslashes become "/", relative to the manager's base folder); false, with a
    // line in the library's log, when it cannot.
    bool Open(const char* pPath);
    void Close();
    bool IsOpen() const { return m_pInFile != nullptr; }
    // Wraps an open C FILE handle, which the file then owns.
    void SetFile(FILE* pFile);
    const CStringBase& GetName() const { return m_Name; }

    int64_t Read(void* pBuffer, int64_t nBytes) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t nOffset, int32_t nOrigin) override;
    int64_t Tell() override;
    int64_t GetSize() override;

private:
    CStdioFile* m_pStdioFile = nullptr;
    CInFile* m_pInFile = nullptr;
    CStringBase m_Name;
};

// Opens pFileName for reading into file; false when the manager is disabled, the name is longer
// than 255 characters or the file cannot be opened.
bool OpenFile(const CFileManager& manager, CFile& file, const char* pFileName);

} // namespace Engine
