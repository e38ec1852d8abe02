#pragma once

#include "engine/core/cProperty.h"
#include "engine/core/cSmartPtr.h"

namespace Tesk
{

class cWidget;

// An animation of a widget over time. cWidget::runAction makes the widget its target, starts the
// action and steps it once a frame from the GUI event queue until it reports that it has finished.
// Reference-counted; main thread only.
class cGuiAction : public cSmartPtrBase
{
public:
    // One frame of dt seconds; true when the action has finished.
    virtual bool step(float dt) = 0;
    // (Re)starts the action from its beginning.
    virtual void start() = 0;

    void setTarget(cWidget* target) { mTarget = target; }
    // The target widget, or null once it has died.
    cWidget* getTarget() const { return mTarget.get(); }

protected:
    cWeakPtr<cWidget> mTarget;
};

// An action of a fixed duration, driven by its progress t from 0 to 1.
class cGuiFiniteTimeAction : public cGuiAction
{
public:
    explicit cGuiFiniteTimeAction(float duration) : mDuration(duration) {}

    // elapsed += dt; t = elapsed / duration capped at 1 (1 for a duration of 0); finished at t = 1.
    bool step(float dt) override;
    void start() override { mElapsed = 0.0f; }
    float getDuration() const { return mDuration; }
    virtual void update(float t) = 0;

protected:
    float mDuration;
    float mElapsed = 0.0f;
};

// Ease curves of the property actions: 0 linear, 1 ease-in (t^rate), 2 ease-out (t^(1/rate)),
// 3 ease-in-out; any other kind logs "unsupported ease function" and is linear.
float applyGuiEase(int kind, float t, float rate);

// Adds `delta` to a float property of the target over the duration, eased. Only the change since
// the last update is added, so what others do to the property meanwhile survives.
class cGuiLinearBy : public cGuiFiniteTimeAction
{
public:
    // New, with reference count 0. The property belongs to the widget classes (not owned).
    static cGuiLinearBy* create(cProperty_float* property, float delta, int easeKind, float duration, float rate);

    void start() override;
    void update(float t) override;

private:
    cGuiLinearBy(cProperty_float* property, float delta, int easeKind, float duration, float rate);

    cProperty_float* mProperty;
    float mDelta;
    int mEaseKind;
    float mRate;
    float mLast = 0.0f;
};

// Runs its inner action again as soon as it finishes; never finishes itself.
class cGuiRepeatForever : public cGuiAction
{
public:
    explicit cGuiRepeatForever(cGuiFiniteTimeAction* inner);

    void start() override;
    // The rest of the frame's time after the inner action finished is dropped.
    bool step(float dt) override;

private:
    cSmartPtr<cGuiFiniteTimeAction> mInner;
};

} // namespace Tesk
