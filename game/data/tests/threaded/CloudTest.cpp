/*
 * Tests how progress travels between devices through a shared cloud folder: cUserData builds a
 * blob, cCloudStore appends a digest, and cCloudDatabase keeps the record. On the way back the
 * digest is checked and the blob is merged into local progress instead of replacing it. Answers
 * arrive as main-thread callbacks, so the tests have to pump these before looking at results. A
 * fetch must have been answered successfully before a save uploads; the tests cover this order
 * together with damaged records, failing networks, cancelling and objects destroyed while a
 * request is under way.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "game/data/cCloudStore.h"
#include "game/data/cUserData.h"
#include "game/data/tests/BlobBytes.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using data_test::Bytes;

namespace
{

// All devices here share both salts, so a record written by one passes the check of another.
const char* const kSalt = "salt-of-twenty-nine-character";
const char* const kSalt2 = "8bytes!!";

// Runs the main-thread callbacks until `done` holds (or about five seconds pass).
template <class Done> bool pumpUntil(Done done)
{
    // The limit turns a lost answer into a failed assertion instead of a test that hangs. The
    // condition is tested again right after the callbacks, so no sleep is spent once it holds.
    for (int i = 0; i < 5000 && !done(); ++i)
    {
        Tesk::cTaskManager::runMainThreadCallbacks();
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// A stock car record of the current blob version.
Bytes stockCar(int32_t vehicle, int32_t kind, int32_t fileNumber, std::initializer_list<int32_t> levels,
               const char* source = "")
{
    // Fields are read by position, so a caller must give exactly four levels; one fewer would make
    // the reader take the source text for a level. The kind is a parameter, so records of custom
    // and imported cars can be built as well.
    Bytes car;
    car.i32(vehicle).i32(kind).i32(fileNumber).str("");
    for (int32_t level : levels)
        car.i32(level);
    return car.str(source).u32(0).str("").str("");
}

// One device: its own user storage, configuration and progress, and a cloud store over a cloud
// folder that devices may share. Progress is loaded before the store exists, as at start-up.
struct Device
{
    // Declared first, as the file manager and the configuration both work inside this folder.
    // Destruction runs the other way round: the store goes first, while progress, configuration
    // and folder still exist.
    testing_support::TempDir dir;
    Tesk::cFileManager files;
    Tesk::cConfig config;
    cUserData progress;
    cCloudStore store;

    explicit Device(const std::string& cloud, bool available = true)
        : files(dir.path(), 0u, dir / "user"), config("config.dat", "salt", "salt2", Tesk::cUserStorage(dir / "user")),
          store(kSalt, kSalt2, std::make_unique<Tesk::cCloudDatabase>(cloud, available))
    {
        // Makes the test's thread the one that runs the completions; pumpUntil is called from it.
        Tesk::cTaskManager::registerMainThread();
        progress.load();
    }
    // The start-up fetch, run until it has answered.
    void fetch()
    {
        // There are two waits because a merge saves its result and may start an upload of its own;
        // returning earlier would let that upload overlap with the test's next step. ASSERT_TRUE
        // only leaves this function, so the calling test carries on after a timeout.
        progress.loadFromCloud();
        ASSERT_TRUE(pumpUntil([this] { return progress.mCloudLoadState != eCloudLoadState::Fetching; }));
        ASSERT_TRUE(pumpUntil([this] { return !progress.mUploadRunning; }));
    }
    void saveAndUpload()
    {
        // If the save starts no upload, the flag is already false and the wait ends at once.
        progress.save(true);
        ASSERT_TRUE(pumpUntil([this] { return !progress.mUploadRunning; }));
    }
};

// A save is the data followed by 32 hexadecimal digits, the MD5 of first salt, data and second
// salt. One byte of data therefore gives 1 + 32 = 33 bytes. The store has no database here, since
// making and checking a save needs none.
TEST(CloudStore, DigestIsSaltedMd5AndEveryChangeFailsTheCheck)
{
    testing_support::TempDir cloud;
    // MD5("abc"), RFC 1321's test suite: salt "a", data "b", second salt "c".
    cCloudStore store("a", "c", nullptr);
    const uint8_t b = 'b';
    Tesk::cSmartPtr<cCloudSaveData> data = store.makeSaveData("UserData", &b, 1);
    ASSERT_EQ(data->getLength(), 33);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getData()), 33), "b900150983cd24fb0d6963f7d28e17f72");

    std::vector<uint8_t> blob(40, 7);
    data = store.makeSaveData("UserData", blob.data(), int32_t(blob.size()));
    std::vector<uint8_t> saved(data->getData(), data->getData() + data->getLength());
    Tesk::cSmartPtr<cCloudSaveData> checked = store.verifySaveData("UserData", saved.data(), int32_t(saved.size()));
    // A passed check hands back the data alone, without the digest.
    ASSERT_TRUE(checked);
    EXPECT_EQ(std::vector<uint8_t>(checked->getData(), checked->getData() + checked->getLength()), blob);
    // The four places are the first and last data byte and the first and last digit of the digest,
    // where a check that is off by one would miss a change.
    for (size_t i : {size_t(0), size_t(39), size_t(40), saved.size() - 1})
    {
        std::vector<uint8_t> changed = saved;
        changed[i] ^= 1;
        EXPECT_FALSE(store.verifySaveData("UserData", changed.data(), int32_t(changed.size()))) << i;
    }
    // These 32 bytes are a digest with no data in front of it.
    EXPECT_FALSE(store.verifySaveData("UserData", saved.data() + 40, 32)) << "32 bytes or less is no save";
    EXPECT_FALSE(store.verifySaveData("UserData", saved.data(), 0));
}

// Local and cloud values are chosen to differ so that the winner of every chunk shows. Sets such
// as chests, skins and features are united, distances, gifts, levels and statistics take the
// larger value, and challenge times the smaller. Currencies and current choices stay local because
// this device has already played.
TEST(CloudMerge, TheTableChunkByChunk)
{
    testing_support::TempDir cloud;
    Device d(cloud.path());
    cUserData& p = d.progress;
    // A device that has played: 10 coins, track 3 (chests 0 and 2, best 120), a challenge time, a
    // stock car of vehicle 0 at levels 1 2 3 4, a custom car with file number 1.
    p.addCurrency(0, 10);
    p.addTrack(3);
    p.setTrackChestCollected(3, 0);
    p.setTrackChestCollected(3, 2);
    p.setTrackBestDistance(3, 120.0f);
    p.setProTrackTime(4, 42.5f);
    p.setProTrackTime(6, 30.0f);
    // Car 0 was not added here; it is the car of vehicle 0 that a loaded progress starts with.
    for (int32_t t = 0; t < 4; ++t)
        p.setCarUpgradeLevel(0, t, t + 1);
    p.addCar(0, eCarKind::Custom);
    p.mGiftsEarned = 4;
    p.mGiftsOpened = -1;
    p.mStats.value0 = 5.0f;
    p.mStats.counters[0] = -3;
    p.mStats.counters[1] = 8;
    p.mHeadSkin = 2;
    p.setFeature(0x01);
    p.addSkin(3);
    p.setHungerClock(1000);
    // Remembered because the blob brings a hunger entry of its own, which must not add to this
    // list.
    const size_t hungerEntries = p.getHungerEntries().size();
    // If the device still counted as fresh, the merge would take the cloud's currencies and
    // current choices, and the expectations below would not apply.
    ASSERT_FALSE(p.isFreshInstall());

    // Stock cars are matched by vehicle. Car 0 gets the larger level of each pair: 1 2 3 4 against
    // 0 5 1 9 gives 1 5 3 9. Vehicle 7 occurs twice, so its second record must find the car that
    // the first one appended: 2 2 2 2 against 3 0 0 0 gives 3 2 2 2.
    Bytes cars;
    cars.append(stockCar(0, -2, 9, {0, 5, 1, 9}))        // merges into local car 0
        .append(stockCar(7, -2, 1, {2, 2, 2, 2}))        // appended; its file number 1 is taken here
        .append(stockCar(8, -1, 4, {1, 1, 1, 1}))        // custom: stays on its device
        .append(stockCar(9, -3, 5, {1, 1, 1, 1}))        // imported: stays
        .append(stockCar(0, -2, 6, {9, 9, 9, 9}, "db1")) // a downloaded stock car: stays
        .append(stockCar(7, -2, 7, {3, 0, 0, 0}));       // merges into the car appended above
    // Lists carry their count, and for tracks, challenge tracks and cars the current choice comes
    // first. The count of 6 cars includes the three that will stay behind, because the reader has
    // to step over them too.
    Bytes blob;
    blob.u32(2)
        .chunk("CURR", Bytes().u32(2).u32(5000).u32(9))
        .chunk("TRKI", Bytes().u32(5).u32(2).u32(3).u32(0x3).f32(90).u32(5).u32(0x4).f32(50))
        .chunk("PTRK", Bytes().u32(6).u32(2).u32(4).f32(40).u32(6).f32(35))
        .chunk("VHCI", Bytes().u32(1).u32(2).u32(0).u32(7).u32(6).append(cars))
        .chunk("GIFT", Bytes().i32(2).i32(3))
        .chunk("STAT", Bytes().f32(4).i32(-1).i32(9).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).f32(-1))
        .chunk("SKIN", Bytes().u32(1).u32(0x10).u32(6).u32(6).u32(6))
        .chunk("FTRS", Bytes().u32(0x40))
        .chunk("CRTS", Bytes().u32(1).str("https://rated"))
        .chunk("ADSC", Bytes().u32(1))
        .chunk("HUNG", Bytes().u64(77).u32(1).u32(0x01010101))
        .chunk("CLOU", Bytes().u32(0));
    p.mergeBlob(blob.data(), blob.size());

    // The cloud offered 5000 and 9.
    EXPECT_EQ(p.getCurrency(0), 10u) << "a device that has played keeps its coins";
    EXPECT_EQ(p.getCurrency(1), 0u);
    EXPECT_EQ(p.getCurrentTrack(), 0) << "the current track only on a fresh install";
    // Local chests 0 and 2 (0x5) united with the cloud's 0 and 1 (0x3) give all three (0x7).
    EXPECT_TRUE(p.isTrackChestCollected(3, 0));
    EXPECT_TRUE(p.isTrackChestCollected(3, 1));
    EXPECT_TRUE(p.isTrackChestCollected(3, 2));
    EXPECT_EQ(p.getTrackBestDistance(3), 120.0f);
    EXPECT_EQ(p.getTrackBestDistance(5), 50.0f) << "appended";
    // The faster time wins whichever side holds it: 40 from the cloud against 42.5, then the local
    // 30 against 35.
    EXPECT_EQ(p.getProTrackTime(4), 40.0f);
    EXPECT_EQ(p.getProTrackTime(6), 30.0f);
    EXPECT_EQ(p.getCurrentProTrack(), 0);
    // Vehicle 0 is in both lists and is kept once; 7 is new.
    EXPECT_EQ(p.getOwnedVehicles(), (std::vector<int32_t>{0, 7}));

    ASSERT_EQ(p.getCarCount(), 3);
    const int32_t levels0[] = {1, 5, 3, 9};
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(p.getCarUpgradeLevel(0, t), levels0[t]) << t;
    EXPECT_EQ(p.getCarVehicle(2), 7);
    const int32_t levels2[] = {3, 2, 2, 2};
    for (int32_t t = 0; t < 4; ++t)
        EXPECT_EQ(p.getCarUpgradeLevel(2, t), levels2[t]) << t;
    EXPECT_EQ(p.getCar(1)->fileNumber, 1);
    EXPECT_EQ(p.getCar(2)->fileNumber, 2) << "never the file number of a local car";
    EXPECT_EQ(p.getCurrentCar(), 0);

    // Both gift numbers are merged separately: 4 earned is the local value, 3 opened is the
    // cloud's.
    EXPECT_EQ(p.mGiftsEarned, 4);
    EXPECT_EQ(p.mGiftsOpened, 3);
    EXPECT_EQ(p.mStats.value0, 5.0f);
    EXPECT_EQ(p.mStats.counters[0], -1) << "signed";
    EXPECT_EQ(p.mStats.counters[1], 9);
    // The cloud's -1 is below the local 0 and loses.
    EXPECT_EQ(p.mStats.value9, 0.0f);
    // The starting skins 0x401 are joined by local skin 3 (0x8) and the cloud's skin 4 (0x10).
    EXPECT_EQ(p.mOwnedSkins, 0x401u | 0x8u | 0x10u);
    EXPECT_EQ(p.mHeadSkin, 2) << "skin slots only on a fresh install";
    EXPECT_EQ(p.getFeatures(), 0x41u);
    EXPECT_TRUE(p.mAdsc);
    EXPECT_TRUE(p.getRatedLinks().empty()) << "rated links stay on their device";
    // Hunger is not merged: the cloud's clock of 77 and its one entry are left out.
    EXPECT_EQ(p.getHungerClock(), 1000);
    EXPECT_EQ(p.getHungerEntries().size(), hungerEntries);
    // The blob says off, but this switch belongs to the device and keeps its own value.
    EXPECT_TRUE(p.mCloudSaveOn);
}

TEST(CloudMerge, AFreshInstallTakesCurrenciesAndItsCurrentChoices)
{
    testing_support::TempDir cloud;
    Device d(cloud.path());
    cUserData& p = d.progress;
    // The fresh state decides which rules the merge follows, so nothing may be played before it.
    ASSERT_TRUE(p.isFreshInstall());
    Bytes cars;
    cars.append(stockCar(4, -1, 0, {0, 0, 0, 0}))
        .append(stockCar(0, -2, 1, {1, 1, 1, 1}))
        .append(stockCar(5, -2, 2, {0, 0, 0, 0}));
    Bytes blob;
    blob.u32(2)
        .chunk("CURR", Bytes().u32(2).u32(5000).u32(3))
        .chunk("TRKI", Bytes().u32(2).u32(1).u32(2).u32(0).f32(10))
        .chunk("VHCI", Bytes().u32(2).u32(0).u32(3).append(cars))
        .chunk("SKIN", Bytes().u32(1).u32(0).u32(4).u32(5).u32(6));
    p.mergeBlob(blob.data(), blob.size());
    EXPECT_EQ(p.getCurrency(0), 5000u);
    EXPECT_EQ(p.getCurrency(1), 3u);
    EXPECT_EQ(p.getCurrentTrack(), 2);
    // The skin slots are taken although the blob marks no skin as owned.
    EXPECT_EQ(p.mHeadSkin, 4);
    EXPECT_EQ(p.mLegsSkin, 6);
    // The cloud's current car was its third; the custom first car stayed behind, so here it is the
    // second car, not the third.
    ASSERT_EQ(p.getCarCount(), 2);
    EXPECT_EQ(p.getCurrentCar(), 1);
    EXPECT_EQ(p.getCarVehicle(1), 5);

    // A current index that names no car of the blob keeps the local one.
    Device e(cloud.path());
    Bytes outOfRange;
    // Index 9 is given with only one car in the list. That car is still appended, which makes two
    // cars, but the current one stays 0.
    outOfRange.u32(2).chunk("VHCI", Bytes().u32(9).u32(0).u32(1).append(stockCar(3, -2, 0, {0, 0, 0, 0})));
    e.progress.mergeBlob(outOfRange.data(), outOfRange.size());
    EXPECT_EQ(e.progress.getCurrentCar(), 0);
    EXPECT_EQ(e.progress.getCarCount(), 2);
}

// One device plays and uploads, then a fresh one fetches. Every kind of progress is changed first,
// so a field lost on the way shows up as a difference between the two blobs.
TEST(CloudSave, ProgressSavedReloadedAndMergedComesBackIdentical)
{
    testing_support::TempDir cloud;
    std::vector<uint8_t> played;
    {
        Device a(cloud.path());
        // Comes before the first save, since a save is uploaded only after a fetch has been
        // answered without failure.
        a.fetch();
        EXPECT_EQ(a.progress.mCloudLoadState, eCloudLoadState::Fetched) << "no record yet is no failure";
        cUserData& p = a.progress;
        p.addCurrency(0, 4321);
        // Set before currency 1 is added: with index 8 its limit is 25, while at -1 the 12 would
        // be cut to 10.
        p.mGiftsOpened = 8;
        p.addCurrency(1, 12);
        p.setTrackBestDistance(0, 250.0f);
        p.setTrackChestCollected(0, 1);
        p.addTrack(1);
        p.setCurrentTrack(1);
        p.setProTrackTime(0, 33.5f);
        p.addVehicle(2);
        p.setCurrentCar(p.addCar(2, eCarKind::Stock));
        // The car just added has index 1, behind the one the progress started with.
        p.setCarUpgradeLevel(1, eUpgradeType::Engine, 2);
        p.mGiftsEarned = 9;
        p.mStats.counters[5] = 14;
        p.addSkin(4);
        p.mBodySkin = 4;
        p.setFeature(eFeatureFlag::GarageUnlocked | eFeatureFlag::RaceStarted);
        p.mAdsc = true;
        a.saveAndUpload();
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(a.config.getBlob("UserData", bytes, size));
        // Copied, because the pointer leads into the configuration of this device, which is
        // destroyed at the end of the block.
        played.assign(bytes, bytes + size);
    }
    // The record holds the blob and its digest.
    Tesk::sCloudRecord record;
    const std::vector<uint8_t> stored = cloud.read("UserData.record");
    ASSERT_TRUE(Tesk::cCloudDatabase::decodeRecord(stored.data(), stored.size(), record));
    EXPECT_EQ(record.type, "CloudSaveData");
    EXPECT_EQ(record.name, "UserData");
    ASSERT_EQ(record.fields.count("data"), 1u);
    // The record is the saved blob unchanged, with the 32 digits of the digest behind it.
    EXPECT_EQ(record.fields["data"].size(), played.size() + 32);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), record.fields["data"].begin()));

    // A fresh device takes it all, saves it and uploads it again.
    Device b(cloud.path());
    b.fetch();
    EXPECT_EQ(b.progress.mCloudLoadState, eCloudLoadState::Fetched);
    cUserData copy;
    copy.readBlob(played.data(), uint32_t(played.size()));
    // A merge leaves the hunger clock to the device, while readBlob takes the saved one. It is set
    // equal here so that the blobs can be compared byte for byte.
    copy.setHungerClock(b.progress.getHungerClock());
    EXPECT_EQ(b.progress.buildBlob(), copy.buildBlob());
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Nothing called save on this device directly; the blob is in its configuration because the
    // merge stored it.
    ASSERT_TRUE(b.config.getBlob("UserData", bytes, size)) << "the merge saved";
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), b.progress.buildBlob());
}

TEST(CloudSave, ARecordThatFailsItsCheckOrCannotBeReadIsReplacedOnceThereIsProgressToSave)
{
    // Somebody's progress under other salts fails the check here; a record cut short cannot be read
    // at all. Neither is merged nor blocks the uploads: the first save with progress replaces it.
    std::vector<uint8_t> foreign;
    {
        cUserData other;
        other.load();
        other.addCurrency(0, 777);
        // A well-formed blob with 777 coins, so that a merge in spite of the failed check would
        // show in the currency.
        foreign = other.buildBlob();
        // Has the length of a digest but does not match the data.
        foreign.insert(foreign.end(), 32, '0');
    }
    Tesk::sCloudRecord record{"CloudSaveData", "UserData", {{"data", foreign}}};
    const std::vector<uint8_t> whole = Tesk::cCloudDatabase::encodeRecord(record);
    const struct
    {
        const char* what;
        std::vector<uint8_t> file;
        const char* line;
    } cases[] = {
        {"foreign", whole, "Cloud record UserData failed its check; it is kept until a save"},
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)),
         "Cloud record UserData cannot be read; it is kept until a save"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testing_support::TempDir cloud;
        cloud.write("UserData.record", c.file);
        Device d(cloud.path());
        testing_support::LogCapture log;
        d.fetch();
        // A record that was rejected still counts as an answered fetch; a failed state would block
        // the upload that replaces it later.
        EXPECT_EQ(d.progress.mCloudLoadState, eCloudLoadState::Fetched);
        EXPECT_EQ(d.progress.getCurrency(0), 0u) << "no merge";
        EXPECT_TRUE(d.store.isRecordRejected("UserData"));
        EXPECT_EQ(log.count(c.line), 1u);
        // This device is still fresh, so it has nothing worth replacing the record with, and the
        // file must stay as it was byte for byte.
        d.saveAndUpload();
        EXPECT_EQ(cloud.read("UserData.record"), c.file) << "a fresh device does not overwrite it";

        // Five coins end the fresh state, so the next save may write over the rejected record and
        // clears the mark.
        d.progress.addCurrency(0, 5);
        d.saveAndUpload();
        EXPECT_NE(cloud.read("UserData.record"), c.file);
        EXPECT_FALSE(d.store.isRecordRejected("UserData"));
        Device e(cloud.path());
        e.fetch();
        EXPECT_EQ(e.progress.getCurrency(0), 5u) << "the new record passes its check";
    }
}

TEST(CloudSave, CancelOffUnavailableAndFailingClouds)
{
    testing_support::TempDir cloud;
    {
        Device a(cloud.path());
        a.fetch();
        a.progress.addCurrency(0, 5000);
        a.saveAndUpload();
    }
    // Kept to show at the end that later uploads changed it. Its 5000 coins also make a wrong
    // merge in the blocks below visible.
    const std::vector<uint8_t> record = cloud.read("UserData.record");
    ASSERT_FALSE(record.empty());

    // The player cancels the wait: the late answer merges nothing and nothing is uploaded.
    {
        Device d(cloud.path());
        d.progress.loadFromCloud();
        EXPECT_EQ(d.progress.mCloudLoadState, eCloudLoadState::Fetching);
        // Cancelling is nothing more than this change of state while the request runs on. The wait
        // below therefore watches the pending count, as the state no longer tells when the answer
        // has come.
        d.progress.mCloudLoadState = eCloudLoadState::Failed;
        ASSERT_TRUE(pumpUntil([&] { return d.store.getDatabase()->getPendingCount() == 0; }));
        EXPECT_EQ(d.progress.getCurrency(0), 0u);
        // Gives the device progress to save, so that the missing upload is due to the failed state
        // and not to a fresh install.
        d.progress.addCurrency(0, 1);
        d.progress.save(true);
        EXPECT_FALSE(d.progress.mUploadRunning);
        EXPECT_EQ(d.store.getDatabase()->getPendingCount(), 0);
    }
    // "CLOUD SYNC" off: failed at once, without asking the cloud.
    {
        Device d(cloud.path());
        d.progress.mCloudSaveOn = false;
        testing_support::LogCapture log;
        d.progress.loadFromCloud();
        EXPECT_EQ(d.progress.mCloudLoadState, eCloudLoadState::Failed);
        EXPECT_TRUE(log.contains("loadFromCloud failed: cloudsave off or no active network connection"));
        EXPECT_EQ(d.store.getDatabase()->getPendingCount(), 0);
    }
    // A machine without cloud storage answers failure at once.
    {
        Device d(cloud.path(), false);
        // No callbacks are pumped here: the state must already be failed when the call returns.
        d.progress.loadFromCloud();
        EXPECT_EQ(d.progress.mCloudLoadState, eCloudLoadState::Failed);
    }
    // A network error: failed, no merge, and no uploads until the next start.
    {
        Device d(cloud.path());
        d.store.getDatabase()->setFailure(Tesk::eCloudError::NetworkUnavailable);
        d.fetch();
        EXPECT_EQ(d.progress.mCloudLoadState, eCloudLoadState::Failed);
        EXPECT_EQ(d.progress.getCurrency(0), 0u);
        // The cloud works again, yet the save starts no upload, because the failed fetch still
        // counts.
        d.store.getDatabase()->setFailure(Tesk::eCloudError::None);
        d.progress.save(true);
        EXPECT_FALSE(d.progress.mUploadRunning);
    }
    // A failed upload only ends the upload; the next save tries again.
    {
        Device d(cloud.path());
        d.fetch();
        // Set after the fetch, so the state stays fetched and only the upload fails.
        d.store.getDatabase()->setFailure(Tesk::eCloudError::NetworkUnavailable);
        d.saveAndUpload();
        d.store.getDatabase()->setFailure(Tesk::eCloudError::None);
        // The 5000 fetched coins plus this one make the 5001 that the last device finds.
        d.progress.addCurrency(0, 1);
        d.saveAndUpload();
        Device e(cloud.path());
        e.fetch();
        EXPECT_EQ(e.progress.getCurrency(0), 5001u);
    }
    EXPECT_NE(cloud.read("UserData.record"), record);
}

TEST(CloudSave, AnUploadStartedAtExitStillArrives)
{
    testing_support::TempDir cloud;
    {
        Device a(cloud.path());
        a.fetch();
        a.progress.addCurrency(0, 3);
        // No callbacks are pumped after this, so the device is destroyed with its upload still
        // marked as running. The record must nevertheless be in the cloud folder when the next
        // device fetches.
        a.progress.save(true);
        EXPECT_TRUE(a.progress.mUploadRunning);
    }
    Device b(cloud.path());
    b.fetch();
    EXPECT_EQ(b.progress.getCurrency(0), 3u);
}

TEST(CloudSave, CompletionsRunOnTheMainThreadOnly)
{
    testing_support::TempDir cloud;
    Device d(cloud.path());
    std::vector<int> threads;
    // The delegate holds a plain pointer to the listener. The cWeakPtrBase part is what lets the
    // store notice that the object is gone and drop the call.
    struct Listener : Tesk::cWeakPtrBase
    {
        std::vector<int>* threads;
        void loaded(bool, cCloudSaveData*, Tesk::cSmartPtrBase*)
        {
            // Notes the thread on which the answer arrives; index 0 is the main thread. Whether
            // the request succeeded does not matter for this test.
            threads->push_back(Tesk::cTaskManager::getThreadIndex());
        }
        void stored(bool, Tesk::cSmartPtrBase*) { threads->push_back(Tesk::cTaskManager::getThreadIndex()); }
    } listener;
    listener.threads = &threads;
    const uint8_t blob[] = {1, 2, 3, 4};
    d.store.save("Other", blob, 4, fastdelegate::MakeDelegate(&listener, &Listener::stored), &listener, nullptr);
    d.store.load("Other", fastdelegate::MakeDelegate(&listener, &Listener::loaded), &listener, nullptr);
    // Neither call may answer before it returns; completions come only from the pump below.
    EXPECT_TRUE(threads.empty()) << "answers come later";
    ASSERT_TRUE(pumpUntil([&] { return threads.size() == 2; }));
    EXPECT_EQ(threads, (std::vector<int>{0, 0}));

    // A listener that is gone hears nothing.
    {
        // Destroyed at the end of this block while its request is still open, so calling it later
        // would use a dead object.
        Listener gone;
        gone.threads = &threads;
        d.store.load("Other", fastdelegate::MakeDelegate(&gone, &Listener::loaded), &gone, nullptr);
    }
    // The dropped listener cannot report anything, so the pending count is the sign that the
    // request is over. The size is compared only then, as an earlier look would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return d.store.getDatabase()->getPendingCount() == 0; }));
    EXPECT_EQ(threads.size(), 2u);
}

} // namespace
