#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cChassisSelectWindow.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/CarouselHub.h"
#include "game/menus/tests/MenuFakes.h"

#include <gtest/gtest.h>

using W = cChassisSelectWindow;

namespace
{

// Vehicle 0 with two bodies, vehicle 1 with one.
const char* const kVehicles = R"(<VEHICLES>
<VEHICLE id="0" name="HAY BUGGY"><CHASSIS><MESH name="a.qb"/><MESH name="a2.qb"/></CHASSIS><TUNING/></VEHICLE>
<VEHICLE id="1" name="MUD PICKUP"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING/></VEHICLE>
</VEHICLES>)";

struct CraftFixture : MenuFixture
{
    std::unique_ptr<CarouselHub> hub;
    W* window = nullptr;

    // A player owning vehicles 0 and 1 with a stock car of each, the garage unlocked and `features`
    // (the car-building tutorial done unless said).
    explicit CraftFixture(uint32_t features = eFeatureFlag::CarBuildingHintSeen | eFeatureFlag::CarCraftingHintSeen)
    {
        const std::string text = kVehicles;
        data.parseVehicles(text.data(), text.size());
        progress.setFeature(eFeatureFlag::GarageUnlocked | features);
        for (int32_t vehicle : {0, 1})
        {
            progress.addVehicle(vehicle);
            progress.addCar(vehicle, eCarKind::Stock);
        }
        progress.setCurrentCar(0);
        menus_test::makeArtImages(driver, {"images/button.png", "images/button_arrow.png", "images/stats_bg.png",
                                           "images/power_bg.png", "images/lock.png"});
        hub = std::make_unique<CarouselHub>();
        hub->app = &app;
        dock.world = hub.get();
    }
    void open()
    {
        window = new W(&dock);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(0.1f);
    }
    void tap(int tag)
    {
        driver.tapWidget(window->getChildByTag(tag));
        driver.advance(0.05f);
    }
};

} // namespace

// Arrows at the sides (chassis at y 180, bodies at 420, the next ones mirrored), BUILD centred 32
// above the safe bottom with the slot's price under its caption: with two custom cars 6500
// (2^2 x 2000 - 1500) after the coin glyph, in #DCD300. Opening shows the crafting chassis and
// starts its body choice. Title "CAR BUILDING", with a back button outside the tutorial.
TEST(ChassisSelectWindowTest, ArrowsBuildAndTheSlotsPrice)
{
    CraftFixture f;
    f.progress.addCar(0, 0);
    f.progress.addCar(1, -1);
    f.open();
    EXPECT_EQ(f.hub->calls,
              (std::vector<std::string>{"rebuildCarList", "showCraftChassis", "startBodySelection", "nextBody"}));
    EXPECT_EQ(f.window->getTitle(), "CAR BUILDING");
    EXPECT_TRUE(f.window->hasBackButton());
    const struct
    {
        int tag;
        float x, y;
        float scaleX;
    } arrows[] = {{W::kNextChassisTag, 944.0f, 180.0f, -1.0f},
                  {W::kPreviousChassisTag, 16.0f, 180.0f, 1.0f},
                  {W::kNextBodyTag, 944.0f, 420.0f, -1.0f},
                  {W::kPreviousBodyTag, 16.0f, 420.0f, 1.0f}};
    for (const auto& a : arrows)
    {
        Tesk::cWidget* arrow = f.window->getChildByTag(a.tag);
        ASSERT_NE(arrow, nullptr) << a.tag;
        EXPECT_EQ(arrow->getPosition(), Tesk::sGuiVec2(a.x, a.y)) << a.tag;
        EXPECT_EQ(arrow->getScaleXY().x, a.scaleX) << a.tag;
    }
    Tesk::cWidget* build = f.window->getChildByTag(W::kBuildTag);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(build)->getLocalizedText(), "BUILD");
    const auto rect = f.driver.screenRect(build);
    EXPECT_NEAR(rect.center().x, 480.0f, 0.5f);
    EXPECT_NEAR(rect.y, 32.0f, 0.5f);
    auto* price = dynamic_cast<Tesk::cLabel*>(f.window->getPriceLabel());
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getLocalizedText(), "\x01"
                                         "6500");
    EXPECT_EQ(price->getPosition(), Tesk::sGuiVec2(120.0f, 39.0f));
    EXPECT_NEAR(price->getColor().r, 220.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(price->getColor().g, 211.0f / 255.0f, 1e-6f);
    EXPECT_EQ(price->getColor().b, 0.0f);
}

// A new chassis starts its body choice again; the body arrows change only the body. The buggy's
// bodies run 1, empty (-1), 0, 1 ...; the pickup's single body alternates with the empty one.
TEST(ChassisSelectWindowTest, AChassisChangeRestartsTheBodyChoice)
{
    CraftFixture f;
    f.open();
    EXPECT_EQ(f.hub->getShownVehicleId(), 0);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), 1);
    f.tap(W::kNextBodyTag);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), -1);
    f.tap(W::kNextBodyTag);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), 0);
    f.tap(W::kPreviousBodyTag);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), -1);
    EXPECT_EQ(f.hub->getShownVehicleId(), 0) << "the body keeps the chassis";

    f.hub->calls.clear();
    f.tap(W::kNextChassisTag);
    EXPECT_EQ(f.hub->calls,
              (std::vector<std::string>{"nextChassis", "showCraftChassis", "startBodySelection", "nextBody"}));
    EXPECT_EQ(f.hub->getShownVehicleId(), 1);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), -1) << "one body file: the empty body first";
    f.tap(W::kPreviousChassisTag);
    EXPECT_EQ(f.hub->getShownVehicleId(), 0);
    EXPECT_EQ(f.hub->getCraftBodyIndex(), 1);
}

// BUILD pays the slot and the farm makes the car (its kind the body shown), which becomes the
// current car, is saved with the payment and opens in the car editor. Too few coins: the "BUY SLOT"
// box and no car. A farm that builds nothing gives the coins back.
TEST(ChassisSelectWindowTest, BuildPaysTheSlotAndMakesTheCar)
{
    CraftFixture f;
    f.setCoins(499);
    f.open();
    f.tap(W::kBuildTag);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "BUY SLOT");
    f.answer(0);
    EXPECT_EQ(f.progress.getCarCount(), 2);
    EXPECT_EQ(f.coins(), 499);
    EXPECT_TRUE(f.dock.opened.empty());

    f.hub->buildFails = true;
    f.setCoins(600);
    f.tap(W::kBuildTag);
    EXPECT_EQ(f.progress.getCarCount(), 2);
    EXPECT_EQ(f.coins(), 600) << "nothing built, nothing paid";
    EXPECT_TRUE(f.dock.opened.empty());

    f.hub->buildFails = false;
    f.tap(W::kBuildTag);
    ASSERT_EQ(f.progress.getCarCount(), 3);
    EXPECT_EQ(f.coins(), 100);
    EXPECT_EQ(f.progress.getCurrentCar(), 2);
    EXPECT_EQ(f.progress.getCarKind(2), 1) << "the body on show";
    EXPECT_EQ(f.app.saves, 1);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"caredit"}));
}

// Back (outside the tutorial) returns to the car select, built at once, showing the add-car entry.
TEST(ChassisSelectWindowTest, BackReturnsToTheAddCarEntry)
{
    CraftFixture f;
    f.open();
    f.window->onBack();
    EXPECT_TRUE(f.hub->addCarReturn);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"carselect"}));
    EXPECT_EQ(f.dock.arguments[0].first, 1);
}

// The guided first crafting: no back button and the "CAR CRAFTING" box; closing it credits the
// slot's price and ends the tutorial (feature 0x20) in one save, so BUILD leaves the player's coins
// as they were.
TEST(ChassisSelectWindowTest, TheGuidedCraftingIsFree)
{
    CraftFixture f(eFeatureFlag::CarBuildingHintSeen);
    f.setCoins(30);
    f.open();
    EXPECT_FALSE(f.window->hasBackButton());
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "CAR CRAFTING");
    EXPECT_STREQ(f.messageBox()->getText(),
                 "CHOOSE THE CHASSIS AND BODY YOU WISH AND TAP BUILD TO CRAFT THE CAR! THIS ONE IS ON US.");
    EXPECT_EQ(f.app.saves, 0);
    f.answer(0);
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarCraftingHintSeen));
    EXPECT_EQ(f.coins(), 530);
    EXPECT_EQ(f.app.saves, 1);
    f.tap(W::kBuildTag);
    EXPECT_EQ(f.coins(), 30);
    EXPECT_EQ(f.progress.getCarCount(), 3);
}

// The tutorial's credit is collected once however the program is killed. The car select's BUILD
// credits nothing, so a save there (the program going to the background) and a kill leave no coins
// behind; closing the crafting box credits the slot's price and ends the tutorial in one save, so
// after a kill there the tutorial is over and nothing is credited again; the build then pays. Each
// restart reads the progress back from the saved configuration.
TEST(ChassisSelectWindowTest, AKillNeverPaysTheTutorialsCreditTwice)
{
    CraftFixture f(0);
    f.app.onSave = [&] {
        f.progress.save(false);
        f.config.save();
    };
    f.progress.save(false);
    auto restart = [&] {
        f.driver.root()->removeAllChildren();
        f.driver.advance(0.05f);
        f.progress.load();
        f.hub = std::make_unique<CarouselHub>();
        f.hub->app = &f.app;
        f.dock.world = f.hub.get();
        f.dock.opened.clear();
    };
    auto pressBuildInCarSelect = [&] {
        auto* select = new cCarSelectWindow(&f.dock, true, false);
        f.driver.root()->addChild(select, 5);
        f.hub->showUserCar(IGarageHub::kAddCarEntry);
        select->showState(IGarageHub::kEntryAddCar);
        f.driver.advance(0.4f);
        f.driver.tapWidget(select->getChildByTag(cCarSelectWindow::kMainTag));
        f.driver.advance(0.05f);
        EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"chassis"}));
        select->removeFromParent();
    };

    pressBuildInCarSelect();
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarBuildingHintSeen));
    f.app.saveAll(); // to the background, then killed
    restart();
    EXPECT_EQ(f.coins(), 0);

    pressBuildInCarSelect();
    f.open(); // killed with the box up
    restart();
    EXPECT_EQ(f.coins(), 0);
    EXPECT_FALSE(f.progress.hasFeature(eFeatureFlag::CarCraftingHintSeen));

    pressBuildInCarSelect();
    f.open();
    f.answer(0); // killed before BUILD
    restart();
    EXPECT_EQ(f.coins(), 500);
    EXPECT_TRUE(f.progress.hasFeature(eFeatureFlag::CarCraftingHintSeen));

    pressBuildInCarSelect(); // the 500 coins pay the slot now
    f.open();
    EXPECT_EQ(f.messageBox(), nullptr) << "no second tutorial";
    EXPECT_TRUE(f.window->hasBackButton());
    f.tap(W::kBuildTag);
    EXPECT_EQ(f.coins(), 0);
    restart();
    EXPECT_EQ(f.coins(), 0);
    EXPECT_EQ(f.progress.getCarCount(), 3);
}
