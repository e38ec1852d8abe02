/*
 * Runs HTTP requests through libcurl on detached threads and brings their answers back to the main
 * thread. startHttpRequest moves the request into a shared sTransfer, runTransfer fills in the
 * response through the two curl callbacks, and postToMainThread puts the completion into a queue
 * guarded by a mutex. deliverPosted empties that queue on the main thread and drops calls whose
 * target is gone. The URL helpers stand apart from this and keep no state.
 */
#include "game/online/OnlineHttp.h"

#include "engine/core/cTaskManager.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <deque>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>

namespace
{

struct sPosted
{
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> target;
    std::function<void()> call;
};

std::mutex gPostedMutex;
std::deque<sPosted> gPosted;
std::atomic<int> gRunning{0};

// One run takes everything queued so far, although each post registers its own run; a run that
// finds the queue empty does nothing.
void deliverPosted()
{
    std::deque<sPosted> taken;
    {
        // The lock covers only the swap. A delivered call may therefore post again without locking
        // the same mutex twice; its entry goes into the new queue and waits for its own run.
        std::lock_guard<std::mutex> lock(gPostedMutex);
        taken.swap(gPosted);
    }
    // Validity is tested right before each call, because an earlier call of the same batch may
    // have destroyed a later target.
    for (sPosted& posted : taken)
        if (posted.target.isValid())
            posted.call();
}

void initCurl()
{
    static std::once_flag once;
    // Global initialisation must be complete before a handle is made; call_once also makes a
    // second caller wait for the first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, reached by the curl callbacks through their user pointer. It must stay in
// place until curl_easy_perform returns, since curl holds raw pointers to it and to the request
// body.
struct sTransfer
{
    sHttpRequest request;
    sHttpResponse response;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<sTransfer*>(user);
    const size_t bytes = size * count;
    // The sum is checked chunk by chunk because an answer need not announce its length. With a cap
    // of 1000 and 900 bytes held, a chunk of 100 is still taken and one of 101 ends the transfer.
    if (transfer->response.body.size() + bytes > transfer->request.maxBytes)
    {
        transfer->tooLarge = true;
        return 0; // ends the transfer with an error
    }
    transfer->response.body.insert(transfer->response.body.end(), data, data + bytes);
    return bytes;
}

// The value of a header line "Name: value" when its name is `name` (any case).
bool headerValue(const char* line, size_t length, const char* name, std::string& out)
{
    const size_t nameLength = std::strlen(name);
    // curl's header lines are not zero-terminated, so the length must exceed the name's before the
    // character after the name is read.
    if (length <= nameLength || strncasecmp(line, name, nameLength) != 0 || line[nameLength] != ':')
        return false;
    size_t start = nameLength + 1;
    while (start < length && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    size_t end = length;
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' '))
        --end;
    out.assign(line + start, end - start);
    return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<sTransfer*>(user);
    const size_t bytes = size * count;
    // A new status line starts the headers of another answer.
    if (bytes >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
    {
        // Otherwise a value from an interim answer, such as a 100, would remain in the final
        // response.
        transfer->response.location.clear();
        transfer->response.apiResult.clear();
    }
    // headerValue leaves its output alone when the name differs, so both calls can run on each
    // line without erasing what an earlier line gave.
    headerValue(data, bytes, "location", transfer->response.location);
    headerValue(data, bytes, "dropbox-api-result", transfer->response.apiResult);
    return bytes;
}

// Blocks until the transfer ends. Without a curl handle the response keeps its defaults, so the
// caller still gets an answer, with transferred false.
void runTransfer(sTransfer& transfer)
{
    CURL* easy = curl_easy_init();
    if (!easy)
        return;
    const sHttpRequest& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "https");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // Keeps curl from using signals for its time-outs, which does not work with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    if (std::strcmp(request.method, "POST") == 0)
    {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        // curl does not copy the body, it reads it from the transfer. An empty body needs ""
        // because a null pointer would make curl ask a read callback for the data.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : (const char*)request.body.data());
        // No "Expect: 100-continue" round trip before an upload.
        headers = curl_slist_append(headers, "Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(easy);
    // The status is stored even for a failed transfer, so it means a complete answer only together
    // with transferred.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    transfer.response.transferred = code == CURLE_OK && !transfer.tooLarge;
    // A partial body is dropped, so a failed request never hands over half an answer.
    if (!transfer.response.transferred)
        transfer.response.body.clear();
    // The list is in use until the transfer is over and can be freed only after it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

} // namespace

void postToMainThread(const Tesk::cWeakPtr<Tesk::cWeakPtrBase>& target, std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> lock(gPostedMutex);
        gPosted.push_back(sPosted{target, std::move(call)});
    }
    // Registered after the entry is in the queue, so a run that starts at once already finds it,
    // and outside the lock, which deliverPosted takes itself.
    Tesk::cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&deliverPosted));
}

void startHttpRequest(sHttpRequest request, Tesk::cWeakPtrBase* target, tHttpDone done)
{
    initCurl();
    // The weak handle is taken here, on the calling thread, before the worker exists; the static
    // owner stands in when there is no target.
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> weak(target ? target : Tesk::getStaticOwner());
    auto transfer = std::make_shared<sTransfer>();
    transfer->request = std::move(request);
    // Raised before the thread starts, so the request counts as running as soon as this function
    // returns.
    ++gRunning;
    std::thread([transfer, weak, done = std::move(done)]() mutable {
        runTransfer(*transfer);
        postToMainThread(weak, [transfer, done = std::move(done)]() { done(transfer->response); });
        // Lowered after posting: at 0 every completion is queued, though perhaps not yet
        // delivered.
        --gRunning;
    }).detach();
}

int getRunningHttpRequestCount()
{
    return gRunning.load();
}

// Works on bytes, so a UTF-8 character becomes several escapes: the bytes C3 A9 give "%C3%A9". The
// unsigned type keeps both table indexes within 0 to 15.
std::string urlEncode(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace
{

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it stays as it is: "%41" gives "A", while "%4" and "%zz" come
// back unchanged.
std::string urlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0)
        {
            out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

} // namespace

std::string urlQueryValue(const std::string& url, const std::string& name, bool* found)
{
    if (found)
        *found = false;
    const size_t question = url.find('?');
    if (question == std::string::npos)
        return std::string();
    const size_t end = url.find('#', question);
    const std::string query =
        url.substr(question + 1, end == std::string::npos ? std::string::npos : end - question - 1);
    size_t start = 0;
    while (start <= query.size())
    {
        size_t amp = query.find('&', start);
        if (amp == std::string::npos)
            amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        const size_t equals = pair.find('=');
        // Splitting comes before decoding, so an escaped '&' or '=' stays part of its name or
        // value. Without '=', the whole pair is the name.
        if (urlDecode(pair.substr(0, equals)) == name)
        {
            if (found)
                *found = true;
            return equals == std::string::npos ? std::string() : urlDecode(pair.substr(equals + 1));
        }
        start = amp + 1;
    }
    return std::string();
}
