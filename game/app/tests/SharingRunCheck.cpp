// Checks the screenshots of the sharing run (SharingRun.cmake): player A's share dialog, terms and
// upload dialog in SHARING_DIR/a, player B's import source, community browser, import question,
// report dialog and rate dialog in SHARING_DIR/b. Places are worked out from the dialogs' layout:
// popups are 800 x 320 centred at (480, 320) (message boxes 50 higher), a child's place is in the
// popup's units from its bottom-left corner, and a window pixel is (x, 640 - y) of a GUI point.
// The run must have written them first (a test fixture of ctest).
#include "game/app/tests/ScreenshotCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

Image shot(const char* player, const char* name)
{
    return screenshot((std::string(SHARING_DIR) + "/" + player).c_str(), name);
}

// Pictures drawn at their size match within texture sampling.
constexpr double kSame = 8.0;

// The difference of the screen from the picture drawn unscaled with its centre at the window pixel
// (x, y), over its part (px, py, w, h) (the whole picture when w is 0).
double centredAt(const Image& screen, const char* file, int x, int y, int px = 0, int py = 0, int w = 0, int h = 0)
{
    const Image pic = picture(file);
    return difference(screen, pic, x - pic.width / 2, y - pic.height / 2, px, py, w, h);
}

// A caption button ("images/button.png", 232 x 72) centred at (x, y): its two ends, left and right
// of any caption.
double buttonAt(const Image& screen, int x, int y)
{
    return std::max(centredAt(screen, "images/button.png", x, y, 0, 0, 8, 72),
                    centredAt(screen, "images/button.png", x, y, 224, 0, 8, 72));
}

// A check box (its two 48 x 48 halves: unchecked, checked) centred at (x, y).
double checkboxAt(const Image& screen, int x, int y, bool checked)
{
    const Image pic = picture("images/checkbox.png");
    return difference(screen, pic, x - 24 - (checked ? 48 : 0), y - 24, checked ? 48 : 0, 0, 48, 48);
}

// The popup of a dialog centred at (480, 320 + raise) in GUI units: its left border, below the
// title and left of every child.
double popupAt(const Image& screen, int raise)
{
    return centredAt(screen, "images/popup_small.png", 480, 320 - raise, 0, 40, 16, 240);
}

// The four reason boxes of a report dialog on the popup at (480, 320): 48 x 48 hanging from (20, 240),
// (20, 190), (20, 140), (20, 90) of the popup, whose corner is (80, 160): centres (124, 264 + 50 i).
void expectReportDialog(const Image& screen, int ticked)
{
    EXPECT_LT(popupAt(screen, 0), kSame);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(checkboxAt(screen, 124, 264 + 50 * i, i == ticked), kSame) << "reason " << i;
    // The close button hangs from (792, 304): its centre (764, 276) of the popup; SEND stands on
    // (782, 20) at its right: centre (666, 56).
    EXPECT_LT(centredAt(screen, "images/share/button_x.png", 844, 204), kSame);
    EXPECT_LT(buttonAt(screen, 746, 424), kSame);
}

} // namespace

// The share dialog of a custom car (a message box 50 above the middle): SHARE and, signed out, the
// sign-in picture at the second of two places spread over the middle 90 % of the popup (x 220 and
// 580 of 800, y 55); signed in, UPLOAD there instead.
TEST(SharingRun, TheShareDialogOffersTheSignInThenTheUpload)
{
    const Image out = shot("a", "share_dialog.png");
    EXPECT_TRUE(lively(out));
    EXPECT_LT(popupAt(out, 50), kSame);
    EXPECT_LT(buttonAt(out, 300, 375), kSame);
    EXPECT_LT(centredAt(out, "images/share/button_dropbox_login.png", 660, 375), kSame);

    const Image in = shot("a", "share_signed_in.png");
    EXPECT_LT(popupAt(in, 50), kSame);
    EXPECT_LT(buttonAt(in, 660, 375), kSame);
    EXPECT_GT(centredAt(in, "images/share/button_dropbox_login.png", 660, 375), 3 * kSame);
}

// The terms: the box hangs from (110, 195) of the popup (centre (190, 309)); OK, standing at its
// right on (800, 100), shows only once the box is ticked.
TEST(SharingRun, TheTermsShowOkOnlyOnceTicked)
{
    const Image terms = shot("a", "terms.png");
    EXPECT_TRUE(lively(terms));
    EXPECT_LT(popupAt(terms, 0), kSame);
    EXPECT_LT(checkboxAt(terms, 190, 309, false), kSame);
    EXPECT_GT(buttonAt(terms, 764, 416), 3 * kSame);
    const Image ticked = shot("a", "terms_ticked.png");
    EXPECT_LT(checkboxAt(ticked, 190, 309, true), kSame);
    EXPECT_LT(buttonAt(ticked, 764, 416), kSame);
}

// The upload dialog: the name box hanging from (514, 223) (centre (594, 281)), UPLOAD on (460, 20)
// (centre (540, 424)), the publish box ticked below the thumbnail, whose 100 x 80 picture of the car
// stands left-centred on (44, 178): window x 124 to 224, y 262 to 342.
TEST(SharingRun, TheUploadDialogShowsTheThumbnailAndTheName)
{
    const Image dialog = shot("a", "upload_dialog.png");
    EXPECT_TRUE(lively(dialog));
    EXPECT_LT(popupAt(dialog, 0), kSame);
    EXPECT_LT(centredAt(dialog, "images/share/searchbox.png", 594, 281, 0, 0, 20, 48), kSame);
    EXPECT_LT(buttonAt(dialog, 540, 424), kSame);
    EXPECT_LT(checkboxAt(dialog, 274, 344, true), kSame);
    // The thumbnail is a picture of the car, not the popup behind it.
    const Image popup = picture("images/popup_small.png");
    EXPECT_GT(difference(dialog, popup, 80, 160, 44, 320 - 178 - 40, 100, 80), 3 * kSame);
}

// The import source (a message box 50 above the middle): LOGIN, COMMUNITY and LINK at x 160, 400
// and 640 of the popup.
TEST(SharingRun, TheImportAsksForTheSource)
{
    const Image screen = shot("b", "import_source.png");
    EXPECT_TRUE(lively(screen));
    EXPECT_LT(popupAt(screen, 50), kSame);
    for (int x : {240, 480, 720})
        EXPECT_LT(buttonAt(screen, x, 375), kSame) << x;
}

// The community browser: the top bar across the top (64 high) with the search button centred on
// (745 + 32, -28) of it, clear of the top panel's counters; after the search, one row whose download button stands
// right-centred on (920, 16) of the row, the row at the top of the list: the list's 128-high content is raised to the
// view's top (y 64 + 512 - 128) and the row stands 32 up in it, so the button's centre is
// (888, 640 - 448 - 32 - 16).
TEST(SharingRun, TheCommunityBrowserFindsTheCar)
{
    const Image list = shot("b", "browser.png");
    EXPECT_TRUE(lively(list));
    EXPECT_LT(centredAt(list, "images/share/top_search.png", 777, 28, 0, 8, 64, 52), kSame);
    // Above the rows the search box hangs from 8 below the top in the middle (its left end; the
    // panel's counters stay away from the bar).
    const Image found = shot("b", "browser_search.png");
    EXPECT_TRUE(lively(found));
    EXPECT_LT(centredAt(found, "images/share/searchbox.png", 480, 32, 0, 0, 20, 48), kSame);
    EXPECT_LT(centredAt(found, "images/share/button_download.png", 888, 144), kSame);
    // The row's preview (128 x 96, left-centred on (16, 16)) shows the car's thumbnail, not the
    // placeholder.
    EXPECT_GT(centredAt(found, "images/share/preview.png", 80, 144), 3 * kSame);
}

// Tapping the row asks (a message box 50 above the middle): REPORT and IMPORT at x 220 and 580.
TEST(SharingRun, ARowAsksToImportOrReport)
{
    const Image screen = shot("b", "import_box.png");
    EXPECT_TRUE(lively(screen));
    EXPECT_LT(popupAt(screen, 50), kSame);
    EXPECT_LT(buttonAt(screen, 300, 375), kSame);
    EXPECT_LT(buttonAt(screen, 660, 375), kSame);
}

// The browser's report dialog, then with the second reason ticked; the same dialog over the rate
// dialog of car select.
TEST(SharingRun, TheReportDialogsShowTheirReasons)
{
    const Image dialog = shot("b", "report_dialog.png");
    EXPECT_TRUE(lively(dialog));
    expectReportDialog(dialog, -1);
    expectReportDialog(shot("b", "report_ticked.png"), 1);
    expectReportDialog(shot("b", "rate_report.png"), -1);
}

// Car select with the imported car: RATE standing on (920, 120) at its right (centre (804, 484)),
// gone once the car is rated. The rate dialog's five stars hang from (310 + 70 i, 170) of the popup
// (centres (390 + 70 i, 334)); four of them won after the fourth was tapped.
TEST(SharingRun, TheImportedCarIsRatedOnce)
{
    const Image imported = shot("b", "carselect_imported.png");
    EXPECT_TRUE(lively(imported));
    EXPECT_LT(buttonAt(imported, 804, 484), kSame);

    const Image dialog = shot("b", "rate_dialog.png");
    EXPECT_LT(popupAt(dialog, 0), kSame);
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(centredAt(dialog, "images/level_star_slot.png", 390 + 70 * i, 334), kSame) << i;
    EXPECT_LT(buttonAt(dialog, 216, 434), kSame);
    EXPECT_LT(buttonAt(dialog, 530, 434), kSame);
    EXPECT_LT(buttonAt(dialog, 844, 434), kSame);

    const Image stars = shot("b", "rate_stars.png");
    for (int i = 0; i < 5; ++i)
        EXPECT_LT(centredAt(stars, i < 4 ? "images/level_star.png" : "images/level_star_slot.png", 390 + 70 * i, 334),
                  kSame)
            << i;

    const Image rated = shot("b", "rated.png");
    EXPECT_TRUE(lively(rated));
    EXPECT_GT(buttonAt(rated, 804, 484), 3 * kSame);
}
