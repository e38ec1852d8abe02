/*
 * Checks the progress blob of cUserData against bytes laid out by hand: a version word followed by
 * tagged chunks. Most tests build a blob with Bytes, feed it to readBlob and look at the getters;
 * others pass the result of buildBlob through a second object and compare the bytes again. The
 * last tests go through load and save, where the blob lies in the configuration under "UserData"
 * and each car body has its own file in the user folder. Damaged or older input must still leave
 * usable progress, with at least one car and a valid current index.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "game/data/cUserData.h"
#include "game/data/tests/BlobBytes.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using data_test::Bytes;

namespace
{

// A fixed hunger clock keeps the expected bytes independent of the time of the run. It fits in 31
// bits, so its upper word is zero.
const int64_t kClock = 1700000000;

// The blob of a first run, laid out from the chunk tables.
Bytes firstRunBlob()
{
    // A version 2 car record holds the vehicle, the kind (-2 is Stock), the file number, the name,
    // four upgrade levels, the source id, the rated flag, the link and the author. An empty string
    // still takes 4 bytes.
    Bytes car;
    car.i32(0).i32(-2).i32(0).str("").u32(0).u32(0).u32(0).u32(0).str("").u32(0).str("").str("");
    Bytes blob;
    // The comparison is byte for byte, so the order of the chunks counts as much as their content.
    // VHCI holds the current car, the owned vehicles with their count in front, then the cars with
    // theirs. In SKIN, one word of owned skins follows its count, and the last three words are the
    // skins worn. CLOU is 1 because cloud saving starts switched on.
    blob.u32(2)
        .chunk("CURR", Bytes().u32(2).u32(0).u32(0))
        .chunk("TRKI", Bytes().u32(0).u32(1).u32(0).u32(0).f32(0))
        .chunk("PTRK", Bytes().u32(0).u32(0))
        .chunk("VHCI", Bytes().u32(0).u32(1).u32(0).u32(1).append(car))
        .chunk("GIFT", Bytes().i32(-1).i32(-1))
        .chunk("STAT", Bytes().f32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).f32(0))
        .chunk("SKIN", Bytes().u32(1).u32(0x401).u32(0).u32(0).u32(0))
        .chunk("FTRS", Bytes().u32(0))
        .chunk("CRTS", Bytes().u32(0))
        .chunk("ADSC", Bytes().u32(0))
        .chunk("HUNG", Bytes().u64(uint64_t(kClock)).u32(0))
        .chunk("CLOU", Bytes().u32(1));
    return blob;
}

// Progress with a configuration and user storage in a temporary folder.
struct BlobFixture
{
    // The folder is declared first and so destroyed last, after the members that work with paths
    // inside it.
    testing_support::TempDir dir;
    Tesk::cFileManager files{dir.path(), 0u, dir / "user"};
    Tesk::cConfig config{"config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user")};
    cUserData progress;

    void store(const Bytes& blob) { config.setBlob("UserData", blob.data(), blob.size()); }
};

TEST(ProgressBlob, FirstRunStateHasTheTablesBytesAndReadsBack)
{
    BlobFixture f;
    f.progress.load();
    // Pins the clock after load, since the blob stores it and would otherwise not match the
    // expected bytes.
    f.progress.setHungerClock(kClock);
    const std::vector<uint8_t> written = f.progress.buildBlob();
    EXPECT_EQ(written, firstRunBlob().b);

    cUserData again;
    again.readBlob(written.data(), uint32_t(written.size()));
    EXPECT_EQ(again.buildBlob(), written);
    ASSERT_EQ(again.getCarCount(), 1);
    EXPECT_EQ(again.getCarKind(0), eCarKind::Stock);
    EXPECT_EQ(again.getOwnedVehicles(), (std::vector<int32_t>{0}));
    EXPECT_TRUE(again.hasTrack(0));
}

// Gives the chunks values that differ from a first run, so that a field lost on the way shows.
// Equal bytes alone would not reveal two fields swapped in both the writer and the reader, which
// is why single values are checked through the getters as well.
TEST(ProgressBlob, EveryChunkRoundTrips)
{
    BlobFixture f;
    cUserData& p = f.progress;
    p.load();
    p.addCurrency(0, 1234);
    p.mGiftsOpened = 15;
    p.addCurrency(1, 33);
    p.addTrack(4);
    p.setTrackChestCollected(4, 1);
    p.setTrackBestDistance(4, 321.5f);
    p.setCurrentTrack(4);
    p.setProTrackTime(2, 41.25f);
    p.addVehicle(3);
    const int32_t car = p.addCar(3, eCarKind::Imported);
    p.setCarName(car, "ABCD");
    p.setCarSourceId(car, "src");
    p.setCarLink(car, "https://link");
    p.setCarAuthor(car, "author name");
    p.setCarUpgradeLevel(car, eUpgradeType::Suspension, 3);
    p.setCarRated(car);
    p.setCurrentCar(car);
    p.mGiftsEarned = 17;
    p.mStats.value0 = 1.5f;
    p.mStats.counters[5] = 9;
    p.mStats.value9 = -2.0f;
    p.mHeadSkin = 3;
    p.mLegsSkin = 4;
    p.addSkin(7);
    p.setFeature(0x44);
    p.mAdsc = true;
    p.mCloudSaveOn = false;
    // The value needs bit 31 but leaves the upper word zero, so it must come back positive and
    // unchanged, unlike the sign-extended clocks of older saves.
    p.setHungerClock(int64_t(3000000000)); // past 2038
    // The animal is not listed yet, so this adds an entry with a countdown of 0 and gives HUNG a
    // record to carry.
    p.feedAnimal(3, 2);
    const std::vector<uint8_t> blob = p.buildBlob();

    cUserData copy;
    copy.readBlob(blob.data(), uint32_t(blob.size()));
    EXPECT_EQ(copy.buildBlob(), blob);
    EXPECT_EQ(copy.getCurrency(0), 1234u);
    EXPECT_EQ(copy.getCurrency(1), 33u);
    EXPECT_EQ(copy.getCurrentTrack(), 4);
    EXPECT_TRUE(copy.isTrackChestCollected(4, 1));
    EXPECT_EQ(copy.getTrackBestDistance(4), 321.5f);
    EXPECT_EQ(copy.getProTrackTime(2), 41.25f);
    EXPECT_EQ(copy.getCurrentCar(), car);
    EXPECT_STREQ(copy.getCarName(car), "ABCD");
    EXPECT_STREQ(copy.getCarAuthor(car), "author name");
    EXPECT_STREQ(copy.getCarLink(car), "https://link");
    EXPECT_TRUE(copy.isCarRated(car));
    EXPECT_EQ(copy.getCarUpgradeLevel(car, eUpgradeType::Suspension), 3);
    EXPECT_EQ(copy.getHungerClock(), int64_t(3000000000));
    EXPECT_FALSE(copy.mCloudSaveOn);
    // The first-run skins 0x401 plus bit 7 for the added skin: 0x401 | 0x80 = 0x481.
    EXPECT_EQ(copy.mOwnedSkins, 0x481u);
}

TEST(ProgressBlob, StringsArePaddedToWholeWords)
{
    // A name of 4 characters takes 8 bytes, an empty one 4: the levels after them must line up.
    for (const char* name : {"", "ABC", "ABCD", "ABCDEFGH"})
    {
        // The names take 4, 4, 8 and 12 bytes. A reader that skipped the wrong number would take
        // the four levels from shifted words, so the last level, 4, and the author at the record's
        // end show whether it stayed in step.
        Bytes car;
        car.i32(5).i32(-1).i32(9).str(name).u32(1).u32(2).u32(3).u32(4).str("s").u32(1).str("l").str("a");
        Bytes blob;
        blob.u32(2).chunk("VHCI", Bytes().u32(0).u32(0).u32(1).append(car));
        cUserData p;
        p.readBlob(blob.data(), blob.size());
        ASSERT_EQ(p.getCarCount(), 1) << name;
        EXPECT_STREQ(p.getCarName(0), name);
        EXPECT_EQ(p.getCarUpgradeLevel(0, 3), 4) << name;
        EXPECT_STREQ(p.getCarAuthor(0), "a") << name;
        EXPECT_EQ(p.getCar(0)->fileNumber, 9);
    }
}

TEST(ProgressBlob, OlderVersionsReadTheirCarRecords)
{
    const struct
    {
        uint32_t version;
        bool hasLinks;
        bool hasAuthor;
    } versions[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& v : versions)
    {
        // Two cars, because a wrong record length for the version would only shift what follows:
        // the second car's file number 11 and its strings prove that the first one was read to its
        // exact end.
        Bytes cars;
        for (int32_t i = 0; i < 2; ++i)
        {
            cars.i32(i).i32(-3).i32(i + 10).str("CAR").u32(1).u32(1).u32(1).u32(1);
            if (v.hasLinks)
                cars.str("id").u32(1).str("link");
            if (v.hasAuthor)
                cars.str("me");
        }
        Bytes blob;
        blob.u32(v.version).chunk("VHCI", Bytes().u32(1).u32(0).u32(2).append(cars));
        testing_support::LogCapture log;
        cUserData p;
        p.readBlob(blob.data(), blob.size());
        EXPECT_TRUE(log.empty()) << "version " << v.version;
        ASSERT_EQ(p.getCarCount(), 2) << "version " << v.version;
        EXPECT_EQ(p.getCurrentCar(), 1);
        EXPECT_EQ(p.getCar(1)->fileNumber, 11);
        EXPECT_STREQ(p.getCarSourceId(1), v.hasLinks ? "id" : "");
        EXPECT_EQ(p.isCarRated(1), v.hasLinks);
        EXPECT_STREQ(p.getCarAuthor(1), v.hasAuthor ? "me" : "");
        const std::vector<uint8_t> saved = p.buildBlob();
        // The version is a little-endian word, so its low byte comes first.
        EXPECT_EQ(saved[0], 2) << "the next save writes version 2";
    }
}

TEST(ProgressBlob, CountsValuesAndUnknownChunks)
{
    // CURR with count 1 sets the coins only; count 5 sets both and skips the rest of the chunk.
    {
        cUserData p;
        // A value set beforehand shows that a currency beyond the stored count keeps what it had
        // instead of being zeroed.
        p.addCurrency(1, 7);
        Bytes blob;
        blob.u32(2).chunk("CURR", Bytes().u32(1).u32(50).u32(60));
        p.readBlob(blob.data(), blob.size());
        EXPECT_EQ(p.getCurrency(0), 50u);
        EXPECT_EQ(p.getCurrency(1), 7u);
    }
    {
        testing_support::LogCapture log;
        cUserData p;
        Bytes blob;
        blob.u32(2)
            .chunk("XTRA", Bytes().u32(1).u32(2))
            .chunk("CURR", Bytes().u32(5).u32(50).u32(60).u32(70).u32(80).u32(90))
            .chunk("ZZZZ", Bytes())
            .chunk("FTRS", Bytes().u32(0x12).u32(0xdead));
        p.readBlob(blob.data(), blob.size());
        EXPECT_EQ(p.getCurrency(0), 50u);
        EXPECT_EQ(p.getCurrency(1), 60u);
        EXPECT_EQ(p.getFeatures(), 0x12u);
        EXPECT_EQ(log.lines().size(), 1u)
            << "the starting-car notice alone: unknown chunks and extra bytes pass silently";
    }
    // A count larger than the chunk holds stops at the chunk's end instead of making zero records.
    {
        cUserData p;
        Bytes blob;
        // Each count promises far more than its chunk holds. TRKI has room for one 12-byte track,
        // CRTS for one padded text and HUNG for one 4-byte entry, so each list must end up with
        // exactly one record.
        blob.u32(2)
            .chunk("TRKI", Bytes().u32(0).u32(1000).u32(6).u32(1).f32(10))
            .chunk("CRTS", Bytes().u32(70).str("a"))
            .chunk("HUNG", Bytes().u64(5).u32(400).u32(0x01020304));
        p.readBlob(blob.data(), blob.size());
        EXPECT_EQ(p.getTracks().size(), 1u);
        EXPECT_EQ(p.getRatedLinks().size(), 1u);
        EXPECT_EQ(p.getHungerEntries().size(), 1u);
    }
    // A text without its terminator at the end of the bytes ends the list; reading it again and again
    // would run through the whole count.
    {
        cUserData p;
        Bytes blob;
        // Written with raw because str would add the terminator. With the largest 32-bit count, a
        // reader that did not stop at the failed text would loop about four billion times.
        blob.u32(2).chunk("CRTS", Bytes().u32(0xFFFFFFFF).raw({'a', 'b', 'c', 'd'}));
        p.readBlob(blob.data(), blob.size());
        EXPECT_TRUE(p.getRatedLinks().empty());
    }
}

TEST(ProgressBlob, SkinWordsAndHungerEntries)
{
    testing_support::LogCapture log;
    cUserData p;
    Bytes blob;
    // SKIN announces two words of owned skins, but only the first is taken and the skins worn are
    // read right behind it, so the legs get 3. The hunger entry starts with its seconds in
    // little-endian order, 0x0E10 = 3600, followed by index 2 and type 3.
    blob.u32(2)
        .chunk("SKIN", Bytes().u32(2).u32(0x8001).u32(1).u32(2).u32(3))
        .chunk("HUNG", Bytes().u64(uint64_t(kClock)).u32(1).raw({0x10, 0x0E, 0x02, 0x03}));
    p.readBlob(blob.data(), blob.size());
    EXPECT_EQ(log.count("only one int is supported now"), 1u);
    EXPECT_EQ(p.mOwnedSkins, 0x8001u);
    EXPECT_EQ(p.mLegsSkin, 3);
    ASSERT_EQ(p.getHungerEntries().size(), 1u);
    EXPECT_EQ(p.getHungerEntries()[0].type, 3);
    EXPECT_EQ(p.getHungerEntries()[0].index, 2);
    EXPECT_EQ(p.getHungerEntries()[0].seconds, 3600);
    EXPECT_EQ(p.getHungerClock(), kClock);
}

TEST(ProgressBlob, HungerClocksOfOldWritersStillReadAfter2038)
{
    // Older saves held a 32-bit second sign-extended to 64 bits; past 2038 that reads negative.
    const struct
    {
        uint64_t stored;
        int64_t clock;
    } cases[] = {
        {uint64_t(kClock), kClock},
        {0xFFFFFFFF80000010ull, int64_t(0x80000010)},
        {uint64_t(5000000000), 5000000000},
    };
    // A clock that reads negative is taken from its low 32 bits without sign: 0xFFFFFFFF80000010
    // becomes 0x80000010, or 2147483664. The value 5000000000 does not fit in 32 bits and must
    // stay whole, so cutting every clock to its low word would fail here.
    for (const auto& c : cases)
    {
        cUserData p;
        Bytes blob;
        blob.u32(2).chunk("HUNG", Bytes().u64(c.stored).u32(0));
        p.readBlob(blob.data(), blob.size());
        EXPECT_EQ(p.getHungerClock(), c.clock) << std::hex << c.stored;
    }
}

TEST(ProgressBlob, MissingCarsAndABadCurrentIndexAreRepaired)
{
    {
        testing_support::LogCapture log;
        cUserData p;
        Bytes blob;
        // Without a VHCI chunk there are no cars at all, and reading must add one, together with
        // the vehicle it is built on.
        blob.u32(2).chunk("CURR", Bytes().u32(2).u32(10).u32(1));
        p.readBlob(blob.data(), blob.size());
        ASSERT_EQ(p.getCarCount(), 1) << "the starting car";
        EXPECT_EQ(p.getCarVehicle(0), 0);
        EXPECT_EQ(p.getCarKind(0), eCarKind::Stock);
        EXPECT_TRUE(p.hasVehicle(0));
        EXPECT_EQ(p.getCurrentCar(), 0);
        EXPECT_TRUE(log.contains("starting car"));
    }
    // With two cars the valid indices are 0 and 1. The cases are far past the end, negative, and
    // exactly one past the end, which a check with <= would let through.
    for (int32_t current : {7, -1, 2})
    {
        Bytes cars;
        for (int32_t i = 0; i < 2; ++i)
            cars.i32(i).i32(-2).i32(i).str("").u32(0).u32(0).u32(0).u32(0).str("").u32(0).str("").str("");
        Bytes blob;
        blob.u32(2).chunk("VHCI", Bytes().i32(current).u32(0).u32(2).append(cars));
        cUserData p;
        p.readBlob(blob.data(), blob.size());
        EXPECT_EQ(p.getCurrentCar(), 0) << current;
    }
}

TEST(ProgressBlob, LoadAndSaveThroughTheConfiguration)
{
    BlobFixture f;
    // This separate setting must turn into both hint flags on load, since the stored blob itself
    // has no features set.
    f.config.setInt("CarEditTutorial", 1);
    f.store(firstRunBlob());
    f.progress.load();
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarBuildingHintSeen));
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarCraftingHintSeen));
    EXPECT_TRUE(f.progress.getPendingBodies().empty()) << "loaded cars are saved already";

    f.progress.addCurrency(0, 99);
    f.progress.addCar(2, eCarKind::Custom);
    f.progress.save(false);
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(f.config.getBlob("UserData", bytes, size));
    cUserData copy;
    copy.readBlob(bytes, size);
    EXPECT_EQ(copy.getCurrency(0), 99u);
    EXPECT_EQ(copy.getCarCount(), 2);
    EXPECT_TRUE(f.progress.getPendingBodies().empty());
    // The first car holds file number 0, so the added one gets 1 and its body goes to
    // chassis_1.dat.
    EXPECT_TRUE(std::filesystem::exists(f.dir / "user/chassis_1.dat")) << "the new car's (empty) body entry";

    // No blob: a first run, whatever was in memory.
    f.config.clear();
    // Loading must drop the 99 coins and the second car from memory. The new starting car has no
    // saved body yet, so it is pending again.
    f.progress.load();
    EXPECT_EQ(f.progress.getCarCount(), 1);
    EXPECT_EQ(f.progress.getPendingBodies(), (std::vector<int32_t>{0}));
}

TEST(ProgressBlob, ABodyThatCannotBeWrittenIsReportedAndStaysPending)
{
    BlobFixture f;
    f.progress.load();
    // A folder in the entry's place makes the write fail.
    std::filesystem::create_directories(f.dir / "user/chassis_0.dat/x");
    testing_support::LogCapture log;
    // A failed body write must not take the car off the pending list, or its body would never be
    // written. The same call succeeds once the folder is gone, and only then is the list emptied.
    f.progress.save(false);
    EXPECT_TRUE(log.contains("Car body chassis_0.dat could not be saved"));
    EXPECT_EQ(f.progress.getPendingBodies(), (std::vector<int32_t>{0}));
    std::filesystem::remove_all(f.dir / "user/chassis_0.dat");
    f.progress.save(false);
    EXPECT_TRUE(f.progress.getPendingBodies().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(f.dir / "user/chassis_0.dat"));
}

} // namespace
