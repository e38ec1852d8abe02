#include "engine/horde3d/formats/ImageContainer.h"

#include <vector>

// Parses arbitrary bytes as a texture container and decodes every level it finds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Horde3D::ImageContainerInfo info;
    if (!Horde3D::parseImageContainer(data, size, info))
        return 0;
    uint32_t faces = info.cubeMap ? 6 : 1;
    std::vector<uint8_t> rgba;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < info.levels; ++l)
        {
            Horde3D::ImageLevel level;
            if (!Horde3D::getImageLevel(info, f, l, data, size, level))
                continue;
            // Keep each run small: huge declared sizes are legal but slow to decode.
            if (size_t(level.width) * level.height * level.depth > (1u << 18))
                continue;
            rgba.resize(size_t(level.width) * level.height * level.depth * 4);
            Horde3D::convertImageToRGBA8(rgba.data(), size_t(level.width) * 4, level.data, level.width, level.height,
                                         level.depth, info.kind);
        }
    return 0;
}
