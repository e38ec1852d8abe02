#include "game/online/cSecrets.h"

#include "engine/core/cLogger.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

std::string readSecret(const char* environmentName, const char* fileKey, const std::string& userFolder)
{
    if (const char* value = std::getenv(environmentName); value && *value)
        return value;
    const std::string path = userFolder + "/secrets.cfg";
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        return std::string();
    if ((info.st_mode & 077) != 0)
    {
        Tesk::logMessage(Tesk::kLogWarning, "%s may be read by other users; its secrets are not used (chmod 600)",
                         path.c_str());
        return std::string();
    }
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        auto trim = [](std::string s) {
            const size_t b = s.find_first_not_of(" \t\r");
            const size_t e = s.find_last_not_of(" \t\r");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        if (trim(line.substr(0, eq)) == fileKey)
            return trim(line.substr(eq + 1));
    }
    return std::string();
}
