/*
 * Carries each fetch or save of a record from the main thread to a worker thread and back.
 * submit() keeps the completion in mPending under a fresh id and queues a job with that id; run()
 * takes jobs in order, lets perform() read or write the record's file, and queues a result. Back
 * on the main thread, deliver() matches the result to its completion by id and calls it. mMutex
 * guards the two queues and mQuit, while mPending stays on the main thread and needs no lock.
 */
#include "engine/platform/net/cCloudDatabase.h"

#include "engine/core/cConfigChunkReader.h"
#include "engine/core/cConfigChunkWriter.h"
#include "engine/core/cLogger.h"
#include "engine/core/cTaskManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Tesk
{

namespace
{

constexpr uint32_t kRecordTag = makeChunkTag("RECD");
constexpr uint32_t kFieldTag = makeChunkTag("FELD");

// The live databases, so a queued delivery never reaches one that is gone. Main thread only.
std::vector<cCloudDatabase*>& liveDatabases()
{
    static std::vector<cCloudDatabase*> databases;
    return databases;
}

// Calls `visit` on each database live now and still live when its turn comes: a completion may
// create or destroy a database.
template <typename Visit> void forEachLiveDatabase(Visit visit)
{
    // Walking a copy keeps the loop's iterators valid when a visit changes the live list. A
    // database created meanwhile is not in the copy and waits for the next pass.
    std::vector<cCloudDatabase*> databases = liveDatabases();
    for (cCloudDatabase* database : databases)
        if (std::find(liveDatabases().begin(), liveDatabases().end(), database) != liveDatabases().end())
            visit(*database);
}

std::string recordKey(const std::string& name)
{
    return name + ".record";
}

} // namespace

cCloudDatabase::cCloudDatabase(const std::string& folder, bool available) : mStorage(folder), mAvailable(available)
{
    checkMainThread("cCloudDatabase");
    liveDatabases().push_back(this);
    // A program killed while it wrote a record leaves the write's temporary file; nothing else would
    // remove it.
    mStorage.removeStaleTemporaries();
    // The worker starts last, when the members are built and the stale files are gone, so the
    // clean-up cannot take the temporary file of a write this worker has begun. An unavailable
    // database gets no thread, and submit() queues nothing for it.
    if (mAvailable)
        mThread = std::thread(&cCloudDatabase::run, this);
}

// Stops the worker before the members it uses go away. A job already being performed finishes
// first, because join waits for it, but jobs still queued are dropped, saves included; a caller
// that needs them written runs finishPending() beforehand.
cCloudDatabase::~cCloudDatabase()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // wait condition and falling asleep, which would leave join waiting forever.
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    auto& live = liveDatabases();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void cCloudDatabase::fetchRecord(const std::string& name, tCloudFetchCompletion completion, cWeakPtrBase* target,
                                 cSmartPtrBase* context)
{
    sJob job;
    job.name = name;
    submit(std::move(job), sPending{completion, {}, target, context});
}

void cCloudDatabase::saveRecord(const sCloudRecord& record, tCloudSaveCompletion completion, cWeakPtrBase* target,
                                cSmartPtrBase* context)
{
    sJob job;
    job.save = true;
    job.name = record.name;
    // The job holds its own copy of the record, so the caller may change or free its own while the
    // worker writes.
    job.record = record;
    submit(std::move(job), sPending{{}, completion, target, context});
}

// Without a cloud the request is logged and discarded, and its completion is not called.
void cCloudDatabase::submit(sJob job, sPending pending)
{
    checkMainThread("cCloudDatabase request");
    if (!mAvailable)
    {
        logMessage(kLogError, "cCloudDatabase: request made while the cloud is unavailable");
        return;
    }
    job.id = mNextId++;
    // The simulated error is fixed when the request is made: the worker does not touch mFailure,
    // and a later setFailure() leaves queued jobs as they were.
    job.failure = mFailure;
    mPending.emplace(job.id, std::move(pending));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    mWake.notify_one();
}

// One job runs at a time, first in first out, so a fetch made after a save of the same name reads
// the file after that save. The lock is released around perform(), which lets the main thread
// queue requests during slow disk work.
void cCloudDatabase::run()
{
    for (;;)
    {
        sJob job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // The condition covers both spurious wake-ups and a job queued before the wait began.
            mWake.wait(lock, [this] { return mQuit || !mJobs.empty(); });
            if (mQuit)
                return;
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        sResult result = perform(job);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mResults.push_back(std::move(result));
        }
        // Two ways lead to delivery: mDone wakes a finishPending() that is blocking the main
        // thread, and the callback serves ordinary frames. When the first has already taken the
        // result, the callback finds the queue empty and returns.
        mDone.notify_all();
        cTaskManager::addMainThreadCallback(fastdelegate::FastDelegate0<void>(&cCloudDatabase::deliverAll));
    }
}

// Runs on the worker and touches just the job and the storage. A simulated failure returns before
// any file is read or written.
cCloudDatabase::sResult cCloudDatabase::perform(const sJob& job) const
{
    sResult result;
    result.id = job.id;
    if (job.failure != eCloudError::None)
    {
        result.error = job.failure;
        return result;
    }
    if (job.save)
    {
        std::vector<uint8_t> bytes = encodeRecord(job.record);
        if (!mStorage.save(recordKey(job.name), bytes.data(), bytes.size()))
            result.error = eCloudError::InternalError;
        return result;
    }
    std::vector<uint8_t> bytes;
    // A load that fails counts as a record that does not exist yet; a file that loads but does not
    // decode is reported as InternalError instead, so callers can tell the two apart.
    if (!mStorage.load(recordKey(job.name), bytes))
    {
        result.error = eCloudError::UnknownItem;
        return result;
    }
    auto record = std::make_unique<sCloudRecord>();
    if (!decodeRecord(bytes.data(), bytes.size(), *record))
    {
        result.error = eCloudError::InternalError;
        return result;
    }
    result.record = std::move(record);
    return result;
}

void cCloudDatabase::finishPending(float seconds)
{
    checkMainThread("cCloudDatabase::finishPending");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
    while (!mPending.empty() && std::chrono::steady_clock::now() < deadline)
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mDone.wait_until(lock, deadline, [this] { return !mResults.empty(); });
        }
        // Called after the lock is released, since deliver() takes the same non-recursive mutex.
        // Requests made by completions land in mPending and keep the loop going until the
        // deadline.
        deliver();
    }
}

// The limit applies to each database in turn: with three of them and 2 seconds, the wait can reach
// about 6 seconds.
void cCloudDatabase::finishAllPending(float seconds)
{
    forEachLiveDatabase([seconds](cCloudDatabase& database) { database.finishPending(seconds); });
}

void cCloudDatabase::deliverAll()
{
    forEachLiveDatabase([](cCloudDatabase& database) { database.deliver(); });
}

void cCloudDatabase::deliver()
{
    for (;;)
    {
        sResult result;
        {
            // Held just long enough to take one result. A completion may make a new request, which
            // locks mMutex again and would deadlock if it were still held.
            std::lock_guard<std::mutex> lock(mMutex);
            if (mResults.empty())
                return;
            result = std::move(mResults.front());
            mResults.pop_front();
        }
        auto found = mPending.find(result.id);
        if (found == mPending.end())
            continue;
        // The entry leaves the map before the call, so a completion that adds requests cannot
        // disturb it and getPendingCount() no longer counts this one.
        sPending pending = std::move(found->second);
        mPending.erase(found);
        if (!pending.target.isValid())
            continue;
        if (!pending.fetched.empty())
            pending.fetched(result.error, result.error == eCloudError::None ? result.record.get() : nullptr,
                            pending.context.get());
        else if (!pending.saved.empty())
            pending.saved(result.error, pending.context.get());
        // The completion may have destroyed this database.
        if (std::find(liveDatabases().begin(), liveDatabases().end(), this) == liveDatabases().end())
            return;
    }
}

// Fields are written in the map's name order, so equal records give equal bytes.
std::vector<uint8_t> cCloudDatabase::encodeRecord(const sCloudRecord& record)
{
    cConfigChunkWriter writer;
    writer.chunkBegin(kRecordTag);
    writer.writeString(record.type.c_str());
    writer.writeString(record.name.c_str());
    writer.chunkEnd();
    for (const auto& [name, bytes] : record.fields)
    {
        writer.chunkBegin(kFieldTag);
        writer.writeString(name.c_str());
        writer.writeU32(uint32_t(bytes.size()));
        writer.writeData(bytes.data(), uint32_t(bytes.size()));
        writer.chunkEnd();
    }
    const uint8_t* data = writer.getData();
    return data ? std::vector<uint8_t>(data, data + writer.getSize()) : std::vector<uint8_t>();
}

// Accepts the chunks in any order and acts on the two known tags. On false the record may be
// partly filled, and perform() discards it.
bool cCloudDatabase::decodeRecord(const uint8_t* bytes, size_t size, sCloudRecord& record)
{
    // The reader takes a 32-bit size; 4294967297 bytes would otherwise be cast to 1.
    if (size > UINT32_MAX)
        return false;
    cConfigChunkReader reader(bytes, uint32_t(size), true);
    uint32_t tag = 0;
    uint32_t chunkSize = 0;
    bool named = false;
    while (reader.chunkBegin(tag, chunkSize))
    {
        // A chunk cut short is a damaged file, not a record with empty fields.
        if (reader.getRemaining() != int(chunkSize))
            return false;
        if (tag == kRecordTag)
        {
            record.type = reader.readString();
            record.name = reader.readString();
            named = true;
        }
        else if (tag == kFieldTag)
        {
            std::string name = reader.readString();
            const uint32_t length = reader.readU32();
            // A field of length 0 is valid and skips the read, so a null pointer with a non-zero
            // length can mean just one thing: the bytes are not there.
            const uint8_t* data = length ? reader.readData(length) : nullptr;
            if (length && !data)
                return false;
            record.fields[name] = std::vector<uint8_t>(data, data + length);
        }
        reader.chunkEnd();
    }
    // An empty file has no chunks, so it fails here too.
    return named && !record.name.empty();
}

} // namespace Tesk
