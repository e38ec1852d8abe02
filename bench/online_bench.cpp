// The community database client against the test database server holding 1,000 cars with 20 KB
// previews: a page of the top-rated list, a search and a rating, each one whole request (its own
// connection with SCRAM authentication, the operation, the completion on the main thread at the
// next frame), and eight requests in flight at once. Reported time is per request (per batch of
// eight for the last).

#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"
#include "game/online/DbRecords.h"
#include "game/online/cContentDbClient.h"
#include "testing/TestDbServer.h"

#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

// Shared by all four benchmarks. Members are destroyed in reverse order, so the client goes before
// the queue its completions pass through and before the server it talks to. If the server did not
// start, ready stays false and client is null, so callers check ready first.
struct sFixture
{
    testing_support::TestDbServer server;
    Tesk::cEventQueue queue;
    std::unique_ptr<cContentDbClient> client;
    std::vector<std::string> ids;
    bool ready = false;

    sFixture()
    {
        Tesk::cTaskManager::registerMainThread();
        std::string error;
        if (!server.start(error))
        {
            std::fprintf(stderr, "bench_online: %s\n", error.c_str());
            return;
        }
        client = std::make_unique<cContentDbClient>("127.0.0.1", testing_support::TestDbServer::authDatabase(),
                                                    server.user().c_str(), server.password().c_str(), server.port());
        // Completions are handed over through this queue, so they run when wait() updates it, not
        // at the moment the server answers.
        client->setEventQueue(&queue);
        fill();
        ready = true;
    }

    // 1,000 car records in "Pexaro.Cars" and "Pexaro.Top200", through one driver connection.
    void fill()
    {
        mongoc_uri_t* uri = mongoc_uri_new_for_host_port("127.0.0.1", uint16_t(server.port()));
        mongoc_uri_set_username(uri, server.user().c_str());
        mongoc_uri_set_password(uri, server.password().c_str());
        mongoc_uri_set_auth_source(uri, "admin");
        mongoc_client_t* driver = mongoc_client_new_from_uri(uri);
        std::vector<uint8_t> preview(20 * 1024);
        for (size_t i = 0; i < preview.size(); ++i)
            preview[i] = uint8_t(i * 31);
        for (const char* name : {"Cars", "Top200"})
        {
            mongoc_collection_t* collection = mongoc_client_get_collection(driver, "Pexaro", name);
            for (int i = 0; i < 1000; ++i)
            {
                char car[32];
                std::snprintf(car, sizeof(car), "CAR %04d", i);
                // The author depends on i % 7, so 143 of the 1,000 records (0, 7, up to 994) carry
                // the second name.
                cBsonDoc record = makeCarRecord(
                    car, preview.data(), uint32_t(preview.size()), i % 7 ? "Some Author" : "Ann Lee",
                    "https://www.dropbox.com/s/" + std::to_string(i) + "/c?dl=0", i % 5, 1700000000000 + i * 1000);
                // The id is made here, so its hex form is known without reading the record back.
                bson_oid_t oid;
                bson_oid_init(&oid, nullptr);
                // Values run from 0 to 96 and repeat: car 97 gets 0 again, so ten or eleven cars
                // tie on each.
                BSON_APPEND_DOUBLE(record.get(), "elo", double(i % 97));
                BSON_APPEND_OID(record.get(), "_id", &oid);
                mongoc_collection_insert_one(collection, record.get(), nullptr, nullptr, nullptr);
                char hex[25];
                bson_oid_to_string(&oid, hex);
                if (std::string(name) == "Cars")
                    ids.emplace_back(hex);
            }
            mongoc_collection_destroy(collection);
        }
        mongoc_client_destroy(driver);
        mongoc_uri_destroy(uri);
    }

    // Frames until `count` completions came.
    void wait(const int& done, int count)
    {
        // A plain int is enough because completions increment it inside queue.update, on this same
        // thread. The loop has no other exit, so at least count requests must have been started.
        while (done < count)
        {
            queue.update(1.0f / 60.0f);
            // A sleep much shorter than a real frame keeps the measured time from being rounded up
            // to sixtieths of a second.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

// Built on the first call and kept until exit. Callers reach it before their timing loop, so the
// server start and the 2,000 inserts are not measured.
sFixture& fixture()
{
    static sFixture f;
    return f;
}

// Times one request at a time: start launches it with the completion given, then frames run until
// that has come. The completion writes to locals of the loop body, so wait must return before the
// iteration ends.
void runOne(benchmark::State& state, const std::function<int32_t(std::function<void(const sDbResult&)>)>& start)
{
    sFixture& f = fixture();
    if (!f.ready)
    {
        state.SkipWithError("the test database server is not installed: run scripts/setup.sh");
        return;
    }
    size_t documents = 0;
    for (auto _ : state)
    {
        int done = 0;
        start([&](const sDbResult& result) {
            documents = result.documents.size();
            if (result.failed != 0)
                state.SkipWithError("request failed");
            // Counted even after a failure, or wait would never return.
            ++done;
        });
        f.wait(done, 1);
    }
    state.counters["documents"] = double(documents);
}

void BM_TopRatedPage(benchmark::State& state)
{
    const cBsonDoc query = makeListQuery("elo");
    runOne(state,
           [&](auto done) { return fixture().client->find(query.get(), kTopRatedNs, done, nullptr, 20, 40, 0); });
}
// The main thread mostly sleeps while the request is served elsewhere, so CPU time would show
// little of the cost.
BENCHMARK(BM_TopRatedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search(benchmark::State& state)
{
    const cBsonDoc query = makeSearchQuery("ANN");
    runOne(state, [&](auto done) { return fixture().client->find(query.get(), kCarsNs, done, nullptr, 20, 0, 0); });
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rating(benchmark::State& state)
{
    size_t next = 0;
    const cBsonDoc update = makeRatingUpdate(4);
    runOne(state, [&](auto done) {
        // Each request rates the next car and wraps after the last: with 1,000 ids, next = 1000
        // picks the first again. runOne has checked ready by now, so ids has been filled.
        const cBsonDoc selector = makeIdSelector(fixture().ids[next++ % fixture().ids.size()]);
        return fixture().client->update(selector.get(), update.get(), kUpdateOneFlags, kCarsNs, done);
    });
}
BENCHMARK(BM_Rating)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EightInFlight(benchmark::State& state)
{
    sFixture& f = fixture();
    if (!f.ready)
    {
        state.SkipWithError("the test database server is not installed: run scripts/setup.sh");
        return;
    }
    const cBsonDoc query = makeListQuery("elo");
    for (auto _ : state)
    {
        int done = 0;
        bool offMain = false;
        for (int i = 0; i < 8; ++i)
            f.client->find(
                query.get(), kTopRatedNs,
                [&](const sDbResult&) {
                    // One completion on another thread marks the whole batch; the error is raised
                    // after all eight are in.
                    offMain = offMain || Tesk::cTaskManager::getThreadIndex() != 0;
                    ++done;
                },
                nullptr, 20, 0, 0);
        f.wait(done, 8);
        if (offMain)
            state.SkipWithError("a completion ran off the main thread");
    }
}
BENCHMARK(BM_EightInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
