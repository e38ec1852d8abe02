#pragma once

#include "engine/core/cSingleton.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Tesk
{

// Settings of the build: values such as checksum salts, the package key, endpoints and store ids,
// read at start-up from "settings.cfg" in the data folder and never written into code. Secrets do
// not belong here. Read-only after loading; any thread may read.
//
// File syntax: one "key = value" per line; spaces around key and value are dropped; blank lines
// and lines starting with '#' are ignored. A later line for the same key wins.
class cSettings : public cSingleton<cSettings>
{
public:
    cSettings();
    ~cSettings();
    cSettings(const cSettings&) = delete;
    cSettings& operator=(const cSettings&) = delete;

    // Adds the settings of a file; false (logged) when it cannot be read.
    bool load(const std::string& path);
    // Adds the settings of a text; malformed lines are logged with their line number and skipped.
    // False when any line was malformed.
    bool parse(const std::string& text, const std::string& origin = "settings");

    bool has(const std::string& key) const { return mValues.count(key) != 0; }
    // The value, or the default when the key is absent.
    std::string getString(const std::string& key, const std::string& fallback = std::string()) const;
    // A 32-bit unsigned value written in decimal or as 0x-prefixed hexadecimal. False (logged) when
    // absent or not such a number; out is then untouched.
    bool getU32(const std::string& key, uint32_t& out) const;
    void set(const std::string& key, const std::string& value) { mValues[key] = value; }

private:
    std::unordered_map<std::string, std::string> mValues;
};

// Parses a 32-bit unsigned number in decimal or with a 0x prefix in hexadecimal (whole text).
bool parseU32(const std::string& text, uint32_t& out);

// Reads a text of "key = value" lines (the syntax above) and hands each pair to `take` in file
// order. Malformed lines are logged with their line number, never their text (other files of this
// syntax hold secrets), and skipped. False when any line was malformed.
bool parseSettingLines(const std::string& text, const std::string& origin,
                       const std::function<void(const std::string& key, const std::string& value)>& take);

} // namespace Tesk
