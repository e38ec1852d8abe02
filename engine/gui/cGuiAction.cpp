/*
 * Runs timed changes on widgets, alone or nested in containers. A finite action's step turns
 * elapsed time into a progress from 0 to 1 and passes it to update; sequence, repeat and ease map
 * that progress onto their inner actions' update, while the group and the endless repeat step
 * theirs directly. start must come before stepping, since the containers hand their target on and
 * reset their position there.
 */
#include "engine/gui/cGuiAction.h"

#include "engine/core/cLogger.h"
#include "engine/gui/cWidget.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

namespace
{

void reportNullAction()
{
    logMessage(kLogError, "shared_ptr: NULL pointer exception");
}

// Progress of the inner action that fills [start, start + length] of its container's progress t. At
// t = 1 every inner action is at its end, whatever rounding the segment bounds gathered.
float segmentProgress(const cGuiFiniteTimeAction& inner, float t, float start, float length)
{
    // An inner action without length is at its end as soon as its turn comes, which also avoids
    // dividing by 0.
    if (inner.getDuration() <= 0.0f || length <= 0.0f || t >= 1.0f)
        return 1.0f;
    return std::clamp((t - start) / length, 0.0f, 1.0f);
}

} // namespace

void detail::reportMissingGuiProperty()
{
    logMessage(kLogError, "GUI action built for a property that is not registered");
}

void cGuiAction::setTarget(cWidget* target)
{
    mTarget = target;
}

cObject* cGuiAction::getTargetObject() const
{
    return mTarget.get();
}

bool cGuiFiniteTimeAction::step(float dt)
{
    mElapsed += dt;
    // Progress is clamped, so a large dt still ends on exactly 1; a duration of 0 finishes in the
    // first step.
    const float t = mDuration > 0.0f ? std::clamp(mElapsed / mDuration, 0.0f, 1.0f) : 1.0f;
    update(t);
    return t >= 1.0f;
}

float applyGuiEase(int kind, float t, float rate)
{
    // With rate 2, t = 0.5 gives 0.25 for In and about 0.71 for Out. InOut joins two mirrored
    // halves: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    switch (kind)
    {
    case eGuiEase::Linear:
        return t;
    case eGuiEase::In:
        return std::pow(t, rate);
    case eGuiEase::Out:
        return std::pow(t, 1.0f / rate);
    case eGuiEase::InOut:
    {
        const float u = 2.0f * t;
        return u < 1.0f ? 0.5f * std::pow(u, rate) : 1.0f - 0.5f * std::pow(2.0f - u, rate);
    }
    default:
        logMessage(kLogError, "unsupported ease function");
        return t;
    }
}

void cGuiRemove::update(float t)
{
    // Progress is ignored: the first update removes the widget, so in a sequence this happens when
    // its turn comes.
    if (cWidget* target = getTarget())
        target->removeFromParent();
}

cGuiSequence::cGuiSequence(cGuiFiniteTimeAction* a1, cGuiFiniteTimeAction* a2, cGuiFiniteTimeAction* a3,
                           cGuiFiniteTimeAction* a4, cGuiFiniteTimeAction* a5, cGuiFiniteTimeAction* a6)
    : cGuiFiniteTimeAction(0.0f)
{
    cGuiFiniteTimeAction* const actions[] = {a1, a2, a3, a4, a5, a6};
    initWithActions(6, actions);
}

void cGuiSequence::initWithActions(int count, cGuiFiniteTimeAction* const* actions)
{
    mActions.clear();
    mDuration = 0.0f;
    // The list ends at the first null, so an action after a gap is left out.
    for (int i = 0; i < count && actions && actions[i]; ++i)
        addAction(actions[i]);
}

void cGuiSequence::addAction(cGuiFiniteTimeAction* action)
{
    if (!action)
    {
        logMessage(kLogError, "Argument must be non-nil");
        return;
    }
    mActions.emplace_back(action);
    // Segment lengths are shares of this total, so actions are to be added before start.
    mDuration += action->getDuration();
}

void cGuiSequence::start()
{
    cGuiFiniteTimeAction::start();
    mIndex = 0;
    mSegmentStart = 0.0f;
    mSegmentLength = 0.0f;
    if (mActions.empty())
        return;
    // All actions get the target now, but only the first is started. Each later one starts when
    // its turn comes, so whatever its start reads from the widget includes the effect of those
    // before it.
    for (cSmartPtr<cGuiFiniteTimeAction>& action : mActions)
        action->setTarget(getTarget());
    mSegmentLength = mDuration > 0.0f ? mActions[0]->getDuration() / mDuration : 0.0f;
    mActions[0]->start();
}

void cGuiSequence::update(float t)
{
    // One call can pass through several actions. With durations 1 and 3 the segments are 0.25 and
    // 0.75 long; a jump to t = 0.5 updates the first with 1, starts the second at 0.25 and updates
    // it with 0.25 / 0.75 = 1/3. Each action thus gets its final update(1) before the next one
    // starts.
    while (mIndex < mActions.size())
    {
        cGuiFiniteTimeAction& current = *mActions[mIndex];
        const float c = segmentProgress(current, t, mSegmentStart, mSegmentLength);
        current.update(c);
        if (t < 1.0f && c < 1.0f)
            return;
        if (++mIndex < mActions.size())
        {
            mActions[mIndex]->start();
            mSegmentStart += mSegmentLength;
            mSegmentLength = mDuration > 0.0f ? mActions[mIndex]->getDuration() / mDuration : 0.0f;
        }
    }
}

void cGuiActionGroup::addAction(cGuiAction* action)
{
    if (!action)
    {
        logMessage(kLogError, "Argument must be non-nil");
        return;
    }
    mEntries.push_back({false, cSmartPtr<cGuiAction>(action)});
}

void cGuiActionGroup::start()
{
    for (sEntry& entry : mEntries)
    {
        entry.done = false;
        entry.action->setTarget(getTarget());
        entry.action->start();
    }
}

bool cGuiActionGroup::step(float dt)
{
    // An empty group is finished at once. Entries run side by side: all unfinished ones are
    // stepped even when an earlier one is not done, and finished ones are not stepped again until
    // start clears the flags.
    bool all = true;
    for (sEntry& entry : mEntries)
    {
        if (!entry.done && entry.action->step(dt))
            entry.done = true;
        all = all && entry.done;
    }
    return all;
}

// A null action or a count of 0 or less gives duration 0, so the first step ends it.
cGuiRepeat::cGuiRepeat(int count, cGuiFiniteTimeAction* action)
    : cGuiFiniteTimeAction(action && count > 0 ? action->getDuration() * float(count) : 0.0f), mInner(action),
      mCount(count)
{
    if (!action)
        reportNullAction();
}

void cGuiRepeat::start()
{
    cGuiFiniteTimeAction::start();
    mSegmentStart = 0.0f;
    mRemaining = mCount;
    if (!mInner)
        return;
    mSegmentLength = mDuration > 0.0f ? mInner->getDuration() / mDuration : 0.0f;
    mInner->setTarget(getTarget());
    mInner->start();
}

void cGuiRepeat::update(float t)
{
    if (!mInner)
        return;
    // Rounds are equal segments. Three rounds of 2 seconds last 6, each a third of the progress;
    // at t = 0.5 the first round is finished, the second started and updated with 0.5. If the
    // inner duration is 0, all rounds run in a single update.
    while (mRemaining > 0)
    {
        const float c = segmentProgress(*mInner, t, mSegmentStart, mSegmentLength);
        mInner->update(c);
        if (t < 1.0f && c < 1.0f)
            return;
        if (--mRemaining > 0)
        {
            mInner->start();
            mSegmentStart += mSegmentLength;
        }
    }
}

cGuiRepeatForever::cGuiRepeatForever(cGuiFiniteTimeAction* action) : mInner(action)
{
    if (!action)
        reportNullAction();
}

void cGuiRepeatForever::start()
{
    if (!mInner)
        return;
    mInner->setTarget(getTarget());
    mInner->start();
}

bool cGuiRepeatForever::step(float dt)
{
    // At most one restart per step, so an inner action of duration 0 runs once per step and does
    // not loop here. The result is always false, which keeps a group holding this action from
    // finishing.
    if (mInner && mInner->step(dt))
        mInner->start();
    return false;
}

cGuiEase::cGuiEase(cGuiFiniteTimeAction* action, float rate)
    : cGuiFiniteTimeAction(action ? action->getDuration() : 0.0f), mInner(action), mRate(rate)
{
    if (!action)
        reportNullAction();
}

void cGuiEase::start()
{
    cGuiFiniteTimeAction::start();
    if (!mInner)
        return;
    mInner->setTarget(getTarget());
    mInner->start();
}

void cGuiEase::update(float t)
{
    // Only the progress is bent, not the duration; for a positive rate 1 stays 1, so the inner
    // action still reaches its end.
    if (mInner)
        mInner->update(applyGuiEase(mKind, t, mRate));
}

} // namespace Tesk
