#pragma once

#include "engine/platform/net/IGameCenterView.h"

#include <string>

// The game's own Game Center screens, as message boxes: the dashboard (the player, the best
// challenge times Game Center holds, named after their tracks, and how many achievements are
// complete) and the alert for a player who is not signed in. Handed to the Game Center layer by
// the splash state. Main thread only.
class cGameCenterScreens : public IGameCenterView
{
public:
    void showDashboard(const cSocialGaming& gameCenter, int state) override;
    void showAlert(const char* title, const char* message) override;

    // The dashboard's text for the state (0 leaderboards, 1 achievements, else both).
    static std::string dashboardText(const cSocialGaming& gameCenter, int state);
};
