#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class IGarageHub;
class cMessageBox;

// The car crafting window ("chassis"): the farm's car spot shows one of the player's vehicles (the
// chassis) with one of its catalog bodies; arrows step through both (a new chassis starts its body
// choice again) and BUILD pays the next custom slot and turns the choice into a new custom car of
// the player, which the car editor then opens. The first crafting, guided by the car-building
// tutorial, explains itself in a box, has no back button and is free: closing its box credits the
// slot's price and ends the tutorial, saved together. Title "CAR BUILDING".
//
// Tags: next chassis 0, previous chassis 1, next body 2, previous body 3, BUILD 4 (the price label on
// it has none). Main thread only.
class cChassisSelectWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kNextChassisTag = 0;
    static constexpr int32_t kPreviousChassisTag = 1;
    static constexpr int32_t kNextBodyTag = 2;
    static constexpr int32_t kPreviousBodyTag = 3;
    static constexpr int32_t kBuildTag = 4;

    // Builds at once.
    explicit cChassisSelectWindow(IDock* dock);
    ~cChassisSelectWindow() override;

    void show() override {}
    void hide(bool remove) override;
    void build() override;
    bool hasBackButton() override;
    void onBack() override;
    std::string getTitle() override { return "CAR BUILDING"; }
    Tesk::cWidget* getWidget() override { return this; }

    void onButton(Tesk::cWidget* button);
    // Pays the slot and builds the shown choice; nothing is paid when no car comes of it.
    void buildCar();
    // The price label's text: the coin glyph and the next slot's price.
    Tesk::cWidget* getPriceLabel() const { return mPrice; }

    // The first crafting, guided by the car-building tutorial.
    static bool isGuided();

private:
    IGarageHub* hub() const;
    void onGuideClosed(cMessageBox* box);

    IDock* mDock;
    Tesk::cWidget* mPrice = nullptr; // held by the BUILD button
};
