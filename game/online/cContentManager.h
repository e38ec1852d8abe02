#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "game/online/DbRecords.h"
#include "game/online/cContentDbClient.h"
#include "game/online/cContentTaskList.h"

#include <cstdint>
#include <string>
#include <vector>

class cDBXFile;

namespace Tesk
{
class cEventQueue;
}

// The answer of a lookup by link.
struct sResult
{
    std::string id;
    int32_t status = 0; // 0 error, 1 found, 2 not found
};

// Settings the manager reads: the car files' checksum salts and the file host's direct-download
// prefix (scheme, host and a closing slash) that shared links are fetched from.
struct sContentSetup
{
    std::string carDataSalt;
    std::string carDataSalt2;
    std::string directPrefix;

    static sContentSetup fromSettings();
};

// Whether the file-hosting client exists and is signed in.
bool isDropboxLinked();

// The one object through which the game reaches the community of shared cars: publishing (file,
// preview, database record), preview updates, the reward of a source car, ratings and reports, the
// four community lists and the player's own uploads page by page, the lookup by link and the car
// download by link. Answers come through its events and completion delegates, always on the main
// thread. Created at launch after the database and file-hosting clients.
class cContentManager : public cSingleton<cContentManager>, public Tesk::cWeakPtrBase
{
public:
    using tCountEvent = Tesk::cEvent<fastdelegate::FastDelegate1<int32_t>>;
    using tLookupEvent = Tesk::cEvent<fastdelegate::FastDelegate1<Tesk::cEventParam<sResult>*>>;
    using tPlainEvent = Tesk::cEvent<fastdelegate::FastDelegate0<>>;
    // (bytes, length, database id): the file's bytes during the call, or (null, 0, "") on failure.
    using tDownloadDelegate = fastdelegate::FastDelegate3<const uint8_t*, int32_t, const char*>;

    static constexpr int32_t kPageSize = 20;
    static constexpr float kDownloadGuardSeconds = 60.0f;
    static constexpr int kPreviewWidth = 100;
    static constexpr int kPreviewHeight = 80;

    cContentManager();
    explicit cContentManager(const sContentSetup& setup);
    ~cContentManager() override;
    cContentManager(const cContentManager&) = delete;
    cContentManager& operator=(const cContentManager&) = delete;

    // The quotas through the configuration (saveQuotas also saves the application's data).
    void saveQuotas();
    void loadQuotas();
    cContentTaskList& getTaskList() { return mTasks; }
    // The application's central save, run after the quotas are saved.
    void setSaveAllHandler(fastdelegate::FastDelegate0<void> handler) { mTasks.setSaveAllHandler(handler); }
    // The queue the download guard runs on (default: the engine's main event queue).
    void setEventQueue(Tesk::cEventQueue* queue);

    // File-hosting events.
    void onDropboxLogin(int32_t code) {}
    void onDropboxFileChecked(int32_t code);
    void onDropboxLinkChanged(int32_t code);

    // "pexaro_" + the car name: the car's file name.
    static std::string makeDropboxFileName(const char* carName);

    // Writes the car-data file of the player's current car with the thumbnail and uploads it:
    // 2 upload started (the file host's upload event follows), 100 encoding failed.
    int32_t uploadCarData(const uint8_t* rgba, const char* carName, int width, int height);
    // Replaces the preview of a published car (100 x 80 RGBA), within the publish quota.
    bool updatePreview(const char* id, const uint8_t* rgba, tDbCompletion completion,
                       Tesk::cWeakPtrBase* owner = nullptr);
    // Inserts the record of a car whose file was uploaded: its shared link, then the server's
    // time, then the insert. Within the publish quota.
    bool publishCar(const char* carName, const uint8_t* rgba, int32_t chassis, tDbCompletion completion,
                    Tesk::cWeakPtrBase* owner = nullptr);
    // +50 elo to the car a republished car came from.
    void rewardSourceCar(const char* id);
    // One rating, by the car's link or id; the rate-finished event follows.
    bool rateCar(const char* key, int32_t stars, bool byLink);
    // One report (reason bits), within the report quota.
    void reportCar(const char* id, int32_t reasons);
    // A cached id at once, else null and the lookup event later.
    const char* lookupCarByLink(const char* link);

    // One page (20) of a community list; the list's event answers with the whole list's size or -1.
    bool listTopRated(bool force, int32_t offset);
    bool listTopNew(bool force, int32_t offset);
    bool listRecent(bool force, int32_t offset);
    // One page of the search (the text as the player typed it, upper-cased by the caller).
    bool searchCars(const char* text, int32_t offset);
    // One page (file index range) of the player's own uploads; mode 0 and 2 may answer from cache.
    void listOwnUploads(int32_t from, int32_t to, int32_t mode);
    // Every pending database request completes with 105.
    void cancelRequests();

    // The car-data file behind a shared link: the delegate hears once, with the bytes or a failure.
    void downloadCar(const char* link, const char* id, tDownloadDelegate delegate);
    bool isDownloadInProgress() const { return mDownloadInProgress; }

    tCountEvent& getOwnUploadsListedEvent() { return mOwnUploadsListedEvent; }
    tCountEvent& getRecentListedEvent() { return mRecentListedEvent; }
    tCountEvent& getTopRatedListedEvent() { return mTopRatedListedEvent; }
    tCountEvent& getTopNewListedEvent() { return mTopNewListedEvent; }
    tLookupEvent& getLookupEvent() { return mLookupEvent; }
    tPlainEvent& getRateFinishedEvent() { return mRateFinishedEvent; }
    tCountEvent& getSearchListedEvent() { return mSearchListedEvent; }

    std::vector<sContentEntry>& getOwnUploads() { return mOwnUploads; }
    std::vector<sContentEntry>& getRecentList() { return mRecentList; }
    std::vector<sContentEntry>& getTopNewList() { return mTopNewList; }
    std::vector<sContentEntry>& getTopRatedList() { return mTopRatedList; }
    std::vector<sContentEntry>& getSearchResults() { return mSearchResults; }

    bool isOwnUploadsLoaded() const { return mOwnUploadsLoaded; }
    void setOwnUploadsLoaded(bool loaded) { mOwnUploadsLoaded = loaded; }

    const sContentSetup& getSetup() const { return mSetup; }

    int32_t mBrowseMode = 0; // 0 own uploads, 1 community; written by car select, read by the browser

private:
    struct sListKind;
    bool listCommunity(const sListKind& kind, bool force, int32_t offset);
    void onListResult(const sListKind& kind, const sDbResult& result);
    void parseEntries(const sDbResult& result, std::vector<sContentEntry>& list);
    void onOwnUploadsListed(int32_t code);
    void addOwnUpload(const char* name, int32_t chassis, cDBXFile& file);
    void onLinkLookupResult(const sDbResult& result);
    void fireLookup(const std::string& id, int32_t status);
    const char* findIdByLink(const std::string& link) const;
    void onRateDone(const sDbResult& result);
    bool encodePreview(const uint8_t* rgba, std::vector<uint8_t>& jpeg) const;

    void onShortLinkResolved(const std::string& resolved);
    void finishDownload(cDBXFile* file);
    void failDownload();
    void onDownloadTimer(float elapsed);
    void stopDownloadGuard();

    // Download.
    bool mDownloadInProgress = false;
    tDownloadDelegate mDownloadDelegate;
    std::string mDownloadId;
    std::string mDownloadLink;
    float mGuardTotal = 0.0f;
    // Each download's answers carry the generation it started in; a later one ignores them.
    uint32_t mDownloadGeneration = 0;

    tCountEvent mOwnUploadsListedEvent;
    tCountEvent mRecentListedEvent;
    tCountEvent mTopRatedListedEvent;
    tCountEvent mTopNewListedEvent;
    tLookupEvent mLookupEvent;
    tPlainEvent mRateFinishedEvent;
    tCountEvent mSearchListedEvent;

    std::vector<sContentEntry> mOwnUploads;
    std::vector<sContentEntry> mRecentList;
    std::vector<sContentEntry> mTopNewList;
    std::vector<sContentEntry> mTopRatedList;
    std::vector<sContentEntry> mSearchResults;
    bool mOwnUploadsLoaded = false;
    cContentTaskList mTasks;
    sContentSetup mSetup;
    Tesk::cEventQueue* mQueue = nullptr;
};
