/*
 * Checks how chests collected in a race become rewards, from earning and revealing them to
 * counting those left for the farm and paying out the unopened ones. Each test builds its own
 * small catalog and player progress, so no state passes between tests. The earned and opened
 * counters hold indices into the reward list in file order, not amounts, and the tests set them
 * directly to reach the edge cases.
 */
#include "engine/core/cFileManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/worlds/RaceRewards.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace
{

// Vehicle 1 costs 3500 coins; vehicle 7 is not in the catalog. Rewards in file order: 0 a sack of
// 500 coins, 1 craftium, 2 the car of vehicle 1, 3 a mesh, 4 the car of vehicle 7.
struct RewardFixture
{
    testing_support::TempDir dir;
    // Members initialise in declaration order, so the directory must stay above this one, which
    // takes its path; it is also destroyed after it.
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    cGameData data;
    cUserData progress;

    RewardFixture()
    {
        const std::string vehicles = R"(<VEHICLES>
            <VEHICLE id="0"><CHASSIS><MESH name="a.qb"/></CHASSIS><TUNING/></VEHICLE>
            <VEHICLE id="1" price="3500"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING/></VEHICLE></VEHICLES>)";
        data.parseVehicles(vehicles.data(), vehicles.size());
        // The rewards file has to be on disk before the load below reads it.
        dir.write("levels/garage.json", R"({
            "coins": { "name": "SACK OF COINS", "icon": 0, "add_coin": 500 },
            "craft": { "name": "CRATE", "icon": 5, "add_craftium": 25 },
            "buggy": { "name": "BUGGY", "icon": 9, "add_car": "1" },
            "barn": { "name": "BARN", "icon": 6, "add_meshes": ["models/garage/Barn.h3d"] },
            "ghost": { "name": "GHOST CAR", "icon": 12, "add_car": "7" } })");
        data.loadRewards("levels/garage.json");
        progress.addTrack(3);
    }
};

} // namespace

TEST(RaceRewards, ChestsOfARunEarnTheNextRewardsInPickOrder)
{
    RewardFixture f;
    ASSERT_EQ(f.data.getRewardCount(), 5);
    ASSERT_EQ(f.data.getVehicle(1)->price, 3500);
    // These are chest numbers on the track, not reward indices: chests 2 and 0 still earn rewards
    // 0 and 1, and leave the earned counter at 1, the last index given.
    std::vector<int32_t> picked = {2, 0};
    std::vector<int32_t> pending;
    earnChestRewards(f.progress, &f.data, 3, picked, pending);
    EXPECT_EQ(f.progress.mGiftsEarned, 1);
    EXPECT_EQ(pending, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(f.progress.isTrackChestCollected(3, 0));
    EXPECT_FALSE(f.progress.isTrackChestCollected(3, 1));
    EXPECT_TRUE(f.progress.isTrackChestCollected(3, 2));

    // Past the catalog's end the counter still rises and the chest is collected, but nothing waits.
    f.progress.mGiftsEarned = 3;
    // Two chests move the counter from 3 to 5. Index 4 is the last of five rewards, so only it
    // joins the pending list, which keeps its earlier 0 and 1.
    picked = {4, 5};
    earnChestRewards(f.progress, &f.data, 3, picked, pending);
    EXPECT_EQ(f.progress.mGiftsEarned, 5);
    EXPECT_EQ(pending, (std::vector<int32_t>{0, 1, 4}));
    EXPECT_TRUE(f.progress.isTrackChestCollected(3, 5));
}

TEST(RaceRewards, OpeningARewardPaysCoinsOrLeavesAGiftForTheFarm)
{
    RewardFixture f;
    struct Case
    {
        int32_t index;
        bool ownsBuggy;
        int32_t coins, icon;
        const char* label;
    };
    const Case cases[] = {
        {0, false, 500, 0, "SACK OF COINS"},
        {1, false, 0, 5, "CRATE"},
        {2, false, 0, 9, "BUGGY"},
        {2, true, 3500, 0, "3500 Coins"}, // an owned car pays its price
        {3, false, 0, 6, "BARN"},
        {4, false, 500, 0, "500 Coins"}, // a car the catalog lacks
        {9, false, 0, 0, ""},            // no such reward
    };
    for (const Case& c : cases)
    {
        // Fresh progress for each case, so the buggy owned in one does not carry over to the next.
        cUserData progress;
        if (c.ownsBuggy)
            progress.addVehicle(1);
        const sRewardReveal reveal = describeReveal(progress, &f.data, c.index);
        EXPECT_EQ(reveal.coins, c.coins) << c.index;
        EXPECT_EQ(reveal.paysCoins, c.coins > 0) << c.index;
        EXPECT_EQ(reveal.icon, c.icon) << c.index;
        EXPECT_EQ(reveal.label, c.label) << c.index;
    }
}

TEST(RaceRewards, TheFarmCountsOnlyTheGiftsItWillPresent)
{
    RewardFixture f;
    f.progress.mGiftsEarned = 4;
    EXPECT_EQ(countFarmRewards(f.progress, &f.data), 2) << "the buggy and the barn";
    f.progress.addVehicle(1);
    EXPECT_EQ(countFarmRewards(f.progress, &f.data), 1) << "an owned car is paid in coins";
    // Rewards up to index 3 are now opened; only 4 is left, and it pays coins.
    f.progress.mGiftsOpened = 3;
    EXPECT_EQ(countFarmRewards(f.progress, &f.data), 0);
    // With nothing opened and the buggy still owned, the barn alone counts.
    f.progress.mGiftsOpened = -1;
    f.progress.mGiftsEarned = 40;
    EXPECT_EQ(countFarmRewards(f.progress, &f.data), 1) << "earned beyond the catalog counts nothing";
    EXPECT_EQ(countFarmRewards(f.progress, nullptr), 0);
}

// A run left before its chests were opened: coins and paid-out cars are paid, farm gifts stay earned.
TEST(RaceRewards, UnopenedCoinRewardsArePaidWhenTheRunIsLeft)
{
    RewardFixture f;
    f.progress.mGiftsEarned = 4;
    // Rewards 0 and 4 pay 500 coins each, which makes the 1000; 2 and 3 pay none, since the buggy
    // is not owned and the barn is a mesh.
    std::vector<int32_t> pending = {0, 2, 3, 4};
    const uint32_t before = f.progress.getCurrency(eCurrency::Coins);
    EXPECT_EQ(settlePendingRewards(f.progress, &f.data, pending), 1000);
    EXPECT_EQ(f.progress.getCurrency(eCurrency::Coins), before + 1000);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(countFarmRewards(f.progress, &f.data), 2) << "the buggy and the barn still wait for the farm";
    // The first call emptied the list, so a repeat finds nothing to pay.
    EXPECT_EQ(settlePendingRewards(f.progress, &f.data, pending), 0) << "nothing is paid twice";
}
