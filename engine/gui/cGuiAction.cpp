#include "engine/gui/cGuiAction.h"

#include "engine/core/cLogger.h"
#include "engine/gui/cWidget.h"

#include <algorithm>
#include <cmath>

namespace Tesk
{

bool cGuiFiniteTimeAction::step(float dt)
{
    mElapsed += dt;
    const float t = mDuration > 0.0f ? std::min(1.0f, mElapsed / mDuration) : 1.0f;
    update(t);
    return t >= 1.0f;
}

float applyGuiEase(int kind, float t, float rate)
{
    switch (kind)
    {
    case 0:
        return t;
    case 1:
        return std::pow(t, rate);
    case 2:
        return std::pow(t, 1.0f / rate);
    case 3:
    {
        const float u = 2.0f * t;
        return u < 1.0f ? 0.5f * std::pow(u, rate) : 1.0f - 0.5f * std::pow(2.0f - u, rate);
    }
    default:
        logMessage(kLogError, "unsupported ease function");
        return t;
    }
}

cGuiLinearBy* cGuiLinearBy::create(cProperty_float* property, float delta, int easeKind, float duration, float rate)
{
    return new cGuiLinearBy(property, delta, easeKind, duration, rate);
}

cGuiLinearBy::cGuiLinearBy(cProperty_float* property, float delta, int easeKind, float duration, float rate)
    : cGuiFiniteTimeAction(duration), mProperty(property), mDelta(delta), mEaseKind(easeKind), mRate(rate)
{}

void cGuiLinearBy::start()
{
    cGuiFiniteTimeAction::start();
    mLast = 0.0f;
}

void cGuiLinearBy::update(float t)
{
    cWidget* target = getTarget();
    if (!target || !mProperty)
        return;
    const float eased = applyGuiEase(mEaseKind, t, mRate);
    mProperty->set(target, mProperty->get(target) + mDelta * (eased - mLast));
    mLast = eased;
}

cGuiRepeatForever::cGuiRepeatForever(cGuiFiniteTimeAction* inner) : mInner(inner)
{
    if (!inner)
        logMessage(kLogError, "shared_ptr: NULL pointer exception");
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
    if (mInner && mInner->step(dt))
        mInner->start();
    return false;
}

} // namespace Tesk
