#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The JSON of the file-hosting service's HTTP API: the request arguments this client sends and
// the answers it reads. Answers are outside input: every reader takes any bytes, fails on anything
// it does not expect and never reads past them.

// A JSON string literal of the text, quotes included. With asciiOnly every character above 0x7E is
// written as \uXXXX (UTF-16), as an HTTP header needs; invalid UTF-8 becomes U+FFFD. Control
// characters are always escaped, so the result never holds a line break.
std::string jsonQuote(const std::string& text, bool asciiOnly);

struct sDropboxToken
{
    std::string accessToken;
    std::string refreshToken; // may be empty
    int64_t expiresIn = 0;    // seconds; 0 when the answer gives none
};

// The answer of the token end point (code exchange or refresh).
bool parseDropboxToken(const uint8_t* bytes, size_t length, sDropboxToken& token);

// The display name of the current account (name.display_name).
bool parseDropboxAccountName(const uint8_t* bytes, size_t length, std::string& name);

// One page of a folder listing: the display paths of its file entries (folders skipped), the cursor
// and whether more pages follow.
struct sDropboxListPage
{
    std::vector<std::string> paths;
    std::string cursor;
    bool hasMore = false;
};
bool parseDropboxListPage(const uint8_t* bytes, size_t length, sDropboxListPage& page);

// File metadata (an answer of the metadata route, or the result header of a download): the file's
// name and its server-modified time in Unix seconds (0 when absent or unreadable).
struct sDropboxMetadata
{
    std::string name;
    int64_t serverModified = 0;
};
bool parseDropboxMetadata(const uint8_t* bytes, size_t length, sDropboxMetadata& metadata);

// The URL of the first link of a shared-link listing ("links"), or of a created link ("url").
bool parseDropboxSharedLinks(const uint8_t* bytes, size_t length, std::string& url);
bool parseDropboxCreatedLink(const uint8_t* bytes, size_t length, std::string& url);

// "2024-05-01T12:30:00Z" as Unix seconds; false for any other form.
bool parseIsoTime(const char* text, int64_t& seconds);
