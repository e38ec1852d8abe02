#include "engine/core/cEventQueue.h"
#include "engine/core/cTaskManager.h"

#include <utility>

namespace Tesk
{

namespace
{
constexpr const char* kOperation = "cEventQueue";

// The entry a removal looks for: bound to a live target, with the same delegate in the given slot.
// Empty delegates never match, or removing an empty plain delegate would hit parameter entries.
template <class Delegate, class Member>
void unbindFirst(std::vector<sEventQueueEntry>& entries, const Delegate& call, Member member)
{
    if (call.empty())
        return;
    for (sEventQueueEntry& entry : entries)
    {
        if (entry.target.isValid() && entry.target.getRawTarget() && entry.*member == call)
        {
            entry.target.reset();
            return;
        }
    }
}
} // namespace

void cEventQueue::addEvent(const fastdelegate::FastDelegate1<float>& call, cWeakPtrBase* target, int32_t flags,
                           float period)
{
    checkMainThread(kOperation);
    sEventQueueEntry& entry = mEntries.emplace_back();
    entry.target = target;
    entry.call = call;
    entry.flags = flags;
    entry.period = period;
}

void cEventQueue::addStaticEvent(const fastdelegate::FastDelegate1<float>& call, int32_t flags, float period)
{
    addEvent(call, getStaticOwner(), flags, period);
}

void cEventQueue::addParamEvent(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call, int32_t flags,
                                cSmartPtrBase* param, float period)
{
    checkMainThread(kOperation);
    sEventQueueEntry& entry = mEntries.emplace_back();
    entry.target = getStaticOwner();
    entry.paramCall = call;
    entry.flags = flags;
    entry.period = period;
    entry.param = param;
}

void cEventQueue::removeEvent(const fastdelegate::FastDelegate1<float>& call)
{
    checkMainThread(kOperation);
    unbindFirst(mEntries, call, &sEventQueueEntry::call);
}

void cEventQueue::removeParamEvent(const fastdelegate::FastDelegate2<float, cSmartPtrBase*>& call)
{
    checkMainThread(kOperation);
    unbindFirst(mEntries, call, &sEventQueueEntry::paramCall);
}

void cEventQueue::removeAt(size_t index, size_t last)
{
    // `last` is the last entry not yet visited; it takes the removed entry's place. The vacated
    // position is emptied now so that a removal during the rest of the update cannot find it.
    if (last != index)
        mEntries[index] = std::move(mEntries[last]);
    mEntries[last].target.reset();
    mEntries[last].param.reset();
}

void cEventQueue::update(float dt)
{
    checkMainThread(kOperation);
    const size_t count = mEntries.size();
    size_t removed = 0;
    size_t j = 0;
    while (j < count - removed)
    {
        sEventQueueEntry& entry = mEntries[j];
        if (!entry.target.isValid())
        {
            ++removed;
            removeAt(j, count - removed);
            continue;
        }
        if (entry.flags & eEventFlags::Held)
        {
            ++j;
            continue;
        }
        float time = dt;
        if (entry.period > 0.0f)
        {
            entry.elapsed += dt;
            if (!(entry.elapsed > entry.period))
            {
                ++j;
                continue;
            }
            time = entry.elapsed; // the excess over the period is not carried over
            entry.elapsed = 0.0f;
        }

        const bool oneShot = (entry.flags & eEventFlags::OneShot) != 0;
        // Copies: the callback may add entries and so move this one.
        if (!entry.call.empty())
        {
            fastdelegate::FastDelegate1<float> call = entry.call;
            call(time);
        }
        else if (!entry.paramCall.empty())
        {
            fastdelegate::FastDelegate2<float, cSmartPtrBase*> call = entry.paramCall;
            cSmartPtr<cSmartPtrBase> param = entry.param;
            call(time, param.get());
        }

        if (oneShot)
        {
            ++removed;
            removeAt(j, count - removed);
            continue;
        }
        ++j;
    }
    if (removed > 0)
        mEntries.erase(mEntries.begin() + std::ptrdiff_t(count - removed), mEntries.begin() + std::ptrdiff_t(count));
}

} // namespace Tesk
