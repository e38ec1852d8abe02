#pragma once

// Screenshots of the headless runs and the game's pictures, read back for pixel checks. The
// including program defines PEXARO_DATA_DIR and links PkgConfig::STB.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

struct Image
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::shared_ptr<unsigned char> pixels;

    bool valid() const { return pixels != nullptr; }
    const unsigned char* at(int x, int y) const
    {
        return pixels.get() + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
    }
};

// Screenshots as RGB, the game's pictures as RGBA.
inline Image load(const std::string& path, int channels)
{
    Image image;
    image.channels = channels;
    int n = 0;
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &n, channels), stbi_image_free);
    return image;
}

// A 960 x 640 screenshot of a run.
inline Image screenshot(const char* dir, const char* name)
{
    Image image = load(std::string(dir) + "/" + name, 3);
    EXPECT_TRUE(image.valid()) << "no screenshot " << name;
    if (image.valid())
    {
        EXPECT_EQ(image.width, 960) << name;
        EXPECT_EQ(image.height, 640) << name;
    }
    return image;
}

inline Image picture(const char* name)
{
    Image image = load(std::string(PEXARO_DATA_DIR) + "/" + name, 4);
    EXPECT_TRUE(image.valid()) << "no picture " << name;
    return image;
}

// The mean difference per channel between the screen and a picture drawn unscaled with its
// top-left corner at the screen pixel (left, top), over the picture's opaque pixels inside the
// part (x, y, w, h) of the picture (the whole picture when w is 0).
inline double difference(const Image& screen, const Image& pic, int left, int top, int x = 0, int y = 0, int w = 0,
                         int h = 0)
{
    if (!screen.valid() || !pic.valid())
        return 1e9;
    if (w == 0)
    {
        w = pic.width;
        h = pic.height;
    }
    double sum = 0.0;
    long count = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
        {
            const int sx = left + i, sy = top + j;
            const unsigned char* p = pic.at(i, j);
            if (p[3] != 255 || sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height)
                continue;
            const unsigned char* s = screen.at(sx, sy);
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(s[c]) - int(p[c]));
            count += 3;
        }
    return count > 0 ? sum / double(count) : 1e9;
}
