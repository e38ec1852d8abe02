/*
 * Decides from a clock and small counters whether a request to the community database may go now,
 * must wait or is refused. The task list owns the quota tasks and passes each question to one of
 * them by id; getDelay matters once tryConsume has answered false. Publish, report and search
 * compare the pause since their timer's last stamp with a table of rising waits, and a pause as
 * long as the last wait restores the burst. Their state goes through the configuration in loadAll
 * and saveAll, while the list tasks decide by page offset alone.
 */
#include "game/online/cContentTaskList.h"

#include "engine/core/cConfig.h"
#include "engine/core/cTimer.h"

#include <algorithm>
#include <cstring>

namespace
{

// A stored timer further than this from now (a changed clock, a copied file) is replaced by now.
constexpr int64_t kTimerRange = 31536000;
constexpr int64_t kRefreshSeconds = 1800;

// Null while no configuration exists; saving and loading then do nothing and the tasks keep their
// state in memory.
Tesk::cConfig* config()
{
    return cSingleton<Tesk::cConfig>::mSingleton;
}

} // namespace

IContentTask::IContentTask(int32_t id, int32_t burst, std::vector<int32_t> waits, tUnixClock clock)
    : mId(id), mBurst(burst), mCounter(burst), mWaits(std::move(waits)), mClock(clock)
{
    // The clock is already set here, since the initializer list runs before the body.
    mTimer = now();
    mRefreshStamp = mTimer;
}

// The pause is judged before the counter, so a request after a long enough pause takes nothing
// from the burst. With the publish waits 60 and 300 at index 0, a pause of 100 s passes the first
// step: the index becomes 1 and the counter stays. Another 100 s passes no step and costs one from
// the counter.
bool IContentTask::tryConsumeBurst()
{
    const int64_t since = now() - mTimer;
    const int32_t waits = int32_t(mWaits.size());
    bool stepped = false;
    if (mBackoffIndex < waits)
    {
        // One pause can pass several steps but allows one request: report at index 0 after 200 s
        // passes 30, 60 and 180 and ends at index 3.
        for (int32_t j = mBackoffIndex; j < waits; ++j)
        {
            if (mWaits[size_t(j)] > since)
                continue;
            if (j == waits - 1)
            {
                // The long pause restores the whole burst; this request is free.
                mBackoffIndex = 0;
                mCounter = mBurst;
                mTimer = now();
                return true;
            }
            ++mBackoffIndex;
            stepped = true;
        }
    }
    if (stepped)
    {
        mTimer = now();
        return true;
    }
    if (mCounter > 0)
    {
        --mCounter;
        mTimer = now();
        return true;
    }
    // The timer stays untouched, so refused tries do not restart the pause the player has to wait
    // out.
    return false;
}

void IContentTask::saveState(const char* counterKey, const char* timerKey, const char* indexKey) const
{
    Tesk::cConfig* store = config();
    if (!store)
        return;
    store->setInt(counterKey, mCounter);
    uint8_t timer[8];
    std::memcpy(timer, &mTimer, sizeof(timer));
    store->setBlob(timerKey, timer, sizeof(timer));
    store->setInt(indexKey, mBackoffIndex);
}

void IContentTask::loadState(const char* counterKey, const char* timerKey, const char* indexKey)
{
    Tesk::cConfig* store = config();
    if (!store)
        return;
    mCounter = store->getIntOr(counterKey, mBurst);
    const int64_t current = now();
    // Stands when the stored timer is absent, not 8 bytes long or out of range: the pause then
    // counts from the load.
    mTimer = current;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (store->getBlob(timerKey, bytes, length) && length == 8)
    {
        int64_t stored = 0;
        std::memcpy(&stored, bytes, sizeof(stored));
        if (stored >= current - kTimerRange && stored <= current + kTimerRange)
            mTimer = stored;
    }
    // The index reads the wait table: one outside it would read outside the table.
    mBackoffIndex = std::clamp(store->getIntOr(indexKey, 0), 0, int32_t(mWaits.size()));
}

cPublishTask::cPublishTask(tUnixClock clock) : IContentTask(eContentTask::Publish, 5, {60, 300}, clock) {}

void cPublishTask::save()
{
    saveState("PublishCounter", "PublishTimer", "PublishIdx");
}

void cPublishTask::load()
{
    loadState("PublishCounter", "PublishTimer", "PublishIdx");
}

cReportTask::cReportTask(tUnixClock clock) : IContentTask(eContentTask::Report, 5, {30, 60, 180, 300}, clock) {}

void cReportTask::save()
{
    saveState("ReportCounter", "ReportTimer", "ReportIdx");
}

void cReportTask::load()
{
    loadState("ReportCounter", "ReportTimer", "ReportIdx");
}

cSearchTask::cSearchTask(tUnixClock clock) : IContentTask(eContentTask::Search, 10, {10, 15, 20, 30, 60}, clock) {}

// Spends the burst first and looks at the pause only when the counter is 0. After 60 s the counter
// is back at 10 and the index at 0, yet this search still answers false and waits 10 s; the next
// ten go at once.
bool cSearchTask::tryConsume(int32_t)
{
    if (mCounter > 0)
    {
        --mCounter;
        mTimer = now();
        return true;
    }
    const int64_t since = now() - mTimer;
    const int32_t waits = int32_t(mWaits.size());
    bool stepped = false;
    for (int32_t j = mBackoffIndex; j < waits; ++j)
    {
        if (mWaits[size_t(j)] > since)
            continue;
        stepped = true;
        if (j == waits - 1)
        {
            mCounter = mBurst;
            mBackoffIndex = 0;
        }
        else
            ++mBackoffIndex;
    }
    if (stepped)
        mTimer = now();
    // Never refused: the search goes after getDelay seconds.
    return false;
}

int32_t cSearchTask::getDelay() const
{
    // loadState can leave the index equal to the table's size, which would read past the end, so
    // the first wait stands in.
    return mWaits[size_t(mBackoffIndex < int32_t(mWaits.size()) ? mBackoffIndex : 0)];
}

void cSearchTask::save()
{
    saveState("SearchCounter", "SearchTimer", "SearchIdx");
}

void cSearchTask::load()
{
    loadState("SearchCounter", "SearchTimer", "SearchIdx");
}

cListTask::cListTask(int32_t id, int32_t freeOffset, int32_t delay, tUnixClock clock)
    : IContentTask(id, 0, {}, clock), mFreeOffset(freeOffset), mDelay(delay)
{}

cContentTaskList::cContentTaskList(tUnixClock clock) : mClock(clock.empty() ? tUnixClock(&Tesk::getUnixTime) : clock)
{
    mTasks.push_back(std::make_unique<cPublishTask>(mClock));
    mTasks.push_back(std::make_unique<cReportTask>(mClock));
    mTasks.push_back(std::make_unique<cSearchTask>(mClock));
    mTasks.push_back(std::make_unique<cListTopRatedTask>(mClock));
    mTasks.push_back(std::make_unique<cListTopNewTask>(mClock));
    mTasks.push_back(std::make_unique<cListRecentlyTask>(mClock));
}

IContentTask* cContentTaskList::find(int32_t id) const
{
    // Searched by id because the position differs from it: top rated has id 4 but sits at position
    // 3.
    for (const auto& task : mTasks)
        if (task->getId() == id)
            return task.get();
    return nullptr;
}

bool cContentTaskList::tryConsume(int32_t id, int32_t count)
{
    IContentTask* task = find(id);
    return task && task->tryConsume(count);
}

int32_t cContentTaskList::getDelay(int32_t id) const
{
    IContentTask* task = find(id);
    return task ? task->getDelay() : 0;
}

bool cContentTaskList::needsRefresh(int32_t id)
{
    IContentTask* task = find(id);
    if (!task)
        return false;
    const int64_t current = mClock();
    // A stamp in the future, after the clock was set back, counts as expired; otherwise the list
    // could stay cached far beyond 1800 s.
    if (current >= task->mRefreshStamp && current - task->mRefreshStamp < kRefreshSeconds)
        return false;
    task->mRefreshStamp = current;
    return true;
}

void cContentTaskList::saveAll()
{
    // The tasks write into the configuration first, so that the save that follows includes their
    // state.
    for (const auto& task : mTasks)
        task->save();
    if (!mSaveAll.empty())
        mSaveAll();
    else if (Tesk::cConfig* store = config())
        store->save();
}

void cContentTaskList::loadAll()
{
    for (const auto& task : mTasks)
        task->load();
}
