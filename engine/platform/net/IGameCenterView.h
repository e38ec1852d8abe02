#pragma once

class cSocialGaming;

// What the game shows in place of the platform's Game Center screens, which this platform lacks:
// the dashboard (the signed-in player's achievements and leaderboard scores) and the alert for a
// player who is not signed in. The game implements it with its own widgets and hands it to the
// Game Center layer (cSocialGaming::setView). Main thread only.
class IGameCenterView
{
public:
    virtual ~IGameCenterView() = default;

    // state 0 the leaderboards, 1 the achievements, anything else both.
    virtual void showDashboard(const cSocialGaming& gameCenter, int state) = 0;
    // A notice with one OK button.
    virtual void showAlert(const char* title, const char* message) = 0;
};
