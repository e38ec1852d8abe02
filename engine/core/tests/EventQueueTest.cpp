/*
 * Checks which entries a cEventQueue calls in an update, in what order and with what time. Target
 * objects append their name and the time they receive to a Calls journal, and the fixture's
 * update() empties that journal, runs the queue once and returns what was written. Tests therefore
 * compare whole call lists, so a missing, extra or misplaced call shows up. The remaining tests
 * cover callbacks that change the queue they run from, static and parameter entries, and what is
 * released when an entry or the queue goes away.
 */
#include "engine/core/cEvent.h"
#include "engine/core/cEventQueue.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using fastdelegate::FastDelegate1;
using fastdelegate::FastDelegate2;
using Tesk::cEventQueue;
using Tesk::cSmartPtr;
using Tesk::eEventFlags;

namespace
{

// (entry name, time it was called with), in call order.
using Calls = std::vector<std::pair<std::string, float>>;

// Derives from cSmartPtrBase because the queue is given the target next to its delegate and stops
// calling the entry once the target has died. The raw pointers own nothing: mQueue points into the
// fixture, and mOther must be set before addOneShot or removeOther runs, as both use it unchecked.
struct Target : Tesk::cSmartPtrBase
{
    Target(Calls* calls, std::string name) : mCalls(calls), mName(std::move(name)) {}

    void tick(float t) { mCalls->emplace_back(mName, t); }
    // Acts on its queue while it updates.
    void addOneShot(float t)
    {
        tick(t);
        // The call is noted first, so the journal shows the caller even though the queue changes
        // under it. The new entry has no period, so the first update that visits it calls it.
        mQueue->addEvent(mOther->delegate(), mOther, eEventFlags::OneShot, 0.0f);
    }
    void removeOther(float t)
    {
        tick(t);
        mQueue->removeEvent(mOther->delegate());
    }
    // The cast is unchecked, so the entry must carry a cEventParam<int> or null. The value becomes
    // part of the name: parameter 7 gives "p7", and a null parameter gives "p-1".
    void withParam(float t, Tesk::cSmartPtrBase* param)
    {
        auto* value = static_cast<Tesk::cEventParam<int>*>(param);
        mCalls->emplace_back(mName + std::to_string(value ? value->getValue() : -1), t);
    }

    // Builds a new delegate each time. Removal still finds the entry, because delegates bound to
    // the same object and function compare equal.
    FastDelegate1<float> delegate() { return FastDelegate1<float>(this, &Target::tick); }
    FastDelegate2<float, Tesk::cSmartPtrBase*> paramDelegate()
    {
        return FastDelegate2<float, Tesk::cSmartPtrBase*>(this, &Target::withParam);
    }

    Calls* mCalls;
    std::string mName;
    cEventQueue* mQueue = nullptr;
    Target* mOther = nullptr;
};

struct QueueFixture : ::testing::Test
{
    cSmartPtr<Target> make(const std::string& name)
    {
        auto* t = new Target(&calls, name);
        t->mQueue = &queue;
        return cSmartPtr<Target>(t);
    }
    // Returns a copy, so a test can keep one result while the next update clears the journal.
    Calls update(float dt)
    {
        calls.clear();
        queue.update(dt);
        return calls;
    }

    // Declared before the queue and so destroyed after it; the targets write here through a raw
    // pointer.
    Calls calls;
    cEventQueue queue;
};

// A plain function has no object to carry a journal pointer, so its calls go to this global. It
// outlives a test, so whoever uses it clears it first.
Calls gStaticCalls;
void staticTick(float t)
{
    gStaticCalls.emplace_back("static", t);
}

} // namespace

TEST_F(QueueFixture, FlagsAndPeriodsDecideWhenEntriesAreCalled)
{
    struct Case
    {
        int32_t flags;
        float period;
        // Zero can mark "no call" because the updates here pass 0.25, so a real call never reports
        // 0. Multiples of 0.25 are exact in binary, which lets the sums be compared with ==.
        std::vector<float> callsAt; // time passed to each call, or 0 for an update without a call
    } cases[] = {
        {0, 0.0f, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {eEventFlags::OneShot, 0.0f, {0.25f, 0, 0, 0, 0, 0}},
        // 0.75 is the first sum above 0.5; the excess is not carried over.
        {0, 0.5f, {0, 0, 0.75f, 0, 0, 0.75f}},
        {eEventFlags::OneShot, 0.5f, {0, 0, 0.75f, 0, 0, 0}},
        {eEventFlags::Held, 0.0f, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        auto t = make("t");
        queue.addEvent(t->delegate(), t.get(), c.flags, c.period);
        for (size_t i = 0; i < c.callsAt.size(); ++i)
        {
            Calls got = update(0.25f);
            Calls want;
            if (c.callsAt[i] != 0)
                want.emplace_back("t", c.callsAt[i]);
            EXPECT_EQ(got, want) << "flags " << c.flags << " period " << c.period << " update " << i;
        }
        // A one-shot has removed itself by now, while repeating and held entries are still queued.
        // Those must be removed before the next case, which expects to find its own entry alone.
        EXPECT_EQ(queue.size(), c.flags == eEventFlags::OneShot ? 0u : 1u);
        queue.removeEvent(t->delegate());
        // The size is read after one more update, so the check does not depend on whether removal
        // takes effect at once or during an update.
        update(0.25f);
        EXPECT_EQ(queue.size(), 0u);
    }
}

TEST_F(QueueFixture, RemovalMovesTheLastUnvisitedEntryIntoPlace)
{
    auto a = make("a"), b = make("b"), c = make("c"), d = make("d");
    queue.addEvent(a->delegate(), a.get(), eEventFlags::OneShot, 0.0f);
    queue.addEvent(b->delegate(), b.get(), 0, 0.0f);
    queue.addEvent(c->delegate(), c.get(), 0, 0.0f);
    queue.addEvent(d->delegate(), d.get(), 0, 0.0f);
    // The queue starts as a, b, c, d. Once a is called and dropped, d fills index 0 and is visited
    // there, then b and c follow, leaving d, b, c for the next update.
    EXPECT_EQ(update(0.1f), (Calls{{"a", 0.1f}, {"d", 0.1f}, {"b", 0.1f}, {"c", 0.1f}}))
        << "d moves into a's place and is called in the same update";

    c.reset(); // a target dying between updates
    EXPECT_EQ(update(0.1f), (Calls{{"d", 0.1f}, {"b", 0.1f}}));
    EXPECT_EQ(queue.size(), 2u);
}

TEST_F(QueueFixture, CallbacksChangingTheQueue)
{
    // An entry added during an update is first called by the next one.
    auto adder = make("adder"), added = make("added");
    adder->mOther = added.get();
    // The adder is a one-shot as well, so its own removal happens in the update that added the new
    // entry. The new entry must neither be lost nor called early by that.
    queue.addEvent(FastDelegate1<float>(adder.get(), &Target::addOneShot), adder.get(), eEventFlags::OneShot, 0.0f);
    EXPECT_EQ(update(0.1f), (Calls{{"adder", 0.1f}}));
    EXPECT_EQ(update(0.2f), (Calls{{"added", 0.2f}}));
    EXPECT_EQ(queue.size(), 0u);

    // Removing an entry not yet visited keeps it from being called.
    auto remover = make("remover"), victim = make("victim");
    remover->mOther = victim.get();
    queue.addEvent(FastDelegate1<float>(remover.get(), &Target::removeOther), remover.get(), 0, 0.0f);
    queue.addEvent(victim->delegate(), victim.get(), 0, 0.0f);
    EXPECT_EQ(update(0.1f), (Calls{{"remover", 0.1f}}));
    EXPECT_EQ(queue.size(), 1u);
}

TEST_F(QueueFixture, RemoveEventTakesOneEntryPerCall)
{
    auto t = make("t");
    queue.addEvent(t->delegate(), t.get(), 0, 0.0f);
    // The same delegate is queued twice on purpose: adding does not merge duplicates, and each
    // removal takes away one of them.
    queue.addEvent(t->delegate(), t.get(), 0, 0.0f);
    queue.removeEvent(t->delegate());
    EXPECT_EQ(update(0.1f), (Calls{{"t", 0.1f}}));
    queue.removeEvent(t->delegate());
    EXPECT_TRUE(update(0.1f).empty());
    queue.removeEvent(t->delegate()); // nothing left to match
    EXPECT_EQ(queue.size(), 0u);
}

TEST_F(QueueFixture, StaticAndParameterEntries)
{
    gStaticCalls.clear();
    queue.addStaticEvent(FastDelegate1<float>(&staticTick), eEventFlags::OneShot, 0.0f);

    auto p = make("p");
    // Kept as a raw pointer so that the entry holds the one reference. The weak pointer can then
    // tell when the parameter dies without keeping it alive.
    auto* seven = new Tesk::cEventParam<int>(7);
    Tesk::cWeakPtr<Tesk::cEventParam<int>> watch(seven);
    queue.addParamEvent(p->paramDelegate(), 0, seven, 0.0f);
    queue.addParamEvent(p->paramDelegate(), eEventFlags::OneShot, nullptr, 0.0f);
    EXPECT_EQ(seven->getRefCount(), 1) << "the entry holds the parameter";

    // Removing a plain delegate that is empty must not hit the parameter entries.
    queue.removeEvent(FastDelegate1<float>());
    // The order starts as static, p7, p-1. The static one-shot goes and p-1 takes index 0; that is
    // a one-shot too, so p7 moves there next and is called last.
    EXPECT_EQ(update(0.5f), (Calls{{"p-1", 0.5f}, {"p7", 0.5f}})) << "each one-shot pulls the last entry forward";
    EXPECT_EQ(gStaticCalls, (Calls{{"static", 0.5f}}));

    queue.removeParamEvent(p->paramDelegate());
    EXPECT_TRUE(update(0.5f).empty());
    EXPECT_FALSE(watch.isValid()) << "the parameter dies with its entry";
}

TEST(EventQueue, DestroyingTheQueueCallsNothingAndReleasesParameters)
{
    Calls calls;
    cSmartPtr<Target> t(new Target(&calls, "t"));
    auto* param = new Tesk::cEventParam<int>(1);
    Tesk::cWeakPtr<Tesk::cEventParam<int>> watch(param);
    {
        cEventQueue queue;
        queue.addParamEvent(t->paramDelegate(), 0, param, 0.0f);
        // A one-shot without a period would be called by the next update, so an empty journal
        // shows that destruction does not run pending entries.
        queue.addEvent(t->delegate(), t.get(), eEventFlags::OneShot, 0.0f);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(watch.isValid());
    // The one count left is the target's own; the queue's entries have given theirs back.
    EXPECT_EQ(t->peekWeakCounter()->count.load(), 1);
}
