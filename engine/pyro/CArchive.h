#pragma once

#include "engine/pyro/CStringBase.h"
#include "engine/pyro/Files.h"

#include <cstdint>

namespace Engine
{

// Reads and writes the library's little-endian binary data through one file (not owned). A read
// or write that moves fewer bytes than asked throws CException; so does a count that promises more
// elements than the bytes left in the file can hold, before anything is allocated for them.
class CArchive
{
public:
    explicit CArchive(CAbstractFile& file) : m_File(file) {}

    void Read(void* pDst, int64_t nBytes);
    void Write(const void* pSrc, int64_t nBytes);

    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return int32_t(ReadUInt32()); }
    float ReadFloat();
    // A truth value stored in 4 bytes (non-zero is true), or in one byte.
    bool ReadBool32() { return ReadUInt32() != 0; }
    bool ReadBool8() { return ReadUInt8() != 0; }
    // A u32 count of elements of at least nElementBytes bytes each, checked against the bytes left.
    int32_t ReadCount(int64_t nElementBytes);
    // Throws the short-read error unless nBytes more bytes are left in the file.
    void CheckLeft(int64_t nBytes);

    void WriteUInt8(uint8_t value) { Write(&value, 1); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value) { WriteUInt32(uint32_t(value)); }
    void WriteFloat(float value);
    void WriteBool32(bool value) { WriteUInt32(value ? 1 : 0); }

    // A u8 length; 255 means a u16 length follows, and a u16 of 0xFFFE or more a u32 length. The
    // bytes are kept as stored, no character set applied.
    void ReadString(CStringBase& string);
    void WriteString(const CStringBase& string);

    CAbstractFile& GetFile() { return m_File; }

private:
    CAbstractFile& m_File;
};

} // namespace Engine
