// Checks the screenshots of the tour (Tour.cmake, tour.txt): every screen shows a picture, and on
// each the places its layout fixes hold the game's pictures, drawn where the layout puts them
// (screen pixels, y down, on the 960 x 640 window: GUI y is 640 minus the screen row). The run must
// have written them first (a test fixture of ctest).
#include "game/app/tests/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

Image shot(const char* name)
{
    return screenshot(TOUR_DIR, name);
}

// Pictures drawn at their size match within texture sampling.
constexpr double kSame = 8.0;

// Every screen the tour writes.
const char* const kScreens[] = {
    "splash.png",
    "intro.png",
    "loading.png",
    "mainmenu.png",
    "exit_box.png",
    "gamecenter_box.png",
    "intro_again.png",
    "mainmenu_again.png",
    "settings_page1.png",
    "settings_page2.png",
    "credits.png",
    "farm_guide.png",
    "farm.png",
    "mapselect.png",
    "wardrobe.png",
    "challengeselect.png",
    "loading_race.png",
    "race_ready.png",
    "race_jump.png",
    "race_out_of_fuel.png",
    "chest.png",
    "chest_reward.png",
    "results.png",
    "farm_after_race.png",
    "farm_reward_staged.png",
    "farm_after_reward.png",
    "race_ghost.png",
    "pause.png",
    "challenge_start.png",
    "challenge_star_gone.png",
    "challenge_result.png",
    "upgrade.png",
    "upgrade_box.png",
    "upgrade_bought.png",
    "loading_farm.png",
    "farm_end.png",
    "carselect_build.png",
    "crafting_box.png",
    "crafting.png",
    "caredit.png",
    "colour_editor.png",
    "share_reminder.png",
    "carselect.png",
    "carselect_next.png",
    "carselect_back.png",
    "text_input.png",
    "text_typed.png",
    "renamed.png",
    "farm_last.png",
    "farm_zoom.png",
};

// The top panel of the menu windows: the back button in the safe area's top-left corner; the coin
// counter (224 x 56) hanging from the top-right corner and the corn counter 300 units left of it,
// each with its label ending 205 units in: their last columns are the counter's own picture.
double backButtonDifference(const Image& screen)
{
    return difference(screen, picture("images/button_back.png"), 0, 0);
}

double counterDifference(const Image& screen, int right)
{
    const Image counter = picture("images/paint_top_bg.png");
    return difference(screen, counter, right - counter.width, 0, 210, 0, counter.width - 210, counter.height);
}

void expectTopPanel(const Image& screen)
{
    EXPECT_LT(backButtonDifference(screen), kSame) << "back button";
    for (const int right : {960, 660})
        EXPECT_LT(counterDifference(screen, right), kSame) << "counter ending at " << right;
}

// The message box's popup (800 x 320) centred at GUI (480, 320 + offset); its lowest 20 rows lie
// below the buttons (centred 55 up).
void expectMessageBox(const Image& screen, int offset)
{
    const Image popup = picture("images/popup_small.png");
    const int top = 640 - (320 + offset) - popup.height / 2;
    EXPECT_LT(difference(screen, popup, 480 - popup.width / 2, top, 0, popup.height - 20, popup.width, 20), kSame);
}

// The race HUD's pause button: anchor (0, 0.5) at (HUD left, HUD top - 47).
void expectPauseButton(const Image& screen)
{
    const Image pause = picture("images/ingame_pause.png");
    EXPECT_LT(difference(screen, pause, 0, 47 - pause.height / 2), kSame) << "pause button";
}

// The loading window covers the screen with a 1136 x 640 picture from the left edge, unscaled on a
// 640 high screen; "LOADING..." sits in the bottom-right corner.
void expectLoadingPicture(const Image& screen, const char* name)
{
    const Image pic = picture(name);
    EXPECT_LT(difference(screen, pic, 0, 0, 0, 0, 960, 560), kSame) << name;
    EXPECT_LT(difference(screen, pic, 0, 0, 0, 560, 700, 80), kSame) << name << " beside the label";
}

} // namespace

TEST(Tour, EveryScreenShowsAPicture)
{
    for (const char* name : kScreens)
        EXPECT_TRUE(lively(shot(name))) << name << " is blank";
}

// The splash picture from the top edge, the intro's skip sign in the bottom-right corner (4 units
// in), the title screen's PLAY at (480, 300) and its title in the top-left corner, before and after
// the intro was played again.
TEST(Tour, FirstScreensAndTheTitleScreen)
{
    EXPECT_LT(difference(shot("splash.png"), picture("images/splash/splash.jpg"), 0, 0), kSame);
    const Image skip = picture("images/intro/button_skip_intro.png");
    for (const char* name : {"intro.png", "intro_again.png"})
        EXPECT_LT(difference(shot(name), skip, 956 - skip.width, 640 - 4 - skip.height), kSame) << name;
    const Image play = picture("images/button_play.png");
    const Image title = picture("images/title.png");
    for (const char* name : {"mainmenu.png", "mainmenu_again.png"})
    {
        const Image screen = shot(name);
        EXPECT_LT(difference(screen, play, 480 - play.width / 2, 640 - 300 - play.height / 2), kSame) << name;
        EXPECT_LT(difference(screen, title, 0, 0), kSame) << name;
    }
}

// The loading window from the intro (the menu's picture), into the story race (the first track's
// green theme) and from a race back to the farm (the menu's picture).
TEST(Tour, TheLoadingWindowShowsThePictureOfWhatComes)
{
    expectLoadingPicture(shot("loading.png"), "images/loading_menu.png");
    expectLoadingPicture(shot("loading_race.png"), "images/loading_green.png");
    expectLoadingPicture(shot("loading_farm.png"), "images/loading_menu.png");
}

// The quit question (offset 50), the Game Center box and the farm's guide (offset 0), the upgrade's
// and car crafting's questions and the editor's sharing reminder (offset 50): the popup at its place; and the black
// dimmer at half opacity over the title picture left of the quit question.
TEST(Tour, MessageBoxesSitOverAHalfDimmedScreen)
{
    const Image exitBox = shot("exit_box.png");
    expectMessageBox(exitBox, 50);
    expectMessageBox(shot("gamecenter_box.png"), 0);
    expectMessageBox(shot("farm_guide.png"), 0);
    expectMessageBox(shot("upgrade_box.png"), 50);
    expectMessageBox(shot("crafting_box.png"), 50);
    expectMessageBox(shot("share_reminder.png"), 50);
    const Image title = picture("images/title.png");
    EXPECT_LT(difference(exitBox, title, 0, 0, 0, 0, 70, title.height, 0.5), kSame);
}

// The settings' 1080 x 640 design scaled by 8/9 onto the window (centred: 40 design units below its
// bottom): the page dots at (540 -+ 20, 60) lie at window (462, 551) and (498, 551); the first page's
// dot is the selected (yellow) one, then the second's.
TEST(Tour, TheSettingsPageDotsFollowThePage)
{
    const Image selected = picture("images/tick_selected.png");
    const Image other = picture("images/tick_not_selected.png");
    const Colour on = mean(selected, 12, 12, 3), off = mean(other, 12, 12, 3);
    const Image first = shot("settings_page1.png"), second = shot("settings_page2.png");
    EXPECT_LT(distance(mean(first, 462, 551, 2), on), 40.0);
    EXPECT_LT(distance(mean(first, 498, 551, 2), off), 40.0);
    EXPECT_LT(distance(mean(second, 462, 551, 2), off), 40.0);
    EXPECT_LT(distance(mean(second, 498, 551, 2), on), 40.0);
}

// The credits: the back button in the top-left corner over the roll's background.
TEST(Tour, TheCreditsHaveTheirBackButton)
{
    EXPECT_LT(difference(shot("credits.png"), picture("images/button_back.png"), 0, 0), kSame);
}

// The farm's windows under the top panel: the garage window, the hot spots' windows and car select,
// whose arrows (80 x 104, anchor (0, 0.5)) sit 16 units in at GUI y 280.
TEST(Tour, FarmWindowsShowTheTopPanel)
{
    for (const char* name :
         {"farm.png", "mapselect.png", "wardrobe.png", "challengeselect.png", "farm_after_race.png", "farm_end.png",
          "carselect.png", "carselect_next.png", "carselect_back.png", "renamed.png", "farm_last.png", "farm_zoom.png"})
    {
        SCOPED_TRACE(name);
        expectTopPanel(shot(name));
    }
    EXPECT_LT(firstTrackDifference(shot("mapselect.png")), kSame);
    const Image arrow = picture("images/button_arrow.png");
    EXPECT_LT(difference(shot("carselect.png"), arrow, 16, 640 - 280 - arrow.height / 2), kSame);
}

// Every race screen shows the pause button; the pause panel and the chest panels are the results
// picture (940 x 440) unscaled at the middle of the screen: its left edge from x 10.
TEST(Tour, RaceScreensAndTheirPanels)
{
    for (const char* name : {"race_ready.png", "race_jump.png", "race_out_of_fuel.png", "race_ghost.png",
                             "challenge_start.png", "challenge_star_gone.png"})
    {
        SCOPED_TRACE(name);
        expectPauseButton(shot(name));
    }
    const Image panel = picture("images/popup_results.png");
    for (const char* name : {"pause.png", "chest.png", "chest_reward.png"})
        EXPECT_LT(difference(shot(name), panel, 480 - panel.width / 2, 320 - panel.height / 2, 0, 0, 16, panel.height),
                  kSame)
            << name;
}

// The challenge race: three stars at the start, the gold one gone later, two on the result panel
// under the upgrade tutorial (places as the challenge race run's check).
TEST(Tour, TheChallengeRaceEndsWithTwoStars)
{
    const Image start = shot("challenge_start.png");
    const Image later = shot("challenge_star_gone.png");
    const Image result = shot("challenge_result.png");
    const int y = 640 - int(111.0 + 310.0 * 0.95);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(starAt(start, 15 + 32 * i, 16, 4, 0.45));
        EXPECT_EQ(starAt(later, 15 + 32 * i, 16, 4, 0.45), i < 2);
        EXPECT_EQ(starAt(result, 355 + 125 * i, y, 8, 2.0, 0.35), i < 2);
    }
}

// The car upgrade window: four cards (226 x 276, anchor (0, 1)) at x = 232 i + 8, their tops at GUI
// y (276 + 640) / 2; their top rows are the card's frame. After the buy the box is gone.
TEST(Tour, TheUpgradeWindowShowsItsFourCards)
{
    const Image card = picture("images/upgrade_cat_bg.png");
    const int top = 640 - (card.height + 640) / 2;
    for (const char* name : {"upgrade.png", "upgrade_bought.png"})
    {
        const Image screen = shot(name);
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(difference(screen, card, (card.width + 6) * i + 8, top, 0, 0, card.width, 16), kSame)
                << name << " card " << i;
    }
}

// Car crafting during the first, guided build: the counters but no back button; the previous
// chassis and body arrows (anchor (0, 1)) at (16, 180) and (16, 420), BUILD (232 x 72, anchor
// (0, 0)) centred at GUI y 32, its left end clear of its text. The car editor after it: the back
// button, and no counters; the colour editor over it, with its own back button.
TEST(Tour, CarCraftingAndTheCarEditor)
{
    const Image crafting = shot("crafting.png");
    EXPECT_GT(backButtonDifference(crafting), 30.0);
    for (const int right : {960, 660})
        EXPECT_LT(counterDifference(crafting, right), kSame) << right;
    const Image arrow = picture("images/button_arrow.png");
    for (const int y : {180, 420})
        EXPECT_LT(difference(crafting, arrow, 16, 640 - y), kSame) << y;
    const Image button = picture("images/button.png");
    EXPECT_LT(difference(crafting, button, 480 - button.width / 2, 640 - 32 - button.height, 0, 0, 20, button.height),
              kSame);

    const Image editor = shot("caredit.png");
    EXPECT_LT(backButtonDifference(editor), kSame);
    for (const int right : {960, 660})
        EXPECT_GT(counterDifference(editor, right), 30.0) << right;
    EXPECT_LT(backButtonDifference(shot("colour_editor.png")), kSame);
}

// The text input over car select: the dimmer lets half of the screen through (the coin counter at
// half light), the bar across GUI y 480 (the 4-pixel white image scaled 14 high: screen rows 132 to
// 187) a quarter; left of the name (x 100 to 180) both are measured against car select just
// before. The typed name is white in the middle of the bar, where the bar alone is dark.
TEST(Tour, TheTextInputDimsTheScreenAndShowsTheName)
{
    const Image before = shot("carselect_back.png");
    const Image input = shot("text_input.png");
    const Image counter = picture("images/paint_top_bg.png");
    EXPECT_LT(difference(input, counter, 960 - counter.width, 0, 210, 0, counter.width - 210, counter.height, 0.5),
              kSame);
    for (const int x : {100, 140, 180})
    {
        SCOPED_TRACE(x);
        EXPECT_LT(distance(mean(input, x, 160, 6), times(mean(before, x, 160, 6), 0.25)), 12.0) << "bar";
        EXPECT_LT(distance(mean(input, x, 240, 6), times(mean(before, x, 240, 6), 0.5)), 12.0) << "dimmer";
    }
    const auto whitePixels = [](const Image& screen, int left, int right) {
        int count = 0;
        for (int y = 140; y < 180; ++y)
            for (int x = left; x < right; ++x)
            {
                const unsigned char* p = screen.at(x, y);
                count += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            }
        return count;
    };
    const Image typed = shot("text_typed.png");
    EXPECT_GT(whitePixels(typed, 380, 580), 300) << "the typed name";
    EXPECT_EQ(whitePixels(typed, 60, 260), 0) << "left of the name";
}

// Three wheel steps of 5 degrees narrow the overview's vertical view from 640 x 59 / 960 degrees;
// the camera stays, so about the middle of the screen the picture grows by
// tan(wide / 2) / tan(narrow / 2): the zoomed screen at (dx, dy) from the middle is the overview at
// (dx, dy) divided by that. Animals walk between the two screens: the comparison is a mean, and
// it must beat the same places unscaled by far.
TEST(Tour, TheWheelZoomsTheFarmOverviewAboutTheMiddle)
{
    const double pi = std::acos(-1.0);
    const double wide = 640.0 * 59.0 / 960.0, narrow = wide - 15.0;
    const double k = std::tan(wide * pi / 360.0) / std::tan(narrow * pi / 360.0);
    const Image before = shot("farm_last.png"), zoomed = shot("farm_zoom.png");
    ASSERT_TRUE(before.valid() && zoomed.valid());
    double grown = 0.0, unscaled = 0.0;
    int count = 0;
    for (int dy = -100; dy <= 100; dy += 4)
        for (int dx = -200; dx <= 200; dx += 4)
        {
            const unsigned char* z = zoomed.at(480 + dx, 320 + dy);
            const unsigned char* g = before.at(480 + int(std::lround(dx / k)), 320 + int(std::lround(dy / k)));
            const unsigned char* u = before.at(480 + dx, 320 + dy);
            for (int c = 0; c < 3; ++c)
            {
                grown += std::abs(int(z[c]) - int(g[c]));
                unscaled += std::abs(int(z[c]) - int(u[c]));
            }
            count += 3;
        }
    grown /= count;
    unscaled /= count;
    EXPECT_LT(grown, 12.0);
    EXPECT_GT(unscaled, 2.0 * grown);
}
