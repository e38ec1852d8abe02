/*
 * Drives the quotas of cContentTaskList with a clock the tests move by hand, so waits of minutes
 * or years take no time. Publishing and reporting spend a burst and are then refused until a wait
 * has passed; searches and lists answer false to mean "delayed", with getDelay giving the wait.
 * The last test saves the counters, indexes and timers through the configuration and loads them
 * into a new list, which replaces implausible values.
 */
#include "engine/core/cConfig.h"
#include "game/online/cContentTaskList.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The injected wall clock.
struct Clock
{
    // Unix time in seconds; the tests advance it directly.
    int64_t now = 1700000000;
    int64_t read() { return now; }
    // The delegate keeps a pointer to this object, so the clock has to outlive the task list and
    // must not be moved.
    tUnixClock delegate() { return fastdelegate::MakeDelegate(this, &Clock::read); }
};

// Counts how often the save-all handler is called.
struct Saves
{
    int count = 0;
    void onSave() { ++count; }
};

TEST(QuotaTest, TheTableOfKinds)
{
    Clock clock;
    cContentTaskList tasks(clock.delegate());
    struct Row
    {
        int32_t id;
        int32_t burst;
        // -1 marks the kinds that work with a burst; they skip the offset checks below.
        int32_t freeOffset; // lists: the first offset that is delayed
        int32_t delay;      // lists: their delay; others: getDelay of a fresh quota
    };
    const Row rows[] = {{eContentTask::Publish, 5, -1, 0},   {eContentTask::Report, 5, -1, 0},
                        {eContentTask::Search, 10, -1, 10},  {eContentTask::TopNew, 0, 100, 5},
                        {eContentTask::TopRated, 0, 100, 5}, {eContentTask::Recent, 0, 150, 7}};
    for (const Row& row : rows)
    {
        ASSERT_NE(tasks.find(row.id), nullptr) << row.id;
        EXPECT_EQ(tasks.find(row.id)->getCounter(), row.burst) << row.id;
        EXPECT_EQ(tasks.getDelay(row.id), row.delay) << row.id;
        if (row.freeOffset > 0)
        {
            // The last free offset and the first delayed one are tested side by side: 99 and 100
            // for TopNew, 149 and 150 for Recent.
            EXPECT_TRUE(tasks.tryConsume(row.id, 0));
            EXPECT_TRUE(tasks.tryConsume(row.id, row.freeOffset - 1));
            EXPECT_FALSE(tasks.tryConsume(row.id, row.freeOffset));
        }
    }
    // Unknown ids are harmless to ask about: they are refused, have no delay and are never due.
    EXPECT_FALSE(tasks.tryConsume(6, 0)) << "no quota has id 6";
    EXPECT_EQ(tasks.getDelay(-1), 0);
    EXPECT_FALSE(tasks.needsRefresh(42));
}

TEST(QuotaTest, PublishBurstThenOneStepPerPauseThenTheWholeBurst)
{
    Clock clock;
    cContentTaskList tasks(clock.delegate());
    IContentTask& publish = *tasks.find(eContentTask::Publish);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(tasks.tryConsume(eContentTask::Publish, 0)) << i;
    EXPECT_EQ(publish.getCounter(), 0);
    EXPECT_FALSE(tasks.tryConsume(eContentTask::Publish, 0)) << "the sixth quick publish";

    // 70 s is past the first wait of 60 s. It grants a single publish, moves the index on to the
    // next wait and restarts the timer; the burst stays empty.
    clock.now += 70;
    EXPECT_TRUE(tasks.tryConsume(eContentTask::Publish, 0)) << "one more after 60 s";
    EXPECT_EQ(publish.getBackoffIndex(), 1);
    EXPECT_EQ(publish.getCounter(), 0);
    clock.now += 299;
    EXPECT_FALSE(tasks.tryConsume(eContentTask::Publish, 0)) << "refused within 300 s";
    // This second completes 300 s since the last granted publish. The refused attempt just before
    // did not restart the wait, or one second would not be enough.
    clock.now += 1;
    EXPECT_TRUE(tasks.tryConsume(eContentTask::Publish, 0)) << "300 s restores the burst, this one free";
    EXPECT_EQ(publish.getCounter(), 5);
    EXPECT_EQ(publish.getBackoffIndex(), 0);

    // 400 s after the last stamp with index 0 walks both waits at once.
    for (int i = 0; i < 5; ++i)
        tasks.tryConsume(eContentTask::Publish, 0);
    clock.now += 400;
    EXPECT_TRUE(tasks.tryConsume(eContentTask::Publish, 0));
    EXPECT_EQ(publish.getCounter(), 5);
    EXPECT_EQ(publish.getBackoffIndex(), 0);

    // Reports step at 30, 60 and 180 s and reset after 300 s.
    cContentTaskList fresh(clock.delegate());
    IContentTask& report = *fresh.find(eContentTask::Report);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(fresh.tryConsume(eContentTask::Report, 0));
    EXPECT_FALSE(fresh.tryConsume(eContentTask::Report, 0));
    clock.now += 31;
    EXPECT_TRUE(fresh.tryConsume(eContentTask::Report, 0));
    EXPECT_EQ(report.getBackoffIndex(), 1);
    // The second wait is measured from the report granted after 31 s: 59 s is too early, 60 s is
    // enough and moves the index to 2.
    clock.now += 59;
    EXPECT_FALSE(fresh.tryConsume(eContentTask::Report, 0));
    clock.now += 1;
    EXPECT_TRUE(fresh.tryConsume(eContentTask::Report, 0));
    EXPECT_EQ(report.getBackoffIndex(), 2);
}

TEST(QuotaTest, SearchesAreDelayedNeverRefused)
{
    Clock clock;
    cContentTaskList tasks(clock.delegate());
    IContentTask& search = *tasks.find(eContentTask::Search);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(tasks.tryConsume(eContentTask::Search, 0));
    // The ten free searches all happened at this moment; the waits count from here.
    const int64_t stamp = clock.now;
    clock.now += 12;
    // The burst is spent, so the search is delayed. The 12 s since the stamp exceed the first wait
    // of 10 s, so the index moves on, the timer is set to now and the delay grows from 10 to 15 s.
    EXPECT_FALSE(tasks.tryConsume(eContentTask::Search, 0));
    EXPECT_EQ(search.getBackoffIndex(), 1);
    EXPECT_EQ(search.getTimer(), stamp + 12);
    EXPECT_EQ(tasks.getDelay(eContentTask::Search), 15);

    clock.now += 90;
    // The burst comes back and the index returns to 0, yet this call itself still answers false;
    // the next search is the first free one.
    EXPECT_FALSE(tasks.tryConsume(eContentTask::Search, 0)) << "the walk reaches the 60 s wait";
    EXPECT_EQ(search.getCounter(), 10);
    EXPECT_EQ(search.getBackoffIndex(), 0);
    EXPECT_EQ(tasks.getDelay(eContentTask::Search), 10);
}

TEST(QuotaTest, ListsRefreshAtMostEveryHalfHour)
{
    Clock clock;
    cContentTaskList tasks(clock.delegate());
    EXPECT_FALSE(tasks.needsRefresh(eContentTask::TopRated)) << "stamped at start-up";
    // Half an hour is 1800 s, so 1799 s is the last moment at which the list is not due.
    clock.now += 1799;
    EXPECT_FALSE(tasks.needsRefresh(eContentTask::TopRated));
    clock.now += 1;
    EXPECT_TRUE(tasks.needsRefresh(eContentTask::TopRated));
    // A true answer restarts the half hour, so asking changes the state: ask once and keep the
    // result.
    EXPECT_FALSE(tasks.needsRefresh(eContentTask::TopRated)) << "restamped";
    clock.now -= 10; // a clock set back counts as due
    EXPECT_TRUE(tasks.needsRefresh(eContentTask::TopRated));
}

TEST(QuotaTest, SavedAndLoadedThroughTheConfiguration)
{
    testing_support::TempDir user;
    // The task list is not handed this object, yet its values turn up here, so the configuration
    // has to exist before saveAll and loadAll are called.
    Tesk::cConfig config("config.dat", "salt", "salt2", Tesk::cUserStorage(user.path()));
    Clock clock;
    Saves saves;
    {
        cContentTaskList tasks(clock.delegate());
        tasks.setSaveAllHandler(fastdelegate::MakeDelegate(&saves, &Saves::onSave));
        tasks.tryConsume(eContentTask::Publish, 0);
        tasks.tryConsume(eContentTask::Publish, 0);
        // Sets the search timer apart from the publish timer, so that a mix-up between the two
        // would show.
        clock.now += 5;
        // One call more than the burst of 10. No time has passed, so the eleventh leaves the
        // counter at 0.
        for (int i = 0; i < 11; ++i)
            tasks.tryConsume(eContentTask::Search, 0);
        tasks.saveAll();
    }
    EXPECT_EQ(saves.count, 1) << "then the application's save";
    // A burst of 5 less the two publishes.
    EXPECT_EQ(config.getIntOr("PublishCounter", -1), 3);
    EXPECT_EQ(config.getIntOr("PublishIdx", -1), 0);
    EXPECT_EQ(config.getIntOr("SearchCounter", -1), 0);
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(config.getBlob("SearchTimer", bytes, length));
    ASSERT_EQ(length, 8u);
    int64_t timer = 0;
    // The timer is stored as the raw eight bytes of an int64_t; copying them avoids relying on the
    // alignment of the blob.
    std::memcpy(&timer, bytes, 8);
    EXPECT_EQ(timer, clock.now);
    EXPECT_FALSE(config.getBlob("TopRatedTimer", bytes, length)) << "the lists save nothing";

    // Loaded back; a timer two years old and an index beyond the table are replaced.
    const int64_t twoYearsAgo = clock.now - 2 * 31536000;
    config.setBlob("PublishTimer", &twoYearsAgo, 8);
    config.setInt("ReportIdx", 99);
    clock.now += 100;
    // A new list starts with full bursts, so a counter of 3 can only have come from the
    // configuration.
    cContentTaskList loaded(clock.delegate());
    loaded.loadAll();
    EXPECT_EQ(loaded.find(eContentTask::Publish)->getCounter(), 3);
    // The stale timer becomes the present time, while the search timer, only 100 s old, is kept as
    // saved.
    EXPECT_EQ(loaded.find(eContentTask::Publish)->getTimer(), clock.now);
    EXPECT_EQ(loaded.find(eContentTask::Search)->getTimer(), clock.now - 100);
    // 99 is brought back to 4, not to the start of the table.
    EXPECT_EQ(loaded.find(eContentTask::Report)->getBackoffIndex(), 4);
    EXPECT_EQ(loaded.find(eContentTask::Report)->getCounter(), 5) << "no key: the burst";
}

} // namespace
