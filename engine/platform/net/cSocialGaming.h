#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cUserStorage.h"

#include <map>
#include <memory>
#include <string>

// The Game Center layer: the local player, the dashboard events and the achievement reports.
// This platform has no Game Center, so it is a local stand-in: the player is signed in when the
// setting "gamecenter_player" names one (the player id; empty or absent: nobody), and achievement
// reports are recorded per player in the user-storage entry "gamecenter.txt" (one line per player
// and achievement: player id, achievement id, percent, tab-separated; the highest percent stays,
// as Game Center never lowers progress), written at the next run of the main-thread callbacks
// (or when the layer goes). Sign-in completes asynchronously, at the next run of the main-thread
// callbacks, and then fires the user-changed event.
//
// One instance (cSingleton<cSocialGaming>::mSingleton), created by the splash state. Main thread
// only.
class cSocialGaming : public cSingleton<cSocialGaming>
{
public:
    using tDashboardEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;
    using tUserChangedEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;

    // The player from the settings, the records in the file manager's user storage (none without a
    // file manager).
    cSocialGaming();
    // A given player ("" nobody) and records in the given storage (null: not recorded).
    cSocialGaming(const std::string& playerId, const Tesk::cUserStorage* storage);
    ~cSocialGaming();
    cSocialGaming(const cSocialGaming&) = delete;
    cSocialGaming& operator=(const cSocialGaming&) = delete;

    // Signs the configured player in (once) and fires the user-changed event.
    void authenticate();
    // "" until a player is signed in.
    const std::string& getPlayerId() const { return mAuthenticated ? mPlayerId : mNobody; }
    bool isAuthenticated() const { return mAuthenticated; }

    // 100 percent for the achievement.
    void reportAchievement(const char* id, bool showBanner);
    // count / target x 100 percent.
    void reportAchievementProgress(const char* id, int count, int target, bool showBanner);
    // The recorded percent of an achievement for the signed-in player; -1 when none.
    float getAchievementPercent(const std::string& id) const;
    // Reports received since construction (also those nobody was signed in for).
    int getReportCount() const { return mReports; }

    // A leaderboard score: kind 1 turns milliseconds into the hundredths the time boards hold
    // ((value + 5) / 10, truncated), any other kind sends the value as it is. The stand-in keeps the
    // last score sent to each leaderboard, signed in or not (the platform sends queued scores later).
    void reportScore(const char* leaderboard, int value, int kind);
    // The last score sent to the leaderboard; -1 when none.
    int getLastScore(const std::string& leaderboard) const;

    tDashboardEvent& getDashboardWillAppearEvent() { return mWillAppear; }
    tDashboardEvent& getDashboardDidDisappearEvent() { return mDidDisappear; }
    tUserChangedEvent& getUserChangedEvent() { return mUserChanged; }

private:
    static void authenticateLater();
    static void writeLater();
    void record(const char* id, float percent);
    void readRecords();
    void writeRecords() const;

    std::string mPlayerId;
    std::string mNobody;
    bool mAuthenticated = false;
    std::unique_ptr<Tesk::cUserStorage> mStorage;
    // (player, achievement) -> percent
    std::map<std::pair<std::string, std::string>, float> mRecords;
    int mReports = 0;
    std::map<std::string, int> mScores;
    bool mWritePending = false;
    tDashboardEvent mWillAppear;
    tDashboardEvent mDidDisappear;
    tUserChangedEvent mUserChanged;
};
