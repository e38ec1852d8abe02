#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Result codes of the file-hosting client's events.
struct eDropboxEvent
{
    enum Enum : int32_t
    {
        Success = 1,     // folder listed, signed in, uploaded, file exists, now linked
        FileMissing = 3, // file check: the service says there is no such file
        UploadFailed = 103,
        LoginFailed = 105, // sign-in cancelled or failed
        ListFailed = 106,
        CheckFailed = 107, // file check: not signed in, or no answer: whether it exists is unknown
    };
};

// A file downloaded from the player's folder or from a link: its name ("" for links), its bytes
// and its server-modified time (Unix seconds; 0 for links).
class cDBXFile : public Tesk::cSmartPtrBase
{
public:
    cDBXFile(const char* name, const uint8_t* bytes, int32_t length, int64_t serverModified);

    const std::string& getName() const { return mName; }
    const uint8_t* getData() const { return mData.data(); }
    int32_t getLength() const { return mLength; }
    int64_t getServerModified() const { return mServerModified; }

private:
    std::string mName;
    std::vector<uint8_t> mData;
    int32_t mLength = 0;
    int64_t mServerModified = 0;
};

// Where the client finds the service and keeps the player's sign-in. The base URLs are settings,
// so tests point them at a loopback server.
struct sDropboxSetup
{
    std::string authorizeUrl; // the browser's sign-in page ("dropbox_authorize_url")
    std::string apiUrl;       // base of the RPC routes and the token end point ("dropbox_api_url")
    std::string contentUrl;   // base of the upload and download routes ("dropbox_content_url")
    std::string tokenFolder;  // the user storage folder: the token file "dropbox_token" (mode 0600)
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 60000;   // of each request, every file download of a listing included
    long signInTimeoutMs = 600000; // the redirect listener gives up after this

    // The three URLs from the settings file, the token in the given user folder.
    static sDropboxSetup fromSettings(const std::string& userFolder);
};

// The player's file-hosting account (our own client of the service's HTTP API v2 over libcurl).
// Sign-in is OAuth 2 with PKCE: the sign-in page opens in the browser, a listener on a loopback port
// takes the redirect and checks its state, and the code is exchanged for a token that is kept in a
// 0600 file of user storage and never logged; no application secret is used. Every event fires on
// the main thread; requests run on worker threads. Car files live in the root of the application's
// folder under "/" + sanitizeDropboxFileName(name).
class cDropboxClient : public cSingleton<cDropboxClient>, public Tesk::cWeakPtrBase
{
public:
    using tCodeEvent = Tesk::cEvent<fastdelegate::FastDelegate1<int32_t>>;
    using tFileEvent = Tesk::cEvent<fastdelegate::FastDelegate1<cDBXFile*>>;
    using tTextEvent = Tesk::cEvent<fastdelegate::FastDelegate1<const char*>>;
    using tLinkCompletion = fastdelegate::FastDelegate1<const char*>;
    // Opens a URL in the player's browser; true when it could be handed over.
    using tUrlOpener = fastdelegate::FastDelegate1<const char*, bool>;

    // The application key is a secret of the build (environment or the user's secrets file); the
    // secret is kept for the configuration's sake and never sent. Reads a stored sign-in and asks
    // for the account name.
    cDropboxClient(const char* appKey, const char* appSecret, const sDropboxSetup& setup);
    cDropboxClient(const char* appKey, const char* appSecret);
    ~cDropboxClient() override;
    cDropboxClient(const cDropboxClient&) = delete;
    cDropboxClient& operator=(const cDropboxClient&) = delete;

    // Starts the sign-in: opens the sign-in page and listens for its redirect. 2: the answer comes
    // through the login event; 105 at once when the client has no key, no service address or no
    // browser, or the listener could not start.
    int32_t authorize();
    // A sign-in redirect (the loopback listener hands every request to it). A redirect of the
    // running sign-in with the right state: a code is exchanged for the token (login 1 and
    // link-changed 1, or login 105), an error fires login 105. Anything else changes nothing.
    // Then the account name is asked for.
    void handleRedirectUrl(const char* url);
    // Signs out: forgets the token and deletes its file. Fires nothing; the account name stays.
    void unlink();
    bool isLinked() const { return !mAccessToken.empty(); }
    // A sign-in page is open and its redirect has not come back yet (or its code is being exchanged).
    bool isSigningIn() const { return mSignIn != nullptr; }
    bool isConfigured() const { return !mAppKey.empty(); }

    void requestAccountName();
    const char* getAccountName() const { return mAccountName.c_str(); }

    // The player's files whose path contains `filter`, indices from .. to - 1 of the sorted listing;
    // the files are handed over (getHandedOverFiles) and folder-listed fires 1, or 106.
    void listFiles(const char* filter, int32_t from, int32_t to);
    // Uploads the bytes (overwriting); upload event 1 or 103.
    void uploadFile(const char* name, const uint8_t* bytes, int32_t length);
    // File-checked event: 1 exists, 3 missing, 107 the check failed.
    void checkFile(const char* name);
    // The file's shared link (an existing one, else a new one), "" on failure, on the main thread.
    void getSharedLink(const char* name, tLinkCompletion completion);
    void getSharedLink(const char* name, Tesk::cWeakPtrBase* target, std::function<void(const std::string&)> done);
    // The file's existing shared link, "" when it has none or on failure: never makes the file public.
    void findSharedLink(const char* name, Tesk::cWeakPtrBase* target, std::function<void(const std::string&)> done);
    // Link-resolved event with the redirect target of a short link, "" when there is none.
    void resolveLink(const char* url);
    void resolveLink(const char* url, Tesk::cWeakPtrBase* target, std::function<void(const std::string&)> done);
    // Download-finished event with the body of a URL, or null for an error or an empty body.
    void downloadUrl(const char* url);
    void downloadUrl(const char* url, Tesk::cWeakPtrBase* target, std::function<void(cDBXFile*)> done);

    tCodeEvent& getFolderListedEvent() { return mFolderListedEvent; }
    tCodeEvent& getLoginEvent() { return mLoginEvent; }
    tCodeEvent& getUploadEvent() { return mUploadEvent; }
    tCodeEvent& getFileCheckedEvent() { return mFileCheckedEvent; }
    tCodeEvent& getLinkChangedEvent() { return mLinkChangedEvent; }
    tFileEvent& getDownloadFinishedEvent() { return mDownloadFinishedEvent; }
    tTextEvent& getLinkResolvedEvent() { return mLinkResolvedEvent; }
    // The files of the last listing; the consumer empties the list.
    std::vector<Tesk::cSmartPtr<cDBXFile>>& getHandedOverFiles() { return mHandedOver; }

    // The browser opener (default: the desktop's, through the platform layer).
    void setUrlOpener(tUrlOpener opener) { mUrlOpener = opener; }
    const sDropboxSetup& getSetup() const { return mSetup; }
    // The largest file a listing or a link download accepts.
    static constexpr size_t kMaxFileBytes = 4u << 20;

    // The nine characters \ / : * ? " < > | become "_".
    static std::string sanitizeDropboxFileName(const char* name);

private:
    struct sSignIn;
    struct sListing;

    void sharedLink(const char* name, Tesk::cWeakPtrBase* target, std::function<void(const std::string&)> done,
                    bool create);
    void finishSignIn();
    void exchangeCode(const std::string& code);
    // Runs `call` with a fresh access token (refreshed first when it is about to expire), or with
    // false when there is none.
    void withToken(std::function<void(bool)> call);
    // A route of the API: content routes (upload, download) take their arguments in a header.
    void callApi(bool content, const std::string& route, const std::string& arguments, std::vector<uint8_t> body,
                 size_t maxBytes, std::function<void(struct sHttpResponse&)> done);
    void listPage(std::shared_ptr<sListing> listing, const std::string& cursor);
    void downloadListed(std::shared_ptr<sListing> listing);
    void loadToken();
    bool saveToken() const;

    std::string mAppKey;
    std::string mAppSecret;
    sDropboxSetup mSetup;
    std::string mAccessToken;
    std::string mRefreshToken;
    int64_t mExpiresAt = 0; // Unix seconds; 0: never
    std::string mAccountName;
    std::unique_ptr<sSignIn> mSignIn;
    tUrlOpener mUrlOpener;

    tCodeEvent mFolderListedEvent;
    tCodeEvent mLoginEvent;
    tCodeEvent mUploadEvent;
    tCodeEvent mFileCheckedEvent;
    tCodeEvent mLinkChangedEvent;
    tFileEvent mDownloadFinishedEvent;
    tTextEvent mLinkResolvedEvent;
    std::vector<Tesk::cSmartPtr<cDBXFile>> mHandedOver;
};
