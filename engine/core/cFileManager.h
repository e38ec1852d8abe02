#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cFile.h"
#include "engine/core/cPackage.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cUserStorage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tesk
{

// Told the name of every game-data file the manager reads or looks for in vain (a held file is not
// read), on the asking thread.
using FileOpenObserver = void (*)(const char* name, void* user);

// Completion of a user-data read: the file (loaded or missing) and the caller's parameter object.
using tUserDataDelegate = fastdelegate::FastDelegate2<cFile*, cSmartPtrBase*, void>;

// Engine service through which all game data is read and all user data written.
// Game data comes from the mounted packages first (in mount order), then from loose files in the
// data folder. User data is one file per key in cUserStorage.
// Mount packages on one thread before reading; after that openFile and the user-data calls may
// be made from any thread.
class cFileManager : public cSingleton<cFileManager>
{
public:
    // dataFolder: the build's (or install's) data folder, where loose files and packages named by
    // relative paths are found. packageKey: the packages' scramble key (setting "package_key").
    // userFolder: the user storage folder; empty means the default location.
    cFileManager(const std::string& dataFolder, uint32_t packageKey, const std::string& userFolder = std::string());
    ~cFileManager();
    cFileManager(const cFileManager&) = delete;
    cFileManager& operator=(const cFileManager&) = delete;

    // Always a file: loaded with the bytes, or missing (state 0, nothing logged) when no source
    // has the name. Package lookups ignore ASCII case; in the data folder the exact name is tried
    // first, then a name that differs only in ASCII case. Names that are absolute or climb out of
    // the data folder ("..") are refused.
    cSmartPtr<cFile> openFile(const std::string& name);

    // Opens a package (a relative path is taken in the data folder) and reads its index at once;
    // the manager owns it. A package that cannot be read stays mounted and answers nothing.
    cPackage* mountPackage(const std::string& path, ePackageMode::Enum mode);
    // True when every mounted package has finished opening (always, as mounting is synchronous).
    bool arePackagesReady() const;

    // Reads the entry of a key into a new file (loaded with a copy of the bytes, or missing when the
    // key has none) and calls the delegate with it and param before returning. param is held by a
    // reference for the duration of the call.
    void loadUserDataAsync(const std::string& key, tUserDataDelegate delegate, cSmartPtrBase* param);
    cSmartPtr<cFile> loadUserData(const std::string& key);
    // Stores a copy of the bytes under the key at once; false (logged) when the write failed.
    bool saveUserData(const std::string& key, const void* bytes, uint32_t length);
    // Removes the key's entry at once; false (logged) when it could not be removed.
    bool deleteUserData(const std::string& key);

    const std::string& getDataFolder() const { return mDataFolder; }
    const cUserStorage& getUserStorage() const { return mUserStorage; }

    // The file-system path of a name in the data folder, or "" when it has none.
    std::string findDataFile(const std::string& name) const;

    // For tests of what a stretch of play reads (a race reads nothing once it runs); null removes.
    void setOpenObserver(FileOpenObserver observer, void* user);

    // While holding, every game-data file read is also kept in memory, and later opens of a kept
    // name are answered from there: play that must not read from disk holds what it will open.
    void holdReadFiles(bool hold);
    void releaseHeldFiles();

private:
    // Keeps a copy of a file just read while holding; returns the file.
    cSmartPtr<cFile> hold(const std::string& name, const cSmartPtr<cFile>& file);

    std::string mDataFolder;
    uint32_t mPackageKey;
    cUserStorage mUserStorage;
    std::vector<std::unique_ptr<cPackage>> mPackages;
    // Guards the observer and the held files: files are opened from any thread.
    std::mutex mMutex;
    FileOpenObserver mObserver = nullptr;
    void* mObserverUser = nullptr;
    bool mHolding = false;
    std::unordered_map<std::string, std::vector<uint8_t>> mHeld;
};

} // namespace Tesk
