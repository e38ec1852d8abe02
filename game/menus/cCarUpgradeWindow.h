#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class cMessageBox;
class cTopInfoPanel;

// One upgrade category of the player's current car as the upgrade window sells it. Everything that
// shows or counts an upgrade as affordable (the window's prices, the race's badge and its tutorial)
// asks this, so all of them name the same price.
struct sUpgradeOffer
{
    int32_t level = 0;  // the car's level, 0 .. levels - 1
    int32_t levels = 5; // the category's number of levels
    int32_t price = 0;  // coins for the next level
    // Nothing more to buy: the car is at the category's last level.
    bool atLastLevel = false;
    // The car's vehicle has a catalog record; without one nothing is sold.
    bool forSale = false;
};

// The car upgrade window ("carupgrade"): four category cards (engine, drivetrain, suspension,
// chassis), each with its picture, level "n/levels" and the coins of the next level; a tap asks
// whether to buy it. Opened from the car select through the window registry, or over a race's
// results (from results 1), where it brings its own top panel whose back button closes it and fires
// the closed event. Modal: it takes every event that reaches it. Title "CAR UPGRADE".
//
// Tags: background 999; category card i (0-3), on it arrows i + 4 and i + 8, the level i + 12 and
// the price i + 16; the first visit's hint 22. Reads the catalog and changes the progress; main
// thread only.
class cCarUpgradeWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    using tListener = fastdelegate::FastDelegate1<cCarUpgradeWindow*>;
    using tClosedEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kCategories = 4;
    static constexpr int32_t kBackgroundTag = 999;
    static constexpr int32_t kFirstArrowTag = 4;
    static constexpr int32_t kSecondArrowTag = 8;
    static constexpr int32_t kLevelTag = 12;
    static constexpr int32_t kPriceTag = 16;
    static constexpr int32_t kHintTag = 22;
    // The level cap of a category at its last level.
    static constexpr int32_t kNoCap = 999;
    // The dialog's answers: CANCEL or OK of a notice 0, OK of category i is i + 1.
    static constexpr int32_t kCancelTag = 0;

    // fromResults 1: opened over the race results (no dock needed). Builds at once.
    cCarUpgradeWindow(IDock* dock, int fromResults);
    ~cCarUpgradeWindow() override;

    // The category of the current car as sold here.
    static sUpgradeOffer getOffer(int32_t type);
    // Categories with a next level whose price the player's coins reach.
    static int32_t countAffordableUpgrades();

    void show() override {}
    void hide(bool remove) override;
    void build() override;
    void onBack() override;
    std::string getTitle() override { return "CAR UPGRADE"; }
    Tesk::cWidget* getWidget() override { return this; }

    // Shows the category's level, price and arrows for the current car.
    void refreshCategory(int32_t type);
    void refreshCategories();
    // The question, or the notice, of buying the category's next level.
    void openDialog(int32_t type);
    void onDialogAnswer(cMessageBox* box);

    int getFromResults() const { return mFromResults; }
    // Fired when the window opened over the race results is closed.
    tClosedEvent& getClosedEvent() { return mClosed; }
    cTopInfoPanel* getOwnPanel() const { return mOwnPanel; }
    int32_t getPrice(int32_t type) const { return validType(type) ? mPrice[type] : 0; }
    int32_t getLevelCap(int32_t type) const { return validType(type) ? mLevelCap[type] : 0; }

private:
    static bool validType(int32_t type) { return type >= 0 && type < kCategories; }
    void onCategory(Tesk::cWidget* button);
    void onPanelButton(cTopInfoPanel* panel);
    // Sets "UpgradeTutorialFinished"; the first time it also saves.
    void markHintSeen();
    // Buys the next level of the category: the coins first, then the level, then the save.
    void buy(int32_t type);

    cTopInfoPanel* mOwnPanel = nullptr;
    tClosedEvent mClosed;
    IDock* mDock;
    int mFromResults = 0;
    int32_t mPrice[kCategories] = {};
    int32_t mLevelCap[kCategories] = {};
};
