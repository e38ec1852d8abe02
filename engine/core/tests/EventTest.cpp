/*
 * Checks how cEvent keeps its listener slots and calls them when fired. Each slot pairs a delegate
 * with an owner, and a slot whose owner is null or dead is skipped and can be taken by a later
 * listener. Listener objects write their names into a journal, which the fixture's fire() clears,
 * fills by firing once and returns, so tests compare exact call order. Much of the checking
 * concerns listeners that add, remove or destroy others while the event is being fired, where the
 * result depends on slot positions.
 */
#include "engine/core/cEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fastdelegate::FastDelegate0;
using fastdelegate::FastDelegate1;
using Tesk::cEvent;
using Tesk::cSmartPtr;

namespace
{

using Journal = std::vector<std::string>;

// An owner whose listener writes its name into a journal; it can also act on the event it listens
// to while that event fires.
struct Listener : Tesk::cSmartPtrBase
{
    Listener(Journal* journal, std::string name) : mJournal(journal), mName(std::move(name)) {}

    void onFire() { mJournal->push_back(mName); }
    void removeSelf()
    {
        onFire();
        // Must bind the same object and method as the slot being removed; a delegate to onFire
        // would not match it.
        mEvent->removeListener(FastDelegate0<void>(this, &Listener::removeSelf));
    }
    void addOther()
    {
        onFire();
        // Adds a slot on each call without looking for an equal one, so firing twice leaves mOther
        // registered twice.
        mEvent->addListener(FastDelegate0<void>(mOther, &Listener::onFire), mOther);
    }
    void killOther()
    {
        onFire();
        // Resets the test's own smart pointer, the only reference to the other listener, so that
        // listener dies in the middle of the fire. On a second fire the pointer is already null
        // and nothing more happens.
        mOtherOwner->reset();
    }

    FastDelegate0<void> fire() { return FastDelegate0<void>(this, &Listener::onFire); }

    Journal* mJournal;
    std::string mName;
    cEvent<FastDelegate0<void>>* mEvent = nullptr;
    Listener* mOther = nullptr;
    // Points at a smart pointer in the test body, which has to stay in scope as long as the event
    // can fire.
    cSmartPtr<Listener>* mOtherOwner = nullptr;
};

struct EventFixture : ::testing::Test
{
    // The returned pointer is the sole owner, so resetting it in a test kills the listener. The
    // event does not keep it alive.
    cSmartPtr<Listener> make(const std::string& name)
    {
        auto* l = new Listener(&journal, name);
        l->mEvent = &event;
        return cSmartPtr<Listener>(l);
    }
    Journal fire()
    {
        journal.clear();
        event.fire();
        return journal;
    }

    Journal journal;
    cEvent<FastDelegate0<void>> event;
};

} // namespace

TEST_F(EventFixture, FreeSlotsAreSkippedAndReusedInPlace)
{
    EXPECT_TRUE(fire().empty()) << "no listeners";

    auto a = make("a"), b = make("b"), c = make("c");
    event.addListener(a->fire(), a.get());
    event.addListener(b->fire(), b.get());
    event.addListener(a->fire(), nullptr); // a null owner: free from the start
    // The delegate in the third slot is valid and bound to a live object, yet "a" appears once:
    // the owner decides whether a slot is called, not the delegate.
    EXPECT_EQ(fire(), (Journal{"a", "b"}));

    b.reset();
    EXPECT_EQ(fire(), (Journal{"a"})) << "a dead owner's listener is not called";

    // The slots are now a, dead, null-owner. The search for a free one runs from the front, so c
    // takes index 1 and d index 2, and the list stays at three.
    event.addListener(c->fire(), c.get());
    ASSERT_EQ(event.getListeners().size(), 3u);
    EXPECT_EQ(event.getListeners()[1].owner.get(), c.get()) << "the dead slot is reused at its index";
    auto d = make("d");
    event.addListener(d->fire(), d.get());
    EXPECT_EQ(event.getListeners().size(), 3u) << "the null-owner slot is taken next";
    EXPECT_EQ(fire(), (Journal{"a", "c", "d"}));
}

TEST_F(EventFixture, DuplicatesAndRemoval)
{
    auto a = make("a"), b = make("b");
    event.addListener(a->fire(), a.get());
    event.addListener(b->fire(), b.get());
    event.addListener(a->fire(), a.get());
    EXPECT_EQ(fire(), (Journal{"a", "b", "a"}));

    // The slots a, b, a become b, a. Later slots shift down instead of the last one filling the
    // gap, so listeners keep their relative order.
    event.removeListener(a->fire());
    EXPECT_EQ(fire(), (Journal{"b", "a"})) << "only the first equal slot goes; order kept";

    auto never = make("never");
    // Neither an unregistered delegate nor an empty one matches a slot, so both removals leave the
    // list as it was.
    event.removeListener(never->fire());
    event.removeListener(FastDelegate0<void>());
    EXPECT_EQ(fire(), (Journal{"b", "a"}));

    // The delegate has to be copied while b is alive, since b->fire() cannot be called after the
    // reset. The copy is then just compared, never invoked.
    const FastDelegate0<void> deadCall = b->fire();
    b.reset();
    event.removeListener(deadCall);
    ASSERT_EQ(event.getListeners().size(), 1u) << "a dead slot is found by its delegate alone";
    EXPECT_EQ(event.getListeners()[0].owner.get(), a.get());
}

TEST_F(EventFixture, ListenersChangingTheEventDuringAFire)
{
    struct Case
    {
        const char* what;
        // Bound for "b", the second of four listeners, so each action happens at index 1 with c
        // and d still to come.
        void (Listener::*first)();
        Journal firstFire;
        // Differs from firstFire where the change outlasts the fire: after "remove self" b is gone
        // for good and c is called again, and "append" has registered x twice by then.
        Journal secondFire;
    } cases[] = {
        // Removing itself shifts "c" into the current index: skipped this time only.
        {"remove self", &Listener::removeSelf, {"a", "b", "d"}, {"a", "c", "d"}},
        // An appended listener lies beyond the old size and is called in the same fire.
        {"append", &Listener::addOther, {"a", "b", "c", "d", "x"}, {"a", "b", "c", "d", "x", "x"}},
        // The owner of the next listener dies: skipped when its index comes.
        {"kill next", &Listener::killOther, {"a", "b", "d"}, {"a", "b", "d"}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an event without slots. Slots left by the previous case have dead
        // owners and could be reused, which would blur the positions this test depends on.
        cEvent<FastDelegate0<void>> fresh;
        event = fresh;
        auto a = make("a"), b = make("b"), cc = make("c"), d = make("d"), x = make("x");
        b->mOther = x.get();
        // Lets b drop the only reference to c while the loop stands at b's slot.
        b->mOtherOwner = &cc;
        event.addListener(a->fire(), a.get());
        event.addListener(FastDelegate0<void>(b.get(), c.first), b.get());
        event.addListener(cc->fire(), cc.get());
        event.addListener(d->fire(), d.get());
        EXPECT_EQ(fire(), c.firstFire) << c.what;
        EXPECT_EQ(fire(), c.secondFire) << c.what;
    }
}

TEST_F(EventFixture, AddingIntoAFreeSlotDuringAFireDependsOnItsPlace)
{
    auto a = make("a"), gone1 = make("gone1"), b = make("b"), gone2 = make("gone2"), x = make("x");
    // Takes slot 0, which becomes free when gone1 is reset below, ahead of a in slot 1 and b in
    // slot 2.
    event.addListener(gone1->fire(), gone1.get());
    event.addListener(a->fire(), a.get());
    event.addListener(FastDelegate0<void>(b.get(), &Listener::addOther), b.get());
    gone1.reset();
    b->mOther = x.get();
    // Slot 0 is free and lies before the caller: x lands there and waits for the next fire.
    EXPECT_EQ(fire(), (Journal{"a", "b"}));
    EXPECT_EQ(event.getListeners()[0].owner.get(), x.get());

    // Now the free slot lies after the caller: x is called in the same fire.
    event.addListener(gone2->fire(), gone2.get());
    gone2.reset();
    // The slots were x, a, b, dead. Removing x shifts them to a, b, dead, so b's call puts x at
    // index 2, which the running fire has yet to reach.
    event.removeListener(x->fire());
    EXPECT_EQ(fire(), (Journal{"a", "b", "x"}));
}

TEST(Event, StringListenersGetTheirOwnCopy)
{
    struct Reader : Tesk::cSmartPtrBase
    {
        std::vector<std::string> seen;
        void scribble(std::string text)
        {
            // Stores the text before overwriting its parameter. If both listeners shared one
            // string, r2 would see "changed" instead of "link".
            seen.push_back(text);
            text = "changed";
        }
    };
    cSmartPtr<Reader> r1(new Reader), r2(new Reader);
    cEvent<FastDelegate1<std::string>> event;
    event.addListener(FastDelegate1<std::string>(r1.get(), &Reader::scribble), r1.get());
    event.addListener(FastDelegate1<std::string>(r2.get(), &Reader::scribble), r2.get());
    std::string text = "link";
    event.fire(text);
    EXPECT_EQ(text, "link");
    EXPECT_EQ(r1->seen, std::vector<std::string>{"link"});
    EXPECT_EQ(r2->seen, std::vector<std::string>{"link"});
}

TEST(Event, DestroyingTheEventCallsNothingAndLeavesOwnersAlone)
{
    Journal journal;
    cSmartPtr<Listener> owner(new Listener(&journal, "a"));
    {
        cEvent<FastDelegate0<void>> event;
        event.addListener(owner->fire(), owner.get());
        event.addListener(owner->fire(), owner.get());
        // One count belongs to the living owner and one to each of the two slots. Slots count on
        // the weak counter and not on the object, so the reference count is still 1 below.
        EXPECT_EQ(owner->peekWeakCounter()->count.load(), 3);
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(owner->getRefCount(), 1);
    EXPECT_EQ(owner->peekWeakCounter()->count.load(), 1) << "the slots let go of the block";
}

TEST(Event, ParamCarriesItsValueAndDiesWithTheLastReference)
{
    cSmartPtr<Tesk::cEventParam<int>> param(new Tesk::cEventParam<int>(7));
    // A weak pointer does not keep the parameter alive, so it turns invalid as soon as the single
    // strong reference is reset.
    Tesk::cWeakPtr<Tesk::cEventParam<int>> watch(param.get());
    EXPECT_EQ(param->getValue(), 7);
    param.reset();
    EXPECT_FALSE(watch.isValid());
}
