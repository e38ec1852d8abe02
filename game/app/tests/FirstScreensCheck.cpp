// Checks the screenshots of the first-screens run (FirstScreens.cmake) against the places and
// colours the screens fix, comparing the screen with the game's own pictures where they are drawn
// unscaled. The run must have written them first (a test fixture of ctest).
#include "game/app/tests/ScreenshotCheck.h"

#include <gtest/gtest.h>

namespace
{

Image shot(const char* name)
{
    return screenshot(FIRST_SCREENS_DIR, name);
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

// The story track select: the first track's picture on its board.
TEST(FirstScreens, TrackSelectShowsTheFirstTracksPicture)
{
    EXPECT_LT(firstTrackDifference(shot("mapselect.png")), kSame);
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
