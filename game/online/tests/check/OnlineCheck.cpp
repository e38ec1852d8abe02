// The whole online path against the test servers, step by step, printing each step's code: the
// test database server (a MongoDB wire-protocol server, authentication on) and the loopback file
// host. A test program, not part of the game; CI runs it. Exit code 0 when every step gave what it
// should.
#include "engine/core/cConfig.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "game/data/cUserData.h"
#include "game/online/CarDataFile.h"
#include "game/online/OnlineHttp.h"
#include "game/online/cContentDbClient.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/FakeFileHost.h"
#include "testing/TempDir.h"
#include "testing/TestDbServer.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{

// The downloaded file is verified with these same salts near the end of main, so the upload and
// the check must not use different ones.
const sContentSetup kSetupSalts{"abcdefghij0123456789", "ZYXWVUTS", ""};

// Steps whose code was not the expected one; the exit code depends on it.
int gFailures = 0;
// Shared by the database client and the content manager. Only frames() updates it, so their events
// arrive on the main thread while a step waits.
Tesk::cEventQueue gQueue;

// One step's line: its name, the code it gave and the code it should give.
void report(const char* step, long long code, long long expected)
{
    std::printf("%-34s %lld%s\n", step, code, code == expected ? "" : "   <- expected differently");
    if (code != expected)
        ++gFailures;
}

// Frames of the main thread until `done` holds (ten seconds at most).
bool frames(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit)
    {
        // Both calls are needed: one delivers queued events, the other the callbacks that tasks
        // hand to the main thread. Without them the conditions waited for would not come true.
        gQueue.update(1.0f / 60.0f);
        Tesk::cTaskManager::runMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more after the loop, so an answer that arrives in the last frame still counts.
    // Most callers ignore the result, because the report() after the wait shows a timeout as a
    // wrong code.
    return done();
}

// Collects what the events and callbacks deliver, so that main can wait for it and then check it.
// A zero or false field means "not arrived yet"; main has to reset a field before it waits for the
// same event again. A search with no results also leaves zero and therefore runs into the time
// limit.
struct Listener : Tesk::cWeakPtrBase
{
    int32_t uploaded = 0;
    int32_t login = 0;
    int32_t listed = 0;
    int32_t searched = 0;
    bool rated = false;
    bool looked = false;
    sResult lookup;
    std::string link;
    bool linked = false;
    sDbResult published;
    bool publishDone = false;
    std::vector<uint8_t> downloaded;
    bool downloadDone = false;
    std::string downloadId;

    void onUpload(int32_t code) { uploaded = code; }
    void onLogin(int32_t code) { login = code; }
    void onListed(int32_t count) { listed = count; }
    void onSearched(int32_t count) { searched = count; }
    void onRated() { rated = true; }
    void onLookup(Tesk::cEventParam<sResult>* param)
    {
        // Copied out, because main reads it after the callback has returned.
        lookup = param->getValue();
        looked = true;
    }
    void onLink(const char* url)
    {
        link = url;
        linked = true;
    }
    void onPublished(const sDbResult& result)
    {
        // Only the flag and the code are kept; no step looks at the documents of this result.
        published.failed = result.failed;
        published.code = result.code;
        publishDone = true;
    }
    void onDownloaded(const uint8_t* bytes, int32_t length, const char* id)
    {
        // With null bytes the length is ignored, so a failed download leaves an empty vector and
        // no range is built from a null pointer.
        downloaded.assign(bytes, bytes + (bytes ? length : 0));
        downloadId = id;
        downloadDone = true;
    }
    // Stands in for the browser: it keeps the address for main to visit and reports that it was
    // opened.
    bool open(const char* url)
    {
        opened = url;
        return true;
    }
    std::string opened;
};

std::vector<uint8_t> thumbnail()
{
    // Sized for the 100 x 80 pixels at four bytes each that uploadCarData is told about below. The
    // red value wraps at 256, which gives the encoder some detail.
    std::vector<uint8_t> rgba(100 * 80 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        rgba[i] = uint8_t(i * 7);
        rgba[i + 1] = 90;
        rgba[i + 2] = uint8_t(i / 300);
        rgba[i + 3] = 255;
    }
    return rgba;
}

} // namespace

int main()
{
    // Comes before everything else, so that the thread running frames() is the registered one.
    Tesk::cTaskManager::registerMainThread();
    testing_support::TestDbServer server;
    std::string error;
    if (!server.start(error))
    {
        std::fprintf(stderr, "online check: %s\n", error.c_str());
        return 1;
    }
    testing_support::FakeFileHost host;
    testing_support::TempDir user;
    Tesk::cConfig config("config.dat", "s1", "s2", Tesk::cUserStorage(user.path()));

    // The player's saved car: the first car with a small body.
    cUserData progress;
    progress.load();
    // The publish step takes only a picture and a name, so the car has to be in the current slot
    // beforehand. Its body is a single row of six voxels along z.
    cVoxelVolume body(0, 0, 0, 4, 3, 6);
    std::vector<uint32_t> table(kColorTableWords, 0);
    body.setColorTable(table.data());
    for (int32_t z = 0; z < 6; ++z)
        body.setVoxel(1, 1, z, 0x01000000u | 1u);
    progress.setCarBody(progress.getCurrentCar(), &body);

    // The port, user and password come from the running server, so this has to follow start().
    cContentDbClient db("127.0.0.1", testing_support::TestDbServer::authDatabase(), server.user().c_str(),
                        server.password().c_str(), server.port());
    db.setEventQueue(&gQueue);
    sDropboxSetup files;
    // Sign-in, API and content addresses all point at the loopback host, which keeps the file
    // traffic on this machine.
    files.authorizeUrl = host.url("/oauth2/authorize");
    files.apiUrl = host.base();
    files.contentUrl = host.base();
    files.tokenFolder = user.path();
    cDropboxClient dropbox("check-app", "", files);
    Listener on;
    dropbox.setUrlOpener(fastdelegate::MakeDelegate(&on, &Listener::open));
    dropbox.getLoginEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onLogin), &on);
    dropbox.getUploadEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onUpload), &on);
    // A copy, because the host's address is known only at run time.
    sContentSetup setup = kSetupSalts;
    setup.directPrefix = host.url("/direct/");
    // The manager is not passed the database or file client, although its calls below go through
    // both; they are created before it.
    cContentManager manager(setup);
    manager.setEventQueue(&gQueue);
    manager.getLookupEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onLookup), &on);
    manager.getTopRatedListedEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onListed), &on);
    manager.getSearchListedEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onSearched), &on);
    manager.getRateFinishedEvent().addListener(fastdelegate::MakeDelegate(&on, &Listener::onRated), &on);

    // Sign in to the file host.
    report("file host: authorize", dropbox.authorize(), 2);
    host.browse(on.opened);
    // Waits for the account name as well as the login code, so that publishing does not start with
    // only one of them.
    frames([&] { return on.login != 0 && *dropbox.getAccountName(); });
    report("file host: login event", on.login, 1);

    // Publish the saved car: upload, shared link, lookup (unknown), insert with the server's time.
    const std::vector<uint8_t> pixels = thumbnail();
    const char* name = "Check Car";
    report("publish: upload started", manager.uploadCarData(pixels.data(), name, 100, 80), 2);
    frames([&] { return on.uploaded != 0; });
    report("publish: upload event", on.uploaded, 1);
    // Uses the same helper as the later short link, so that the name asked for is the one the
    // upload was stored under.
    dropbox.getSharedLink(cContentManager::makeDropboxFileName(name).c_str(),
                          fastdelegate::MakeDelegate(&on, &Listener::onLink));
    frames([&] { return on.linked; });
    report("publish: shared link found", !on.link.empty(), 1);
    // Null means that the answer is not known yet; it follows as the lookup event.
    report("publish: lookup answers later", manager.lookupCarByLink(on.link.c_str()) == nullptr, 1);
    frames([&] { return on.looked; });
    report("publish: lookup status (not found)", on.lookup.status, 2);
    // publishCar is not handed the link, yet the record is found by it afterwards. Keep the order:
    // upload, link, lookup, insert.
    report("publish: insert started",
           manager.publishCar(name, pixels.data(), progress.getCarVehicle(progress.getCurrentCar()),
                              fastdelegate::MakeDelegate(&on, &Listener::onPublished)),
           1);
    frames([&] { return on.publishDone; });
    report("publish: insert failed flag", on.published.failed, 0);
    // Without this reset the wait would end at once, with the "not found" answer of the first
    // lookup.
    on.looked = false;
    manager.lookupCarByLink(on.link.c_str());
    frames([&] { return on.looked; });
    report("publish: lookup status (found)", on.lookup.status, 1);
    // The id the server gave the new record; rating, reporting and the first download refer to the
    // car by it.
    const std::string id = on.lookup.id;

    // The ranked lists are kept by a job outside the game: play it, copying the record over.
    manager.searchCars("CHECK CAR", 0);
    frames([&] { return on.searched != 0; });
    report("search by name: results", on.searched, 1);
    // With no result there is nothing to copy; the steps after this one then report the failure.
    if (!manager.getSearchResults().empty())
    {
        const sContentEntry& car = manager.getSearchResults()[0];
        // The entry's date is in seconds and the record wants milliseconds, hence the factor 1000:
        // 1700000000 becomes 1700000000000. The new record has no id of its own yet, and its
        // counters start at zero.
        const cBsonDoc record = makeCarRecord(car.carName, car.data.data(), uint32_t(car.data.size()), car.author,
                                              car.link, car.category, car.publishDate * 1000);
        bool copied = false;
        // Written through the database client directly, since the manager is here only the reader
        // of that list.
        db.insert(record.get(), kTopRatedNs, [&](const sDbResult&) { copied = true; });
        frames([&] { return copied; });
    }
    report("top rated: started", manager.listTopRated(true, 0), 1);
    frames([&] { return on.listed != 0; });
    report("top rated: list size", on.listed, 1);
    on.searched = 0;
    manager.searchCars("TEST DRIVER", 0); // the author is "Test Driver"
    frames([&] { return on.searched != 0; });
    report("search by author: results", on.searched, 1);

    // Rate and report.
    report("rate: started", manager.rateCar(id.c_str(), 5, false), 1);
    frames([&] { return on.rated; });
    on.searched = 0;
    manager.searchCars("CHECK", 0);
    frames([&] { return on.searched != 0; });
    // The rating in tenths, so that it can be compared as an integer: one rating of 5 points gives
    // 5.0 and so 50. -1 stands for an empty result.
    report("rate: rating now", manager.getSearchResults().empty() ? -1 : int(manager.getSearchResults()[0].rating * 10),
           50);
    // The reasons are flags joined into one value, so two reasons still make a single stored
    // report.
    manager.reportCar(id.c_str(), eReportReason::BrokenLink | eReportReason::Other);
    // The server's time, then the insert (started by the first one's completion).
    frames([&] { return db.getPendingCount() == 0; });
    sDbResult reports;
    bool reportsDone = false;
    // An empty selector matches every document, so the count below covers the whole collection.
    const cBsonDoc all;
    db.find(
        all.get(), kReportsNs, [&](const sDbResult& r) { reports = r, reportsDone = true; }, nullptr, 10, 0, 0);
    frames([&] { return reportsDone; });
    report("report: stored reports", long(reports.documents.size()), 1);

    // Download by link, then by short link, and verify.
    manager.downloadCar(on.link.c_str(), id.c_str(), fastdelegate::MakeDelegate(&on, &Listener::onDownloaded));
    frames([&] { return on.downloadDone; });
    report("download by link: bytes", !on.downloaded.empty(), 1);
    const int32_t chassis = progress.getCarVehicle(progress.getCurrentCar());
    // The file is accepted only for the chassis of the car that was published, and only with the
    // salts it was written with.
    const sCarData car =
        readCarDataFile(on.downloaded.data(), uint32_t(on.downloaded.size()), {setup.carDataSalt, setup.carDataSalt2},
                        [chassis](int32_t v) { return v == chassis; });
    report("download by link: verified", car.isAccepted(), 1);
    report("download by link: name matches", car.name == name, 1);
    // Cleared so that the second wait does not end on the first download's result.
    on.downloadDone = false;
    const std::string shortLink = host.shortLink("/" + cContentManager::makeDropboxFileName(name));
    // No id this time; the count of 2 checked below shows that this download is credited to the
    // record all the same.
    manager.downloadCar(shortLink.c_str(), nullptr, fastdelegate::MakeDelegate(&on, &Listener::onDownloaded));
    frames([&] { return on.downloadDone; });
    report("download by short link: bytes", !on.downloaded.empty(), 1);
    // The lambda is called on the spot, as the argument is evaluated. It waits for the pending
    // count updates first; a search made earlier could still read the old number.
    report(
        "download: counted twice",
        [&] {
            frames([&] { return db.getPendingCount() == 0; }); // the downloads' counts are written
            on.searched = 0;
            manager.searchCars("CHECK", 0);
            frames([&] { return on.searched != 0 && getRunningDbWorkerCount() == 0; });
            return manager.getSearchResults().empty() ? -1 : manager.getSearchResults()[0].downloads;
        }(),
        2);

    // Lets the workers and requests finish before main returns and destroys the clients, the
    // servers and the listener they report to.
    frames([] { return getRunningDbWorkerCount() == 0 && getRunningHttpRequestCount() == 0; });
    std::printf("online check: %s (%d step%s failed)\n", gFailures ? "FAILED" : "passed", gFailures,
                gFailures == 1 ? "" : "s");
    return gFailures ? 1 : 0;
}
