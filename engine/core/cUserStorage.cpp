/*
 * Stores each key as a file in one folder, replacing entries by writing a temporary file and
 * renaming it over the old one. load, save and remove check the key before building a path from
 * it, so a key cannot lead outside the folder. save creates the folder on demand, while the other
 * calls treat a missing one as empty. removeStaleTemporaries recognises leftovers by the name
 * pattern save uses, so the two must change together.
 */
#include "engine/core/cUserStorage.h"

#include "engine/core/cLogger.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tesk
{

namespace
{

// write may accept only part of the data or be interrupted by a signal, so it is repeated from
// where it stopped.
bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Makes a rename or unlink in the folder durable.
void syncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

cUserStorage::cUserStorage(const std::string& folder) : mFolder(folder.empty() ? defaultFolder() : folder)
{
    // A lone "/" is kept, since stripping it would leave the empty string that means no folder.
    while (mFolder.size() > 1 && mFolder.back() == '/')
        mFolder.pop_back();
}

std::string cUserStorage::defaultFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/pexaro";
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share/pexaro";
    return std::string(); // no place to keep user data; every write fails and says so
}

bool cUserStorage::isValidKey(const std::string& key)
{
    if (key.empty() || key == "." || key.find("..") != std::string::npos)
        return false;
    for (char c : key)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool cUserStorage::ensureFolder() const
{
    if (mFolder.empty())
        return false;
    // Create every missing level, private to the user.
    for (size_t at = 1; at <= mFolder.size(); ++at)
    {
        // For "/a/b" this makes "/a" at 2 and "/a/b" at 4. Starting at 1 skips the leading slash,
        // which would give an empty path.
        if (at != mFolder.size() && mFolder[at] != '/')
            continue;
        std::string part = mFolder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // EEXIST is also what mkdir reports for a plain file, so the final path is checked to be a
    // folder.
    return ::stat(mFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool cUserStorage::load(const std::string& key, std::vector<uint8_t>& out) const
{
    out.clear();
    if (!isValidKey(key))
    {
        logMessage(kLogError, "User storage: invalid key '%s'", key.c_str());
        return false;
    }
    if (mFolder.empty())
        return false;
    int fd = ::open(pathOf(key).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        // A missing entry is an ordinary result and stays quiet.
        if (errno != ENOENT)
            logMessage(kLogWarning, "User storage: cannot read '%s': %s", key.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    uint8_t chunk[65536];
    for (;;)
    {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            logMessage(kLogWarning, "User storage: cannot read '%s': %s", key.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    // Bytes read before the error are dropped, so a caller never gets part of an entry. An empty
    // entry returns true with no bytes.
    if (!ok)
        out.clear();
    return ok;
}

bool cUserStorage::save(const std::string& key, const void* data, size_t size) const
{
    if (!isValidKey(key))
    {
        logMessage(kLogError, "User storage: invalid key '%s'", key.c_str());
        return false;
    }
    if (!ensureFolder())
    {
        logMessage(kLogError, "User storage: cannot write '%s': no folder '%s'", key.c_str(), mFolder.c_str());
        return false;
    }
    // The name isTemporaryName recognises.
    std::string temp = mFolder + "/." + key + ".XXXXXX";
    // mkstemp writes the chosen name into temp, which the rename and unlink below rely on. The
    // file lies in the same folder because rename cannot cross file systems.
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        logMessage(kLogError, "User storage: cannot write '%s': %s", key.c_str(), std::strerror(errno));
        return false;
    }
    // The bytes must reach the disk before the rename; otherwise a crash could leave the key
    // naming an incomplete file.
    bool ok = writeAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
    int error = errno;
    // close comes first in the expression so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), pathOf(key).c_str()) != 0)
    {
        error = errno;
        ok = false;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        logMessage(kLogError, "User storage: cannot write '%s': %s", key.c_str(), std::strerror(error));
        return false;
    }
    // The new name is the folder's data, which the file's own fsync does not cover.
    syncFolder(mFolder);
    return true;
}

bool cUserStorage::remove(const std::string& key) const
{
    if (!isValidKey(key))
    {
        logMessage(kLogError, "User storage: invalid key '%s'", key.c_str());
        return false;
    }
    // Without a folder no entry can exist, which counts as removed.
    if (mFolder.empty())
        return true;
    if (::unlink(pathOf(key).c_str()) != 0 && errno != ENOENT)
    {
        logMessage(kLogError, "User storage: cannot delete '%s': %s", key.c_str(), std::strerror(errno));
        return false;
    }
    syncFolder(mFolder);
    return true;
}

bool cUserStorage::isTemporaryName(const std::string& name)
{
    // "." + key + "." + the six characters mkstemp puts in place of "XXXXXX".
    constexpr size_t kSuffix = 6;
    // The shortest match has 9 characters: two dots, a one-character key and the suffix. In
    // ".save.aB3xY9", 12 long, the second dot is at 5 and the key is the 4 characters from 1.
    if (name.size() < 2 + kSuffix + 1 || name[0] != '.' || name[name.size() - kSuffix - 1] != '.')
        return false;
    for (size_t i = name.size() - kSuffix; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return isValidKey(name.substr(1, name.size() - kSuffix - 2));
}

// Must not run while a save is in progress, whose temporary file looks just like a leftover.
int cUserStorage::removeStaleTemporaries() const
{
    DIR* folder = mFolder.empty() ? nullptr : ::opendir(mFolder.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        struct stat st;
        // Links are not followed, so a symbolic link with a matching name is not a regular file
        // and stays.
        if (!isTemporaryName(name) || ::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(::dirfd(folder), name.c_str(), 0) == 0)
            ++removed;
        else
            logMessage(kLogWarning, "User storage: cannot remove '%s': %s", name.c_str(), std::strerror(errno));
    }
    ::closedir(folder);
    if (removed > 0)
    {
        // One sync after the loop covers all the removals.
        syncFolder(mFolder);
        logMessage(kLogInfo, "User storage: removed %d unfinished writes", removed);
    }
    return removed;
}

} // namespace Tesk
