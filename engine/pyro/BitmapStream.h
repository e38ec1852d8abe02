#pragma once

#include "engine/pyro/CBitmapIO.h"

#include <cstdint>
#include <vector>

// Helpers the image readers share (private to the library).
namespace Engine
{
namespace BitmapStream
{

inline bool ReadExact(CBitmapIO::CFile& file, void* pBuffer, int64_t nBytes)
{
    return file.Read(pBuffer, nBytes) == nBytes;
}

inline int64_t BytesLeft(CBitmapIO::CFile& file)
{
    const int64_t left = file.GetSize() - file.Tell();
    return left < 0 ? 0 : left;
}

// Moves nBytes forward; false when that passes the end.
inline bool SkipBytes(CBitmapIO::CFile& file, int64_t nBytes)
{
    if (nBytes < 0 || nBytes > BytesLeft(file))
        return false;
    file.Seek(nBytes, 1);
    return true;
}

inline uint16_t LoadBE16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t LoadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t LoadLE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The next bytes of a stream, taken into memory at once and handed out with their bounds checked.
class CByteSource
{
public:
    // Takes up to nMaxBytes of what is left of file.
    CByteSource(CBitmapIO::CFile& file, int64_t nMaxBytes)
    {
        const int64_t left = BytesLeft(file);
        m_Bytes.resize(size_t(nMaxBytes < left ? nMaxBytes : left));
        const int64_t got = file.Read(m_Bytes.data(), int64_t(m_Bytes.size()));
        m_Bytes.resize(size_t(got > 0 ? got : 0));
    }

    // The next nBytes, or null when fewer are left.
    const uint8_t* Take(size_t nBytes)
    {
        if (m_Bytes.size() - m_nPos < nBytes)
            return nullptr;
        const uint8_t* p = m_Bytes.data() + m_nPos;
        m_nPos += nBytes;
        return p;
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_nPos = 0;
};

} // namespace BitmapStream
} // namespace Engine
