/*
 * Resolves one secret per call, with the environment taking precedence over the file. A missing
 * file, a refused file and an absent key all end in the same empty string.
 */
#include "game/online/cSecrets.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string readSecret(const char* environmentName, const char* fileKey, const std::string& userFolder)
{
    // A variable that is set but empty counts as unset.
    if (const char* value = std::getenv(environmentName); value && *value)
        return value;
    const std::string path = userFolder + "/secrets.cfg";
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        return std::string();
    // Any group or other permission bit refuses the file: 0640 leaves 040, 0600 leaves 0.
    if ((info.st_mode & 077) != 0)
    {
        Tesk::logMessage(Tesk::kLogWarning, "%s may be read by other users; its secrets are not used (chmod 600)",
                         path.c_str());
        return std::string();
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return findSecret(text.str(), fileKey, path);
}

std::string findSecret(const std::string& text, const std::string& fileKey, const std::string& origin)
{
    std::string value;
    bool found = false;
    Tesk::parseSettingLines(text, origin, [&](const std::string& key, const std::string& v) {
        // The flag, not an empty value, marks the match, so later duplicates never replace the
        // first.
        if (!found && key == fileKey)
        {
            value = v;
            found = true;
        }
    });
    return value;
}
