#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "game/menus/cStandInWindow.h"

class cTopInfoPanel;

// The car upgrade window, still a stand-in: its name, a back way and, opened over a race's results,
// its own top panel whose back button closes it and tells the race through the closed event.
// Modal: it takes every event that reaches it.
class cCarUpgradeWindow : public cStandInWindow
{
public:
    using tListener = fastdelegate::FastDelegate1<cCarUpgradeWindow*>;
    using tClosedEvent = Tesk::cEvent<tListener>;

    // fromResults 1: opened over the race results (no dock needed).
    cCarUpgradeWindow(IDock* dock, int fromResults);
    ~cCarUpgradeWindow() override;

    int getFromResults() const { return mFromResults; }
    // Fired when the window opened over the race results is closed.
    tClosedEvent& getClosedEvent() { return mClosed; }
    cTopInfoPanel* getOwnPanel() const { return mOwnPanel; }

private:
    void onPanelButton(cTopInfoPanel* panel);

    cTopInfoPanel* mOwnPanel = nullptr;
    tClosedEvent mClosed;
    int mFromResults = 0;
};
