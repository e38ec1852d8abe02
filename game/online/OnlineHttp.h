#pragma once

#include "engine/core/cSmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// HTTP requests of the online services over libcurl. Each request runs on a worker thread of its
// own; its answer is handed to the main thread (the task manager's main-thread callbacks) and
// reaches the caller there only while the caller's target lives. Redirects are never followed (a
// 3xx answer comes back with its Location), only http and https are spoken (a link without a
// scheme is taken as https), every request has a connect and a total time-out, and a body larger
// than the request's cap fails the request.

struct sHttpRequest
{
    const char* method = "GET"; // "GET" or "POST"
    std::string url;
    std::vector<std::string> headers; // "Name: value" lines
    std::vector<uint8_t> body;        // POST body
    size_t maxBytes = 1 << 20;        // the largest body accepted
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 60000;
};

struct sHttpResponse
{
    bool transferred = false; // an answer arrived whole (any status); false: no connection,
                              // time-out, refused URL, or a body above the cap
    long status = 0;
    std::vector<uint8_t> body;
    std::string location;  // the Location header of a redirect
    std::string apiResult; // the "Dropbox-API-Result" header (metadata of a download)

    bool isOk() const { return transferred && status >= 200 && status < 300; }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

using tHttpDone = std::function<void(sHttpResponse& response)>;

// Starts the request and returns at once. `done` runs on the main thread while `target` lives (no
// target: always). Callable from the main thread.
void startHttpRequest(sHttpRequest request, Tesk::cWeakPtrBase* target, tHttpDone done);

// Runs `call` on the main thread at the next main-thread callback run, while `target` lives.
// Callable from any thread; `target` must be a weak handle taken on the main thread.
void postToMainThread(const Tesk::cWeakPtr<Tesk::cWeakPtrBase>& target, std::function<void()> call);

// Requests whose worker has not finished yet (tests wait for 0 before they end).
int getRunningHttpRequestCount();

// Percent-encoding of a text for a URL query or a form body (unreserved characters stay).
std::string urlEncode(const std::string& text);
// The value of a query parameter of a URL ("" when absent); percent and '+' decoded.
std::string urlQueryValue(const std::string& url, const std::string& name, bool* found = nullptr);
