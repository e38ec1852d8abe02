/*
 * Runs cDropboxClient against a fake file host on the loopback, from sign-in to listing, upload,
 * links and download. The client reports through events, which a Recorder stores as lists of codes
 * and texts; a test starts an operation, pumps the main thread until the expected number of
 * entries is there, and then compares them. The fixture's token folder outlives a single client,
 * so building a second client in the same test stands for the next launch. The Recorder is shared
 * as well and is not cleared between clients, so later checks count on from earlier entries.
 */
#include "game/online/OnlineHttp.h"
#include "game/online/cDropboxClient.h"
#include "testing/FakeFileHost.h"
#include "testing/FileText.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using testing_support::pumpMainThreadUntil;

namespace
{

// Every event of the client, as received on the main thread.
struct Recorder : Tesk::cWeakPtrBase
{
    // One entry per event, in order of arrival; tests wait on the size and then read the newest
    // index.
    std::vector<int32_t> login, linkChanged, listed, uploaded, checked;
    std::vector<std::string> resolved;
    std::vector<std::string> downloaded; // "<null>" for null
    std::vector<std::string> links;
    std::string opened;
    // -1 until the first event; the main thread is expected to be 0.
    int threadOfLastEvent = -1;

    void onLogin(int32_t code) { login.push_back(code), note(); }
    void onLinkChanged(int32_t code) { linkChanged.push_back(code), note(); }
    void onListed(int32_t code) { listed.push_back(code), note(); }
    void onUploaded(int32_t code) { uploaded.push_back(code), note(); }
    void onChecked(int32_t code) { checked.push_back(code), note(); }
    void onResolved(const char* url) { resolved.emplace_back(url), note(); }
    void onDownloaded(cDBXFile* file)
    {
        // Copies by length, not up to a null, so an empty file would be recorded as "" and stay
        // distinct from "<null>".
        downloaded.push_back(
            file ? std::string(reinterpret_cast<const char*>(file->getData()), size_t(file->getLength()))
                 : std::string("<null>"));
        note();
    }
    void onLink(const char* url) { links.emplace_back(url), note(); }
    bool open(const char* url)
    {
        // No browser is started: the address is kept, and the test hands it to host.browse() to
        // play the player's part.
        opened = url;
        return true;
    }
    void note() { threadOfLastEvent = Tesk::cTaskManager::getThreadIndex(); }

    void listen(cDropboxClient& client)
    {
        // The recorder is passed twice, as the delegate's target and as the listener's owner.
        client.getLoginEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onLogin), this);
        client.getLinkChangedEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onLinkChanged), this);
        client.getFolderListedEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onListed), this);
        client.getUploadEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onUploaded), this);
        client.getFileCheckedEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onChecked), this);
        client.getLinkResolvedEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onResolved), this);
        client.getDownloadFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &Recorder::onDownloaded), this);
        client.setUrlOpener(fastdelegate::MakeDelegate(this, &Recorder::open));
    }
};

class DropboxClientTest : public testing::Test
{
protected:
    // Makes the test's thread the main one, where the events are expected to arrive.
    void SetUp() override { Tesk::cTaskManager::registerMainThread(); }
    void TearDown() override
    {
        // The client goes first, so no new requests start while the running ones are waited for.
        client.reset();
        // Every worker is done before the servers and the test go.
        pumpMainThreadUntil([] { return getRunningHttpRequestCount() == 0; });
        // Callbacks queued by the last workers run here, while the recorder and the host still
        // exist.
        Tesk::cTaskManager::runMainThreadCallbacks();
    }

    // Read when a client is made, so a test that wants another totalTimeoutMs must set it before
    // makeClient().
    sDropboxSetup setup()
    {
        sDropboxSetup s;
        s.authorizeUrl = host.url("/oauth2/authorize");
        s.apiUrl = host.base();
        s.contentUrl = host.base();
        s.tokenFolder = user.path();
        s.connectTimeoutMs = 2000;
        s.totalTimeoutMs = totalTimeoutMs;
        return s;
    }
    // The new client is constructed before the old one is destroyed, and it reads the same token
    // folder. An empty key makes a client that cannot sign in.
    cDropboxClient& makeClient(const char* key = "app-key")
    {
        client = std::make_unique<cDropboxClient>(key, "unused-secret", setup());
        events.listen(*client);
        return *client;
    }
    // A whole sign-in through the browser and the loopback redirect.
    void signIn()
    {
        // 2 means the sign-in has begun and waits for the browser; the outcome follows as a login
        // event, with 1 for success.
        ASSERT_EQ(client->authorize(), 2);
        ASSERT_TRUE(host.browse(events.opened));
        // Waits for any login entry, so this helper suits the first sign-in of a test; an earlier
        // entry would end the wait at once.
        ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.login.empty(); }));
        ASSERT_EQ(events.login.back(), 1);
        // The account name arrives separately, after the login event.
        pumpMainThreadUntil([&] { return std::string(client->getAccountName()) == "Test Driver"; });
    }

    long totalTimeoutMs = 3000;
    testing_support::FakeFileHost host;
    testing_support::TempDir user;
    Recorder events;
    // Declared last, so it is destroyed before the recorder, the folder and the host it uses.
    std::unique_ptr<cDropboxClient> client;
};

// Follows one token through its life: obtained by sign-in, stored, picked up by a second client,
// deleted by unlink(), and finally refused when the file's permissions are too wide.
TEST_F(DropboxClientTest, SignInWithPkceKeepsTheTokenPrivateAndAcrossLaunches)
{
    testing_support::LogCapture log;
    makeClient();
    EXPECT_FALSE(client->isLinked());
    signIn();
    EXPECT_EQ(events.linkChanged, (std::vector<int32_t>{1}));
    EXPECT_TRUE(client->isLinked());
    EXPECT_EQ(events.threadOfLastEvent, 0);
    EXPECT_NE(events.opened.find("code_challenge_method=S256"), std::string::npos);
    EXPECT_EQ(events.opened.find("unused-secret"), std::string::npos) << "no application secret is sent";
    EXPECT_TRUE(log.contains("Success! User is logged into Dropbox."));

    // The token is in a file only its owner may read, and nowhere in the log.
    const std::string tokenFile = user / "dropbox_token";
    struct stat info = {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &info), 0);
    // The mask leaves the nine permission bits: read and write for the owner, nothing for group
    // and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string token = host.lastAccessToken();
    ASSERT_FALSE(token.empty());
    // Shows that the file really holds the token in use, so the permission check above guards the
    // right file.
    EXPECT_NE(testing_support::readFileText(tokenFile).find(token), std::string::npos);
    for (const std::string& line : log.texts())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;

    // The next launch is signed in; signing out forgets the token but keeps the name.
    makeClient();
    // No event is pumped first: the stored token is taken up during construction.
    EXPECT_TRUE(client->isLinked());
    pumpMainThreadUntil([&] { return std::string(client->getAccountName()) == "Test Driver"; });
    client->unlink();
    EXPECT_FALSE(client->isLinked());
    EXPECT_STREQ(client->getAccountName(), "Test Driver");
    // stat() fails because unlink() has deleted the file.
    EXPECT_NE(::stat(tokenFile.c_str(), &info), 0);

    // A token file others may read is not used.
    user.write("dropbox_token", std::string("access_token = stolen\n"));
    ::chmod(tokenFile.c_str(), 0644);
    // The file is written before the client is made, since that is when it is read.
    makeClient();
    EXPECT_FALSE(client->isLinked());
}

// One authorize() call serves both redirects: the forged one must leave it pending, so that the
// genuine one can still end it.
TEST_F(DropboxClientTest, RedirectsWithAWrongStateAreIgnoredAndACancelFails)
{
    testing_support::LogCapture log;
    makeClient();
    ASSERT_EQ(client->authorize(), 2);
    // The third argument replaces the state that the host would otherwise echo from the address.
    ASSERT_TRUE(host.browse(events.opened, false, "forged-state"));
    pumpMainThreadUntil([&] { return log.contains("wrong state"); }, 2.0);
    EXPECT_TRUE(events.login.empty()) << "a forged redirect neither signs in nor ends the sign-in";
    EXPECT_FALSE(client->isLinked());
    // Something that is no redirect of ours changes nothing either.
    client->handleRedirectUrl("http://example.org/?code=x&state=y");
    EXPECT_TRUE(events.login.empty());

    // The same sign-in still completes with the right state... after the player declines it fails.
    ASSERT_TRUE(host.browse(events.opened, true));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.login.empty(); }));
    // Exactly one entry, 105 for a failed sign-in; the forged redirect has added none.
    EXPECT_EQ(events.login, (std::vector<int32_t>{105}));
    EXPECT_TRUE(events.linkChanged.empty());
    EXPECT_TRUE(log.contains("Authorization flow was manually canceled by user!"));

    // Without a key there is no sign-in at all.
    makeClient("");
    // Refused through the return value, instead of the 2 of a started sign-in.
    EXPECT_EQ(client->authorize(), 105);
}

// The three codes are checked without pumping, so they must be delivered inside the calls
// themselves; the link callback may come later, and is waited for.
TEST_F(DropboxClientTest, EveryOperationFailsAtOnceWhenNotSignedIn)
{
    makeClient();
    client->listFiles("pexaro_", 0, 10);
    client->uploadFile("car", reinterpret_cast<const uint8_t*>("x"), 1);
    client->checkFile("car");
    client->getSharedLink("car", fastdelegate::MakeDelegate(&events, &Recorder::onLink));
    EXPECT_EQ(events.listed, (std::vector<int32_t>{106}));
    EXPECT_EQ(events.uploaded, (std::vector<int32_t>{103}));
    // 107 stands for a check that gave no answer, whereas 3 would claim that the file does not
    // exist.
    EXPECT_EQ(events.checked, (std::vector<int32_t>{107})) << "unknown, not missing";
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.links.empty(); }));
    EXPECT_EQ(events.links, (std::vector<std::string>{""}));
    // The refusal happens in the client, before a request goes out.
    EXPECT_EQ(host.count("files/upload"), 0);
}

// Takes one car through upload, check and sharing. The same raw name is passed each time, so all
// these calls must clean it alike to reach the same stored file.
TEST_F(DropboxClientTest, UploadCheckAndSharedLinksInTheRootOfTheAppFolder)
{
    makeClient();
    signIn();
    // A slash in a car name becomes an underscore; the file lands in the root.
    client->uploadFile("pexaro_a/b:c", reinterpret_cast<const uint8_t*>("CARDATA"), 7);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.uploaded.empty(); }));
    EXPECT_EQ(events.uploaded, (std::vector<int32_t>{1}));
    std::string stored;
    // Both the slash and the colon are replaced: "pexaro_a/b:c" is stored as "pexaro_a_b_c".
    EXPECT_TRUE(host.hasFile("/pexaro_a_b_c", &stored));
    EXPECT_EQ(stored, "CARDATA");
    // Nine separators, one of each kind, turn into nine underscores.
    EXPECT_EQ(cDropboxClient::sanitizeDropboxFileName("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");

    client->checkFile("pexaro_a/b:c");
    client->checkFile("pexaro_missing");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.checked.size() == 2; }));
    // The two answers may come in either order, so their sum is compared: 1 + 3 = 4.
    EXPECT_EQ(events.checked[0] + events.checked[1], 4) << "one exists (1), one is missing (3)";
    // A check the service does not answer tells nothing about the file: not "missing".
    host.failRoute("files/get_metadata");
    client->checkFile("pexaro_a/b:c");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.checked.size() == 3; }));
    EXPECT_EQ(events.checked[2], 107);

    // Looking for an existing link never makes one.
    std::string found = "unset";
    // "unset" tells a callback that has not run from one that reports no link with an empty
    // string.
    client->findSharedLink("pexaro_a/b:c", nullptr, [&](const std::string& link) { found = link; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return found != "unset"; }));
    EXPECT_EQ(found, "");
    EXPECT_FALSE(host.hasLink("/pexaro_a_b_c"));

    // No link yet: one is created; the second call gets the same one back from the listing.
    client->getSharedLink("pexaro_a/b:c", fastdelegate::MakeDelegate(&events, &Recorder::onLink));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.links.size() == 1; }));
    EXPECT_EQ(events.links[0], host.webLink("/pexaro_a_b_c"));
    found = "unset";
    client->findSharedLink("pexaro_a/b:c", nullptr, [&](const std::string& link) { found = link; });
    ASSERT_TRUE(pumpMainThreadUntil([&] { return found != "unset"; }));
    EXPECT_EQ(found, host.webLink("/pexaro_a_b_c"));
    // Still one creation after the search, and again after the second getSharedLink() below.
    EXPECT_EQ(host.count("sharing/create_shared_link_with_settings"), 1);
    client->getSharedLink("pexaro_a/b:c", fastdelegate::MakeDelegate(&events, &Recorder::onLink));
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.links.size() == 2; }));
    EXPECT_EQ(events.links[1], events.links[0]);
    EXPECT_EQ(host.count("sharing/create_shared_link_with_settings"), 1);

    // An upload the service refuses reports 103.
    host.failRoute("files/upload");
    client->uploadFile("pexaro_x", reinterpret_cast<const uint8_t*>("y"), 1);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.uploaded.size() == 2; }));
    EXPECT_EQ(events.uploaded[1], 103);
}

// Checks that the range counts positions in the sorted list of all paths, before the name filter,
// and that its end is exclusive. Paging must not show in the result.
TEST_F(DropboxClientTest, ListingDownloadsARangeOfTheSortedPathsInPages)
{
    makeClient();
    signIn();
    client->listFiles("pexaro_", 0, 10);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.listed.empty(); }));
    EXPECT_EQ(events.listed, (std::vector<int32_t>{1})) << "an empty folder lists fine";
    EXPECT_TRUE(client->getHandedOverFiles().empty());

    // 22 car files and 3 others, listed 4 entries a page.
    host.setPageSize(4);
    for (int i = 0; i < 22; ++i)
    {
        char name[32];
        // Two digits keep the text order equal to the number order.
        std::snprintf(name, sizeof(name), "/pexaro_CAR%02d", i);
        host.putFile(name, std::string("car ") + std::to_string(i));
    }
    host.putFile("/notes.txt", "n");
    host.putFile("/PEXARO_LOUD", "upper"); // sorts among the cars but lacks the lower-case filter
    host.putFile("/aaa", "first");
    // Sorted without case: aaa, notes.txt, pexaro_CAR00.., PEXARO_LOUD after pexaro_CAR21.
    client->listFiles("pexaro_", 2, 8);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.listed.size() == 2; }));
    EXPECT_EQ(events.listed[1], 1);
    std::vector<std::string> names;
    for (auto& file : client->getHandedOverFiles())
        names.push_back(file->getName());
    // Positions 2 to 7 of the sorted list: aaa is 0, notes.txt is 1, so CAR00 is 2 and CAR05 is 7.
    EXPECT_EQ(names, (std::vector<std::string>{"pexaro_CAR00", "pexaro_CAR01", "pexaro_CAR02", "pexaro_CAR03",
                                               "pexaro_CAR04", "pexaro_CAR05"}));
    EXPECT_EQ(client->getHandedOverFiles()[0]->getServerModified(), 1741064767) << "2025-03-04T05:06:07Z";
    // 25 entries at 4 a page make 7 pages: the first comes from the plain listing call, the other
    // 6 from continue.
    EXPECT_GE(host.count("files/list_folder/continue"), 6);
    // Emptied by the test, so that the next check sees the files of the next listing alone.
    client->getHandedOverFiles().clear();

    // A path without the filter still uses up its index: 22..24 are CAR20, CAR21, PEXARO_LOUD.
    client->listFiles("pexaro_", 22, 30);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.listed.size() == 3; }));
    // The end of 30 lies past the last position, 24, and is no error. Of the three paths left,
    // PEXARO_LOUD fails the filter.
    ASSERT_EQ(client->getHandedOverFiles().size(), 2u);
    EXPECT_EQ(client->getHandedOverFiles()[1]->getName(), "pexaro_CAR21");
    client->getHandedOverFiles().clear();

    // A failed download leaves its slot empty; a failed page fails the listing.
    host.failRoute("files/download");
    client->listFiles("pexaro_", 2, 4);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.listed.size() == 4; }));
    // The listing itself succeeded, hence 1 even though no file could be handed over.
    EXPECT_EQ(events.listed[3], 1);
    EXPECT_TRUE(client->getHandedOverFiles().empty());
    host.failRoute("files/list_folder/continue");
    client->listFiles("pexaro_", 0, 4);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.listed.size() == 5; }));
    // Without all pages the sorted positions are unknown, so the whole listing fails with 106.
    EXPECT_EQ(events.listed[4], 106);
}

// The host holds the download for 1500 ms and the client gives up after 500 ms. The wait of 1.4 s
// is shorter than the hang, so the test passes only if the time-out ends the listing.
TEST_F(DropboxClientTest, AListingWhoseDownloadHangsEndsAtTheRequestTimeOut)
{
    // Must precede makeClient(), which copies the value into the setup.
    totalTimeoutMs = 500;
    makeClient();
    signIn();
    host.putFile("/pexaro_SLOW", "slow");
    host.hangRoute("files/download", 1500);
    client->listFiles("pexaro_", 0, 10);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.listed.empty(); }, 1.4));
    EXPECT_EQ(events.listed, (std::vector<int32_t>{1}));
    EXPECT_TRUE(client->getHandedOverFiles().empty());
}

// Covers the two calls that take a raw address. Resolving reports where a redirect points without
// going there, and downloading hands over null for whatever it will not or cannot fetch.
TEST_F(DropboxClientTest, ShortLinksResolveWithoutFollowingAndDownloadsAreCapped)
{
    makeClient();
    signIn();
    host.putFile("/pexaro_CAR", "bytes of the car");
    const std::string shortLink = host.shortLink("/pexaro_CAR");
    client->resolveLink(shortLink.c_str());
    client->resolveLink(host.url("/direct/s/nothing/here").c_str()); // 404, no redirect
    client->resolveLink("http://127.0.0.1:1/refused");
    client->resolveLink("file:///etc/passwd");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.resolved.size() == 4; }));
    // The four answers come in any order; sorting puts the three empty ones before the link.
    std::sort(events.resolved.begin(), events.resolved.end());
    EXPECT_EQ(events.resolved, (std::vector<std::string>{"", "", "", host.webLink("/pexaro_CAR")}));
    // The one hit is the 404 request above; following the short link would have made it two.
    EXPECT_EQ(host.count("direct"), 1) << "the redirect target was never fetched";

    // Cuts the site's prefix and the query off the web link, leaving the part that the fake host
    // serves under its own direct route.
    const std::string id = host.webLink("/pexaro_CAR").substr(std::string("https://www.dropbox.com/s/").size());
    client->downloadUrl(host.url("/direct/s/" + id.substr(0, id.find('?'))).c_str());
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.downloaded.size() == 1; }));
    EXPECT_EQ(events.downloaded[0], "bytes of the car");

    host.putFile("/pexaro_EMPTY", "");
    // One byte over the limit, the smallest size that must be refused.
    host.putFile("/pexaro_HUGE", std::string(cDropboxClient::kMaxFileBytes + 1, 'x'));
    const auto direct = [&](const std::string& path) {
        const std::string web = host.webLink(path);
        const std::string rest = web.substr(std::string("https://www.dropbox.com/").size());
        return host.url("/direct/" + rest.substr(0, rest.find('?')));
    };
    client->downloadUrl(direct("/pexaro_EMPTY").c_str());
    client->downloadUrl(direct("/pexaro_HUGE").c_str());
    client->downloadUrl(shortLink.c_str()); // a redirect is not followed
    client->downloadUrl("ftp://127.0.0.1/x");
    // One success from before and four refusals.
    ASSERT_TRUE(pumpMainThreadUntil([&] { return events.downloaded.size() == 5; }));
    // Index 0 holds the earlier success. The order of the other four does not matter, as all must
    // be null.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(events.downloaded[i], "<null>") << i;
}

// The renewal must come before the request, so that the check gets a real answer and not a
// failure.
TEST_F(DropboxClientTest, AnExpiringTokenIsRenewedBeforeTheCall)
{
    host.setTokenLifetime(60); // inside the renewal margin at once
    makeClient();
    signIn();
    // Taken after the sign-in, whose own calls may already have renewed the token.
    const int before = host.refreshes();
    client->checkFile("pexaro_none");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !events.checked.empty(); }));
    EXPECT_GT(host.refreshes(), before);
    // 3, a definite "missing": the service accepted the renewed token.
    EXPECT_EQ(events.checked[0], 3);
    // rfind() from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(host.lastAccessToken().rfind("sl.renewed", 0), 0u);
}

} // namespace
