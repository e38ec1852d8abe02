/*
 * Runs HTTP GET requests in the background and reports each outcome on the main thread. httpGet
 * reserves a slot holding the completion and its target, then sends the worker a request that
 * carries only the slot's index and plain data. The worker thread drives the transfers through
 * curl and queues the results; deliverResults, run as a main thread callback, calls the
 * completions and frees the slots. Completions and targets therefore stay on the main thread, and
 * only the two queues under mMutex cross between threads.
 */
#include "engine/platform/net/HttpGet.h"

#include "engine/core/cLogger.h"
#include "engine/core/cTaskManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <strings.h>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tesk
{

namespace
{

// Defaults for a small document; a request that has not finished within the total is a failure.
std::atomic<long> gConnectTimeoutMs{15000};
std::atomic<long> gTotalTimeoutMs{60000};

// The slot table: main thread only. A slot is free while its completion is empty.
struct sHttpSlot
{
    HttpCompletion completion;
    cWeakPtr<cWeakPtrBase> target;
};
sHttpSlot gSlots[kHttpSlots];

// Carries its own copy of the URL and timeouts, so the caller's string may go away and later
// timeout changes do not affect it.
struct sHttpRequest
{
    int slot = -1;
    std::string url;
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;
};

struct sHttpResult
{
    int slot = -1;
    bool ok = false;
    std::vector<uint8_t> body;
};

// Runs every transfer on one thread through a curl multi handle and hands finished ones to the main
// thread through the task manager's callback list. Lives from the first request to program exit.
class cHttpWorker
{
public:
    static cHttpWorker& get()
    {
        static cHttpWorker worker;
        return worker;
    }

    void submit(sHttpRequest request)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mIncoming.push_back(std::move(request));
        }
        // Ends the worker's poll early; without it a request could wait up to a second. This is a
        // curl multi call that another thread may make.
        curl_multi_wakeup(mMulti);
    }

    // Main thread: the finished requests, in finishing order.
    std::deque<sHttpResult> takeResults()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Takes the whole list and leaves an empty one, so completions later run without the lock
        // held.
        return std::exchange(mResults, {});
    }

private:
    // Allocated on the heap because curl keeps its address for the write callback and the private
    // pointer, while mActive may move its elements.
    struct sTransfer
    {
        CURL* easy = nullptr;
        int slot = -1;
        std::vector<uint8_t> body;
        bool tooLarge = false;
    };

    cHttpWorker()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        mMulti = curl_multi_init();
        // Started last, as the thread uses the multi handle straight away.
        mThread = std::thread(&cHttpWorker::run, this);
    }

    ~cHttpWorker()
    {
        mQuit.store(true);
        curl_multi_wakeup(mMulti);
        // The thread cleans up its transfers before it ends, so the multi handle is free of them
        // when it is destroyed.
        mThread.join();
        curl_multi_cleanup(mMulti);
        curl_global_cleanup();
    }

    static size_t onData(char* data, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<sTransfer*>(user);
        size_t bytes = size * count;
        // The completion counts bytes in 32 bits.
        if (transfer->body.size() + bytes > UINT32_MAX)
        {
            transfer->tooLarge = true;
            // Taking fewer bytes than offered makes curl abort the transfer with a write error.
            return 0;
        }
        transfer->body.insert(transfer->body.end(), data, data + bytes);
        return bytes;
    }

    void start(sHttpRequest& request)
    {
        auto* transfer = new sTransfer;
        transfer->slot = request.slot;
        transfer->easy = curl_easy_init();
        CURL* easy = transfer->easy;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are held to the same two protocols, so a server cannot send the request on to
        // another scheme.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
        // Keeps curl from using signals for timeouts, which do not suit a process with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &cHttpWorker::onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
        // Lets finish get from the easy handle back to its transfer.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
        curl_multi_add_handle(mMulti, easy);
        mActive.push_back(transfer);
    }

    void finish(CURL* easy, CURLcode code)
    {
        sTransfer* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        sHttpResult result;
        result.slot = transfer->slot;
        // An error status is a failed request, not a document.
        result.ok = code == CURLE_OK && status < 400 && !transfer->tooLarge;
        // A failed request drops whatever part of the body had arrived.
        if (result.ok)
            result.body = std::move(transfer->body);
        // The easy handle must leave the multi handle before it is cleaned up.
        curl_multi_remove_handle(mMulti, easy);
        curl_easy_cleanup(easy);
        mActive.erase(std::find(mActive.begin(), mActive.end(), transfer));
        delete transfer;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mResults.push_back(std::move(result));
        }
        // Queued once per result, though one delivery takes all that are waiting; a later callback
        // may then find nothing to do.
        cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&deliverResults));
    }

    void run()
    {
        while (!mQuit.load())
        {
            std::deque<sHttpRequest> incoming;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                // Swapped out under the lock, so submit is not held up while the transfers are set
                // up.
                incoming.swap(mIncoming);
            }
            for (sHttpRequest& request : incoming)
                start(request);
            int running = 0;
            curl_multi_perform(mMulti, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(mMulti, &left))
                if (message->msg == CURLMSG_DONE)
                    finish(message->easy_handle, message->data.result);
            // Sleeps until there is network activity, a wakeup or one second has passed. A wakeup
            // sent before the poll begins still ends it, so a request queued just after the swap
            // is not left waiting.
            curl_multi_poll(mMulti, nullptr, 0, 1000, nullptr);
        }
        // Abandoned at exit: nobody is left to hear of them.
        for (sTransfer* transfer : mActive)
        {
            curl_multi_remove_handle(mMulti, transfer->easy);
            curl_easy_cleanup(transfer->easy);
            delete transfer;
        }
        mActive.clear();
    }

    static void deliverResults();

    CURLM* mMulti = nullptr;
    std::thread mThread;
    std::atomic<bool> mQuit{false};
    std::mutex mMutex;
    std::deque<sHttpRequest> mIncoming;
    std::deque<sHttpResult> mResults;
    std::vector<sTransfer*> mActive; // worker thread only
};

void cHttpWorker::deliverResults()
{
    for (sHttpResult& result : get().takeResults())
    {
        if (result.slot < 0 || result.slot >= kHttpSlots)
            continue;
        sHttpSlot& slot = gSlots[result.slot];
        // When the target has gone, the completion is skipped but the slot is still freed below.
        if (slot.target.isValid() && !slot.completion.empty())
        {
            bool hasBody = result.ok && !result.body.empty();
            // A failure and an empty document look the same to the completion: null and 0. The
            // bytes last only for the call, so it must copy what it wants to keep.
            slot.completion(hasBody ? result.body.data() : nullptr, hasBody ? uint32_t(result.body.size()) : 0);
        }
        // Freed after the call, so a completion that starts another request gets a different slot.
        slot.completion.clear();
        slot.target.reset();
    }
}

// Stands in for an empty completion, since an empty one would mark the slot as free.
void ignoreResponse(const uint8_t*, uint32_t) {}

} // namespace

bool isHttpUrl(const char* url)
{
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

// Returns true once the request is queued, which says nothing of its outcome. On false the
// completion is not called.
bool httpGet(const char* url, HttpCompletion completion, cWeakPtrBase* target)
{
    checkMainThread("httpGet");
    if (!isHttpUrl(url))
    {
        logMessage(kLogWarning, "HTTP GET refused: only http and https links can be requested");
        return false;
    }
    // Takes the first free slot; the loop stops as soon as one is found.
    int free = -1;
    for (int i = 0; i < kHttpSlots && free < 0; ++i)
        if (gSlots[i].completion.empty())
            free = i;
    if (free < 0)
    {
        logMessage(kLogError, "Too many concurrent http get");
        return false;
    }
    // An empty completion still occupies its slot until the request is over.
    gSlots[free].completion = completion.empty() ? HttpCompletion(&ignoreResponse) : completion;
    gSlots[free].target = target ? target : getStaticOwner();
    sHttpRequest request;
    request.slot = free;
    request.url = url;
    request.connectTimeoutMs = gConnectTimeoutMs.load();
    request.totalTimeoutMs = gTotalTimeoutMs.load();
    cHttpWorker::get().submit(std::move(request));
    return true;
}

// Applies to requests made afterwards. 2.5 seconds become 2500 ms; zero or less stores 0, which
// curl reads as its default connect timeout and as no limit on the total.
void setHttpTimeouts(float connectSeconds, float totalSeconds)
{
    gConnectTimeoutMs.store(connectSeconds > 0.0f ? long(connectSeconds * 1000.0f) : 0);
    gTotalTimeoutMs.store(totalSeconds > 0.0f ? long(totalSeconds * 1000.0f) : 0);
}

// Counts a request until its result has been delivered, not just until its transfer ends. Reads
// the slot table, so main thread only.
int getHttpRequestCount()
{
    int busy = 0;
    for (const sHttpSlot& slot : gSlots)
        busy += !slot.completion.empty();
    return busy;
}

} // namespace Tesk
