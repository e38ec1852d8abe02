// Checks the screenshots of the first-screens run (FirstScreens.cmake) against the places and
// colours the screens fix, comparing the screen with the game's own pictures where they are drawn
// unscaled. The run must have written them first (a test fixture of ctest).
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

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
Image load(const std::string& path, int channels)
{
    Image image;
    image.channels = channels;
    int n = 0;
    image.pixels.reset(stbi_load(path.c_str(), &image.width, &image.height, &n, channels), stbi_image_free);
    return image;
}

Image shot(const char* name)
{
    Image image = load(std::string(FIRST_SCREENS_DIR) + "/" + name, 3);
    EXPECT_TRUE(image.valid()) << "no screenshot " << name;
    if (image.valid())
    {
        EXPECT_EQ(image.width, 960) << name;
        EXPECT_EQ(image.height, 640) << name;
    }
    return image;
}

Image picture(const char* name)
{
    Image image = load(std::string(PEXARO_DATA_DIR) + "/" + name, 4);
    EXPECT_TRUE(image.valid()) << "no picture " << name;
    return image;
}

// The mean difference per channel between the screen and a picture drawn unscaled with its
// top-left corner at the screen pixel (left, top), over the picture's opaque pixels inside the
// part (x, y, w, h) of the picture (the whole picture when w is 0).
double difference(const Image& screen, const Image& pic, int left, int top, int x = 0, int y = 0, int w = 0, int h = 0)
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

bool black(const Image& screen, int x, int y)
{
    const unsigned char* p = screen.at(x, y);
    return p[0] < 3 && p[1] < 3 && p[2] < 3;
}

// Pictures drawn at their size match within JPEG noise and texture sampling.
constexpr double kSame = 8.0;

} // namespace

// A 960 x 640 screen (aspect 1.5) shows the normal splash picture, scaled to the screen's width
// (960 of 960 pixels: scale 1) and hanging from the top edge; its lower 80 rows lie below the screen.
TEST(FirstScreens, SplashFillsTheScreenFromTheTop)
{
    const Image screen = shot("splash.png");
    const Image splash = picture("images/splash/splash.jpg");
    ASSERT_EQ(splash.width, 960);
    EXPECT_LT(difference(screen, splash, 0, 0), kSame);
}

// The completed intro: five panels at their places over black, the skip sign 4 units in from the
// bottom-right corner.
TEST(FirstScreens, IntroPanelsSitAtTheirPlacesOverBlack)
{
    const Image screen = shot("intro.png");
    struct Panel
    {
        const char* file;
        int x, y; // centre, GUI units (y up)
    };
    // Panels 1 and 4 carry nothing on top: the whole picture must match.
    for (const Panel& p : {Panel{"images/intro/intro1.png", 287, 524}, Panel{"images/intro/intro4.png", 202, 110}})
    {
        const Image pic = picture(p.file);
        EXPECT_LT(difference(screen, pic, p.x - pic.width / 2, 640 - p.y - pic.height / 2), kSame) << p.file;
    }
    // The others under their decorations: their top rows right of what flies and shines there (the
    // tornado of the second panel sways around x 94, the light of the fifth reaches up to x 245).
    for (const Panel& p : {Panel{"images/intro/intro2.png", 757, 524}, Panel{"images/intro/intro3.png", 480, 317},
                           Panel{"images/intro/intro5.png", 672, 110}})
    {
        const Image pic = picture(p.file);
        EXPECT_LT(difference(screen, pic, p.x - pic.width / 2, 640 - p.y - pic.height / 2, 260, 0, pic.width - 260, 6),
                  kSame)
            << p.file;
    }
    const Image skip = picture("images/intro/button_skip_intro.png");
    EXPECT_LT(difference(screen, skip, 956 - skip.width, 640 - 4 - skip.height), kSame);
    // The black backdrop between the panels: left of the first, between the first two, above them.
    EXPECT_TRUE(black(screen, 3, 116));
    EXPECT_TRUE(black(screen, 570, 116));
    EXPECT_TRUE(black(screen, 480, 3));
}

// The title screen: the big PLAY picture centred at (480, 300) above the dimmed farm, the title
// picture in the top-left corner.
TEST(FirstScreens, MainMenuShowsPlayAndTheTitle)
{
    const Image screen = shot("mainmenu.png");
    const Image play = picture("images/button_play.png");
    EXPECT_LT(difference(screen, play, 480 - play.width / 2, 640 - 300 - play.height / 2), kSame);
    const Image title = picture("images/title.png");
    EXPECT_LT(difference(screen, title, 0, 0), kSame);
}

// The garage: the top panel is shown, its back button in the safe area's top-left corner.
TEST(FirstScreens, GarageShowsTheTopPanelsBackButton)
{
    const Image screen = shot("garage.png");
    const Image back = picture("images/button_back.png");
    EXPECT_LT(difference(screen, back, 0, 0), kSame);
}

// The story track select: the first track's picture (the green theme) centred at (264, 138) of the
// track board, which is centred on the screen: above the score strip it is drawn as it is.
TEST(FirstScreens, TrackSelectShowsTheFirstTracksPicture)
{
    const Image screen = shot("mapselect.png");
    const Image board = picture("images/track_select_bg.png");
    const Image track = picture("images/track_green.png");
    const int boardLeft = 480 - board.width / 2, boardBottom = 320 - board.height / 2;
    const int left = boardLeft + 264 - track.width / 2;
    const int top = 640 - (boardBottom + 138 + track.height / 2);
    // The strip covers the picture's lowest 44 rows, the caption may reach into the top ones.
    EXPECT_LT(difference(screen, track, left, top, 20, 20, track.width - 40, track.height - 44 - 30), kSame);
}

// The race is on screen: sky above the hills on the left, ground and road (no sky) at the bottom.
TEST(FirstScreens, PlayReachesTheRace)
{
    const Image screen = shot("race.png");
    ASSERT_TRUE(screen.valid());
    for (const auto& [x, y] : {std::pair{40, 80}, std::pair{150, 60}})
    {
        const unsigned char* p = screen.at(x, y);
        EXPECT_GT(p[2], p[0] + 40) << x << ", " << y << ": sky";
    }
    for (const auto& [x, y] : {std::pair{150, 600}, std::pair{800, 600}})
    {
        const unsigned char* p = screen.at(x, y);
        EXPECT_LT(p[2], p[0]) << x << ", " << y << ": ground";
    }
}
