/*
 * Publishes, lists, rates, reports and downloads community cars by joining two services: the
 * Dropbox client for the car files and the database client for their records. Requests answer
 * through callbacks, which fill the lists and fire an event or call the caller's delegate. mTasks
 * meters part of the work: publishing a record, changing a preview and reporting are refused when
 * it declines, while listing and searching are put off by a start delay. One download runs at a
 * time, watched by a guard timer and a generation counter that makes late answers harmless to its
 * successor.
 */
#include "game/online/cContentManager.h"

#include "engine/core/cConfig.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cEventQueue.h"
#include "engine/core/cSettings.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cUserData.h"
#include "game/online/CarDataFile.h"
#include "game/online/PreviewJpeg.h"
#include "game/online/cDropboxClient.h"

#include <algorithm>

namespace
{

// Used both to name uploads and to list them, so the two must agree or the user's own files would
// not be found.
const char* const kFilePrefix = "pexaro_";

// Wraps a completion so that it is skipped once its owner has died. The wrapper can be copied
// through several asynchronous steps, which publishCar() needs: there the requests themselves are
// owned by the manager, not by the caller's object.
std::function<void(const sDbResult&)> guarded(tDbCompletion completion, Tesk::cWeakPtrBase* owner)
{
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> weak(owner);
    const bool hasOwner = owner != nullptr;
    return [completion, weak, hasOwner](const sDbResult& result) {
        if (!completion.empty() && (!hasOwner || weak.isValid()))
            completion(result);
    };
}

// Gives a step that failed before any database request existed the same result form as a request
// that failed.
sDbResult failedResult(int32_t code)
{
    sDbResult result;
    result.failed = 1;
    result.code = code;
    return result;
}

// May return null. Callbacks ask again instead of keeping the pointer, because the client can
// change between two steps.
cContentDbClient* database()
{
    return cSingleton<cContentDbClient>::mSingleton;
}

cDropboxClient* dropbox()
{
    return cSingleton<cDropboxClient>::mSingleton;
}

// A link as typed: printable characters only, nothing that would end a URL or start another line.
bool isPlainLink(const std::string& link)
{
    // Accepts 1 to 2047 characters from '!' to '~'. Bytes of 0x80 and above fail in either case:
    // as negative values where char is signed, as values over 0x7E where it is not.
    return !link.empty() && link.size() < 2048 &&
           std::all_of(link.begin(), link.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

} // namespace

// One of the three community lists.
struct cContentManager::sListKind
{
    // The task under which mTasks meters this list.
    int32_t quota;
    const char* ns;
    const char* order;
    // Pointers to members let listCommunity() and onListResult() serve all three lists with the
    // same code.
    std::vector<sContentEntry> cContentManager::*list;
    tCountEvent cContentManager::*event;
};

sContentSetup sContentSetup::fromSettings()
{
    sContentSetup setup;
    const sCarDataSalts salts = sCarDataSalts::fromSettings();
    setup.carDataSalt = salts.first;
    setup.carDataSalt2 = salts.second;
    if (Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton)
        setup.directPrefix = settings->getString("dropbox_direct_prefix");
    return setup;
}

bool isDropboxLinked()
{
    cDropboxClient* client = dropbox();
    return client && client->isLinked();
}

cContentManager::cContentManager() : cContentManager(sContentSetup::fromSettings()) {}

cContentManager::cContentManager(const sContentSetup& setup) : mSetup(setup)
{
    cSingleton<cContentManager>::mSingleton = this;
    if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
        mQueue = &engine->getMainQueue();
    // The listeners are added only here, so the Dropbox client has to exist before the manager is
    // constructed.
    if (cDropboxClient* client = dropbox())
    {
        client->getLoginEvent().addListener(fastdelegate::MakeDelegate(this, &cContentManager::onDropboxLogin), this);
        client->getFileCheckedEvent().addListener(
            fastdelegate::MakeDelegate(this, &cContentManager::onDropboxFileChecked), this);
        client->getLinkChangedEvent().addListener(
            fastdelegate::MakeDelegate(this, &cContentManager::onDropboxLinkChanged), this);
    }
}

cContentManager::~cContentManager()
{
    // The queue's timer delegate points to this object and has to go before the object does.
    stopDownloadGuard();
    saveQuotas();
    if (cSingleton<cContentManager>::mSingleton == this)
        cSingleton<cContentManager>::mSingleton = nullptr;
}

void cContentManager::setEventQueue(Tesk::cEventQueue* queue)
{
    // Done while mQueue is still the old queue; afterwards the timer could no longer be removed
    // from it.
    stopDownloadGuard();
    mQueue = queue;
}

void cContentManager::saveQuotas()
{
    mTasks.saveAll();
}

void cContentManager::loadQuotas()
{
    mTasks.loadAll();
}

void cContentManager::onDropboxFileChecked(int32_t code)
{
    // Only marks the cached uploads as stale; the next listOwnUploads() fetches them again. Other
    // codes leave the cache in use.
    if (code == eDropboxEvent::Success)
        mOwnUploadsLoaded = false;
}

void cContentManager::onDropboxLinkChanged(int32_t code)
{
    if (code == eDropboxEvent::Success)
        mOwnUploadsLoaded = false;
}

std::string cContentManager::makeDropboxFileName(const char* carName)
{
    // "Rocket" becomes "pexaro_Rocket"; a null name leaves the bare prefix.
    return std::string(kFilePrefix) + (carName ? carName : "");
}

bool cContentManager::encodePreview(const uint8_t* rgba, std::vector<uint8_t>& jpeg) const
{
    return encodePreviewJpeg(rgba, kPreviewWidth, kPreviewHeight, kMaxPreviewBytes, jpeg);
}

// ---- publishing ----

int32_t cContentManager::uploadCarData(const uint8_t* rgba, const char* carName, int width, int height)
{
    std::vector<uint8_t> jpeg;
    cUserData* progress = cSingleton<cUserData>::mSingleton;
    cDropboxClient* client = dropbox();
    // The JPEG may be as large as the raw RGBA pixels: 256 x 128 allows 131072 bytes. A missing
    // client, missing progress, an empty size or a failed encoding returns 100.
    if (!progress || !client || width <= 0 || height <= 0 ||
        !encodePreviewJpeg(rgba, width, height, uint32_t(width) * uint32_t(height) * 4, jpeg))
        return 100;
    const int32_t car = progress->getCurrentCar();
    Tesk::cConfigChunkWriter body;
    progress->writeCarBody(body, car);
    const std::vector<uint8_t> file = writeCarDataFile(
        jpeg.data(), uint32_t(jpeg.size()), carName, client->getAccountName(), uint32_t(progress->getCarVehicle(car)),
        body.getData(), body.getData() ? body.getSize() : 0, sCarDataSalts{mSetup.carDataSalt, mSetup.carDataSalt2});
    // The 2 returned below says only that the upload was handed on, not that it succeeded.
    client->uploadFile(makeDropboxFileName(carName).c_str(), file.data(), int32_t(file.size()));
    return 2;
}

// The checks run from left to right: the quota is asked only for a usable id, and the encoding
// comes last. The comparison with 1 is needed because a refused request returns 100, which would
// also count as true.
bool cContentManager::updatePreview(const char* id, const uint8_t* rgba, tDbCompletion completion,
                                    Tesk::cWeakPtrBase* owner)
{
    cContentDbClient* db = database();
    std::vector<uint8_t> jpeg;
    const cBsonDoc selector = makeIdSelector(id ? id : "");
    // An id that is no ObjectId would select no car, or with an empty selector any car.
    if (!db || bson_empty(selector.get()) || !mTasks.tryConsume(eContentTask::Publish, 0) || !encodePreview(rgba, jpeg))
        return false;
    const cBsonDoc update = makePreviewUpdate(jpeg.data(), uint32_t(jpeg.size()));
    return db->update(selector.get(), update.get(), kUpdateOneFlags, kCarsNs, guarded(completion, owner)) == 1;
}

// Publishes in three chained steps: get the shared link of the file, ask the database server for
// the time, insert the record. True means only that the chain has begun; later failures arrive
// through the completion.
bool cContentManager::publishCar(const char* carName, const uint8_t* rgba, int32_t chassis, tDbCompletion completion,
                                 Tesk::cWeakPtrBase* owner)
{
    cDropboxClient* client = dropbox();
    std::vector<uint8_t> jpeg;
    if (!client || !database() || !mTasks.tryConsume(eContentTask::Publish, 0) || !encodePreview(rgba, jpeg))
        return false;
    // The name and the JPEG are copied into the callbacks, so the caller's buffers need not
    // outlive this call. The file name is built as in uploadCarData(), so that both refer to the
    // same file.
    const std::string name = carName ? carName : "";
    std::function<void(const sDbResult&)> done = guarded(completion, owner);
    client->getSharedLink(
        makeDropboxFileName(name.c_str()).c_str(), this, [this, name, jpeg, chassis, done](const std::string& link) {
            cContentDbClient* db = database();
            if (link.empty() || !db)
            {
                done(failedResult(eDbResultCode::ConnectFailed));
                return;
            }
            const int32_t started = db->getServerTime(
                [this, name, jpeg, chassis, done, link](int64_t serverTime) {
                    cContentDbClient* inserting = database();
                    const std::string author = dropbox() ? dropbox()->getAccountName() : "";
                    const cBsonDoc record =
                        makeCarRecord(name, jpeg.data(), uint32_t(jpeg.size()), author, link, chassis, serverTime);
                    // An insert that started reports through `done` itself; only one that did not
                    // start is reported here, so the caller is not told twice.
                    if (!inserting || inserting->insert(record.get(), kCarsNs, done, this) != 1)
                        done(failedResult(eDbResultCode::InsertFailed));
                },
                this);
            if (started != 1)
                done(failedResult(eDbResultCode::ConnectFailed));
        });
    return true;
}

void cContentManager::rewardSourceCar(const char* id)
{
    cContentDbClient* db = database();
    const cBsonDoc selector = makeIdSelector(id ? id : "");
    // An id that gives an empty selector must stop here, since an empty selector matches any car.
    if (!db || bson_empty(selector.get()))
        return;
    const cBsonDoc update = makeEloReward();
    // Sent without a completion: nobody is told whether the reward was stored.
    db->update(selector.get(), update.get(), kUpdateOneFlags, kCarsNs, {});
}

// ---- rating and reporting ----

bool cContentManager::rateCar(const char* key, int32_t stars, bool byLink)
{
    cContentDbClient* db = database();
    if (!db || !key || !*key)
        return false;
    // The key is a shared link or a database id, depending on byLink.
    const cBsonDoc selector = byLink ? makeLinkSelector(key) : makeIdSelector(key);
    if (bson_empty(selector.get()))
        return false;
    const cBsonDoc update = makeRatingUpdate(stars);
    // True means the rating was sent. Only then does mRateFinishedEvent follow, from onRateDone().
    return db->update(
               selector.get(), update.get(), kUpdateOneFlags, kCarsNs,
               [this](const sDbResult& result) { onRateDone(result); }, this) == 1;
}

// Only a success marks the car as rated and saves, but the event fires after a failure too, so
// that a waiting listener is released.
void cContentManager::onRateDone(const sDbResult& result)
{
    if (result.failed == 0)
    {
        if (cUserData* progress = cSingleton<cUserData>::mSingleton)
        {
            progress->setCarRated(progress->getCurrentCar());
            progress->save(false);
            if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
                config->save();
        }
    }
    mRateFinishedEvent.fire();
}

void cContentManager::reportCar(const char* id, int32_t reasons)
{
    cContentDbClient* db = database();
    const std::string carId = id ? id : "";
    // The id is parsed only to validate it. The quota is asked last, so a malformed or empty
    // report does not reach it.
    bson_oid_t oid;
    if (!db || carId.empty() || reasons == 0 || !objectIdFromHex(carId, oid) ||
        !mTasks.tryConsume(eContentTask::Report, 0))
        return;
    // The record carries the server's time, so the insert has to wait for that answer. The
    // callback captures values only and uses nothing of the manager.
    db->getServerTime(
        [carId, reasons](int64_t serverTime) {
            if (cContentDbClient* inserting = database())
            {
                const cBsonDoc record = makeReportRecord(reasons, serverTime, carId);
                inserting->insert(record.get(), kReportsNs, {});
            }
        },
        this);
}

// ---- lists ----

bool cContentManager::listTopRated(bool force, int32_t offset)
{
    // Static because the request's completion keeps a pointer to it long after this call has
    // returned.
    static const sListKind kind = {eContentTask::TopRated, kTopRatedNs, "elo", &cContentManager::mTopRatedList,
                                   &cContentManager::mTopRatedListedEvent};
    return listCommunity(kind, force, offset);
}

bool cContentManager::listTopNew(bool force, int32_t offset)
{
    static const sListKind kind = {eContentTask::TopNew, kTopNewNs, "elo", &cContentManager::mTopNewList,
                                   &cContentManager::mTopNewListedEvent};
    return listCommunity(kind, force, offset);
}

bool cContentManager::listRecent(bool force, int32_t offset)
{
    // Ordered by publishDate, where the other two lists use elo.
    static const sListKind kind = {eContentTask::Recent, kRecentNs, "publishDate", &cContentManager::mRecentList,
                                   &cContentManager::mRecentListedEvent};
    return listCommunity(kind, force, offset);
}

// Answers from memory when it can, otherwise fetches one page. A later page counts as present when
// the list reaches past its offset: with 45 entries, offset 20 fires 45 at once, while with
// exactly 20 entries it is fetched. The first page is reused until mTasks asks for a refresh.
// `force` skips both shortcuts.
bool cContentManager::listCommunity(const sListKind& kind, bool force, int32_t offset)
{
    std::vector<sContentEntry>& list = this->*kind.list;
    tCountEvent& event = this->*kind.event;
    if (offset != 0)
    {
        if (!force && int32_t(list.size()) > offset)
        {
            event.fire(int32_t(list.size()));
            return true;
        }
    }
    else if (!mTasks.needsRefresh(kind.quota) && !force)
    {
        event.fire(int32_t(list.size()));
        return true;
    }
    // A list over its quota is not refused: the worker waits out the delay before it connects.
    const int32_t delay = mTasks.tryConsume(kind.quota, offset) ? 0 : mTasks.getDelay(kind.quota);
    // Only the first page empties the list; later pages are appended to what is there.
    if (offset == 0)
        list.clear();
    cContentDbClient* db = database();
    if (!db)
        return false;
    const cBsonDoc query = makeListQuery(kind.order);
    const sListKind* which = &kind;
    // The offset becomes the number of records to skip, and the page size the limit.
    return db->find(
               query.get(), kind.ns, [this, which](const sDbResult& result) { onListResult(*which, result); }, nullptr,
               kPageSize, offset, delay, this) == 1;
}

// Reports the length of the whole list, earlier pages included, or -1 on failure, which leaves the
// entries already loaded in place.
void cContentManager::onListResult(const sListKind& kind, const sDbResult& result)
{
    std::vector<sContentEntry>& list = this->*kind.list;
    tCountEvent& event = this->*kind.event;
    if (result.failed != 0)
    {
        event.fire(-1);
        return;
    }
    parseEntries(result, list);
    event.fire(int32_t(list.size()));
}

// Works like the community lists but without a shortcut from memory, so each call sends a query
// while a database client exists. Offset 0 starts a new result list, any other offset adds to it.
bool cContentManager::searchCars(const char* text, int32_t offset)
{
    const int32_t delay = mTasks.tryConsume(eContentTask::Search, 0) ? 0 : mTasks.getDelay(eContentTask::Search);
    if (offset == 0)
        mSearchResults.clear();
    cContentDbClient* db = database();
    if (!db)
        return false;
    const cBsonDoc query = makeSearchQuery(text ? text : "");
    return db->find(
               query.get(), kCarsNs,
               [this](const sDbResult& result) {
                   if (result.failed != 0)
                   {
                       mSearchListedEvent.fire(-1);
                       return;
                   }
                   parseEntries(result, mSearchResults);
                   mSearchListedEvent.fire(int32_t(mSearchResults.size()));
               },
               nullptr, kPageSize, offset, delay, this) == 1;
}

// Appends in the order the server returned and does not clear, which is what lets pages build up.
void cContentManager::parseEntries(const sDbResult& result, std::vector<sContentEntry>& list)
{
    for (const cBsonDoc& document : result.documents)
        list.push_back(parseContentEntry(document.get()));
}

// ---- own uploads ----

void cContentManager::listOwnUploads(int32_t from, int32_t to, int32_t mode)
{
    // With the cache loaded, mode 0 is answered from it for any range, and mode 2 only when the
    // range starts at 0; mode 2 from 10 asks Dropbox again.
    if (mOwnUploadsLoaded && (mode == 0 || (mode == 2 && from == 0)))
    {
        mOwnUploadsListedEvent.fire(int32_t(mOwnUploads.size()));
        return;
    }
    if (from == 0 && !mOwnUploadsLoaded)
        mOwnUploads.clear();
    cDropboxClient* client = dropbox();
    if (!client)
    {
        mOwnUploadsListedEvent.fire(-1);
        return;
    }
    // Added for this one listing and taken off again by the handler. It has to be in place before
    // listFiles(), or an immediate answer would be missed.
    client->getFolderListedEvent().addListener(fastdelegate::MakeDelegate(this, &cContentManager::onOwnUploadsListed),
                                               this);
    client->listFiles(kFilePrefix, from, to);
}

void cContentManager::onOwnUploadsListed(int32_t code)
{
    cDropboxClient* client = dropbox();
    if (!client)
        return;
    client->getFolderListedEvent().removeListener(
        fastdelegate::MakeDelegate(this, &cContentManager::onOwnUploadsListed));
    // A reference to the client's own list, so both paths clear it to let the files go.
    std::vector<Tesk::cSmartPtr<cDBXFile>>& files = client->getHandedOverFiles();
    if (code == eDropboxEvent::Success)
    {
        for (Tesk::cSmartPtr<cDBXFile>& file : files)
        {
            // Missing, empty and dropped files are passed over, without failing the listing.
            if (!file || file->getLength() <= 0)
                continue;
            const sCarDataPreview preview = readCarDataPreview(file->getData(), uint32_t(file->getLength()));
            if (!preview.dropped)
                addOwnUpload(preview.name.c_str(), preview.chassis, *file);
        }
        mOwnUploadsLoaded = true;
        // Read before the list is cleared, or the event would report 0.
        const int32_t count = int32_t(files.size());
        files.clear();
        mOwnUploadsListedEvent.fire(count);
        return;
    }
    files.clear();
    mOwnUploadsListedEvent.fire(-1);
}

void cContentManager::addOwnUpload(const char* name, int32_t chassis, cDBXFile& file)
{
    cDropboxClient* client = dropbox();
    // No database record is involved: name and chassis come from the file's preview, the rest from
    // the file and the linked account, and what neither can supply is 0 or empty.
    mOwnUploads.emplace_back(name, client ? client->getAccountName() : "", file.getData(), chassis, 0,
                             file.getServerModified(), file.getName().c_str(), 0.0f, "", file.getLength());
}

// ---- lookup by link ----

const char* cContentManager::findIdByLink(const std::string& link) const
{
    // The first entry with this link decides, even if it has no id. The returned pointer belongs
    // to that entry and is valid only until its list changes.
    for (const std::vector<sContentEntry>* list : {&mRecentList, &mTopRatedList, &mTopNewList})
        for (const sContentEntry& entry : *list)
            if (entry.link == link)
                return entry.id.empty() ? nullptr : entry.id.c_str();
    return nullptr;
}

// Answers in one of two ways. A link found in the loaded lists returns its id directly and fires
// no event; otherwise the return is null and the lookup event carries the answer: 0 for failure, 1
// for found, 2 for unknown. With an empty link or no started request the event fires before this
// returns.
const char* cContentManager::lookupCarByLink(const char* link)
{
    const std::string text = link ? link : "";
    if (text.empty())
    {
        fireLookup("", 0);
        return nullptr;
    }
    if (const char* id = findIdByLink(text))
        return id;
    cContentDbClient* db = database();
    const cBsonDoc query = makeLinkLookupQuery(text);
    const cBsonDoc fields = makeIdOnlyFields();
    // One match is enough and only its id is wanted, hence the limit of 1 and the id-only fields.
    if (!db || db->find(
                   query.get(), kCarsNs, [this](const sDbResult& result) { onLinkLookupResult(result); }, fields.get(),
                   1, 0, 0, this) != 1)
        fireLookup("", 0);
    return nullptr;
}

void cContentManager::onLinkLookupResult(const sDbResult& result)
{
    if (result.failed != 0)
    {
        fireLookup("", 0);
        return;
    }
    for (const cBsonDoc& document : result.documents)
    {
        const std::string id = documentId(document.get());
        if (!id.empty())
        {
            fireLookup(id, 1);
            return;
        }
    }
    // The query itself worked, so this is "no such car" and not the 0 of a failure.
    fireLookup("", 2);
}

void cContentManager::fireLookup(const std::string& id, int32_t status)
{
    // The smart pointer holds the parameter while the listeners run and lets go of it afterwards.
    Tesk::cSmartPtr<Tesk::cEventParam<sResult>> param = new Tesk::cEventParam<sResult>(sResult{id, status});
    mLookupEvent.fire(param.get());
}

void cContentManager::cancelRequests()
{
    // Reaches every live database request, including those the manager did not start, as the live
    // list is global.
    cancelAllDbRequests();
}

// ---- download by link ----

void cContentManager::downloadCar(const char* link, const char* id, tDownloadDelegate delegate)
{
    // Only the new caller is turned away; the running download and its delegate stay untouched.
    if (mDownloadInProgress)
    {
        if (!delegate.empty())
            delegate(nullptr, 0, "");
        return;
    }
    mDownloadInProgress = true;
    // Each answer carries the number of its download. If download 1 fails, the counter goes to 2
    // and the next download gets 3, so a late answer for 1 matches nothing and is ignored.
    const uint32_t generation = ++mDownloadGeneration;
    // Any earlier timer is removed first, so that elapsed time is not added twice.
    stopDownloadGuard();
    mGuardTotal = 0.0f;
    if (mQueue)
        mQueue->addEvent(fastdelegate::MakeDelegate(this, &cContentManager::onDownloadTimer), this, 0, 0.0f);
    mDownloadLink = link ? link : "";
    mDownloadDelegate = delegate;
    cDropboxClient* client = dropbox();
    const size_t com = mDownloadLink.find(".com/");
    if (!client || !isPlainLink(mDownloadLink))
        failDownload();
    else if (com != std::string::npos)
    {
        mDownloadId = id ? id : "";
        // ".com/" has five characters, so com + 5 is the first one after the slash: found at 15,
        // the path starts at 20. The path is put behind the direct-download prefix.
        const std::string url = mSetup.directPrefix + mDownloadLink.substr(com + 5);
        client->downloadUrl(url.c_str(), this, [this, generation](cDBXFile* file) {
            if (generation == mDownloadGeneration && mDownloadInProgress)
                finishDownload(file);
        });
    }
    else if (mDownloadLink.find(".tt") != std::string::npos)
    {
        // A short link is first resolved to its target, which then goes through downloadCar()
        // again.
        client->resolveLink(mDownloadLink.c_str(), this, [this, generation](const std::string& resolved) {
            if (generation == mDownloadGeneration && mDownloadInProgress)
                onShortLinkResolved(resolved);
        });
    }
    else
        failDownload();
}

void cContentManager::onShortLinkResolved(const std::string& resolved)
{
    // A target that is again a short link ends the download, which rules out an endless chain of
    // resolving.
    if (resolved.find(".tt") != std::string::npos)
    {
        failDownload();
        return;
    }
    // The id is not carried over: such a download is counted by its link.
    mDownloadInProgress = false;
    // The in-progress flag had to be cleared first, or this call would take the busy path. It
    // starts over with a new generation and a fresh guard time.
    downloadCar(resolved.c_str(), nullptr, mDownloadDelegate);
}

void cContentManager::finishDownload(cDBXFile* file)
{
    stopDownloadGuard();
    if (!file || file->getLength() <= 0)
    {
        failDownload();
        return;
    }
    // Holds the file while the delegate works on its data.
    Tesk::cSmartPtr<cDBXFile> keep = file;
    const std::string id = mDownloadId;
    const std::string link = mDownloadLink;
    // The download still counts as in progress here, so downloadCar() called from inside the
    // delegate is refused.
    if (!mDownloadDelegate.empty())
        mDownloadDelegate(file->getData(), file->getLength(), id.c_str());
    if (!link.empty())
    {
        if (cContentDbClient* db = database())
        {
            // Without an id, as after a short link, the record is found by its link.
            const cBsonDoc selector = id.empty() ? makeLinkSelector(link) : makeIdSelector(id);
            const cBsonDoc update = makeDownloadUpdate();
            if (!bson_empty(selector.get()))
                db->update(selector.get(), update.get(), kUpdateOneFlags, kCarsNs, {});
        }
    }
    mDownloadId.clear();
    mDownloadLink.clear();
    mGuardTotal = 0.0f;
    mDownloadInProgress = false;
    // A second answer for this download no longer matches and is dropped.
    ++mDownloadGeneration;
}

// Resets everything before it calls the delegate, so unlike after a success the delegate may start
// another download at once. Null data with length 0 tells it of the failure.
void cContentManager::failDownload()
{
    stopDownloadGuard();
    mDownloadInProgress = false;
    mDownloadId.clear();
    mDownloadLink.clear();
    ++mDownloadGeneration;
    if (!mDownloadDelegate.empty())
        mDownloadDelegate(nullptr, 0, "");
}

void cContentManager::onDownloadTimer(float elapsed)
{
    // Adds up the frame times; the download fails once the sum exceeds kDownloadGuardSeconds.
    mGuardTotal += elapsed;
    if (mGuardTotal <= kDownloadGuardSeconds)
        return;
    mGuardTotal = 0.0f;
    // The caller is told, and the late answer, whenever it comes, is ignored.
    if (mDownloadInProgress)
        failDownload();
    else
        stopDownloadGuard();
}

void cContentManager::stopDownloadGuard()
{
    // Callers do not check whether a timer is queued. The delegate has to be built from the same
    // object and method as in downloadCar() to match it.
    if (mQueue)
        mQueue->removeEvent(fastdelegate::MakeDelegate(this, &cContentManager::onDownloadTimer));
}
