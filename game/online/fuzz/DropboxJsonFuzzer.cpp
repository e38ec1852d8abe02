#include "engine/core/fuzz/FuzzSupport.h"
#include "game/online/DropboxJson.h"

#include <cstdint>
#include <string>

// Any bytes as an answer of the file host, through every reader of its JSON; and any text through
// the argument writer, whose result must stay one line of printable ASCII.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sDropboxToken token;
    parseDropboxToken(data, size, token);
    std::string text;
    parseDropboxAccountName(data, size, text);
    sDropboxListPage page;
    if (parseDropboxListPage(data, size, page) && page.hasMore && page.cursor.empty())
        __builtin_trap();
    sDropboxMetadata metadata;
    parseDropboxMetadata(data, size, metadata);
    parseDropboxSharedLinks(data, size, text);
    parseDropboxCreatedLink(data, size, text);
    int64_t seconds = 0;
    parseIsoTime(std::string(reinterpret_cast<const char*>(data), size).c_str(), seconds);

    const std::string quoted = jsonQuote(std::string(reinterpret_cast<const char*>(data), size), true);
    for (char c : quoted)
        if (c < 0x20 || c > 0x7E)
            __builtin_trap();
    return 0;
}
