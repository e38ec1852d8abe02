/*
 * Lets the player step through chassis and bodies in the garage and pay for a new custom car. The
 * window keeps no choice of its own: the arrows pass each step to the garage hub, and buildCar has
 * the hub turn the shown choice into a car. slotPrice gives the price on the button, the amount
 * paid and the tutorial's credit. Closing the guide box gives that credit, after which building
 * runs the ordinary paid way. Without a dock or a garage the arrows and BUILD do nothing.
 */
#include "game/menus/cChassisSelectWindow.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cLabel.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"

namespace
{

const Tesk::sGuiColor3f kPriceColour(220.0f / 255.0f, 211.0f / 255.0f, 0.0f);

cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

// Depends on the number of custom cars, so it can change as soon as one is built; with no progress
// it is the price for 0 cars.
int32_t slotPrice()
{
    const cUserData* user = progress();
    return cGameData::getCarSlotPrice(user ? user->getCustomCarCount() : 0);
}

} // namespace

// True between two tutorial steps: the garage is unlocked and the building hint seen, but the
// crafting hint not yet. onGuideClosed sets that last flag, so from then on this is false and the
// back button is allowed.
bool cChassisSelectWindow::isGuided()
{
    const cUserData* user = progress();
    return user && user->hasFeature(eFeatureFlag::GarageUnlocked) &&
           user->hasFeature(eFeatureFlag::CarBuildingHintSeen) && !user->hasFeature(eFeatureFlag::CarCraftingHintSeen);
}

cChassisSelectWindow::cChassisSelectWindow(IDock* dock)
    : Tesk::cDockLayout(Tesk::eDockMode::FitWidth, {960.0f, 640.0f}, true), mDock(dock)
{
    build();
}

cChassisSelectWindow::~cChassisSelectWindow() = default;

IGarageHub* cChassisSelectWindow::hub() const
{
    return mDock ? mDock->getGarageWorld() : nullptr;
}

void cChassisSelectWindow::build()
{
    removeAllChildren();
    const float bottom = getSafeBottomLeft().y, right = getSafeTopRight().x;
    const auto add = [this](cButtonNormal* button, int32_t tag) {
        button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cChassisSelectWindow::onButton), this);
        addChildWithTag(button, 0, tag);
        return button;
    };
    const struct
    {
        int32_t tag;
        float x, y;
        bool next;
    } arrows[] = {{kNextChassisTag, right - 16.0f, 180.0f, true},
                  {kPreviousChassisTag, 16.0f, 180.0f, false},
                  {kNextBodyTag, right - 16.0f, 420.0f, true},
                  {kPreviousBodyTag, 16.0f, 420.0f, false}};
    for (const auto& a : arrows)
    {
        cButtonNormal* arrow = add(new cButtonNormal("images/button_arrow.png", ""), a.tag);
        arrow->setAnchorPoint({0.0f, 1.0f});
        // One picture serves both directions. Mirrored about its left anchor, the arrow reaches
        // leftwards from its x, so right - 16 is its outer edge just as 16 is for the others.
        if (a.next)
            arrow->setScaleX(-1.0f);
        arrow->setPosition(a.x, a.y);
    }

    cButtonNormal* buildButton =
        add(new cButtonNormal("images/button.png", "BUILD", "fonts/font_small.fnt"), kBuildTag);
    buildButton->setTextOffset({0.0f, 13.0f});
    buildButton->setAnchorPoint({0.0f, 0.0f});
    // The anchor is the left edge, so half the width is taken off to centre the button: with right
    // 960 and a width of 240 it spans 360 to 600.
    buildButton->setPosition(right * 0.5f - buildButton->getContentSize().x * 0.5f, bottom + 32.0f);
    auto* price = new Tesk::cLabel(Tesk::formatGuiText("\x01%d", int(slotPrice())), "fonts/font_small.fnt");
    price->setAnchorPoint({0.5f, 1.0f});
    price->setPosition(120.0f, 39.0f);
    price->setColor(kPriceColour);
    buildButton->addChild(price, 5);
    mPrice = price;

    if (IGarageHub* garage = hub())
    {
        // The chassis has to be on show before a body choice is started for it; the chassis arrows
        // keep the same order.
        garage->showCraftChassis();
        garage->startBodySelection();
    }

    if (isGuided())
    {
        auto* box = new cMessageBox(
            "CAR CRAFTING", "CHOOSE THE CHASSIS AND BODY YOU WISH AND TAP BUILD TO CRAFT THE CAR! THIS ONE IS ON US.",
            0, false, 50.0f);
        box->addButton(0, "OK", Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
        box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cChassisSelectWindow::onGuideClosed), this);
        box->show();
    }
}

// Checks isGuided again, so a second call credits nothing. The credit balances the later payment:
// with 200 coins and a slot price of 500 the player has 700 and is back at 200 after BUILD.
void cChassisSelectWindow::onGuideClosed(cMessageBox*)
{
    cUserData* user = progress();
    if (!user || !isGuided())
        return;
    // The tutorial's car is on the house: its slot price is credited together with the flag that
    // ends the tutorial, and both are saved at once. A program killed before this point has paid
    // nothing; after it, the flag stops any second credit.
    const int32_t price = slotPrice();
    user->addCurrency(eCurrency::Coins, price);
    user->setFeature(eFeatureFlag::CarCraftingHintSeen);
    Tesk::logMessage(Tesk::kLogInfo, "Car crafting: the tutorial's car is free, %d coins credited", int(price));
    if (IMenuApplication* app = applicationOf(mDock))
        app->saveAll();
}

void cChassisSelectWindow::hide(bool remove)
{
    if (remove)
        runAction(new Tesk::cGuiRemove());
}

bool cChassisSelectWindow::hasBackButton()
{
    return !isGuided();
}

void cChassisSelectWindow::onBack()
{
    if (IGarageHub* garage = hub())
        garage->setAddCarReturn(true);
    if (mDock)
        mDock->openWindow("carselect", 0, 1);
}

void cChassisSelectWindow::onButton(Tesk::cWidget* button)
{
    IGarageHub* garage = hub();
    switch (button->getTag())
    {
    case kNextChassisTag:
        if (garage)
        {
            garage->nextChassis();
            garage->startBodySelection();
        }
        break;
    case kPreviousChassisTag:
        if (garage)
        {
            garage->previousChassis();
            garage->startBodySelection();
        }
        break;
    case kNextBodyTag:
        if (garage)
            garage->nextBody();
        break;
    case kPreviousBodyTag:
        if (garage)
            garage->previousBody();
        break;
    case kBuildTag:
        buildCar();
        break;
    default:
        break;
    }
}

// The order is room, coins, car: without room the payment is not even tried, and a payment that
// brings no car is returned.
void cChassisSelectWindow::buildCar()
{
    cUserData* user = progress();
    IGarageHub* garage = hub();
    if (!user || !garage)
        return;
    // Price and car count are taken before building: afterwards slotPrice could give the following
    // slot's price, while a refund must return exactly what was paid. Comparing with the old count
    // shows whether a car was added.
    const int32_t price = slotPrice();
    const int32_t cars = user->getCarCount();
    // The car select opens this window only with room for a car and the coins for it; a player who
    // got here otherwise is told and pays nothing.
    if (!user->canAddCustomCar() || !user->spendCurrency(eCurrency::Coins, uint32_t(price)))
    {
        auto* box =
            new cMessageBox("BUY SLOT", "YOU DO NOT HAVE THE REQUIRED COINS! EARN MORE BY PLAYING!", 0, false, 50.0f);
        box->addButton(0, "OK", Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
        box->show();
        return;
    }
    playMenuSound("sounds/cash.wav", 0.75f);
    // The world stores the car and saves everything, the coins paid with it.
    garage->buildCraftedCar();
    if (user->getCarCount() == cars)
    {
        // Nothing was built (no car on the spot): the coins go back.
        user->addCurrency(eCurrency::Coins, price);
        Tesk::logMessage(Tesk::kLogWarning, "Car crafting: no car was built, %d coins returned", int(price));
        return;
    }
    Tesk::logMessage(Tesk::kLogInfo, "Car crafting: car %d built from vehicle %d body %d for %d coins, %u left",
                     int(user->getCurrentCar()), int(user->getCarVehicle(user->getCurrentCar())),
                     int(garage->getCraftBodyIndex()), int(price), unsigned(user->getCurrency(eCurrency::Coins)));
    if (mDock)
        mDock->openWindow("caredit");
}
