#include "engine/gui/cButton.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cAchievementManager.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/tests/ArtImages.h"
#include "game/menus/tests/MenuFakes.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

using testing_support::GuiDriver;
using W = cCarUpgradeWindow;

namespace
{

// Vehicle 0 prices its groups apart (engine 150 x 2^level, drivetrain 120 x 2^level, suspension
// 100 x 1.8^level, chassis 200 x 1.9^level, five levels each); vehicle 1 has three engine levels.
const char* const kVehicles = R"(<VEHICLES>
<VEHICLE id="0" name="HAY BUGGY"><CHASSIS><MESH name="a.qb"/></CHASSIS><TUNING>
  <ENGINE levels="5" price="150" pricemod="2.0"/><DRIVETRAIN levels="5" price="120" pricemod="2.0"/>
  <SUSPENSION levels="5" price="100" pricemod="1.8"/><CHASSIS levels="5" price="200" pricemod="1.9"/>
</TUNING></VEHICLE>
<VEHICLE id="1" name="MUD PICKUP"><CHASSIS><MESH name="b.qb"/></CHASSIS><TUNING>
  <ENGINE levels="3" price="40" pricemod="3.0"/><DRIVETRAIN levels="5" price="10" pricemod="2"/>
  <SUSPENSION levels="5" price="10" pricemod="2"/><CHASSIS levels="5" price="10" pricemod="2"/>
</TUNING></VEHICLE>
</VEHICLES>)";

struct ClosedRecorder : Tesk::cWeakPtrBase
{
    std::vector<cCarUpgradeWindow*> closed;
    void onClosed(cCarUpgradeWindow* window) { closed.push_back(window); }
};

struct UpgradeFixture : MenuFixture
{
    cAchievementManager achievements;
    W* window = nullptr;
    int32_t car = 0;

    explicit UpgradeFixture(int32_t vehicle = 0)
    {
        const std::string text = kVehicles;
        data.parseVehicles(text.data(), text.size());
        achievements.createAchievements();
        progress.addVehicle(vehicle);
        car = progress.addCar(vehicle, eCarKind::Stock);
        progress.setCurrentCar(car);
        menus_test::makeArtImages(driver, {"images/upgrade_bg.png", "images/upgrade_cat_bg.png",
                                           "images/upgrade_cat_engine.png", "images/upgrade_cat_drivetrain.png",
                                           "images/upgrade_cat_suspension.png", "images/upgrade_cat_durability.png",
                                           "images/upgrade_arrow_green.png", "images/upgrade_arrow_red.png",
                                           "images/button.png", "images/button_back.png"});
    }
    // Opened from the menus, as the registry opens it.
    void open(int fromResults = 0)
    {
        window = new W(fromResults ? nullptr : &dock, fromResults);
        driver.root()->addChild(window, 5);
        window->show();
        driver.advance(0.6f);
    }
    std::string level(int type) const
    {
        return getChildAs<Tesk::cLabel>(window, W::kLevelTag + type)->getLocalizedText();
    }
    Tesk::cMultiLabel* price(int type) const { return getChildAs<Tesk::cMultiLabel>(window, W::kPriceTag + type); }
    std::string arrow(int type, int first) const
    {
        const int tag = (first ? W::kFirstArrowTag : W::kSecondArrowTag) + type;
        return getChildAs<Tesk::cSprite>(window, tag)->getImageFilename();
    }
    void tapCategory(int type)
    {
        driver.tapWidget(window->getChildByTag(type));
        driver.advance(0.05f);
    }
    bool achieved(int32_t key) const
    {
        for (const sAchievement& a : achievements.getAchievements())
            if (a.key == key)
                return a.state != 0;
        return false;
    }
};

} // namespace

// The cards stand in a row 6 units apart from x 8, their tops at (276 + 640) / 2 = 458, centred on
// wide screens with the design; picture, arrows, level and price sit where the card's own units put
// them. The background covers the screen.
TEST(CarUpgradeWindowTest, TheFourCardsSitInARowWithTheirParts)
{
    for (const float width : {960.0f, 1136.0f})
    {
        SCOPED_TRACE(width);
        UpgradeFixture f;
        f.driver.resize({width, 640.0f});
        f.open();
        const float margin = (width - 960.0f) / 2.0f;
        for (int i = 0; i < W::kCategories; ++i)
        {
            SCOPED_TRACE(i);
            Tesk::cWidget* card = f.window->getChildByTag(i);
            ASSERT_NE(card, nullptr);
            const auto rect = f.driver.screenRect(card);
            EXPECT_NEAR(rect.x, margin + 8.0f + 232.0f * float(i), 0.5f);
            EXPECT_NEAR(rect.y + rect.height, 458.0f, 0.5f);
            EXPECT_NEAR(rect.width, 226.0f, 0.5f);
            const auto level = f.driver.screenRect(card->getChildByTag(W::kLevelTag + i));
            EXPECT_NEAR(level.center().x, rect.x + 113.0f, 0.5f);
            EXPECT_NEAR(level.center().y, rect.y + 84.0f, 0.5f);
            const auto price = f.driver.screenRect(card->getChildByTag(W::kPriceTag + i));
            EXPECT_NEAR(price.center().y, rect.y + 40.0f, 0.5f);
            const auto arrow = f.driver.screenRect(card->getChildByTag(W::kSecondArrowTag + i));
            EXPECT_NEAR(arrow.x, rect.x + 226.0f * 0.77f, 0.5f);
            EXPECT_NEAR(arrow.y + arrow.height, rect.y + 100.0f, 0.5f);
        }
        const auto background = f.driver.screenRect(f.window->getChildByTag(W::kBackgroundTag));
        EXPECT_LE(background.x, 0.0f);
        EXPECT_GE(background.x + background.width, width);
        EXPECT_LE(background.y, 0.0f);
        EXPECT_GE(background.y + background.height, 640.0f);
        EXPECT_EQ(f.window->getTitle(), "CAR UPGRADE");
        EXPECT_TRUE(f.window->hasBackButton());
    }
}

// Each card shows "level + 1 / levels" and the next level's price from the catalog (price x
// pricemod ^ level, rounded to tens from level 1 on), white when the coins reach it and red below;
// a card at its last level shows the full count, "MAX LEVEL", red arrows and cap 999.
TEST(CarUpgradeWindowTest, CardsShowLevelsAndPricesOfTheCurrentCar)
{
    UpgradeFixture f;
    const int32_t levels[W::kCategories] = {0, 2, 3, 4};
    for (int32_t type = 0; type < W::kCategories; ++type)
        f.progress.setCarUpgradeLevel(f.car, type, levels[type]);
    f.setCoins(324);
    f.open();
    const struct
    {
        const char* level;
        int32_t price;
        const char* text;
        bool red;
        int32_t cap;
    } cases[] = {
        {"1/5", 150, "#ffffff\x01#BASE150", false, 5}, // 150 x 2^0, not rounded at level 0
        {"3/5", 480, "#ffffff\x01#BASE480", true, 5},  // 120 x 4
        {"4/5", 580, "#ffffff\x01#BASE580", true, 5},  // 100 x 1.8^3 = 583.2 -> 580
        {"5/5", 2610, "MAX LEVEL", false, W::kNoCap},  // 200 x 1.9^4 = 2606.4 -> 2610
    };
    for (int type = 0; type < W::kCategories; ++type)
    {
        SCOPED_TRACE(type);
        const auto& c = cases[type];
        EXPECT_EQ(f.level(type), c.level);
        EXPECT_EQ(f.window->getPrice(type), c.price);
        EXPECT_EQ(f.window->getLevelCap(type), c.cap);
        EXPECT_EQ(f.price(type)->getLocalizedText(), c.text);
        EXPECT_EQ(f.price(type)->getColor().g, c.red ? 0.0f : 1.0f);
        const char* arrow = c.cap == W::kNoCap ? "images/upgrade_arrow_red.png" : "images/upgrade_arrow_green.png";
        EXPECT_EQ(f.arrow(type, 1), arrow);
        EXPECT_EQ(f.arrow(type, 0), arrow);
    }
}

// The last level's card answers "MAXIMUM LEVEL REACHED!" (kind 1, one OK on the back key) and sells
// nothing; too few coins get the earn-more notice; neither changes coins or levels.
TEST(CarUpgradeWindowTest, LastLevelAndTooFewCoinsSellNothing)
{
    UpgradeFixture f;
    f.progress.setCarUpgradeLevel(f.car, eUpgradeType::Chassis, 4);
    f.setCoins(149);
    f.open();

    f.tapCategory(eUpgradeType::Chassis);
    cMessageBox* box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTitleLabel()->getLocalizedText(), "UPGRADE CHASSIS");
    EXPECT_STREQ(box->getText(), "MAXIMUM LEVEL REACHED!");
    EXPECT_EQ(box->getKind(), 1);
    ASSERT_EQ(box->getButtons().size(), 1u);
    EXPECT_EQ(box->getButtons()[0]->getLocalizedText(), "OK");
    f.driver.back();
    f.driver.advance(0.05f);
    EXPECT_EQ(f.messageBox(), nullptr);

    f.tapCategory(eUpgradeType::Engine);
    box = f.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTitleLabel()->getLocalizedText(), "UPGRADE ENGINE");
    EXPECT_STREQ(box->getText(), "YOU DO NOT HAVE THE REQUIRED COINS FOR THIS UPGRADE! EARN MORE BY PLAYING!");
    EXPECT_EQ(box->getKind(), 0);
    f.answer(0);
    EXPECT_EQ(f.coins(), 149);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, eUpgradeType::Engine), 0);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, eUpgradeType::Chassis), 4);
    EXPECT_EQ(f.app.saves, 0);
}

// With exactly the price the card is white and OK buys the level: 0 coins left, the level raised,
// everything saved, the first-upgrade achievement done; CANCEL changes nothing. The fourth category
// at its last level completes the fully-upgraded achievement.
TEST(CarUpgradeWindowTest, OkPaysExactlyThePriceAndSaves)
{
    UpgradeFixture f;
    f.setCoins(100);
    f.open();
    EXPECT_EQ(f.price(eUpgradeType::Suspension)->getColor().g, 1.0f);

    f.tapCategory(eUpgradeType::Suspension);
    ASSERT_NE(f.messageBox(), nullptr);
    EXPECT_EQ(f.messageBox()->getTitleLabel()->getLocalizedText(), "UPGRADE SUSPENSION");
    EXPECT_STREQ(f.messageBox()->getText(),
                 "UPGRADED SUSPENSION IMPROVES CAR #FFC444STABILITY#FFFFFF AND DECREASES THE CHANCE TO FLIP.");
    f.answer(W::kCancelTag);
    EXPECT_EQ(f.coins(), 100);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, eUpgradeType::Suspension), 0);
    EXPECT_EQ(f.app.saves, 0);
    EXPECT_FALSE(f.achieved(cAchievementManager::kKeyUpgrade));

    f.tapCategory(eUpgradeType::Suspension);
    f.answer(eUpgradeType::Suspension + 1);
    EXPECT_EQ(f.coins(), 0);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, eUpgradeType::Suspension), 1);
    EXPECT_EQ(f.app.saves, 1);
    EXPECT_TRUE(f.achieved(cAchievementManager::kKeyUpgrade));
    EXPECT_FALSE(f.achieved(cAchievementManager::kKeyFullUpgrade));
    EXPECT_EQ(f.level(eUpgradeType::Suspension), "2/5");
    EXPECT_EQ(f.window->getPrice(eUpgradeType::Suspension), 180); // 100 x 1.8
    EXPECT_EQ(f.price(eUpgradeType::Suspension)->getColor().g, 0.0f) << "no coins left";

    for (int32_t type : {0, 1, 2})
        f.progress.setCarUpgradeLevel(f.car, type, 4);
    f.progress.setCarUpgradeLevel(f.car, eUpgradeType::Chassis, 3);
    f.setCoins(5000);
    f.window->refreshCategories();
    f.tapCategory(eUpgradeType::Chassis);
    f.answer(eUpgradeType::Chassis + 1);
    EXPECT_EQ(f.coins(), 5000 - 1370); // 200 x 1.9^3 = 1371.8
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, eUpgradeType::Chassis), 4);
    EXPECT_TRUE(f.achieved(cAchievementManager::kKeyFullUpgrade));
    EXPECT_EQ(f.price(eUpgradeType::Chassis)->getLocalizedText(), "MAX LEVEL");
}

// The hint of the first visit slides up to (480, safe bottom + 70); any dialog answer hides it
// without marking it seen; back marks it seen (saving once) and, from the menus, opens the car
// select built at once. A window opened after that shows no hint.
TEST(CarUpgradeWindowTest, TheHintShowsUntilTheFirstAnswerOrBack)
{
    UpgradeFixture f;
    f.config.setInt("UpgradeTutorialFinished", 0);
    f.open();
    auto* hint = getChildAs<Tesk::cMultiLabel>(f.window, W::kHintTag);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getLocalizedText(), "HERE YOU CAN UPGRADE YOUR CAR BY TAPPING ON THE PART YOU WISH TO TUNE UP.");
    EXPECT_NEAR(hint->getPosition().x, 480.0f, 1e-3f);
    EXPECT_NEAR(hint->getPosition().y, 70.0f, 1e-3f);
    EXPECT_TRUE(hint->getVisible());
    f.tapCategory(eUpgradeType::Engine);
    f.answer(0);
    EXPECT_FALSE(hint->getVisible());
    EXPECT_EQ(f.config.getIntOr("UpgradeTutorialFinished", -1), 0);

    f.window->onBack();
    EXPECT_EQ(f.config.getIntOr("UpgradeTutorialFinished", -1), 1);
    EXPECT_EQ(f.app.saves, 1);
    EXPECT_EQ(f.dock.opened, (std::vector<std::string>{"carselect"}));
    EXPECT_EQ(f.dock.arguments[0].first, 1) << "built at once";
    f.window->onBack();
    EXPECT_EQ(f.app.saves, 1) << "saved the first time only";

    f.window->hide(true);
    f.driver.advance(0.05f);
    EXPECT_EQ(f.driver.find<W>(), nullptr) << "removed on the next frame";
    f.open();
    EXPECT_EQ(f.window->getChildByTag(W::kHintTag), nullptr);
}

// Over the race results the window brings its own top panel on top of everything; its back button
// marks the hint seen and takes window and panel away, telling the race once. The window is modal:
// a tap on it goes no further.
TEST(CarUpgradeWindowTest, OverTheResultsItsOwnBackButtonClosesItAndTellsTheRace)
{
    UpgradeFixture f;
    f.config.setInt("UpgradeTutorialFinished", 0);
    ClosedRecorder recorder;
    f.open(1);
    f.window->getClosedEvent().addListener(fastdelegate::MakeDelegate(&recorder, &ClosedRecorder::onClosed), &recorder);
    f.driver.recordUnconsumed();

    cTopInfoPanel* panel = f.window->getOwnPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getParent(), f.driver.root());
    EXPECT_GT(panel->getZ(), f.window->getZ());
    f.driver.tap({480.0f, 100.0f});
    EXPECT_TRUE(f.driver.unconsumed().empty());
    EXPECT_TRUE(recorder.closed.empty());

    f.driver.tapWidget(panel->getChildByTag(cTopInfoPanel::kBackTag));
    ASSERT_EQ(recorder.closed.size(), 1u);
    EXPECT_EQ(recorder.closed[0], f.window);
    EXPECT_EQ(f.config.getIntOr("UpgradeTutorialFinished", -1), 1);
    f.driver.advance(0.1f);
    EXPECT_EQ(f.driver.find<W>(), nullptr);
    EXPECT_EQ(f.driver.find<cTopInfoPanel>(), nullptr);
    EXPECT_TRUE(f.dock.opened.empty());
}

// The count the race's badge and tutorial go by is the shop's: stock buggy, 108 coins, suspension
// sold at 100 at level 0, so one category is affordable (the level after next, 180, is not what
// the shop asks). A vehicle with three engine levels stops selling at level 2 of 3.
TEST(CarUpgradeWindowTest, AffordableCountUsesTheShopsPrices)
{
    {
        UpgradeFixture f;
        f.setCoins(108);
        EXPECT_EQ(W::countAffordableUpgrades(), 1);
        EXPECT_EQ(W::getOffer(eUpgradeType::Suspension).price, 100);
        f.setCoins(150);
        EXPECT_EQ(W::countAffordableUpgrades(), 3); // suspension 100, drivetrain 120, engine 150
        f.setCoins(99);
        EXPECT_EQ(W::countAffordableUpgrades(), 0);
    }
    UpgradeFixture pickup(1);
    pickup.setCoins(100000);
    pickup.progress.setCarUpgradeLevel(pickup.car, eUpgradeType::Engine, 1);
    const sUpgradeOffer engine = W::getOffer(eUpgradeType::Engine);
    EXPECT_EQ(engine.levels, 3);
    EXPECT_EQ(engine.price, 120); // 40 x 3
    EXPECT_FALSE(engine.atLastLevel);
    EXPECT_EQ(W::countAffordableUpgrades(), 4);
    pickup.progress.setCarUpgradeLevel(pickup.car, eUpgradeType::Engine, 2);
    EXPECT_TRUE(W::getOffer(eUpgradeType::Engine).atLastLevel);
    EXPECT_EQ(W::countAffordableUpgrades(), 3);
}

// A car whose vehicle the catalog does not know (an old or foreign save) has no price list: its
// cards sell nothing and open no dialog instead of giving upgrades away at 0 coins; the count is 0.
TEST(CarUpgradeWindowTest, AVehicleWithoutCatalogRecordSellsNothing)
{
    UpgradeFixture f(42);
    f.setCoins(1000);
    f.open();
    EXPECT_EQ(W::countAffordableUpgrades(), 0);
    for (int type = 0; type < W::kCategories; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(f.level(type), "1/5");
        EXPECT_EQ(f.price(type)->getLocalizedText(), "");
        f.tapCategory(type);
        EXPECT_EQ(f.messageBox(), nullptr);
    }
    EXPECT_EQ(f.coins(), 1000);
    EXPECT_EQ(f.progress.getCarUpgradeLevel(f.car, 0), 0);
}
