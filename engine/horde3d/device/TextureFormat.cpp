#include "engine/horde3d/device/TextureFormat.h"

#include <algorithm>

namespace Horde3D
{

uint32_t textureDataSize(int format, uint32_t width, uint32_t height, uint32_t depth)
{
    // Edge blocks of a size that is not a multiple of 4 still hold a whole block of data; counting
    // only full blocks would hand GL too few bytes for such images.
    uint32_t blocks = depth * std::max(1u, (width + 3) / 4) * std::max(1u, (height + 3) / 4);
    switch (format)
    {
    case TextureFormat::RGBA8:
        return width * height * depth * 4;
    case TextureFormat::DXT1:
    case TextureFormat::ETC1:
        return blocks * 8;
    case TextureFormat::DXT3:
    case TextureFormat::DXT5:
        return blocks * 16;
    case TextureFormat::RGBA16F:
        return width * height * depth * 8;
    case TextureFormat::RGBA32F:
        return width * height * depth * 16;
    case TextureFormat::PVRTCI_RGB_2BPP:
    case TextureFormat::PVRTCI_RGBA_2BPP:
        return (std::max(width, 16u) * std::max(height, 8u) * 2 + 7) / 8;
    case TextureFormat::PVRTCI_RGB_4BPP:
    case TextureFormat::PVRTCI_RGBA_4BPP:
        return (std::max(width, 8u) * std::max(height, 8u) * 4 + 7) / 8;
    default:
        return 0;
    }
}

} // namespace Horde3D
