#include "engine/core/cLogger.h"
#include "engine/core/fuzz/FuzzSupport.h"
#include "game/online/cSecrets.h"

#include <cstdint>
#include <regex>
#include <string>

namespace
{
// Every log line of one input; the reader may only ever say which line was malformed.
bool gLeaked = false;
const std::regex kAllowedLine("secrets\\.cfg:[0-9]+: expected 'key = value'");

void observe(int, const char* line, void*)
{
    gLeaked = gLeaked || !std::regex_match(line, kAllowedLine);
}
} // namespace

// Any text as "secrets.cfg": each secret found is one trimmed line's value taken from the text, and
// nothing of the text reaches the log.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gLeaked = false;
    Tesk::setLogObserver(&observe, nullptr);
    for (const char* key : {"db_password", "dropbox_app_key", "dropbox_app_secret"})
    {
        const std::string value = findSecret(text, key, "secrets.cfg");
        const bool oneLine = value.find('\n') == std::string::npos;
        const bool trimmed = value.empty() || (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
                                               value.back() != '\t' && value.back() != '\r');
        if (!oneLine || !trimmed || text.find(value) == std::string::npos)
            __builtin_trap();
    }
    Tesk::setLogObserver(nullptr, nullptr);
    if (gLeaked)
        __builtin_trap();
    return 0;
}
