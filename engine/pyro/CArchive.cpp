/*
 * Moves numbers, counts and strings between memory and a file in little-endian form. The typed
 * methods assemble or split bytes themselves and pass them through Read and Write, which turn a
 * short transfer into a CException. ReadCount and ReadString also ask CheckLeft first, so a
 * damaged length is refused before memory is requested for it.
 */
#include "engine/pyro/CArchive.h"

#include "engine/pyro/Exceptions.h"

#include <cstring>

namespace Engine
{

void CArchive::Read(void* pDst, int64_t nBytes)
{
    const int64_t done = m_File.Read(pDst, nBytes);
    if (done != nBytes)
        throw CException("Archive serialization error: Cannot read %lld bytes, %lld readed", (long long)nBytes,
                         (long long)done);
}

void CArchive::Write(const void* pSrc, int64_t nBytes)
{
    const int64_t done = m_File.Write(pSrc, nBytes);
    if (done != nBytes)
        throw CException("Archive serialization error: Cannot write %lld bytes, %lld writed", (long long)nBytes,
                         (long long)done);
}

// Compares without moving the file position, so the caller can go on reading where it was.
void CArchive::CheckLeft(int64_t nBytes)
{
    const int64_t left = m_File.GetSize() - m_File.Tell();
    if (nBytes > left)
        throw CException("Archive serialization error: Cannot read %lld bytes, %lld readed", (long long)nBytes,
                         (long long)(left < 0 ? 0 : left));
}

uint8_t CArchive::ReadUInt8()
{
    uint8_t value = 0;
    Read(&value, 1);
    return value;
}

uint16_t CArchive::ReadUInt16()
{
    uint8_t b[2];
    Read(b, 2);
    // Built from single bytes, so the result does not depend on the host's byte order.
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t CArchive::ReadUInt32()
{
    uint8_t b[4];
    Read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float CArchive::ReadFloat()
{
    const uint32_t bits = ReadUInt32();
    float value;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&value, &bits, 4);
    return value;
}

int32_t CArchive::ReadCount(int64_t nElementBytes)
{
    const uint32_t count = ReadUInt32();
    // Widened to 64 bits first: a count of 1000 with 12-byte elements asks for 12000 bytes.
    CheckLeft(int64_t(count) * nElementBytes);
    // Counts are int32 in memory; a count past that could not be backed by a real file anyway.
    if (count > uint32_t(INT32_MAX))
        throw CException("Archive serialization error: Cannot read %u elements", count);
    return int32_t(count);
}

void CArchive::WriteUInt16(uint16_t value)
{
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    Write(b, 2);
}

void CArchive::WriteUInt32(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Write(b, 4);
}

void CArchive::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteUInt32(bits);
}

void CArchive::ReadString(CStringBase& string)
{
    uint32_t length = ReadUInt8();
    if (length == 255)
    {
        length = ReadUInt16();
        // WriteString emits only 0xFFFF as the marker for a long length, but 0xFFFE is accepted
        // too.
        if (length >= 0xFFFE)
            length = ReadUInt32();
    }
    if (length == 0)
    {
        string.Empty();
        return;
    }
    CheckLeft(length);
    // Keeps length + 1 within int32.
    if (length > uint32_t(INT32_MAX) - 1)
        throw CException("Archive serialization error: Cannot read %u bytes", length);
    char* buffer = string.GetBuffer(int(length));
    Read(buffer, length);
    // Sets the string to the stored length, so zero bytes inside it need not end it.
    string.ReleaseBuffer(int(length));
}

void CArchive::WriteString(const CStringBase& string)
{
    const uint32_t length = uint32_t(string.GetLength());
    // 255 is the marker, so 254 is the longest one-byte length. A length of 300 is written as 255,
    // 44, 1.
    if (length <= 254)
        WriteUInt8(uint8_t(length));
    else if (length <= 0xFFFD)
    {
        WriteUInt8(255);
        WriteUInt16(uint16_t(length));
    }
    else
    {
        WriteUInt8(255);
        WriteUInt16(0xFFFF);
        WriteUInt32(length);
    }
    Write(string.c_str(), length);
}

} // namespace Engine
