#include "game/menus/cCarUpgradeWindow.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "game/menus/cTopInfoPanel.h"

namespace
{
// Fields: name, title, caption, opens, race mode, back button, back to.
const sStandInWindowDesc kDesc = {"CAR UPGRADE", "CAR UPGRADE", nullptr, nullptr, -1, true, "carselect"};
} // namespace

cCarUpgradeWindow::cCarUpgradeWindow(IDock* dock, int fromResults)
    : cStandInWindow(dock, kDesc), mFromResults(fromResults)
{
    if (mFromResults == 1)
    {
        // Over the race there is no menu state to bring the bar: the window brings its own, on top.
        mOwnPanel = new cTopInfoPanel();
        mOwnPanel->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarUpgradeWindow::onPanelButton),
                                                this);
        if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
            gui->getRootWidget()->addChildWithTag(mOwnPanel, cTopInfoPanel::kPanelZ, cTopInfoPanel::kPanelTag);
        mOwnPanel->showBackButton(true);
        mOwnPanel->showCounters(true);
        mOwnPanel->showTitle("CAR UPGRADE", false);
    }
    setEventHandler(&Tesk::cWidget::swallowAllEvents);
}

cCarUpgradeWindow::~cCarUpgradeWindow()
{
    if (mOwnPanel)
        mOwnPanel->removeFromParent();
}

void cCarUpgradeWindow::onPanelButton(cTopInfoPanel* panel)
{
    if (panel->getPressedTag() != cTopInfoPanel::kBackTag)
        return;
    // Kept alive through the fire: listeners may drop the last other reference.
    Tesk::cSmartPtr<Tesk::cWidget> self(this);
    if (mOwnPanel)
        mOwnPanel->removeFromParent();
    mOwnPanel = nullptr;
    removeFromParent();
    mClosed.fire(this);
}
