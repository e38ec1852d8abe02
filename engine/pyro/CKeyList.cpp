/*
 * Stores a curve as keys in time order, reads and writes it through an archive, and evaluates it
 * at any x. Every path that fills the list calls Clear first and then CreateKeyList, which picks
 * the inline array or the heap; Clear relies on that choice to know what to delete.
 */
#include "engine/pyro/CKeyList.h"

#include "engine/pyro/CArchive.h"

#include <cassert>
#include <cstring>

namespace Engine
{

CKeyList& CKeyList::operator=(const CKeyList& other)
{
    if (this == &other)
        return *this;
    Clear();
    // Copies the keys, not the pointer, since a short list's pointer leads into the other object
    // itself.
    if (other.m_nCount > 0)
        std::memcpy(CreateKeyList(other.m_nCount), other.m_KeyList, sizeof(CKey) * size_t(other.m_nCount));
    m_bSmooth = other.m_bSmooth;
    return *this;
}

CKeyList::CKey* CKeyList::CreateKeyList(int32_t nCount)
{
    assert(m_KeyList == NULL);
    assert(nCount >= 0);
    // Three keys still fit inside the object; a fourth moves the whole list to the heap.
    m_KeyList = nCount <= 3 ? m_Inside : new CKey[size_t(nCount)];
    m_nCount = nCount;
    return m_KeyList;
}

void CKeyList::Clear()
{
    if (m_KeyList != m_Inside)
        delete[] m_KeyList;
    m_KeyList = nullptr;
    m_nCount = 0;
}

void CKeyList::SetConstant(float value)
{
    Clear();
    *CreateKeyList(1) = {0.0f, value};
}

void CKeyList::ReadKeyList(CArchive& archive, int32_t nVersion)
{
    Clear();
    // 28 is the 8 bytes of time and value plus the 20 skipped below.
    const int64_t keyBytes = nVersion >= 0x16000 ? 28 : 8;
    const int32_t count = archive.ReadCount(keyBytes);
    CKey* keys = CreateKeyList(count);
    for (int32_t i = 0; i < count; ++i)
    {
        keys[i].time = archive.ReadFloat();
        keys[i].value = archive.ReadFloat();
        if (nVersion >= 0x16000)
        {
            uint8_t skipped[20];
            archive.Read(skipped, sizeof(skipped));
        }
    }
    m_bSmooth = archive.ReadBool32();
    // Equal ends make a constant, so dropping the second key lets GetValue return early. Both keys
    // are in the inline array, so the smaller count does not affect freeing.
    if (count == 2 && keys[0].value == keys[1].value)
        m_nCount = 1;
}

void CKeyList::WriteKeyList(CArchive& archive) const
{
    archive.WriteUInt32(uint32_t(m_nCount));
    const uint8_t reserved[20] = {};
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        archive.WriteFloat(m_KeyList[i].time);
        archive.WriteFloat(m_KeyList[i].value);
        archive.Write(reserved, sizeof(reserved));
    }
    archive.WriteBool32(m_bSmooth);
}

void CKeyList::ScaleValues(float fFactor)
{
    for (int32_t i = 0; i < m_nCount; ++i)
        m_KeyList[i].value *= fFactor;
}

float CKeyList::GetValue(float x) const
{
    if (m_nCount <= 0)
        return 0.0f;
    const CKey* keys = m_KeyList;
    if (m_nCount == 1 || x <= keys[0].time)
        return keys[0].value;
    if (x >= keys[m_nCount - 1].time)
        return keys[m_nCount - 1].value;
    int32_t k = 1;
    // Stops at the first key at or after x. The checks above guarantee that one exists and that
    // the key before it is strictly earlier, so the division below cannot be by zero.
    while (keys[k].time < x)
        ++k;
    float f = (x - keys[k - 1].time) / (keys[k].time - keys[k - 1].time);
    // Smoothstep: a quarter of the way, 0.25 becomes 0.0625 * 2.5 = 0.15625.
    if (m_bSmooth)
        f = f * f * (3 - 2 * f);
    return keys[k - 1].value + f * (keys[k].value - keys[k - 1].value);
}

} // namespace Engine
