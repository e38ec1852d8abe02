#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tesk
{

// The player's writable storage: one file per key in one folder (by default
// $XDG_DATA_HOME/pexaro/, else ~/.local/share/pexaro/). Keys are plain file names; a key that is
// empty, "." or "..", or holds '/', ".." or a control byte is refused. Every write is atomic
// (temporary file, fsync, rename, fsync of the folder), so an entry is either the old bytes or
// the new ones. Failures are logged with the key; any thread may call, on distinct keys.
class cUserStorage
{
public:
    // An empty folder means the default location.
    explicit cUserStorage(const std::string& folder = std::string());

    static std::string defaultFolder();
    static bool isValidKey(const std::string& key);

    const std::string& getFolder() const { return mFolder; }

    // The entry's bytes; false when the key has no entry (not logged) or cannot be read (logged).
    bool load(const std::string& key, std::vector<uint8_t>& out) const;
    // Writes the entry atomically, creating the folder when needed; false (logged) on failure, and
    // the previous bytes of the entry, if any, are then untouched.
    bool save(const std::string& key, const void* data, size_t size) const;
    // Removes the entry; true also when there was none.
    bool remove(const std::string& key) const;
    // Removes what writes that never finished left behind (the program was killed between making a
    // temporary file and renaming it): regular files named "." + key + "." + six letters or digits.
    // For start-up, before anything is written. Returns how many were removed.
    int removeStaleTemporaries() const;

private:
    std::string pathOf(const std::string& key) const { return mFolder + "/" + key; }
    static bool isTemporaryName(const std::string& name);
    bool ensureFolder() const;

    std::string mFolder;
};

} // namespace Tesk
