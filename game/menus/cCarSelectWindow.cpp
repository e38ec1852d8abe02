/*
 * Makes the widgets of the car select screen once, then adapts them to the carousel entry in view
 * by looking them up by tag. A tap enters onButton, which steps the carousel through the garage
 * hub, opens another dock window, or puts up a message box or text input whose answer arrives in a
 * later callback. showState and updateStats turn hub and progress data into captions, places and
 * visibility, and both do nothing before build has run. Between a question and its answer the car
 * index waits in a member, and the callback checks it again before changing the progress.
 */
#include "game/menus/cCarSelectWindow.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCarListWindow.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cTextInput.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/cTutorialLayer.h"

#include <algorithm>
#include <string>

namespace
{

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
// Row order of the stats panel. It must match the groups array in updateStats and the upgrade
// index passed to getCarUpgradeLevel: entry 3, "DUR", shows the levels of the chassis group.
const char* const kCaptions[4] = {"ENG", "DRV", "SUS", "DUR"};

// Null while no progress object exists, so callers test the result before they use it.
cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

const cGameData* catalog()
{
    return cSingleton<cGameData>::mSingleton;
}

// The catalog record of the vehicle, or null: a car may carry an id the catalog does not know (an
// imported file, an old save), and nothing may read its record then.
const sVehicleInfo* vehicleRecord(int32_t id)
{
    // The id test keeps negative ids, such as the -1 updateStats uses for "no car", away from the
    // catalog lookup.
    const cGameData* data = catalog();
    return data && id >= 0 ? data->getVehicle(id) : nullptr;
}

// The coins of the next custom slot for the player's custom and imported cars.
int32_t slotPrice()
{
    // Without progress the count is taken as 0, which gives the price of the first custom slot.
    const cUserData* user = progress();
    return cGameData::getCarSlotPrice(user ? user->getCustomCarCount() : 0);
}

// Whether one more custom or imported car fits. Without progress the answer is no, which hides
// BUILD and IMPORT and stops their handlers.
bool hasRoom()
{
    const cUserData* user = progress();
    return user && user->canAddCustomCar();
}

// The car-building tutorial runs: the garage is unlocked, its hint was shown and car crafting's
// box was not closed yet.
bool inCarBuildingTutorial()
{
    const cUserData* user = progress();
    return user && user->hasFeature(eFeatureFlag::CarBuildingHintSeen) &&
           !user->hasFeature(eFeatureFlag::CarCraftingHintSeen);
}

// A custom or imported car of the player: what can be sold and renamed. (The progress counts an
// index outside the list as custom.)
bool isOwnCustomCar(int32_t car)
{
    // The range test has to come before isCustomCar, because that call answers yes for an index
    // outside the list. With it, -1 from shownCar or from a cleared mSellCar is refused.
    const cUserData* user = progress();
    return user && car >= 0 && car < user->getCarCount() && user->isCustomCar(car);
}

// Typed child lookup by tag. Callers check the result for null and skip the widget when it is not
// there.
template <class T> T* childOf(Tesk::cWidget* parent, int32_t tag)
{
    return getChildAs<T>(parent, tag);
}

// Lets showState and updateStats pass lookups straight in: widgets made on demand, such as RATE
// and the backdrop, are null until first needed.
void setVisibleIf(Tesk::cWidget* widget, bool visible)
{
    if (widget)
        widget->setVisible(visible);
}

// The top panel of the menu state (the GUI root's child with tag 1999), or null.
cTopInfoPanel* topPanel()
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    Tesk::cWidget* root = gui ? gui->getRootWidget() : nullptr;
    // The dynamic_cast also gives null when the child under that tag is of another type, so
    // callers need just one null check.
    return root ? dynamic_cast<cTopInfoPanel*>(root->getChildByTag(cTopInfoPanel::kPanelTag)) : nullptr;
}

} // namespace

cCarSelectWindow::cCarSelectWindow(IDock* dock, bool buildNow, bool openImport)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true), mDock(dock),
      mBuiltAtConstruction(buildNow)
{
    // build runs before startImport, so with both flags set the import step finds the widgets in
    // place. With openImport alone it starts while the window is still without widgets.
    if (buildNow)
        build();
    if (openImport)
        startImport();
}

cCarSelectWindow::~cCarSelectWindow() = default;

// Asks the dock anew on every call instead of keeping the pointer. Null without a dock or without
// a garage world, so callers check it.
IGarageHub* cCarSelectWindow::hub() const
{
    return mDock ? mDock->getGarageWorld() : nullptr;
}

// -1 stands for "no progress". isOwnCustomCar refuses that value, so the sell and rename actions
// end there.
int32_t cCarSelectWindow::shownCar() const
{
    const cUserData* user = progress();
    return user ? user->getCurrentCar() : -1;
}

void cCarSelectWindow::show()
{
    // Repeated calls are harmless: a window that is built or already waiting for its timer is left
    // alone. mBuildQueued takes the result of callOnceAfter, so a later show may try again if the
    // timer was not accepted.
    if (mBuiltAtConstruction || mBuildQueued || mBuilt)
        return;
    // Bound to the window: a window closed before the second is up is never built.
    mBuildQueued = callOnceAfter(this, fastdelegate::MakeDelegate(this, &cCarSelectWindow::onBuildTimer), kBuildDelay);
}

void cCarSelectWindow::hide(bool remove)
{
    fadeOutWidgetTree(this, remove, 0.0f, 0.3f);
}

// Leaves the spot alone while the add-car return flag is set, since build then puts the add-car
// entry there and the current car would replace it.
void cCarSelectWindow::refresh()
{
    IGarageHub* garage = hub();
    const cUserData* user = progress();
    if (garage && user && !garage->getAddCarReturn() && garage->isCarSpotEmpty())
        garage->showUserCar(user->getCarVehicle(user->getCurrentCar()));
}

bool cCarSelectWindow::hasBackButton()
{
    // Not while the car-building tutorial leads the player to the first build.
    const cUserData* user = progress();
    // The back button is hidden from the moment the garage is unlocked until car crafting's box is
    // closed. This starts earlier than inCarBuildingTutorial, which also waits for the hint flag
    // that build sets.
    return !(user && user->hasFeature(eFeatureFlag::GarageUnlocked) &&
             !user->hasFeature(eFeatureFlag::CarCraftingHintSeen));
}

void cCarSelectWindow::build()
{
    if (mBuilt)
        return;
    // Set before any widget exists because updateStats and showState, called further down, return
    // at once while it is false.
    mBuilt = true;
    const float left = getSafeBottomLeft().x, bottom = getSafeBottomLeft().y;
    const float right = getSafeTopRight().x, top = getSafeTopRight().y;
    const float row = bottom + 30.0f;
    const auto listen = [this](Tesk::cButton* button) {
        button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onButton), this);
    };
    // Makes, hooks up and adds a button but gives it no place. The caller positions it; the main
    // button gets its caption, anchor and place from showState.
    const auto captionButton = [&](const char* caption, int32_t tag) {
        auto* button = new cButtonNormal("images/button.png", caption, "fonts/font_small.fnt");
        listen(button);
        addChildWithTag(button, 0, tag);
        return button;
    };

    // Starts empty. showSlotPrice fills it for the add-car entry and showNext clears it for the
    // others. Its order of 2 keeps it above the backdrop, which is added with 1.
    auto* info = new Tesk::cMultiLabel("", "fonts/font_small.fnt", 640.0f);
    info->setMaxLines(3);
    info->setAnchorPoint({0.5f, 0.0f});
    info->setPosition(480.0f, bottom + 140.0f);
    addChildWithTag(info, 2, kInfoTag);

    auto* previous = new cButtonNormal("images/button_arrow.png", "");
    previous->setAnchorPoint({0.0f, 0.5f});
    previous->setPosition(left + 16.0f, 280.0f);
    listen(previous);
    addChildWithTag(previous, 0, kPreviousTag);
    auto* next = new cButtonNormal("images/button_arrow.png", "");
    // The same arrow image mirrored. With the anchor on its left edge and a negative x scale it
    // extends leftwards from right - 16, so it stays inside the safe area.
    next->setScaleX(-1.0f);
    next->setAnchorPoint({0.0f, 0.5f});
    next->setPosition(right - 16.0f, 280.0f);
    listen(next);
    addChildWithTag(next, 0, kNextTag);

    captionButton("", kMainTag);

    auto* lock = new Tesk::cButton("images/lock.png");
    lock->setScale(0.7f);
    lock->setAnchorPoint({0.5f, 0.5f});
    lock->setPosition(480.0f, 320.0f);
    lock->setVisible(false);
    listen(lock);
    addChildWithTag(lock, 0, kLockTag);
    // "Requires" and the vehicle icon to its right form a pair that showState reveals together for
    // a player's car whose vehicle is still locked.
    auto* requirement = new Tesk::cLabel("Requires", "fonts/font_small.fnt");
    requirement->setPosition(440.0f, 240.0f);
    requirement->setVisible(false);
    addChildWithTag(requirement, 0, kRequiresTag);
    auto* icon = new Tesk::cAnimSprite("images/car_unlock.png", {64.0f, 64.0f});
    icon->setPosition(570.0f, 240.0f);
    icon->setVisible(false);
    addChildWithTag(icon, 0, kIconTag);

    Tesk::cButton* edit = captionButton("EDIT", kEditTag);
    edit->setAnchorPoint({0.0f, 0.0f});
    edit->setPosition(left + 40.0f, row);
    Tesk::cButton* import = captionButton("IMPORT", kImportTag);
    import->setAnchorPoint({0.0f, 0.0f});
    import->setPosition(540.0f, row);
    import->setVisible(false);
    Tesk::cButton* sell = captionButton("SELL", kSellTag);
    sell->setAnchorPoint({0.5f, 0.0f});
    sell->setPosition(480.0f, row);

    auto* stats = new Tesk::cSprite("images/stats_bg.png");
    stats->setActive(true);
    stats->setAnchorPoint({0.5f, 0.5f});
    const Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    // Screens wider than 1.6 to 1 get the panel 15 units lower: 1280x720 is about 1.78 and uses
    // 435, 960x640 is 1.5 and uses 450. A missing GUI manager or a zero height counts as not wide,
    // which also avoids the division by zero.
    const bool wide = gui && gui->getSize().y > 0.0f && gui->getSize().x / gui->getSize().y > 1.6f;
    stats->setPosition(right - 160.0f, wide ? 435.0f : 450.0f);
    addChildWithTag(stats, 0, kStatsTag);
    const float statsWidth = stats->getContentSize().x;
    auto* name = new Tesk::cSysLabel("", 36);
    name->setPosition(statsWidth * 0.5f, 170.0f);
    stats->addChildWithTag(name, 1, kNameTag);
    // Four rows 36 units apart, at y 137, 101, 65 and 29. Captions keep their text; the level
    // labels are filled by updateStats and anchored at their right edge, so numbers of different
    // length end at the same x.
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* caption = new Tesk::cLabel(kCaptions[i], "fonts/font_small.fnt");
        caption->setPosition(55.0f, 137.0f - 36.0f * float(i));
        stats->addChildWithTag(caption, 1, kFirstCaptionTag + i);
        auto* level = new Tesk::cLabel("", "fonts/font_small.fnt");
        level->setAnchorPoint({1.0f, 0.5f});
        level->setPosition(250.0f, 137.0f - 36.0f * float(i));
        stats->addChildWithTag(level, 1, kFirstLevelTag + i);
    }
    // Child of the stats panel, so it disappears with it. updateStats shows it for the player's
    // own custom cars.
    auto* rename = new cButtonNormal("images/custom_label.png", "");
    rename->setTouchMargins(20.0f, 0.0f, 20.0f, 40.0f);
    rename->setAnchorPoint({0.5f, 0.0f});
    rename->setPosition(120.0f, 144.0f);
    rename->setVisible(false);
    listen(rename);
    stats->addChildWithTag(rename, 0, kRenameTag);

    auto* power = new Tesk::cSprite("images/power_bg.png");
    power->setPosition((left + right) * 0.5f, bottom + 140.0f);
    addChildWithTag(power, 0, kPowerTag);
    auto* powerText = new Tesk::cLabel("", "fonts/font_small.fnt");
    powerText->setPosition(power->getContentSize().x * 0.5f, 20.0f);
    power->addChildWithTag(powerText, 1, kPowerTextTag);

    // The entry has to be changed before updateStats runs, because that reads the shown vehicle id
    // from the hub and hides both panels for the add-car entry.
    IGarageHub* garage = hub();
    if (garage && garage->getAddCarReturn())
        garage->showUserCar(IGarageHub::kAddCarEntry);
    updateStats(false);

    cUserData* user = progress();
    if (user && user->hasFeature(eFeatureFlag::GarageUnlocked) && !user->hasFeature(eFeatureFlag::CarBuildingHintSeen))
    {
        // Makes this step run once. It also turns inCarBuildingTutorial true, which lets BUILD
        // pass without the coin check until car crafting sets its own flag.
        user->setFeature(eFeatureFlag::CarBuildingHintSeen);
        auto* layer = new cTutorialLayer();
        layer->setAnchorPoint({0.5f, 0.5f});
        layer->setPosition(right * 0.5f, top * 0.5f);
        addChildWithTag(layer, 999, kTutorialTag);
        if (garage)
            garage->showUserCar(IGarageHub::kAddCarEntry);
        Tesk::cWidget* main = getChildByTag(kMainTag);
        layer->addTarget(main, true);
        // The band and the text sit 170 below the button row's line, in the layer's own units.
        const float y = row - 170.0f;
        auto* band = new Tesk::cSprite("images/tutorial/tutorial_text_bg.png");
        const float bandHeight = band->getContentSize().y;
        // The y scale brings the band to 100 units whatever the image's height: an image 50 high
        // is scaled by 2. A height of zero falls back to scale 1.
        band->setScaleXY({25.0f, bandHeight > 0.0f ? 100.0f / bandHeight : 1.0f});
        band->setPosition(0.0f, y);
        layer->addChild(band, 1);
        auto* text = new Tesk::cMultiLabel("TAP BUILD TO START WORKING ON YOUR NEW RIDE!",
                                           Tesk::cWidget::getDefaultFont(), right - 40.0f);
        text->setAnchorPoint({0.5f, 0.5f});
        text->setPosition(0.0f, y);
        layer->addChild(text, 100);
        // Besides placing BUILD, this refreshes the stats, which were last filled before the
        // tutorial switched the spot to the add-car entry.
        showState(0);
    }
    else
        showState(garage && garage->getAddCarReturn() ? 0 : 1);
    // Comes last so that the widgets added above, tutorial layer included, are already in the tree
    // it fades in.
    fadeInWidgetTree(this, 0.0f, 0.3f);
}

// Sets the buttons for one of three cases and returns early for the add-car entry and for locked
// catalog vehicles; what follows them handles the player's cars. Existing widgets are reused, so a
// case has to hide what another one may have left visible.
void cCarSelectWindow::showState(int32_t state)
{
    if (!mBuilt)
        return;
    const float bottom = getSafeBottomLeft().y, right = getSafeTopRight().x;
    const float row = bottom + 30.0f;
    auto* main = childOf<Tesk::cButton>(this, kMainTag);
    Tesk::cWidget* lock = getChildByTag(kLockTag);
    auto* edit = childOf<Tesk::cButton>(this, kEditTag);
    Tesk::cWidget* sell = getChildByTag(kSellTag);
    Tesk::cWidget* import = getChildByTag(kImportTag);
    Tesk::cWidget* rate = getChildByTag(kRateTag);
    Tesk::cWidget* backdrop = getChildByTag(kBackdropTag);
    auto* icon = childOf<Tesk::cAnimSprite>(this, kIconTag);
    // Hidden up front for all states. The locked-vehicle branch below is the one place that shows
    // them again.
    setVisibleIf(icon, false);
    setVisibleIf(getChildByTag(kRequiresTag), false);
    if (!main)
        return;
    const cUserData* user = progress();

    if (state == 0)
    {
        // One test decides both looks of the add-car entry: with a free slot BUILD and IMPORT are
        // shown beside the price, without one both vanish and the backdrop appears behind the
        // message.
        const bool room = hasRoom();
        showSlotPrice();
        setVisibleIf(sell, false);
        updateStats(false);
        main->setLocalizedText("BUILD");
        main->setAnchorPoint({0.5f, 0.0f});
        main->setPosition(320.0f, row);
        main->setVisible(room);
        setVisibleIf(lock, false);
        setVisibleIf(edit, false);
        setVisibleIf(import, room);
        setVisibleIf(rate, false);
        setVisibleIf(backdrop, !room);
        return;
    }
    // A catalog vehicle the player does not own: nothing to edit, sell, import or rate, so UNLOCK
    // stands alone in the middle under the lock picture.
    if (state < 0)
    {
        setVisibleIf(lock, true);
        main->setLocalizedText("UNLOCK");
        main->setAnchorPoint({0.5f, 0.0f});
        main->setPosition(480.0f, row);
        main->setVisible(true);
        setVisibleIf(edit, false);
        setVisibleIf(sell, false);
        setVisibleIf(import, false);
        setVisibleIf(rate, false);
        setVisibleIf(backdrop, false);
        return;
    }

    const int32_t car = shownCar();
    const bool custom = isOwnCustomCar(car);
    // A car can be in the player's list while its vehicle is locked. It then keeps SELL if it is
    // custom, but shows UNLOCK and loses EDIT or PAINT.
    const bool vehicleLocked = user && user->isCarVehicleLocked(car);
    setVisibleIf(sell, custom);
    main->setVisible(true);
    if (vehicleLocked)
    {
        main->setLocalizedText("UNLOCK");
        setVisibleIf(lock, true);
        const sVehicleInfo* vehicle = vehicleRecord(user->getCarVehicle(car));
        // An unknown vehicle or a negative icon index leaves the icon hidden, so no tile is picked
        // for it; the "Requires" text still appears.
        if (icon && vehicle && vehicle->icon >= 0)
        {
            icon->setTileIndexScalar(float(vehicle->icon));
            icon->setVisible(true);
        }
        setVisibleIf(getChildByTag(kRequiresTag), true);
    }
    else
    {
        main->setLocalizedText("UPGRADE");
        setVisibleIf(lock, false);
    }
    // Once the garage is unlocked the main button moves to the right edge to share the row with
    // EDIT or PAINT. Before that it stays centred and the edit button is hidden.
    if (user && user->hasFeature(eFeatureFlag::GarageUnlocked))
    {
        main->setAnchorPoint({1.0f, 0.0f});
        main->setPosition(right - 40.0f, row);
        if (edit)
        {
            edit->setLocalizedText(custom ? "EDIT" : "PAINT");
            edit->setVisible(!vehicleLocked);
        }
    }
    else
    {
        main->setAnchorPoint({0.5f, 0.0f});
        main->setPosition(480.0f, row);
        setVisibleIf(edit, false);
    }
    setVisibleIf(import, false);
    const char* source = user ? user->getCarSourceId(car) : nullptr;
    // Works on a RATE button that already exists; making it is the job of updateStats, which uses
    // the same conditions.
    setVisibleIf(rate, source && *source && user->isImportedCar(car) && !user->isCarRated(car));
    setVisibleIf(backdrop, false);
}

// Fills the panels from the vehicle the hub shows, which may differ from the player's current car.
// Returns early, with both panels hidden, when that vehicle has no catalog record.
void cCarSelectWindow::updateStats(bool hideRate)
{
    if (!mBuilt)
        return;
    const cUserData* user = progress();
    const int32_t current = user ? user->getCurrentCar() : -1;

    const char* source = user ? user->getCarSourceId(current) : nullptr;
    // RATE needs an imported car with a source id that is not rated yet. A null and an empty id
    // both count as none.
    const bool rateShown = !hideRate && source && *source && user->isImportedCar(current) && !user->isCarRated(current);
    Tesk::cWidget* rate = getChildByTag(kRateTag);
    // The button is made the first time a car qualifies and then kept, so later calls just switch
    // its visibility and never add a second one under the tag.
    if (rateShown && !rate)
    {
        const float bottom = getSafeBottomLeft().y, right = getSafeTopRight().x;
        auto* button = new cButtonNormal("images/button.png", "RATE", "fonts/font_small.fnt");
        button->setAnchorPoint({1.0f, 0.0f});
        button->setPosition(right - 40.0f, bottom + 120.0f);
        button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onButton), this);
        addChildWithTag(button, 0, kRateTag);
        rate = button;
    }
    setVisibleIf(rate, rateShown);

    Tesk::cWidget* stats = getChildByTag(kStatsTag);
    Tesk::cWidget* power = getChildByTag(kPowerTag);
    const IGarageHub* garage = hub();
    // Without a hub the current car's vehicle is used, and without progress -1, for which
    // vehicleRecord finds nothing.
    const int32_t shown = garage ? garage->getShownVehicleId() : (user ? user->getCarVehicle(current) : -1);
    // No stats for the add-car entry, nor for a vehicle the catalog does not know.
    const sVehicleInfo* vehicle = vehicleRecord(shown);
    setVisibleIf(stats, vehicle != nullptr);
    setVisibleIf(power, vehicle != nullptr);
    if (!vehicle || !stats || !power)
        return;

    // -1 marks a vehicle the player does not own. The panel then falls back to base levels and the
    // catalog name, and the rename button stays hidden.
    const int32_t car = user && user->hasVehicle(shown) ? current : -1;
    const sTuningGroup* groups[4] = {&vehicle->engine, &vehicle->drivetrain, &vehicle->suspension, &vehicle->chassis};
    for (int32_t i = 0; i < 4; ++i)
        if (auto* level = childOf<Tesk::cLabel>(stats, kFirstLevelTag + i))
        {
            // Stored levels count from 0 and are shown from 1: a stored 2 in a group with 5 levels
            // reads "3/5", and a vehicle not owned reads "1/5".
            const int32_t value = user && car >= 0 ? user->getCarUpgradeLevel(car, i) : 0;
            level->setText(Tesk::formatGuiText("%d/%d", int(value + 1), int(groups[i]->levels)));
        }

    const bool custom = isOwnCustomCar(car);
    if (auto* name = childOf<Tesk::cSysLabel>(stats, kNameTag))
    {
        const char* carName = user && car >= 0 ? user->getCarName(car) : "";
        name->setText(carName && *carName ? carName : vehicle->getName().c_str());
        // The scale of the previous name is undone before measuring. Names wider than 200 are then
        // shrunk to fit, 250 becoming 0.8, while shorter ones keep scale 1; a zero width is not
        // divided by.
        name->setScale(1.0f);
        const float width = name->getContentSize().x;
        name->setScale(width > 0.0f ? std::min(200.0f / width, 1.0f) : 1.0f);
        const float middle = stats->getContentSize().x * 0.5f;
        // A custom car's name sits 16 units right of the middle, in the same case that shows the
        // rename button.
        name->setPosition(custom ? middle + 16.0f : middle, 170.0f);
    }
    setVisibleIf(stats->getChildByTag(kRenameTag), custom);
    if (auto* text = childOf<Tesk::cLabel>(power, kPowerTextTag))
        text->setText(Tesk::formatGuiText("POWER: %d", int(vehicle->power)));
}

void cCarSelectWindow::showSlotPrice()
{
    auto* info = childOf<Tesk::cMultiLabel>(this, kInfoTag);
    if (!info)
        return;
    if (hasRoom())
    {
        // The \x01 escape is what the header calls the coin. A hex escape takes in every hex digit
        // that follows, so a digit or a letter from a to f must not come directly after it; here
        // the percent sign ends it.
        info->setText(Tesk::formatGuiText("Costs: \x01%d", int(slotPrice())));
        return;
    }
    info->setLocalizedText("No more custom slots!");
    // The backdrop is made once and kept; showState switches it off when a slot is free or another
    // entry is shown.
    if (getChildByTag(kBackdropTag))
        return;
    auto* backdrop = new Tesk::cSprite("images/tutorial/tutorial_text_bg.png");
    const float height = backdrop->getContentSize().y;
    backdrop->setScaleXY({25.0f, height > 0.0f ? 100.0f / height : 1.0f});
    backdrop->setOpacity(0.8f);
    backdrop->setPosition(info->getPosition().x, info->getPosition().y + 25.0f);
    addChildWithTag(backdrop, 1, kBackdropTag);
}

// The hub moves the carousel and returns the state of the new entry, and everything on the window
// follows from that value. Without a hub nothing changes.
void cCarSelectWindow::showNext(bool forward)
{
    IGarageHub* garage = hub();
    if (!garage)
        return;
    const int32_t state = forward ? garage->nextCar() : garage->previousCar();
    cTopInfoPanel* panel = topPanel();
    if (state == IGarageHub::kEntryAddCar)
    {
        showSlotPrice();
        if (panel)
            panel->showTitle("Craft a new car", true);
    }
    else
    {
        // showState does not touch this text for cars and locked vehicles, so a price or "No more
        // custom slots!" would otherwise stay on screen.
        if (auto* info = childOf<Tesk::cMultiLabel>(this, kInfoTag))
            info->setLocalizedText("");
        if (panel)
            panel->showTitle("", true);
    }
    // showState goes first: it can only switch an existing RATE button, and updateStats afterwards
    // creates it if the car needs one.
    showState(state);
    updateStats(state == IGarageHub::kEntryAddCar);
}

void cCarSelectWindow::selectShownCar()
{
    IGarageHub* garage = hub();
    cUserData* user = progress();
    // A negative index means the carousel stands on no car of the player, so the current car is
    // left as it is.
    if (garage && user && garage->getCurrentCarIndex() >= 0)
        user->setCurrentCar(garage->getCurrentCarIndex());
    showState(1);
    updateStats(false);
}

void cCarSelectWindow::onButton(Tesk::cWidget* button)
{
    const int32_t tag = button->getTag();
    switch (tag)
    {
    case kNextTag:
        showNext(true);
        break;
    case kPreviousTag:
        showNext(false);
        break;
    case kMainTag:
        onMainButton();
        break;
    case kEditTag:
        // build opens on the add-car entry while this flag is set, so it is cleared before the
        // player leaves to edit a car.
        if (IGarageHub* garage = hub())
            garage->setAddCarReturn(false);
        if (mDock)
            mDock->openWindow("caredit");
        break;
    case kSellTag:
        askSell();
        break;
    case kRenameTag:
        rename();
        break;
    case kImportTag:
        if (hasRoom())
            startImport();
        break;
    default:
        // Passes on just the tags that belong to the sharing dialogs: 27, 29-35, 37-40, 43 and 44.
        // Other tags do nothing here.
        if (tag == kRateTag || (tag >= 29 && tag <= 35) || (tag >= 37 && tag <= 40) || tag == 43 || tag == 44)
            onSharingButton(tag);
        break;
    }
}

// Picks the action from the hub's state and not from the caption: an available entry goes to
// upgrades, the add-car entry to car crafting, and the bonus vehicle to its question. Other locked
// vehicles have no action.
void cCarSelectWindow::onMainButton()
{
    IGarageHub* garage = hub();
    if (!garage || !garage->isCurrentEntryUnavailable())
    {
        if (mDock)
            mDock->openWindow("carupgrade");
        return;
    }
    if (garage->getShownVehicleId() != IGarageHub::kAddCarEntry)
    {
        if (garage->getShownVehicleId() == kBonusVehicle)
            askBonusCar();
        return;
    }
    const cUserData* user = progress();
    if (!user || !hasRoom())
        return;
    // The tutorial's car is free: car crafting credits its price together with the flag that ends
    // the tutorial, in one save, so the credit is never paid twice.
    if (!inCarBuildingTutorial() && int64_t(user->getCurrency(eCurrency::Coins)) < int64_t(slotPrice()))
    {
        auto* box =
            new cMessageBox("BUY SLOT", "YOU DO NOT HAVE THE REQUIRED COINS! EARN MORE BY PLAYING!", 0, false, 50.0f);
        box->addButton(0, "OK", kWhite);
        box->show();
        return;
    }
    // The layer goes before the next window opens, so it does not linger on this one. Without a
    // tutorial this does nothing.
    removeTutorial();
    if (mDock)
        mDock->openWindow("chassis");
}

void cCarSelectWindow::removeTutorial()
{
    if (Tesk::cWidget* layer = getChildByTag(kTutorialTag))
        layer->removeFromParent();
}

void cCarSelectWindow::askSell()
{
    const cUserData* user = progress();
    const int32_t car = shownCar();
    if (!isOwnCustomCar(car))
        return;
    mSellCar = car;
    // The count still includes this car. With 3 custom cars the refund is the price for a count of
    // 2, which is also what slotPrice asks after the sale, so selling one car and building another
    // costs nothing extra. The amount is kept so that the answer pays exactly what the box
    // offered.
    mSellRefund = cGameData::getCarSlotPrice(std::max(user->getCustomCarCount() - 1, 0));
    auto* box = new cMessageBox(
        "SELL VEHICLE", Tesk::formatGuiText("Are you sure want to sell this vehicle for \x01%d?", int(mSellRefund)), 0,
        false, 50.0f);
    box->addButton(kSellCancel, "CANCEL", kWhite);
    box->addButton(kSellOk, "OK", kWhite);
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onSellAnswer), this);
    box->show();
}

void cCarSelectWindow::onSellAnswer(cMessageBox* box)
{
    cUserData* user = progress();
    if (box->getPressedTag() != kSellOk || !user)
        return;
    // The car asked about, still a custom car of the player: nothing else can be sold by this OK.
    if (!isOwnCustomCar(mSellCar))
        return;
    // Credit and removal both happen before saveAll, so a save never holds one without the other.
    user->addCurrency(eCurrency::Coins, mSellRefund);
    user->removeCar(mSellCar);
    Tesk::logMessage(Tesk::kLogInfo, "Car select: car %d sold for %d coins, %u held, %d cars left", int(mSellCar),
                     int(mSellRefund), unsigned(user->getCurrency(eCurrency::Coins)), int(user->getCarCount()));
    // Cleared so that a second answer cannot sell whichever car has moved to this index.
    mSellCar = -1;
    saveAll(applicationOf(mDock));
    if (IGarageHub* garage = hub())
    {
        // The hub's list still contains the sold car until it is rebuilt, so this must come before
        // anything is selected. showNext then steps one entry on and redraws the buttons and
        // panels.
        garage->rebuildCarList();
        garage->selectLastAvailableCar();
    }
    showNext(true);
}

void cCarSelectWindow::askBonusCar()
{
    auto* box = new cMessageBox(
        "GET BONUS CAR", "LIKE US ON #FFFF80FACEBOOK#BASE OR CHECK OUT OUR #FFFF80GAMES#BASE TO UNLOCK THIS VEHICLE!",
        0, false, 50.0f);
    box->addButton(kBonusCancel, "CANCEL", kWhite);
    box->addButton(kBonusLike, "LIKE", kWhite);
    box->addButton(kBonusVisit, "VISIT US", kWhite);
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onBonusAnswer), this);
    box->show();
}

// Grants the vehicle only if a page reports that it opened. CANCEL, an empty address, or a missing
// device or application object leaves it locked.
void cCarSelectWindow::onBonusAnswer(cMessageBox* box)
{
    bool opened = false;
    if (box->getPressedTag() == kBonusLike)
    {
        const Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
        const std::string url = settings ? settings->getString("social_url_1") : std::string();
        if (cDeviceAndSystem* device = cDeviceAndSystem::mInstance)
            opened = !url.empty() && device->openURL(url.c_str(), true, {});
    }
    else if (box->getPressedTag() == kBonusVisit)
    {
        if (IMenuApplication* app = applicationOf(mDock))
            opened = app->openDeveloperStorePage();
    }
    if (!opened)
        return;
    // Hub and progress are both told about the vehicle before selectShownCar, which copies the
    // hub's car index into the progress and redraws the entry as an owned car.
    if (IGarageHub* garage = hub())
        garage->giveVehicle(kBonusVehicle);
    if (cUserData* user = progress())
        user->addVehicleAndSave(kBonusVehicle);
    selectShownCar();
}

void cCarSelectWindow::rename()
{
    const cUserData* user = progress();
    const int32_t car = shownCar();
    if (!isOwnCustomCar(car))
        return;
    // Remembered because the text arrives later, when the current car may be another one.
    mRenameCar = car;
    const char* name = user->getCarName(car);
    std::string text = name ? name : "";
    // A car without a name of its own starts with the catalog name, or with an empty box if the
    // vehicle has no record.
    if (text.empty())
        if (const sVehicleInfo* vehicle = vehicleRecord(user->getCarVehicle(car)))
            text = vehicle->getName();
    auto* input = new cTextInput(text, kMaxNameLength);
    input->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cCarSelectWindow::onRenamed), this);
    input->show();
}

void cCarSelectWindow::onRenamed(cTextInput* input)
{
    cUserData* user = progress();
    // The index is checked against the list again, since the list may have become shorter while
    // the input was open.
    if (!user || mRenameCar < 0 || mRenameCar >= user->getCarCount())
        return;
    user->setCarName(mRenameCar, input->getText().c_str());
    mRenameCar = -1;
    saveAll(applicationOf(mDock));
    updateStats(false);
}

void cCarSelectWindow::onBack()
{
    // Leaving car select starts the community browser afresh next time.
    cCarListWindow::resetBrowseState();
    if (!mDock)
        return;
    IGarageHub* garage = hub();
    if (!garage)
    {
        mDock->openWindow("garage");
        return;
    }
    const cUserData* user = progress();
    // The garage should not be left with a locked vehicle as the choice, so the hub falls back to
    // its last available car. Otherwise an empty spot, for example after the add-car entry, gets
    // the current car back.
    if (user && user->isCarVehicleLocked(user->getCurrentCar()))
        garage->selectLastAvailableCar();
    else if (user && garage->isCarSpotEmpty())
        garage->showUserCar(user->getCarVehicle(user->getCurrentCar()));
    // From here on only the local garage pointer is used and no member of this window, so the
    // remaining steps do not depend on what openWindow does to it.
    mDock->openWindow("garage");
    garage->focusSpot(IGarageHub::kSpotOverview, true);
    garage->setAddCarReturn(false);
}
