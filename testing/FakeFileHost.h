/*
 * Runs one loopback HTTP server whose handlers and the test's own calls work on the same maps of
 * files, links, sign-in codes and tokens, guarded by one mutex. An API request is first counted
 * and given its injected failure or delay, then its bearer token is checked, and only then does
 * the handler touch the files. Tokens come from the sign-in: the authorize route stores a
 * challenge under a new code, and the token route swaps that code and its verifier for tokens. The
 * mutex is not recursive, so a function that locks it must not be called while it is held.
 */
#pragma once

#include "engine/core/cJson.h"
#include "testing/LoopbackHttpServer.h"

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support
{

// A loopback stand-in of the file-hosting service: the sign-in page and token end point of OAuth 2
// with PKCE (the verifier is checked against the challenge), the RPC and content routes of the API
// that the game's client speaks, shared links on a web host, their direct downloads and short
// links that redirect. One server plays every host:
//   sign-in     GET  /oauth2/authorize   302 to redirect_uri with code and state
//   token       POST /oauth2/token       authorization_code (PKCE) and refresh_token grants
//   RPC         POST /2/users/get_current_account, /2/files/list_folder[/continue],
//                    /2/files/get_metadata, /2/sharing/list_shared_links,
//                    /2/sharing/create_shared_link_with_settings
//   content     POST /2/files/upload, /2/files/download (arguments in "Dropbox-API-Arg")
//   web links   webLink(path) = "https://www.dropbox.com/s/<id>/<name>?dl=0" (not served)
//   direct      GET  /direct/s/<id>/<name>     the file (the client's direct prefix is url("/direct/"))
//   short links GET  /db.tt/<id>               302 to the web link
class FakeFileHost
{
public:
    struct sFile
    {
        std::string bytes;
        // Uploads and putFile leave this as it is, so metadata reports the same time however often
        // the content changes.
        std::string serverModified = "2025-03-04T05:06:07Z";
        // Given once, when the entry is created, and kept when the content is overwritten, so
        // links built from it stay valid.
        std::string id;
    };

    // The handlers capture this; mServer is the last member, so all the state they use is already
    // constructed when it starts.
    FakeFileHost() : mServer([this](httplib::Server& s) { routes(s); }) {}

    std::string url(const std::string& path) const { return mServer.url(path); }
    std::string base() const { return mServer.url(""); }

    // State, guarded: tests set it up and read it while the client runs.
    void putFile(const std::string& path, const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // operator[] creates the entry for a new path; an existing one gets new bytes but keeps
        // its id.
        sFile& file = mFiles[path];
        file.bytes = bytes;
        if (file.id.empty())
            file.id = "id" + std::to_string(++mNextId);
    }
    bool hasFile(const std::string& path, std::string* bytes = nullptr)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // For an absent file *bytes is left untouched, so a caller must look at the result before
        // using it.
        auto found = mFiles.find(path);
        if (found != mFiles.end() && bytes)
            *bytes = found->second.bytes;
        return found != mFiles.end();
    }
    // The web link of a file (created on first use, as the service does).
    std::string webLink(const std::string& path)
    {
        // For a path that has no file yet this also creates an empty one, because the link needs
        // an id; hasFile then returns true for it.
        std::lock_guard<std::mutex> lock(mMutex);
        return webLinkLocked(path);
    }
    void addLink(const std::string& path) { webLink(path); }
    bool hasLink(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLinks.count(path) != 0;
    }
    // A short link that redirects to the file's web link.
    std::string shortLink(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Called for its effects: it makes sure that the file has an id and that the link exists,
        // since the short route answers 404 for a file without a link.
        const std::string web = webLinkLocked(path);
        return mServer.url("/db.tt/" + mFiles[path].id);
    }
    void setAccountName(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAccountName = name;
    }
    // Needs at least 1: with 0 a listing holds no entries and its cursor does not advance while
    // has_more stays true. It is atomic, so it can change while requests run.
    void setPageSize(size_t entries) { mPageSize = entries; }
    // Only the expires_in value reported to the client; the host itself goes on accepting each
    // token it has issued.
    void setTokenLifetime(int seconds) { mTokenLifetime = seconds; }
    // Routes ("files/download", "files/upload", ...) that answer 500, or hang for the milliseconds.
    void failRoute(const std::string& route)
    {
        // The route keeps failing for the life of the host, as nothing removes it from the set.
        // The name must match the one given to enter(): the API path without "/2/", or "direct" or
        // "short".
        std::lock_guard<std::mutex> lock(mMutex);
        mFailing.insert(route);
    }
    void hangRoute(const std::string& route, int milliseconds)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A later call replaces the delay, and 0 ends it. A route that is also set to fail answers
        // 500 at once, without the delay.
        mHanging[route] = milliseconds;
    }
    // Requests per route, and the access tokens seen in Authorization headers.
    int count(const std::string& route)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A route not requested yet gives 0. Requests that were failed on purpose or refused for
        // their token are counted too; the two /oauth2 routes are not.
        return mCounts[route];
    }
    std::string lastAccessToken()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The token of the latest request that reached the token check, even when it was refused;
        // empty when that request had no Bearer header.
        return mLastToken;
    }
    int refreshes() const { return mRefreshes.load(); }

    // The browser's part of a sign-in: opens the sign-in page without following its redirect, then
    // visits the redirect (the client's loopback listener). `deny` answers access_denied, `state`
    // (when not empty) replaces the state. True when both requests were answered.
    bool browse(const std::string& authorizeUrl, bool deny = false, const std::string& state = "")
    {
        // Cuts the host's own base off the front, leaving path and query for the client below;
        // authorizeUrl must therefore start with base().
        std::string target = authorizeUrl.substr(base().size());
        if (deny)
            target += "&deny=1";
        if (!state.empty())
            target += "&override_state=" + state;
        httplib::Client host("127.0.0.1", port());
        auto answer = host.Get(target.c_str());
        // A sign-in request refused with 400 ends here, and the listener is not visited.
        if (!answer || answer->status != 302)
            return false;
        const std::string location = answer->get_header_value("Location");
        const size_t hostEnd = location.find('/', std::string("http://").size());
        const std::string origin = location.substr(0, hostEnd);
        httplib::Client listener(origin);
        auto visited = listener.Get(location.substr(hostEnd).c_str());
        // True for an answer of any status; only a failed connection or exchange gives false.
        return bool(visited);
    }

    // Takes the digits after the last colon of the base URL.
    int port() const { return std::stoi(base().substr(base().rfind(':') + 1)); }

private:
    // Quotes text for the JSON replies: a"b becomes "a\"b". Bytes other than the quote and the
    // backslash are copied unchanged.
    static std::string jsonText(const std::string& text)
    {
        std::string out = "\"";
        for (char c : text)
        {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    // The S256 challenge of PKCE: SHA-256 of the verifier in URL-safe Base64 without padding,
    // which must equal character for character what the client sent to the authorize route.
    static std::string challengeOf(const std::string& verifier)
    {
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
        static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        for (unsigned i = 0; i < length; i += 3)
        {
            // Packs three bytes into 24 bits and emits them six at a time. The 32-byte digest
            // gives ten full groups, or 40 characters; the last two bytes give three more, so the
            // result has 43 characters and no "=".
            uint32_t chunk = uint32_t(digest[i]) << 16 | (i + 1 < length ? uint32_t(digest[i + 1]) << 8 : 0) |
                             (i + 2 < length ? digest[i + 2] : 0);
            out += kTable[(chunk >> 18) & 63];
            out += kTable[(chunk >> 12) & 63];
            if (i + 1 < length)
                out += kTable[(chunk >> 6) & 63];
            if (i + 2 < length)
                out += kTable[chunk & 63];
        }
        return out;
    }

    // A string member of a JSON text ("" when absent).
    static std::string member(const std::string& json, const char* name)
    {
        // The parser is handed a writable, zero-terminated copy, so the request body stays
        // unchanged. The value is copied into the returned string before this buffer and the
        // allocator go away.
        std::vector<char> text(json.begin(), json.end());
        text.push_back('\0');
        Tesk::cJsonAllocator allocator;
        allocator.init(1024);
        Tesk::sJsonNode* root = Tesk::parseJson(text.data(), text.size(), nullptr, nullptr, nullptr, allocator);
        Tesk::sJsonNode* node = Tesk::sJsonNode::findChild(root, name);
        return node && node->value ? std::string(node->value) : std::string();
    }

    // The caller must hold mMutex. Returns the stored link if there is one, so repeated requests
    // for a path give the same link.
    std::string webLinkLocked(const std::string& path)
    {
        auto found = mLinks.find(path);
        if (found != mLinks.end())
            return found->second;
        sFile& file = mFiles[path];
        if (file.id.empty())
            file.id = "id" + std::to_string(++mNextId);
        std::string encoded;
        // Percent-encodes the path byte by byte: "/a b.txt" becomes "/a%20b.txt", with slashes
        // kept. The unsigned type matters, because isalnum is undefined for negative values and
        // %02X must print exactly two digits to fit the four-byte buffer.
        for (unsigned char c : path)
        {
            if (std::isalnum(c) || std::strchr("/-_.~", c))
                encoded += char(c);
            else
            {
                char escape[4];
                std::snprintf(escape, sizeof(escape), "%%%02X", c);
                encoded += escape;
            }
        }
        const std::string link = "https://www.dropbox.com/s/" + file.id + encoded + "?dl=0";
        mLinks[path] = link;
        return link;
    }

    // Reads the file entry, so callers hold mMutex. The name is the part after the last slash;
    // without a slash, rfind gives npos, adding 1 wraps to 0 and the whole path is used.
    std::string metadataJson(const std::string& path, const sFile& file) const
    {
        return "{\".tag\":\"file\",\"name\":" + jsonText(path.substr(path.rfind('/') + 1)) +
               ",\"path_display\":" + jsonText(path) + ",\"id\":\"id:" + file.id + "\",\"server_modified\":\"" +
               file.serverModified + "\",\"size\":" + std::to_string(file.bytes.size()) + "}";
    }

    // Counts the route and applies its failure or delay; false when it is to fail.
    bool enter(const std::string& route, httplib::Response& response)
    {
        int hang = 0;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCounts[route];
            if (mFailing.count(route))
            {
                response.status = 500;
                return false;
            }
            auto found = mHanging.find(route);
            hang = found == mHanging.end() ? 0 : found->second;
        }
        if (hang > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(hang));
        return true;
    }

    // Answers 401 itself and returns false when the token is not among those issued; the caller
    // then has to return without touching the response. It takes mMutex, so it must run before the
    // handler locks.
    bool authorized(const httplib::Request& request, httplib::Response& response)
    {
        const std::string header = request.get_header_value("Authorization");
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string token = header.rfind("Bearer ", 0) == 0 ? header.substr(7) : std::string();
        // Stored before the check, so a test can also see a token that was refused.
        mLastToken = token;
        if (!mTokens.count(token))
        {
            response.status = 401;
            response.set_content("{\"error_summary\":\"invalid_access_token/\"}", "application/json");
            return false;
        }
        return true;
    }

    // The caller must hold mMutex. Both tokens draw on mNextId, the counter that file ids and
    // codes use as well, so no two of them share a number.
    std::string issueToken()
    {
        const std::string access = "sl.access" + std::to_string(++mNextId) + "-SECRET";
        const std::string refresh = "refresh" + std::to_string(++mNextId) + "-SECRET";
        mTokens.insert(access);
        mRefreshTokens.insert(refresh);
        return "{\"access_token\":\"" + access +
               "\",\"token_type\":\"bearer\",\"expires_in\":" + std::to_string(mTokenLifetime.load()) +
               ",\"refresh_token\":\"" + refresh + "\"}";
    }

    void rpc(httplib::Server& s, const std::string& route,
             std::function<void(const std::string& body, httplib::Response&)> handler)
    {
        // The lambda copies route and handler because it outlives this call. The order of the
        // checks means a failing route answers 500 even without a valid token. The handler runs
        // with the mutex free and locks it itself.
        s.Post(("/2/" + route).c_str(), [this, route, handler](const httplib::Request& request, httplib::Response& r) {
            if (!enter(route, r) || !authorized(request, r))
                return;
            handler(request.body, r);
        });
    }

    void routes(httplib::Server& s)
    {
        s.Get("/oauth2/authorize", [this](const httplib::Request& request, httplib::Response& r) {
            const std::string redirect = request.get_param_value("redirect_uri");
            std::string state = request.get_param_value("state");
            if (request.has_param("override_state"))
                state = request.get_param_value("override_state");
            std::lock_guard<std::mutex> lock(mMutex);
            // Only the PKCE code flow with a loopback redirect is accepted; anything else gets 400
            // instead of a redirect.
            if (request.get_param_value("code_challenge_method") != "S256" ||
                request.get_param_value("response_type") != "code" || redirect.rfind("http://127.0.0.1:", 0) != 0)
            {
                r.status = 400;
                return;
            }
            if (request.has_param("deny"))
            {
                r.set_redirect(redirect + "?error=access_denied&error_description=denied&state=" + state);
                return;
            }
            const std::string code = "code" + std::to_string(++mNextId);
            // Keeps the challenge under the new code until the token route compares it with the
            // verifier.
            mCodes[code] = request.get_param_value("code_challenge");
            r.set_redirect(redirect + "?code=" + code + "&state=" + state);
        });
        s.Post("/oauth2/token", [this](const httplib::Request& request, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mMutex);
            const std::string grant = request.get_param_value("grant_type");
            if (grant == "authorization_code")
            {
                auto found = mCodes.find(request.get_param_value("code"));
                // The test for an unknown code comes first, since found must not be dereferenced
                // then. A wrong verifier gets the same answer and leaves the code in place.
                if (found == mCodes.end() || challengeOf(request.get_param_value("code_verifier")) != found->second)
                {
                    r.status = 400;
                    r.set_content("{\"error\":\"invalid_grant\"}", "application/json");
                    return;
                }
                // A code works once: a second exchange finds nothing and gets invalid_grant.
                mCodes.erase(found);
                r.set_content(issueToken(), "application/json");
            }
            else if (grant == "refresh_token" && mRefreshTokens.count(request.get_param_value("refresh_token")))
            {
                // Renewal hands out only a new access token; the refresh token stays valid for
                // further renewals. The "renewed" in the token lets a test tell it from one issued
                // at sign-in.
                ++mRefreshes;
                const std::string access = "sl.renewed" + std::to_string(++mNextId) + "-SECRET";
                mTokens.insert(access);
                r.set_content("{\"access_token\":\"" + access +
                                  "\",\"expires_in\":" + std::to_string(mTokenLifetime.load()) + "}",
                              "application/json");
            }
            else
                r.status = 400;
        });
        rpc(s, "users/get_current_account", [this](const std::string&, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mMutex);
            r.set_content("{\"account_id\":\"dbid:1\",\"name\":{\"display_name\":" + jsonText(mAccountName) + "}}",
                          "application/json");
        });
        rpc(s, "files/list_folder", [this](const std::string&, httplib::Response& r) { listFrom(0, r); });
        rpc(s, "files/list_folder/continue", [this](const std::string& body, httplib::Response& r) {
            // Takes the number behind the colon: "c:100" gives "0100", which stoul reads in base
            // 10 as 100. The leading "0" covers a missing cursor: the text is then just "0", and
            // the listing starts from the first file instead of stoul throwing.
            listFrom(size_t(std::stoul("0" + member(body, "cursor").substr(member(body, "cursor").find(':') + 1))), r);
        });
        rpc(s, "files/get_metadata", [this](const std::string& body, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mMutex);
            auto found = mFiles.find(member(body, "path"));
            if (found == mFiles.end())
            {
                r.status = 409;
                r.set_content("{\"error_summary\":\"path/not_found/\"}", "application/json");
                return;
            }
            r.set_content(metadataJson(found->first, found->second), "application/json");
        });
        rpc(s, "sharing/list_shared_links", [this](const std::string& body, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mMutex);
            auto found = mLinks.find(member(body, "path"));
            // A file without a link gives an empty list rather than an error; asking does not
            // create the link.
            std::string links =
                found == mLinks.end() ? "" : "{\".tag\":\"file\",\"url\":" + jsonText(found->second) + "}";
            r.set_content("{\"links\":[" + links + "],\"has_more\":false}", "application/json");
        });
        rpc(s, "sharing/create_shared_link_with_settings", [this](const std::string& body, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mMutex);
            const std::string path = member(body, "path");
            // Tested first because webLinkLocked would otherwise create an empty file for an
            // unknown path.
            if (!mFiles.count(path))
            {
                r.status = 409;
                return;
            }
            r.set_content("{\".tag\":\"file\",\"url\":" + jsonText(webLinkLocked(path)) + "}", "application/json");
        });
        s.Post("/2/files/upload", [this](const httplib::Request& request, httplib::Response& r) {
            if (!enter("files/upload", r) || !authorized(request, r))
                return;
            const std::string arguments = request.get_header_value("Dropbox-API-Arg");
            // An upload with another mode, or none, is refused with 400 before any file changes.
            if (member(arguments, "mode") != "overwrite")
            {
                r.status = 400;
                return;
            }
            const std::string path = member(arguments, "path");
            std::lock_guard<std::mutex> lock(mMutex);
            sFile& file = mFiles[path];
            file.bytes = request.body;
            if (file.id.empty())
                file.id = "id" + std::to_string(++mNextId);
            r.set_content(metadataJson(path, file), "application/json");
        });
        s.Post("/2/files/download", [this](const httplib::Request& request, httplib::Response& r) {
            if (!enter("files/download", r) || !authorized(request, r))
                return;
            const std::string path = member(request.get_header_value("Dropbox-API-Arg"), "path");
            std::lock_guard<std::mutex> lock(mMutex);
            auto found = mFiles.find(path);
            if (found == mFiles.end())
            {
                r.status = 409;
                return;
            }
            // The metadata travels in a header, as the body carries the file's bytes.
            r.set_header("Dropbox-API-Result", metadataJson(found->first, found->second));
            r.set_content(found->second.bytes, "application/octet-stream");
        });
        // The first group is the id and the second the path with its leading slash:
        // "/direct/s/id1/dir/a.txt" gives "id1" and "/dir/a.txt". No token is asked for, but both
        // must belong to the same file.
        s.Get(R"(/direct/s/([^/]+)(/.*))", [this](const httplib::Request& request, httplib::Response& r) {
            if (!enter("direct", r))
                return;
            std::lock_guard<std::mutex> lock(mMutex);
            auto found = mFiles.find(request.matches[2]);
            if (found == mFiles.end() || found->second.id != request.matches[1])
            {
                r.status = 404;
                return;
            }
            r.set_content(found->second.bytes, "application/octet-stream");
        });
        s.Get(R"(/db.tt/(.*))", [this](const httplib::Request& request, httplib::Response& r) {
            if (!enter("short", r))
                return;
            std::lock_guard<std::mutex> lock(mMutex);
            // Files are keyed by path, so an id is found by walking through them all. A file that
            // has no web link yet is passed over and ends in 404.
            for (auto& [path, file] : mFiles)
                if (file.id == request.matches[1] && mLinks.count(path))
                {
                    r.set_redirect(mLinks[path]);
                    return;
                }
            r.status = 404;
        });
    }

    // Answers one page, starting at the file with index start in path order. With three files and
    // a page size of 2, start 0 lists two and returns cursor "c:2" with has_more true; start 2
    // lists the third and returns "c:3" with false. A file added or removed between pages shifts
    // the indices. Locks mMutex itself.
    void listFrom(size_t start, httplib::Response& r)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string entries;
        size_t index = 0;
        size_t listed = 0;
        for (auto& [path, file] : mFiles)
        {
            // index++ stands first so that it runs for every file, skipped or not.
            if (index++ < start || listed >= mPageSize)
                continue;
            entries += (listed++ ? "," : "") + metadataJson(path, file);
        }
        const bool more = start + listed < mFiles.size();
        r.set_content("{\"entries\":[" + entries + "],\"cursor\":\"c:" + std::to_string(start + listed) +
                          "\",\"has_more\":" + (more ? "true" : "false") + "}",
                      "application/json");
    }

    // Guards the maps, sets, strings and mNextId below; the atomics are used without it.
    std::mutex mMutex;
    std::map<std::string, sFile> mFiles;
    std::map<std::string, std::string> mLinks;
    // Sign-in code to PKCE challenge, for codes not yet exchanged.
    std::map<std::string, std::string> mCodes;
    std::set<std::string> mTokens;
    std::set<std::string> mRefreshTokens;
    std::set<std::string> mFailing;
    std::map<std::string, int> mHanging;
    std::map<std::string, int> mCounts;
    std::string mAccountName = "Test Driver";
    std::string mLastToken;
    std::atomic<size_t> mPageSize{100};
    std::atomic<int> mTokenLifetime{14400};
    std::atomic<int> mRefreshes{0};
    int mNextId = 0;
    LoopbackHttpServer mServer; // last: destroyed first, so no handler runs on a destroyed member
};

} // namespace testing_support
