/*
 * Checks the asynchronous database client against a test server: queries, updates, threads,
 * failures, cancelling and time-outs. A request is started on the main thread and worked on by a
 * worker, and its completion is delivered when the event queue is updated. The fixture therefore
 * counts frames and runs them by hand, and a small record keeps what each completion brought. Most
 * checks go through a helper that starts one request and waits for it; the tests on order and
 * timing start requests themselves and decide when a frame runs.
 */
#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "game/online/DbRecords.h"
#include "game/online/cContentDbClient.h"
#include "game/online/tests/threaded/DbServerEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace
{

// What a completion received, and on which thread and frame.
struct Received
{
    // Both are optional so that "nothing came yet" differs from an answer: a failed time request
    // delivers 0, which is still an answer.
    std::optional<sDbResult> result;
    std::optional<int64_t> serverTime;
    int thread = -1;
    int frame = -1;
};

class DbClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Tesk::cTaskManager::registerMainThread();
        // The server is installed by scripts/setup.sh; CI installs it, so its absence is a failure.
        ASSERT_TRUE(DbServerEnvironment::ready()) << DbServerEnvironment::error();
        auto& server = DbServerEnvironment::server();
        client = makeClient(server.password());
        // Each test its own database, so that no test sees another's records.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // This is "database.collection" in one string, such as T4711.Cars: a T and at most six
        // digits from the test's name. Tests compare complete lists of names, so the collection
        // must be empty when a test starts.
        cars = "T" + std::to_string(std::hash<std::string>()(name) % 1000000) + ".Cars";
    }
    // Cancelled requests report at the next frame, so frames run after cancelling and before the
    // client is destroyed. Workers may outlive the client; they get at least 6 s (3000 x 2 ms) to
    // return.
    void TearDown() override
    {
        cancelAllDbRequests();
        frames(2);
        client.reset();
        // Every worker has returned before the next test.
        for (int i = 0; i < 3000 && getRunningDbWorkerCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(getRunningDbWorkerCount(), 0);
    }

    // The password is a parameter so that a test can build a client that is refused. Each client
    // made here shares the fixture's queue, so its completions arrive only inside frames().
    std::unique_ptr<cContentDbClient> makeClient(const std::string& password)
    {
        auto& server = DbServerEnvironment::server();
        auto made = std::make_unique<cContentDbClient>("127.0.0.1", testing_support::TestDbServer::authDatabase(),
                                                       server.user().c_str(), password.c_str(), server.port());
        made->setEventQueue(&queue);
        made->setOperationTimeoutMs(5000);
        return made;
    }

    // One frame of the main thread.
    void frames(int count, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < count; ++i)
        {
            // Counted before the update, so a completion records the number of the frame that
            // delivered it. A request started in frame n can then be shown to complete in a frame
            // above n.
            ++frame;
            queue.update(dt);
        }
    }
    // Frames until the completion came (at most ten seconds of real time).
    bool until(const Received& received)
    {
        // The limit is real time. With at least 2 ms per round there are at most 5000 frames,
        // about 83 s of queue time, so waiting here cannot trigger the client's own limit of 120
        // s.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!received.result && !received.serverTime && std::chrono::steady_clock::now() < limit)
        {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return received.result || received.serverTime;
    }
    // The completion writes through a reference, so the Received must stay in place until it has
    // been called or can no longer be called.
    std::function<void(const sDbResult&)> into(Received& received)
    {
        return [this, &received](const sDbResult& result) {
            received.result = result;
            received.thread = Tesk::cTaskManager::getThreadIndex();
            received.frame = frame;
        };
    }
    // Turns one request into a blocking call: a start value of 1 means accepted, then frames run
    // until the result is there. Documents passed to the request by the caller stay alive for all
    // that time. If nothing arrives, the test is marked as failed and a default result is
    // returned.
    sDbResult run(const std::function<int32_t(std::function<void(const sDbResult&)>)>& start)
    {
        Received received;
        EXPECT_EQ(start(into(received)), 1);
        EXPECT_TRUE(until(received));
        return received.result.value_or(sDbResult());
    }
    // The limit comes before the skip. Leaving out the fields asks for whole records, and the last
    // argument of find() is the start delay, 0 here.
    sDbResult query(const cBsonDoc& document, int32_t limit, int32_t skip, const bson_t* fields = nullptr)
    {
        return run([&](auto done) { return client->find(document.get(), cars.c_str(), done, fields, limit, skip, 0); });
    }
    // Waits for the insert to finish, so a query that follows sees the record. Names come back in
    // capitals: "alpha" is read as "ALPHA".
    void insertCar(const std::string& name, const std::string& author, const std::string& link, int64_t date)
    {
        const uint8_t preview[] = {1, 2, 3};
        const cBsonDoc record = makeCarRecord(name, preview, 3, author, link, 1, date);
        EXPECT_EQ(run([&](auto done) { return client->insert(record.get(), cars.c_str(), done); }).failed, 0);
    }
    std::vector<std::string> names(const sDbResult& result)
    {
        std::vector<std::string> out;
        for (const cBsonDoc& d : result.documents)
            out.push_back(parseContentEntry(d.get()).carName);
        return out;
    }

    Tesk::cEventQueue queue;
    int frame = 0;
    std::unique_ptr<cContentDbClient> client;
    std::string cars;
};

TEST_F(DbClientTest, InsertUpdateAndTheQueriesAgainstTheServer)
{
    insertCar("alpha", "Ann", "https://www.dropbox.com/s/a/pexaro_alpha?dl=0", 1000);
    // This record and the next are made to be confused: "bxta" would match "b.ta" if the full stop
    // meant any character, and its link is the other one with an x added.
    insertCar("b.ta", "bob", "https://www.dropbox.com/s/b/pexaro_beta?dl=0", 3000);
    insertCar("bxta", "Cy", "https://www.dropbox.com/s/b/pexaro_beta?dl=0x", 2000);
    insertCar("delta", "ANNA", "https://www.dropbox.com/s/d/pexaro_delta?dl=0", 4000);

    // Newest first, with skip and limit; a skip of 0 skips nothing.
    const cBsonDoc recent = makeListQuery("publishDate");
    EXPECT_EQ(names(query(recent, 20, 0)), (std::vector<std::string>{"DELTA", "B.TA", "BXTA", "ALPHA"}));
    // Limit 2 and skip 1 leave out DELTA, the newest with date 4000, and return those with 3000
    // and 2000.
    EXPECT_EQ(names(query(recent, 2, 1)), (std::vector<std::string>{"B.TA", "BXTA"}));
    EXPECT_EQ(query(recent, 1, 0).documents.size(), 1u);

    // A full stop matches only a full stop; authors are found whatever their case.
    EXPECT_EQ(names(query(makeSearchQuery("B.T"), 20, 0)), (std::vector<std::string>{"B.TA"}));
    // "ANN" finds both "Ann" and "ANNA", so part of an author's name is enough; the newer record
    // still comes first.
    EXPECT_EQ(names(query(makeSearchQuery("ANN"), 20, 0)), (std::vector<std::string>{"DELTA", "ALPHA"}));
    EXPECT_EQ(names(query(makeSearchQuery("BOB"), 20, 0)), (std::vector<std::string>{"B.TA"}));

    // The lookup matches the link exactly (a stored link that merely contains it is not found). (A
    // server returns only the id for its field selection; the test server returns the whole record.)
    const cBsonDoc fields = makeIdOnlyFields();
    const sDbResult found =
        query(makeLinkLookupQuery("https://www.dropbox.com/s/b/pexaro_beta?dl=0"), 1, 0, fields.get());
    ASSERT_EQ(found.documents.size(), 1u);
    const std::string id = documentId(found.documents[0].get());
    EXPECT_EQ(id.size(), 24u);
    bson_iter_t it;
    // Two stored links begin with this text, yet neither is returned, so a partial link is no
    // match.
    EXPECT_TRUE(
        query(makeLinkLookupQuery("https://www.dropbox.com/s/b/pexaro_bet"), 1, 0, fields.get()).documents.empty());

    // $inc and $set by _id keep the field types.
    const cBsonDoc byId = makeIdSelector(id);
    // The first rating of 4 gives an average of 4 / 1 and raises elo by 6, as checked below.
    const cBsonDoc rating = makeRatingUpdate(4);
    EXPECT_EQ(run([&](auto done) {
                  return client->update(byId.get(), rating.get(), kUpdateOneFlags, cars.c_str(), done);
              }).failed,
              0);
    const uint8_t newPreview[] = {7, 7};
    const cBsonDoc preview = makePreviewUpdate(newPreview, 2);
    EXPECT_EQ(run([&](auto done) {
                  return client->update(byId.get(), preview.get(), kUpdateOneFlags, cars.c_str(), done);
              }).failed,
              0);
    // Read again without a field selection, because rating, preview and types are taken from the
    // whole record.
    const sDbResult after = query(makeLinkLookupQuery("https://www.dropbox.com/s/b/pexaro_beta?dl=0"), 1, 0);
    ASSERT_EQ(after.documents.size(), 1u);
    const sContentEntry entry = parseContentEntry(after.documents[0].get());
    EXPECT_FLOAT_EQ(entry.rating, 4.0f);
    EXPECT_EQ(entry.data, (std::vector<uint8_t>{7, 7}));
    ASSERT_TRUE(bson_iter_init_find(&it, after.documents[0].get(), "elo"));
    // On a MongoDB server $inc can change a field's type: an int32 increased by a double becomes a
    // double. The types are therefore checked as well as the values.
    EXPECT_EQ(bson_iter_type(&it), BSON_TYPE_DOUBLE);
    EXPECT_EQ(bson_iter_double(&it), 6.0);
    ASSERT_TRUE(bson_iter_init_find(&it, after.documents[0].get(), "ratings"));
    EXPECT_EQ(bson_iter_type(&it), BSON_TYPE_INT32);

    // The server's time.
    Received time;
    ASSERT_EQ(client->getServerTime([&](int64_t ms) { time.serverTime = ms; }), 1);
    ASSERT_TRUE(until(time));
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The server's time is in milliseconds, so the two clocks may differ by one minute.
    EXPECT_NEAR(double(*time.serverTime), double(now), 60000.0);
}

TEST_F(DbClientTest, CompletionsArriveOnTheMainThreadAtALaterFrame)
{
    // Eight requests in flight at once; each completes once, on the main thread, after its start.
    std::vector<Received> received(8);
    const cBsonDoc list = makeListQuery("elo");
    // The completions keep references to the elements, so the vector has its full size from the
    // start; growing it now would move them.
    for (Received& r : received)
        ASSERT_EQ(client->find(list.get(), cars.c_str(), into(r), nullptr, 20, 0, 0), 1);
    // No frame has run since the first start, so all eight share this number and none can have
    // been delivered, however fast the server was. That makes the two counts of 8 certain.
    const int started = frame;
    EXPECT_EQ(client->getPendingCount(), 8u);
    EXPECT_EQ(getLiveDbRequestCount(), 8u);
    for (Received& r : received)
        ASSERT_TRUE(until(r));
    for (Received& r : received)
    {
        EXPECT_EQ(r.thread, 0);
        EXPECT_GT(r.frame, started);
        EXPECT_EQ(r.result->failed, 0);
    }
    // The counts are read one frame after the last completion, not in the frame that delivered it.
    frames(1);
    EXPECT_EQ(client->getPendingCount(), 0u);
    EXPECT_EQ(getLiveDbRequestCount(), 0u);
}

TEST_F(DbClientTest, WrongCredentialsAndNoServerFailWithCode100)
{
    // A refused login shows up in the completion and not at the start: find() still returns 1.
    std::unique_ptr<cContentDbClient> wrong = makeClient("not-the-password");
    Received received;
    const cBsonDoc list = makeListQuery("elo");
    ASSERT_EQ(wrong->find(list.get(), cars.c_str(), into(received), nullptr, 20, 0, 0), 1);
    ASSERT_TRUE(until(received));
    EXPECT_EQ(received.result->failed, 1);
    EXPECT_EQ(received.result->code, 100);

    // Nothing is expected to listen on port 1, so connecting fails. The result has the same code
    // 100 as a refused login.
    cContentDbClient nobody("127.0.0.1", "admin", "u", "p", 1);
    nobody.setEventQueue(&queue);
    nobody.setOperationTimeoutMs(1000);
    Received refused;
    const cBsonDoc record = makeCarRecord("x", nullptr, 0, "a", "l", 1, 0);
    ASSERT_EQ(nobody.insert(record.get(), cars.c_str(), into(refused)), 1);
    ASSERT_TRUE(until(refused));
    EXPECT_EQ(refused.result->code, 100);
    Received noTime;
    ASSERT_EQ(nobody.getServerTime([&](int64_t ms) { noTime.serverTime = ms; }), 1);
    ASSERT_TRUE(until(noTime));
    // This completion has no failure field, so 0 stands for "no time"; callers have to check for
    // it.
    EXPECT_EQ(*noTime.serverTime, 0);
}

TEST_F(DbClientTest, CancellingReports105AtTheNextFrame)
{
    // In its start delay: nothing reaches the server.
    Received delayed;
    const cBsonDoc list = makeListQuery("elo");
    // The last argument is a start delay, so the request is cancelled while its worker still
    // waits.
    ASSERT_EQ(client->find(list.get(), cars.c_str(), into(delayed), nullptr, 20, 0, 7), 1);
    frames(1);
    cancelAllDbRequests();
    // Cancelling takes the request out of the live count at once, but the completion is not called
    // inside cancelAllDbRequests(); it needs the next frame.
    EXPECT_EQ(getLiveDbRequestCount(), 0u);
    EXPECT_FALSE(delayed.result);
    frames(1);
    ASSERT_TRUE(delayed.result);
    EXPECT_EQ(delayed.result->failed, 1);
    EXPECT_EQ(delayed.result->code, 105);
    for (int i = 0; i < 500 && getRunningDbWorkerCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(getRunningDbWorkerCount(), 0) << "the delayed worker woke and sent nothing";

    // After it was sent: still 105, even though the server applied it.
    Received sent;
    const cBsonDoc record = makeCarRecord("late", nullptr, 0, "a", "l", 1, 0);
    ASSERT_EQ(client->insert(record.get(), cars.c_str(), into(sent)), 1);
    // Waits for the worker without running a frame, so the insert is done but its result has not
    // been delivered. Cancelling now still turns the answer into 105.
    for (int i = 0; i < 2000 && getRunningDbWorkerCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cancelAllDbRequests();
    frames(1);
    ASSERT_TRUE(sent.result);
    EXPECT_EQ(sent.result->code, 105);
    // The record is there although 105 was reported, so that code does not mean that nothing was
    // written.
    EXPECT_EQ(names(query(makeListQuery("elo"), 20, 0)), (std::vector<std::string>{"LATE"}));
}

TEST_F(DbClientTest, AServerThatNeverAnswersIsGivenUpAfter120Seconds)
{
    // A listener that takes the connection and never says a word.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is still 0, so the system picks a free one; getsockname() then tells
    // which, for the client to use.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The system completes connections for a listening socket even if accept() is never called, so
    // the client connects and then waits for an answer.
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    auto silent = std::make_unique<cContentDbClient>("127.0.0.1", "admin", "u", "p", ntohs(address.sin_port));
    silent->setEventQueue(&queue);
    // This limit is in real time and ends the worker; the 120 s limit is counted in queue time and
    // ends the request. The two run independently.
    silent->setOperationTimeoutMs(1500);
    Received received;
    const cBsonDoc list = makeListQuery("elo");
    ASSERT_EQ(silent->find(list.get(), cars.c_str(), into(received), nullptr, 20, 0, 0), 1);
    // One frame of 119 s takes almost no real time, so the worker is still busy. The next frame
    // brings the total to 120.5 s and passes the limit.
    frames(1, 119.0f);
    EXPECT_FALSE(received.result) << "still waiting at 119 s";
    frames(1, 1.5f);
    ASSERT_TRUE(received.result) << "given up after 120 s";
    // Giving up is reported as -1, while refused and cancelled requests report 1.
    EXPECT_EQ(received.result->failed, -1);
    EXPECT_EQ(silent->getPendingCount(), 0u);
    // Its worker goes on, and the client goes away before it ends: the worker reads and writes only
    // its own request (its copy of the connection settings), and ends at the operation time-out.
    EXPECT_EQ(getRunningDbWorkerCount(), 1);
    silent.reset();
    // Allows at least 6 s, well above the 1.5 s after which the worker ends by itself.
    for (int i = 0; i < 3000 && getRunningDbWorkerCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(getRunningDbWorkerCount(), 0);
    ::close(fd);
}

} // namespace
