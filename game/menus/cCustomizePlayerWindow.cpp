/*
 * Steps each of the three outfit parts through the skins the player owns. The constructor collects
 * the owned ids, creates the arrows through build() and then looks up where the stored outfit
 * stands in that list. An arrow's tag carries all that a click needs: onArrow() turns it back into
 * a part and a direction for step(), which moves the index and hands the new skin to the farm, the
 * progress and the application. onBack() tidies the farm's car spot and opens the garage window.
 */
#include "game/menus/cCustomizePlayerWindow.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"

#include <algorithm>

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}
} // namespace

cCustomizePlayerWindow::cCustomizePlayerWindow(IDock* dock)
    : Tesk::cDockLayout(Tesk::eDockMode::FitHeight, Tesk::sGuiVec2(960.0f, 640.0f), true), mDock(dock)
{
    const cGameData* data = service<cGameData>();
    const cUserData* progress = service<cUserData>();
    // The order of the game data becomes the order of stepping. Without data or progress the list
    // stays empty and step() does nothing.
    for (int32_t i = 0; data && progress && i < data->getSkinCount(); ++i)
        if (const sSkinInfo* skin = data->getSkin(i); skin && progress->ownsSkin(skin->id))
            mOwnedSkins.push_back(skin->id);
    build();
    for (int32_t part = 0; progress && part < kParts; ++part)
    {
        // A stored skin that is not among the owned ones leaves the index at 0, so the next arrow
        // then leads to the second owned skin.
        const auto found = std::find(mOwnedSkins.begin(), mOwnedSkins.end(), progress->getDriverSkin(part));
        if (found != mOwnedSkins.end())
            mIndex[part] = int32_t(found - mOwnedSkins.begin());
    }
}

void cCustomizePlayerWindow::build()
{
    // Half the safe width less 300, but at least 100: a width of 1136 gives 268 and 868, a width
    // of 700 gives 100 and 600.
    const float left = std::max(getSafeTopRight().x / 2.0f - 300.0f, 100.0f);
    const float right = getSafeTopRight().x - left;
    for (int32_t part = 0; part < kParts; ++part)
        for (int32_t next : {1, 0})
        {
            auto* arrow = new cButtonNormal("images/button_arrow.png", Tesk::sGuiText());
            arrow->setAnchorPoint({0.0f, 1.0f});
            arrow->setPosition(next ? right : left, kRowY[part]);
            if (next)
                arrow->setScaleX(-1.0f);
            arrow->setOpacity(0.0f);
            arrow->runAction(new Tesk::cGuiSequence(
                new Tesk::cGuiDelay(1.0f), Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f,
                                                                      Tesk::eGuiEase::Linear, 0.2f, 1.0f)));
            arrow->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCustomizePlayerWindow::onArrow),
                                               this);
            // The tag is twice the part, plus one for the previous arrow: 5 is the legs' previous
            // arrow, and onArrow() reads it back as part 2, direction -1.
            addChildWithTag(arrow, 0, part * 2 + (next ? 0 : 1));
        }
}

void cCustomizePlayerWindow::onArrow(Tesk::cWidget* arrow)
{
    const int32_t tag = arrow ? arrow->getTag() : -1;
    // Negative tags must go before the division: -1 / 2 is 0 in C++ and would pass for the head.
    if (tag < 0 || tag >= kParts * 2)
        return;
    step(tag / 2, tag % 2 == 0 ? 1 : -1);
}

void cCustomizePlayerWindow::step(int32_t part, int32_t direction)
{
    // Nothing to step through without a skin.
    if (part < 0 || part >= kParts || mOwnedSkins.empty())
        return;
    const int32_t count = int32_t(mOwnedSkins.size());
    // The wrap handles single steps only. With four skins, 3 + 1 becomes 0 and 0 - 1 becomes 3;
    // with one skin the index stays 0.
    int32_t index = mIndex[part] + direction;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    mIndex[part] = index;
    const int32_t skin = mOwnedSkins[size_t(index)];
    // The farm takes the skin first and the part second, the progress below the other way round.
    if (IGarageHub* farm = mDock ? mDock->getGarageWorld() : nullptr)
        farm->setPlayerSkin(skin, part);
    if (cUserData* progress = service<cUserData>())
        progress->setDriverSkin(part, skin);
    // Saving comes after the progress has the new skin, or the step would not be in what is saved.
    if (IMenuApplication* app = applicationOf(mDock))
        app->saveAll();
}

void cCustomizePlayerWindow::hide(bool remove)
{
    fadeOutWidgetTree(this, remove, 0.0f, 0.3f);
}

void cCustomizePlayerWindow::onBack()
{
    if (!mDock)
        return;
    IGarageHub* farm = mDock->getGarageWorld();
    if (!farm)
    {
        mDock->openWindow("garage");
        return;
    }
    const cUserData* progress = service<cUserData>();
    // The car spot is settled before the garage window opens: a locked current car gives way to
    // the last available one, otherwise the spot is filled only if it is empty.
    if (progress && progress->isCarVehicleLocked(progress->getCurrentCar()))
        farm->selectLastAvailableCar();
    else if (farm->isCarSpotEmpty() && progress)
        farm->showUserCar(progress->getCarVehicle(progress->getCurrentCar()));
    mDock->openWindow("garage");
    farm->setAvatarWalking(true);
    farm->focusSpot(IGarageHub::kSpotOverview, true);
}
