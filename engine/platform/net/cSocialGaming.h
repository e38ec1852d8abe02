#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cUserStorage.h"
#include "engine/platform/net/IGameCenterView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A turn-based match as the platform hands it over: its id, the match data and the participants'
// entries. Nothing in the game opens matches; the wrapper exists for the events that carry one.
class cTurnBasedMatch : public Tesk::cSmartPtrBase
{
public:
    struct sParticipant
    {
        std::string playerId;
        std::vector<uint8_t> data;
    };

    // `currentPlayer`: the participant whose turn it is.
    cTurnBasedMatch(const std::string& matchId, const std::string& currentPlayer)
        : mMatchId(matchId), mCurrentPlayer(currentPlayer)
    {}

    const std::string& getMatchId() const { return mMatchId; }
    const std::string& getCurrentPlayer() const { return mCurrentPlayer; }
    std::vector<uint8_t>& getMatchData() { return mMatchData; }
    std::vector<sParticipant>& getParticipants() { return mParticipants; }

private:
    std::string mMatchId;
    std::string mCurrentPlayer;
    std::vector<uint8_t> mMatchData;
    std::vector<sParticipant> mParticipants;
};

// One turn event: the match, what happened (kLocalTurn, kEnded, kOtherTurn) and whether the game
// was brought to the front by it.
class cTurnBasedMatchEventInfo : public Tesk::cSmartPtrBase
{
public:
    static constexpr int kLocalTurn = 0;
    static constexpr int kEnded = 1;
    static constexpr int kOtherTurn = 2;

    cTurnBasedMatchEventInfo(cTurnBasedMatch* match, int kind, bool becameActive)
        : match(match), kind(kind), becameActive(becameActive)
    {}

    Tesk::cSmartPtr<cTurnBasedMatch> match;
    int kind;
    bool becameActive;
};

// The Game Center layer: the local player, leaderboard scores, achievement progress, the dashboard
// and turn-based match events. This platform has no Game Center, so it is a local stand-in:
//
// - The player is signed in when the setting "gamecenter_player" names one (the player id; empty
//   or absent: nobody). Sign-in completes asynchronously, at the next run of the main-thread
//   callbacks, and then fires the user-changed event.
// - Scores and achievement reports are queued and go out together once a frame (sendPending, which
//   the game calls every frame). What goes out is recorded per player in user storage:
//   "gamecenter.txt" holds the achievements (player id, achievement id, percent, tab-separated; the
//   highest percent stays, as Game Center never lowers progress) and "gamecenter_scores.txt" the
//   last score of each leaderboard (player id, leaderboard id, value). A batch that goes out while
//   nobody is signed in fails, as the platform's would: it is dropped, never retried.
// - The dashboard and the "not signed in" alert are drawn by the game through IGameCenterView.
// - No matchmaker exists: asking for one reports no match. Turn events the platform would deliver
//   (receivedTurnEvent, matchEnded) go to the turn-event listeners or, with none, wait as the one
//   pending event until a listener comes (deliverPendingTurnEvent, every frame).
//
// One instance (cSingleton<cSocialGaming>::mSingleton), created by the splash state. Main thread
// only.
class cSocialGaming : public cSingleton<cSocialGaming>
{
public:
    using tDashboardEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;
    using tUserChangedEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;
    using tMatchEvent = Tesk::cEvent<fastdelegate::FastDelegate1<cTurnBasedMatch*>>;
    using tTurnEvent = Tesk::cEvent<fastdelegate::FastDelegate1<cTurnBasedMatchEventInfo*>>;

    // The player from the settings, the records in the file manager's user storage (none without a
    // file manager).
    cSocialGaming();
    // A given player ("" nobody) and records in the given storage (null: not recorded).
    cSocialGaming(const std::string& playerId, const Tesk::cUserStorage* storage);
    // Writes nothing more: what is still queued is lost, as on the platform.
    ~cSocialGaming();
    cSocialGaming(const cSocialGaming&) = delete;
    cSocialGaming& operator=(const cSocialGaming&) = delete;

    // Signs the configured player in (once) and fires the user-changed event.
    void authenticate();
    // "" until a player is signed in.
    const std::string& getPlayerId() const { return mAuthenticated ? mPlayerId : mNobody; }
    bool isAuthenticated() const { return mAuthenticated; }

    // The game's screens for the dashboard and the alert; owned from here on.
    void setView(std::unique_ptr<IGameCenterView> view) { mView = std::move(view); }
    // Not signed in: the alert "GAME CENTER DISABLED" / "Sign in with the Game Center Application to
    // enable.". Signed in: the dashboard (state 0 leaderboards, 1 achievements, else both).
    void showDashboard(int state);

    // Queues 100 percent for the achievement.
    void reportAchievement(const char* id, bool showBanner);
    // Queues count / target x 100 percent.
    void reportAchievementProgress(const char* id, int count, int target, bool showBanner);
    // Queues a leaderboard score: kind 1 turns milliseconds into the hundredths the time boards hold
    // ((value + 5) / 10, truncated), any other kind sends the value as it is.
    void reportScore(const char* leaderboard, int value, int kind);
    // Sends the queued scores as one batch and the queued achievements as another.
    void sendPending();
    size_t getPendingScoreCount() const { return mPendingScores.size(); }
    size_t getPendingAchievementCount() const { return mPendingAchievements.size(); }
    // Batches sent (scores and achievements count one each) since construction.
    int getBatchCount() const { return mBatches; }

    // The percent Game Center holds of an achievement for the signed-in player; -1 when none.
    float getAchievementPercent(const std::string& id) const;
    // Achievement reports received since construction (also those nobody was signed in for).
    int getReportCount() const { return mReports; }
    // The last score the game reported to the leaderboard, sent or not; -1 when none.
    int getLastScore(const std::string& leaderboard) const;
    // The leaderboard's score Game Center holds for the signed-in player; -1 when none.
    int getSentScore(const std::string& leaderboard) const;
    // What Game Center holds for the signed-in player, by id.
    std::map<std::string, float> getAchievements() const;
    std::map<std::string, int> getScores() const;

    // The matchmaker: none here, so the match-found event fires with null at once.
    void showTurnBasedMatchUI(int minPlayers, int maxPlayers);
    // The platform's turn callbacks: ignored without a match or a signed-in player; otherwise an
    // event (kind kLocalTurn when the current player is the local one, else kOtherTurn; kEnded for
    // an ended match) goes to the live turn-event listeners, or waits as the pending event,
    // replacing an earlier one.
    void receivedTurnEvent(cTurnBasedMatch* match, bool becameActive);
    void matchEnded(cTurnBasedMatch* match);
    // Hands the pending turn event to the live listeners once there is one.
    void deliverPendingTurnEvent();
    cTurnBasedMatchEventInfo* getPendingTurnEvent() const { return mPendingTurn.get(); }

    tDashboardEvent& getDashboardWillAppearEvent() { return mWillAppear; }
    tDashboardEvent& getDashboardDidDisappearEvent() { return mDidDisappear; }
    tUserChangedEvent& getUserChangedEvent() { return mUserChanged; }
    tMatchEvent& getMatchFoundEvent() { return mMatchFound; }
    tMatchEvent& getPlayerQuitEvent() { return mPlayerQuit; }
    tTurnEvent& getTurnEvent() { return mTurnEvent; }

private:
    struct sScore
    {
        std::string leaderboard;
        int value;
    };
    struct sAchievement
    {
        std::string id;
        float percent;
    };

    static void authenticateLater();
    void queueAchievement(const char* id, float percent);
    void turnEvent(cTurnBasedMatch* match, int kind, bool becameActive);
    void readRecords();
    void writeRecords() const;

    std::string mPlayerId;
    std::string mNobody;
    bool mAuthenticated = false;
    std::unique_ptr<Tesk::cUserStorage> mStorage;
    std::unique_ptr<IGameCenterView> mView;
    // (player, achievement) -> percent; (player, leaderboard) -> score
    std::map<std::pair<std::string, std::string>, float> mRecords;
    std::map<std::pair<std::string, std::string>, int> mSentScores;
    std::vector<sScore> mPendingScores;
    std::vector<sAchievement> mPendingAchievements;
    std::map<std::string, int> mScores;
    int mReports = 0;
    int mBatches = 0;
    Tesk::cSmartPtr<cTurnBasedMatchEventInfo> mPendingTurn;
    tDashboardEvent mWillAppear;
    tDashboardEvent mDidDisappear;
    tUserChangedEvent mUserChanged;
    tMatchEvent mMatchFound;
    tMatchEvent mPlayerQuit;
    tTurnEvent mTurnEvent;
};
