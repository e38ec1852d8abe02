/*
 * Checks the rules by which cUserData changes a player's progress: currency limits, story and
 * challenge tracks, upgrade prices, the car list, garage percentage, features and skins. Each test
 * builds its own fixture, which fills the vehicle and challenge track catalogs and the
 * achievements that progress consults, then calls cUserData directly and reads the result back.
 * Progress is not loaded from a save here, so it starts with no cars and no tracks. Many cases
 * pass an unknown id or index, because callers rely on a harmless answer for those.
 */
#include "engine/core/cFileManager.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace
{

// Progress over a small catalog: vehicle 0 with the usual price rules (price 10, factor 2), vehicle 1 with price 15 and
// factor 1.5 in every group, and three challenge tracks.
struct ProgressFixture
{
    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // file manager takes its path and outlives it.
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    cGameData data;
    cAchievementManager achievements;
    cUserData progress;

    ProgressFixture()
    {
        const std::string vehicles = R"(<VEHICLES><VEHICLE id="0"><CHASSIS><MESH name="a.qb"/></CHASSIS><TUNING>
            <ENGINE levels="5" price="10" pricemod="2"/><DRIVETRAIN levels="5" price="10" pricemod="2"/>
            <SUSPENSION levels="5" price="10" pricemod="2"/><CHASSIS levels="5" price="10" pricemod="2"/>
            </TUNING></VEHICLE>
            <VEHICLE id="1"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING>
            <ENGINE levels="5" price="15" pricemod="1.5"/><DRIVETRAIN levels="5" price="15" pricemod="1.5"/>
            <SUSPENSION levels="5" price="15" pricemod="1.5"/><CHASSIS levels="5" price="15" pricemod="1.5"/>
            </TUNING></VEHICLE></VEHICLES>)";
        data.parseVehicles(vehicles.data(), vehicles.size());
        // The file order 5, 2, 8 is deliberately not the numeric order, so a test can tell which
        // of the two decides unlocking. The file has to be written before loadProTracks reads it
        // through the file manager.
        dir.write("levels/pro_tracks.json", R"({ "5": { "times": [10, 20, 30] }, "2": { "times": [40, 50, 60] },
                                                 "8": { "times": [1, 2, 3] } })");
        data.loadProTracks("levels/pro_tracks.json");
        // Fills the list that maxCoinsDone indexes; without it there is no element 24 to read.
        achievements.createAchievements();
    }

    // State 1 means done. The index is a fixed place in the list, so it has to follow any change
    // in the order in which achievements are created.
    bool maxCoinsDone() const { return achievements.getAchievements()[24].state == 1; }
};

// Currency 0 stops at 999999, and reaching that limit completes the achievement: 999996 + 5 is cut
// to 999999, while 999997 + 1 = 999998 does not complete it. The limit of currency 1 grows with
// the gifts opened: in these cases 10 up to index 7, 25 from 8 to 14 and 40 at 15. Currency 2 has
// limit 0 and holds nothing.
TEST(Progress, CurrenciesAndTheirLimits)
{
    const struct
    {
        int32_t currency;
        uint32_t start;
        int32_t giftsOpened;
        int32_t add;
        uint32_t expected;
        bool maxCoins;
    } cases[] = {
        {0, 999996, -1, 5, 999999, true}, {0, 999997, -1, 1, 999998, false},
        {0, 10, -1, -25, 0, false}, // a negative amount stops at 0 instead of wrapping
        {1, 0, -1, 30, 10, false},        {1, 0, 7, 30, 10, false},
        {1, 0, 8, 30, 25, false},         {1, 0, 14, 30, 25, false},
        {1, 0, 15, 60, 40, false},        {1, 3, 15, 4, 7, false},
        {1, 3, 15, -9, 0, false},         {2, 0, -1, 5, 0, false},
    };
    for (const auto& c : cases)
    {
        ProgressFixture f;
        // Set before any amount is added, because the limit of currency 1 is worked out from it.
        f.progress.mGiftsOpened = c.giftsOpened;
        // The starting amount goes through the same limit as the added one, so a case's start must
        // fit below it.
        f.progress.addCurrency(c.currency, int32_t(c.start));
        f.progress.addCurrency(c.currency, c.add);
        EXPECT_EQ(f.progress.getCurrency(c.currency), c.expected) << c.currency << ": " << c.start << " + " << c.add;
        EXPECT_EQ(f.maxCoinsDone(), c.maxCoins) << c.start << " + " << c.add;
    }

    ProgressFixture f;
    f.progress.addCurrency(0, 9);
    // A refused purchase takes nothing: the 9 coins are still there afterwards, and spending
    // exactly 9 is allowed.
    EXPECT_FALSE(f.progress.spendCurrency(0, 10));
    EXPECT_EQ(f.progress.getCurrency(0), 9u);
    EXPECT_TRUE(f.progress.spendCurrency(0, 9));
    EXPECT_EQ(f.progress.getCurrency(0), 0u);
    EXPECT_FALSE(f.progress.spendCurrency(3, 0)) << "no such currency";
    EXPECT_EQ(f.progress.getCurrencyLimit(0), 999999u);
    EXPECT_EQ(f.progress.getCurrencyLimit(2), 0u);
}

TEST(Progress, StoryTracksChestsAndBestDistances)
{
    ProgressFixture f;
    f.progress.addTrack(3);
    // Adding a track twice keeps one entry, so its chests and best distance are not split over
    // two.
    f.progress.addTrack(3);
    ASSERT_EQ(f.progress.getTracks().size(), 1u);
    f.progress.setCurrentTrack(4);
    EXPECT_EQ(f.progress.getCurrentTrack(), 0) << "only an unlocked track becomes current";
    f.progress.setCurrentTrack(3);
    EXPECT_EQ(f.progress.getCurrentTrack(), 3);

    // A longer distance is better here, and only a strictly longer one counts. A track that is not
    // unlocked refuses the value and reads back as 0.
    EXPECT_TRUE(f.progress.setTrackBestDistance(3, 120.5f));
    EXPECT_FALSE(f.progress.setTrackBestDistance(3, 120.5f)) << "an equal distance is no new best";
    EXPECT_FALSE(f.progress.setTrackBestDistance(3, 90.0f));
    EXPECT_FALSE(f.progress.setTrackBestDistance(4, 500.0f));
    EXPECT_EQ(f.progress.getTrackBestDistance(3), 120.5f);
    EXPECT_EQ(f.progress.getTrackBestDistance(4), 0.0f);

    f.progress.setTrackChestCollected(3, 2);
    f.progress.setTrackChestCollected(3, 33); // bit 1
    f.progress.setTrackChestCollected(4, 0);
    // Chests 2 and 1 give 0x4 + 0x2 = 0x6. The call for track 4 left no trace, since that track is
    // not in the list.
    EXPECT_EQ(f.progress.getTracks()[0].chests, 0x6u);
    EXPECT_TRUE(f.progress.isTrackChestCollected(3, 1));
    EXPECT_FALSE(f.progress.isTrackChestCollected(3, 0));
    EXPECT_FALSE(f.progress.isTrackChestCollected(4, 0));
}

// A track opens once the one before it in the file has a time no slower than its third listed
// time. For track 5 that is 30 s, so 31 s leaves track 2 closed and exactly 30 s opens it. Track 8
// stays closed because track 2 has no time yet. A time of -1 stands for none.
TEST(Progress, ChallengeTimesUnlockTheNextTrackInFileOrder)
{
    ProgressFixture f;
    EXPECT_TRUE(f.progress.isProTrackUnlocked(5)) << "the first in file order";
    EXPECT_FALSE(f.progress.isProTrackUnlocked(2));
    EXPECT_TRUE(f.progress.isProTrackUnlocked(77)) << "not in the catalog";
    EXPECT_EQ(f.progress.getProTrackTime(5), -1.0f);

    EXPECT_TRUE(f.progress.setProTrackTime(5, 31.0f)) << "a first time of any value";
    EXPECT_FALSE(f.progress.isProTrackUnlocked(2)) << "31 s is slower than bronze";
    // Lower is better for challenge times, and an equal time is no improvement.
    EXPECT_FALSE(f.progress.setProTrackTime(5, 31.0f));
    EXPECT_FALSE(f.progress.setProTrackTime(5, 45.0f));
    EXPECT_TRUE(f.progress.setProTrackTime(5, 30.0f));
    EXPECT_TRUE(f.progress.isProTrackUnlocked(2));
    EXPECT_FALSE(f.progress.isProTrackUnlocked(8));

    // Choosing a current track only needs the catalog: 77 is refused although it counts as
    // unlocked, and 8 is accepted although it is still locked.
    f.progress.setCurrentProTrack(77);
    EXPECT_EQ(f.progress.getCurrentProTrack(), 0);
    f.progress.setCurrentProTrack(8);
    EXPECT_EQ(f.progress.getCurrentProTrack(), 8);
}

// The price is the base times the factor to the power of the level, so 10 * 2^3 = 80 for level 3.
// When level 0 is asked for, the car's current level is the power: 10 * 2^2 = 40 at level 2.
// Vehicle 1 shows the rounding down to a multiple of 5: 15 * 1.5 = 22.5 gives 20, and 15 * 2.25 =
// 33.75 gives 30. Types outside 0 to 3 cost 0.
TEST(Progress, UpgradePrices)
{
    ProgressFixture f;
    f.progress.addCar(0, eCarKind::Stock);
    f.progress.addCar(1, eCarKind::Stock);
    const struct
    {
        int32_t car;
        int32_t currentLevel;
        int32_t type;
        int32_t level;
        int32_t price;
    } cases[] = {
        {0, 0, 0, 1, 20}, {0, 0, 3, 3, 80}, {0, 0, 2, 0, 10}, {0, 2, 2, 0, 40}, {1, 0, 0, 1, 20},
        {1, 0, 1, 2, 30}, {1, 0, 0, 0, 15}, {1, 0, 4, 1, 0},  {1, 0, -1, 1, 0},
    };
    for (const auto& c : cases)
    {
        f.progress.setCurrentCar(c.car);
        f.progress.setCarUpgradeLevel(c.car, c.type, c.currentLevel);
        EXPECT_EQ(f.progress.getUpgradePrice(c.type, c.level), c.price)
            << "car " << c.car << " type " << c.type << " level " << c.level;
        // All cases share one fixture, so the level is put back to keep it out of the next case's
        // price.
        f.progress.setCarUpgradeLevel(c.car, c.type, 0);
    }
    // This progress has no car at all, yet finds the catalog that the fixture loaded: 10 * 2 = 20.
    cUserData bare;
    EXPECT_EQ(bare.getUpgradePrice(0, 1), 20) << "no current car: vehicle 0";
}

// Kind 0 counts as custom just like eCarKind::Custom, so the loop makes eight such cars beside the
// stock one. With eight there is room for one more; the imported car is the ninth and closes the
// list.
TEST(Progress, CarsTheirTextsAndTheCustomLimit)
{
    ProgressFixture f;
    const int32_t stock = f.progress.addCar(0, eCarKind::Stock);
    for (int i = 0; i < 8; ++i)
        f.progress.addCar(1, i % 2 ? eCarKind::Custom : 0);
    EXPECT_EQ(f.progress.getCustomCarCount(), 8);
    EXPECT_TRUE(f.progress.canAddCustomCar());
    const int32_t imported = f.progress.addCar(5, eCarKind::Imported);
    EXPECT_FALSE(f.progress.canAddCustomCar()) << "nine cars that are not stock";

    EXPECT_FALSE(f.progress.isCustomCar(stock));
    EXPECT_TRUE(f.progress.isCustomCar(imported));
    EXPECT_TRUE(f.progress.isImportedCar(imported));
    EXPECT_FALSE(f.progress.isCustomCar(99));
    // An index without a car reads as vehicle 0, kind 0 and level 0. These are also valid values,
    // so they cannot show whether the car exists.
    EXPECT_EQ(f.progress.getCarVehicle(99), 0);
    EXPECT_EQ(f.progress.getCarKind(99), 0);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(99, 0), 0);

    // The imported car is locked because its vehicle 5 is not owned; owning the vehicle unlocks
    // it. Car 1 is open although its vehicle was never added.
    EXPECT_TRUE(f.progress.isCarVehicleLocked(imported));
    f.progress.addVehicle(5);
    EXPECT_FALSE(f.progress.isCarVehicleLocked(imported));
    EXPECT_FALSE(f.progress.isCarVehicleLocked(1)) << "only imported cars lock";

    f.progress.setCarName(stock, "MINE");
    f.progress.setCarLink(stock, "link");
    EXPECT_STREQ(f.progress.getCarName(stock), "") << "stock cars keep the catalog's texts";
    EXPECT_STREQ(f.progress.getCarLink(stock), "");
    f.progress.setCarName(imported, "ROCKET");
    f.progress.setCarAuthor(imported, "ann");
    f.progress.setCarSourceId(imported, "id7");
    // Null clears the text instead of leaving the old one in place.
    f.progress.setCarSourceId(imported, nullptr);
    EXPECT_STREQ(f.progress.getCarName(imported), "ROCKET");
    EXPECT_STREQ(f.progress.getCarAuthor(imported), "ann");
    EXPECT_STREQ(f.progress.getCarSourceId(imported), "");
    // For a missing car the source id and the link are null, while name and author are empty
    // strings, so callers must check the first two before use.
    EXPECT_EQ(f.progress.getCarSourceId(99), nullptr);
    EXPECT_EQ(f.progress.getCarLink(-1), nullptr);
    EXPECT_STREQ(f.progress.getCarName(99), "");
    EXPECT_STREQ(f.progress.getCarAuthor(99), "");
}

// A rating is kept in two ways: as a flag on the car, and as its link in a list that covers other
// cars with the same link. Rating twice stores the link once.
TEST(Progress, RatedCarsByFlagOrByLink)
{
    ProgressFixture f;
    const int32_t a = f.progress.addCar(0, eCarKind::Imported);
    const int32_t b = f.progress.addCar(0, eCarKind::Imported);
    const int32_t c = f.progress.addCar(0, eCarKind::Custom);
    const int32_t d = f.progress.addCar(0, eCarKind::Custom);
    f.progress.setCarLink(a, "https://x/1");
    f.progress.setCarLink(b, "https://x/1");
    f.progress.setCarRated(a);
    f.progress.setCarRated(a);
    EXPECT_EQ(f.progress.getRatedLinks(), (std::vector<std::string>{"https://x/1"}));
    EXPECT_TRUE(f.progress.isCarRated(b)) << "the same community car";
    // A car without a link rates alone: its empty link must not mark every unshared car.
    f.progress.setCarRated(c);
    EXPECT_TRUE(f.progress.isCarRated(c));
    EXPECT_FALSE(f.progress.isCarRated(d));
    EXPECT_FALSE(f.progress.isCarRated(99));
}

TEST(Progress, RemovingACarKeepsCurrentAndPendingOnTheSameCars)
{
    ProgressFixture f;
    // Five cars, each pending, file numbers 0 .. 4.
    for (int32_t v = 10; v < 15; ++v)
        f.progress.addCar(v, eCarKind::Custom);
    f.progress.setCurrentCar(3);
    // Removing car 1 moves the later cars down, so the current index must go from 3 to 2 to stay
    // on vehicle 13. The pending list holds indices too: its entry for car 1 is dropped and the
    // later ones drop by one.
    f.progress.removeCar(1);
    EXPECT_EQ(f.progress.getCarVehicle(f.progress.getCurrentCar()), 13) << "still the same car";
    std::vector<int32_t> pendingVehicles;
    for (int32_t i : f.progress.getPendingBodies())
        pendingVehicles.push_back(f.progress.getCarVehicle(i));
    EXPECT_EQ(pendingVehicles, (std::vector<int32_t>{10, 12, 13, 14}));

    f.progress.removeCar(2); // the current car itself: its place goes to the car behind it
    EXPECT_EQ(f.progress.getCarVehicle(f.progress.getCurrentCar()), 14);
    // No car follows the last one, so the current index steps back to the new last car, vehicle
    // 12.
    f.progress.removeCar(f.progress.getCarCount() - 1); // the last car while current
    EXPECT_EQ(f.progress.getCurrentCar(), f.progress.getCarCount() - 1);
    EXPECT_EQ(f.progress.getCarVehicle(f.progress.getCurrentCar()), 12);
    // An index past the end removes nothing.
    f.progress.removeCar(7);
    EXPECT_EQ(f.progress.getCarCount(), 2);

    // File numbers are never reused while a car holds a larger one: 0 and 2 are left, plus 4 below.
    ProgressFixture g;
    for (int i = 0; i < 5; ++i)
        g.progress.addCar(0, eCarKind::Custom);
    g.progress.removeCar(3);
    g.progress.removeCar(1);
    // The numbers left are 0, 2 and 4. The new car takes the largest plus one, 5, and neither the
    // gap at 1 nor the car count 3.
    EXPECT_EQ(g.progress.getCar(g.progress.addCar(0, eCarKind::Custom))->fileNumber, 5);
    cUserData empty;
    EXPECT_EQ(empty.getCar(empty.addCar(0, eCarKind::Stock))->fileNumber, 0);
}

TEST(Progress, GaragePercentFeaturesAndSkins)
{
    ProgressFixture f;
    EXPECT_EQ(f.progress.getGarageProgressPercent(), 0) << "no rewards: nothing to divide by";
    f.dir.write("levels/garage.json", R"({ "0": {}, "1": {}, "2": {}, "3": {}, "4": {}, "5": {}, "6": {}, "7": {},
                                            "8": {}, "9": {} })");
    f.data.loadRewards("levels/garage.json");
    // The percentage is not linear. The expected values fit ((opened + 1) / 10)^1.5, cut to a
    // whole percent: index 4 gives 0.5^1.5 = 0.353, so 35. Index -1 means none opened, and values
    // outside the ten rewards stop at 0 or 100.
    const int32_t percents[][2] = {{-1, 0}, {0, 3}, {4, 35}, {8, 85}, {9, 100}, {12, 100}, {-5, 0}};
    for (const auto& p : percents)
    {
        f.progress.mGiftsOpened = p[0];
        EXPECT_EQ(f.progress.getGarageProgressPercent(), p[1]) << p[0];
    }

    f.progress.setFeature(eFeatureFlag::GarageUnlocked | eFeatureFlag::ProTrackMapOpened);
    // One matching bit of the mask is enough: RaceStarted is not set, but ProTrackMapOpened is.
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::ProTrackMapOpened | eFeatureFlag::RaceStarted));
    EXPECT_FALSE(f.progress.hasFeature(eFeatureFlag::RaceStarted));

    // Bits 0 and 10 are set, so skins 0 and 10 are owned from the start.
    EXPECT_EQ(f.progress.mOwnedSkins, 0x401u);
    f.progress.addSkin(31);
    testing_support::LogCapture log;
    // Skins are bits of a 32-bit word, and a shift by 32 or -1 is undefined in C++, so both are
    // refused with a log line.
    f.progress.addSkin(32);
    f.progress.addSkin(-1);
    EXPECT_EQ(log.count("only 32 skins is supported now"), 2u);
    EXPECT_EQ(f.progress.mOwnedSkins, 0x80000401u);
}

} // namespace
