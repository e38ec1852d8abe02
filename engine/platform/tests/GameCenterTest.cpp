#include "engine/core/cSettings.h"
#include "engine/core/cTaskManager.h"
#include "engine/platform/net/cSocialGaming.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace
{

struct Listener : Tesk::cWeakPtrBase
{
    int changes = 0;
    void onUserChanged() { ++changes; }
};

TEST(GameCenter, ThePlayerFromTheSettingsSignsInLater)
{
    Tesk::cSettings settings;
    settings.set("gamecenter_player", "G:42");
    testing_support::TempDir dir;
    cSocialGaming social;
    Listener listener;
    social.getUserChangedEvent().addListener(fastdelegate::MakeDelegate(&listener, &Listener::onUserChanged),
                                             &listener);
    EXPECT_EQ(social.getPlayerId(), "") << "not yet";
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(social.getPlayerId(), "G:42");
    EXPECT_EQ(listener.changes, 1);
    social.authenticate();
    EXPECT_EQ(listener.changes, 1) << "signed in once";

    cSocialGaming nobody("", nullptr);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_FALSE(nobody.isAuthenticated());
}

TEST(GameCenter, AchievementReportsAreKeptPerPlayerInUserStorage)
{
    testing_support::TempDir dir;
    Tesk::cUserStorage storage(dir.path());
    {
        cSocialGaming social("P1", &storage);
        social.reportAchievementProgress("a", 1, 4, true);
        EXPECT_EQ(social.getAchievementPercent("a"), -1.0f) << "nobody is signed in yet";
        Tesk::cTaskManager::runMainThreadCallbacks();
        social.reportAchievementProgress("a", 3, 4, false);
        social.reportAchievementProgress("a", 1, 4, false);
        social.reportAchievement("b", true);
        social.reportAchievementProgress("c", 0, 0, false);
        EXPECT_EQ(social.getAchievementPercent("a"), 75.0f) << "progress is never lowered";
        EXPECT_EQ(social.getAchievementPercent("b"), 100.0f);
        EXPECT_EQ(social.getAchievementPercent("c"), 100.0f) << "a target of 0 is met";
        EXPECT_EQ(social.getReportCount(), 5);
        Tesk::cTaskManager::runMainThreadCallbacks();
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(storage.load("gamecenter.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "P1\ta\t75\nP1\tb\t100\nP1\tc\t100\n");

    cSocialGaming again("P1", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(again.getAchievementPercent("a"), 75.0f);
    cSocialGaming other("P2", &storage);
    Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(other.getAchievementPercent("a"), -1.0f) << "another player's records";
}

// Kind 1 turns milliseconds into hundredths, rounding half up; other kinds pass the value.
TEST(GameCenter, TimeScoresReachTheirBoardInHundredths)
{
    cSocialGaming social("", nullptr);
    struct Case
    {
        const char* board;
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
        EXPECT_EQ(social.getLastScore(c.board), c.sent) << c.board;
    }
    social.reportScore("t1", 50000, 1);
    EXPECT_EQ(social.getLastScore("t1"), 5000) << "the last score sent";
    EXPECT_EQ(social.getLastScore("none"), -1);
    social.reportScore("", 5, 0);
    social.reportScore(nullptr, 5, 0);
    EXPECT_EQ(social.getLastScore(""), -1);
}

} // namespace
