#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"

#include <bson/bson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class cEventQueue;
}

// An owned BSON document (copied in, destroyed with the owner).
class cBsonDoc
{
public:
    cBsonDoc() : mDoc(bson_new()) {}
    explicit cBsonDoc(const bson_t* doc) : mDoc(doc ? bson_copy(doc) : bson_new()) {}
    // Takes a document made with bson_new.
    static cBsonDoc adopt(bson_t* doc)
    {
        cBsonDoc out(nullptr, 0);
        out.mDoc = doc;
        return out;
    }
    cBsonDoc(const cBsonDoc& o) : mDoc(bson_copy(o.mDoc)) {}
    cBsonDoc(cBsonDoc&& o) noexcept : mDoc(o.mDoc) { o.mDoc = nullptr; }
    cBsonDoc& operator=(cBsonDoc o) noexcept
    {
        std::swap(mDoc, o.mDoc);
        return *this;
    }
    ~cBsonDoc()
    {
        if (mDoc)
            bson_destroy(mDoc);
    }
    bson_t* get() const { return mDoc; }
    // Canonical extended JSON (types spelled out: {"$numberInt": "1"}).
    std::string toCanonicalJson() const;

private:
    cBsonDoc(std::nullptr_t, int) : mDoc(nullptr) {}
    bson_t* mDoc;
};

// Result codes of a database request.
struct eDbResultCode
{
    enum Enum : int32_t
    {
        ConnectFailed = 100, // connection or authentication
        UpdateFailed = 101,
        InsertFailed = 102,
        Cancelled = 105,
    };
};

struct sDbResult
{
    int32_t failed = -1;             // -1 not finished, 0 success, 1 failure
    int32_t code = 0;                // eDbResultCode when failed is 1
    std::vector<cBsonDoc> documents; // what a query returned, in order
};

using tDbCompletion = fastdelegate::FastDelegate1<const sDbResult&>;
using tServerTimeCompletion = fastdelegate::FastDelegate1<int64_t>;

// Where a request connects: copied into every request, so a worker never reads the client.
struct sDbConnection
{
    std::string host;
    std::string database; // the database the user authenticates against
    std::string user;
    std::string password;
    int32_t port = 27017;
    bool tls = false;
    int32_t operationTimeoutMs = 60000;
};

// The community database client (MongoDB through the C driver). Every operation is a request that
// runs on a detached worker thread of its own (after an optional start delay), connects,
// authenticates, performs one insert, update, query or server-time command and disconnects. A
// watchdog on the main event queue reports it at the frame after it finished, through its
// completion, or gives up after 120 s (failed -1); cancelled requests report 105 at their next frame.
// The worker and the watchdog share the request; a worker that outlives its report writes only into
// its own request. Main thread only, apart from the workers.
class cContentDbClient : public cSingleton<cContentDbClient>
{
public:
    static constexpr float kWatchdogSeconds = 120.0f;

    cContentDbClient(const char* host, const char* database, const char* user, const char* password, int port,
                     bool tls = false);
    ~cContentDbClient();
    cContentDbClient(const cContentDbClient&) = delete;
    cContentDbClient& operator=(const cContentDbClient&) = delete;

    // Each returns 1 (started) or 100 (not started). Documents are copied. A completion bound to
    // an object that may die first should name it as `owner`: the completion is then dropped.
    int32_t insert(const bson_t* document, const char* ns, std::function<void(const sDbResult&)> completion,
                   Tesk::cWeakPtrBase* owner = nullptr);
    int32_t update(const bson_t* selector, const bson_t* operators, int32_t flags, const char* ns,
                   std::function<void(const sDbResult&)> completion, Tesk::cWeakPtrBase* owner = nullptr);
    int32_t find(const bson_t* query, const char* ns, std::function<void(const sDbResult&)> completion,
                 const bson_t* fields, int32_t limit, int32_t skip, int32_t startDelaySeconds,
                 Tesk::cWeakPtrBase* owner = nullptr);
    // The server's time in milliseconds since 1970, 0 on failure.
    int32_t getServerTime(std::function<void(int64_t)> completion, Tesk::cWeakPtrBase* owner = nullptr);

    const std::string& getHost() const { return mConnection.host; }
    const std::string& getDatabase() const { return mConnection.database; }
    const std::string& getUser() const { return mConnection.user; }
    int getPort() const { return mConnection.port; }
    bool hasPassword() const { return !mConnection.password.empty(); }

    // The queue the watchdogs run on (default: the engine's main event queue).
    void setEventQueue(Tesk::cEventQueue* queue) { mQueue = queue; }
    // The driver's operation, connect and server-selection time-out (default 60000 ms).
    void setOperationTimeoutMs(int32_t ms) { mConnection.operationTimeoutMs = ms; }
    // Requests whose watchdog has not reported yet.
    size_t getPendingCount() const { return mWatchdogs.size(); }

    class cWatchdog;
    void release(cWatchdog* watchdog);

private:
    int32_t start(std::shared_ptr<struct sDbRequestState> request, Tesk::cWeakPtrBase* owner);

    sDbConnection mConnection;
    Tesk::cEventQueue* mQueue = nullptr;
    std::vector<std::unique_ptr<cWatchdog>> mWatchdogs;
};

// Cancels every live request: each reports 105 at its next frame; a worker still in its start delay
// sends nothing, one already running finishes but its result is not used.
void cancelAllDbRequests();
// Workers that have not returned yet (tests wait for 0 before they end).
int getRunningDbWorkerCount();
// Requests started and not yet released (the live request list).
size_t getLiveDbRequestCount();
