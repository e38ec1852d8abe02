#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/platform/net/cCloudDatabase.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// One named blob of the cloud save.
class cCloudSaveData : public Tesk::cSmartPtrBase
{
public:
    // Copies the name and, when given, length bytes.
    cCloudSaveData(const char* name, const uint8_t* bytes, int32_t length);

    const std::string& getName() const { return mName; }
    const uint8_t* getData() const { return mData.data(); }
    uint8_t* getData() { return mData.data(); }
    int32_t getLength() const { return int32_t(mData.size()); }

private:
    std::string mName;
    std::vector<uint8_t> mData;
};

// Completions, run on the main thread: success, the verified save data (load only; null when the
// cloud has none or its copy failed the check) and the caller's parameter.
using tCloudLoadCompletion = fastdelegate::FastDelegate3<bool, cCloudSaveData*, Tesk::cSmartPtrBase*>;
using tCloudStoreCompletion = fastdelegate::FastDelegate2<bool, Tesk::cSmartPtrBase*>;

// The cloud mirror of named blobs: one record of type "CloudSaveData" per blob, named after it,
// whose field "data" holds the blob followed by 32 lower-case hexadecimal characters, the MD5 of
// salt + blob + second salt, so that a copy the game did not write is ignored. The salts are
// settings of the build ("cloud_salt", 29 characters, and "cloud_salt2", 8).
//
// One instance (cSingleton<cCloudStore>::mSingleton), created by the splash state after the
// progress has loaded. Main thread only: the database's completions arrive there, and so do this
// store's.
class cCloudStore : public cSingleton<cCloudStore>, public Tesk::cWeakPtrBase
{
public:
    static constexpr int32_t kDigestLength = 32;
    // How long the destructor waits for requests under way.
    static constexpr float kShutdownSeconds = 2.0f;

    // A null database stands for a platform without cloud storage: every request fails at once.
    // Destroying the store finishes the requests under way (at most kShutdownSeconds).
    cCloudStore(const std::string& salt, const std::string& salt2, std::unique_ptr<Tesk::cCloudDatabase> database);
    ~cCloudStore() override;
    cCloudStore(const cCloudStore&) = delete;
    cCloudStore& operator=(const cCloudStore&) = delete;

    // The bytes followed by their digest characters.
    Tesk::cSmartPtr<cCloudSaveData> makeSaveData(const char* name, const uint8_t* bytes, int32_t length) const;
    // The first length - 32 bytes when the last 32 are their digest; null otherwise.
    Tesk::cSmartPtr<cCloudSaveData> verifySaveData(const char* name, const uint8_t* bytes, int32_t length) const;

    // Fetches the named blob. ok is true also when the cloud has no record of it yet, or one that
    // cannot be read or fails its check (no data then; isRecordRejected tells). The completion runs
    // only while `target` lives; `param` is held until then.
    void load(const char* name, tCloudLoadCompletion completion, Tesk::cWeakPtrBase* target,
              Tesk::cSmartPtrBase* param);
    // Stores the bytes with their digest in the named record.
    void save(const char* name, const uint8_t* bytes, int32_t length, tCloudStoreCompletion completion,
              Tesk::cWeakPtrBase* target, Tesk::cSmartPtrBase* param);

    // Whether the last fetch of the name found a record that could not be read or failed its check,
    // and no save has replaced it since.
    bool isRecordRejected(const std::string& name) const { return mRejected.count(name) != 0; }
    Tesk::cCloudDatabase* getDatabase() const { return mDatabase.get(); }

private:
    class cRequest;
    static Tesk::cSmartPtr<cRequest> makeRequest(const char* name, Tesk::cWeakPtrBase* target,
                                                 Tesk::cSmartPtrBase* param);
    std::string digest(const uint8_t* bytes, int32_t length) const;
    void onLoadFetched(int32_t error, const Tesk::sCloudRecord* record, Tesk::cSmartPtrBase* context);
    void onSaveFetched(int32_t error, const Tesk::sCloudRecord* record, Tesk::cSmartPtrBase* context);
    void onSaved(int32_t error, Tesk::cSmartPtrBase* context);

    std::string mSalt;
    std::string mSalt2;
    std::unique_ptr<Tesk::cCloudDatabase> mDatabase;
    std::set<std::string> mRejected;
};
