#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>

namespace Tesk
{

// Completion of an HTTP GET, called on the main thread: the response body and its byte count, or
// null and 0 when there is no body: the request failed (no connection, a time-out, an HTTP error
// status of 400 or more) or the body was empty. The bytes live only during the call.
using HttpCompletion = fastdelegate::FastDelegate2<const uint8_t*, uint32_t>;

// At most this many requests are under way at once.
constexpr int kHttpSlots = 32;

// Starts an asynchronous GET of an http or https URL (redirects are followed, to http and https only)
// and returns true. The completion runs through the task manager's main-thread callbacks, and only
// while `target` lives (no target: the program-lifetime owner). Main thread only.
// False, with nothing requested, when all slots are busy ("Too many concurrent http get") or the URL
// is not http or https.
bool httpGet(const char* url, HttpCompletion completion, cWeakPtrBase* target = nullptr);

// True for a link of the http or https scheme (either case); the only links requested or opened.
bool isHttpUrl(const char* url);

// Time-outs of later requests, in seconds: to connect, and for the whole request.
void setHttpTimeouts(float connectSeconds, float totalSeconds);

// Requests under way (slots busy until their completion has run). Main thread only.
int getHttpRequestCount();

} // namespace Tesk
