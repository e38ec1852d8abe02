/*
 * Reads "key = value" text into a map and answers lookups from it. load reads a whole file and
 * passes it to parse, which lets parseSettingLines split the lines and stores each pair it hands
 * back. Values stay text until getU32 converts one through parseU32, so a bad number shows up at
 * lookup, not at loading.
 */
#include "engine/core/cSettings.h"

#include "engine/core/cLogger.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Tesk
{

namespace
{

std::string trim(const std::string& s)
{
    // '\r' is included because load opens files in binary mode, where CRLF line ends keep it.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

bool parseU32(const std::string& text, uint32_t& out)
{
    const char* begin = text.c_str();
    int base = 10;
    // A bare "0x" is too short for this branch; it is read as decimal and fails below at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        begin += 2;
        base = 16;
    }
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge value, so the
    // first character has to be a digit.
    if (*begin < '0' || (*begin > '9' && base == 10) || !std::isxdigit(static_cast<unsigned char>(*begin)))
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would look
    // like a failure here.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(begin, &end, base);
    if (errno != 0 || *end != '\0' || v > UINT32_MAX)
        return false;
    out = uint32_t(v);
    return true;
}

cSettings::cSettings()
{
    mSingleton = this;
}

cSettings::~cSettings()
{
    // A newer instance may have taken the pointer over; it is then left in place.
    if (mSingleton == this)
        mSingleton = nullptr;
}

bool cSettings::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        logMessage(kLogError, "Settings file not found: %s", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Malformed lines do not make load fail; parse logs and skips them.
    parse(text.str(), path);
    return true;
}

bool parseSettingLines(const std::string& text, const std::string& origin,
                       const std::function<void(const std::string& key, const std::string& value)>& take)
{
    bool ok = true;
    std::istringstream lines(text);
    std::string line;
    // Skipped lines count too, so the logged number matches the line in the file.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::string content = trim(line);
        if (content.empty() || content[0] == '#')
            continue;
        // The first '=' splits, so "a = b=c" gives key "a" and value "b=c".
        size_t eq = content.find('=');
        std::string key = eq == std::string::npos ? std::string() : trim(content.substr(0, eq));
        if (key.empty())
        {
            logMessage(kLogWarning, "%s:%d: expected 'key = value'", origin.c_str(), number);
            ok = false;
            continue;
        }
        // A non-empty key means '=' was found, so eq is a valid position. An empty value is
        // accepted.
        take(key, trim(content.substr(eq + 1)));
    }
    return ok;
}

bool cSettings::parse(const std::string& text, const std::string& origin)
{
    return parseSettingLines(text, origin,
                             [this](const std::string& key, const std::string& value) { mValues[key] = value; });
}

std::string cSettings::getString(const std::string& key, const std::string& fallback) const
{
    auto it = mValues.find(key);
    return it == mValues.end() ? fallback : it->second;
}

bool cSettings::getU32(const std::string& key, uint32_t& out) const
{
    auto it = mValues.find(key);
    if (it == mValues.end())
    {
        logMessage(kLogError, "Setting missing: %s", key.c_str());
        return false;
    }
    if (!parseU32(it->second, out))
    {
        logMessage(kLogError, "Setting %s is not a 32-bit number: %s", key.c_str(), it->second.c_str());
        return false;
    }
    return true;
}

} // namespace Tesk
