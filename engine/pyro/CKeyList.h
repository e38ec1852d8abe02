#pragma once

#include <cstdint>

namespace Engine
{

class CArchive;

// A keyframed scalar: keys of (time, value) ascending by time, evaluated with linear or smoothstep
// interpolation and held flat before the first and after the last key. Lists of up to three keys
// (nearly all of them) live inside the object.
class CKeyList
{
public:
    struct CKey
    {
        float time;
        float value;
    };

    CKeyList() = default;
    CKeyList(const CKeyList& other) { *this = other; }
    CKeyList& operator=(const CKeyList& other);
    ~CKeyList() { Clear(); }

    // Room for nCount keys (uninitialised); the list must be empty.
    CKey* CreateKeyList(int32_t nCount);
    void Clear();
    // One key (0, value).
    void SetConstant(float value);

    // The stored form: u32 count, the keys (f32 time, f32 value, and from file version 0x16000
    // five more u32 that are skipped), b32 smooth. Two keys of equal value become one.
    void ReadKeyList(CArchive& archive, int32_t nVersion);
    // The stored form of version 0x16000 on, the five extra words of each key written as 0.
    void WriteKeyList(CArchive& archive) const;
    // Multiplies every key's value.
    void ScaleValues(float fFactor);

    // The value at x; 0 for a list without keys.
    float GetValue(float x) const;

    int32_t GetNumKeys() const { return m_nCount; }
    const CKey& GetKey(int32_t i) const { return m_KeyList[i]; }
    bool IsSmooth() const { return m_bSmooth; }
    void SetSmooth(bool bSmooth) { m_bSmooth = bSmooth; }

private:
    int32_t m_nCount = 0;
    CKey* m_KeyList = nullptr;
    bool m_bSmooth = false;
    CKey m_Inside[3] = {};
};

} // namespace Engine
