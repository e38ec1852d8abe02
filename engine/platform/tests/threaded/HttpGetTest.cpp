/*
 * Runs Tesk::httpGet against a loopback server and checks what its completions receive, which URLs
 * are refused, how many requests fit at once and how a request ends without an answer. Requests
 * are started first; then the main thread is pumped until a completion has run or the request
 * count is back at zero, and the recorded Response objects are read after that. The server's slow
 * handler shares the fixture's Gate with the tests, which decide when it may answer.
 */
#include "engine/platform/net/HttpGet.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

using testing_support::pumpMainThreadUntil;

namespace
{

// Holds the "/slow" answers until opened (or five seconds pass).
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate lets a release that came before this wait count, and sends a spurious
        // wake-up back to waiting.
        opened.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        // Many handlers can wait on the one gate, so all are woken; it stays open, and later waits
        // return at once.
        opened.notify_all();
    }
};

// What one completion received.
struct Response
{
    std::optional<std::string> body; // unset until the completion ran; "" for (null, 0)
    bool nullData = false;
    int thread = -1;
    void onResponse(const uint8_t* data, uint32_t size)
    {
        // Copies the bytes, so the checks do not depend on how long `data` stays valid.
        body = data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
        nullData = data == nullptr;
        thread = Tesk::cTaskManager::getThreadIndex();
    }
    // The delegate keeps a plain pointer to this object, which must stay at its address until the
    // completion has run or can no longer run.
    Tesk::HttpCompletion completion() { return fastdelegate::MakeDelegate(this, &Response::onResponse); }
};

class HttpGetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tesk::cTaskManager::registerMainThread();
        server.emplace([this](httplib::Server& s) {
            s.Get("/news", [](const httplib::Request&, httplib::Response& r) {
                r.set_content("{\"id\": 12}", "application/json");
            });
            s.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
            s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
                r.status = 404;
                r.set_content("no such page", "text/plain");
            });
            s.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
                r.status = 500;
                r.set_content("{\"id\": 99}", "application/json");
            });
            s.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/news"); });
            s.Get("/to-file",
                  [](const httplib::Request&, httplib::Response& r) { r.set_redirect("file:///etc/hostname"); });
            s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
                gate.wait();
                r.set_content("late", "text/plain");
            });
        });
    }
    void TearDown() override
    {
        // Opened before the pump so that blocked handlers return now and not after their five
        // seconds; in the time-out test nothing else opens it.
        gate.release();
        // Leave no request behind for the next test.
        EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
        server.reset();
        // The limits are not part of the fixture, so the short ones of the time-out test would
        // otherwise carry over.
        Tesk::setHttpTimeouts(15.0f, 60.0f);
    }

    // Declared before the server and so destroyed after it, as the "/slow" handler waits on it.
    Gate gate;
    std::optional<testing_support::LoopbackHttpServer> server;
};

TEST_F(HttpGetTest, DeliversBodiesAndFailuresOnTheMainThread)
{
    struct Case
    {
        const char* path;
        const char* body; // "" for a delivery of (null, 0)
    } cases[] = {
        {"/news", "{\"id\": 12}"}, {"/moved", "{\"id\": 12}"}, {"/empty", ""},
        {"/missing", ""},                            // an error status is a failure, not a document
        {"/broken", ""},           {"/to-file", ""}, // redirects go to http and https only
    };
    // Sized once up front: growing the vector would move the elements that the delegates point to.
    std::vector<Response> responses(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(Tesk::httpGet(server->url(cases[i].path).c_str(), responses[i].completion()));
    EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].path);
        ASSERT_TRUE(responses[i].body.has_value());
        EXPECT_EQ(*responses[i].body, cases[i].body);
        // "/empty" answers 200 with no bytes and is still expected as (null, 0), so a completion
        // cannot tell an empty body from a failure.
        EXPECT_EQ(responses[i].nullData, *cases[i].body == '\0');
        EXPECT_EQ(responses[i].thread, 0);
    }

    Response refused;
    // The call itself succeeds; the failed connection is reported later, through the completion.
    ASSERT_TRUE(Tesk::httpGet("http://127.0.0.1:1/closed", refused.completion()));
    EXPECT_TRUE(pumpMainThreadUntil([&] { return refused.body.has_value(); }));
    EXPECT_TRUE(refused.nullData);
}

TEST_F(HttpGetTest, OnlyHttpAndHttpsAreRequested)
{
    testing_support::LogCapture log;
    Response response;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "127.0.0.1/news"})
    {
        SCOPED_TRACE(url);
        EXPECT_FALSE(Tesk::httpGet(url, response.completion()));
    }
    EXPECT_FALSE(Tesk::httpGet(nullptr, response.completion()));
    // A refused call must not occupy a slot.
    EXPECT_EQ(Tesk::getHttpRequestCount(), 0);
    // Swaps the first four characters, "http", to show that the scheme is matched without regard
    // to case.
    std::string upperCase = server->url("/news").replace(0, 4, "HTTP");
    EXPECT_TRUE(Tesk::httpGet(upperCase.c_str(), response.completion()));
    EXPECT_TRUE(pumpMainThreadUntil([&] { return response.body.has_value(); }));
}

TEST_F(HttpGetTest, ThirtyThreeAtOnceRefusesTheLastUntilASlotFrees)
{
    testing_support::LogCapture log;
    std::vector<Response> responses(Tesk::kHttpSlots + 1);
    // The closed gate holds back every answer, so no slot can free itself before the extra request
    // is tried.
    for (int i = 0; i < Tesk::kHttpSlots; ++i)
        ASSERT_TRUE(Tesk::httpGet(server->url("/slow").c_str(), responses[size_t(i)].completion()));
    EXPECT_FALSE(Tesk::httpGet(server->url("/news").c_str(), responses.back().completion()));
    EXPECT_EQ(log.count("Too many concurrent http get"), 1u);

    gate.release();
    // One finished completion is enough: its slot must be free again by the time it has run.
    EXPECT_TRUE(pumpMainThreadUntil([&] { return responses[0].body.has_value(); }));
    EXPECT_TRUE(Tesk::httpGet(server->url("/news").c_str(), responses.back().completion()));
    EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
    // This includes the last element, whose first request was refused and whose second was
    // accepted.
    for (const Response& r : responses)
        EXPECT_TRUE(r.body.has_value());
    EXPECT_EQ(*responses.front().body, "late");
}

TEST_F(HttpGetTest, ADeadTargetHearsNothingAndFreesItsSlot)
{
    struct Owner : Tesk::cSmartPtrBase
    {
        Response response;
    };
    Response survivor;
    {
        // The inner scope drops the owner before the main thread is pumped; a completion delivered
        // after that would write into a destroyed Response.
        Tesk::cSmartPtr<Owner> owner(new Owner);
        ASSERT_TRUE(Tesk::httpGet(server->url("/news").c_str(), owner->response.completion(), owner.get()));
        ASSERT_TRUE(Tesk::httpGet(server->url("/news").c_str(), survivor.completion(), Tesk::getStaticOwner()));
    }
    // Reaching zero shows that the request with the dead owner gave its slot back too.
    EXPECT_TRUE(pumpMainThreadUntil([] { return Tesk::getHttpRequestCount() == 0; }));
    EXPECT_EQ(*survivor.body, "{\"id\": 12}");
}

TEST_F(HttpGetTest, TotalTimeOutEndsASlowRequest)
{
    // The gate stays closed here, so the short second limit has to end the request; waiting for
    // the gate would deliver "late" with non-null data.
    Tesk::setHttpTimeouts(5.0f, 0.2f);
    Response response;
    ASSERT_TRUE(Tesk::httpGet(server->url("/slow").c_str(), response.completion()));
    EXPECT_TRUE(pumpMainThreadUntil([&] { return response.body.has_value(); }));
    EXPECT_TRUE(response.nullData);
}

} // namespace
