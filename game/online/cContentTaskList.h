#pragma once

#include "engine/core/FastDelegate.h"

#include <cstdint>
#include <memory>
#include <vector>

// Request quotas of the community database: what one player may send. Publishing (and preview
// updates) and reports are refused after a burst until the player pauses; searches are never
// refused but delayed; the three community lists are free for their first pages, delayed beyond
// them, and remember when they were last refreshed. Publish, report and search keep their counter,
// timer and back-off index in the configuration. Main thread only.

// The quota ids.
struct eContentTask
{
    enum Enum : int32_t
    {
        Publish = 0,
        Report = 1,
        Search = 2,
        TopNew = 3,
        TopRated = 4,
        Recent = 5,
    };
};

using tUnixClock = fastdelegate::FastDelegate0<int64_t>;

class IContentTask
{
public:
    IContentTask(int32_t id, int32_t burst, std::vector<int32_t> waits, tUnixClock clock);
    virtual ~IContentTask() = default;

    // Whether the request may go now (false: refused or delayed, by kind).
    virtual bool tryConsume(int32_t count) = 0;
    // Writes the persistent state into the configuration.
    virtual void save() {}
    // Reads it back.
    virtual void load() {}
    // Start delay in seconds of a request that tryConsume did not allow.
    virtual int32_t getDelay() const { return 0; }

    int32_t getId() const { return mId; }
    int32_t getCounter() const { return mCounter; }
    int64_t getTimer() const { return mTimer; }
    int32_t getBackoffIndex() const { return mBackoffIndex; }
    int64_t mRefreshStamp = 0; // Unix seconds of the last list refresh

protected:
    int64_t now() const { return mClock(); }
    // Publish and report: the burst, then one request per step of the wait table.
    bool tryConsumeBurst();
    void saveState(const char* counterKey, const char* timerKey, const char* indexKey) const;
    void loadState(const char* counterKey, const char* timerKey, const char* indexKey);

    int32_t mId;
    int32_t mBurst;
    int32_t mCounter;
    int64_t mTimer;
    int32_t mBackoffIndex = 0;
    std::vector<int32_t> mWaits;
    tUnixClock mClock;
};

class cPublishTask : public IContentTask
{
public:
    explicit cPublishTask(tUnixClock clock);
    bool tryConsume(int32_t count) override { return tryConsumeBurst(); }
    void save() override;
    void load() override;
};

class cReportTask : public IContentTask
{
public:
    explicit cReportTask(tUnixClock clock);
    bool tryConsume(int32_t count) override { return tryConsumeBurst(); }
    void save() override;
    void load() override;
};

class cSearchTask : public IContentTask
{
public:
    explicit cSearchTask(tUnixClock clock);
    bool tryConsume(int32_t count) override;
    void save() override;
    void load() override;
    int32_t getDelay() const override;
};

// The community lists: pages below `freePages` entries go at once, later ones after the delay.
class cListTask : public IContentTask
{
public:
    cListTask(int32_t id, int32_t freeOffset, int32_t delay, tUnixClock clock);
    bool tryConsume(int32_t offset) override { return offset < mFreeOffset; }
    int32_t getDelay() const override { return mDelay; }

private:
    int32_t mFreeOffset;
    int32_t mDelay;
};

class cListTopNewTask : public cListTask
{
public:
    explicit cListTopNewTask(tUnixClock clock) : cListTask(eContentTask::TopNew, 100, 5, clock) {}
};
class cListTopRatedTask : public cListTask
{
public:
    explicit cListTopRatedTask(tUnixClock clock) : cListTask(eContentTask::TopRated, 100, 5, clock) {}
};
class cListRecentlyTask : public cListTask
{
public:
    explicit cListRecentlyTask(tUnixClock clock) : cListTask(eContentTask::Recent, 150, 7, clock) {}
};

class cContentTaskList
{
public:
    // The clock gives Unix seconds (default: the engine's wall clock).
    explicit cContentTaskList(tUnixClock clock = tUnixClock());

    // false / 0 for an id that no quota has.
    bool tryConsume(int32_t id, int32_t count);
    int32_t getDelay(int32_t id) const;
    // A list's first page is queried again at most every 1800 s: false within that time (the
    // cached list answers), otherwise restamps and answers true.
    bool needsRefresh(int32_t id);
    // Saves every quota, then the application's data (the handler set by the owner; without one,
    // the configuration is written directly).
    void saveAll();
    void loadAll();
    void setSaveAllHandler(fastdelegate::FastDelegate0<void> handler) { mSaveAll = handler; }

    IContentTask* find(int32_t id) const;
    // Read and written by the car editor's share reminder; never saved.
    int64_t mShareReminderStamp = 0;

private:
    std::vector<std::unique_ptr<IContentTask>> mTasks;
    fastdelegate::FastDelegate0<void> mSaveAll;
    tUnixClock mClock;
};
