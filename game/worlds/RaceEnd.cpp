/*
 * Supplies the HUD's safe edges, drops the panel and tutorial pointers, and pays out pending chest
 * rewards through RaceRewards.
 */
#include "game/worlds/cGameWorldRUX.h"

#include "engine/gui/cDockLayout.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"
#include "game/worlds/RaceRewards.h"

// End of a run, panels, chest rewards and the in-place restart: not built yet; every operation
// here does nothing.

void cGameWorldRUX::restart() {}
void cGameWorldRUX::finishRace(int32_t reason) {}
void cGameWorldRUX::checkRaceEnd() {}
void cGameWorldRUX::onRaceEnd(int32_t reason) {}
void cGameWorldRUX::commitCollectedChests() {}
void cGameWorldRUX::showCrashedBanner() {}
void cGameWorldRUX::showResultPanel(int32_t reason) {}
void cGameWorldRUX::showChestRewardPanel() {}
void cGameWorldRUX::revealReward(bool next) {}
void cGameWorldRUX::placeChestMarkers() {}

float cGameWorldRUX::hudLeft() const
{
    // Without a HUD root the three edges fall back to a 960 x 640 screen with its left at 0, so
    // callers need no null check.
    return mHudRoot ? mHudRoot->getSafeBottomLeft().x : 0.0f;
}

float cGameWorldRUX::hudRight() const
{
    return mHudRoot ? mHudRoot->getSafeTopRight().x : 960.0f;
}

float cGameWorldRUX::hudTop() const
{
    return mHudRoot ? mHudRoot->getSafeTopRight().y : 640.0f;
}

void cGameWorldRUX::removeTutorial()
{
    // Until the tutorial layer's class is here: nothing shows one yet.
    mTutorialLayer = nullptr;
}

void cGameWorldRUX::removePanel()
{
    // Detached before the pointer is dropped, as the tree would otherwise keep showing it. A
    // second call finds null and does nothing.
    if (mPanelContainer)
        mPanelContainer->removeFromParent();
    mPanelContainer = nullptr;
}

void cGameWorldRUX::settleRewards()
{
    // Without user data the pending list is kept, so a later call can still settle it.
    cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (!progress || mPendingRewards.empty())
        return;
    // Settling empties the list, so repeating the call pays nothing twice. Saving happens only if
    // coins were paid.
    if (settlePendingRewards(*progress, cSingleton<cGameData>::mSingleton, mPendingRewards) > 0)
        if (IMenuApplication* app = cSingleton<IMenuApplication>::mSingleton)
            app->saveAll();
}
