#pragma once

#include <string>

// Secrets of the online services (the database password, the file-storage application key and
// secret) are never part of the repository or the data folder. They come from the environment or
// from the user's "secrets.cfg" ("key = value" lines) in the user storage folder, which is only
// read when no one but its owner may read it (mode 0600). Values are never logged.
//
// Returns the environment variable's value when set, else the file's value for fileKey, else "".
std::string readSecret(const char* environmentName, const char* fileKey, const std::string& userFolder);

// The value of the first "key = value" line for fileKey in the text of a secrets file, else "".
// `origin` names the file in the log lines about malformed lines (which never show their text).
std::string findSecret(const std::string& text, const std::string& fileKey, const std::string& origin);
