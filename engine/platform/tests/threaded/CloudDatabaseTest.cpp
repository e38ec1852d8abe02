/*
 * Tests a record store that keeps its records as files in a folder and answers through callbacks.
 * A request returns at once and counts as pending; its answer arrives when the main thread runs
 * its callbacks, which Recorder::waitFor() does in a loop, or inside finishAllPending(). Recorder
 * stores the answers in order of arrival, with the thread they came on, so tests can check order,
 * content and thread together. Each test registers its own thread as the main one before it
 * creates a database.
 */
#include "engine/core/cTaskManager.h"
#include "engine/platform/net/cCloudDatabase.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

using Tesk::cCloudDatabase;
using Tesk::eCloudError;
using Tesk::sCloudRecord;

// What the completions heard, in order: the error and, for fetches, the record's "data" field.
struct Recorder : Tesk::cWeakPtrBase
{
    struct Answer
    {
        int32_t error;
        bool hasRecord;
        std::vector<uint8_t> data;
        int thread;
    };
    std::vector<Answer> answers;

    // Copies the bytes out, so an answer stays valid after the callback returns. A record without
    // a "data" field leaves the vector empty, and hasRecord tells that apart from no record at
    // all.
    void fetched(int32_t error, const sCloudRecord* record, Tesk::cSmartPtrBase*)
    {
        Answer a{error, record != nullptr, {}, Tesk::cTaskManager::getThreadIndex()};
        if (record && record->fields.count("data"))
            a.data = record->fields.at("data");
        answers.push_back(a);
    }
    void saved(int32_t error, Tesk::cSmartPtrBase*)
    {
        answers.push_back({error, false, {}, Tesk::cTaskManager::getThreadIndex()});
    }
    // Counts the answers since the recorder was made, not new ones: after three, the next wait
    // asks for 4. It gives up after 5000 rounds of at least 1 ms. The final test is for equality,
    // so a surplus answer fails it too.
    bool waitFor(size_t count)
    {
        for (int i = 0; i < 5000 && answers.size() < count; ++i)
        {
            Tesk::cTaskManager::runMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answers.size() == count;
    }
};

sCloudRecord record(const std::string& name, std::vector<uint8_t> data)
{
    return sCloudRecord{"CloudSaveData", name, {{"data", std::move(data)}}};
}

TEST(CloudDatabase, RecordsLiveInTheFolderAndAnswerInOrderOnTheMainThread)
{
    Tesk::cTaskManager::registerMainThread();
    testing_support::TempDir folder;
    cCloudDatabase cloud(folder.path(), true);
    Recorder r;
    // The order shows in the results: this fetch must miss the record because the save comes after
    // it, and the fetch after the save must find it.
    cloud.fetchRecord("UserData", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    cloud.saveRecord(record("UserData", {1, 2, 3}), fastdelegate::MakeDelegate(&r, &Recorder::saved), &r, nullptr);
    cloud.fetchRecord("UserData", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    EXPECT_TRUE(r.answers.empty()) << "nothing answers before the main thread runs its callbacks";
    EXPECT_EQ(cloud.getPendingCount(), 3);
    ASSERT_TRUE(r.waitFor(3));
    EXPECT_EQ(r.answers[0].error, eCloudError::UnknownItem);
    EXPECT_FALSE(r.answers[0].hasRecord);
    EXPECT_EQ(r.answers[1].error, eCloudError::None);
    EXPECT_EQ(r.answers[2].error, eCloudError::None);
    EXPECT_EQ(r.answers[2].data, (std::vector<uint8_t>{1, 2, 3}));
    for (const Recorder::Answer& a : r.answers)
        EXPECT_EQ(a.thread, 0);
    EXPECT_EQ(cloud.getPendingCount(), 0);

    // Another "device" on the same folder sees the record; a damaged file is an error, not a record.
    cCloudDatabase other(folder.path(), true);
    // This object has not saved anything itself, so the bytes it returns must come from the
    // folder.
    other.fetchRecord("UserData", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    ASSERT_TRUE(r.waitFor(4));
    EXPECT_EQ(r.answers[3].data, (std::vector<uint8_t>{1, 2, 3}));
    // The file is there but cannot be decoded, which gives InternalError; a record that does not
    // exist gives UnknownItem.
    folder.write("UserData.record", std::vector<uint8_t>{'R', 'E', 'C', 'D', 200, 0, 0, 0});
    other.fetchRecord("UserData", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    ASSERT_TRUE(r.waitFor(5));
    EXPECT_EQ(r.answers[4].error, eCloudError::InternalError);
    EXPECT_FALSE(r.answers[4].hasRecord);
}

TEST(CloudDatabase, StartingRemovesTheTemporaryFilesOfKilledWrites)
{
    Tesk::cTaskManager::registerMainThread();
    testing_support::TempDir folder;
    // Of the three names, this one goes: it has the leading dot and six characters after
    // ".record.". The others lack the dot or have three characters at the end, and must stay. The
    // cleanup is done by the time the constructor returns.
    folder.write(".UserData.record.Q7w2Lx", "half a record");
    folder.write("UserData.record.Q7w2Lx", "not a temporary name");
    folder.write(".UserData.record.Q7w", "nor this");
    cCloudDatabase cloud(folder.path(), true);
    EXPECT_FALSE(std::filesystem::exists(folder / ".UserData.record.Q7w2Lx"));
    EXPECT_TRUE(std::filesystem::exists(folder / "UserData.record.Q7w2Lx"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".UserData.record.Q7w"));
}

TEST(CloudDatabase, FinishingEveryDatabaseAnswersBeforeItReturns)
{
    // What a run at a fixed frame time relies on: no answer is left for a later frame.
    Tesk::cTaskManager::registerMainThread();
    testing_support::TempDir folder;
    Recorder r;
    cCloudDatabase first(folder.path(), true);
    cCloudDatabase second(folder.path(), true);
    // This one gets no requests and must not keep finishAllPending() from returning.
    cCloudDatabase unavailable(folder.path(), false);
    first.saveRecord(record("UserData", {4, 5}), fastdelegate::MakeDelegate(&r, &Recorder::saved), &r, nullptr);
    second.fetchRecord("Missing", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    first.fetchRecord("UserData", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    // The test does not run any callbacks itself here, so all three answers have to be delivered
    // inside this call.
    cCloudDatabase::finishAllPending(10.0f);
    ASSERT_EQ(r.answers.size(), 3u);
    EXPECT_EQ(first.getPendingCount() + second.getPendingCount(), 0);
    // Each database answers in its own order; the first one's first.
    EXPECT_EQ(r.answers[0].error, eCloudError::None);
    // The requests went to first, second, first, but the answers come as first, first, second.
    // Neither the save nor the missing record brings a record with it.
    EXPECT_FALSE(r.answers[0].hasRecord);
    EXPECT_EQ(r.answers[1].data, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(r.answers[2].error, eCloudError::UnknownItem);
    for (const Recorder::Answer& a : r.answers)
        EXPECT_EQ(a.thread, 0);
}

TEST(CloudDatabase, FailuresAndListenersThatAreGone)
{
    Tesk::cTaskManager::registerMainThread();
    testing_support::TempDir folder;
    Recorder r;
    {
        cCloudDatabase cloud(folder.path(), true);
        // The failure stays in force until it is set back to None, and it reaches the caller as
        // the error of an ordinary answer.
        cloud.setFailure(eCloudError::NetworkUnavailable);
        cloud.saveRecord(record("A", {9}), fastdelegate::MakeDelegate(&r, &Recorder::saved), &r, nullptr);
        ASSERT_TRUE(r.waitFor(1));
        EXPECT_EQ(r.answers[0].error, eCloudError::NetworkUnavailable);
        cloud.setFailure(eCloudError::None);
        {
            // This recorder is destroyed before any callback runs. It is passed a second time as
            // the listener, through its cWeakPtrBase base, so that the answer can be dropped;
            // otherwise the delegate would call into a dead object.
            Recorder gone;
            cloud.saveRecord(record("A", {9}), fastdelegate::MakeDelegate(&gone, &Recorder::saved), &gone, nullptr);
        }
        // Dropped with the database: an answer queued for it never arrives.
        cloud.fetchRecord("A", fastdelegate::MakeDelegate(&r, &Recorder::fetched), &r, nullptr);
    }
    // Twenty rounds give a stray answer the chance to show up. The count must stay at 1, the
    // failed save, as the last fetch went away with its database.
    for (int i = 0; i < 20; ++i)
        Tesk::cTaskManager::runMainThreadCallbacks();
    EXPECT_EQ(r.answers.size(), 1u);

    // Records round-trip through their file format, fields and all.
    sCloudRecord full{"T", "N", {{"a", {}}, {"b", {1, 2, 3, 4, 5}}}};
    // Field "a" is empty on purpose: a field of zero length must come back as present and empty,
    // not go missing.
    const std::vector<uint8_t> bytes = cCloudDatabase::encodeRecord(full);
    sCloudRecord back;
    ASSERT_TRUE(cCloudDatabase::decodeRecord(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.type, "T");
    EXPECT_EQ(back.name, "N");
    EXPECT_EQ(back.fields, full.fields);
    // With a length of 0 the decoder has to refuse, even though the pointer leads to a valid
    // record.
    EXPECT_FALSE(cCloudDatabase::decodeRecord(bytes.data(), 0, back));
}

} // namespace
