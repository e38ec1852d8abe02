#include "engine/core/cSettings.h"
#include "engine/core/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
bool trimmed(const std::string& s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    return s.find('\n') == std::string::npos && (s.empty() || (!blank(s.front()) && !blank(s.back())));
}
} // namespace

// Any text as "settings.cfg": every pair read has a key without '=' and both sides trimmed to one
// line; the store holds each key's last value; a value read as a 32-bit number prints back to
// itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> pairs;
    const bool clean = Tesk::parseSettingLines(text, "settings.cfg", [&](const std::string& k, const std::string& v) {
        if (k.empty() || k.find('=') != std::string::npos || k[0] == '#' || !trimmed(k) || !trimmed(v))
            __builtin_trap();
        pairs.emplace_back(k, v);
    });
    Tesk::cSettings settings;
    if (settings.parse(text, "settings.cfg") != clean)
        __builtin_trap();
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& [key, value] = pairs[i];
        bool last = true;
        for (size_t j = i + 1; j < pairs.size() && last; ++j)
            last = pairs[j].first != key;
        if (last && settings.getString(key, "\n") != value)
            __builtin_trap();
        uint32_t number = 0;
        uint32_t again = 1;
        if (last && settings.getU32(key, number) && (!Tesk::parseU32(std::to_string(number), again) || again != number))
            __builtin_trap();
    }
    return 0;
}
