/*
 * Implements copy-on-write text over malloc blocks. A string holds only a pointer to its
 * characters; the header is found by stepping back from it, so the pointer must always lie just
 * behind a header. Assignment shares a block by raising its count, while the writing methods look
 * at count and capacity and move to a new block when either forbids writing in place. Blocks are
 * freed in Release alone, which leaves the string on the shared empty text.
 */
#include "engine/pyro/CStringBase.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Engine
{

namespace
{
// The shared empty string: count -1 (locked, never freed), length 0, capacity 0, text "".
struct sNullString
{
    // data() yields the address just past the header, so text must stay the member directly after
    // it.
    CStringBase::CStringData header{-1, 0, 0};
    char text[1] = {0};
};
// Its initialisers are constants, so it is ready before any static string elsewhere is
// constructed.
sNullString gNullString;

// A block with room for capacity characters and the terminator, holding length characters.
CStringBase::CStringData* newBlock(int capacity, int length)
{
    // The extra byte is for the terminator: capacity 7 takes 16 + 7 + 1 = 24 bytes.
    auto* block =
        static_cast<CStringBase::CStringData*>(std::malloc(sizeof(CStringBase::CStringData) + size_t(capacity) + 1));
    if (!block)
        throw std::bad_alloc();
    block->m_nRefs = 1;
    block->m_nMaxChars = capacity;
    block->m_nDataLength = length;
    block->data()[length] = 0;
    return block;
}

// Capacities of concatenations grow as 2^k - 1 so that repeated appends reallocate rarely.
int concatCapacity(int length)
{
    // The result stays above length: 6 gives 7, 7 gives 15 and 20 gives 31, so at least one more
    // character fits without a new block.
    int capacity = 7;
    while (capacity <= length)
        capacity = capacity * 2 + 1;
    return capacity;
}
} // namespace

CStringBase::CStringData* CStringBase::GetNullData()
{
    return &gNullString.header;
}

CStringBase::CStringBase() : m_pBuffer(GetNullData()->data()) {}

// Delegating first gives AssignCopy a valid block to inspect. Null text leaves the string empty.
CStringBase::CStringBase(const char* text) : CStringBase()
{
    if (text)
        AssignCopy(text, int(std::strlen(text)));
}

CStringBase::CStringBase(const char* text, int length) : CStringBase()
{
    if (text && length > 0)
        AssignCopy(text, length);
}

// The assignment releases the current block, so the string has to be the empty one before it runs.
CStringBase::CStringBase(const CStringBase& other) : CStringBase()
{
    *this = other;
}

CStringBase::~CStringBase()
{
    Release();
}

// Overwrites m_pBuffer without releasing it, so the caller must already have given up its
// reference. The new characters are unset up to the terminator.
void CStringBase::AllocBuffer(int nLen)
{
    assert(nLen >= 0);
    if (nLen == 0)
    {
        m_pBuffer = GetNullData()->data();
        return;
    }
    m_pBuffer = newBlock(nLen, nLen)->data();
}

void CStringBase::Release()
{
    assert(m_pBuffer != NULL);
    CStringData* data = GetData();
    if (data != GetNullData())
    {
        assert(data->m_nRefs != 0);
        // Locked blocks, with a negative count, are neither counted down nor freed. A block that
        // others still hold only loses one reference.
        if (data->m_nRefs > 0 && --data->m_nRefs == 0)
            std::free(data);
        m_pBuffer = GetNullData()->data();
    }
}

void CStringBase::Empty()
{
    Release();
    assert(GetLength() == 0);
    assert(m_pBuffer[0] == char(0));
}

void CStringBase::AllocBeforeWrite(int nLen)
{
    CStringData* data = GetData();
    // The empty text has count -1, so it too is replaced here. A block that is kept still has its
    // old length, which the caller must update.
    if (data->m_nRefs > 1 || data->m_nRefs < 0 || nLen > data->m_nMaxChars)
    {
        Release();
        AllocBuffer(nLen);
    }
    assert(GetData()->m_nRefs <= 1);
}

void CStringBase::CopyBeforeWrite()
{
    CStringData* data = GetData();
    if (data->m_nRefs > 1)
    {
        const char* old = m_pBuffer;
        const int length = data->m_nDataLength;
        // The count was at least 2, so it cannot reach zero here, and the other holders keep old
        // alive for the copy below.
        --data->m_nRefs;
        AllocBuffer(length);
        std::memcpy(m_pBuffer, old, size_t(length));
    }
    assert(GetData()->m_nRefs <= 1);
}

void CStringBase::AssignCopy(const char* text, int length)
{
    if (length <= 0)
    {
        Empty();
        return;
    }
    // The text may live inside this string's own block: copy it aside before the block can go.
    if (text >= m_pBuffer && text <= m_pBuffer + GetData()->m_nMaxChars && GetData() != GetNullData())
    {
        // The copy starts from the empty text, so this branch is not entered again. The assignment
        // shares its block, and the count falls from 2 to 1 when copy goes out of scope.
        CStringBase copy(text, length);
        *this = copy;
        return;
    }
    AllocBeforeWrite(length);
    std::memcpy(m_pBuffer, text, size_t(length));
    GetData()->m_nDataLength = length;
    m_pBuffer[length] = 0;
}

CStringBase& CStringBase::operator=(const CStringBase& other)
{
    // Covers self-assignment and strings that already share a block. Past this test the blocks
    // differ, so Release cannot free the one about to be shared.
    if (m_pBuffer == other.m_pBuffer)
        return *this;
    CStringData* theirs = other.GetData();
    if (theirs->m_nRefs < 0)
    {
        // A locked block (or the shared empty one) is never shared: take a copy of its text.
        AssignCopy(other.m_pBuffer, other.GetLength());
        return *this;
    }
    Release();
    m_pBuffer = other.m_pBuffer;
    ++theirs->m_nRefs;
    return *this;
}

CStringBase& CStringBase::operator=(const char* text)
{
    AssignCopy(text, text ? int(std::strlen(text)) : 0);
    return *this;
}

void CStringBase::ConcatCopy(const char* a, int aLength, const char* b, int bLength)
{
    // Written as a subtraction so that the check itself cannot overflow; the 1 is the terminator.
    assert(bLength <= INT32_MAX - aLength - 1);
    const int length = aLength + bLength;
    if (length == 0)
    {
        Empty();
        return;
    }
    // A new block; the old one (which a or b may point into) stays alive until both are copied.
    CStringData* block = newBlock(concatCapacity(length), length);
    std::memcpy(block->data(), a, size_t(aLength));
    std::memcpy(block->data() + aLength, b, size_t(bLength));
    Release();
    m_pBuffer = block->data();
}

void CStringBase::Append(const char* text, int length)
{
    if (length <= 0)
        return;
    const int oldLength = GetLength();
    CStringData* data = GetData();
    // With 5 characters in a block of 7, 2 more fit in place; 3 more make 8 and move to a block of
    // 15. An empty string has count -1, so its first append takes a new block.
    if (data->m_nRefs != 1 || length > data->m_nMaxChars - oldLength)
    {
        ConcatCopy(m_pBuffer, oldLength, text, length);
        return;
    }
    // The text may come from this same block, as when a string is appended to itself.
    std::memmove(m_pBuffer + oldLength, text, size_t(length));
    data->m_nDataLength = oldLength + length;
    m_pBuffer[oldLength + length] = 0;
}

CStringBase& CStringBase::operator+=(const CStringBase& other)
{
    Append(other.m_pBuffer, other.GetLength());
    return *this;
}

CStringBase& CStringBase::operator+=(const char* text)
{
    if (text)
        Append(text, int(std::strlen(text)));
    return *this;
}

CStringBase operator+(const CStringBase& a, const CStringBase& b)
{
    CStringBase result;
    result.ConcatCopy(a.m_pBuffer, a.GetLength(), b.m_pBuffer, b.GetLength());
    return result;
}

bool CStringBase::operator==(const CStringBase& other) const
{
    // Comparing lengths and then bytes also covers text with embedded zeros, whereas the const
    // char* version stops at the first zero and treats null as empty.
    return GetLength() == other.GetLength() && std::memcmp(m_pBuffer, other.m_pBuffer, size_t(GetLength())) == 0;
}

bool CStringBase::operator==(const char* text) const
{
    return std::strcmp(m_pBuffer, text ? text : "") == 0;
}

char* CStringBase::GetBuffer(int nMinChars)
{
    assert(nMinChars >= 0);
    CStringData* data = GetData();
    if (data->m_nRefs > 1 || data->m_nRefs < 0 || nMinChars > data->m_nMaxChars)
    {
        const char* old = m_pBuffer;
        const int oldLength = data->m_nDataLength;
        // Never less than the current length, so the text survives: a shared string of 10
        // characters asked for 4 gets room for 10.
        const int capacity = nMinChars > oldLength ? nMinChars : oldLength;
        // No text to keep and no room asked for: the current block is returned even if it is
        // shared, so nothing may be written to it.
        if (capacity == 0)
            return m_pBuffer;
        CStringData* block = newBlock(capacity, oldLength);
        std::memcpy(block->data(), old, size_t(oldLength));
        Release();
        m_pBuffer = block->data();
    }
    return m_pBuffer;
}

void CStringBase::ReleaseBuffer(int nNewChars)
{
    CopyBeforeWrite();
    // The empty text serves all empty strings, so its length and terminator must not be written.
    if (GetData() == GetNullData())
        return;
    if (nNewChars < 0)
        nNewChars = int(std::strlen(m_pBuffer));
    assert(nNewChars <= GetData()->m_nMaxChars);
    GetData()->m_nDataLength = nNewChars;
    m_pBuffer[nNewChars] = 0;
}

void CStringBase::Format(const char* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    FormatV(pFormat, args);
    va_end(args);
}

void CStringBase::FormatV(const char* pFormat, va_list args)
{
    assert(pFormat != NULL);
    // A pass over a va_list uses it up, so the measuring pass runs on a copy and args is kept for
    // the writing pass.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pFormat, measure);
    va_end(measure);
    // A negative result is a formatting error and leaves the string empty, as does a result of no
    // characters.
    if (length <= 0)
    {
        Empty();
        return;
    }
    AllocBeforeWrite(length);
    std::vsnprintf(m_pBuffer, size_t(length) + 1, pFormat, args);
    GetData()->m_nDataLength = length;
}

} // namespace Engine
