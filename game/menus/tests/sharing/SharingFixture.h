#pragma once

#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "game/menus/tests/MenuFakes.h"
#include "game/online/CarDataFile.h"
#include "game/online/OnlineHttp.h"
#include "game/online/PreviewJpeg.h"
#include "game/online/cContentDbClient.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"
#include "game/online/tests/threaded/DbDirect.h"
#include "testing/FakeFileHost.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace sharing_test
{

// Vehicles 0 and 2 are in the catalog; anything else is unknown.
const char* const kVehicles = R"(<VEHICLES>
<VEHICLE id="0" name="HAY BUGGY"><CHASSIS><MESH name="a.qb"/></CHASSIS><TUNING>
  <ENGINE levels="5" price="150" pricemod="2.0"/><DRIVETRAIN levels="5" price="120" pricemod="2.0"/>
  <SUSPENSION levels="5" price="100" pricemod="1.8"/><CHASSIS levels="5" price="200" pricemod="1.9"/>
</TUNING></VEHICLE>
<VEHICLE id="2" name="MUD PICKUP"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING>
  <ENGINE levels="3" price="40" pricemod="3.0"/><DRIVETRAIN levels="5" price="10" pricemod="2"/>
  <SUSPENSION levels="5" price="10" pricemod="2"/><CHASSIS levels="5" price="10" pricemod="2"/>
</TUNING></VEHICLE>
</VEHICLES>)";

// carFile() writes with the two salts the manager is set up with. If they differed, published cars
// would fail the import check.
const sContentSetup kSalts{"abcdefghij0123456789", "ZYXWVUTS", ""};

// Every picture the sharing windows and dialogs draw.
inline void makeSharingArt(testing_support::GuiDriver& driver)
{
    menus_test::makeArtImages(driver, {"images/share/share_bg.png",
                                       "images/share/top_mask.png",
                                       "images/share/separator.png",
                                       "images/share/top_search.png",
                                       "images/share/scroll_bg.png",
                                       "images/share/scroller.png",
                                       "images/share/preview.png",
                                       "images/share/preview_warning.png",
                                       "images/share/rate_star_full.png",
                                       "images/share/rate_star_half.png",
                                       "images/share/button_download.png",
                                       "images/share/searchbox.png",
                                       "images/share/button_x.png",
                                       "images/share/button_dropbox_login.png",
                                       "images/button.png",
                                       "images/loading_circle.png",
                                       "images/checkbox.png",
                                       "images/level_star.png",
                                       "images/level_star_slot.png",
                                       "images/button_back.png"});
}

// A 100 x 80 thumbnail of one colour as JPEG.
inline std::vector<uint8_t> thumbnailJpeg(uint8_t shade)
{
    // The fill sets the fourth byte of each pixel to the shade as well, so the loop puts alpha
    // back to 255 at offsets 3, 7, 11 and so on.
    std::vector<uint8_t> rgba(100 * 80 * 4, shade), jpeg;
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    encodePreviewJpeg(rgba.data(), 100, 80, 65536, jpeg);
    return jpeg;
}

// A car file as the game writes it, with a small body.
inline std::vector<uint8_t> carFile(const char* name, const char* author, uint32_t vehicle)
{
    const std::vector<uint8_t> jpeg = thumbnailJpeg(90);
    const sCarDataSalts salts{kSalts.carDataSalt, kSalts.carDataSalt2};
    return writeCarDataFile(jpeg.data(), uint32_t(jpeg.size()), name, author, vehicle, nullptr, 0, salts);
}

// The menus' fixture with the online services over the test database and a loopback file host:
// the real database client, file-hosting client and content manager, their answers pumped on the
// test's event queue together with the GUI.
struct SharingFixture : MenuFixture
{
    // Keeps the address instead of opening a browser and reports success. A test then plays the
    // browser by passing url to host.browse().
    struct Opener : Tesk::cWeakPtrBase
    {
        std::string url;
        bool open(const char* u)
        {
            url = u;
            return true;
        }
    };

    // The host, queue and opener are declared before the clients that use them. Members are
    // destroyed in reverse order, so they outlive the clients.
    testing_support::FakeFileHost host;
    Tesk::cEventQueue queue;
    Opener opener;
    DbDirect direct;
    FakeGarageHub hub;
    // These three stay null when the database server is not ready.
    std::unique_ptr<cContentDbClient> db;
    std::unique_ptr<cDropboxClient> dropbox;
    std::unique_ptr<cContentManager> manager;

    SharingFixture()
    {
        // Has to run on the thread that later calls pumpUntil(), since the main-thread callbacks
        // are run there.
        Tesk::cTaskManager::registerMainThread();
        const std::string vehicles = kVehicles;
        data.parseVehicles(vehicles.data(), vehicles.size());
        progress.addVehicle(0);
        progress.setCurrentCar(progress.addCar(0, eCarKind::Stock));
        setCoins(10000);
        dock.world = &hub;
        makeSharingArt(driver);
        if (!DbServerEnvironment::ready())
        {
            // ASSERT macros cannot be used in a constructor, so the failure is recorded and the
            // setup stops by hand.
            ADD_FAILURE() << DbServerEnvironment::error();
            return;
        }
        auto& server = DbServerEnvironment::server();
        // The server is shared by the program's tests. Starting from an empty database keeps
        // counts such as one record in "Reports" free of earlier tests' data.
        direct.dropDatabase();
        db = std::make_unique<cContentDbClient>("127.0.0.1", "admin", server.user().c_str(), server.password().c_str(),
                                                server.port());
        db->setEventQueue(&queue);
        sDropboxSetup files;
        files.authorizeUrl = host.url("/oauth2/authorize");
        files.apiUrl = host.base();
        files.contentUrl = host.base();
        files.tokenFolder = (dir / "user");
        std::filesystem::create_directories(files.tokenFolder);
        // A stuck request gives up after 5 seconds, within the 10 seconds pumpUntil() waits by
        // default, so a test can still see the failure.
        files.totalTimeoutMs = 5000;
        dropbox = std::make_unique<cDropboxClient>("key", "", files);
        dropbox->setUrlOpener(fastdelegate::MakeDelegate(&opener, &Opener::open));
        // The shared setup is constant and the host's address is known only once it exists, so the
        // prefix is filled into a copy.
        sContentSetup setup = kSalts;
        setup.directPrefix = host.url("/direct/");
        manager = std::make_unique<cContentManager>(setup);
        manager->setEventQueue(&queue);
    }
    ~SharingFixture()
    {
        // Database workers and HTTP requests may still be using the clients, so they have to end
        // before anything is released.
        pumpUntil([] { return getRunningDbWorkerCount() == 0 && getRunningHttpRequestCount() == 0; });
        // Windows go before the manager and the clients, so no widget is left to call them, and
        // the short advance gives the GUI frames to finish the removal.
        driver.root()->removeAllChildren();
        driver.advance(0.02f);
        manager.reset();
        dropbox.reset();
        db.reset();
        // Runs the callbacks still waiting, so that they do not turn up in the next test's
        // fixture.
        Tesk::cTaskManager::runMainThreadCallbacks();
    }

    // GUI frames, the online answers with them, until done (at most ten seconds).
    bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        // The steady clock is not moved by changes of the system time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        // The condition is tested before the first frame, so one that already holds runs no frame
        // at all.
        while (!done() && std::chrono::steady_clock::now() < limit)
        {
            // Answers are delivered before the frame is run, so the GUI sees them in the same
            // turn.
            queue.update(1.0f / 60.0f);
            Tesk::cTaskManager::runMainThreadCallbacks();
            driver.frame(1.0f / 60.0f);
            // Gives the workers time to run. Each turn advances the GUI by 1/60 second but may
            // take little more than a millisecond, so GUI time can run well ahead of the real time
            // the limit is measured in.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asked once more, so success on the very last frame still counts. The condition must
        // therefore bear repeated calls.
        return done();
    }
    void signIn()
    {
        ASSERT_EQ(dropbox->authorize(), 2);
        ASSERT_TRUE(host.browse(opener.url));
        // Being linked is not enough: the account name has to have arrived as well.
        ASSERT_TRUE(pumpUntil([&] { return dropbox->isLinked() && *dropbox->getAccountName(); }));
    }
    void setCoins(int32_t coins)
    {
        // There is only an add, so the balance is first driven down to its floor of zero: 10000 -
        // 1000000 ends at 0, and adding 600 gives exactly 600. A balance above a million would not
        // be emptied.
        progress.addCurrency(eCurrency::Coins, -1000000);
        progress.addCurrency(eCurrency::Coins, coins);
    }
    int32_t coins() const { return int32_t(progress.getCurrency(eCurrency::Coins)); }

    // A published car: its file on the host under "/pexaro_<name>", its record in "Cars" and in
    // the collection (with the rating points over two ratings and the downloads). The id.
    std::string publish(const char* collection, const std::string& name, const char* author, uint32_t vehicle,
                        int32_t ratingPoints, int32_t downloads, double elo, int64_t dateMs)
    {
        const std::vector<uint8_t> file = carFile(name.c_str(), author, vehicle);
        const std::string path = "/pexaro_" + name;
        host.putFile(path, std::string(file.begin(), file.end()));
        // The shade follows the length of the name: "RATED" gives 40 + 5 = 45. Names of different
        // lengths get different pictures.
        const std::vector<uint8_t> jpeg = thumbnailJpeg(uint8_t(40 + name.size()));
        cBsonDoc record = makeCarRecord(name, jpeg.data(), uint32_t(jpeg.size()), author, host.webLink(path),
                                        int32_t(vehicle), dateMs);
        bson_iter_t it;
        // The values are overwritten in place, which works only for a field that exists with the
        // same type. A missing field is skipped without an error.
        if (bson_iter_init_find(&it, record.get(), "ratings"))
            bson_iter_overwrite_int32(&it, ratingPoints > 0 ? 2 : 0);
        if (bson_iter_init_find(&it, record.get(), "ratingPoints"))
            bson_iter_overwrite_int32(&it, ratingPoints);
        if (bson_iter_init_find(&it, record.get(), "downloads"))
            bson_iter_overwrite_int32(&it, downloads);
        if (bson_iter_init_find(&it, record.get(), "elo"))
            bson_iter_overwrite_double(&it, elo);
        // The record goes into "Cars" whichever collection was asked for, and this insert supplies
        // the id.
        const std::string id = direct.insert("Cars", record);
        if (std::string(collection) != "Cars")
        {
            cBsonDoc copy;
            bson_oid_t oid;
            bson_oid_init_from_string(&oid, id.c_str());
            // The copy carries the same id, so an entry found in the other collection leads to the
            // record in "Cars".
            BSON_APPEND_OID(copy.get(), "_id", &oid);
            bson_concat(copy.get(), record.get());
            mongoc_collection_t* c = mongoc_client_get_collection(direct.client(), "Pexaro", collection);
            mongoc_collection_insert_one(c, copy.get(), nullptr, nullptr, nullptr);
            // The collection handle belongs to this function and is released here; the client
            // remains with direct.
            mongoc_collection_destroy(c);
        }
        return id;
    }
};

} // namespace sharing_test
