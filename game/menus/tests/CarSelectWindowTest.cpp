#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cTextInput.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/cTutorialLayer.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/CarouselHub.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

using W = cCarSelectWindow;

namespace
{

// Vehicle 0 with two bodies and the usual five levels a group; vehicle 1 with three engine levels
// and icon 1; the bonus car 9; vehicle 2 in the catalog only.
const char* const kVehicles = R"(<VEHICLES>
<VEHICLE id="0" name="HAY BUGGY" power="1" icon="0"><CHASSIS><MESH name="a.qb"/><MESH name="a2.qb"/></CHASSIS>
  <TUNING><ENGINE levels="5"/><DRIVETRAIN levels="5"/><SUSPENSION levels="5"/><CHASSIS levels="5"/></TUNING></VEHICLE>
<VEHICLE id="1" name="MUD PICKUP" power="2" icon="1"><CHASSIS><MESH name="b.qb"/></CHASSIS>
  <TUNING><ENGINE levels="3"/><DRIVETRAIN levels="5"/><SUSPENSION levels="4"/><CHASSIS levels="5"/></TUNING></VEHICLE>
<VEHICLE id="9" name="GOLDEN GOOSE" power="5" icon="9"><CHASSIS><MESH name="g.qb"/></CHASSIS><TUNING/></VEHICLE>
<VEHICLE id="2" name="BARNSTORMER" power="3" icon="2"><CHASSIS><MESH name="m.qb"/></CHASSIS><TUNING/></VEHICLE>
</VEHICLES>)";

struct SelectFixture : MenuFixture
{
    std::unique_ptr<CarouselHub> hub;
    cTopInfoPanel* panel = nullptr;
    W* window = nullptr;

    // A player with the stock buggy; `features` of the progress (the car-building tutorial done
    // unless said).
    explicit SelectFixture(uint32_t features = eFeatureFlag::GarageUnlocked | eFeatureFlag::CarBuildingHintSeen |
                                               eFeatureFlag::CarCraftingHintSeen)
    {
        const std::string text = kVehicles;
        data.parseVehicles(text.data(), text.size());
        progress.setFeature(features);
        progress.addVehicle(0);
        progress.setCurrentCar(progress.addCar(0, eCarKind::Stock));
        menus_test::makeArtImages(driver,
                                  {"images/button.png", "images/button_arrow.png", "images/lock.png",
                                   "images/car_unlock.png", "images/stats_bg.png", "images/power_bg.png",
                                   "images/custom_label.png", "images/tutorial/tutorial_text_bg.png",
                                   "images/paint_top_bg.png", "images/top_panel_bg.png", "images/button_back.png"});
        panel = new cTopInfoPanel();
        driver.root()->addChildWithTag(panel, cTopInfoPanel::kPanelZ, cTopInfoPanel::kPanelTag);
    }
    // The carousel over the progress as it is now, the current car on the spot.
    void makeHub()
    {
        hub = std::make_unique<CarouselHub>();
        hub->app = &app;
        hub->showUserCar(progress.getCarVehicle(progress.getCurrentCar()));
        dock.world = hub.get();
    }
    void open(bool buildNow = true)
    {
        if (!hub)
            makeHub();
        window = new W(&dock, buildNow, false);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(0.4f);
    }
    int32_t addCustomCar(int32_t vehicle = 0, int32_t kind = 0)
    {
        progress.addVehicle(vehicle);
        return progress.addCar(vehicle, kind);
    }
    Tesk::cWidget* widget(int tag) const { return window->findChildByTag(tag); }
    bool shown(int tag) const { return widget(tag) && widget(tag)->getVisible(); }
    std::string caption(int tag) const
    {
        auto* button = dynamic_cast<Tesk::cButton*>(widget(tag));
        return button ? button->getLocalizedText() : "";
    }
    std::string info() const { return getChildAs<Tesk::cMultiLabel>(window, W::kInfoTag)->getLocalizedText(); }
    std::string label(int tag) const { return getChildAs<Tesk::cLabel>(window, tag)->getLocalizedText(); }
    std::string carName() const { return getChildAs<Tesk::cSysLabel>(window, W::kNameTag)->getText(); }
    void tap(int tag)
    {
        driver.tapWidget(widget(tag));
        driver.advance(0.05f);
    }
};

} // namespace

// The hub opens the window with the widgets a second after showing (the camera moves meanwhile);
// the windows of the menus open it built at once. Title "CAR SELECT".
TEST(CarSelectWindowTest, BuiltASecondAfterShowingOrAtOnce)
{
    SelectFixture f;
    f.open(false);
    EXPECT_FALSE(f.window->isBuilt());
    EXPECT_EQ(f.window->getChildCount(), 0u);
    f.driver.advance(0.7f);
    EXPECT_TRUE(f.window->isBuilt());
    EXPECT_EQ(f.window->getTitle(), "CAR SELECT");
    EXPECT_TRUE(f.window->hasBackButton());

    Tesk::cSmartPtr<W> now = new W(&f.dock, true, false);
    EXPECT_TRUE(now->isBuilt());
}

// Through the carousel: the stock car (UPGRADE at the right end of the row, PAINT, no SELL and no
// rename, its stats), the add-car entry (BUILD at x 320, IMPORT, the slot's price, the title "Craft
// a new car", no stats), the locked pickup (the lock, UNLOCK in the middle, its catalog stats), the
// locked bonus car, and back round to the car.
TEST(CarSelectWindowTest, EachCarouselEntryOffersItsActions)
{
    SelectFixture f;
    f.open();
    const float row = 30.0f;
    auto place = [&](int tag) { return f.widget(tag)->getPosition(); };

    EXPECT_EQ(f.caption(W::kMainTag), "UPGRADE");
    EXPECT_EQ(place(W::kMainTag), Tesk::sGuiVec2(920.0f, row));
    EXPECT_EQ(f.widget(W::kMainTag)->getAnchorPoint(), Tesk::sGuiVec2(1.0f, 0.0f));
    EXPECT_TRUE(f.shown(W::kEditTag));
    EXPECT_EQ(f.caption(W::kEditTag), "PAINT");
    EXPECT_FALSE(f.shown(W::kSellTag));
    EXPECT_FALSE(f.shown(W::kImportTag));
    EXPECT_FALSE(f.shown(W::kLockTag));
    EXPECT_TRUE(f.shown(W::kStatsTag));
    EXPECT_FALSE(f.shown(W::kRenameTag));
    EXPECT_EQ(f.carName(), "HAY BUGGY");
    EXPECT_EQ(f.label(W::kFirstLevelTag), "1/5");
    EXPECT_EQ(f.label(W::kPowerTextTag), "POWER: 1");

    f.tap(W::kNextTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), IGarageHub::kAddCarEntry);
    EXPECT_EQ(f.caption(W::kMainTag), "BUILD");
    EXPECT_TRUE(f.shown(W::kMainTag));
    EXPECT_EQ(place(W::kMainTag), Tesk::sGuiVec2(320.0f, row));
    EXPECT_TRUE(f.shown(W::kImportTag));
    EXPECT_FALSE(f.shown(W::kEditTag));
    EXPECT_FALSE(f.shown(W::kStatsTag));
    EXPECT_FALSE(f.shown(W::kPowerTag));
    EXPECT_EQ(f.info(), "Costs: \x01"
                        "500");
    auto* title = getChildAs<Tesk::cLabel>(f.panel, cTopInfoPanel::kTitleLabelTag);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getLocalizedText(), "Craft a new car");

    f.tap(W::kNextTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), 1);
    EXPECT_TRUE(f.shown(W::kLockTag));
    EXPECT_EQ(f.caption(W::kMainTag), "UNLOCK");
    EXPECT_EQ(place(W::kMainTag), Tesk::sGuiVec2(480.0f, row));
    for (int tag : {W::kEditTag, W::kSellTag, W::kImportTag, W::kRenameTag})
        EXPECT_FALSE(f.shown(tag)) << tag;
    EXPECT_EQ(f.info(), "");
    EXPECT_TRUE(f.shown(W::kStatsTag));
    EXPECT_EQ(f.carName(), "MUD PICKUP");
    EXPECT_EQ(f.label(W::kFirstLevelTag), "1/3");
    EXPECT_EQ(f.label(W::kFirstLevelTag + 2), "1/4");
    EXPECT_EQ(f.label(W::kPowerTextTag), "POWER: 2");
    EXPECT_EQ(f.progress.getCurrentCar(), 0) << "a locked entry leaves the current car";

    f.tap(W::kNextTag);
    f.tap(W::kNextTag);
    f.tap(W::kNextTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), 0) << "round to the car";
    EXPECT_EQ(f.caption(W::kMainTag), "UPGRADE");
    f.tap(W::kPreviousTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), 2);
    f.tap(W::kMainTag);
    EXPECT_EQ(f.messageBox(), nullptr) << "a locked vehicle other than the bonus car opens nothing";
    EXPECT_TRUE(f.dock.opened.empty());
}

// A custom car shows EDIT, SELL and the rename label (its name moved 16 right for it); UPGRADE
// opens the upgrade window, EDIT the car editor (clearing the add-car return).
TEST(CarSelectWindowTest, ACustomCarIsEditedUpgradedAndNamed)
{
    SelectFixture f;
    const int32_t car = f.addCustomCar(0, 0);
    f.progress.setCarName(car, "RUSTY");
    f.progress.setCarUpgradeLevel(car, eUpgradeType::Suspension, 3);
    f.progress.setCurrentCar(car);
    f.open();
    EXPECT_EQ(f.caption(W::kEditTag), "EDIT");
    EXPECT_TRUE(f.shown(W::kSellTag));
    EXPECT_TRUE(f.shown(W::kRenameTag));
    EXPECT_EQ(f.carName(), "RUSTY");
    EXPECT_EQ(f.label(W::kFirstLevelTag + 2), "4/5");
    auto* stats = f.widget(W::kStatsTag);
    EXPECT_EQ(f.widget(W::kNameTag)->getPosition().x, stats->getContentSize().x * 0.5f + 16.0f);

    f.tap(W::kMainTag);
    f.hub->addCarReturn = true;
    f.tap(W::kEditTag);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"carupgrade", "caredit"}));
    EXPECT_FALSE(f.hub->addCarReturn);
}

// The next slot costs min(2^n x 2000 - 1500, 50000) for n custom or imported cars; with 9 of them
// there is no room: BUILD and IMPORT are hidden and "No more custom slots!" stands on its backdrop.
TEST(CarSelectWindowTest, SlotPricesAndNoMoreSlots)
{
    const struct
    {
        int cars;
        const char* text;
    } cases[] = {{0, "Costs: \x01"
                     "500"},
                 {1, "Costs: \x01"
                     "2500"},
                 {2, "Costs: \x01"
                     "6500"},
                 {4, "Costs: \x01"
                     "30500"},
                 {5, "Costs: \x01"
                     "50000"},
                 {8, "Costs: \x01"
                     "50000"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cars);
        SelectFixture f;
        for (int i = 0; i < c.cars; ++i)
            f.addCustomCar(0, i % 2 ? eCarKind::Imported : 0);
        f.open();
        f.window->showState(IGarageHub::kEntryAddCar);
        EXPECT_EQ(f.info(), c.text);
        EXPECT_TRUE(f.shown(W::kMainTag));
        EXPECT_TRUE(f.shown(W::kImportTag));
        EXPECT_FALSE(f.shown(W::kBackdropTag));
    }
    SelectFixture f;
    for (int i = 0; i < 9; ++i)
        f.addCustomCar();
    f.open();
    f.window->showState(IGarageHub::kEntryAddCar);
    EXPECT_EQ(f.info(), "No more custom slots!");
    EXPECT_FALSE(f.shown(W::kMainTag));
    EXPECT_FALSE(f.shown(W::kImportTag));
    EXPECT_TRUE(f.shown(W::kBackdropTag));
    EXPECT_FLOAT_EQ(f.widget(W::kBackdropTag)->getOpacity(), 0.8f);
}

// BUILD on the add-car entry: too few coins give the "BUY SLOT" box and nothing else; enough open
// car crafting, which takes the coins when the car is built.
TEST(CarSelectWindowTest, BuildingNeedsTheSlotsCoinsAndOpensCarCrafting)
{
    SelectFixture f;
    f.setCoins(499);
    f.open();
    f.tap(W::kNextTag);
    f.tap(W::kMainTag);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "BUY SLOT");
    EXPECT_STREQ(f.messageBox()->getText(), "YOU DO NOT HAVE THE REQUIRED COINS! EARN MORE BY PLAYING!");
    f.answer(0);
    EXPECT_TRUE(f.dock.opened.empty());

    f.setCoins(500);
    f.tap(W::kMainTag);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"chassis"}));
    EXPECT_EQ(f.coins(), 500);
}

// The first visit with the garage unlocked starts the car-building tutorial: its flag is set, the
// add-car entry shows under the dimming with BUILD highlighted and "TAP BUILD TO START WORKING ON
// YOUR NEW RIDE!", there is no back button, and BUILD opens car crafting even without coins (the
// car is free; crafting credits it). Nothing else takes a tap.
TEST(CarSelectWindowTest, TheCarBuildingTutorialLeadsToAFreeBuild)
{
    SelectFixture f(eFeatureFlag::GarageUnlocked);
    f.open();
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarBuildingHintSeen));
    EXPECT_FALSE(f.window->hasBackButton());
    auto* layer = dynamic_cast<cTutorialLayer*>(f.widget(W::kTutorialTag));
    ASSERT_NE(layer, nullptr);
    auto* text = f.driver.find<Tesk::cMultiLabel>([&](Tesk::cMultiLabel* l) { return l->getParent() == layer; });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getLocalizedText(), "TAP BUILD TO START WORKING ON YOUR NEW RIDE!");
    EXPECT_EQ(f.hub->getShownVehicleId(), IGarageHub::kAddCarEntry);
    EXPECT_EQ(f.caption(W::kMainTag), "BUILD");
    f.tap(W::kNextTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), IGarageHub::kAddCarEntry) << "the arrows are under the dimming";

    f.tap(W::kMainTag);
    EXPECT_EQ(f.messageBox(), nullptr);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"chassis"}));
    EXPECT_EQ(f.coins(), 0) << "nothing credited here";
    f.driver.advance(0.05f);
    EXPECT_EQ(f.widget(W::kTutorialTag), nullptr);
}

// SELL refunds the price of one slot fewer: the only custom car 500 (getCarSlotPrice(0)), with
// three 6500; CANCEL keeps the car; OK pays, removes the car, saves and moves the carousel on.
TEST(CarSelectWindowTest, SellingRefundsTheSlotBelow)
{
    for (const auto& [cars, refund] : {std::pair{1, 500}, std::pair{3, 6500}})
    {
        SCOPED_TRACE(cars);
        SelectFixture f;
        int32_t car = 0;
        for (int i = 0; i < cars; ++i)
            car = f.addCustomCar();
        f.progress.setCurrentCar(car);
        f.setCoins(10);
        f.open();
        f.tap(W::kSellTag);
        ASSERT_NE(f.messageBox(), nullptr);
        EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "SELL VEHICLE");
        EXPECT_EQ(std::string(f.messageBox()->getText()),
                  "Are you sure want to sell this vehicle for \x01" + std::to_string(refund) + "?");
        f.answer(W::kSellCancel);
        EXPECT_EQ(f.progress.getCarCount(), cars + 1);
        EXPECT_EQ(f.coins(), 10);

        f.tap(W::kSellTag);
        f.hub->calls.clear();
        f.answer(W::kSellOk);
        EXPECT_EQ(f.coins(), 10 + refund);
        EXPECT_EQ(f.progress.getCarCount(), cars);
        EXPECT_EQ(f.progress.getCustomCarCount(), cars - 1);
        EXPECT_EQ(f.app.saves, 1);
        ASSERT_GE(f.hub->calls.size(), 2u);
        EXPECT_EQ(f.hub->calls[f.hub->calls.size() - 2], "rebuildCarList");
        EXPECT_EQ(f.hub->calls.back(), "selectLastAvailableCar");
    }
}

// The rename label opens the text input with the car's name (the vehicle's when it has none), at
// most 12 characters; the typed name is the car's, saved; an empty name shows the vehicle's name.
TEST(CarSelectWindowTest, RenamingTakesTheTypedName)
{
    SelectFixture f;
    f.progress.setCurrentCar(f.addCustomCar());
    f.open();
    f.tap(W::kRenameTag);
    auto* input = f.driver.find<cTextInput>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getText(), "HAY BUGGY");
    EXPECT_EQ(input->getMaxLength(), 12);
    for (int i = 0; i < 9; ++i)
        f.driver.deleteBackward();
    f.driver.typeText("SPEEDY GOOSE");
    f.driver.typeText("!"); // a 13th character does not fit
    f.driver.pressKey(cTextInput::kDoneKey);
    f.driver.advance(0.05f);
    EXPECT_STREQ(f.progress.getCarName(f.progress.getCurrentCar()), "SPEEDY GOOSE");
    EXPECT_EQ(f.carName(), "SPEEDY GOOSE");
    EXPECT_EQ(f.app.saves, 1);

    f.tap(W::kRenameTag);
    input = f.driver.find<cTextInput>();
    ASSERT_NE(input, nullptr);
    for (int i = 0; i < 12; ++i)
        f.driver.deleteBackward();
    f.driver.pressKey(cTextInput::kDoneKey);
    f.driver.advance(0.05f);
    EXPECT_STREQ(f.progress.getCarName(f.progress.getCurrentCar()), "");
    EXPECT_EQ(f.carName(), "HAY BUGGY");
}

// A downloaded car on a vehicle the player does not own: the lock, UNLOCK, "Requires" and the
// vehicle's tile of "images/car_unlock.png" (its catalog icon), no EDIT; RATE while it is not
// rated; SELL stays.
TEST(CarSelectWindowTest, ALockedImportedCarShowsWhatItRequires)
{
    SelectFixture f;
    const int32_t car = f.progress.addCar(1, eCarKind::Imported);
    f.progress.setCarSourceId(car, "abc123");
    f.progress.setCurrentCar(car);
    ASSERT_TRUE(f.progress.isCarVehicleLocked(car));
    f.open();
    EXPECT_TRUE(f.shown(W::kLockTag));
    EXPECT_EQ(f.caption(W::kMainTag), "UNLOCK");
    EXPECT_TRUE(f.shown(W::kRequiresTag));
    auto* icon = getChildAs<Tesk::cAnimSprite>(f.window, W::kIconTag);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->getVisible());
    EXPECT_EQ(icon->getTileIndex(), Tesk::sGuiVec2(1.0f, 0.0f));
    EXPECT_FALSE(f.shown(W::kEditTag));
    EXPECT_TRUE(f.shown(W::kSellTag));
    EXPECT_TRUE(f.shown(W::kRateTag));

    f.progress.setCarRated(car);
    f.window->showState(IGarageHub::kEntryCar);
    EXPECT_FALSE(f.shown(W::kRateTag));
}

// A car whose vehicle the catalog does not know (an imported file can carry any id) shows no stats
// instead of reading a record that is not there; its actions stay.
TEST(CarSelectWindowTest, AVehicleUnknownToTheCatalogShowsNoStats)
{
    SelectFixture f;
    const int32_t car = f.progress.addCar(77, eCarKind::Imported);
    f.progress.addVehicle(77);
    f.progress.setCurrentCar(car);
    f.open();
    EXPECT_EQ(f.hub->getShownVehicleId(), 77);
    EXPECT_FALSE(f.shown(W::kStatsTag));
    EXPECT_FALSE(f.shown(W::kPowerTag));
    EXPECT_EQ(f.caption(W::kMainTag), "UPGRADE");
    f.window->updateStats(false);
    f.window->showState(IGarageHub::kEntryCar);
    EXPECT_FALSE(f.shown(W::kStatsTag));
}

// The bonus car (catalog id 9), locked: UNLOCK asks "GET BONUS CAR"; CANCEL does nothing, a page
// that does not open gives nothing; VISIT US with the store page opened grants it as a stock car,
// saved, and makes it the current car.
TEST(CarSelectWindowTest, TheBonusCarIsGivenWhenTheMakersPageOpened)
{
    SelectFixture f;
    f.open();
    f.hub->shown = W::kBonusVehicle;
    f.window->showState(IGarageHub::kEntryLocked);
    f.tap(W::kMainTag);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "GET BONUS CAR");
    EXPECT_EQ(f.messageBox()->getButtons().size(), 3u);
    f.answer(W::kBonusCancel);
    f.tap(W::kMainTag);
    f.answer(W::kBonusVisit);
    EXPECT_FALSE(f.progress.hasVehicle(W::kBonusVehicle)) << "the store page did not open";

    f.app.storePageOpens = true;
    f.tap(W::kMainTag);
    f.answer(W::kBonusVisit);
    EXPECT_TRUE(f.progress.hasVehicle(W::kBonusVehicle));
    EXPECT_EQ(f.progress.getCarVehicle(f.progress.getCurrentCar()), W::kBonusVehicle);
    EXPECT_EQ(f.caption(W::kMainTag), "UPGRADE");
}

// Back: to the garage and the farm's overview, the add-car return cleared; a current car on a
// vehicle the player does not own gives way to the last usable entry first.
TEST(CarSelectWindowTest, BackLeadsToTheGarageOverview)
{
    {
        SelectFixture f;
        f.open();
        f.hub->addCarReturn = true;
        f.window->onBack();
        EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"garage"}));
        EXPECT_EQ(f.hub->focus, IGarageHub::kSpotOverview);
        EXPECT_FALSE(f.hub->addCarReturn);
    }
    {
        SelectFixture f;
        const int32_t car = f.progress.addCar(1, eCarKind::Imported);
        f.progress.setCurrentCar(car);
        f.open();
        f.hub->calls.clear();
        f.window->onBack();
        ASSERT_FALSE(f.hub->calls.empty());
        EXPECT_EQ(f.hub->calls.front(), "selectLastAvailableCar");
        EXPECT_EQ(f.progress.getCurrentCar(), 0);
    }
    SelectFixture f;
    f.open();
    f.dock.world = nullptr;
    f.window->onBack();
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"garage"}));
}
