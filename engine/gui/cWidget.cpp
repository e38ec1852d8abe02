#include "engine/gui/cWidget.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"

#include <algorithm>

namespace Tesk
{

cWidget::~cWidget()
{
    for (sChild& c : mChildren)
        c.widget->mParent = nullptr;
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
{
}

} // namespace Tesk
