#pragma once

// Screenshots of the headless runs and the game's pictures, read back for pixel checks. The
// including program defines PEXARO_DATA_DIR and links PkgConfig::STB.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <algorithm>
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
// part (x, y, w, h) of the picture (the whole picture when w is 0). With light below 1 the picture
// is compared as a dimmer over it lets that share of its colour through.
inline double difference(const Image& screen, const Image& pic, int left, int top, int x = 0, int y = 0, int w = 0,
                         int h = 0, double light = 1.0)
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
                sum += std::abs(double(s[c]) - light * double(p[c]));
            count += 3;
        }
    return count > 0 ? sum / double(count) : 1e9;
}

using Colour = std::array<double, 3>;

// The mean colour of the square of half-size r round (x, y).
inline Colour mean(const Image& image, int x, int y, int r)
{
    Colour sum{0.0, 0.0, 0.0};
    int count = 0;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
        {
            if (i < 0 || j < 0 || i >= image.width || j >= image.height)
                continue;
            const unsigned char* p = image.at(i, j);
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++count;
        }
    for (double& c : sum)
        c /= count > 0 ? count : 1;
    return sum;
}

inline double distance(const Colour& a, const Colour& b)
{
    double d = 0.0;
    for (int c = 0; c < 3; ++c)
        d += std::abs(a[c] - b[c]);
    return d;
}

inline Colour times(Colour c, double k)
{
    for (double& v : c)
        v *= k;
    return c;
}

// Whether the screen at (x, y) looks more like the middle of a won star than of an empty slot. The
// pictures are 48 x 48; r is the half-size of the compared square on the screen, scale the drawn
// scale, light the share of their colour that shows (below a tutorial's dimming).
inline bool starAt(const Image& screen, int x, int y, int r, double scale, double light = 1.0)
{
    const Image star = picture("images/level_star.png");
    const Image slot = picture("images/level_star_slot.png");
    if (!screen.valid() || !star.valid() || !slot.valid())
        return false;
    const int pictureR = int(r / scale);
    const Colour seen = mean(screen, x, y, r);
    return distance(seen, times(mean(star, 24, 24, pictureR), light)) <
           distance(seen, times(mean(slot, 24, 24, pictureR), light));
}

// The story track select's board: the first track's picture (the green theme) centred at (264, 138)
// of the track board, which is centred on the screen. Above the score strip (its lowest 44 rows)
// and below the caption (its top 30) it is drawn as it is.
inline double firstTrackDifference(const Image& screen)
{
    const Image board = picture("images/track_select_bg.png");
    const Image track = picture("images/track_green.png");
    const int boardLeft = 480 - board.width / 2, boardBottom = 320 - board.height / 2;
    const int left = boardLeft + 264 - track.width / 2;
    const int top = 640 - (boardBottom + 138 + track.height / 2);
    return difference(screen, track, left, top, 20, 20, track.width - 40, track.height - 44 - 30);
}

// Whether a screen shows a picture at all: more than a few colours, spread in brightness.
inline bool lively(const Image& screen)
{
    if (!screen.valid())
        return false;
    bool seen[4096] = {};
    int colours = 0;
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < screen.height; y += 2)
        for (int x = 0; x < screen.width; x += 2)
        {
            const unsigned char* p = screen.at(x, y);
            const int key = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
            colours += seen[key] ? 0 : 1;
            seen[key] = true;
            const double l = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
            sum += l;
            squares += l * l;
        }
    const double n = double((screen.height + 1) / 2) * double((screen.width + 1) / 2);
    const double spread = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    return colours >= 16 && spread >= 12.0;
}
