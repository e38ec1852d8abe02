#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Tesk
{

// One listener of an event: a delegate guarded by a weak reference to the object that owns it. The
// slot is live while the owner lives; a slot whose owner died (or was given as null) is free.
template <class Delegate> struct sEventListener
{
    cWeakPtr<cWeakPtrBase> owner;
    Delegate delegate;

    bool isLive() const { return owner.isValid(); }
};

// Multicast event over one delegate type (FastDelegate0/1/2 with the event's parameters). Firing
// calls every live listener in slot order; an owner that dies needs not unsubscribe, its slot is
// reused by the next addListener. Main thread only, without a lock.
//
// Listeners may add and remove listeners while the event fires: the slot array and its size are
// re-read after every call. A listener appended during a fire is called in that fire; one that
// removes itself or an earlier listener makes the next listener skip that fire. The event itself
// must outlive its fire (widgets defer their deletion for this).
template <class Delegate> class cEvent
{
public:
    using tDelegate = Delegate;
    using tListener = sEventListener<Delegate>;

    // Reuses the first free slot in place, else appends. Duplicates are not checked: a delegate
    // added twice is called twice per fire.
    void addListener(const Delegate& delegate, cWeakPtrBase* owner)
    {
        for (tListener& slot : mListeners)
        {
            if (!slot.isLive())
            {
                slot.owner = owner;
                slot.delegate = delegate;
                return;
            }
        }
        mListeners.push_back(tListener{cWeakPtr<cWeakPtrBase>(owner), delegate});
    }

    // Erases the first slot whose delegate equals the given one, live or not; later slots keep
    // their order. Nothing happens when none matches.
    void removeListener(const Delegate& delegate)
    {
        for (size_t i = 0; i < mListeners.size(); ++i)
        {
            if (mListeners[i].delegate == delegate)
            {
                mListeners.erase(mListeners.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }

    // Calls every live listener with the arguments, passed as the delegate's parameters declare
    // them (a by-value parameter gives each listener its own copy).
    template <class... Args> void fire(Args&&... args)
    {
        for (size_t i = 0; i < mListeners.size(); ++i)
        {
            if (!mListeners[i].isLive() || mListeners[i].delegate.empty())
                continue;
            // A copy: the call may grow the array and move the slot.
            Delegate call = mListeners[i].delegate;
            call(args...);
        }
    }

    const std::vector<tListener>& getListeners() const { return mListeners; }

private:
    std::vector<tListener> mListeners;
};

// Reference-counted carrier of one value, handed to callbacks that take a cSmartPtrBase pointer
// (queued calls, file completions). Created with count 0; whoever queues it holds it through a
// cSmartPtr and it dies with the last reference.
template <class T> class cEventParam : public cSmartPtrBase
{
public:
    cEventParam() = default;
    explicit cEventParam(T value) : mValue(std::move(value)) {}

    T& getValue() { return mValue; }
    const T& getValue() const { return mValue; }

private:
    T mValue{};
};

} // namespace Tesk
