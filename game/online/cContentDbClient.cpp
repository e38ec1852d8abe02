/*
 * Runs database operations in the background and hands their results back on the main thread. Each
 * public call copies its arguments into an sDbRequestState, and start() shares that state between
 * a detached worker and a cWatchdog on the event queue. The worker connects, runs the operation
 * and stores the outcome under the state's mutex; the watchdog polls the status, releases itself
 * and then calls the completion. The live request list and the watchdog list have no lock, so the
 * public calls belong on the main thread.
 */
#include "game/online/cContentDbClient.h"

#include "engine/core/cEventQueue.h"
#include "engine/root/cGameEngine.h"

#include <mongoc/mongoc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// start() moves a request from kNew to kRunning, and its worker moves it on to kDone. kCancelled
// is final: the worker changes only kRunning, so a late result cannot undo a cancel.
enum eStatus : int32_t
{
    kNew = 0,
    kRunning = 1,
    kDone = 2,
    kCancelled = 3,
};

enum class eOperation
{
    Insert,
    Update,
    Query,
    ServerTime,
};

// Raised by start() on the main thread and lowered by the workers, hence atomic. The id counter
// below is touched by start() alone and needs no such care.
std::atomic<int> gRunningWorkers{0};
int32_t gNextRequestId = 0;

void ignoreDriverLog(mongoc_log_level_t, const char*, const char*, void*) {}

void initDriver()
{
    static std::once_flag once;
    // More than one client may be constructed in a process, but the driver has to be initialised
    // once, before its other functions are used.
    std::call_once(once, [] {
        mongoc_init();
        // The client logs nothing itself; the driver's lines could name the server and account.
        mongoc_log_set_handler(&ignoreDriverLog, nullptr);
    });
}

} // namespace

std::string cBsonDoc::toCanonicalJson() const
{
    // A moved-from document holds no bson_t and gives an empty string, as does one the driver
    // cannot convert.
    if (!mDoc)
        return std::string();
    char* json = bson_as_canonical_extended_json(mDoc, nullptr);
    std::string out = json ? json : "";
    bson_free(json);
    return out;
}

// One request, shared by its worker and its watchdog.
struct sDbRequestState
{
    // Set before the worker starts and only read afterwards.
    eOperation kind = eOperation::Query;
    cBsonDoc first;  // document to insert, operators of an update, fields of a query
    cBsonDoc second; // selector of an update, query of a query
    // Tells a document that was given from the empty one `first` holds by default: a query without
    // fields must send no projection.
    bool hasFirst = false;
    // Read according to kind: for an update, bit 0 asks for an upsert and bit 1 for changing all
    // matches; for a query it is the largest number of documents.
    int32_t flagsOrLimit = 0;
    int32_t skip = 0;
    std::string ns;
    sDbConnection connection;
    int32_t startDelay = 0;
    int32_t id = 0;

    // Shared with the worker, under the mutex.
    std::mutex mutex;
    std::condition_variable wake;
    int32_t status = kNew;
    sDbResult result;
    int64_t serverTime = 0;

    // Main thread only.
    std::function<void(const sDbResult&)> completion;
    std::function<void(int64_t)> timeCompletion;
    // Counts from the start of the request, start delay included: after a delay of 30 s, 90 s are
    // left before the watchdog gives up at 120.
    float elapsed = 0.0f;
};

namespace
{

// The live request list: started and not yet released. Main thread only.
std::vector<std::shared_ptr<sDbRequestState>>& liveRequests()
{
    static std::vector<std::shared_ptr<sDbRequestState>> list;
    return list;
}

// "Pexaro.Cars" into its database and collection.
bool splitNamespace(const std::string& ns, std::string& database, std::string& collection)
{
    // Only the first dot separates, so "a.b.c" gives database "a" and collection "b.c". "a", ".b"
    // and "a." are rejected because one part would be empty.
    const size_t dot = ns.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= ns.size())
        return false;
    database = ns.substr(0, dot);
    collection = ns.substr(dot + 1);
    return true;
}

// Returns a client that has already answered a ping, or nullptr; the caller destroys it. The ping
// keeps a bad host or password apart from a failed operation: the request reports 100 instead of,
// say, 102 for an insert.
mongoc_client_t* connect(const sDbConnection& connection)
{
    mongoc_uri_t* uri = mongoc_uri_new_for_host_port(connection.host.c_str(), uint16_t(connection.port));
    if (!uri)
        return nullptr;
    if (!connection.user.empty())
    {
        mongoc_uri_set_username(uri, connection.user.c_str());
        mongoc_uri_set_password(uri, connection.password.c_str());
        mongoc_uri_set_auth_source(uri, connection.database.c_str());
    }
    // The one setting limits server selection, connecting and each socket wait separately, so an
    // operation as a whole can last longer than this.
    const int32_t timeout = connection.operationTimeoutMs;
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SOCKETTIMEOUTMS, timeout);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_CONNECTTIMEOUTMS, timeout);
    mongoc_uri_set_option_as_int32(uri, MONGOC_URI_SERVERSELECTIONTIMEOUTMS, timeout);
    if (connection.tls)
        mongoc_uri_set_option_as_bool(uri, MONGOC_URI_TLS, true);
    mongoc_client_t* client = mongoc_client_new_from_uri(uri);
    // The client keeps its own copy of the URI, so this one is freed whether or not the client was
    // created.
    mongoc_uri_destroy(uri);
    if (!client)
        return nullptr;
    mongoc_client_set_error_api(client, MONGOC_ERROR_API_VERSION_2);
    // Connecting and authenticating happen with the first command.
    bson_t* ping = BCON_NEW("ping", BCON_INT32(1));
    bson_error_t error;
    const bool ok = mongoc_client_command_simple(client, "admin", ping, nullptr, nullptr, &error);
    bson_destroy(ping);
    if (!ok)
    {
        mongoc_client_destroy(client);
        return nullptr;
    }
    return client;
}

// The filter and the sort of a query in the legacy form {$query: ..., $orderby: ...}; a document
// without $query is the filter itself.
void splitQuery(const bson_t* query, bson_t* filter, bson_t* sort)
{
    // `filter` must come in uninitialised, as both paths initialise it; `sort` must already be
    // initialised, as it is only appended to. {$query: {a: 1}, $orderby: {b: -1}} gives the filter
    // {a: 1} and the sort {b: -1}, while a plain {a: 1} becomes the filter and leaves the sort
    // empty.
    bson_iter_t it;
    if (!bson_iter_init_find(&it, query, "$query"))
    {
        bson_copy_to(query, filter);
        return;
    }
    bson_init(filter);
    if (BSON_ITER_HOLDS_DOCUMENT(&it))
    {
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&it, &length, &data);
        // bson_init_static only views bytes that belong to the query; bson_concat then copies the
        // fields, so the filter does not depend on them.
        bson_t inner;
        if (bson_init_static(&inner, data, length))
            bson_concat(filter, &inner);
    }
    if (bson_iter_init_find(&it, query, "$orderby") && BSON_ITER_HOLDS_DOCUMENT(&it))
    {
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_iter_document(&it, &length, &data);
        bson_t inner;
        if (bson_init_static(&inner, data, length))
            bson_concat(sort, &inner);
    }
}

void runQuery(mongoc_collection_t* collection, const sDbRequestState& request, sDbResult& result)
{
    bson_t filter;
    bson_t sort = BSON_INITIALIZER;
    splitQuery(request.second.get(), &filter, &sort);
    bson_t options = BSON_INITIALIZER;
    if (!bson_empty(&sort))
        BSON_APPEND_DOCUMENT(&options, "sort", &sort);
    if (request.hasFirst)
        BSON_APPEND_DOCUMENT(&options, "projection", request.first.get());
    // Zero or a negative number sends no limit at all.
    if (request.flagsOrLimit > 0)
        BSON_APPEND_INT64(&options, "limit", request.flagsOrLimit);
    if (request.skip > 0)
        BSON_APPEND_INT64(&options, "skip", request.skip);
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, &filter, &options, nullptr);
    // The cursor owns this document and replaces it at the next step, so the loop stores a copy of
    // each.
    const bson_t* document = nullptr;
    // A cursor that stops early (server error, lost connection) keeps what it gave.
    while (mongoc_cursor_next(cursor, &document))
        result.documents.emplace_back(document);
    mongoc_cursor_destroy(cursor);
    // A query that matches nothing is a success with an empty document list.
    result.failed = 0;
    bson_destroy(&options);
    bson_destroy(&sort);
    bson_destroy(&filter);
}

// Runs on the worker with a client of its own. It writes only to the caller's locals, so no lock
// is held during the network waits and the main thread's polling is not blocked.
void runOperation(const sDbRequestState& request, sDbResult& result, int64_t& serverTime)
{
    mongoc_client_t* client = connect(request.connection);
    if (!client)
    {
        result.failed = 1;
        result.code = eDbResultCode::ConnectFailed;
        return;
    }
    bson_error_t error;
    // Handled before the namespace is split, because this command needs no collection.
    if (request.kind == eOperation::ServerTime)
    {
        bson_t* command = BCON_NEW("ismaster", BCON_INT32(1));
        bson_t reply;
        if (mongoc_client_command_simple(client, "admin", command, nullptr, &reply, &error))
        {
            bson_iter_t it;
            // A BSON date counts milliseconds since 1970. A reply without localTime leaves
            // serverTime at the caller's 0.
            if (bson_iter_init_find(&it, &reply, "localTime") && BSON_ITER_HOLDS_DATE_TIME(&it))
                serverTime = bson_iter_date_time(&it);
            result.failed = 0;
        }
        else
            result.failed = 1;
        // The driver initialises the reply even when the command fails, so it is destroyed on both
        // paths.
        bson_destroy(&reply);
        bson_destroy(command);
        mongoc_client_destroy(client);
        return;
    }
    std::string database;
    std::string name;
    const bool named = splitNamespace(request.ns, database, name);
    // Null when the namespace lacks a part: insert and update then fail with their own codes, and
    // a query ends without documents.
    mongoc_collection_t* collection =
        named ? mongoc_client_get_collection(client, database.c_str(), name.c_str()) : nullptr;
    switch (request.kind)
    {
    case eOperation::Insert:
        if (collection && mongoc_collection_insert_one(collection, request.first.get(), nullptr, nullptr, &error))
            result.failed = 0;
        else
            result.failed = 1, result.code = eDbResultCode::InsertFailed;
        break;
    case eOperation::Update:
    {
        // Flags of 3 mean an upsert through update_many; 0 changes at most one document and
        // inserts none.
        bson_t* options = BCON_NEW("upsert", BCON_BOOL((request.flagsOrLimit & 1) != 0));
        const bool multi = (request.flagsOrLimit & 2) != 0;
        const bool ok =
            collection && (multi ? mongoc_collection_update_many(collection, request.second.get(), request.first.get(),
                                                                 options, nullptr, &error)
                                 : mongoc_collection_update_one(collection, request.second.get(), request.first.get(),
                                                                options, nullptr, &error));
        if (ok)
            result.failed = 0;
        else
            result.failed = 1, result.code = eDbResultCode::UpdateFailed;
        bson_destroy(options);
        break;
    }
    case eOperation::Query:
        if (collection)
            runQuery(collection, request, result);
        else
            result.failed = 0;
        break;
    case eOperation::ServerTime:
        break;
    }
    if (collection)
        mongoc_collection_destroy(collection);
    mongoc_client_destroy(client);
}

// The shared pointer is taken by value, so the state lives until the worker returns, even if the
// watchdog or the whole client is gone by then.
void dbRequestThreadMain(std::shared_ptr<sDbRequestState> request)
{
    if (request->startDelay > 0)
    {
        // A cancel wakes the worker: it then sends nothing.
        std::unique_lock<std::mutex> lock(request->mutex);
        // The predicate covers spurious wake-ups as well as a cancel that came before the wait
        // began, whose notification nobody heard.
        request->wake.wait_for(lock, std::chrono::seconds(request->startDelay),
                               [&] { return request->status != kRunning; });
    }
    {
        // Checked without a delay too, since a cancel can arrive between start() and this point;
        // no connection is then made.
        std::lock_guard<std::mutex> lock(request->mutex);
        if (request->status != kRunning)
        {
            --gRunningWorkers;
            return;
        }
    }
    sDbResult outcome;
    int64_t serverTime = 0;
    runOperation(*request, outcome, serverTime);
    {
        std::lock_guard<std::mutex> lock(request->mutex);
        request->result = std::move(outcome);
        request->serverTime = serverTime;
        if (request->status == kRunning)
            request->status = kDone;
    }
    --gRunningWorkers;
}

} // namespace

// The per-frame check of one request on the main thread.
class cContentDbClient::cWatchdog : public Tesk::cWeakPtrBase
{
public:
    // mHasOwner records whether an owner was named, so that a request without one is delivered
    // without asking the weak pointer.
    cWatchdog(cContentDbClient* client, std::shared_ptr<sDbRequestState> request, Tesk::cWeakPtrBase* owner)
        : mClient(client), mRequest(std::move(request)), mOwner(owner), mHasOwner(owner != nullptr)
    {}

    fastdelegate::FastDelegate1<float> delegate() { return fastdelegate::MakeDelegate(this, &cWatchdog::onWatchdog); }

    void onWatchdog(float dt)
    {
        sDbRequestState& request = *mRequest;
        request.elapsed += dt;
        sDbResult result;
        int64_t serverTime = 0;
        {
            // The result is taken out under the lock because, after a give-up, the worker is still
            // running and may store its outcome at any moment.
            std::lock_guard<std::mutex> lock(request.mutex);
            if (request.elapsed < kWatchdogSeconds && (request.status == kNew || request.status == kRunning))
                return;
            // Tested first: a request that finished but was cancelled before its report still
            // reports 105, and its documents are dropped.
            if (request.status == kCancelled)
            {
                result.failed = 1;
                result.code = eDbResultCode::Cancelled;
            }
            else
            {
                // Given up at 120 s, the result is reported as it stands (normally failed -1).
                result.failed = request.result.failed;
                result.code = request.result.code;
                result.documents = std::move(request.result.documents);
                serverTime = request.result.failed == 0 ? request.serverTime : 0;
            }
        }
        // Whatever is needed after release() moves into locals here, because that call destroys
        // this object and its members.
        std::function<void(const sDbResult&)> completion = std::move(request.completion);
        std::function<void(int64_t)> timeCompletion = std::move(request.timeCompletion);
        const bool deliver = !mHasOwner || mOwner.isValid();
        // Released before the completion runs: the completion may start new requests.
        std::shared_ptr<sDbRequestState> keep = mRequest;
        mClient->release(this); // deletes this watchdog
        if (!deliver)
            return;
        if (completion)
            completion(result);
        if (timeCompletion)
            timeCompletion(serverTime);
    }

    const std::shared_ptr<sDbRequestState>& request() const { return mRequest; }

private:
    cContentDbClient* mClient;
    std::shared_ptr<sDbRequestState> mRequest;
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> mOwner;
    bool mHasOwner;
};

cContentDbClient::cContentDbClient(const char* host, const char* database, const char* user, const char* password,
                                   int port, bool tls)
{
    mSingleton = this;
    mConnection.host = host ? host : "";
    mConnection.database = database ? database : "";
    mConnection.user = user ? user : "";
    mConnection.password = password ? password : "";
    mConnection.port = port;
    mConnection.tls = tls;
    // Without an engine the queue stays null, and start() refuses requests until setEventQueue()
    // supplies one.
    if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
        mQueue = &engine->getMainQueue();
    initDriver();
}

// The delegates leave the queue before the watchdogs they point to are destroyed. Completions
// still pending are not called; running workers finish on their own reference to the request.
cContentDbClient::~cContentDbClient()
{
    for (auto& watchdog : mWatchdogs)
        if (mQueue)
            mQueue->removeEvent(watchdog->delegate());
    auto& live = liveRequests();
    for (auto& watchdog : mWatchdogs)
        live.erase(std::remove(live.begin(), live.end(), watchdog->request()), live.end());
    mWatchdogs.clear();
    // Do not leave the secret in freed memory.
    std::fill(mConnection.password.begin(), mConnection.password.end(), '\0');
    if (mSingleton == this)
        mSingleton = nullptr;
}

// The delegate and the request are read from the watchdog before the last erase destroys it. After
// cancelAllDbRequests() the live list is already empty, and that erase finds nothing.
void cContentDbClient::release(cWatchdog* watchdog)
{
    if (mQueue)
        mQueue->removeEvent(watchdog->delegate());
    auto& live = liveRequests();
    live.erase(std::remove(live.begin(), live.end(), watchdog->request()), live.end());
    auto found = std::find_if(mWatchdogs.begin(), mWatchdogs.end(),
                              [watchdog](const std::unique_ptr<cWatchdog>& w) { return w.get() == watchdog; });
    if (found != mWatchdogs.end())
        mWatchdogs.erase(found);
}

// Every operation ends here. Without a queue no watchdog could report the request, so nothing is
// launched and the completion is not called.
int32_t cContentDbClient::start(std::shared_ptr<sDbRequestState> request, Tesk::cWeakPtrBase* owner)
{
    if (!mQueue || request->status == kRunning)
        return eDbResultCode::ConnectFailed;
    request->connection = mConnection;
    request->id = ++gNextRequestId;
    // Must be set before the thread exists, as the worker leaves at once on any other status. No
    // lock is needed while no worker knows the request.
    request->status = kRunning;
    liveRequests().push_back(request);
    mWatchdogs.push_back(std::make_unique<cWatchdog>(this, request, owner));
    cWatchdog* watchdog = mWatchdogs.back().get();
    // Counted before the launch, so that 0 is not read while a worker is about to begin.
    ++gRunningWorkers;
    std::thread(&dbRequestThreadMain, request).detach();
    mQueue->addEvent(watchdog->delegate(), watchdog, 0, 0.0f);
    return 1;
}

int32_t cContentDbClient::insert(const bson_t* document, const char* ns,
                                 std::function<void(const sDbResult&)> completion, Tesk::cWeakPtrBase* owner)
{
    if (!document || !ns)
        return eDbResultCode::ConnectFailed;
    auto request = std::make_shared<sDbRequestState>();
    request->kind = eOperation::Insert;
    request->first = cBsonDoc(document);
    request->hasFirst = true;
    request->ns = ns;
    request->completion = std::move(completion);
    return start(std::move(request), owner);
}

int32_t cContentDbClient::update(const bson_t* selector, const bson_t* operators, int32_t flags, const char* ns,
                                 std::function<void(const sDbResult&)> completion, Tesk::cWeakPtrBase* owner)
{
    if (!selector || !operators || !ns)
        return eDbResultCode::ConnectFailed;
    auto request = std::make_shared<sDbRequestState>();
    request->kind = eOperation::Update;
    // The storage order is the reverse of the parameters: operators go into `first`, the selector
    // into `second`, where runOperation() expects them.
    request->first = cBsonDoc(operators);
    request->hasFirst = true;
    request->second = cBsonDoc(selector);
    request->flagsOrLimit = flags;
    request->ns = ns;
    request->completion = std::move(completion);
    return start(std::move(request), owner);
}

int32_t cContentDbClient::find(const bson_t* query, const char* ns, std::function<void(const sDbResult&)> completion,
                               const bson_t* fields, int32_t limit, int32_t skip, int32_t startDelaySeconds,
                               Tesk::cWeakPtrBase* owner)
{
    if (!query || !ns)
        return eDbResultCode::ConnectFailed;
    auto request = std::make_shared<sDbRequestState>();
    request->kind = eOperation::Query;
    request->second = cBsonDoc(query);
    if (fields)
    {
        request->first = cBsonDoc(fields);
        request->hasFirst = true;
    }
    request->flagsOrLimit = limit;
    request->skip = skip;
    request->startDelay = std::max(startDelaySeconds, 0);
    request->ns = ns;
    request->completion = std::move(completion);
    return start(std::move(request), owner);
}

int32_t cContentDbClient::getServerTime(std::function<void(int64_t)> completion, Tesk::cWeakPtrBase* owner)
{
    auto request = std::make_shared<sDbRequestState>();
    request->kind = eOperation::ServerTime;
    request->ns = "admin";
    request->timeCompletion = std::move(completion);
    return start(std::move(request), owner);
}

// The watchdogs stay queued to deliver the 105, so getPendingCount() still counts these requests
// when getLiveDbRequestCount() is already 0.
void cancelAllDbRequests()
{
    for (const std::shared_ptr<sDbRequestState>& request : liveRequests())
    {
        // The waiting worker tests the status under this same mutex. Changed without it, the
        // notification could fall between that test and the sleep, and be lost.
        std::lock_guard<std::mutex> lock(request->mutex);
        request->status = kCancelled;
        request->wake.notify_all();
    }
    liveRequests().clear();
}

int getRunningDbWorkerCount()
{
    return gRunningWorkers.load();
}

size_t getLiveDbRequestCount()
{
    return liveRequests().size();
}
