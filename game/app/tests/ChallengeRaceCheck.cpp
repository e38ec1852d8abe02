// Checks the screenshots of the challenge race run (ChallengeRace.cmake): the stars of the HUD at
// the start and after the gold time, and the result panel's under the first finish's tutorial. The
// run must have written them first (a test fixture of ctest).
#include "game/app/tests/ScreenshotCheck.h"

#include <gtest/gtest.h>

namespace
{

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
