#include "engine/gui/cWidget.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"

#include <algorithm>

namespace Tesk
{

sClassInfo* cWidget::sClass = nullptr;

cWidget::~cWidget()
{
    for (sChild& c : mChildren)
        c.widget->mParent = nullptr;
}

void cWidget::registerClass()
{
    if (sClass)
        return;
    sClass = Tesk::registerClass("cWidget", "cObject", &cWidget::newInstance);
    sClass->properties.push_back(new cProperty_float("Rotation", 0, "Group:Appearance;Desc:Rotation (in radians",
                                                     &cWidget::getRotation, &cWidget::setRotation));
}

cProperty_float* cWidget::getPropertyRotation()
{
    static cProperty_float* rotation = nullptr;
    if (!rotation && sClass)
        for (cProperty* property : sClass->properties)
            if (property->getType() == ePropertyType::Float && property->getName() == "Rotation")
            {
                rotation = static_cast<cProperty_float*>(property);
                break;
            }
    return rotation;
}

void cWidget::setTouchHandler(const tTouchHandler& handler, cWeakPtrBase* target)
{
    mTouchHandler = handler;
    mTouchTarget = target;
}

bool cWidget::callTouchHandler(sGuiEvent& event)
{
    if (mTouchHandler.empty() || !mTouchTarget.isValid())
        return false;
    tTouchHandler handler = mTouchHandler;
    return handler(this, event);
}

void cWidget::runAction(cGuiAction* action)
{
    if (!action)
    {
        logMessage(kLogError, "Argument must be non-nil");
        return;
    }
    if (mActions.empty())
        if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
            gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions), this, 0, 0.0f);
    mActions.emplace_back(action);
    action->setTarget(this);
    action->start();
}

void cWidget::updateActions(float dt)
{
    // Actions run while stepping are stepped in the same pass (the size is read again each time).
    std::vector<cSmartPtr<cGuiAction>> kept;
    for (size_t i = 0; i < mActions.size(); ++i)
    {
        cSmartPtr<cGuiAction> action = mActions[i];
        if (!action->step(dt))
            kept.push_back(action);
    }
    mActions.swap(kept);
    if (mActions.empty())
        if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
            gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions));
}

void cWidget::stopAllActions()
{
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
        gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cWidget::updateActions));
    mActions.clear();
}

void cWidget::addChild(cWidget* child, int32_t z)
{
    if (!child)
        return;
    if (child->mParent)
    {
        logMessage(kLogError, "cWidget::addChild: the widget already has a parent");
        return;
    }
    if (z == kTopZ)
        z = mChildren.empty() ? 0 : std::max(mChildren.back().z, 0);
    auto at = std::upper_bound(mChildren.begin(), mChildren.end(), z,
                               [](int32_t value, const sChild& c) { return value < c.z; });
    mChildren.insert(at, sChild{cSmartPtr<cWidget>(child), z});
    child->mParent = this;
}

void cWidget::addChildWithTag(cWidget* child, int32_t z, int32_t tag)
{
    addChild(child, z);
    if (child)
        child->mTag = tag;
}

void cWidget::removeChild(cWidget* child)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it)
    {
        if (it->widget.get() != child)
            continue;
        // The GUI deletes the widget at its next update, so a widget may remove itself from its
        // own handler.
        cSmartPtr<cWidget> keep = it->widget;
        child->mParent = nullptr;
        mChildren.erase(it);
        if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
            gui->deferRelease(keep.get());
        return;
    }
}

void cWidget::removeChildByTag(int32_t tag)
{
    if (cWidget* child = getChildByTag(tag))
        removeChild(child);
}

cWidget* cWidget::getChildByTag(int32_t tag) const
{
    for (const sChild& c : mChildren)
        if (c.widget->mTag == tag)
            return c.widget.get();
    return nullptr;
}

void cWidget::removeFromParent()
{
    if (mParent)
        mParent->removeChild(this);
}

cDockLayout::cDockLayout()
{
    if (cGuiManager* gui = cSingleton<cGuiManager>::mSingleton)
    {
        mBaseWidth = gui->getWidth();
        mBaseHeight = gui->getHeight();
    }
}

cDockLayout::cDockLayout(int mode, float baseWidth, float baseHeight, bool useSafeArea)
    : mMode(mode), mBaseWidth(baseWidth), mBaseHeight(baseHeight), mUseSafeArea(useSafeArea)
{}

} // namespace Tesk
