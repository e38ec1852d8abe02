/*
 * Turns the scores and achievements held by the Game Center layer into plain text and shows it in
 * a message box. dashboardText() does the work: it names each board through boardName(), formats
 * its value through hundredths() and adds the count of completed achievements. It only reads its
 * sources and keeps no state, so each dashboard is built afresh from what they hold at that
 * moment.
 */
#include "game/menus/cGameCenterScreens.h"

#include "engine/core/cSingleton.h"
#include "engine/platform/net/cSocialGaming.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/menus/cMessageBox.h"

#include <cctype>
#include <cstdio>

namespace
{

// The boards of the challenge tracks, as the race reports to them.
constexpr const char* kTrackBoard = "grp.pexaro.protrack%d";
// Lines of times the popup has room for.
constexpr int kTimeLines = 4;

std::string upper(std::string text)
{
    // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A board's name for the player: its challenge track's, else the last part of its id.
std::string boardName(const std::string& board)
{
    if (const cGameData* data = cSingleton<cGameData>::mSingleton)
        for (int32_t i = 0; i < data->getProTrackCount(); ++i)
        {
            const sProTrackInfo* track = data->getProTrackAt(i);
            char id[64];
            // Board numbers start one above the track ids: the track with id 4 matches the board
            // ending in "protrack5".
            std::snprintf(id, sizeof(id), kTrackBoard, int(track->id + 1));
            if (board == id)
                return track->name;
        }
    const size_t dot = board.rfind('.');
    // An id without a dot is used whole; "a.b.sprint" becomes "SPRINT".
    return upper(dot == std::string::npos ? board : board.substr(dot + 1));
}

// Hundredths of a second as "MM:SS.hh".
std::string hundredths(int value)
{
    // A negative value would put minus signs into the fields, since the remainder keeps the sign.
    if (value < 0)
        value = 0;
    char text[32];
    // 12345 gives 2 minutes, 123 % 60 = 3 seconds and 45 hundredths: "02:03.45". Minutes are not
    // wrapped into hours, so 600000 reads "100:00.00".
    std::snprintf(text, sizeof(text), "%02d:%02d.%02d", value / 6000, value / 100 % 60, value % 100);
    return text;
}

} // namespace

std::string cGameCenterScreens::dashboardText(const cSocialGaming& gameCenter, int state)
{
    std::string text = "#FFC444" + upper(gameCenter.getPlayerId()) + "#FFFFFF\n";
    // Each section is left out only for the other one's state, so a value that is neither 0 nor 1
    // gets both.
    if (state != 1)
    {
        const auto scores = gameCenter.getScores();
        if (scores.empty())
            text += "NO BEST TIMES YET\n";
        int shown = 0;
        for (const auto& [board, value] : scores)
        {
            // The test comes before the line is added: four scores give four lines, and a fifth
            // gives the dots and ends the list.
            if (shown++ == kTimeLines)
            {
                text += "...\n";
                break;
            }
            text += boardName(board) + "  " + hundredths(value) + "\n";
        }
    }
    if (state != 0)
    {
        int complete = 0;
        for (const auto& [id, percent] : gameCenter.getAchievements())
            complete += percent >= 100.0f ? 1 : 0;
        // The completed count comes from Game Center, the total from the game's own list; without
        // that list the line leaves out the total.
        const cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton;
        char line[96];
        if (achievements)
            std::snprintf(line, sizeof(line), "ACHIEVEMENTS: %d OF %d COMPLETE", complete,
                          int(achievements->getAchievements().size()));
        else
            std::snprintf(line, sizeof(line), "ACHIEVEMENTS: %d COMPLETE", complete);
        text += line;
    }
    return text;
}

void cGameCenterScreens::showDashboard(const cSocialGaming& gameCenter, int state)
{
    // The text is a temporary, so the pointer passed here is valid only until the constructor
    // returns.
    auto* box = new cMessageBox("GAME CENTER", dashboardText(gameCenter, state).c_str(), 1, false, 0.0f);
    box->show();
}

void cGameCenterScreens::showAlert(const char* title, const char* message)
{
    // Null texts become empty ones before they reach the box.
    auto* box = new cMessageBox(title ? title : "", message ? message : "", 1, false, 0.0f);
    box->show();
}
