/*
 * Builds the leading bytes of DDS, KTX and PVR files as byte vectors, to which a test appends
 * image data of its own. The builders do not depend on one another and check none of their
 * arguments, so a test can also describe sizes or level counts that no real image has.
 */
#pragma once

#include "engine/horde3d/formats/BinaryIO.h"

#include <cstdint>
#include <vector>

// Hand-made container headers for the tests, written field by field from the formats' layouts.
namespace fixtures
{

inline std::vector<uint8_t> ddsHeader(uint32_t width, uint32_t height, uint32_t levels, const char* fourCC,
                                      bool cube = false, uint32_t depth = 0)
{
    std::vector<uint8_t> out;
    Horde3D::BinaryWriter w(out);
    w.write("DDS ", 4);
    // 31 words make up the 124 bytes stated in h[0]; with the magic in front, image data starts at
    // byte 128.
    uint32_t h[31] = {};
    h[0] = 124;
    h[1] = 0x1007 | (levels > 1 ? 0x20000u : 0u) | (depth > 0 ? 0x800000u : 0u);
    h[2] = height;
    h[3] = width;
    h[5] = depth;
    h[6] = levels;
    h[18] = 32;
    if (fourCC != nullptr)
    {
        h[19] = 0x4;
        // Copies exactly four bytes, so a numeric code containing zero bytes works as well as four
        // letters.
        std::memcpy(&h[20], fourCC, 4);
    }
    else // 32-bit BGRA with alpha
    {
        h[19] = 0x41;
        h[21] = 32;
        h[22] = 0x00FF0000;
        h[23] = 0x0000FF00;
        h[24] = 0x000000FF;
        h[25] = 0xFF000000;
    }
    h[26] = 0x1000;
    // 0xFE00 is the cube map bit 0x200 together with the six face bits 0xFC00.
    h[27] = (cube ? 0xFE00u : 0u) | (depth > 0 ? 0x200000u : 0u);
    w.write(h, sizeof h);
    return out;
}

// KTX 1.1 header; the caller appends per level: imageSize, then the face images.
inline std::vector<uint8_t> ktxHeader(uint32_t glType, uint32_t glFormat, uint32_t internalFormat, uint32_t width,
                                      uint32_t height, uint32_t faces, uint32_t levels, uint32_t keyValueBytes = 0)
{
    std::vector<uint8_t> out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Horde3D::BinaryWriter w(out);
    // Thirteen words after the 12-byte identifier give a 64-byte header, and the first of them
    // marks the byte order.
    for (uint32_t v : {0x04030201u, glType, 1u, glFormat, internalFormat, glFormat, width, height, 0u, 0u, faces,
                       levels, keyValueBytes})
        w.put<uint32_t>(v);
    out.resize(out.size() + keyValueBytes, 0);
    return out;
}

// PVR version 3 header with no metadata.
inline std::vector<uint8_t> pvrHeader(uint64_t pixelFormat, uint32_t channelType, uint32_t width, uint32_t height,
                                      uint32_t faces, uint32_t levels, uint32_t metaBytes = 0)
{
    std::vector<uint8_t> out;
    Horde3D::BinaryWriter w(out);
    w.put<uint32_t>(0x03525650u);
    w.put<uint32_t>(0);
    w.put<uint64_t>(pixelFormat);
    w.put<uint32_t>(0);
    w.put<uint32_t>(channelType);
    // The format stores height before width, the reverse of the parameter order.
    for (uint32_t v : {height, width, 1u, 1u, faces, levels, metaBytes})
        w.put<uint32_t>(v);
    out.resize(out.size() + metaBytes, 0);
    return out;
}

} // namespace fixtures
