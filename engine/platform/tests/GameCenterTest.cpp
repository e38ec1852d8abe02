/*
 * Exercises cSocialGaming: sign-in, achievement and score reports, the dashboard and turn-based
 * match events. Sign-in completes when the main-thread callbacks run, so the tests run these by
 * hand before checking what needs a player. Reports are queued and leave with sendPending, after
 * which they can be read back from the object and, as tab-separated lines, from user storage.
 * Listener and RecordingView note what the object calls, and the tests compare these notes with
 * what they expect.
 */
#include "engine/core/cSettings.h"
#include "engine/core/cTaskManager.h"
#include "engine/platform/net/cSocialGaming.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Listener : Tesk::cWeakPtrBase
{
    int changes = 0;
    std::vector<cTurnBasedMatch*> matches;
    std::vector<int> kinds;
    std::vector<std::string> turnMatches;
    void onUserChanged() { ++changes; }
    void onMatch(cTurnBasedMatch* match) { matches.push_back(match); }
    void onTurn(cTurnBasedMatchEventInfo* info)
    {
        kinds.push_back(info->kind);
        // The id is copied out during the call, so the checks don't depend on the event info
        // outliving it.
        turnMatches.push_back(info->match->getMatchId());
    }
};

// What the game's screens were asked to show.
struct RecordingView : IGameCenterView
{
    // Points to the test's own list, because the view itself is given away to cSocialGaming; the
    // list has to outlive the view.
    std::vector<std::string>* shown;
    explicit RecordingView(std::vector<std::string>* log) : shown(log) {}
    void showDashboard(const cSocialGaming& gameCenter, int state) override
    {
        shown->push_back("dashboard " + std::to_string(state) + " " + gameCenter.getPlayerId());
    }
    void showAlert(const char* title, const char* message) override
    {
        shown->push_back(std::string(title) + " / " + message);
    }
};

// A key that can't be loaded gives "(none)", which tells a missing entry from an empty one.
std::string stored(const Tesk::cUserStorage& storage, const char* key)
{
    std::vector<uint8_t> bytes;
    return storage.load(key, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string("(none)");
}

TEST(GameCenter, ThePlayerFromTheSettingsSignsInLater)
{
    Tesk::cSettings settings;
    settings.set("gamecenter_player", "G:42");
    // The default constructor takes the player from the settings without being passed them, so the
    // key has to be set before this.
    cSocialGaming social;
    Listener listener;
    social.getUserChangedEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onUserChanged),
                                             &listener);
    EXPECT_EQ(social.getPlayerId(), "") << "not yet";
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(social.getPlayerId(), "G:42");
    EXPECT_EQ(listener.changes, 1);
    // Authenticating again while signed in raises no second change event.
    social.authenticate();
    EXPECT_EQ(listener.changes, 1) << "signed in once";

    // An empty player id stays signed out even after the callbacks have run.
    cSocialGaming nobody("", nullptr);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_FALSE(nobody.isAuthenticated());
}

// Reports wait for the frame's batch; what went out is kept per player in user storage.
TEST(GameCenter, AchievementReportsGoOutWithTheFramesBatchAndAreKeptPerPlayer)
{
    testing_support::TempDir dir;
    Tesk::cUserStorage storage(dir.path());
    {
        cSocialGaming social("P1", &storage);
        Tesk::cTaskManager::runMainThreadCallbacks();
        // 3 of 4 is 75 percent; the later 1 of 4 would be 25 and must not lower it. Both wait as
        // separate entries, which with b and c makes four.
        social.reportAchievementProgress("a", 3, 4, true);
        social.reportAchievementProgress("a", 1, 4, false);
        social.reportAchievement("b", true);
        social.reportAchievementProgress("c", 0, 0, false);
        // A result of -1 means there is no record, here and for the different player below.
        EXPECT_EQ(social.getAchievementPercent("a"), -1.0f) << "queued, not sent";
        EXPECT_EQ(social.getPendingAchievementCount(), 4u);
        social.sendPending();
        EXPECT_EQ(social.getBatchCount(), 1);
        EXPECT_EQ(social.getPendingAchievementCount(), 0u);
        EXPECT_EQ(social.getAchievementPercent("a"), 75.0f) << "progress is never lowered";
        EXPECT_EQ(social.getAchievementPercent("b"), 100.0f);
        EXPECT_EQ(social.getAchievementPercent("c"), 100.0f) << "a target of 0 is met";
        EXPECT_EQ(social.getReportCount(), 4);
        social.sendPending();
        EXPECT_EQ(social.getBatchCount(), 1) << "nothing queued, nothing sent";
    }
    // Four reports leave three lines, since each achievement is stored once for the player, with
    // its highest value.
    EXPECT_EQ(stored(storage, "gamecenter.txt"), "P1\ta\t75\nP1\tb\t100\nP1\tc\t100\n");

    // A new object for the same player gets its percentages back from storage, while under P2 the
    // same storage yields nothing.
    cSocialGaming again("P1", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(again.getAchievementPercent("a"), 75.0f);
    cSocialGaming other("P2", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(other.getAchievementPercent("a"), -1.0f) << "another player's records";
}

// Kind 1 turns milliseconds into hundredths, rounding half up; other kinds pass the value. The
// scores of one frame go out in one batch.
TEST(GameCenter, ScoresOfAFrameGoOutTogetherAndTimesInHundredths)
{
    testing_support::TempDir dir;
    Tesk::cUserStorage storage(dir.path());
    cSocialGaming social("P1", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    struct Case
    {
        const char* board;
        // The expected value is in sent: 83456 ms is 8345.6 hundredths and rounds to 8346, while
        // 83454 gives 8345. For 2147483647, adding 5 in int before dividing by 10 would overflow,
        // so the conversion needs another way to round.
        int value, kind, sent;
    };
    const Case cases[] = {
        {"t1", 83456, 1, 8346},
        {"t2", 83454, 1, 8345},
        {"t3", 83456, 0, 83456},
        {"t4", 2147483647, 1, 214748365}, // no overflow at the top of the range
    };
    for (const Case& c : cases)
    {
        social.reportScore(c.board, c.value, c.kind);
        // The converted value is readable as the last score right after the report, while the sent
        // score stays at -1 until the batch goes out.
        EXPECT_EQ(social.getLastScore(c.board), c.sent) << c.board;
        EXPECT_EQ(social.getSentScore(c.board), -1) << c.board << " waits for the batch";
    }
    EXPECT_EQ(social.getPendingScoreCount(), 4u);
    social.sendPending();
    EXPECT_EQ(social.getBatchCount(), 1) << "one batch for the four";
    for (const Case& c : cases)
        EXPECT_EQ(social.getSentScore(c.board), c.sent) << c.board;
    // 50000 ms becomes 5000, below the earlier 8346, and still replaces it: scores keep the latest
    // value, unlike achievements, which keep the highest.
    social.reportScore("t1", 50000, 1);
    social.sendPending();
    EXPECT_EQ(social.getSentScore("t1"), 5000) << "the last score sent";
    EXPECT_EQ(stored(storage, "gamecenter_scores.txt"),
              "P1\tt1\t5000\nP1\tt2\t8345\nP1\tt3\t83456\nP1\tt4\t214748365\n");
    EXPECT_EQ(social.getLastScore("none"), -1);
    // An empty or null board name is refused before anything is queued.
    social.reportScore("", 5, 0);
    social.reportScore(nullptr, 5, 0);
    EXPECT_EQ(social.getPendingScoreCount(), 0u);

    cSocialGaming again("P1", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    // There is one entry per board, although t1 was sent twice.
    EXPECT_EQ(again.getScores().size(), 4u);
    EXPECT_EQ(again.getSentScore("t3"), 83456);
}

// What is reported before the sign-in goes out with the next batch; a batch that goes out while
// nobody is signed in fails and is not retried.
TEST(GameCenter, ABatchWithoutAPlayerIsDropped)
{
    testing_support::TempDir dir;
    Tesk::cUserStorage storage(dir.path());
    cSocialGaming social("P1", &storage);
    social.reportScore("t1", 1000, 1);
    social.reportAchievement("a", false);
    // The queues are emptied although nobody is signed in, so the batch after the sign-in has
    // nothing left to send.
    social.sendPending(); // before the sign-in answered
    EXPECT_EQ(social.getPendingScoreCount() + social.getPendingAchievementCount(), 0u);
    Tesk::cTaskManager::runMainThreadCallbacks();
    social.sendPending();
    EXPECT_EQ(social.getSentScore("t1"), -1);
    EXPECT_EQ(social.getAchievementPercent("a"), -1.0f);
    // The failed batch left nothing in storage either.
    EXPECT_EQ(stored(storage, "gamecenter.txt"), "(none)");

    social.reportAchievement("a", false); // queued before the frame, signed in when it goes
    social.sendPending();
    EXPECT_EQ(social.getAchievementPercent("a"), 100.0f);
}

// The dashboard needs a signed-in player; without one the game shows the disabled alert and
// nothing else.
TEST(GameCenter, TheDashboardOrTheDisabledAlert)
{
    // Declared before social, so it is destroyed after the view that points to it.
    std::vector<std::string> shown;
    cSocialGaming social("P1", nullptr);
    social.setView(std::make_unique<RecordingView>(&shown));
    // The callbacks haven't run yet, so this call finds no player and raises the alert.
    social.showDashboard(-1);
    Tesk::cTaskManager::runMainThreadCallbacks();
    social.showDashboard(0);
    social.showDashboard(1);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "GAME CENTER DISABLED / Sign in with the Game Center Application to enable.");
    EXPECT_EQ(shown[1], "dashboard 0 P1");
    EXPECT_EQ(shown[2], "dashboard 1 P1");

    // With neither a player nor a view, the call has to get by without showing anything.
    cSocialGaming viewless("", nullptr);
    viewless.showDashboard(-1); // logged only
}

// A turn event with no listener waits; a second replaces it; the first listener gets it at the next
// frame, once. Turns of the local player and of others, and ended matches, carry their kinds.
TEST(GameCenter, TurnEventsWaitForAListener)
{
    cSocialGaming social("P1", nullptr);
    Tesk::cSmartPtr<cTurnBasedMatch> mine = new cTurnBasedMatch("m1", "P1");
    Tesk::cSmartPtr<cTurnBasedMatch> theirs = new cTurnBasedMatch("m2", "P2");
    social.receivedTurnEvent(mine.get(), true);
    EXPECT_EQ(social.getPendingTurnEvent(), nullptr) << "ignored before the sign-in";
    Tesk::cTaskManager::runMainThreadCallbacks();
    social.receivedTurnEvent(nullptr, true);
    EXPECT_EQ(social.getPendingTurnEvent(), nullptr) << "ignored without a match";

    social.receivedTurnEvent(mine.get(), true);
    social.receivedTurnEvent(theirs.get(), false);
    ASSERT_NE(social.getPendingTurnEvent(), nullptr);
    EXPECT_EQ(social.getPendingTurnEvent()->match->getMatchId(), "m2") << "the second replaced the first";
    // Delivering without a listener must keep the event, or the turn would be lost.
    social.deliverPendingTurnEvent();
    EXPECT_NE(social.getPendingTurnEvent(), nullptr) << "still nobody to hand it to";

    Listener listener;
    social.getTurnEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onTurn), &listener);
    social.deliverPendingTurnEvent();
    // The second call finds nothing pending, so the listener hears of the turn once.
    social.deliverPendingTurnEvent();
    EXPECT_EQ(social.getPendingTurnEvent(), nullptr);
    ASSERT_EQ(listener.kinds, std::vector<int>{cTurnBasedMatchEventInfo::kOtherTurn});
    EXPECT_EQ(listener.turnMatches[0], "m2");

    // m1 arrives with the same flag as m2 did, so the local kind comes from the match, whose
    // player P1 is the signed-in one, and not from the flag.
    social.receivedTurnEvent(mine.get(), false);
    social.matchEnded(theirs.get());
    EXPECT_EQ(listener.kinds,
              (std::vector<int>{cTurnBasedMatchEventInfo::kOtherTurn, cTurnBasedMatchEventInfo::kLocalTurn,
                                cTurnBasedMatchEventInfo::kEnded}));
    EXPECT_EQ(social.getPendingTurnEvent(), nullptr) << "a live listener takes them at once";

    social.getMatchFoundEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onMatch), &listener);
    // The event still fires without a matchmaker and carries a null match, so its listeners have
    // to accept null.
    social.showTurnBasedMatchUI(2, 2);
    EXPECT_EQ(listener.matches, std::vector<cTurnBasedMatch*>{nullptr}) << "no matchmaker: no match";
}

} // namespace
