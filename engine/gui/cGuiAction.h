#pragma once

#include "engine/core/cObject.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Tesk
{

class cWidget;

// An animation of a widget over time. cWidget::runAction makes the widget the action's target,
// starts the action and steps it once a frame from the GUI event queue until it reports that it has
// finished. Containers hold their inner actions by strong reference. A new action has reference
// count 0 until runAction or a container takes it. Main thread only.
class cGuiAction : public cSmartPtrBase
{
public:
    // One frame of dt seconds; true when the action has finished.
    virtual bool step(float dt) = 0;
    // (Re)starts the action from its beginning.
    virtual void start() = 0;

    // Weak: an action never keeps its widget alive.
    void setTarget(cWidget* target);
    // The target widget, or null once it has died.
    cWidget* getTarget() const { return mTarget.get(); }

protected:
    // The target as the object its properties are read and written on, or null once it has died.
    cObject* getTargetObject() const;

private:
    cWeakPtr<cWidget> mTarget;
};

// An action of a fixed duration, driven by its progress t from 0 to 1. The step and start here
// serve every finite action.
class cGuiFiniteTimeAction : public cGuiAction
{
public:
    explicit cGuiFiniteTimeAction(float duration) : mDuration(duration > 0.0f ? duration : 0.0f) {}

    // elapsed += dt; t = elapsed / duration, within [0, 1] (1 for a duration of 0); finished at t = 1.
    bool step(float dt) override;
    void start() override { mElapsed = 0.0f; }
    float getDuration() const { return mDuration; }
    virtual void update(float t) = 0;

protected:
    float mDuration;
    float mElapsed = 0.0f;
};

// Ease kinds: 0 linear, 1 ease-in (t^rate), 2 ease-out (t^(1/rate)), 3 ease-in-out; any other kind
// logs "unsupported ease function" and is linear.
struct eGuiEase
{
    enum Enum : int32_t
    {
        Linear = 0,
        In = 1,
        Out = 2,
        InOut = 3,
    };
};
float applyGuiEase(int kind, float t, float rate);

// Waits for its duration.
class cGuiDelay : public cGuiFiniteTimeAction
{
public:
    explicit cGuiDelay(float duration) : cGuiFiniteTimeAction(duration) {}
    void update(float t) override {}
};

// Takes its target out of its parent (duration 0); the widget is deleted at the next GUI update
// unless someone else holds it.
class cGuiRemove : public cGuiFiniteTimeAction
{
public:
    cGuiRemove() : cGuiFiniteTimeAction(0.0f) {}
    void update(float t) override;
};

// Runs finite actions one after another; its duration is the sum of theirs. Progress t = 1
// completes every remaining action in one call, and zero-length actions run the moment their turn
// comes.
class cGuiSequence : public cGuiFiniteTimeAction
{
public:
    cGuiSequence() : cGuiFiniteTimeAction(0.0f) {}
    // Two to six actions; the list ends at the first null one.
    cGuiSequence(cGuiFiniteTimeAction* a1, cGuiFiniteTimeAction* a2, cGuiFiniteTimeAction* a3 = nullptr,
                 cGuiFiniteTimeAction* a4 = nullptr, cGuiFiniteTimeAction* a5 = nullptr,
                 cGuiFiniteTimeAction* a6 = nullptr);

    // Clears the sequence, then adds the entries up to the first null one.
    void initWithActions(int count, cGuiFiniteTimeAction* const* actions);
    // Appends; its duration adds to the sequence's. A null action is logged and ignored.
    void addAction(cGuiFiniteTimeAction* action);

    void start() override;
    void update(float t) override;
    size_t getActionCount() const { return mActions.size(); }

private:
    std::vector<cSmartPtr<cGuiFiniteTimeAction>> mActions;
    size_t mIndex = 0;
    float mSegmentStart = 0.0f;
    float mSegmentLength = 0.0f;
};

// Runs actions side by side (any kind, finite or not); finished when all are. Having no duration,
// a group is run directly on a widget, never inside a sequence, repeat or ease.
class cGuiActionGroup : public cGuiAction
{
public:
    // A null action is logged and ignored.
    void addAction(cGuiAction* action);
    void start() override;
    bool step(float dt) override;

private:
    struct sEntry
    {
        bool done = false;
        cSmartPtr<cGuiAction> action;
    };
    std::vector<sEntry> mEntries;
};

// Runs its inner action `count` times; duration = inner duration * count.
class cGuiRepeat : public cGuiFiniteTimeAction
{
public:
    // A null action logs "shared_ptr: NULL pointer exception" and the repeat does nothing.
    cGuiRepeat(int count, cGuiFiniteTimeAction* action);
    void start() override;
    void update(float t) override;

private:
    cSmartPtr<cGuiFiniteTimeAction> mInner;
    int mCount;
    int mRemaining = 0;
    float mSegmentStart = 0.0f;
    float mSegmentLength = 0.0f;
};

// Runs its inner action again as soon as it finishes; never finishes itself.
class cGuiRepeatForever : public cGuiAction
{
public:
    // A null action logs "shared_ptr: NULL pointer exception".
    explicit cGuiRepeatForever(cGuiFiniteTimeAction* action);
    void start() override;
    // The rest of the frame's time after the inner action finished is dropped.
    bool step(float dt) override;

private:
    cSmartPtr<cGuiFiniteTimeAction> mInner;
};

// Drives its inner action through an ease-in curve of the given rate.
class cGuiEase : public cGuiFiniteTimeAction
{
public:
    cGuiEase(cGuiFiniteTimeAction* action, float rate);
    void start() override;
    void update(float t) override;

private:
    cSmartPtr<cGuiFiniteTimeAction> mInner;
    int mKind = eGuiEase::In;
    float mRate;
};

namespace detail
{
template <class P> using tGuiPropertyValue = std::decay_t<decltype(std::declval<const P&>().get(nullptr))>;
// Logged when an action is built for a property that is not registered; the action then changes
// nothing but keeps its duration, so sequences around it keep their timing.
void reportMissingGuiProperty();
} // namespace detail

// The property actions, one template per kind over the registered property type (float, bool,
// sGuiVec2, sGuiColor3f). They read and write the property on the target through the class
// registry; nothing happens once the target has died. The property belongs to the widget classes
// and is not owned.
template <class P> class cGuiPropertyAction : public cGuiFiniteTimeAction
{
public:
    using tValue = detail::tGuiPropertyValue<P>;

protected:
    cGuiPropertyAction(P* property, float duration, int easeKind, float rate)
        : cGuiFiniteTimeAction(duration), mProperty(property), mEaseKind(easeKind), mRate(rate)
    {
        if (!property)
            detail::reportMissingGuiProperty();
    }
    // The target's object when it lives and the property exists.
    cObject* object() const { return mProperty ? getTargetObject() : nullptr; }
    float eased(float t) const { return applyGuiEase(mEaseKind, t, mRate); }

    P* mProperty;
    int mEaseKind;
    float mRate;
};

// Sets the property to a value (duration 0).
template <class P> class cGuiSetAction : public cGuiPropertyAction<P>
{
public:
    using tValue = typename cGuiPropertyAction<P>::tValue;
    cGuiSetAction(P* property, const tValue& value) : cGuiPropertyAction<P>(property, 0.0f, 0, 1.0f), mValue(value) {}
    void update(float t) override
    {
        if (cObject* o = this->object())
            this->mProperty->set(o, mValue);
    }

private:
    tValue mValue;
};

// From the value at start to a target value.
template <class P> class cGuiLinearToAction : public cGuiPropertyAction<P>
{
public:
    using tValue = typename cGuiPropertyAction<P>::tValue;
    cGuiLinearToAction(P* property, const tValue& target, int easeKind, float duration, float rate)
        : cGuiPropertyAction<P>(property, duration, easeKind, rate), mTarget(target)
    {}
    void start() override
    {
        cGuiFiniteTimeAction::start();
        if (cObject* o = this->object())
            mStart = this->mProperty->get(o);
    }
    void update(float t) override
    {
        if (cObject* o = this->object())
            this->mProperty->set(o, mStart + (mTarget - mStart) * this->eased(t));
    }

private:
    tValue mTarget;
    tValue mStart{};
};

// Adds a delta over the duration. Only the change since the last update is added, so what others
// do to the property meanwhile survives.
template <class P> class cGuiLinearByAction : public cGuiPropertyAction<P>
{
public:
    using tValue = typename cGuiPropertyAction<P>::tValue;
    cGuiLinearByAction(P* property, const tValue& delta, int easeKind, float duration, float rate)
        : cGuiPropertyAction<P>(property, duration, easeKind, rate), mDelta(delta)
    {}
    void start() override
    {
        cGuiFiniteTimeAction::start();
        mLast = 0.0f;
    }
    void update(float t) override
    {
        cObject* o = this->object();
        if (!o)
            return;
        const float e = this->eased(t);
        this->mProperty->set(o, this->mProperty->get(o) + mDelta * (e - mLast));
        mLast = e;
    }

private:
    tValue mDelta;
    float mLast = 0.0f;
};

// From one given value to another.
template <class P> class cGuiLinearFromToAction : public cGuiPropertyAction<P>
{
public:
    using tValue = typename cGuiPropertyAction<P>::tValue;
    cGuiLinearFromToAction(P* property, const tValue& from, const tValue& to, int easeKind, float duration, float rate)
        : cGuiPropertyAction<P>(property, duration, easeKind, rate), mFrom(from), mTo(to)
    {}
    void update(float t) override
    {
        if (cObject* o = this->object())
            this->mProperty->set(o, mFrom + (mTo - mFrom) * this->eased(t));
    }

private:
    tValue mFrom;
    tValue mTo;
};

// The constructors the game uses: each returns a new action with reference count 0, for the
// property type given.
struct cGuiSet
{
    template <class P>
    static cGuiSetAction<P>* create(P* property, const std::type_identity_t<detail::tGuiPropertyValue<P>>& value)
    {
        return new cGuiSetAction<P>(property, value);
    }
};
struct cGuiLinearTo
{
    template <class P>
    static cGuiLinearToAction<P>* create(P* property, const std::type_identity_t<detail::tGuiPropertyValue<P>>& target,
                                         int easeKind, float duration, float rate)
    {
        return new cGuiLinearToAction<P>(property, target, easeKind, duration, rate);
    }
};
struct cGuiLinearBy
{
    template <class P>
    static cGuiLinearByAction<P>* create(P* property, const std::type_identity_t<detail::tGuiPropertyValue<P>>& delta,
                                         int easeKind, float duration, float rate)
    {
        return new cGuiLinearByAction<P>(property, delta, easeKind, duration, rate);
    }
};
struct cGuiLinearFromTo
{
    template <class P>
    static cGuiLinearFromToAction<P>*
    create(P* property, const std::type_identity_t<detail::tGuiPropertyValue<P>>& from,
           const std::type_identity_t<detail::tGuiPropertyValue<P>>& to, int easeKind, float duration, float rate)
    {
        return new cGuiLinearFromToAction<P>(property, from, to, easeKind, duration, rate);
    }
};

} // namespace Tesk
