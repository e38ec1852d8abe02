#pragma once

#include <cstdint>

namespace Horde3D
{

// Pixel formats shared by the texture resource, render targets and the render device.
struct TextureFormat
{
    enum List
    {
        Unknown = 0,
        RGBA8 = 1,
        DXT1 = 2,
        DXT3 = 3,
        DXT5 = 4,
        RGBA16F = 5,
        RGBA32F = 6,
        DEPTH = 7,
        PVRTCI_RGB_2BPP = 8,
        PVRTCI_RGBA_2BPP = 9,
        PVRTCI_RGB_4BPP = 10,
        PVRTCI_RGBA_4BPP = 11,
        ETC1 = 12
    };
};

// Byte size of mip level 0 of an image of the format (width x height x depth pixels); 0 for the
// depth format and unknown formats. Block-compressed formats count partial blocks as whole ones.
// 64 bits: the largest textures hold more than 4 GiB.
uint64_t textureDataSize(int format, uint32_t width, uint32_t height, uint32_t depth);

} // namespace Horde3D
