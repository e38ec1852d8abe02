// Checks the screenshots of the challenge race run (ChallengeRace.cmake): the stars of the HUD at
// the start and after the gold time, and the result panel's under the first finish's tutorial. The
// run must have written them first (a test fixture of ctest).
#include "game/app/tests/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

using Colour = std::array<double, 3>;

// The mean colour of the square of half-size r round (x, y).
Colour mean(const Image& image, int x, int y, int r)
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

double distance(const Colour& a, const Colour& b)
{
    double d = 0.0;
    for (int c = 0; c < 3; ++c)
        d += std::abs(a[c] - b[c]);
    return d;
}

Colour times(Colour c, double k)
{
    for (double& v : c)
        v *= k;
    return c;
}

// Whether the screen at (x, y) looks more like the middle of a won star than of an empty slot. The
// pictures are 48 x 48; r is the half-size of the compared square on the screen, scale the drawn
// scale, light the share of their colour that shows (below a tutorial's dimming).
bool starAt(const Image& screen, int x, int y, int r, double scale, double light = 1.0)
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

Image shot(const char* name)
{
    return screenshot(CHALLENGE_DIR, name);
}

} // namespace

// The HUD's three stars sit 32 units apart from 15 units in, 16 below the top (scale 0.45): all
// three are won at the start; after the gold time the third has fallen and its slot shows.
TEST(ChallengeRace, TheHudLosesTheThirdStarAfterTheGoldTime)
{
    const Image start = shot("challenge_start.png");
    const Image later = shot("challenge_star_gone.png");
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(starAt(start, 15 + 32 * i, 16, 4, 0.45));
        EXPECT_EQ(starAt(later, 15 + 32 * i, 16, 4, 0.45), i < 2);
    }
}

// The result panel (940 x 440, scaled 0.95 upright, centred on the 960 x 640 screen) shows its slots
// 125 apart from the middle, 130 below its top, at scale 2: a finish between the gold and silver
// times has the first two filled. The first finish's tutorial dims them to 35 % and leaves them in
// sight: its band lies below the panel.
TEST(ChallengeRace, TheResultsShowTwoStarsUnderTheTutorial)
{
    const Image result = shot("challenge_result.png");
    const int y = 640 - int(111.0 + 310.0 * 0.95);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(starAt(result, 355 + 125 * i, y, 8, 2.0, 0.35), i < 2);
    }
}
