/*
 * Answers game-data reads by trying the held in-memory copies, then the mounted packages, then
 * loose files in the data folder; the first source that delivers wins. Files read from the last
 * two pass through hold(), which keeps a copy while holding is on. User data takes a separate path
 * straight to mUserStorage and is neither held nor reported to the observer. The mutex covers the
 * held copies, the holding flag and the observer, but not the packages or the disk reads.
 */
#include "engine/core/cFileManager.h"

#include "engine/core/cLogger.h"
#include "engine/core/cPath.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace Tesk
{

namespace
{

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of a folder whose name equals part but for ASCII case, or "".
std::string findFolderEntry(const std::string& folder, const std::string& part)
{
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* e = ::readdir(dir))
        {
            if (::strcasecmp(e->d_name, part.c_str()) == 0)
            {
                found = e->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

} // namespace

cFileManager::cFileManager(const std::string& dataFolder, uint32_t packageKey, const std::string& userFolder)
    : mDataFolder(dataFolder.empty() ? std::string(".") : dataFolder), mPackageKey(packageKey), mUserStorage(userFolder)
{
    // Paths are joined with their own "/", so trailing ones go; a lone "/" stays, as an empty
    // folder name would lose the root.
    while (mDataFolder.size() > 1 && mDataFolder.back() == '/')
        mDataFolder.pop_back();
    mSingleton = this;
}

cFileManager::~cFileManager()
{
    // A manager created later may have taken over the singleton, and its registration must survive
    // this one's end.
    if (mSingleton == this)
        mSingleton = nullptr;
}

std::string cFileManager::findDataFile(const std::string& name) const
{
    std::string path = normalizePath(name);
    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    if (path.empty())
        return std::string();
    std::vector<std::string> parts;
    // Splits at slashes, dropping empty and "." pieces: "a//b/./c" gives a, b, c. An empty first
    // piece means a leading slash, hence an absolute name, and is refused like "..".
    for (size_t start = 0; start <= path.size();)
    {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part == ".." || (start == 0 && part.empty()))
        {
            logMessage(kLogWarning, "File name outside the data folder: %s", name.c_str());
            return std::string();
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    std::string exact = mDataFolder + "/" + path;
    if (isRegularFile(exact))
        return exact;
    // Loose files keep the case they were made with while package names are lower case; accept a
    // name that differs only in case so both ways of shipping the data find the same files.
    std::string current = mDataFolder;
    // Each level is replaced by the name found on disk before the next is searched. The first
    // match is final: if a folder has both "Maps" and "maps", the other is not tried.
    for (const std::string& part : parts)
    {
        std::string entry = findFolderEntry(current, part);
        if (entry.empty())
            return std::string();
        current += "/" + entry;
    }
    return isRegularFile(current) ? current : std::string();
}

cSmartPtr<cFile> cFileManager::openFile(const std::string& name)
{
    cSmartPtr<cFile> file(new cFile);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The key is the name exactly as asked for, so a spelling that differs in case misses the
        // copy and goes on to the sources. A hit returns before the observer is told.
        if (auto held = mHeld.find(name); held != mHeld.end())
        {
            // An empty file still gets one byte, so its data pointer is not null while its size is
            // 0.
            uint8_t* data = new uint8_t[held->second.empty() ? 1 : held->second.size()];
            std::copy(held->second.begin(), held->second.end(), data);
            file->setLoaded(data, int32_t(held->second.size()));
            return file;
        }
        // Runs with mMutex locked, and that mutex is not recursive: an observer must not open
        // files or change the holding or observer settings from inside the call.
        if (mObserver != nullptr)
            mObserver(name.c_str(), mObserverUser);
    }
    // An entry that cannot be read or decoded is looked for further on, as a missing one is.
    for (const auto& package : mPackages)
        if (package->readFile(*file, name) && file->isLoaded())
            return hold(name, file);

    std::string path = findDataFile(name);
    cFileStream stream;
    // No path and a failed open both become -1, sharing the missing branch with sizes that cFile's
    // 32-bit signed size cannot express.
    int64_t size = path.empty() || !stream.open(path) ? -1 : stream.getSize();
    if (size < 0 || size > INT32_MAX)
    {
        file->setMissing();
        return file;
    }
    uint8_t* data = new uint8_t[size ? size_t(size) : 1];
    if (!stream.read(data, uint32_t(size)))
    {
        delete[] data;
        logMessage(kLogWarning, "Cannot read file: %s", path.c_str());
        file->setMissing();
        return file;
    }
    file->setLoaded(data, int32_t(size));
    return hold(name, file);
}

// Locks mMutex itself, so callers must have released it, as openFile() does by closing its inner
// scope first. Reading the same name again replaces the earlier copy.
cSmartPtr<cFile> cFileManager::hold(const std::string& name, const cSmartPtr<cFile>& file)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mHolding && file->isLoaded())
        mHeld[name].assign(file->getData(), file->getData() + file->getSize());
    return file;
}

void cFileManager::holdReadFiles(bool hold)
{
    // Switching holding off only stops new copies; those already kept go on answering opens until
    // releaseHeldFiles().
    std::lock_guard<std::mutex> lock(mMutex);
    mHolding = hold;
}

void cFileManager::releaseHeldFiles()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld.clear();
}

cPackage* cFileManager::mountPackage(const std::string& path, ePackageMode::Enum mode)
{
    std::string full = !path.empty() && path[0] == '/' ? path : mDataFolder + "/" + normalizePath(path);
    mPackages.push_back(std::make_unique<cPackage>(full, mode, mPackageKey));
    // The vector stores owning pointers, so the returned package stays where it is when later
    // mounts grow the vector.
    return mPackages.back().get();
}

void cFileManager::setOpenObserver(FileOpenObserver observer, void* user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mObserver = observer;
    mObserverUser = user;
}

bool cFileManager::arePackagesReady() const
{
    for (const auto& package : mPackages)
        if (!package->isReady())
            return false;
    return true;
}

cSmartPtr<cFile> cFileManager::loadUserData(const std::string& key)
{
    cSmartPtr<cFile> file(new cFile);
    std::vector<uint8_t> bytes;
    // An entry too large for cFile's signed 32-bit size is reported as missing, just like an
    // absent one.
    if (!mUserStorage.load(key, bytes) || bytes.size() > size_t(INT32_MAX))
    {
        file->setMissing();
        return file;
    }
    uint8_t* data = new uint8_t[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    file->setLoaded(data, int32_t(bytes.size()));
    return file;
}

void cFileManager::loadUserDataAsync(const std::string& key, tUserDataDelegate delegate, cSmartPtrBase* param)
{
    // Taken before anything else so that a parameter arriving with count 0 lives through the call;
    // unless someone else holds a reference, it dies on return. The same goes for the file, so a
    // delegate that wants to keep it must take its own reference.
    cSmartPtr<cSmartPtrBase> hold(param);
    cSmartPtr<cFile> file = loadUserData(key);
    if (!delegate.empty())
        delegate(file.get(), param);
}

bool cFileManager::saveUserData(const std::string& key, const void* bytes, uint32_t length)
{
    return mUserStorage.save(key, bytes, length);
}

bool cFileManager::deleteUserData(const std::string& key)
{
    return mUserStorage.remove(key);
}

} // namespace Tesk
