/*
 * Checks when cNews asks the server for its document, what it stores from the answer and how it
 * counts unseen news. The tests steer it through configuration values, settings and a loopback
 * server whose document and status can be swapped, and pass the time in as an argument. A check
 * normally runs to its end by pumping the main thread until no request is left, after which the
 * stored values, the save count and the server's request count are compared.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cSettings.h"
#include "engine/platform/net/HttpGet.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "engine/platform/net/cNews.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

using testing_support::pumpMainThreadUntil;

namespace
{

constexpr uint32_t kNow = 1765000000; // some day in late 2025

// A configuration store in a temporary folder, a news document served on loopback, and a count of
// the application's saves.
class NewsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tesk::cTaskManager::registerMainThread();
        server.emplace([this](httplib::Server& s) {
            s.Get("/news.json", [this](const httplib::Request&, httplib::Response& r) {
                // Handlers run on the server's threads, so the answer and the counter are shared
                // with the test under this mutex.
                std::lock_guard<std::mutex> lock(mutex);
                ++requests;
                r.status = status;
                r.set_content(document, "application/json");
            });
        });
        // The address comes from the running server, so this setting can only follow its start.
        settings.set("news_url", server->url("/news.json"));
        settings.set("news_page_url", "https://example.com/news");
    }
    void TearDown() override
    {
        EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
        server.reset();
    }

    // Body and status change under one lock, so a request cannot get the new text with the old
    // status.
    void serve(const std::string& text, int code = 200)
    {
        std::lock_guard<std::mutex> lock(mutex);
        document = text;
        status = code;
    }
    int requestCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    void setLastUpdate(uint32_t time) { config.setBlob("NewsLastUpdateTime", &time, sizeof(time)); }
    // Gives 0 when the value is missing or is not exactly four bytes long.
    uint32_t lastUpdate()
    {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        uint32_t time = 0;
        if (config.getBlob("NewsLastUpdateTime", bytes, length) && length == 4)
            std::memcpy(&time, bytes, 4);
        return time;
    }
    // One full check at `now`: true when it asked the server.
    bool checkAt(uint32_t now)
    {
        // Counts at the server, before and after a full pump, so a request still under way cannot
        // be missed.
        int before = requestCount();
        news.checkNews(now);
        EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
        return requestCount() > before;
    }
    void onSave() { ++saves; }

    // The order matters: the storage is built from the folder and the configuration from the
    // storage.
    testing_support::TempDir dir;
    Tesk::cUserStorage storage{dir.path()};
    Tesk::cConfig config{"config.dat", "salt", "salt2", storage};
    Tesk::cSettings settings;
    int saves = 0;
    cNews news{fastdelegate::MakeDelegate(this, &NewsTest::onSave)};

    std::mutex mutex;
    std::string document = "{\"id\": 12}";
    int status = 200;
    int requests = 0;
    // Declared last and so destroyed first, because its handler uses the mutex and the answer
    // fields above.
    std::optional<testing_support::LoopbackHttpServer> server;
};

TEST_F(NewsTest, ChecksOncePerDayAndStoresTheTimeBeforeTheAnswer)
{
    ASSERT_TRUE(checkAt(kNow)) << "the first check ever requests";
    EXPECT_EQ(config.getIntOr("NewsID", -1), 12);

    saves = 0;
    // A day is 86400 seconds, so this check comes one second too early and must neither request
    // nor save.
    EXPECT_FALSE(checkAt(kNow + 86399));
    EXPECT_EQ(saves, 0);

    // Calls checkNews directly, since checkAt would pump until the answer was in and hide the
    // state in between.
    news.checkNews(kNow + 86400);
    EXPECT_EQ(lastUpdate(), kNow + 86400);
    EXPECT_EQ(saves, 1) << "saved before the answer arrives";
    // The second save comes with the answer.
    EXPECT_TRUE(pumpMainThreadUntil([&] { return saves == 2; }));
    // The first check and this one; the early check added none.
    EXPECT_EQ(requestCount(), 2);

    // Without an endpoint the check is off: nothing is stored, saved or requested.
    settings.set("news_url", "");
    saves = 0;
    EXPECT_FALSE(checkAt(kNow + 5 * 86400));
    EXPECT_EQ(lastUpdate(), kNow + 86400);
    EXPECT_EQ(saves, 0);
}

TEST_F(NewsTest, StoredTimesThatCannotBeTrustedDoNotStopTheChecks)
{
    // In the first two rows the stored time lies ahead of `now`, and waiting for it could block
    // checks for years. In the last row `now` is 2147565952, above the signed 32-bit maximum of
    // 2147483647, and must still count as a day later.
    struct Case
    {
        const char* name;
        uint32_t last, now;
        bool requests;
    } cases[] = {
        {"a clock set back: last check in the future", kNow + 5000, kNow, true},
        {"far in the future", 0xfffffff0u, kNow, true},
        {"just after 2038: an hour since a check before it", 0x7ffff000u, 0x7ffff000u + 3600, false},
        {"past 2038, a day later", 0x7ffff000u, 0x7ffff000u + 86400, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setLastUpdate(c.last);
        EXPECT_EQ(checkAt(c.now), c.requests);
        // A check that asks stores its own time; a skipped one leaves the old stamp alone.
        EXPECT_EQ(lastUpdate(), c.requests ? c.now : c.last);
    }

    // A shorter blob fills only its low bytes.
    const uint8_t low[2] = {0x10, 0x27}; // 10000
    config.setBlob("NewsLastUpdateTime", low, 2);
    // 96399 is one second short of a day after 10000, and 96400 is due. A stamp taken as 0 would
    // already be due here.
    EXPECT_FALSE(checkAt(10000 + 86399));
    EXPECT_TRUE(checkAt(10000 + 86400));
}

TEST_F(NewsTest, TheDocumentsIdBecomesTheNewsId)
{
    // Starting from 7 separates an id reset to 0 from one left alone: a document without a usable
    // id gives 0, while an empty body or an error status keeps 7. Text counts by its leading
    // digits, so "15 new" gives 15.
    struct Case
    {
        const char* document;
        int status;
        int32_t newsId; // starting from 7
    } cases[] = {
        {"{\"id\": \"12\"}", 200, 12},
        {"{\"id\": 12}", 200, 12},
        {"{\"id\": \"15 new\", \"title\": \"x\"}", 200, 15},
        {"{\"id\": [1]}", 200, 0},
        {"{\"title\": \"x\"}", 200, 0},
        {"not json {", 200, 0},
        {"", 200, 7},             // no body: nothing changes
        {"{\"id\": 99}", 404, 7}, // an error page is a failed check, not news
        {"{\"id\": 99}", 503, 7},
    };
    uint32_t now = kNow;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        SCOPED_TRACE(c.status);
        config.setInt("NewsID", 7);
        serve(c.document, c.status);
        // Each case stores its check time, even a failed one, so the next must come a day later to
        // be asked at all.
        now += 86400;
        ASSERT_TRUE(checkAt(now));
        EXPECT_EQ(config.getIntOr("NewsID", -1), c.newsId);
    }
}

TEST_F(NewsTest, UnseenCountAndOpeningTheNewsPage)
{
    struct Case
    {
        int32_t id, seen;
        int unseen;
    } cases[] = {{5, 1, 3}, {1, 5, 0}, {2, 1, 1}, {4, 4, 0}};
    // The count is the difference, held between 0 and 3: 5 against 1 gives 3 and not 4, and 1
    // against 5 gives 0.
    for (const Case& c : cases)
    {
        config.setInt("NewsID", c.id);
        config.setInt("NewsID_LastSeen", c.seen);
        EXPECT_EQ(news.getUnseenNewsCount(), c.unseen);
    }
    config.clear();
    EXPECT_EQ(news.getUnseenNewsCount(), 0);

    cDeviceAndSystem system("true");
    config.setInt("NewsID", 5);
    // While unreachable, opening the page must leave the last seen id alone, so id 5 still counts
    // as 3 unseen.
    settings.set("internet_reachable", "0");
    news.openNewsPage();
    EXPECT_EQ(news.getUnseenNewsCount(), 3) << "not seen while the page could not open";
    settings.set("internet_reachable", "1");
    saves = 0;
    news.openNewsPage();
    EXPECT_EQ(news.getUnseenNewsCount(), 0);
    // Opening the page copies the current id into the last seen one and saves once.
    EXPECT_EQ(config.getIntOr("NewsID_LastSeen", -1), 5);
    EXPECT_EQ(saves, 1);
}

} // namespace
