#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <vector>

namespace Tesk
{

// Flags of a queued call.
struct eEventFlags
{
    enum Enum : int32_t
    {
        None = 0,
        OneShot = 1, // removed after its call
        Held = 2,    // skipped; its time does not advance
    };
};

// One queued call. Plain entries call `call` with the time; parameter entries call `paramCall`
// with the time and `param`.
struct sEventQueueEntry
{
    cWeakPtr<cWeakPtrBase> target; // guards the entry; the program-lifetime owner for static entries
    fastdelegate::FastDelegate1<float> call;
    fastdelegate::FastDelegate2<float, cSmartPtrBase*> paramCall;
    float period = 0.0f; // seconds between calls; 0 calls at every update
    int32_t flags = 0;   // eEventFlags
    cSmartPtr<cSmartPtrBase> param;
    float elapsed = 0.0f; // seconds accumulated since the last call
};

// A list of delegate calls advanced once a frame with the frame time: called at every update, once
// at the next update, once after a delay, or periodically, and dropped when their target dies.
//
//   flags    period  behaviour
//   0        0       called at every update with the frame time
//   OneShot  0       called once, at the next update, with the frame time
//   0        p > 0   called each time more than p seconds have accumulated, with the accumulated time
//   OneShot  p > 0   called once after more than p seconds, with the accumulated time
//
// Main thread only, without a lock: every operation logs "cEventQueue can be called only on main
// thread" when called elsewhere and then runs regardless. Callbacks may add entries and remove
// entries of the same queue during update; entries added during an update are first visited by the
// next one. Destroying the queue calls nothing and releases every target and parameter.
class cEventQueue
{
public:
    void addEvent(const fastdelegate::FastDelegate1<float>& call, cWeakPtrBase* target, int32_t flags, float period);
    // Bound to the program-lifetime owner: lives until removed or, when one-shot, called.
    void addStaticEvent(const fastdelegate::FastDelegate1<float>& call, int32_t flags, float period);
    // Bound to the program-lifetime owner; holds a reference to `param` (may be null) while queued.
    void addParamEvent(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call, int32_t flags,
                       cSmartPtrBase* param, float period);

    // Unbinds the first live entry whose delegate equals the given one; the next update that reaches
    // it drops it. One entry per call; nothing when none matches.
    void removeEvent(const fastdelegate::FastDelegate1<float>& call);
    void removeParamEvent(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call);

    // Advances the time of every entry present at the start and makes the due calls. Removing an
    // entry moves the last unvisited one into its place, which is visited next, so the order of the
    // entries changes.
    void update(float dt);

    size_t size() const { return mEntries.size(); }

private:
    void removeAt(size_t index, size_t last);

    std::vector<sEventQueueEntry> mEntries;
};

} // namespace Tesk
