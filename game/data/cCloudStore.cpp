/*
 * Keeps named blobs in a cloud database, each stored with a salted digest that is checked on the
 * way back. A load fetches the record, verifies its data field and hands the bare blob to the
 * caller's completion; a save signs the bytes at once, fetches the record, replaces its data field
 * and uploads it. A request object travels through the database as the context of each step, so
 * concurrent calls share no state but the set of rejected names. Loads add names to that set, and
 * a verified load or a finished save takes them out. Without an available database both paths
 * complete with failure before they return.
 */
#include "game/data/cCloudStore.h"

#include "engine/core/cLogger.h"
#include "engine/core/cMD5.h"

#include <cstring>

namespace
{
const char* const kRecordType = "CloudSaveData";
const char* const kDataField = "data";
} // namespace

// What one request carries from the call to its completion.
class cCloudStore::cRequest : public Tesk::cSmartPtrBase
{
public:
    std::string name;
    tCloudLoadCompletion loaded;
    tCloudStoreCompletion stored;
    // Held weakly so that a pending request does not keep its receiver alive; once the receiver is
    // gone, its completion is skipped.
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> target;
    Tesk::cSmartPtr<Tesk::cSmartPtrBase> param;
    // Filled by save only; a load leaves it null.
    Tesk::cSmartPtr<cCloudSaveData> saveData;
};

Tesk::cSmartPtr<cCloudStore::cRequest> cCloudStore::makeRequest(const char* name, Tesk::cWeakPtrBase* target,
                                                                Tesk::cSmartPtrBase* param)
{
    Tesk::cSmartPtr<cRequest> request = new cRequest;
    request->name = name ? name : "";
    request->target = target;
    request->param = param;
    return request;
}

cCloudSaveData::cCloudSaveData(const char* name, const uint8_t* bytes, int32_t length)
    : mName(name ? name : ""), mData(size_t(length > 0 ? length : 0))
{
    // Null bytes with a positive length leave a zeroed buffer of that length, which makeSaveData
    // relies on to get room it fills itself.
    if (bytes && length > 0)
        std::memcpy(mData.data(), bytes, size_t(length));
}

cCloudStore::cCloudStore(const std::string& salt, const std::string& salt2,
                         std::unique_ptr<Tesk::cCloudDatabase> database)
    : mSalt(salt), mSalt2(salt2), mDatabase(std::move(database))
{
    mSingleton = this;
}

cCloudStore::~cCloudStore()
{
    // Uploads under way are finished first; then the database, whose undelivered completions point
    // here.
    if (mDatabase)
        mDatabase->finishPending(kShutdownSeconds);
    mDatabase.reset();
    // Cleared only when it still points here, so destroying an older store does not unregister a
    // newer one.
    if (mSingleton == this)
        mSingleton = nullptr;
}

std::string cCloudStore::digest(const uint8_t* bytes, int32_t length) const
{
    // The cast would turn a negative length into a huge one. Both callers rule that out first:
    // makeSaveData resets it to 0 and verifySaveData demands more than 32.
    return Tesk::saltedDigest(mSalt, bytes, size_t(length), mSalt2);
}

Tesk::cSmartPtr<cCloudSaveData> cCloudStore::makeSaveData(const char* name, const uint8_t* bytes, int32_t length) const
{
    // A negative length, or a length without bytes, is stored as an empty blob.
    if (length < 0 || (length > 0 && !bytes))
        length = 0;
    // Allocates blob and digest in one buffer: 100 bytes of blob give 132, with the blob at 0 to
    // 99 and the digest at 100 to 131.
    Tesk::cSmartPtr<cCloudSaveData> data = new cCloudSaveData(name, nullptr, length + kDigestLength);
    if (length > 0)
        std::memcpy(data->getData(), bytes, size_t(length));
    const std::string hex = digest(bytes, length);
    std::memcpy(data->getData() + length, hex.data(), kDigestLength);
    return data;
}

Tesk::cSmartPtr<cCloudSaveData> cCloudStore::verifySaveData(const char* name, const uint8_t* bytes,
                                                            int32_t length) const
{
    // At least one blob byte must precede the digest, so 32 bytes or fewer never verify.
    if (!bytes || length <= kDigestLength)
        return nullptr;
    // The digest sits at the very end: a field of 132 bytes splits into a blob of 100 and 32
    // characters to compare.
    const int32_t blob = length - kDigestLength;
    const std::string hex = digest(bytes, blob);
    if (std::memcmp(hex.data(), bytes + blob, kDigestLength) != 0)
        return nullptr;
    return new cCloudSaveData(name, bytes, blob);
}

void cCloudStore::load(const char* name, tCloudLoadCompletion completion, Tesk::cWeakPtrBase* target,
                       Tesk::cSmartPtrBase* param)
{
    Tesk::cSmartPtr<cRequest> request = makeRequest(name, target, param);
    request->loaded = completion;
    if (!mDatabase || !mDatabase->isAvailable())
    {
        // This completion runs inside the call to load, so a caller must be ready for it before
        // load returns.
        if (request->target.isValid() && !completion.empty())
            completion(false, nullptr, param);
        return;
    }
    mDatabase->fetchRecord(request->name, fastdelegate::MakeDelegate(this, &cCloudStore::onLoadFetched), this,
                           request.get());
}

void cCloudStore::onLoadFetched(int32_t error, const Tesk::sCloudRecord* record, Tesk::cSmartPtrBase* context)
{
    auto* request = static_cast<cRequest*>(context);
    // A record that does not exist yet is no failure: there is simply nothing to merge. One that
    // cannot be read (cut short) is like one that fails its check: nothing to merge either, and the
    // next save replaces it, or no device would ever back up again.
    const bool unreadable = error == Tesk::eCloudError::InternalError;
    const bool ok = error == Tesk::eCloudError::None || error == Tesk::eCloudError::UnknownItem || unreadable;
    if (unreadable)
    {
        mRejected.insert(request->name);
        Tesk::logMessage(Tesk::kLogWarning, "Cloud record %s cannot be read; it is kept until a save",
                         request->name.c_str());
    }
    Tesk::cSmartPtr<cCloudSaveData> data;
    if (record)
    {
        auto field = record->fields.find(kDataField);
        if (field != record->fields.end())
        {
            const std::vector<uint8_t>& bytes = field->second;
            // A field too large for the 32-bit length is not checked at all; data stays null and
            // the name counts as rejected.
            if (bytes.size() <= size_t(INT32_MAX))
                data = verifySaveData(request->name.c_str(), bytes.data(), int32_t(bytes.size()));
            if (data)
                mRejected.erase(request->name);
            else
            {
                mRejected.insert(request->name);
                Tesk::logMessage(Tesk::kLogWarning, "Cloud record %s failed its check; it is kept until a save",
                                 request->name.c_str());
            }
        }
    }
    // The local pointer releases the blob when this method returns, so a completion that wants to
    // keep it must copy it or take its own reference.
    if (request->target.isValid() && !request->loaded.empty())
        request->loaded(ok, data.get(), request->param.get());
}

void cCloudStore::save(const char* name, const uint8_t* bytes, int32_t length, tCloudStoreCompletion completion,
                       Tesk::cWeakPtrBase* target, Tesk::cSmartPtrBase* param)
{
    Tesk::cSmartPtr<cRequest> request = makeRequest(name, target, param);
    request->stored = completion;
    if (!mDatabase || !mDatabase->isAvailable())
    {
        if (request->target.isValid() && !completion.empty())
            completion(false, param);
        return;
    }
    // Signed copy made now: the caller may change or free its bytes while the fetch is under way,
    // and the upload still holds what was passed in.
    request->saveData = makeSaveData(request->name.c_str(), bytes, length);
    mDatabase->fetchRecord(request->name, fastdelegate::MakeDelegate(this, &cCloudStore::onSaveFetched), this,
                           request.get());
}

void cCloudStore::onSaveFetched(int32_t error, const Tesk::sCloudRecord* record, Tesk::cSmartPtrBase* context)
{
    auto* request = static_cast<cRequest*>(context);
    Tesk::sCloudRecord updated;
    // Starting from the fetched record keeps its other fields. After any fetch error, a missing
    // record included, a new record is built from type and name instead.
    if (error == Tesk::eCloudError::None && record)
        updated = *record;
    else
    {
        updated.type = kRecordType;
        updated.name = request->name;
    }
    const cCloudSaveData& data = *request->saveData;
    // Indexing creates the field when the record lacks it, so new and fetched records take the
    // same path.
    updated.fields[kDataField].assign(data.getData(), data.getData() + data.getLength());
    mDatabase->saveRecord(updated, fastdelegate::MakeDelegate(this, &cCloudStore::onSaved), this, request);
}

void cCloudStore::onSaved(int32_t error, Tesk::cSmartPtrBase* context)
{
    auto* request = static_cast<cRequest*>(context);
    const bool ok = error == Tesk::eCloudError::None;
    // A failed upload leaves the mark in place, because the rejected copy may still be in the
    // cloud.
    if (ok)
        mRejected.erase(request->name);
    if (request->target.isValid() && !request->stored.empty())
        request->stored(ok, request->param.get());
}
