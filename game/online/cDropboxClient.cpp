/*
 * Signs the player in to Dropbox and runs the account's uploads, file checks, link lookups and
 * listings as asynchronous HTTP requests. Sign-in passes from authorize through handleRedirectUrl
 * to exchangeCode, with mSignIn holding the state of the running attempt. Account requests go
 * through callApi, which gets a usable token from withToken, adds the bearer header and hands the
 * response to a lambda that fires an event or calls a completion. resolveLink and downloadUrl
 * bypass callApi, so they send no token. A listing collects its pages in listPage and then fetches
 * the files in downloadListed, sharing one sListing across the callbacks. A non-empty mAccessToken
 * is what counts as being linked.
 */
#include "game/online/cDropboxClient.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/online/DropboxJson.h"
#include "game/online/OnlineHttp.h"
#include "game/online/RedirectListener.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{

const char* const kTokenFile = "dropbox_token";
// A token is refreshed this long before it expires.
constexpr int64_t kRefreshMargin = 120;
// A listing reads at most this many pages (a service that never stops saying "more" ends here).
constexpr int kMaxListPages = 1000;

// Makes the PKCE verifier and the state value. The result consists of URL-unreserved characters,
// so it can stand in a query without encoding.
std::string randomText(size_t length)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::vector<uint8_t> bytes(length);
    size_t got = 0;
    while (got < length)
    {
        const ssize_t n = getrandom(bytes.data() + got, length - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    std::string out;
    // 256 is a multiple of 64, so the modulo favours no character. Only the first 64 entries of
    // the alphabet are reachable: the letters, the digits, '-' and '.'.
    for (uint8_t b : bytes)
        out += kAlphabet[b % 64];
    return out;
}

// Encodes three bytes at a time into four characters of six bits each and adds no '=' at the end.
// A 32-byte SHA-256 digest gives ten full groups (40 characters) and a two-byte rest (3
// characters), 43 in all.
std::string base64Url(const uint8_t* bytes, size_t length)
{
    static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < length; i += 3)
    {
        // Bytes past the end count as zero. The single byte 0xFF gives the chunk 0xFF0000, whose
        // top two groups are 63 and 48, so the output is "_w".
        const uint32_t chunk = uint32_t(bytes[i]) << 16 | (i + 1 < length ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < length ? uint32_t(bytes[i + 2]) : 0);
        out += kTable[(chunk >> 18) & 63];
        out += kTable[(chunk >> 12) & 63];
        // A rest of one byte yields two characters and a rest of two yields three; the characters
        // that would hold only filler bits are left out.
        if (i + 1 < length)
            out += kTable[(chunk >> 6) & 63];
        if (i + 2 < length)
            out += kTable[chunk & 63];
    }
    return out;
}

// The PKCE challenge of a verifier: base64url(SHA-256(verifier)) without padding.
std::string pkceChallenge(const std::string& verifier)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64Url(digest, length);
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A token as the service hands it out: printable, no spaces (it goes into a header and a file line).
bool isPlainToken(const std::string& token)
{
    // The range 0x21 to 0x7E also shuts out CR and LF, which would otherwise split the
    // Authorization header or add a line to the token file. The longest accepted token has 4095
    // characters.
    return !token.empty() && token.size() < 4096 &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// An error code of a redirect, safe to log: letters, digits and '_' only, at most 64 of them.
std::string loggable(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (std::isalnum(uint8_t(c)) || c == '_')
            out += c;
    return out.substr(0, 64);
}

// Sanitizing replaces any '/' inside the name, so the result has just the leading slash and names
// an entry of the root folder. A null name gives "/".
std::string dropboxPath(const char* name)
{
    return "/" + cDropboxClient::sanitizeDropboxFileName(name);
}

// Compares byte by byte after tolower. Names that differ only in case count as equal, which is why
// the listing uses a stable sort to keep their order fixed.
bool caseInsensitiveLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
}

} // namespace

// What one sign-in attempt must remember between opening the browser and the answer to the code
// exchange. Resetting mSignIn ends the attempt.
struct cDropboxClient::sSignIn
{
    cRedirectListener listener;
    std::string verifier;
    std::string state;
    std::string redirectUri;
    // Set once a code has been accepted; further redirects are then ignored, so a code is not
    // exchanged twice.
    bool exchanging = false;
};

// State of one listFiles call, kept alive by the shared_ptr that each pending callback holds. Two
// listings running at once therefore do not mix their paths or counts.
struct cDropboxClient::sListing
{
    std::string filter;
    int32_t from = 0;
    int32_t to = 0;
    int pages = 0;
    std::vector<std::string> paths;
    // One place per index of the requested range, at i - from. It stays null when the path is
    // filtered out or its download fails.
    std::vector<Tesk::cSmartPtr<cDBXFile>> slots;
    // Downloads still unanswered, plus one while downloadListed is starting them. The step that
    // brings it to 0 delivers the listing.
    int outstanding = 0;
};

// Copies the bytes, so the caller keeps its buffer. A null pointer or a length of zero or less
// gives an empty file with length 0.
cDBXFile::cDBXFile(const char* name, const uint8_t* bytes, int32_t length, int64_t serverModified)
    : mName(name ? name : ""), mLength(bytes && length > 0 ? length : 0), mServerModified(serverModified)
{
    if (mLength > 0)
        mData.assign(bytes, bytes + mLength);
}

// Without a settings object the URLs stay empty, and authorize then refuses to start.
sDropboxSetup sDropboxSetup::fromSettings(const std::string& userFolder)
{
    sDropboxSetup setup;
    if (Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton)
    {
        setup.authorizeUrl = settings->getString("dropbox_authorize_url");
        setup.apiUrl = settings->getString("dropbox_api_url");
        setup.contentUrl = settings->getString("dropbox_content_url");
    }
    setup.tokenFolder = userFolder;
    return setup;
}

// The empty user folder means that a sign-in made through this client lives in memory only:
// loadToken and saveToken return at once.
cDropboxClient::cDropboxClient(const char* appKey, const char* appSecret)
    : cDropboxClient(appKey, appSecret, sDropboxSetup::fromSettings(std::string()))
{}

cDropboxClient::cDropboxClient(const char* appKey, const char* appSecret, const sDropboxSetup& setup)
    : mAppKey(appKey ? appKey : ""), mAppSecret(appSecret ? appSecret : ""), mSetup(setup)
{
    cSingleton<cDropboxClient>::mSingleton = this;
    // Must come before requestAccountName, which sends its request only when a token is present
    // and otherwise just clears the name.
    loadToken();
    requestAccountName();
}

cDropboxClient::~cDropboxClient()
{
    std::fill(mAppSecret.begin(), mAppSecret.end(), '\0');
    std::fill(mAccessToken.begin(), mAccessToken.end(), '\0');
    std::fill(mRefreshToken.begin(), mRefreshToken.end(), '\0');
    // Clears the global pointer only while it still names this object, so destroying an older
    // client does not unregister a newer one.
    if (cSingleton<cDropboxClient>::mSingleton == this)
        cSingleton<cDropboxClient>::mSingleton = nullptr;
}

// Replaces characters one for one, so the length stays the same: "a/b:c" becomes "a_b_c".
// Different names can end up equal, as "a/b" and "a:b" do. Null gives an empty string.
std::string cDropboxClient::sanitizeDropboxFileName(const char* name)
{
    std::string out = name ? name : "";
    // strchr also matches the terminating zero of its search string, hence the separate test for
    // '\0'.
    for (char& c : out)
        if (std::strchr("\\/:*?\"<>|", c) && c != '\0')
            c = '_';
    return out;
}

// ---- sign-in ----

int32_t cDropboxClient::authorize()
{
    if (!isConfigured() || mSetup.authorizeUrl.empty() || mSetup.apiUrl.empty())
    {
        Tesk::logMessage(Tesk::kLogWarning, "Dropbox: no application key or service address; sign-in unavailable");
        return eDropboxEvent::LoginFailed;
    }
    // Kept in a local until the browser has opened. If a step before that fails, the new attempt
    // is dropped and mSignIn is left as it was.
    auto signIn = std::make_unique<sSignIn>();
    if (!signIn->listener.start(
            mSetup.signInTimeoutMs, this, [this](const std::string& url) { handleRedirectUrl(url.c_str()); },
            [this]() {
                Tesk::logMessage(Tesk::kLogWarning, "Dropbox: the sign-in was not completed in time");
                // The attempt is dropped before the event fires, so a handler sees isSigningIn()
                // as false and may call authorize again.
                mSignIn.reset();
                mLoginEvent.fire(int32_t(eDropboxEvent::LoginFailed));
            }))
    {
        Tesk::logMessage(Tesk::kLogError, "Dropbox: no loopback port for the sign-in redirect");
        return eDropboxEvent::LoginFailed;
    }
    // PKCE allows verifiers of 43 to 128 characters. The verifier stays in this object until the
    // exchange; only its hash goes through the browser.
    signIn->verifier = randomText(64);
    signIn->state = randomText(32);
    // Can be read only after the listener has started, because the address depends on the port it
    // got.
    signIn->redirectUri = signIn->listener.getRedirectUri();
    // The challenge and the state use only URL-unreserved characters and go in as they are; the
    // key and the redirect address need encoding. The offline access type asks for a refresh
    // token, which withToken needs to renew the sign-in.
    const std::string url =
        mSetup.authorizeUrl + "?client_id=" + urlEncode(mAppKey) +
        "&response_type=code&code_challenge=" + pkceChallenge(signIn->verifier) +
        "&code_challenge_method=S256&token_access_type=offline&redirect_uri=" + urlEncode(signIn->redirectUri) +
        "&state=" + signIn->state;
    bool opened = false;
    // An opener set by setUrlOpener takes precedence over the platform's. With neither present,
    // opened stays false and the sign-in fails.
    if (!mUrlOpener.empty())
        opened = mUrlOpener(url.c_str());
    else if (cDeviceAndSystem* device = cDeviceAndSystem::mInstance)
        opened = device->openURL(url.c_str(), false, {});
    if (!opened)
    {
        Tesk::logMessage(Tesk::kLogError, "Dropbox: the sign-in page could not be opened");
        return eDropboxEvent::LoginFailed;
    }
    // From here on redirects are accepted, since handleRedirectUrl ignores everything while
    // mSignIn is null. An earlier unfinished attempt is replaced.
    mSignIn = std::move(signIn);
    // Not an eDropboxEvent code: 2 tells the caller to wait for the login event.
    return 2;
}

void cDropboxClient::handleRedirectUrl(const char* url)
{
    const std::string text = url ? url : "";
    // Only addresses that begin with the redirect address of the running attempt are looked at. A
    // second redirect during the exchange is dropped here.
    if (!mSignIn || mSignIn->exchanging || text.compare(0, mSignIn->redirectUri.size(), mSignIn->redirectUri) != 0)
        return;
    bool hasState = false;
    const std::string state = urlQueryValue(text, "state", &hasState);
    if (!hasState && !text.empty() && text.find('?') == std::string::npos)
        return; // not a redirect of the sign-in (the browser asking for an icon)
    // Checked before the error and the code are read, so a request that does not know the state
    // can neither cancel the sign-in nor supply a code. The attempt goes on waiting for the right
    // redirect.
    if (state != mSignIn->state)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Dropbox: a sign-in redirect with a wrong state was ignored");
        return;
    }
    bool hasError = false;
    const std::string error = urlQueryValue(text, "error", &hasError);
    const std::string code = urlQueryValue(text, "code");
    if (hasError || code.empty())
    {
        // Reset before the event fires, so a handler can start a new sign-in. The error and code
        // strings are copies and stay valid.
        mSignIn.reset();
        if (error == "access_denied")
            Tesk::logMessage(Tesk::kLogInfo, "Authorization flow was manually canceled by user!");
        else
            Tesk::logMessage(Tesk::kLogWarning, "Error: %s", hasError ? loggable(error).c_str() : "no code");
        mLoginEvent.fire(int32_t(eDropboxEvent::LoginFailed));
        requestAccountName();
        return;
    }
    // Stops only the listener; mSignIn itself must survive, because exchangeCode still sends its
    // verifier and redirect address.
    mSignIn->listener.stop();
    exchangeCode(code);
}

// Requires a live mSignIn. Trades the one-time code for a token and ends the attempt whatever the
// answer is.
void cDropboxClient::exchangeCode(const std::string& code)
{
    mSignIn->exchanging = true;
    sHttpRequest request;
    request.method = "POST";
    request.url = mSetup.apiUrl + "/oauth2/token";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    // The redirect address must be the same one that was sent to the sign-in page, and the
    // verifier must match the challenge sent there, or the service refuses the code.
    request.body = bytesOf("grant_type=authorization_code&code=" + urlEncode(code) +
                           "&code_verifier=" + urlEncode(mSignIn->verifier) + "&client_id=" + urlEncode(mAppKey) +
                           "&redirect_uri=" + urlEncode(mSignIn->redirectUri));
    request.connectTimeoutMs = mSetup.connectTimeoutMs;
    request.totalTimeoutMs = mSetup.totalTimeoutMs;
    startHttpRequest(std::move(request), this, [this](sHttpResponse& response) {
        // The verifier and state are no longer needed once an answer is here. Dropping them first
        // also makes isSigningIn() false for the event handlers below.
        mSignIn.reset();
        sDropboxToken token;
        // A missing refresh token is accepted, and the sign-in then lasts as long as the access
        // token. One that is present but malformed rejects the whole answer.
        if (response.isOk() && parseDropboxToken(response.body.data(), response.body.size(), token) &&
            isPlainToken(token.accessToken) && (token.refreshToken.empty() || isPlainToken(token.refreshToken)))
        {
            mAccessToken = token.accessToken;
            mRefreshToken = token.refreshToken;
            // Turns a lifetime into a point in time: 14400 seconds received at 1000000 gives
            // 1014400. Without a lifetime the value is 0, which withToken reads as never expiring.
            mExpiresAt = token.expiresIn > 0 ? Tesk::getUnixTime() + token.expiresIn : 0;
            saveToken();
            Tesk::logMessage(Tesk::kLogInfo, "Success! User is logged into Dropbox.");
            // The token is in place before either event fires, so handlers can start requests at
            // once. Login comes first, then link-changed.
            mLoginEvent.fire(int32_t(eDropboxEvent::Success));
            mLinkChangedEvent.fire(int32_t(eDropboxEvent::Success));
        }
        else
        {
            Tesk::logMessage(Tesk::kLogWarning, "Error: the sign-in code was not accepted (HTTP %ld)", response.status);
            mLoginEvent.fire(int32_t(eDropboxEvent::LoginFailed));
        }
        requestAccountName();
    });
}

void cDropboxClient::unlink()
{
    mSignIn.reset();
    // Overwritten before clear(), because clear() only sets the length and would leave the
    // characters in the buffer.
    std::fill(mAccessToken.begin(), mAccessToken.end(), '\0');
    std::fill(mRefreshToken.begin(), mRefreshToken.end(), '\0');
    mAccessToken.clear();
    mRefreshToken.clear();
    mExpiresAt = 0;
    if (!mSetup.tokenFolder.empty())
        ::unlink((mSetup.tokenFolder + "/" + kTokenFile).c_str());
}

// ---- the token file ----

void cDropboxClient::loadToken()
{
    if (mSetup.tokenFolder.empty())
        return;
    const std::string path = mSetup.tokenFolder + "/" + kTokenFile;
    // O_NOFOLLOW makes the open fail when the token file is a symbolic link.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info = {};
    std::string text;
    // The checks use the open descriptor, so they apply to the very file that is read. Any group
    // or other permission refuses it: 0600 & 077 is 0, while 0640 & 077 is 040.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 && info.st_size < 65536)
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0)
            text.append(buffer, size_t(got));
    }
    else
        Tesk::logMessage(Tesk::kLogWarning, "%s may be read by other users; the sign-in in it is not used",
                         path.c_str());
    close(fd);
    std::string access;
    std::string refresh;
    int64_t expiresAt = 0;
    // The lines may come in any order and unknown keys are skipped. A refused file leaves the text
    // empty, so no access token is found below.
    Tesk::parseSettingLines(text, path, [&](const std::string& key, const std::string& value) {
        if (key == "access_token")
            access = value;
        else if (key == "refresh_token")
            refresh = value;
        else if (key == "expires_at")
            expiresAt = std::strtoll(value.c_str(), nullptr, 10);
    });
    if (isPlainToken(access))
    {
        mAccessToken = access;
        // A malformed refresh token is dropped without losing the access token; withToken then
        // uses the access token and does not try to renew it.
        mRefreshToken = isPlainToken(refresh) ? refresh : std::string();
        mExpiresAt = expiresAt;
    }
    std::fill(text.begin(), text.end(), '\0');
}

// Writes a temporary file in the same folder and renames it over the old one, so a failure
// part-way leaves the previous token file whole. Callers ignore the result: the sign-in still
// works in memory for this run.
bool cDropboxClient::saveToken() const
{
    if (mSetup.tokenFolder.empty())
        return false;
    const std::string path = mSetup.tokenFolder + "/" + kTokenFile;
    const std::string temporary = path + ".tmp";
    std::string text = "access_token = " + mAccessToken + "\nrefresh_token = " + mRefreshToken +
                       "\nexpires_at = " + std::to_string(mExpiresAt) + "\n";
    ::unlink(temporary.c_str());
    // O_EXCL insists on a newly created file, which is why a leftover temporary is removed first.
    // fchmod then sets exactly 0600 whatever the umask.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && fchmod(fd, 0600) == 0;
    // A short write counts as a failure. The data is synced before the rename, so the final name
    // does not come to stand for contents that never reached the disk.
    ok = ok && write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    std::fill(text.begin(), text.end(), '\0');
    if (!ok)
    {
        ::unlink(temporary.c_str());
        Tesk::logMessage(Tesk::kLogError, "Dropbox: the sign-in could not be stored in %s", path.c_str());
    }
    return ok;
}

// ---- requests ----

void cDropboxClient::withToken(std::function<void(bool)> call)
{
    if (mAccessToken.empty())
    {
        call(false);
        return;
    }
    // The token is used as it is when it never expires, cannot be renewed or has more than the
    // margin left. With an expiry of 10000 it is used up to 9879 and renewed from 9880 on. In this
    // case the call runs before withToken returns.
    if (mExpiresAt == 0 || mRefreshToken.empty() || Tesk::getUnixTime() < mExpiresAt - kRefreshMargin)
    {
        call(true);
        return;
    }
    sHttpRequest request;
    request.method = "POST";
    request.url = mSetup.apiUrl + "/oauth2/token";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = bytesOf("grant_type=refresh_token&refresh_token=" + urlEncode(mRefreshToken) +
                           "&client_id=" + urlEncode(mAppKey));
    request.connectTimeoutMs = mSetup.connectTimeoutMs;
    request.totalTimeoutMs = mSetup.totalTimeoutMs;
    startHttpRequest(std::move(request), this, [this, call](sHttpResponse& response) {
        sDropboxToken token;
        if (response.isOk() && parseDropboxToken(response.body.data(), response.body.size(), token) &&
            isPlainToken(token.accessToken))
        {
            mAccessToken = token.accessToken;
            // A renewal answer may carry no new refresh token; the old one then stays in use.
            if (isPlainToken(token.refreshToken))
                mRefreshToken = token.refreshToken;
            mExpiresAt = token.expiresIn > 0 ? Tesk::getUnixTime() + token.expiresIn : 0;
            saveToken();
        }
        else
            Tesk::logMessage(Tesk::kLogWarning, "Dropbox: the sign-in could not be renewed (HTTP %ld)",
                             response.status);
        // After a failed renewal the old access token is still tried, since the margin means it
        // may have up to two minutes left. The result is false only if the token was cleared in
        // the meantime, for example by unlink.
        call(!mAccessToken.empty());
    });
}

// Every path ends in done, called exactly as the outcome arrives: an empty response when there is
// no token, else the service's answer, good or bad. Callers must test isOk() themselves. Without a
// token, done runs before callApi returns.
void cDropboxClient::callApi(bool content, const std::string& route, const std::string& arguments,
                             std::vector<uint8_t> body, size_t maxBytes, std::function<void(sHttpResponse&)> done)
{
    // Owns copies of all arguments, because a token renewal may delay it until after the caller
    // has returned. It is mutable so that the body can be moved into the request.
    withToken([this, content, route, arguments, body = std::move(body), maxBytes, done](bool haveToken) mutable {
        if (!haveToken)
        {
            sHttpResponse none;
            done(none);
            return;
        }
        sHttpRequest request;
        request.method = "POST";
        // A content call with the route "files/upload" goes to contentUrl + "/2/files/upload"; the
        // other routes go to apiUrl.
        request.url = (content ? mSetup.contentUrl : mSetup.apiUrl) + "/2/" + route;
        request.headers.push_back("Authorization: Bearer " + mAccessToken);
        if (content)
        {
            // Arguments travel in a header, the file in the body.
            request.headers.push_back("Dropbox-API-Arg: " + arguments);
            // A download has no body. For libcurl a header with nothing after the colon removes
            // the default one, so no form content type is sent.
            request.headers.push_back(body.empty() ? "Content-Type:" : "Content-Type: application/octet-stream");
            request.body = std::move(body);
        }
        else
        {
            request.headers.push_back("Content-Type: application/json");
            // A route without arguments, such as the account query, still needs a valid JSON body,
            // and that is the literal null.
            request.body = bytesOf(arguments.empty() ? "null" : arguments);
        }
        request.maxBytes = maxBytes;
        request.connectTimeoutMs = mSetup.connectTimeoutMs;
        request.totalTimeoutMs = mSetup.totalTimeoutMs;
        startHttpRequest(std::move(request), this, [route, done](sHttpResponse& response) {
            // Logs the route and status but not the arguments or the token.
            if (!response.isOk())
                Tesk::logMessage(Tesk::kLogWarning, "Dropbox: %s failed (%s, HTTP %ld)", route.c_str(),
                                 response.transferred ? "answered" : "no answer", response.status);
            done(response);
        });
    });
}

// Replaces the name on success and clears it on failure or when not linked, so a name from an
// earlier account does not linger after this call.
void cDropboxClient::requestAccountName()
{
    if (!isLinked() || mSetup.apiUrl.empty())
    {
        mAccountName.clear();
        return;
    }
    callApi(false, "users/get_current_account", "", {}, 64 * 1024, [this](sHttpResponse& response) {
        std::string name;
        if (response.isOk() && parseDropboxAccountName(response.body.data(), response.body.size(), name))
            mAccountName = name;
        else
            mAccountName.clear();
    });
}

void cDropboxClient::uploadFile(const char* name, const uint8_t* bytes, int32_t length)
{
    if (!isLinked() || !bytes || length <= 0)
    {
        mUploadEvent.fire(int32_t(eDropboxEvent::UploadFailed));
        return;
    }
    const std::string path = dropboxPath(name);
    // jsonQuote gets true where the JSON travels in a header, as here and in file downloads, and
    // false where it is the request body.
    const std::string arguments = "{\"path\":" + jsonQuote(path, true) +
                                  ",\"mode\":\"overwrite\",\"autorename\":false,\"mute\":false,"
                                  "\"strict_conflict\":false}";
    // The bytes are copied into the request here, so the caller may free its buffer as soon as
    // uploadFile returns.
    callApi(true, "files/upload", arguments, std::vector<uint8_t>(bytes, bytes + length), 64 * 1024,
            [this, length](sHttpResponse& response) {
                sDropboxMetadata metadata;
                // Success needs readable metadata as well as a good status; an answer that cannot
                // be parsed counts as a failed upload.
                if (response.isOk() && parseDropboxMetadata(response.body.data(), response.body.size(), metadata))
                {
                    Tesk::logMessage(Tesk::kLogInfo, "Dropbox: uploaded %d bytes", int(length));
                    mUploadEvent.fire(int32_t(eDropboxEvent::Success));
                }
                else
                    mUploadEvent.fire(int32_t(eDropboxEvent::UploadFailed));
            });
}

void cDropboxClient::checkFile(const char* name)
{
    // Only the service's "not found" says the file is missing: a check that failed says nothing
    // about it, and taking it for "missing" would let an upload overwrite the file unasked.
    if (!isLinked())
    {
        mFileCheckedEvent.fire(int32_t(eDropboxEvent::CheckFailed));
        return;
    }
    callApi(false, "files/get_metadata", "{\"path\":" + jsonQuote(dropboxPath(name), false) + "}", {}, 64 * 1024,
            [this](sHttpResponse& response) {
                sDropboxMetadata metadata;
                // Starts from "unknown" and is changed only by a clear answer. A 409 containing
                // "not_found" gives 3; a 409 for another reason, a 401 or a time-out stays 107.
                int32_t code = eDropboxEvent::CheckFailed;
                if (response.isOk() && parseDropboxMetadata(response.body.data(), response.body.size(), metadata))
                    code = eDropboxEvent::Success;
                else if (response.transferred && response.status == 409 &&
                         response.text().find("not_found") != std::string::npos)
                    code = eDropboxEvent::FileMissing;
                mFileCheckedEvent.fire(code);
            });
}

void cDropboxClient::getSharedLink(const char* name, tLinkCompletion completion)
{
    getSharedLink(name, nullptr, [completion](const std::string& url) {
        // An empty delegate is allowed: the link is still looked up or created, and only the
        // report is left out.
        if (!completion.empty())
            completion(url.c_str());
    });
}

void cDropboxClient::getSharedLink(const char* name, Tesk::cWeakPtrBase* target,
                                   std::function<void(const std::string&)> done)
{
    sharedLink(name, target, std::move(done), true);
}

void cDropboxClient::findSharedLink(const char* name, Tesk::cWeakPtrBase* target,
                                    std::function<void(const std::string&)> done)
{
    sharedLink(name, target, std::move(done), false);
}

// Looks for an existing link first and, when create is set, asks for a new one if none was found.
// The result is "" for every kind of failure, so callers cannot tell "no link" from "no answer".
void cDropboxClient::sharedLink(const char* name, Tesk::cWeakPtrBase* target,
                                std::function<void(const std::string&)> done, bool create)
{
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> guard(target ? target : Tesk::getStaticOwner());
    // Tests the target when the answer arrives, so done is not called into an object that was
    // destroyed while the request ran. A null target uses the static owner.
    auto finish = [guard, done](const std::string& url) {
        if (guard.isValid())
            done(url);
    };
    if (!isLinked())
    {
        // Posted instead of called directly, so the caller does not get its answer before this
        // method has returned.
        postToMainThread(guard, [done]() { done(std::string()); });
        return;
    }
    const std::string path = dropboxPath(name);
    callApi(false, "sharing/list_shared_links", "{\"path\":" + jsonQuote(path, false) + ",\"direct_only\":true}", {},
            256 * 1024, [this, path, finish, create](sHttpResponse& listed) {
                std::string url;
                if (listed.isOk() && parseDropboxSharedLinks(listed.body.data(), listed.body.size(), url))
                {
                    finish(url);
                    return;
                }
                // Reached both when the file has no link and when the lookup failed; with create
                // set, either case goes on to the create request.
                if (!create)
                {
                    finish(std::string());
                    return;
                }
                callApi(false, "sharing/create_shared_link_with_settings", "{\"path\":" + jsonQuote(path, false) + "}",
                        {}, 64 * 1024, [finish](sHttpResponse& created) {
                            std::string link;
                            // Clears whatever a failed parse may have left, so finish gets a full
                            // link or an empty string.
                            if (!created.isOk() ||
                                !parseDropboxCreatedLink(created.body.data(), created.body.size(), link))
                                link.clear();
                            finish(link);
                        });
            });
}

void cDropboxClient::resolveLink(const char* url)
{
    resolveLink(url, nullptr, [this](const std::string& resolved) { mLinkResolvedEvent.fire(resolved.c_str()); });
}

// Asks for the address without a token and reports where it points instead of its content. A 302
// with a location gives that location; a 200 or an error gives "".
void cDropboxClient::resolveLink(const char* url, Tesk::cWeakPtrBase* target,
                                 std::function<void(const std::string&)> done)
{
    sHttpRequest request;
    request.url = url ? url : "";
    request.maxBytes = 64 * 1024;
    request.connectTimeoutMs = mSetup.connectTimeoutMs;
    request.totalTimeoutMs = mSetup.totalTimeoutMs;
    startHttpRequest(std::move(request), target ? target : this, [done](sHttpResponse& response) {
        const bool redirected = response.status >= 300 && response.status < 400 && !response.location.empty();
        done(redirected ? response.location : std::string());
    });
}

void cDropboxClient::downloadUrl(const char* url)
{
    downloadUrl(url, nullptr, [this](cDBXFile* file) { mDownloadFinishedEvent.fire(file); });
}

void cDropboxClient::downloadUrl(const char* url, Tesk::cWeakPtrBase* target, std::function<void(cDBXFile*)> done)
{
    sHttpRequest request;
    request.url = url ? url : "";
    // Limits the body to 4 MiB, which also keeps the size within the int32_t used below.
    request.maxBytes = kMaxFileBytes;
    request.connectTimeoutMs = mSetup.connectTimeoutMs;
    request.totalTimeoutMs = mSetup.totalTimeoutMs;
    startHttpRequest(std::move(request), target ? target : this, [done](sHttpResponse& response) {
        // An empty body is reported as null, like an error, so a non-null file has at least one
        // byte.
        if (!response.isOk() || response.body.empty())
        {
            done(nullptr);
            return;
        }
        // This local pointer holds the file while done runs. A receiver that needs it longer must
        // keep a smart pointer of its own.
        Tesk::cSmartPtr<cDBXFile> file = new cDBXFile("", response.body.data(), int32_t(response.body.size()), 0);
        done(file.get());
    });
}

// ---- listing ----

void cDropboxClient::listFiles(const char* filter, int32_t from, int32_t to)
{
    if (!isLinked())
    {
        mFolderListedEvent.fire(int32_t(eDropboxEvent::ListFailed));
        return;
    }
    auto listing = std::make_shared<sListing>();
    listing->filter = filter ? filter : "";
    // Only the lower bound is corrected here; the upper one is cut to the number of paths once
    // that is known, in downloadListed.
    listing->from = std::max(from, 0);
    listing->to = to;
    listPage(listing, std::string());
}

// Fetches one page and calls itself with the cursor of the next. An empty cursor asks for the
// first page, where the empty path stands for the root folder.
void cDropboxClient::listPage(std::shared_ptr<sListing> listing, const std::string& cursor)
{
    const bool first = cursor.empty();
    const std::string route = first ? "files/list_folder" : "files/list_folder/continue";
    const std::string arguments = first ? "{\"path\":\"\"}" : "{\"cursor\":" + jsonQuote(cursor, false) + "}";
    callApi(false, route, arguments, {}, 4u << 20, [this, listing](sHttpResponse& response) {
        sDropboxListPage page;
        if (!response.isOk() || !parseDropboxListPage(response.body.data(), response.body.size(), page))
        {
            // One failed page ends the whole listing; the paths gathered so far are dropped and
            // nothing is handed over.
            mFolderListedEvent.fire(int32_t(eDropboxEvent::ListFailed));
            return;
        }
        listing->paths.insert(listing->paths.end(), page.paths.begin(), page.paths.end());
        // The counter grows only when the service reports more. On reaching the limit the listing
        // is not failed: it goes on with the paths collected so far.
        if (page.hasMore && ++listing->pages < kMaxListPages)
            listPage(listing, page.cursor);
        else
            downloadListed(listing);
    });
}

void cDropboxClient::downloadListed(std::shared_ptr<sListing> listing)
{
    // The pages are sorted together before the range is applied, so an index does not depend on
    // the order in which the service sent the paths.
    std::stable_sort(listing->paths.begin(), listing->paths.end(), caseInsensitiveLess);
    const int32_t count = int32_t(listing->paths.size());
    const int32_t end = std::min(count, listing->to);
    // With 7 paths, from 5 and to 10, end is 7 and there are 2 slots. With from 8 the difference
    // is -1, so there are no slots, the loop does not run and the listing still succeeds, empty.
    listing->slots.resize(size_t(std::max(end - listing->from, 0)));
    auto deliver = [this, listing]() {
        // Adds the files in index order and skips empty slots, so a failed download leaves its
        // file out while the event still reports success. The files are appended to those the
        // consumer has not yet taken.
        for (Tesk::cSmartPtr<cDBXFile>& file : listing->slots)
            if (file)
                mHandedOver.push_back(file);
        mFolderListedEvent.fire(int32_t(eDropboxEvent::Success));
    };
    // One count for this loop, so that an answer given at once cannot end the listing early.
    listing->outstanding = 1;
    for (int32_t i = listing->from; i < end; ++i)
    {
        const std::string& path = listing->paths[size_t(i)];
        // The filter acts inside the range and does not shift it: with from 0 and to 10, at most
        // the first ten sorted paths are considered, and those not containing the text are
        // skipped. The match is case-sensitive.
        if (!listing->filter.empty() && path.find(listing->filter) == std::string::npos)
            continue;
        ++listing->outstanding;
        // Fixed before the request starts, so answers that arrive out of order still land in
        // sorted position.
        const size_t slot = size_t(i - listing->from);
        // Each download has the request time-out, so the listing always completes.
        callApi(true, "files/download", "{\"path\":" + jsonQuote(path, true) + "}", {}, kMaxFileBytes,
                [listing, slot, deliver](sHttpResponse& response) {
                    // For a download the body is the file itself, so name and time come from the
                    // separate apiResult. If that cannot be parsed, the slot stays empty.
                    sDropboxMetadata metadata;
                    if (response.isOk() &&
                        parseDropboxMetadata(reinterpret_cast<const uint8_t*>(response.apiResult.data()),
                                             response.apiResult.size(), metadata))
                        listing->slots[slot] = new cDBXFile(metadata.name.c_str(), response.body.data(),
                                                            int32_t(response.body.size()), metadata.serverModified);
                    if (--listing->outstanding == 0)
                        deliver();
                });
    }
    // Gives back the loop's own count. With two downloads the count goes from 1 to 3, then to 2
    // here, and the second answer brings it to 0. If nothing matched or all answers came at once,
    // it reaches 0 here.
    if (--listing->outstanding == 0)
        deliver();
}
