/*
 * Checks the achievement records of cAchievementManager: their table, counters, per-race reset,
 * reports and storage for each player. A record's state goes from 0 while it is open to 1 when its
 * counter reaches the target, and to 2 once reportCompleted has reported it. The sign-in answer
 * arrives as a main-thread callback, so the player's own counters appear only after
 * runMainThreadCallbacks. The tests run sendPending before they read reported percentages. Records
 * are addressed by their index in the table, so inserting or moving a record shifts the numbers
 * used below.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cTaskManager.h"
#include "engine/platform/net/cSocialGaming.h"
#include "game/data/cAchievementManager.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace
{

// A configuration, a Game Center stand-in with player "P1" signed in, and the achievements.
struct AchievementFixture
{
    // Members are built in this order and destroyed in reverse: storage needs the folder's path,
    // config and social use storage, and the manager is the first to go.
    testing_support::TempDir dir;
    Tesk::cUserStorage storage{dir.path()};
    Tesk::cConfig config{"config.dat", "salt", "salt2", storage};
    cSocialGaming social{"P1", &storage};
    cAchievementManager manager;

    AchievementFixture()
    {
        // The records are created before the sign-in answer is delivered, so that the answer finds
        // them to fill and report.
        manager.createAchievements();
        Tesk::cTaskManager::runMainThreadCallbacks(); // the sign-in answers
    }
    const sAchievement& at(size_t i) const { return manager.getAchievements()[i]; }
};

TEST(Achievements, TheTableInOrder)
{
    cAchievementManager manager;
    manager.createAchievements();
    const auto& all = manager.getAchievements();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all[2].id, "grp.pexaro.collectbronze10000");
    EXPECT_EQ(all[2].target, 10000);
    EXPECT_EQ(all[5].key, 1);
    EXPECT_EQ(all[8].target, 5000);
    // Records 11 to 22 belong to tracks 0 to 11. The key is 6 + t while the id counts from 1, so
    // record 22 has key 17 and ends in finishtrack12.
    for (int t = 0; t < 12; ++t)
    {
        EXPECT_EQ(all[size_t(11 + t)].key, 6 + t);
        EXPECT_EQ(all[size_t(11 + t)].id, "grp.pexaro.finishtrack" + std::to_string(t + 1));
        EXPECT_TRUE(all[size_t(11 + t)].reportWhenDone);
    }
    EXPECT_TRUE(all[23].perRace);
    EXPECT_EQ(all[23].target, 2);
    EXPECT_EQ(all[24].id, "grp.pexaro.maxcoins");
    EXPECT_EQ(all[24].key, 19);
    EXPECT_FALSE(all[0].reportWhenDone);
}

TEST(Achievements, CountersCompleteAtTheirTargets)
{
    AchievementFixture f;
    for (int i = 0; i < 24; ++i)
        f.manager.addProgress(cAchievementManager::kKeyBronzeCoin, 1);
    EXPECT_EQ(f.at(0).state, 0);
    EXPECT_EQ(f.at(0).counter, 24);
    f.manager.addProgress(cAchievementManager::kKeyBronzeCoin, 1);
    EXPECT_EQ(f.at(0).state, 1);
    // Records 0 and 1 share the bronze key: the 26th coin leaves the completed record 0 at 25 and
    // still counts for record 1, whose target is higher.
    f.manager.addProgress(cAchievementManager::kKeyBronzeCoin, 1);
    EXPECT_EQ(f.at(0).counter, 25) << "a completed record stops counting";
    EXPECT_EQ(f.at(1).counter, 26);
    EXPECT_EQ(f.at(1).state, 0);
    f.manager.addProgress(cAchievementManager::kKeyFuel, 1); // no record listens to fuel
    f.manager.setProgress(cAchievementManager::kKeyUpgrade, 1);
    EXPECT_EQ(f.at(9).state, 1);
}

TEST(Achievements, PerfectLandingsCountWithinOneRace)
{
    AchievementFixture f;
    f.manager.resetRaceProgress();
    f.manager.addProgress(cAchievementManager::kKeyPerfectLanding, 1);
    // The reset puts the open counter back to 0, so the next landing is 1 of 2 instead of
    // completing the record.
    f.manager.resetRaceProgress();
    f.manager.addProgress(cAchievementManager::kKeyPerfectLanding, 1);
    EXPECT_EQ(f.at(23).state, 0) << "one landing in each of two races";
    f.manager.addProgress(cAchievementManager::kKeyPerfectLanding, 1);
    EXPECT_EQ(f.at(23).state, 1);
    f.manager.resetRaceProgress();
    EXPECT_EQ(f.at(23).counter, 2) << "a completed record keeps its counter";
}

TEST(Achievements, FinishedTracksReachOnlyTheirOwnRecord)
{
    AchievementFixture f;
    f.manager.setTrackFinished(0);
    EXPECT_EQ(f.at(11).state, 1);
    for (size_t i = 12; i < 25; ++i)
        EXPECT_EQ(f.at(i).state, 0) << i;
    // 6 + 12 and 6 + 13 would be the perfect-landing and maximum-coins keys.
    for (int32_t id : {12, 13, -1, -6, 100})
        f.manager.setTrackFinished(id);
    for (size_t i = 12; i < 25; ++i)
        EXPECT_EQ(f.at(i).state, 0) << i;
    // The highest valid track id must still get through the range check that refuses 12 and 13.
    f.manager.setTrackFinished(11);
    EXPECT_EQ(f.at(22).state, 1);
}

TEST(Achievements, ReportsGoOutOnceAndOnlyWhatTheTableAllows)
{
    AchievementFixture f;
    const int reportsAtSignIn = f.social.getReportCount();
    // The table holds 25 records and leaves out record 23, the perfect landings: 25 - 1 = 24.
    EXPECT_EQ(reportsAtSignIn, 24) << "sign-in reports every record that is not per race";
    f.manager.setProgress(cAchievementManager::kKeyUpgrade, 1);
    for (int i = 0; i < 24; ++i)
        f.manager.addProgress(cAchievementManager::kKeyBronzeCoin, 1);
    f.manager.reportCompleted();
    f.social.sendPending(); // the frame's batch
    EXPECT_EQ(f.social.getAchievementPercent("grp.pexaro.upgradecar"), 100.0f);
    EXPECT_EQ(f.at(9).state, 2);
    EXPECT_EQ(f.social.getAchievementPercent("grp.pexaro.collectbronze25"), 96.0f) << "progress of an open record";
    EXPECT_EQ(f.social.getAchievementPercent("grp.pexaro.fullupgradecar"), 0.0f) << "only from the sign-in report";
    // Open progress records (9) and the completed one (1); open report-when-done records stay silent.
    EXPECT_EQ(f.social.getReportCount(), reportsAtSignIn + 10);
    // State 2 keeps the upgrade record out of this round, so only the 9 open progress records go
    // out again: 10 + 9 = 19.
    f.manager.reportCompleted();
    EXPECT_EQ(f.social.getReportCount(), reportsAtSignIn + 19) << "the completed record is not reported again";
    EXPECT_EQ(f.config.getIntOr("Achievement9Finished_P1", -1), 2) << "reporting saves";
}

TEST(Achievements, CountersBelongToTheSignedInPlayer)
{
    testing_support::TempDir dir;
    Tesk::cUserStorage storage(dir.path());
    Tesk::cConfig config("config.dat", "salt", "salt2", storage);
    {
        cAchievementManager manager;
        manager.createAchievements();
        manager.addProgress(cAchievementManager::kKeyGoldCoin, 3);
        manager.save();
        EXPECT_FALSE(config.getIntOr("Achievement6Counter_", 0)) << "nothing stored without Game Center";
    }
    // Stored under record index and player id before the sign-in answer runs, so that the answer
    // replaces the 3 coins counted in memory with P1's 20.
    config.setInt("Achievement6Counter_P1", 20);
    config.setInt("Achievement6Finished_P1", 0);
    cSocialGaming social("P1", &storage);
    cAchievementManager manager;
    manager.createAchievements();
    manager.addProgress(cAchievementManager::kKeyGoldCoin, 3);
    manager.save();
    EXPECT_EQ(config.getIntOr("Achievement6Counter_", -1), 3) << "nobody signed in yet: the empty player id";
    Tesk::cTaskManager::runMainThreadCallbacks();
    social.sendPending(); // the frame's batch
    EXPECT_EQ(manager.getAchievements()[6].counter, 20) << "the player's own counters after sign-in";
    EXPECT_EQ(social.getAchievementPercent("grp.pexaro.collectgold25"), 80.0f);
    manager.addProgress(cAchievementManager::kKeyGoldCoin, 5);
    manager.save();
    EXPECT_EQ(config.getIntOr("Achievement6Counter_P1", -1), 25);
    // 20 + 5 reaches the target of 25, which gives state 1. It is not 2, because nothing calls
    // reportCompleted after the completion.
    EXPECT_EQ(config.getIntOr("Achievement6Finished_P1", -1), 1);
    EXPECT_EQ(config.getIntOr("Achievement6Counter_", -1), 3);
}

} // namespace
