// The cloud copy of the progress: the start-up fetch, its merge and the uploads.
#include "game/data/cUserData.h"

#include "engine/core/cLogger.h"
#include "game/data/cCloudStore.h"

namespace
{
const char* const kRecordName = "UserData";
}

void cUserData::loadFromCloud()
{
    cCloudStore* store = cSingleton<cCloudStore>::mSingleton;
    if (!mCloudSaveOn || !store)
    {
        Tesk::logMessage(Tesk::kLogInfo, "loadFromCloud failed: cloudsave off or no active network connection");
        mCloudLoadState = eCloudLoadState::Failed;
        return;
    }
    Tesk::logMessage(Tesk::kLogInfo, "loadFromCloud started");
    mCloudLoadState = eCloudLoadState::Fetching;
    store->load(kRecordName, fastdelegate::MakeDelegate(this, &cUserData::onCloudLoadFinished), this, nullptr);
}

void cUserData::onCloudLoadFinished(bool ok, cCloudSaveData* data, Tesk::cSmartPtrBase* param)
{
    (void)param;
    Tesk::logMessage(Tesk::kLogInfo, "onCloudLoadFinished@1 - %d, %d", ok ? 1 : 0, mCloudLoadState);
    // The player cancelled the wait: a late answer changes nothing.
    if (mCloudLoadState == eCloudLoadState::Failed)
        return;
    Tesk::logMessage(Tesk::kLogInfo, "onCloudLoadFinished@2");
    if (!ok)
    {
        mCloudLoadState = eCloudLoadState::Failed;
        return;
    }
    Tesk::logMessage(Tesk::kLogInfo, "onCloudLoadFinished@3");
    mCloudLoadState = eCloudLoadState::Fetched;
    if (!data || data->getLength() <= 0)
        return;
    Tesk::logMessage(Tesk::kLogInfo, "onCloudLoadFinished@4");
    mergeBlob(data->getData(), uint32_t(data->getLength()));
    saveAll();
}

void cUserData::onCloudSaveFinished(bool ok, Tesk::cSmartPtrBase* param)
{
    (void)ok;
    (void)param;
    mUploadRunning = false;
}

void cUserData::startUpload(const std::vector<uint8_t>& blob)
{
    cCloudStore* store = cSingleton<cCloudStore>::mSingleton;
    if (!store || !mCloudSaveOn || mCloudLoadState != eCloudLoadState::Fetched || mUploadRunning)
        return;
    // A cloud copy that failed its check may still be someone's progress: a device with nothing of
    // its own yet does not replace it.
    if (store->isRecordRejected(kRecordName) && isFreshInstall())
        return;
    mUploadRunning = true;
    store->save(kRecordName, blob.data(), int32_t(blob.size()),
                fastdelegate::MakeDelegate(this, &cUserData::onCloudSaveFinished), this, nullptr);
}
