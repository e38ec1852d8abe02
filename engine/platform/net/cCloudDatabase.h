#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"
#include "engine/core/cUserStorage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tesk
{

// One record of the player's private cloud database: its type, its name (the key) and its fields of
// bytes.
struct sCloudRecord
{
    std::string type;
    std::string name;
    std::map<std::string, std::vector<uint8_t>> fields;
};

// Error codes of cloud requests, as the platform's cloud database numbers them.
struct eCloudError
{
    enum Enum : int32_t
    {
        None = 0,
        InternalError = 1, // the stored record cannot be read or written
        NetworkUnavailable = 3,
        UnknownItem = 11, // no record of that name yet
    };
};

// Completions, called on the main thread: the error code, the record (fetch only; null unless the
// error is None) and the caller's context object.
using tCloudFetchCompletion = fastdelegate::FastDelegate3<int32_t, const sCloudRecord*, cSmartPtrBase*>;
using tCloudSaveCompletion = fastdelegate::FastDelegate2<int32_t, cSmartPtrBase*>;

// The platform's private cloud record database. This platform has none, so a local stand-in plays
// it: a per-user folder holds one file per record ("<name>.record", tagged chunks: "RECD" with the
// type and name, then one "FELD" per field with its name and bytes), written atomically. Requests
// run on a worker thread of their own, like network requests, and their completions are handed to
// the main thread through the task manager's main-thread callbacks, in the order the requests were
// made. In the "unavailable" mode the platform has no cloud at all: isAvailable is false and
// callers must not make requests (they answer failure themselves).
//
// Main thread only, apart from the worker. Destroying the database drops the completions that have
// not run yet (their targets and contexts are released on the main thread).
class cCloudDatabase
{
public:
    // Removes the temporary files of writes that never finished from the folder.
    cCloudDatabase(const std::string& folder, bool available);
    ~cCloudDatabase();
    cCloudDatabase(const cCloudDatabase&) = delete;
    cCloudDatabase& operator=(const cCloudDatabase&) = delete;

    bool isAvailable() const { return mAvailable; }
    const std::string& getFolder() const { return mStorage.getFolder(); }

    // Fetches the record of that name: UnknownItem when there is none. The completion runs only
    // while `target` lives; `context` (may be null) is held until then.
    void fetchRecord(const std::string& name, tCloudFetchCompletion completion, cWeakPtrBase* target,
                     cSmartPtrBase* context);
    // Stores the record under its name, replacing any earlier one.
    void saveRecord(const sCloudRecord& record, tCloudSaveCompletion completion, cWeakPtrBase* target,
                    cSmartPtrBase* context);

    // Runs the requests made so far, and those their completions make, to their end on the calling
    // (main) thread, for at most `seconds`: an upload started just before the program ends still
    // reaches the cloud.
    void finishPending(float seconds);
    // finishPending for every database. A run that must repeat itself calls it at each frame's
    // start, so every answer arrives in the frame after its request however busy the worker was.
    static void finishAllPending(float seconds);

    // While not None, every new request fails with this error, as when the network is down.
    void setFailure(int32_t error) { mFailure = error; }
    // Requests whose completion has not run yet.
    int getPendingCount() const { return int(mPending.size()); }

    // The record file format, for the worker and for tests.
    static std::vector<uint8_t> encodeRecord(const sCloudRecord& record);
    static bool decodeRecord(const uint8_t* bytes, size_t size, sCloudRecord& record);

private:
    struct sJob
    {
        uint32_t id = 0;
        bool save = false;
        int32_t failure = eCloudError::None;
        std::string name;
        sCloudRecord record;
    };
    struct sResult
    {
        uint32_t id = 0;
        int32_t error = eCloudError::None;
        std::unique_ptr<sCloudRecord> record;
    };
    struct sPending
    {
        tCloudFetchCompletion fetched;
        tCloudSaveCompletion saved;
        cWeakPtr<cWeakPtrBase> target;
        cSmartPtr<cSmartPtrBase> context;
    };

    void submit(sJob job, sPending pending);
    void run();
    sResult perform(const sJob& job) const;
    void deliver();
    static void deliverAll();

    cUserStorage mStorage;
    bool mAvailable;
    int32_t mFailure = eCloudError::None;
    uint32_t mNextId = 1;
    std::map<uint32_t, sPending> mPending; // main thread

    std::mutex mMutex; // guards the two queues and mQuit
    std::condition_variable mWake;
    std::condition_variable mDone; // a result was queued
    std::deque<sJob> mJobs;
    std::deque<sResult> mResults;
    bool mQuit = false;
    std::thread mThread;
};

} // namespace Tesk
