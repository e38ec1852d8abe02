#include "engine/horde3d/device/TextureFormat.h"

#include <algorithm>

namespace Horde3D
{

uint64_t textureDataSize(int format, uint32_t width, uint32_t height, uint32_t depth)
{
    const uint64_t w = width, h = height, d = depth;
    // Edge blocks of a size that is not a multiple of 4 still hold a whole block of data; counting
    // only full blocks would hand GL too few bytes for such images.
    const uint64_t blocks = d * std::max<uint64_t>(1, (w + 3) / 4) * std::max<uint64_t>(1, (h + 3) / 4);
    switch (format)
    {
    case TextureFormat::RGBA8:
        return w * h * d * 4;
    case TextureFormat::DXT1:
    case TextureFormat::ETC1:
        return blocks * 8;
    case TextureFormat::DXT3:
    case TextureFormat::DXT5:
        return blocks * 16;
    case TextureFormat::RGBA16F:
        return w * h * d * 8;
    case TextureFormat::RGBA32F:
        return w * h * d * 16;
    case TextureFormat::PVRTCI_RGB_2BPP:
    case TextureFormat::PVRTCI_RGBA_2BPP:
        return (std::max<uint64_t>(w, 16) * std::max<uint64_t>(h, 8) * 2 + 7) / 8;
    case TextureFormat::PVRTCI_RGB_4BPP:
    case TextureFormat::PVRTCI_RGBA_4BPP:
        return (std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8) * 4 + 7) / 8;
    default:
        return 0;
    }
}

} // namespace Horde3D
