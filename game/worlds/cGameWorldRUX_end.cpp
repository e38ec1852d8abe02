/*
 * Decides when a run ends, shows what it earned and resets the world for the next one.
 * checkRaceEnd sends a finish through onRaceEnd and finishRace to showResultPanel, and a crash
 * through onRaceEnd to a banner. Both routes turn picked chests into rewards through
 * commitCollectedChests. mPendingRewards then steers the panels: while a reward waits at its front
 * the chest panel replaces the results, and revealReward takes rewards off one at a time. restart
 * has to settle that list before it clears it.
 */
#include "engine/core/cConfig.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/Pickups.h"
#include "game/actors/ReactiveBridges.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cTutorialLayer.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/cAirtimeWidget.h"
#include "game/worlds/RaceRewards.h"
#include "game/worlds/cGameWorldRUX.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

using Tesk::cWidget;
using Tesk::sGuiVec2;

namespace
{

// Tags of the race world's HUD and panels.
enum : int32_t
{
    // Tags need to be unique only within one parent: 1 is the result popup inside the container
    // and also the badge inside a button.
    kTagPauseButton = 0,
    kTagPanel = 999,
    kTagResultPopup = 1,
    kTagFarmButton = 7,
    kTagRestartButton = 8,
    kTagUpgradeButton = 10,
    kTagUpgradeBadge = 1,
    kTagUpgradeCount = 11,
    kTagFarmBadge = 1, // on the MY FARM button, as the UPGRADE badge on its own
    kTagFarmCount = 11,
    kTagOpenButton = 9,
    kTagOkButton = 15,
    kTagRewardCount = 12,
    kTagRewardPicture = 13,
    kTagChestPanel = 14,
    kTagRewardName = 16,
    kTagChestIcon = 17,
    kTagChestArrow = 18,
    // Chest n, counted from zero along the track, gets the tag 100 + n, so the fourth chest's
    // marker is 103.
    kTagChestMarkers = 100,
    kMaxChestMarkers = 25,
};

constexpr int32_t kBackKey = 279;
// Counted from one: restart subtracts 1 to index the counters, so this is counters[5].
constexpr int32_t kRaceStatistic = 6; // the run counter among the player's statistics
const sGuiVec2 kRewardPicturePosition(650.0f, 220.0f);
const sGuiVec2 kRewardNamePosition(650.0f, 100.0f);
// A panel's wooden rim with the field's border is 28 units wide; text keeps more air than that.
constexpr float kPanelRim = 28.0f;
constexpr float kPanelTextMargin = 40.0f;

// Can be null, so each caller here tests the pointer before using it.
cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

const cGameData* catalog()
{
    return cSingleton<cGameData>::mSingleton;
}

// Does nothing without an application, so reward code can call it unconditionally.
void saveEverything(IMenuApplication* app)
{
    if (app != nullptr)
        app->saveAll();
}

// A missing key and a missing config both read as 0, which the tutorial flags take to mean "not
// shown yet".
int32_t configInt(const char* key)
{
    Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton;
    return config ? config->getIntOr(key, 0) : 0;
}

// Without a config the value is dropped, and configInt goes on reading 0.
void setConfigInt(const char* key, int32_t value)
{
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        config->setInt(key, value);
}

Tesk::cGuiFiniteTimeAction* opacityTo(float opacity, float duration)
{
    return Tesk::cGuiLinearTo::create(cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, duration, 1.0f);
}

Tesk::cGuiFiniteTimeAction* scaleTo(float scale, float duration)
{
    return Tesk::cGuiLinearTo::create(cWidget::getPropertyScale(), scale, Tesk::eGuiEase::Linear, duration, 1.0f);
}

Tesk::cLabel* makeLabel(const Tesk::sGuiText& text, const char* font, float x, float y)
{
    auto* label = new Tesk::cLabel(text, font);
    label->setPosition(x, y);
    return label;
}

Tesk::cSprite* makeSprite(const char* image, float x, float y)
{
    auto* sprite = new Tesk::cSprite(image);
    sprite->setPosition(x, y);
    return sprite;
}

// A reward's name is centred under its picture; a name too long for the room between there and the
// panel's side is shrunk to fit.
void fitRewardName(Tesk::cLabel* name, float panelWidth)
{
    // The same label is reused for each reward, so the shrink for a previous long name is undone
    // first; otherwise a short name would stay small.
    name->setScale(1.0f);
    // The name grows equally to both sides of its centre, so the space on the right counts twice.
    // A panel 900 wide gives 2 * (900 - 40 - 650) = 420, and a name 600 wide is then scaled to
    // 0.7.
    const float room = 2.0f * (panelWidth - kPanelTextMargin - kRewardNamePosition.x);
    const float width = name->getContentSize().x;
    // A panel of 690 units or less leaves no room at all; the name then keeps full size instead of
    // getting a zero or negative scale.
    if (width > room && room > 0.0f)
        name->setScale(room / width);
}

// A picture of one 64 x 64 frame of a tile sheet, centred on its place.
Tesk::cAnimSprite* makeTile(const char* image, float tile, const sGuiVec2& position)
{
    auto* sprite = new Tesk::cAnimSprite(image, sGuiVec2(64.0f, 64.0f));
    sprite->setTileIndexScalar(tile);
    sprite->setPosition(position);
    return sprite;
}

// Each button made here reports to the world's onButton, and its tag lets it be found again among
// the panel's children.
cButtonNormal* addPanelButton(cGameWorldRUX* world, cWidget* panel, const char* text, int32_t tag, float x, float y)
{
    auto* button = new cButtonNormal("images/button.png", text);
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(world, &cGameWorldRUX::onButton), world);
    panel->addChildWithTag(button, 1, tag);
    return button;
}

// A dimmed screen in which only the targets stay bright and usable, with the text on a band across
// the HUD between its bottom edge and `below` (the result panel's lower rim): our panel fills the
// screen's middle, where a band would hide the stars and times the player has just earned. The band
// is 100 units high where there is room; a text with more lines than the band holds is set smaller
// (over the same screen width) until it fits.
cTutorialLayer* buildTutorial(const cGameWorldRUX& world, const std::vector<cWidget*>& targets, const char* text,
                              float below, float width, float scale)
{
    auto* layer = new cTutorialLayer();
    for (cWidget* target : targets)
        layer->addTarget(target, true);
    const float left = world.hudLeft(), right = world.hudRight(), bottom = world.hudBottom();
    constexpr float kBandHeight = 100.0f, kTextPadding = 16.0f, kMinTextScale = 0.5f;
    // Clamped so that a panel reaching below the HUD's bottom edge gives an empty band, not a
    // negative height.
    const float room = std::max(below - bottom, 0.0f);
    // With bottom 0 and below 140 the band is 100 high and centred at 70; with below 80 it shrinks
    // to 80 and is centred at 40.
    const float height = std::min(kBandHeight, room), middle = bottom + 0.5f * room;
    auto* label = new Tesk::cMultiLabel(text, "fonts/font_small.fnt", width);
    float textScale = scale;
    // Each pass sets the text 0.05 smaller and wraps it again. The loop gives up near 0.5 even if
    // the text is still too high, so it ends for a band of zero height too.
    while (textScale > kMinTextScale && label->getContentSize().y * textScale + kTextPadding > height)
    {
        textScale -= 0.05f;
        // The wrap width grows as the scale falls, which keeps the width on screen constant: 900
        // at scale 1 becomes 1000 at scale 0.9, again 900 on screen.
        label->setMaxWidth(width * scale / textScale);
    }
    // Set once after the loop, which works with the unscaled content height and multiplies by
    // textScale itself.
    label->setScale(textScale);
    label->setPosition((left + right) * 0.5f, middle);
    layer->addChild(label, 100);
    auto* band = makeSprite("images/tutorial/tutorial_text_bg.png", (left + right) * 0.5f, middle);
    const sGuiVec2 size = band->getContentSize();
    // A picture without a size would cause a division by zero here, so it keeps its scale.
    if (size.x > 0.0f && size.y > 0.0f)
        band->setScaleXY(sGuiVec2((right - left) / size.x, height / size.y));
    layer->addChild(band, 0);
    return layer;
}

// Takes a widget the world points to out of the GUI and forgets it.
template <class W> void dropWidget(W*& widget)
{
    // The pointer comes in by reference, so the world's own member becomes null and a second call
    // does nothing.
    if (widget)
        widget->removeFromParent();
    widget = nullptr;
}

// A button's count badge sits on its top-right corner (in the button's own units), pinned a little
// inside it, so the caption stays readable however wide the button's picture is.
sGuiVec2 badgeCorner(const cWidget* button)
{
    constexpr float kInset = 6.0f;
    const sGuiVec2 size = button->getContentSize();
    // A button picture of 200 x 80 puts the badge at (194, 74).
    return sGuiVec2(size.x - kInset, size.y - kInset);
}

// Three shakes of 1 s with a second's rest between them: the badge asks to be noticed.
void shakeBadge(cWidget* badge)
{
    auto* shakes = new Tesk::cGuiSequence();
    for (int i = 0; i < 3; ++i)
    {
        // The rest comes before each shake, so the badge stays still for the first second and the
        // whole sequence takes six.
        shakes->addAction(new Tesk::cGuiDelay(1.0f));
        shakes->addAction(cGuiRandomBy::create(cWidget::getPropertyPosition(), 1.0f, 2.0f));
    }
    badge->runAction(shakes);
}

// The red badge with its count, on the corner of the button; the count is the badge's child.
std::pair<cWidget*, cWidget*> addCountBadge(cWidget* button, int32_t count, int32_t badgeTag, int32_t countTag)
{
    const sGuiVec2 at = badgeCorner(button);
    auto* badge = makeSprite("images/badge.png", at.x, at.y);
    button->addChildWithTag(badge, 2, badgeTag);
    shakeBadge(badge);
    const sGuiVec2 middle = badge->getContentSize() * 0.5f;
    auto* label =
        makeLabel(Tesk::formatGuiText("%d", int(count)), "fonts/font_small.fnt", middle.x + 2.0f, middle.y + 2.0f);
    badge->addChildWithTag(label, 1, countTag);
    // Both widgets are returned because a tutorial has to list the badge and its count as separate
    // targets.
    return {badge, label};
}

} // namespace

// --- end of a run ---

void cGameWorldRUX::checkRaceEnd()
{
    if (!mCar || !mCar->getCarModel())
        return;
    Tesk::BulletVehicle* model = mCar->getCarModel();
    const bool pastFinish = getCarFront() > mFinishPosition.z;
    // The phase is set before the end is handled, so later calls skip this block, and the crash
    // branch below is closed to a car that has finished.
    if (pastFinish && mRacePhase != kPhaseFinished)
    {
        mRacePhase = kPhaseFinished;
        onRaceEnd(kEndFinished);
        finishRace(kEndFinished);
    }

    // A car on its roof that has come to rest against something is done for.
    const btTransform chassis = model->getChassisTransform();
    // Element [1][1] is the upward part of the car's own up axis: 1 upright, 0 on its side, -1 on
    // its roof. Below -0.6 means tilted by more than about 127 degrees. The speed and contact
    // tests spare a car that is still tumbling or in the air.
    if (chassis.getBasis()[1][1] < -0.6f && model->getLinearVelocity().length() < 0.5f && mCar->mTouched)
        mCar->mDurability = 0;

    // A zero durability set just above is handled here in the same call, so a car lying on its
    // roof takes the same path as one destroyed by damage.
    if (mCar->mDurability == 0 && mRacePhase != kPhaseFinished)
    {
        mRacePhase = kPhaseCrashed;
        crashCar();
        onRaceEnd(kEndCrashed);
        showCrashedBanner();
        if (cWidget* pauseButton = mHudRoot ? mHudRoot->getChildByTag(kTagPauseButton) : nullptr)
            pauseButton->setVisible(false);
    }

    // Applied on each call while the car is beyond the line, not just when the phase changes.
    if (pastFinish)
        mCar->setWheelsLocked(true);
}

void cGameWorldRUX::onRaceEnd(int32_t reason)
{
    if (mCar)
    {
        // Recording stops as the run ends, so what the car does afterwards stays out of the
        // replay.
        mCar->stopReplayRecording();
        mCar->resetEngine();
        if (mCar->getCarModel())
            mCar->getCarModel()->setEngineRunning(false);
    }
    // A crash matches neither reason and gets no sound from here.
    if (reason == kEndFinished)
        playSound("sounds/ovation.wav", 0.95f);
    else if (reason == kEndOutOfFuel)
        playSound("sounds/outoffuel.wav", 0.75f);
    dropWidget(mAirtimeBadge);
    // The cast gives null for other kinds of actor, so just the descending bridges are stopped.
    for (size_t i = 0; i < getActorCount(); ++i)
        if (auto* bridge = dynamic_cast<cActorDescendingBridge*>(getActor(i)))
            bridge->stop();
}

void cGameWorldRUX::finishRace(int32_t reason)
{
    // Chests are turned into rewards first, because showResultPanel looks at mPendingRewards to
    // choose which panel to build.
    commitCollectedChests();
    // checkRaceEnd has already set this phase for a finish; setting it here covers a call with
    // another reason and keeps the crash branch from running behind the panel.
    mRacePhase = kPhaseFinished;
    mEndReason = reason;
    showResultPanel(reason);
}

void cGameWorldRUX::commitCollectedChests()
{
    // Without user data nothing is earned and nothing is saved.
    cUserData* user = progress();
    if (!user)
        return;
    earnChestRewards(*user, catalog(), user->getCurrentTrack(), mPickedChests, mPendingRewards);
    saveEverything(mApp);
}

// --- panels ---

float cGameWorldRUX::hudLeft() const
{
    // Without a HUD the four edge methods describe a plain 960 x 640 screen, so layout code can
    // use them without a test of its own.
    return mHudRoot ? mHudRoot->getSafeBottomLeft().x : 0.0f;
}

float cGameWorldRUX::hudRight() const
{
    return mHudRoot ? mHudRoot->getSafeTopRight().x : 960.0f;
}

float cGameWorldRUX::hudTop() const
{
    return mHudRoot ? mHudRoot->getSafeTopRight().y : 640.0f;
}

float cGameWorldRUX::hudBottom() const
{
    return mHudRoot ? mHudRoot->getSafeBottomLeft().y : 0.0f;
}

void cGameWorldRUX::removePanel()
{
    // Banner, results and chest panel all live inside this one container, so dropping it clears
    // whichever is showing.
    dropWidget(mPanelContainer);
}

void cGameWorldRUX::showCrashedBanner()
{
    removePanel();
    if (!mHudRoot)
        return;
    mPanelContainer = new cWidget();
    mHudRoot->addChildWithTag(mPanelContainer, 1, kTagPanel);
    mPanelContainer->addChild(makeSprite("images/crashed.png", 480.0f, hudTop() - 160.0f), 0);
    // The chests picked before the crash are earned now, whatever the player does next.
    commitCollectedChests();
}

void cGameWorldRUX::showResultPanel(int32_t reason)
{
    removePanel();
    if (!mHudRoot)
        return;
    cWidget* container = mPanelContainer = new cWidget();
    container->setActive(true);
    mHudRoot->addChildWithTag(container, 999, kTagPanel);
    // Waiting rewards go first. Once the list is empty, or has a negative entry at its front, the
    // same call builds the results instead.
    if (!mPendingRewards.empty() && mPendingRewards.front() >= 0)
    {
        showChestRewardPanel();
        return;
    }

    auto* panel = makeSprite("images/popup_results.png", 480.0f, hudTop() * 0.5f);
    panel->setActive(true);
    panel->setScaleY(0.95f);
    container->addChildWithTag(panel, 0, kTagResultPopup);
    const float w = panel->getContentSize().x;
    // The panel's lower edge in HUD units, which limits the tutorial band. A centre at 320 and a
    // height of 500 scaled by 0.95 give 320 - 237.5 = 82.5.
    const float panelBottom = panel->getPosition().y - 0.5f * panel->getContentSize().y * panel->getScaleXY().y;

    fillResults(panel, reason);

    // The three buttons stand 260 units apart around the middle: in a panel 900 wide at 190, 450
    // and 710.
    cButtonNormal* farm = addPanelButton(this, panel, "MY FARM", kTagFarmButton, w / 2.0f - 260.0f, 120.0f);
    farm->setScale(0.95f);
    farm->setKeyCode(kBackKey);
    // Collects what must stay bright in a tutorial about the farm. The badge and its count join
    // when there are gifts, and the last tutorial below uses the same list.
    std::vector<cWidget*> farmTargets = {farm};
    // At most one tutorial appears per panel, in the order farm parts, upgrades, other tracks. One
    // that is passed over keeps its flag at 0 and can come up with a later result.
    bool tutorialShown = false;
    if (const cUserData* user = progress())
    {
        const int32_t gifts = countFarmRewards(*user, catalog());
        if (gifts > 0)
        {
            const auto [badge, count] = addCountBadge(farm, gifts, kTagFarmBadge, kTagFarmCount);
            farmTargets.push_back(badge);
            farmTargets.push_back(count);
            if (configInt("ChestTutorialFinished") == 0)
            {
                // Marked as seen when it is shown, whether or not the player then taps the button.
                setConfigInt("ChestTutorialFinished", 1);
                showTutorial(farmTargets,
                             "YEEAH! YOU COLLECTED PARTS FOR YOUR FARM, ITS GETTING PRETTIER, GO CHECK IT OUT! TAP "
                             "#0078CDMY FARM#FFFFFF TO GO THERE!",
                             panelBottom, hudRight() - hudLeft() - 40.0f, 1.0f);
                tutorialShown = true;
            }
        }
    }

    addPanelButton(this, panel, "RESTART", kTagRestartButton, w / 2.0f + 260.0f, 120.0f)->setScale(0.95f);
    cButtonNormal* upgrade = addPanelButton(this, panel, "UPGRADE", kTagUpgradeButton, w / 2.0f, 120.0f);
    upgrade->setScale(0.95f);

    const int32_t upgrades = countAffordableUpgrades();
    if (upgrades > 0)
    {
        const auto [badge, count] = addCountBadge(upgrade, upgrades, kTagUpgradeBadge, kTagUpgradeCount);
        if (!tutorialShown && configInt("UpgradeTutorialFinished") == 0)
        {
            // The upgrade window marks this one as seen once the player has been there.
            showTutorial({upgrade, badge, count},
                         "AWESOME! YOU HAVE ENOUGH COINS TO UPGRADE YOUR CAR AND MAKE IT MORE POWERFUL! TAP "
                         "#0078CDUPGRADE#FFFFFF TO GO THERE!",
                         panelBottom, hudRight() - 40.0f, 1.0f);
            tutorialShown = true;
        }
    }

    if (reason == kEndFinished && !tutorialShown && configInt("OtherTracksTutorialState") == 0)
    {
        setConfigInt("OtherTracksTutorialState", 1);
        // The text is drawn at 0.95, so its wrap width is divided by the same factor: on a 960
        // wide HUD, 940 / 0.95 is about 989, which covers 940 on screen.
        const float width = hudRight() - hudLeft();
        showTutorial(farmTargets,
                     "GRATS! YOU FINISHED THE TRACK BUT YOUR QUEST IS NOT OVER! GO TO YOUR FARM BY TAPPING "
                     "#0078CDMY FARM#FFFFFF AND SELECT ANOTHER STAGE!",
                     panelBottom, (width - 20.0f) / 0.95f, 0.95f);
    }

    // Called last, when the container has all its children. The tutorial layer hangs on the HUD
    // root and is not part of this tree.
    fadeInWidgetTree(container, 0.0f, 0.3f);
}

void cGameWorldRUX::showTutorial(const std::vector<cWidget*>& targets, const char* text, float below, float width,
                                 float scale)
{
    // Replaces an earlier layer, so the world never holds two. The layer is not a child of the
    // panel, so removePanel leaves it alone and restart removes it separately.
    dropWidget(mTutorialLayer);
    if (!mHudRoot)
        return;
    mTutorialLayer = buildTutorial(*this, targets, text, below, width, scale);
    mHudRoot->addChild(mTutorialLayer, 999);
}

void cGameWorldRUX::removeTutorial()
{
    dropWidget(mTutorialLayer);
}

void cGameWorldRUX::showChestRewardPanel()
{
    // Relies on showResultPanel having just made the container, and does nothing without one.
    if (!mPanelContainer)
        return;
    auto* panel = makeSprite("images/popup_results.png", 480.0f, hudTop() * 0.5f);
    panel->setActive(true);
    mPanelContainer->addChildWithTag(panel, 0, kTagChestPanel);
    const sGuiVec2 size = panel->getContentSize();
    panel->addChild(makeLabel("REWARD", "fonts/font.fnt", size.x / 2.0f, size.y - 30.0f), 1);
    auto* hint = makeLabel("Open the chest to get your reward!", "fonts/font_small.fnt", 470.0f, 360.0f);
    // Anchored at its top edge, so the text hangs down from y = 360.
    hint->setAnchorPoint(sGuiVec2(0.5f, 1.0f));
    panel->addChild(hint, 1);

    // At the panel's bottom-left, but never poking out of its rim, however wide the button's picture.
    cButtonNormal* open = addPanelButton(this, panel, "OPEN", kTagOpenButton, 100.0f, 80.0f);
    // Needs the button's real width, so the position is set after creation. A picture 160 wide
    // gives 28 + 80 = 108, while one 120 wide gives 88 and stays at 100.
    const float buttonX = std::max(100.0f, kPanelRim + 0.5f * open->getContentSize().x);
    open->setPosition(buttonX, 80.0f);
    open->setKeyCode(kBackKey);
    // OK lies exactly on top of OPEN with the same key code, so it starts hidden and the two are
    // meant to be swapped by visibility.
    cButtonNormal* ok = addPanelButton(this, panel, "OK", kTagOkButton, buttonX, 80.0f);
    ok->setKeyCode(kBackKey);
    ok->setVisible(false);

    auto* chest = makeSprite("images/minimap_chest.png", 170.0f, 200.0f);
    chest->setScale(2.0f);
    panel->addChildWithTag(chest, 1, kTagChestIcon);
    panel->addChildWithTag(makeSprite("images/anim_nextframe.png", 226.0f, 200.0f), 1, kTagChestArrow);
    panel->addChildWithTag(
        makeLabel(Tesk::formatGuiText("%d", int(mPendingRewards.size())), "fonts/font_small.fnt", 260.0f, 200.0f), 1,
        kTagRewardCount);
    auto* name = makeLabel("NEW REWARD", "fonts/font_small.fnt", kRewardNamePosition.x, kRewardNamePosition.y);
    name->setColor(Tesk::sGuiColor3f(1.0f, 0.75f, 0.0f));
    panel->addChildWithTag(name, 1, kTagRewardName);
    // A placeholder under the picture tag; revealReward removes it by that tag and puts the real
    // reward in its place.
    auto* picture = makeTile("images/reward_question_mark.png", 0.0f, kRewardPicturePosition);
    picture->setScale(2.0f);
    panel->addChildWithTag(picture, 1, kTagRewardPicture);
}

void cGameWorldRUX::revealReward(bool next)
{
    cWidget* panel = mPanelContainer ? mPanelContainer->getChildByTag(kTagChestPanel) : nullptr;
    if (!panel)
        return;
    // Taken before a reward leaves the list, so the count includes the one being opened: with
    // three waiting, opening shows 3 and the following call with next set shows 2.
    const int32_t n = int32_t(mPendingRewards.size());
    auto* count = getDirectChildAs<Tesk::cLabel>(panel, kTagRewardCount);
    auto* name = getDirectChildAs<Tesk::cLabel>(panel, kTagRewardName);
    if (count)
        count->setText(Tesk::formatGuiText("%d", int(n)));

    // With next set the panel goes back to the question mark for another round, and the list is
    // left untouched.
    if (next)
    {
        panel->removeChildByTag(kTagRewardPicture);
        auto* picture = makeTile("images/reward_question_mark.png", 0.0f, kRewardPicturePosition);
        picture->setOpacity(0.25f);
        picture->setScale(0.25f);
        panel->addChildWithTag(picture, 1, kTagRewardPicture);
        // The steps run one after the other: the picture grows to full size in a quarter of a
        // second, then becomes opaque in another.
        picture->runAction(new Tesk::cGuiSequence(scaleTo(2.0f, 0.25f), opacityTo(1.0f, 0.25f)));
        if (name)
        {
            name->setText("NEW REWARD");
            fitRewardName(name, panel->getContentSize().x);
        }
        return;
    }

    // Stays -1 when nothing is waiting; the old picture is then removed and no new one appears.
    int32_t reward = -1;
    if (!mPendingRewards.empty())
    {
        reward = mPendingRewards.front();
        // Taken off the list before it is paid, so settleRewards cannot pay the same reward again
        // on a restart.
        mPendingRewards.erase(mPendingRewards.begin());
    }
    panel->removeChildByTag(kTagRewardPicture);
    cUserData* user = progress();
    if (reward >= 0 && user)
    {
        const sRewardReveal reveal = describeReveal(*user, catalog(), reward);
        if (name)
        {
            name->setText(Tesk::sGuiText(reveal.label.c_str(), true));
            fitRewardName(name, panel->getContentSize().x);
        }
        auto* picture = makeTile("images/rewards.png", float(reveal.icon), kRewardPicturePosition);
        picture->setScale(0.0f);
        panel->addChildWithTag(picture, 1, kTagRewardPicture);
        picture->runAction(scaleTo(4.0f, 0.5f));
        // A flash drawn over the reward: it fades in and out within 0.6 s and then removes itself.
        // It has no tag, so swapping the picture does not touch it.
        auto* flash = makeTile("images/rewards.png", 11.0f, kRewardPicturePosition);
        flash->setScale(4.0f);
        flash->setOpacity(0.0f);
        panel->addChild(flash, 2);
        flash->runAction(new Tesk::cGuiSequence(opacityTo(1.0f, 0.3f), opacityTo(0.0f, 0.3f), new Tesk::cGuiRemove()));

        // Coins are credited at the moment of the reveal, added to the run's total and saved at
        // once, since the reward has already left the list.
        if (reveal.paysCoins)
        {
            user->addCurrency(eCurrency::Coins, reveal.coins);
            mRunCoins += reveal.coins;
            playSound("sounds/cash.wav", 0.75f);
            saveEverything(mApp);
        }
        else
            playSound("sounds/gift.wav", 0.75f);
    }

    // n was counted before the removal, so below 2 means this was the last reward and there is
    // nothing left to count.
    if (n < 2)
        for (int32_t tag : {kTagRewardCount, kTagChestIcon, kTagChestArrow})
            if (cWidget* widget = panel->getChildByTag(tag))
                widget->setVisible(false);
}

void cGameWorldRUX::placeChestMarkers()
{
    if (!mProgressContainer)
        return;
    // Clears the markers of an earlier call. The inner loop repeats because several children may
    // carry the same tag.
    for (int32_t tag = kTagChestMarkers; tag < kTagChestMarkers + kMaxChestMarkers; ++tag)
        while (mProgressContainer->getChildByTag(tag))
            mProgressContainer->removeChildByTag(tag);
    const cUserData* user = progress();
    const float left = hudLeft(), width = hudRight() - hudLeft();
    // Counts collected chests as well: the number is the index under which the track's collected
    // flags are kept, so skipping one would shift those after it.
    int32_t chest = 0;
    for (const auto& [node, distance] : mNodeStream)
    {
        auto* actorTemplate = node ? dynamic_cast<cNodeTemplate_Actor*>(node->getTemplate()) : nullptr;
        if (!actorTemplate || actorTemplate->getClassName() != "cActorIgnot" ||
            std::atoi(actorTemplate->getProperty("Type").c_str()) != cActorIgnot::Chest)
            continue;
        const bool collected = user && user->isTrackChestCollected(user->getCurrentTrack(), chest);
        // The distance is scaled to the HUD's width: on a HUD from 0 to 960, a chest at 250 of a
        // 1000 long track belongs at 240, and its left edge goes to 224.
        auto* marker = makeSprite(collected ? "images/minimap_cash.png" : "images/minimap_chest.png",
                                  left + width * distance / mTrackLength - 16.0f, hudTop() - 16.0f);
        // Left-anchored like the bar's other markers: 16 units left of its point centres it there.
        marker->setAnchorPoint(Tesk::sGuiVec2(0.0f, 0.5f));
        mProgressContainer->addChildWithTag(marker, 1, kTagChestMarkers + chest);
        ++chest;
    }
}

// --- restart ---

void cGameWorldRUX::restart()
{
    cUserData* user = progress();
    if (user)
        ++user->mStats.counters[kRaceStatistic - 1];
    // Rewards of the last run still waiting in the chest panel pay their coins now: leaving the
    // panel must not cost the player what the run earned.
    settleRewards();

    mGasInput = mBrakeInput = -1;
    mShakeAmplitude = 0.0f;
    mRunCoins = 0;
    updateCounters();
    mAirtimeTracker.setCount(0, 0);
    mFarthestDistance = 0.0f;
    removeTutorial();
    mGlobalTime = 0.0f;
    mFuel = 100.0f;
    mTimeScaleRequest = 1.0f;
    mAirborne = false;
    mAirborneTime = 0.0f;
    mListenerPosition = Tesk::float3{0.0f, 0.0f, 0.0f};

    if (mInfoButton)
        mInfoButton->setVisible(true);
    if (mGhost)
        mGhost->resetPlayback();
    mRacePhase = kPhaseReady;
    removePanel();
    dropWidget(mAirtimeBadge);

    placeCarAtStart();
    mChestCounter = 0;
    if (mTrophyMarker)
        mTrophyMarker->setVisible(true);

    showFirstGroundSegments();
    // Has to come before placeChestMarkers, which walks mNodeStream.
    loadNodeStreamFromStart();

    if (cWidget* pauseButton = mHudRoot ? mHudRoot->getChildByTag(kTagPauseButton) : nullptr)
        pauseButton->setVisible(true);
    // Slow motion still queued from the last run would otherwise change the speed of the new one.
    // With the ending event gone as well, the time scale must be reset by hand.
    getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cGameWorldRUX::endSlowMotion));
    getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cGameWorldRUX::startSlowMotion));
    setTimeScale(1.0f);

    // The tuning is looked up again through the current car's vehicle, so the run starts with its
    // present values; an unknown vehicle leaves the car as it was.
    if (mCar && catalog() && user)
        if (const sVehicleInfo* info = catalog()->getVehicle(user->getCarVehicle(user->getCurrentCar())))
            mCar->applyTuning(*info);
    if (cAchievementManager* achievements = cSingleton<cAchievementManager>::mSingleton)
        achievements->resetRaceProgress();
    placeChestMarkers();

    // The actor leaves the world while the reference still holds it; the reference is released
    // afterwards.
    if (Tesk::cActor* paratrooper = mParatrooper.get())
        removeActor(paratrooper);
    mParatrooper = nullptr;
    mPickedChests.clear();
    // Must stay after settleRewards at the top, or unpaid coins would be lost here.
    mPendingRewards.clear();
    if (mBackWallBody)
        mBackWallBody->setTransform(btTransform::getIdentity());
    for (int32_t tag : {256, 257, 512, 513})
        if (cWidget* pedal = mHudRoot ? mHudRoot->getChildByTag(tag) : nullptr)
            pedal->setOpacity(1.0f);
}

void cGameWorldRUX::settleRewards()
{
    cUserData* user = progress();
    if (!user || mPendingRewards.empty())
        return;
    // Saves only when the call reports more than zero.
    if (settlePendingRewards(*user, catalog(), mPendingRewards) > 0)
        saveEverything(mApp);
}
