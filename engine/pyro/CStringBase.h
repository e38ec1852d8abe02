#pragma once

#include <cstdarg>
#include <cstdint>

namespace Engine
{

// The particle library's string: a pointer to the characters of a heap block whose header (count,
// length, capacity) sits just before them. Copies share the block and bump the count; a write first
// makes the block private. Every empty string points at one shared representation whose count is -1;
// a negative count marks a block as locked, so assigning from it copies instead of sharing.
// Counts are plain integers: strings belong to the one thread that uses the library.
class CStringBase
{
public:
    CStringBase();
    CStringBase(const char* text);
    CStringBase(const char* text, int length);
    CStringBase(const CStringBase& other);
    ~CStringBase();

    CStringBase& operator=(const CStringBase& other);
    CStringBase& operator=(const char* text);
    CStringBase& operator+=(const CStringBase& other);
    CStringBase& operator+=(const char* text);
    friend CStringBase operator+(const CStringBase& a, const CStringBase& b);

    bool operator==(const CStringBase& other) const;
    bool operator==(const char* text) const;

    int GetLength() const { return GetData()->m_nDataLength; }
    int GetMaxLength() const { return GetData()->m_nMaxChars; }
    bool IsEmpty() const { return GetLength() == 0; }
    const char* c_str() const { return m_pBuffer; }
    operator const char*() const { return m_pBuffer; }

    // Back to the shared empty representation.
    void Empty();
    // A private buffer with room for nMinChars characters plus the terminator; its text is kept.
    char* GetBuffer(int nMinChars);
    // Sets the length after writing through GetBuffer; nNewChars < 0 takes the text's own length.
    void ReleaseBuffer(int nNewChars = -1);

    void Format(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* pFormat, va_list args);

    // Bytes of one block before its characters, and the count of the empty representation.
    struct CStringData
    {
        int64_t m_nRefs;
        int32_t m_nDataLength;
        int32_t m_nMaxChars;
        char* data() { return reinterpret_cast<char*>(this + 1); }
    };
    static CStringData* GetNullData();
    CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pBuffer) - 1; }

private:
    // A fresh block for nLen characters when this one is shared or too small; its text is not kept.
    void AllocBeforeWrite(int nLen);
    // A private copy when this block is shared.
    void CopyBeforeWrite();
    void AllocBuffer(int nLen);
    void AssignCopy(const char* text, int length);
    void Append(const char* text, int length);
    // This string becomes a followed by b, in a new block of a concatenation's capacity.
    void ConcatCopy(const char* a, int aLength, const char* b, int bLength);
    void Release();

    char* m_pBuffer;
};

} // namespace Engine
