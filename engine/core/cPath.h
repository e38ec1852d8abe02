#pragma once

#include <string>

namespace Tesk
{

// Leading spaces removed; trailing spaces, '/' and '\' removed; then every '\' becomes '/'.
// "  a\b\ " gives "a/b".
std::string normalizePath(const std::string& path);

// Splits at the last '/' and at the first '.' after it. dir = text before the last '/' ("" when
// there is none), name = text between that '/' and the dot, ext = text after the dot. Returns the
// dot's position in path, or -1 when there is no dot: then name is everything after the last '/'
// and ext is left untouched. Any output may be null.
int splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext);

// dir = text before the last '/' ("" when none), file = text after it (the whole path when none).
// Either output may be null.
void splitDirFile(const std::string& path, std::string* dir, std::string* file);

// ASCII lower case of every byte (the "C" locale's tolower), as package names are stored.
std::string toLowerAscii(const std::string& text);

} // namespace Tesk
