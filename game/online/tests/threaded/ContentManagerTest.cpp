/*
 * Runs the content manager against a test database server and a fake file host, and checks what
 * its callers hear back. The fixture builds the queue, the clients and the manager, and one
 * recorder collects the answers that come through events and delegates. A test calls the manager
 * and then runs frames until the recorder holds the expected number of answers; cached answers and
 * refusals come inside the call and are checked without a frame. A separate direct database
 * connection plants records and reads back what was written. Time is fed to the queue by hand, so
 * a 60 s guard needs no real minute.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "game/data/cUserData.h"
#include "game/online/CarDataFile.h"
#include "game/online/OnlineHttp.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"
#include "game/online/tests/threaded/DbDirect.h"
#include "testing/FakeFileHost.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <thread>

namespace
{

// SetUp() copies this and fills in the direct prefix, which depends on the running fake host. The
// own uploads test writes its car files with the same two salts, so the writer and the manager
// work with equal values.
const sContentSetup kSalts{"abcdefghij0123456789", "ZYXWVUTS", ""};

// Keeps a copy of each answer in order of arrival, so that a test can check counts and positions
// later. The fixture declares it before the clients and the manager, so it outlives the objects
// that call it.
struct Heard : Tesk::cWeakPtrBase
{
    std::vector<int32_t> topRated, own;
    std::vector<sResult> lookups;
    int rated = 0;
    std::vector<std::string> downloads; // "<fail>" for a failure, else the bytes
    // Filled together with downloads: ids[i] belongs to downloads[i].
    std::vector<std::string> ids;
    int32_t login = 0;
    std::string opened;

    void onTopRated(int32_t n) { topRated.push_back(n); }
    void onOwn(int32_t n) { own.push_back(n); }
    void onLookup(Tesk::cEventParam<sResult>* r) { lookups.push_back(r->getValue()); }
    void onRated() { ++rated; }
    void onLogin(int32_t code) { login = code; }
    // Takes the place of a browser: it only keeps the address, which signIn() then passes to the
    // fake host.
    bool open(const char* url)
    {
        opened = url;
        return true;
    }
    // Only a null pointer counts as a failure, so an empty file would be recorded as "" and not as
    // "<fail>". The length is used for the copy, so zero bytes inside a file survive. The id
    // becomes a std::string in both cases and therefore must not be null; a download started with
    // a null id arrives here with "".
    void onDownload(const uint8_t* bytes, int32_t length, const char* id)
    {
        downloads.push_back(bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : "<fail>");
        ids.emplace_back(id);
    }
    cContentManager::tDownloadDelegate download() { return fastdelegate::MakeDelegate(this, &Heard::onDownload); }
};

class ContentManagerTest : public testing::Test
{
protected:
    // The order matters: the old database is dropped before any client exists, and the user data
    // and both clients exist before the manager. The manager is given only its setup and the
    // queue, yet the tests see its effects in progress, db and dropbox, so these must be in place
    // when it works.
    void SetUp() override
    {
        Tesk::cTaskManager::registerMainThread();
        ASSERT_TRUE(DbServerEnvironment::ready()) << DbServerEnvironment::error();
        auto& server = DbServerEnvironment::server();
        dropDatabase();
        config = std::make_unique<Tesk::cConfig>("config.dat", "a", "b", Tesk::cUserStorage(user.path()));
        progress = std::make_unique<cUserData>();
        progress->load();
        db = std::make_unique<cContentDbClient>("127.0.0.1", "admin", server.user().c_str(), server.password().c_str(),
                                                server.port());
        db->setEventQueue(&queue);
        sDropboxSetup files;
        files.authorizeUrl = host.url("/oauth2/authorize");
        files.apiUrl = host.base();
        files.contentUrl = host.base();
        files.tokenFolder = user.path();
        files.totalTimeoutMs = 5000;
        dropbox = std::make_unique<cDropboxClient>("key", "", files);
        dropbox->setUrlOpener(fastdelegate::MakeDelegate(&heard, &Heard::open));
        dropbox->getLoginEvent().addListener(fastdelegate::MakeDelegate(&heard, &Heard::onLogin), &heard);
        sContentSetup setup = kSalts;
        setup.directPrefix = host.url("/direct/");
        manager = std::make_unique<cContentManager>(setup);
        manager->setEventQueue(&queue);
        manager->getTopRatedListedEvent().addListener(fastdelegate::MakeDelegate(&heard, &Heard::onTopRated), &heard);
        manager->getOwnUploadsListedEvent().addListener(fastdelegate::MakeDelegate(&heard, &Heard::onOwn), &heard);
        manager->getLookupEvent().addListener(fastdelegate::MakeDelegate(&heard, &Heard::onLookup), &heard);
        manager->getRateFinishedEvent().addListener(fastdelegate::MakeDelegate(&heard, &Heard::onRated), &heard);
    }
    // Workers and requests get up to ten seconds of frames to finish while the objects they report
    // to still exist. The manager goes before the clients it works with, and callbacks still
    // queued for the main thread are run last, so that none is left for the next test.
    void TearDown() override
    {
        frames([] { return getRunningDbWorkerCount() == 0 && getRunningHttpRequestCount() == 0; });
        manager.reset();
        dropbox.reset();
        db.reset();
        Tesk::cTaskManager::runMainThreadCallbacks();
    }

    // Two clocks run here: seconds limits the real time, while dt is what the queue is told per
    // round. With a sleep of at least 1 ms per round, ten real seconds are at most 10000 rounds,
    // or about 167 s of queue time. The condition is tested first, so one that already holds runs
    // no frame, and the result is false only if it still fails at the end.
    bool frames(const std::function<bool()>& done, float dt = 1.0f / 60.0f, double seconds = 10.0)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!done() && std::chrono::steady_clock::now() < limit)
        {
            queue.update(dt);
            Tesk::cTaskManager::runMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    void dropDatabase() { direct.dropDatabase(); }
    std::string insert(const char* collection, const cBsonDoc& record) { return direct.insert(collection, record); }
    sContentEntry stored(const std::string& id, double* elo = nullptr) { return direct.stored(id, elo); }
    int64_t count(const char* collection) { return direct.count(collection); }
    // The number i marks the name, the single preview byte, the link and the date, so records stay
    // distinct and a higher i is also newer.
    cBsonDoc car(int i)
    {
        const uint8_t preview[] = {uint8_t(i)};
        cBsonDoc record =
            makeCarRecord("CAR " + std::to_string(i), preview, 1, "Ann",
                          "https://www.dropbox.com/s/" + std::to_string(i) + "/pexaro_c?dl=0", 0, 1700000000000 + i);
        return record;
    }
    // The login code and the account name are both awaited, because the code alone does not show
    // that the name has been fetched.
    void signIn()
    {
        ASSERT_EQ(dropbox->authorize(), 2);
        ASSERT_TRUE(host.browse(heard.opened));
        ASSERT_TRUE(frames([&] { return heard.login == 1 && *dropbox->getAccountName(); }));
    }

    testing_support::FakeFileHost host;
    testing_support::TempDir user;
    Tesk::cEventQueue queue;
    Heard heard;
    std::unique_ptr<Tesk::cConfig> config;
    std::unique_ptr<cUserData> progress;
    std::unique_ptr<cContentDbClient> db;
    std::unique_ptr<cDropboxClient> dropbox;
    std::unique_ptr<cContentManager> manager;
    DbDirect direct;
};

TEST_F(ContentManagerTest, CommunityListsAnswerFromTheirCacheAndPageOn)
{
    // Stored in the top-rated collection with elo i: the list comes back highest first.
    std::vector<std::string> ids;
    for (int i = 0; i < 25; ++i)
    {
        cBsonDoc record = car(i);
        bson_iter_t it;
        // The overwrite works in place and acts only on a field that is already a double, so the
        // record must come with elo in that type.
        ASSERT_TRUE(bson_iter_init_find(&it, record.get(), "elo"));
        bson_iter_overwrite_double(&it, double(i));
        ids.push_back(insert("Top200", record));
    }
    // Right after launch an unforced first page answers at once from the empty cache.
    EXPECT_TRUE(manager->listTopRated(false, 0));
    // No frame has run, so this answer came inside the call. It is 0 although 25 records are
    // stored, which shows that the database was not asked.
    EXPECT_EQ(heard.topRated, (std::vector<int32_t>{0}));
    EXPECT_TRUE(manager->listTopRated(true, 0));
    ASSERT_TRUE(frames([&] { return heard.topRated.size() == 2; }));
    // The first page holds 20 of the 25 records. Elo 24 is the highest, so CAR 24 leads the list.
    EXPECT_EQ(heard.topRated[1], 20);
    EXPECT_EQ(manager->getTopRatedList().front().carName, "CAR 24");
    EXPECT_EQ(manager->getTopRatedList().front().id, ids[24]);
    // A page inside the cache answers at once; the next one is queried and appended.
    EXPECT_TRUE(manager->listTopRated(false, 10));
    // The number reported is the size of the whole cache, not what is left after the offset:
    // offset 10 still gives 20.
    EXPECT_EQ(heard.topRated.back(), 20);
    // Offset 20 is the end of the cache, so this one needs a query. The remaining 5 records are
    // appended, giving 25, and the fourth answer shows that the call before was answered too.
    EXPECT_TRUE(manager->listTopRated(false, 20));
    ASSERT_TRUE(frames([&] { return heard.topRated.size() == 4; }));
    EXPECT_EQ(heard.topRated[3], 25);
    EXPECT_EQ(manager->getTopRatedList().back().carName, "CAR 0");

    // A cached link is looked up without the database; an unknown or partial one through it.
    const std::string link = manager->getTopRatedList()[3].link;
    // A returned id is the whole answer and no event follows. A null return means that the answer
    // comes through the lookup event, with status 0 for an empty link, 1 for a car found and 2 for
    // none.
    const char* cached = manager->lookupCarByLink(link.c_str());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(std::string(cached), manager->getTopRatedList()[3].id);
    EXPECT_TRUE(heard.lookups.empty());
    EXPECT_EQ(manager->lookupCarByLink(""), nullptr);
    ASSERT_EQ(heard.lookups.size(), 1u);
    EXPECT_EQ(heard.lookups[0].status, 0);
    // Stored in Cars and not in Top200, so the cached list cannot know this link and the lookup
    // has to query.
    insert("Cars", car(99));
    EXPECT_EQ(manager->lookupCarByLink("https://www.dropbox.com/s/99/pexaro"), nullptr);
    ASSERT_TRUE(frames([&] { return heard.lookups.size() == 2; }));
    EXPECT_EQ(heard.lookups[1].status, 2) << "a link that only starts a stored one is not that car";
    manager->lookupCarByLink("https://www.dropbox.com/s/99/pexaro_c?dl=0");
    ASSERT_TRUE(frames([&] { return heard.lookups.size() == 3; }));
    EXPECT_EQ(heard.lookups[2].status, 1);
    EXPECT_EQ(heard.lookups[2].id.size(), 24u);
}

TEST_F(ContentManagerTest, RatingsReportsAndThePublishQuota)
{
    const std::string id = insert("Cars", car(1));
    // The last argument tells whether the first is a link or an id. Both calls reach the same
    // record, once by each way.
    ASSERT_TRUE(manager->rateCar(id.c_str(), 6, false));
    ASSERT_TRUE(manager->rateCar("https://www.dropbox.com/s/1/pexaro_c?dl=0", 4, true));
    EXPECT_FALSE(manager->rateCar("", 4, true));
    EXPECT_FALSE(manager->rateCar("not-an-id", 4, false)) << "never an empty selector";
    // The two refused calls raise no event, so exactly two are awaited.
    ASSERT_TRUE(frames([&] { return heard.rated == 2; }));
    double elo = -1;
    const sContentEntry rated = stored(id, &elo);
    EXPECT_FLOAT_EQ(rated.rating, 5.0f) << "(6 + 4) / 2";
    EXPECT_EQ(elo, 6.0) << "6 stars give no bonus, 4 give 6";
    EXPECT_TRUE(progress->isCarRated(progress->getCurrentCar()));

    // Reports: nothing without a reason or an id; five go, the sixth is refused by the quota.
    manager->reportCar(id.c_str(), 0);
    manager->reportCar("", 1);
    // Five of these six arrive, so the two calls refused above used up none of the quota.
    for (int i = 0; i < 6; ++i)
        manager->reportCar(id.c_str(), eReportReason::MatureContent);
    frames([&] { return db->getPendingCount() == 0; });
    EXPECT_EQ(count("Reports"), 5);

    // The reward of a source car, and the publish quota shared with preview updates.
    manager->rewardSourceCar(id.c_str());
    // Adds nothing: elo goes from 6 to 56, which is a single reward of 50.
    manager->rewardSourceCar(nullptr);
    frames([&] { return db->getPendingCount() == 0; });
    stored(id, &elo);
    EXPECT_EQ(elo, 56.0);
    // Four bytes for each pixel of a 100 x 80 picture, 32000 in all. updatePreview() is given no
    // length, so the buffer has to be complete.
    std::vector<uint8_t> pixels(100 * 80 * 4, 128);
    int updated = 0;
    struct Counter : Tesk::cWeakPtrBase
    {
        // Points to the test's own counter. Only results without failure are added, so reaching 5
        // means that all five updates succeeded.
        int* n;
        void done(const sDbResult& r) { *n += r.failed == 0; }
    } counter;
    counter.n = &updated;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(
            manager->updatePreview(id.c_str(), pixels.data(), fastdelegate::MakeDelegate(&counter, &Counter::done)));
    EXPECT_FALSE(manager->updatePreview(id.c_str(), pixels.data(), {})) << "the sixth within a minute";
    frames([&] { return updated == 5; });
    // The planted preview was a single byte, so a length above 100 proves that it was replaced.
    EXPECT_GT(stored(id).dataLength, 100);
}

TEST_F(ContentManagerTest, OwnUploadsComeFromTheFileHost)
{
    signIn();
    const sCarDataSalts salts{kSalts.carDataSalt, kSalts.carDataSalt2};
    const std::vector<uint8_t> a = writeCarDataFile(nullptr, 0, "FIRST", "me", 2, nullptr, 0, salts);
    const std::vector<uint8_t> b = writeCarDataFile(nullptr, 0, "SECOND", "me", 3, nullptr, 0, salts);
    host.putFile("/pexaro_FIRST", std::string(a.begin(), a.end()));
    host.putFile("/pexaro_SECOND", std::string(b.begin(), b.end()));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 4 + 4 + 4 + 11 + 1 = 24.
    host.putFile("/pexaro_THIRD", std::string("HEAD\x10\0\0\0\x01\0\0\0OTHER_MAGIC\0", 24));
    host.putFile("/notes.txt", "not a car");
    manager->listOwnUploads(0, 10, 0);
    ASSERT_TRUE(frames([&] { return !heard.own.empty(); }));
    // FIRST, SECOND and THIRD are counted, notes.txt is not. THIRD is then dropped for its
    // content, which leaves two entries in the list.
    EXPECT_EQ(heard.own[0], 3) << "the files handed over, the dropped one included";
    ASSERT_EQ(manager->getOwnUploads().size(), 2u);
    const sContentEntry& first = manager->getOwnUploads()[0];
    EXPECT_EQ(first.carName, "FIRST");
    // The author is not the "me" written into the file, and the id is empty because this entry
    // does not come from a database record.
    EXPECT_EQ(first.author, "Test Driver");
    EXPECT_EQ(first.link, "pexaro_FIRST");
    EXPECT_EQ(first.category, 2);
    EXPECT_EQ(first.id, "");
    EXPECT_EQ(first.data, a);
    EXPECT_TRUE(manager->isOwnUploadsLoaded());
    EXPECT_TRUE(dropbox->getHandedOverFiles().empty());
    // Loaded: the first page answers at once; a file check that finds a file clears the flag.
    manager->listOwnUploads(0, 10, 0);
    EXPECT_EQ(heard.own.size(), 2u);
    // An answer from the loaded list counts the entries kept, so it is 2 here where the first
    // answer was 3.
    EXPECT_EQ(heard.own[1], 2);
    dropbox->checkFile("pexaro_FIRST");
    ASSERT_TRUE(frames([&] { return !manager->isOwnUploadsLoaded(); }));
}

TEST_F(ContentManagerTest, DownloadByLinkWithItsGuard)
{
    signIn();
    const std::string id = insert("Cars", car(5));
    host.putFile("/pexaro_c", "CARFILE");
    // The stored link is on the web host; the file comes from the direct prefix.
    const std::string link = "https://www.dropbox.com/s/" + host.webLink("/pexaro_c").substr(26);
    manager->downloadCar(link.c_str(), id.c_str(), heard.download());
    EXPECT_TRUE(manager->isDownloadInProgress());
    // A second download while one runs is answered at once and does not disturb the first.
    manager->downloadCar(link.c_str(), nullptr, heard.download());
    ASSERT_EQ(heard.downloads, (std::vector<std::string>{"<fail>"}));
    ASSERT_TRUE(frames([&] { return heard.downloads.size() == 2; }));
    EXPECT_EQ(heard.downloads[1], "CARFILE");
    EXPECT_EQ(heard.ids[1], id);
    frames([&] { return db->getPendingCount() == 0; });
    // Two calls were made but only the one that ran is counted.
    EXPECT_EQ(stored(id).downloads, 1) << "counted by _id";

    // Neither ".com/" nor ".tt": fails inside the call. A short link resolves, then downloads by link.
    manager->downloadCar("ftp://example.org/x", nullptr, heard.download());
    EXPECT_EQ(heard.downloads.back(), "<fail>");
    EXPECT_FALSE(manager->isDownloadInProgress());
    manager->downloadCar(host.shortLink("/pexaro_c").c_str(), nullptr, heard.download());
    ASSERT_TRUE(frames([&] { return heard.downloads.size() == 4; }));
    EXPECT_EQ(heard.downloads[3], "CARFILE");
    EXPECT_EQ(heard.ids[3], "");

    // An answer that does not come: the guard fails the download after 60 s and a late answer is
    // ignored; the next download gets a full guard of its own.
    host.hangRoute("direct", 800);
    manager->downloadCar(link.c_str(), nullptr, heard.download());
    // 30 s is inside the guard; the next step brings the total to 61 s and passes it. No real time
    // is spent.
    queue.update(30.0f);
    EXPECT_EQ(heard.downloads.size(), 4u);
    queue.update(31.0f);
    ASSERT_EQ(heard.downloads.size(), 5u) << "the caller is told when the guard expires";
    EXPECT_EQ(heard.downloads[4], "<fail>");
    EXPECT_FALSE(manager->isDownloadInProgress());
    host.hangRoute("direct", 0);
    manager->downloadCar(link.c_str(), nullptr, heard.download());
    // Waiting for the request count as well makes sure that the delayed request has ended too, not
    // only the new one.
    ASSERT_TRUE(frames([&] { return heard.downloads.size() >= 6 && getRunningHttpRequestCount() == 0; }));
    // The condition is never true, so this simply runs frames for 0.2 s, in which a late answer
    // would be recorded. At most 200 rounds, about 3.3 s of queue time, stay far below the guard.
    frames([] { return false; }, 1.0f / 60.0f, 0.2);
    EXPECT_EQ(heard.downloads.size(), 6u) << "the late answer reached nobody";
    EXPECT_EQ(heard.downloads[5], "CARFILE");
}

} // namespace
