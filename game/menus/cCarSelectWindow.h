#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class IGarageHub;
class cMessageBox;
class cTextInput;
class cTutorialLayer;

// The car select window ("carselect"): over the farm's car spot the player steps through the
// carousel (the player's cars, the add-car entry while a custom slot is free, the catalog vehicles
// not owned yet, shown locked) and gets the actions that fit the shown entry: BUILD a new custom car
// (car crafting), UPGRADE, EDIT or PAINT, SELL for a refund, rename, UNLOCK the bonus car, IMPORT and
// RATE (the sharing dialogs). A stats panel shows the car's upgrade levels, name and power. Title
// "CAR SELECT".
//
// Slots: at most 9 cars that are not stock cars; the next slot costs cGameData::getCarSlotPrice of
// their count, paid when the car is built (car crafting) or imported; selling refunds the price of
// one slot fewer. The first car built in the car-building tutorial is free.
//
// Tags: next 1, previous 2, main button 3, EDIT/PAINT 4, lock 5, "Requires" 6, vehicle icon 7, info
// 8, SELL 10, stats panel 11 (name 12, levels 13-16, captions 17-20, rename 21), power panel 22
// (text 23), tutorial 24, backdrop of "No more custom slots!" 25, IMPORT 26, RATE 27. Main thread
// only.
class cCarSelectWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kNextTag = 1;
    static constexpr int32_t kPreviousTag = 2;
    static constexpr int32_t kMainTag = 3;
    static constexpr int32_t kEditTag = 4;
    static constexpr int32_t kLockTag = 5;
    static constexpr int32_t kRequiresTag = 6;
    static constexpr int32_t kIconTag = 7;
    static constexpr int32_t kInfoTag = 8;
    static constexpr int32_t kSellTag = 10;
    static constexpr int32_t kStatsTag = 11;
    static constexpr int32_t kNameTag = 12;
    static constexpr int32_t kFirstLevelTag = 13;
    static constexpr int32_t kFirstCaptionTag = 17;
    static constexpr int32_t kRenameTag = 21;
    static constexpr int32_t kPowerTag = 22;
    static constexpr int32_t kPowerTextTag = 23;
    static constexpr int32_t kTutorialTag = 24;
    static constexpr int32_t kBackdropTag = 25;
    static constexpr int32_t kImportTag = 26;
    static constexpr int32_t kRateTag = 27;
    // Answers of the sell question.
    static constexpr int32_t kSellCancel = 0;
    static constexpr int32_t kSellOk = 3;
    // Answers of the bonus-car question.
    static constexpr int32_t kBonusCancel = 0;
    static constexpr int32_t kBonusLike = 1;
    static constexpr int32_t kBonusVisit = 2;
    // The catalog vehicle the bonus-car question unlocks.
    static constexpr int32_t kBonusVehicle = 9;
    static constexpr int32_t kMaxNameLength = 12;
    // Seconds from show to the widgets when not built at once (the farm camera moves meanwhile).
    static constexpr float kBuildDelay = 1.0f;

    // The registry passes its int parameter as buildNow and its flag as openImport: with buildNow
    // the widgets are made at once, else 1 s after show; with openImport the import step follows.
    cCarSelectWindow(IDock* dock, bool buildNow, bool openImport);
    ~cCarSelectWindow() override;

    void show() override;
    void hide(bool remove) override;
    void build() override;
    // Shows the current car again when the spot holds nothing usable.
    void refresh() override;
    bool hasBackButton() override;
    void onBack() override;
    std::string getTitle() override { return "CAR SELECT"; }
    Tesk::cWidget* getWidget() override { return this; }

    bool isBuilt() const { return mBuilt; }
    // Captions, places and visibility of the buttons for the carousel state of the shown entry:
    // 1 a car of the player, 0 the add-car entry, -1 a locked catalog vehicle.
    void showState(int32_t state);
    // The stats and power panels of the shown entry; with hideRate RATE stays hidden.
    void updateStats(bool hideRate);
    // "Costs: <coin><price>" of the next slot, or "No more custom slots!" on its backdrop.
    void showSlotPrice();
    // One carousel entry on (forward) or back.
    void showNext(bool forward);
    // The shown entry's car becomes the current one.
    void selectShownCar();
    void onButton(Tesk::cWidget* button);

    // The sharing dialogs of the add-car entry's IMPORT and of a downloaded car's RATE, report and
    // link buttons (tags 27, 29-35, 37-40, 43, 44). CarSelectSharing.cpp holds them.
    void startImport();
    void onSharingButton(int32_t tag);
    // Answers of the import source box: PRIVATE 0, COMMUNITY 1, LINK 2, LOGIN 3.
    void onImportSource(cMessageBox* box);
    void onDropboxLogin(int32_t code);
    // The link dialog (layer 36: DOWNLOAD 37, CANCEL 38, link box 39) and its download (wait layer
    // 51, circle 52, dimmer 53).
    void openLinkDialog();
    void onLinkTyped(cTextInput* input);
    void onCarDownloaded(const uint8_t* bytes, int32_t length, const char* id);
    // The rate dialog (layer 28: stars 29-33, RATE 34, CANCEL 35, REPORT 40) and the report dialog
    // over it (layer 41: reasons 42, 45, 46, 47, close 43, SEND 44).
    void openRateDialog();
    void openReportDialog();
    void onRated();
    // The caption of the link box for a typed link.
    static std::string linkCaption(const std::string& link, const std::string& webPrefix);

    int32_t getChosenRating() const { return mChosenRating; }
    const std::string& getLinkText() const { return mLinkText; }

private:
    IGarageHub* hub() const;
    void onBuildTimer(float dt) { build(); }
    void onMainButton();
    void askSell();
    void onSellAnswer(cMessageBox* box);
    void askBonusCar();
    void onBonusAnswer(cMessageBox* box);
    void rename();
    void onRenamed(cTextInput* input);
    void removeTutorial();
    // The car the actions of the shown car entry act on: the current car.
    int32_t shownCar() const;

    IDock* mDock;
    bool mBuiltAtConstruction = false;
    bool mBuildQueued = false;
    bool mBuilt = false;
    int32_t mChosenRating = 0;
    std::string mLinkText;
    // The car the sell question asked about and the refund it offered.
    int32_t mSellCar = -1;
    int32_t mSellRefund = 0;
    // The car being renamed.
    int32_t mRenameCar = -1;
};
