#pragma once

#include <stb_image_write.h>

#include <cstdint>
#include <vector>

namespace testing_support
{

// Pictures for tests, made in memory: RGBA8 pixel arrays (rows top down) and their PNG and JPEG
// files through stb_image_write. Link PkgConfig::STB.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Pixels(int w, int h, uint32_t rgbaColour = 0) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4)
    {
        fill(0, 0, w, h, rgbaColour);
    }
    // A rectangle of one colour, 0xRRGGBBAA; x and y count from the top-left.
    void fill(int x, int y, int w, int h, uint32_t rgbaColour)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                set(i, j, rgbaColour);
    }
    void set(int x, int y, uint32_t rgbaColour)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = uint8_t(rgbaColour >> 24);
        p[1] = uint8_t(rgbaColour >> 16);
        p[2] = uint8_t(rgbaColour >> 8);
        p[3] = uint8_t(rgbaColour);
    }
};

inline void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Screenshots flip the writer's rows (a setting of the whole process): files here are written top
// row first again.
inline std::vector<uint8_t> encodePng(const Pixels& p)
{
    std::vector<uint8_t> file;
    stbi_flip_vertically_on_write(0);
    stbi_write_png_to_func(appendBytes, &file, p.width, p.height, 4, p.rgba.data(), p.width * 4);
    return file;
}

// Quality 100; JPEG has no alpha.
inline std::vector<uint8_t> encodeJpeg(const Pixels& p)
{
    std::vector<uint8_t> file;
    stbi_flip_vertically_on_write(0);
    stbi_write_jpg_to_func(appendBytes, &file, p.width, p.height, 4, p.rgba.data(), 100);
    return file;
}

} // namespace testing_support
