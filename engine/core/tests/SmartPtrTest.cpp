/*
 * Checks the lifetime rules of the intrusive owning pointer and its weak companion. The count of
 * owners sits in the object, while weak handles share a separate counter block that is made only
 * when the first of them appears. The tests follow both counts through copies, rebinding, release
 * and direct deletion. Tracked reports its own destruction into a Record that outlives it, so the
 * result can be read after the object is gone.
 */
#include "engine/core/cSmartPtr.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

using Tesk::cSmartPtr;
using Tesk::cWeakPtr;
using testing_support::LogCapture;

namespace
{

// Records its destruction and what a weak handle to it read while the destructor ran.
struct Tracked : Tesk::cSmartPtrBase
{
    struct Record
    {
        int destroyed = 0;
        bool weakValidInDestructor = true;
    };
    // Neither pointer is owned: the record, and the observer if given, must outlive the object
    // because the destructor uses both.
    explicit Tracked(Record* record, cWeakPtr<Tracked>* observer = nullptr) : mRecord(record), mObserver(observer) {}
    ~Tracked() override
    {
        ++mRecord->destroyed;
        if (mObserver)
            mRecord->weakValidInDestructor = mObserver->isValid();
    }
    Record* mRecord;
    cWeakPtr<Tracked>* mObserver;
};

} // namespace

TEST(SmartPtr, OwnersKeepObjectAliveUntilLastRelease)
{
    Tracked::Record record;
    auto* raw = new Tracked(&record);
    // A new object starts with no owners; the first cSmartPtr raises the count to 1.
    EXPECT_EQ(raw->getRefCount(), 0);
    {
        cSmartPtr<Tracked> a(raw);
        cSmartPtr<Tracked> b = a;
        EXPECT_EQ(raw->getRefCount(), 2);
        a = b;
        // Assigning a handle to itself must leave the count balanced, so it stays at 2.
        b = *&b; // self-assignment
        EXPECT_EQ(raw->getRefCount(), 2);
        EXPECT_EQ(raw->peekWeakCounter(), nullptr) << "never weakly referenced: no block";
    }
    EXPECT_EQ(record.destroyed, 1);
}

TEST(SmartPtr, WeakHandlesSeeDeathAndKeepTheBlock)
{
    Tracked::Record record;
    // Declared before owner so that it is destroyed after it; the Tracked destructor reads w1
    // through its observer pointer.
    cWeakPtr<Tracked> w1;
    cSmartPtr<Tracked> owner(new Tracked(&record, &w1));
    w1 = owner.get();
    cWeakPtr<Tracked> w2(owner.get());
    // The block outlives the object, so its count can still be read after owner lets go, as long
    // as w2 holds it. The count goes from 3 to 2 when the object dies and to 1 when w1 is reset.
    Tesk::sWeakCounter* block = w1.getCounter();
    ASSERT_EQ(block, w2.getCounter());
    EXPECT_EQ(block->count.load(), 3) << "the object's hold plus two handles";

    w1 = owner.get(); // rebinding to the same target keeps the block
    w2 = *&w2;
    EXPECT_EQ(block->count.load(), 3);
    EXPECT_EQ(w1.get(), owner.get());

    owner.reset();
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_FALSE(record.weakValidInDestructor) << "weak handles read empty while the destructor runs";
    EXPECT_FALSE(w1.isValid());
    EXPECT_EQ(w2.get(), nullptr);
    EXPECT_EQ(block->count.load(), 2) << "the dead block lives until the handles let go";
    w1.reset();
    EXPECT_EQ(block->count.load(), 1);
}

TEST(SmartPtr, DirectDeleteWithOwnersLogsTheCount)
{
    Tracked::Record record;
    auto* raw = new Tracked(&record);
    // Counts raised by hand have no handle to lower them, so the delete below meets a count of 2.
    // It is logged, but destruction still goes through and the weak handle is emptied.
    raw->addRef();
    raw->addRef();
    cWeakPtr<Tracked> weak(raw);
    LogCapture log;
    delete raw;
    EXPECT_EQ(log.count("Deleting refcounted object with refcount==2"), 1u);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_FALSE(weak.isValid());
}

TEST(SmartPtr, EmptyHandleAccessLogsAndYieldsNull)
{
    LogCapture log;
    cSmartPtr<Tracked> empty;
    EXPECT_EQ(empty.operator->(), nullptr);
    EXPECT_EQ(log.count("shared_ptr: NULL pointer exception"), 1u);
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(log.lines().size(), 1u) << "get() and tests have no side effects";
}

TEST(SmartPtr, WeakHandleToNullAndCopies)
{
    cWeakPtr<Tracked> none(nullptr);
    EXPECT_EQ(none.getCounter(), nullptr);
    EXPECT_FALSE(none.isValid());

    Tracked::Record record;
    cSmartPtr<Tracked> owner(new Tracked(&record));
    cWeakPtr<Tracked> a(owner.get());
    cWeakPtr<Tracked> b;
    b = a;
    cWeakPtr<Tracked> c(std::move(b));
    // The object's hold plus a and c make 3. The move hands b's share to c without raising the
    // count and leaves b with no block.
    EXPECT_EQ(a.getCounter()->count.load(), 3);
    EXPECT_EQ(c.get(), owner.get());
    EXPECT_EQ(b.getCounter(), nullptr);
}
