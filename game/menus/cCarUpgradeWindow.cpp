/*
 * Shows four upgrade cards for the current car, asks before a purchase and carries it out on the
 * player's progress. The cards, the dialog, the affordable count and the purchase each call
 * getOffer afresh, so a purchase does not depend on the figures a card last showed. A tap runs
 * onCategory, openDialog, onDialogAnswer and, on a yes, buy, after which the cards are refreshed.
 * The window either goes back to the car select through its dock, or stands over race results with
 * a top panel that it must take down itself.
 */
#include "game/menus/cCarUpgradeWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTopInfoPanel.h"

#include <algorithm>

namespace
{

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
const Tesk::sGuiColor3f kRed(1.0f, 0.0f, 0.0f);
constexpr float kHintSlideSeconds = 0.5f;

// By category (the progress's upgrade types): the dialog's name, the card's picture and the text
// the dialog explains the upgrade with.
struct sCategory
{
    const char* name;
    const char* picture;
    const char* text;
};
// Indexed by category, so the order must match tuningGroup's array and the type numbers passed to
// the progress. A #RRGGBB mark colours the text after it, so #FFFFFF ends a highlight that has
// more text behind it.
const sCategory kCategoryInfo[cCarUpgradeWindow::kCategories] = {
    {"ENGINE", "images/upgrade_cat_engine.png",
     "UPGRADED ENGINE HELPS YOU #FFC444CLIMB HILLS#FFFFFF MORE #FFC444EASILY#FFFFFF, ALSO CONSUMES #FFC444LESS "
     "FUEL#FFFFFF."},
    {"DRIVE", "images/upgrade_cat_drivetrain.png",
     "UPGRADED DRIVETRAIN PROVIDES #FFC444BETTER TRACTION#FFFFFF AND HELPS YOU #FFC444CLIMB HILLS#FFFFFF MORE "
     "#FFC444EASILY#FFFFFF."},
    {"SUSPENSION", "images/upgrade_cat_suspension.png",
     "UPGRADED SUSPENSION IMPROVES CAR #FFC444STABILITY#FFFFFF AND DECREASES THE CHANCE TO FLIP."},
    {"CHASSIS", "images/upgrade_cat_durability.png",
     "UPGRADED CHASSIS IMPROVES CAR #FFC444HEALTH#FFFFFF AND MAKES IT #FFC444LIGHTER#FFFFFF THAT HELPS THE CAR "
     "#FFC444FLY FARTHER."},
};
// The cards are refreshed in this order.
constexpr int32_t kRefreshOrder[cCarUpgradeWindow::kCategories] = {0, 3, 1, 2};

cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

// Types 0 to 3 are engine, drivetrain, suspension and chassis. The index is not checked here;
// getOffer does that first. The pointer leads into the vehicle's own record and holds only as long
// as that does.
const sTuningGroup* tuningGroup(const sVehicleInfo& vehicle, int32_t type)
{
    const sTuningGroup* groups[cCarUpgradeWindow::kCategories] = {&vehicle.engine, &vehicle.drivetrain,
                                                                  &vehicle.suspension, &vehicle.chassis};
    return groups[type];
}

Tesk::cGuiFiniteTimeAction* moveTo(const Tesk::sGuiVec2& place, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyPosition(), place, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

} // namespace

// Puts an offer together from the progress (level, price) and the catalog (number of levels). An
// invalid type or absent progress returns the defaults, which are not for sale. An unknown vehicle
// keeps the default of 5 levels, so its level can still be shown.
sUpgradeOffer cCarUpgradeWindow::getOffer(int32_t type)
{
    sUpgradeOffer offer;
    const cUserData* user = progress();
    if (!validType(type) || !user)
        return offer;
    const int32_t car = user->getCurrentCar();
    offer.level = user->getCarUpgradeLevel(car, type);
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    const sVehicleInfo* vehicle = data ? data->getVehicle(user->getCarVehicle(car)) : nullptr;
    if (vehicle)
        offer.levels = tuningGroup(*vehicle, type)->levels;
    // Levels count from 0: with 5 levels, level 3 gives 4 >= 5, false, and one more can be bought,
    // while level 4 gives 5 >= 5 and is the last. A stored level above the range also counts as
    // the last.
    offer.atLastLevel = offer.level + 1 >= offer.levels;
    // A car whose vehicle the catalog does not know has no price list: the progress would price it
    // at 0 coins, so nothing is sold for it.
    offer.forSale = vehicle != nullptr;
    offer.price = user->getUpgradePrice(type, 0);
    return offer;
}

// Each category is held against the whole balance, not against what is left after the others: with
// 1000 coins and prices 600, 700, 1200 and 900 the result is 3, although the coins pay for only
// one of them.
int32_t cCarUpgradeWindow::countAffordableUpgrades()
{
    const cUserData* user = progress();
    if (!user)
        return 0;
    const int64_t coins = user->getCurrency(eCurrency::Coins);
    int32_t count = 0;
    for (int32_t type = 0; type < kCategories; ++type)
    {
        const sUpgradeOffer offer = getOffer(type);
        if (offer.forSale && !offer.atLastLevel && int64_t(offer.price) <= coins)
            ++count;
    }
    return count;
}

cCarUpgradeWindow::cCarUpgradeWindow(IDock* dock, int fromResults)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentredX, {960.0f, 640.0f}, true), mDock(dock),
      mFromResults(fromResults)
{
    build();
}

// The panel is a child of the GUI root, not of this window, and would stay on screen if the window
// went without it. After onPanelButton the pointer is null and nothing is left to remove.
cCarUpgradeWindow::~cCarUpgradeWindow()
{
    if (mOwnPanel)
        mOwnPanel->removeFromParent();
}

void cCarUpgradeWindow::build()
{
    removeAllChildren();
    const float left = getSafeBottomLeft().x, bottom = getSafeBottomLeft().y;
    const float right = getSafeTopRight().x, top = getSafeTopRight().y;
    const float middle = (left + right) * 0.5f;

    auto* background = new Tesk::cSprite("images/upgrade_bg.png");
    background->setAnchorPoint({0.5f, 0.5f});
    background->setScaleXY({2000.0f, 2.0f});
    background->setPosition(middle, 320.0f);
    addChildWithTag(background, 0, kBackgroundTag);

    if (mFromResults == 1 && !mOwnPanel)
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

    for (int32_t i = 0; i < kCategories; ++i)
    {
        auto* card = new Tesk::cButton("images/upgrade_cat_bg.png");
        const Tesk::sGuiVec2 size = card->getContentSize();
        card->setAnchorPoint({0.0f, 1.0f});
        // The anchor is the card's top left corner, so this y centres the card between 0 and top:
        // with top 640 and a height of 300 it reaches from 470 down to 170.
        card->setPosition((size.x + 6.0f) * float(i) + 8.0f, (size.y + top) * 0.5f);
        card->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarUpgradeWindow::onCategory), this);
        addChildWithTag(card, 0, i);

        auto* picture = new Tesk::cSprite(kCategoryInfo[i].picture);
        picture->setAnchorPoint({0.5f, 0.5f});
        picture->setPosition(size.x * 0.5f, 178.0f);
        card->addChild(picture, 0);
        const float arrowX[2] = {18.0f, size.x * 0.77f};
        const int32_t arrowTag[2] = {kFirstArrowTag, kSecondArrowTag};
        for (int a = 0; a < 2; ++a)
        {
            auto* arrow = new Tesk::cSprite("images/upgrade_arrow_green.png");
            arrow->setAnchorPoint({0.0f, 1.0f});
            arrow->setPosition(arrowX[a], 100.0f);
            // A part's tag is a base plus the category, so no two parts share one: category 2 has
            // arrows 6 and 10, level 14 and price 18. refreshCategory finds the parts by these
            // numbers.
            card->addChildWithTag(arrow, 3, arrowTag[a] + i);
        }
        auto* level = new Tesk::cLabel("", "fonts/font_small.fnt");
        level->setAnchorPoint({0.5f, 0.5f});
        level->setScaleX(0.9f);
        level->setPosition(size.x * 0.5f, 84.0f);
        card->addChildWithTag(level, 3, kLevelTag + i);
        auto* price = new Tesk::cMultiLabel("", "fonts/font_small.fnt", 300.0f);
        price->setAnchorPoint({0.5f, 0.5f});
        price->setPosition(size.x * 0.5f, 40.0f);
        card->addChildWithTag(price, 3, kPriceTag + i);
    }
    refreshCategories();
    setEventHandler(&Tesk::cWidget::swallowAllEvents);

    const Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    if (config && config->getIntOr("UpgradeTutorialFinished", 0) == 0)
    {
        auto* hint = new Tesk::cMultiLabel("HERE YOU CAN UPGRADE YOUR CAR BY TAPPING ON THE PART YOU WISH TO TUNE UP.",
                                           "fonts/font_small.fnt", 920.0f);
        hint->setAlignment(Tesk::cMultiLabel::kAlignCenter);
        hint->setMaxWidthIsContentWidth(true);
        hint->setAnchorPoint({0.5f, 0.0f});
        hint->setPosition(middle, bottom - 200.0f);
        hint->runAction(moveTo({480.0f, bottom + 70.0f}, kHintSlideSeconds));
        addChildWithTag(hint, 3, kHintTag);
    }
}

void cCarUpgradeWindow::hide(bool remove)
{
    if (remove)
        runAction(new Tesk::cGuiRemove());
}

void cCarUpgradeWindow::onBack()
{
    markHintSeen();
    if (mFromResults == 0 && mDock)
        mDock->openWindow("carselect", 0, 1);
}

// The stored price and cap are updated before the labels are looked up, so getPrice and
// getLevelCap are current even when a label is missing.
void cCarUpgradeWindow::refreshCategory(int32_t type)
{
    if (!validType(type))
        return;
    const sUpgradeOffer offer = getOffer(type);
    mPrice[type] = offer.price;
    mLevelCap[type] = offer.atLastLevel ? kNoCap : offer.levels;
    auto* level = getChildAs<Tesk::cLabel>(this, kLevelTag + type);
    auto* price = getChildAs<Tesk::cMultiLabel>(this, kPriceTag + type);
    if (!level || !price)
        return;
    // A level stored beyond the catalog's count (the catalog changed) reads as the last.
    level->setText(Tesk::formatGuiText("%d/%d", int(std::min(offer.level + 1, offer.levels)), int(offer.levels)));
    const char* arrow =
        offer.atLastLevel || !offer.forSale ? "images/upgrade_arrow_red.png" : "images/upgrade_arrow_green.png";
    for (int32_t tag : {kFirstArrowTag + type, kSecondArrowTag + type})
        if (auto* sprite = getChildAs<Tesk::cSprite>(this, tag))
            sprite->setImageFilename(arrow);
    if (offer.atLastLevel)
    {
        price->setLocalizedText("MAX LEVEL");
        price->setColor(kWhite);
        return;
    }
    if (!offer.forSale)
    {
        price->setLocalizedText("");
        return;
    }
    const cUserData* user = progress();
    const bool enough = user && int64_t(user->getCurrency(eCurrency::Coins)) >= int64_t(offer.price);
    price->setText(Tesk::formatGuiText("#ffffff\x01#BASE%d", int(offer.price)));
    price->setColor(enough ? kWhite : kRed);
}

void cCarUpgradeWindow::refreshCategories()
{
    for (int32_t type : kRefreshOrder)
        refreshCategory(type);
}

void cCarUpgradeWindow::onCategory(Tesk::cWidget* button)
{
    openDialog(button->getTag());
}

// Picks one of three boxes: a notice at the last level, a notice when the coins fall short, or the
// question. The last level is tested first, so its notice appears even when the vehicle is
// unknown; below it, an unknown vehicle opens nothing.
void cCarUpgradeWindow::openDialog(int32_t type)
{
    if (!validType(type))
        return;
    const sUpgradeOffer offer = getOffer(type);
    if (!offer.atLastLevel && !offer.forSale)
        return;
    const Tesk::sGuiText title = Tesk::formatGuiText("UPGRADE %s", kCategoryInfo[type].name);
    const cUserData* user = progress();
    const bool enough = user && int64_t(user->getCurrency(eCurrency::Coins)) >= int64_t(offer.price);
    cMessageBox* box = nullptr;
    if (offer.atLastLevel)
    {
        box = new cMessageBox(title, "MAXIMUM LEVEL REACHED!", 1, false, 50.0f);
        box->addButton(kCancelTag, "OK", Tesk::eGuiKey::Back, kWhite);
    }
    else if (!enough)
    {
        box = new cMessageBox(title, "YOU DO NOT HAVE THE REQUIRED COINS FOR THIS UPGRADE! EARN MORE BY PLAYING!", 0,
                              false, 50.0f);
        box->addButton(kCancelTag, "OK", Tesk::eGuiKey::Back, kWhite);
    }
    else
    {
        box = new cMessageBox(title, kCategoryInfo[type].text, 0, false, 50.0f);
        box->addButton(kCancelTag, "CANCEL", Tesk::eGuiKey::Back, kWhite);
        // The answer carries the category shifted by one, since 0 is already CANCEL: ENGINE is 1
        // and CHASSIS is 4.
        box->addButton(type + 1, "OK", kWhite);
    }
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarUpgradeWindow::onDialogAnswer), this);
    box->show();
}

// Takes the answers of all three boxes. The notices only have a button tagged 0, which falls
// outside 1 to 4 and buys nothing; tag 3 buys category 2.
void cCarUpgradeWindow::onDialogAnswer(cMessageBox* box)
{
    const int32_t tag = box->getPressedTag();
    if (tag >= 1 && tag <= kCategories)
        buy(tag - 1);
    if (Tesk::cWidget* hint = getChildByTag(kHintTag))
        hint->setVisible(false);
    // All four cards, not just the bought one: the coins spent may have put another price out of
    // reach, which turns it red.
    refreshCategories();
}

// The offer is taken again instead of being carried over from the dialog, so the level and price
// of this moment decide. A negative price is paid as 0, because cast to unsigned, -1 would become
// 4294967295.
void cCarUpgradeWindow::buy(int32_t type)
{
    cUserData* user = progress();
    const sUpgradeOffer offer = getOffer(type);
    if (!user || !offer.forSale || offer.atLastLevel)
        return;
    // Paid first: a level is never raised for coins the player no longer has.
    if (!user->spendCurrency(eCurrency::Coins, uint32_t(std::max(offer.price, 0))))
    {
        Tesk::logMessage(Tesk::kLogWarning, "Car upgrade: %d coins no longer available, upgrade %d not bought",
                         int(offer.price), int(type));
        return;
    }
    const int32_t car = user->getCurrentCar();
    user->setCarUpgradeLevel(car, type, std::min(offer.level + 1, offer.levels - 1));
    playMenuSound("sounds/cash.wav", 0.75f);
    // The offer still holds the values from before the purchase, so the new level counted from 1
    // is offer.level + 2: a car going from level 1 to level 2 is logged as level 3.
    Tesk::logMessage(Tesk::kLogInfo, "Car upgrade: car %d %s to level %d of %d for %d coins, %u left", int(car),
                     kCategoryInfo[type].name, int(offer.level + 2), int(offer.levels), int(offer.price),
                     unsigned(user->getCurrency(eCurrency::Coins)));
    if (IMenuApplication* app = applicationOf(mDock))
        app->saveAll();
    if (cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton)
    {
        achievements->setProgress(cAchievementManager::kKeyUpgrade, 1);
        bool full = true;
        // Asked after the new level was stored, so the upgrade just bought counts; all four
        // categories must be at their last level.
        for (int32_t i = 0; i < kCategories; ++i)
            full = full && getOffer(i).atLastLevel;
        if (full)
        {
            achievements->setProgress(cAchievementManager::kKeyFullUpgrade, 1);
            achievements->reportCompleted();
        }
    }
}

void cCarUpgradeWindow::markHintSeen()
{
    Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    if (!config)
        return;
    // Read before the key is written, or it would not be 0 here and the first visit would not be
    // saved.
    const bool first = config->getIntOr("UpgradeTutorialFinished", 0) == 0;
    config->setInt("UpgradeTutorialFinished", 1);
    if (first)
        if (IMenuApplication* app = applicationOf(mDock))
            app->saveAll();
}

// Closes the window over race results; other panel buttons are ignored. The pointer is cleared
// once the panel is removed, so the destructor does not touch it again, and the closed event comes
// last, when listeners find the panel gone.
void cCarUpgradeWindow::onPanelButton(cTopInfoPanel* panel)
{
    if (panel->getPressedTag() != cTopInfoPanel::kBackTag)
        return;
    markHintSeen();
    // Kept alive through the fire: listeners may drop the last other reference.
    Tesk::cSmartPtr<Tesk::cWidget> self(this);
    if (mOwnPanel)
        mOwnPanel->removeFromParent();
    mOwnPanel = nullptr;
    runAction(new Tesk::cGuiRemove());
    mClosed.fire(this);
}
