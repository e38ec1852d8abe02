/*
 * Cleans and cuts path strings without touching the file system. The split functions look only for
 * '/', so a path with backslashes has to go through normalizePath first.
 */
#include "engine/core/cPath.h"

namespace Tesk
{

std::string normalizePath(const std::string& path)
{
    size_t begin = path.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::string();
    size_t end = path.size();
    // Stops at begin, so a path of slashes alone, such as "//", becomes empty; leading slashes of
    // a longer path stay.
    while (end > begin && (path[end - 1] == ' ' || path[end - 1] == '/' || path[end - 1] == '\\'))
        --end;
    std::string out = path.substr(begin, end - begin);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

int splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (dir)
        *dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // For "a/b.tar.gz" the dot is at 3, name is "b" and ext is "tar.gz". Starting at nameStart
    // keeps a dot in a directory name from matching.
    size_t dot = path.find('.', nameStart);
    if (dot == std::string::npos)
    {
        if (name)
            *name = path.substr(nameStart);
        return -1;
    }
    if (name)
        *name = path.substr(nameStart, dot - nameStart);
    if (ext)
        *ext = path.substr(dot + 1);
    return int(dot);
}

void splitDirFile(const std::string& path, std::string* dir, std::string* file)
{
    size_t slash = path.rfind('/');
    if (dir)
        *dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (file)
        *file = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string toLowerAscii(const std::string& text)
{
    std::string out = text;
    // Bytes outside 'A' to 'Z', UTF-8 sequences included, pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

} // namespace Tesk
