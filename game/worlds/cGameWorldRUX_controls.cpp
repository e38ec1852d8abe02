/*
 * Turns touches, keys and controller buttons into the state of two pedals and builds the HUD parts
 * and the pause panel around them. mGasInput and mBrakeInput hold -1 for a free pedal, otherwise
 * the id of the touch or key that holds it, and updatePedalSprites draws from them. The first
 * pedal press in the ready phase moves the race to racing and calls beginRace. The buttons built
 * here report to onButton, which acts on their tag alone. buildPedals has to run before
 * showControlsHelp, which points its pictures at the pedal positions set there.
 */
#include "engine/core/FastDelegate.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/physics/BulletVehicle.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/cGameWorldRUX.h"

#include <cmath>

using Tesk::sGuiEvent;
using Tesk::sGuiVec2;

namespace
{
// Over the results, with its own top panel; the race hears when it closes.
void openUpgradeWindow(cGameWorldRUX* world)
{
    // Without a GUI or its root widget nothing opens, and then no closed event reaches the race
    // either.
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    if (!gui || !gui->getRootWidget())
        return;
    auto* window = new cCarUpgradeWindow(nullptr, 1);
    window->getClosedEvent().addListener(fastdelegate::MakeDelegate(world, &cGameWorldRUX::onUpgradeWindowClosed),
                                         world);
    gui->getRootWidget()->addChild(window, 5);
    window->refresh();
    Tesk::logMessage(Tesk::kLogInfo, "Race: the upgrade window opens over the results");
}

// HUD tags of the pedal sprites and the buttons.
constexpr int32_t kGasTag = 256;
constexpr int32_t kBrakeTag = 257;
constexpr int32_t kGasPressedTag = 512;
constexpr int32_t kBrakePressedTag = 513;
// onButton() switches on the bare number 0 for this tag, so both must change together.
constexpr int32_t kPauseTag = 0;
constexpr int32_t kInfoTag = 19;
constexpr int32_t kStartHintTag = 499;
constexpr int32_t kPanelTag = 999;
constexpr int32_t kHelpZ = 77;
// Stored in a pedal input for a key or controller button, where a touch would put its own id.
constexpr int32_t kPressedKeyId = 1;

// Controller buttons of the pedals and of pause.
bool isGasButton(int32_t button)
{
    // takeHeldPedal() walks its own list of these numbers and the brake's, so a button added here
    // must be added there too.
    return button == 13 || button == 1;
}
bool isBrakeButton(int32_t button)
{
    return button == 8 || button == 12;
}
constexpr int32_t kPauseButton = 10;

// A sibling of the button by tag, else anything of the panel with that tag.
Tesk::cWidget* siblingByTag(Tesk::cWidget* button, Tesk::cWidget* panel, int32_t tag)
{
    if (button && button->getParent())
        if (Tesk::cWidget* found = button->getParent()->getChildByTag(tag))
            return found;
    return panel ? panel->findChildByTag(tag) : nullptr;
}

// The layer of a help popup on the HUD; the caller makes it the popup.
Tesk::cWidget* addPopupLayer(Tesk::cDockLayout* hud)
{
    if (!hud)
        return nullptr;
    auto* layer = new Tesk::cWidget();
    hud->addChild(layer, kHelpZ);
    return layer;
}

void setVisibleIf(Tesk::cWidget* widget, bool visible)
{
    if (widget)
        widget->setVisible(visible);
}
} // namespace

// Every event is answered with true. A finger that goes down or moves is done within the switch,
// while a lifted one runs on to the key and controller tests, none of which match its type.
bool cGameWorldRUX::onGuiEvent(Tesk::cWidget* widget, sGuiEvent& event)
{
    const auto hudX = [&]() {
        const sGuiVec2 p = mHudRoot ? mHudRoot->convertToNodeSpace(event.getPoint()) : event.getPoint();
        return p.x;
    };
    switch (event.type)
    {
    case Tesk::eGuiEventType::TouchBegan:
        onPedalTouch(true, event.getTouchId(), hudX());
        if (mRacePhase == kPhaseCrashed)
        {
            resume();
            finishRace(kEndCrashed);
        }
        return true;
    case Tesk::eGuiEventType::TouchMoved:
        // A move is handled like a press, so a finger sliding over the middle changes from one
        // pedal to the other without being lifted.
        onPedalTouch(true, event.getTouchId(), hudX());
        return true;
    case Tesk::eGuiEventType::TouchEnded:
    // A touch the system took away lets go of its pedal too: else the car would drive on by itself.
    case Tesk::eGuiEventType::TouchCancelled:
        onPedalTouch(false, event.getTouchId(), hudX());
        break;
    default:
        break;
    }

    const int32_t type = event.type;
    const int32_t key = event.getKeyCode();
    const int32_t button = event.getButton();
    if (type == Tesk::eGuiEventType::ControllerConnected)
        showControllerHelp();
    else if (type == Tesk::eGuiEventType::ControllerDisconnected)
        removeHelpPopup();
    else if (type == Tesk::eGuiEventType::ControllerButtonReleased && button == kPauseButton)
    {
        if (!mPaused)
            pause();
        else
            resume();
    }

    const bool pressed = type == Tesk::eGuiEventType::ControllerButtonPressed;
    const bool released = type == Tesk::eGuiEventType::ControllerButtonReleased;
    const bool keyDown = type == Tesk::eGuiEventType::KeyDown;
    const bool keyUp = type == Tesk::eGuiEventType::KeyUp;
    if ((keyDown && key == Tesk::eGuiKey::Gas) || (pressed && isGasButton(button)))
        pressPedal(true);
    if ((keyUp && key == Tesk::eGuiKey::Gas) || (released && isGasButton(button)))
    {
        mGasInput = -1;
        if (mCar)
            mCar->setThrottle(0.0f);
    }
    if ((keyDown && key == Tesk::eGuiKey::Brake) || (pressed && isBrakeButton(button)))
        pressPedal(false);
    if (((keyUp && key == Tesk::eGuiKey::Brake) || (released && isBrakeButton(button))) && mRacePhase == kPhaseRacing)
    {
        mBrakeInput = -1;
        if (mCar)
            mCar->setBrake(0.0f);
    }
    if (keyUp && (key == 114 || key == 105))
    {
        // Takes down the panel and the paused flag before the restart; when nothing is paused this
        // call does nothing.
        resume();
        restart();
    }
    return true;
}

// The first press of either pedal starts the race. The phase changes before the input is stored,
// so that same press already holds its pedal; outside racing a press leaves no input behind.
void cGameWorldRUX::pressPedal(bool gas)
{
    if (mRacePhase == kPhaseReady)
    {
        mRacePhase = kPhaseRacing;
        beginRace();
    }
    if (mRacePhase == kPhaseRacing)
        (gas ? mGasInput : mBrakeInput) = kPressedKeyId;
    if (gas)
        removeHelpPopup();
}

// Takes up a pedal that is already held down by asking the GUI for the current state instead of
// waiting for a press event. Gas is asked first, so with both held only the gas is pressed.
void cGameWorldRUX::takeHeldPedal()
{
    const Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    if (gui == nullptr)
        return;
    auto held = [gui](int32_t key, bool (*isButton)(int32_t)) {
        if (gui->isKeyHeld(key))
            return true;
        for (int32_t button : {1, 8, 12, 13})
            if (isButton(button) && gui->isButtonHeld(button))
                return true;
        return false;
    };
    if (held(Tesk::eGuiKey::Gas, isGasButton))
        pressPedal(true);
    else if (held(Tesk::eGuiKey::Brake, isBrakeButton))
        pressPedal(false);
}

// A press takes one pedal and frees the other. A release frees only the pedal held by that touch
// id, so lifting some other finger leaves the input as it is. Control methods outside 0 to 2 take
// no touches.
void cGameWorldRUX::onPedalTouch(bool down, int32_t touchId, float x)
{
    if (mControlMethod < 0 || mControlMethod > 2)
        return;
    if (!down)
    {
        if (mBrakeInput == touchId)
            mBrakeInput = -1;
        else if (mGasInput == touchId)
            mGasInput = -1;
        if (mControlMethod == 0 && mCar)
        {
            mCar->setThrottle(0.0f);
            mCar->setBrake(0.0f);
        }
        return;
    }
    // Measured from the HUD's left edge, so the halves are the screen's on every screen shape.
    const float half = (mHudRoot ? mHudRoot->getContentSize().x : 0.0f) / 2.0f;
    const float fromLeft = x - hudLeft();
    // Method 0 drops the fraction and leaves the middle to the brake. On a HUD 960 wide, 480.6
    // becomes 480, which is not above 480, so it brakes; with methods 1 and 2 the same point is
    // gas.
    const bool gas = mControlMethod == 0 ? std::trunc(fromLeft) > half : fromLeft >= half;
    if (gas)
    {
        mGasInput = touchId;
        mBrakeInput = -1;
    }
    else
    {
        mBrakeInput = touchId;
        mGasInput = -1;
    }
    if (mRacePhase == kPhaseReady)
    {
        mRacePhase = kPhaseRacing;
        beginRace();
    }
}

// Calling it while paused opens no second panel but still lets go of both pedals. resume() does
// not bring the inputs back, so a pedal has to be pressed again.
void cGameWorldRUX::pause()
{
    if (!mPaused)
    {
        removeHelpPopup();
        mPaused = true;
        showPausePanel();
        if (mCar)
            mCar->pauseEngineSound();
    }
    mGasInput = -1;
    mBrakeInput = -1;
}

void cGameWorldRUX::resume()
{
    if (!mPaused)
        return;
    removePanel();
    mPaused = false;
}

// Expects the caller to have set mRacePhase to racing already. The car starts each race with full
// durability, whatever it had left, and its wheels stay locked until this call.
void cGameWorldRUX::beginRace()
{
    if (mCar)
    {
        mCar->startReplayRecording();
        mCar->setWheelsLocked(false);
        mCar->mDurability = mCar->mMaxDurability;
        if (Tesk::BulletVehicle* model = mCar->getCarModel())
            model->setEngineRunning(true);
    }
    setVisibleIf(mInfoButton, false);
    if (Tesk::cWidget* hint = mHudRoot ? mHudRoot->getChildByTag(kStartHintTag) : nullptr)
    {
        // Set to full first, so that the fade begins from 1 whatever the hint's opacity was.
        hint->setOpacity(1.0f);
        hint->runAction(new Tesk::cGuiSequence(
            Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f, Tesk::eGuiEase::Linear, 0.77f, 1.0f),
            new Tesk::cGuiRemove()));
    }
    removeHelpPopup();
    if (mGhost)
    {
        mGhost->startPlayback();
        // A ghost with no frames to play stays hidden.
        if (mGhost->getFrameCount() >= 1)
            mGhost->setHidden(false);
    }
}

void cGameWorldRUX::onButton(Tesk::cWidget* button)
{
    if (!button)
        return;
    // The tag is the command, whichever panel the button sits in: 2 and 8 both restart, 3 and 7
    // both leave for the garage. 9 and 15 are a pair that swap places while rewards are opened one
    // after the other.
    switch (button->getTag())
    {
    case 0:
        pause();
        break;
    case 1:
        resume();
        break;
    case 2:
    case 8:
        resume();
        restart();
        break;
    case 3:
    case 7:
        if (mCallback)
            mCallback->exitToGarage();
        break;
    case 9:
        // OPEN: the reward comes out; OK leads on.
        button->setVisible(false);
        setVisibleIf(siblingByTag(button, mPanelContainer, 15), true);
        revealReward(false);
        break;
    case 10:
        openUpgradeWindow(this);
        break;
    case 15:
        // OPEN comes back as this button hides. With rewards still pending revealReward() is
        // called again, and the result panel follows only when none are left.
        setVisibleIf(siblingByTag(button, mPanelContainer, 9), true);
        button->setVisible(false);
        if (!mPendingRewards.empty())
            revealReward(true);
        else
            showResultPanel(mEndReason);
        break;
    case kInfoTag:
        if (mHelpPopup)
            removeHelpPopup();
        else
            showControlsHelp();
        break;
    default:
        break;
    }
}

// Purchases can change how many upgrades are still affordable, so the badge is counted afresh:
// below 1 it is removed, otherwise its label gets the new number. A missing panel, button or badge
// skips this part, and a badge once removed is not built again here.
void cGameWorldRUX::onUpgradeWindowClosed(cCarUpgradeWindow* window)
{
    // The UPGRADE button of the result panel carries its badge (tag 1) with the count (tag 11).
    Tesk::cWidget* upgrade = mPanelContainer ? mPanelContainer->findChildByTag(10) : nullptr;
    if (Tesk::cWidget* badge = upgrade ? upgrade->getChildByTag(1) : nullptr)
    {
        const int32_t count = countAffordableUpgrades();
        if (count < 1)
            badge->removeFromParent();
        else if (auto* label = dynamic_cast<Tesk::cLabel*>(badge->getChildByTag(11)))
            label->setText(Tesk::formatGuiText("%d", count));
    }
    removeTutorial();
    updateCounters();
}

// The show methods call this first whether or not a popup is up, so two never stack; clearing the
// pointer also lets the info button open the help again.
void cGameWorldRUX::removeHelpPopup()
{
    if (mHelpPopup)
        mHelpPopup->removeFromParent();
    mHelpPopup = nullptr;
}

void cGameWorldRUX::showControllerHelp()
{
    removeHelpPopup();
    Tesk::cWidget* popup = mHelpPopup = addPopupLayer(mHudRoot.get());
    if (!popup)
        return;
    auto* picture = new Tesk::cSprite("images/popup_controller.png");
    picture->setPosition((hudLeft() + hudRight()) / 2.0f, (hudBottom() + hudTop()) / 2.0f);
    popup->addChild(picture, 0);
}

// Needs the pedal positions, so buildPedals() has to run before it. The fuel picture is added only
// for race kind 2.
void cGameWorldRUX::showControlsHelp()
{
    removeHelpPopup();
    Tesk::cWidget* popup = mHelpPopup = addPopupLayer(mHudRoot.get());
    if (!popup)
        return;
    // Each help picture is set beside its pedal by half its own width: its edge over the pedal's
    // middle, where its arrow points down.
    auto* brake = new Tesk::cSprite("images/tutorial/tutorial_brake.png");
    // With the HUD's left edge at 0 and the pedal at 96, a picture 200 wide is centred at 196 and
    // so starts right over the pedal.
    brake->setPosition(mBrakePedalPosition.x + brake->getContentSize().x / 2.0f, 235.0f);
    popup->addChild(brake, 0);
    if (mRaceKind == 2)
    {
        auto* fuel = new Tesk::cSprite("images/tutorial/tutorial_fuel.png");
        fuel->setPosition(368.0f, 125.0f);
        popup->addChild(fuel, 0);
    }
    auto* gas = new Tesk::cSprite("images/tutorial/tutorial_accelerate.png");
    gas->setPosition(mGasPedalPosition.x - gas->getContentSize().x / 2.0f, 235.0f);
    popup->addChild(gas, 0);
}

// The positions are set before the early return, because the help popup reads them even when no
// pedal is drawn. Old sprites are removed by tag before new ones are added, so a second call
// replaces the pedals.
void cGameWorldRUX::buildPedals()
{
    // Method 2 draws no pedals but its help popup points where method 1 has them.
    const float left = hudLeft();
    const float right = hudRight();
    mBrakePedalPosition = sGuiVec2(left + 96.0f, 95.0f);
    mGasPedalPosition = sGuiVec2(right - 96.0f, 95.0f);
    if (mControlMethod == 0)
    {
        Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
        const float width = gui ? gui->getSize().x : 0.0f;
        const int dpi = gui ? gui->getDpi() : 0;
        // An unknown DPI counts as a large screen rather than dividing by 0.
        const bool large = dpi <= 0 || width / float(dpi) > 5.0f;
        // Width over DPI is the screen's width in inches: 1920 / 400 = 4.8 counts as small and
        // moves the pedals lower and the brake nearer the edge, while 1920 / 320 = 6 keeps the
        // places set above.
        if (!large)
        {
            mBrakePedalPosition = sGuiVec2(left + 48.0f, 65.0f);
            mGasPedalPosition = sGuiVec2(right - 96.0f, 65.0f);
        }
    }
    if (!mHudRoot || (mControlMethod != 0 && mControlMethod != 1))
        return;
    const sGuiVec2 brakeFrame(mControlMethod == 1 ? 94.0f : 96.0f, 80.0f);
    const sGuiVec2 gasFrame(64.0f, 128.0f);
    struct Pedal
    {
        const char* image;
        sGuiVec2 frame;
        sGuiVec2 offset;
        sGuiVec2 position;
        int32_t tag;
        int32_t z;
    };
    // Each pedal has a normal picture at layer 1 and a pushed one at layer 2 in the same place, so
    // the pushed one lies on top when shown. The gas offset of 160 is the brake's 64 plus a frame
    // width of 96.
    const Pedal pedals[] = {
        {"images/pedal.png", brakeFrame, {64.0f, 0.0f}, mBrakePedalPosition, kBrakeTag, 1},
        {"images/pedal_pushed.png", brakeFrame, {64.0f, 0.0f}, mBrakePedalPosition, kBrakePressedTag, 2},
        {"images/pedal.png", gasFrame, {160.0f, 0.0f}, mGasPedalPosition, kGasTag, 1},
        {"images/pedal_pushed.png", gasFrame, {160.0f, 0.0f}, mGasPedalPosition, kGasPressedTag, 2},
    };
    for (const Pedal& p : pedals)
    {
        mHudRoot->removeChildByTag(p.tag);
        auto* sprite = new Tesk::cAnimSprite(p.image, p.frame);
        sprite->setUVOffset(p.offset);
        sprite->setPosition(p.position);
        // The pressed pictures show only while their pedal is held.
        sprite->setVisible(p.tag != kBrakePressedTag && p.tag != kGasPressedTag);
        mHudRoot->addChildWithTag(sprite, p.z, p.tag);
    }
}

// A second call replaces both buttons. The old pause button is found by its tag, the info button
// through mInfoButton, which beginRace() also uses to hide it.
void cGameWorldRUX::buildPauseAndInfoButtons()
{
    if (!mHudRoot)
        return;
    const float top = hudTop();
    mHudRoot->removeChildByTag(kPauseTag);
    auto* pauseButton = new Tesk::cButton("images/ingame_pause.png");
    pauseButton->setAnchorPoint(sGuiVec2(0.0f, 0.5f));
    pauseButton->setPosition(hudLeft(), top - 47.0f);
    pauseButton->setTouchMargins(5.0f, 45.0f, 25.0f, 45.0f);
    pauseButton->setKeyCode(Tesk::eGuiKey::Back);
    pauseButton->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cGameWorldRUX::onButton), this);
    mHudRoot->addChildWithTag(pauseButton, 3, kPauseTag);

    if (mInfoButton)
        mInfoButton->removeFromParent();
    mInfoButton = new cButtonNormal("images/button_info.png", Tesk::sGuiText(""));
    mInfoButton->setAnchorPoint(sGuiVec2(1.0f, 0.5f));
    mInfoButton->setPosition(hudRight(), top - 120.0f);
    mInfoButton->setTouchMargins(10.0f, 10.0f, 6.0f, 6.0f);
    mInfoButton->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cGameWorldRUX::onButton), this);
    mHudRoot->addChildWithTag(mInfoButton, 3, kInfoTag);
}

void cGameWorldRUX::updatePedalSprites(float dt)
{
    if (!mHudRoot || (mControlMethod != 0 && mControlMethod != 1))
        return;
    const struct
    {
        int32_t normal;
        int32_t pressed;
        bool held;
    } pedals[] = {{kGasTag, kGasPressedTag, mGasInput != -1}, {kBrakeTag, kBrakePressedTag, mBrakeInput != -1}};
    for (const auto& p : pedals)
    {
        Tesk::cWidget* normal = mHudRoot->getChildByTag(p.normal);
        Tesk::cWidget* pressed = mHudRoot->getChildByTag(p.pressed);
        if (pressed)
            pressed->setVisible(p.held);
        // At 0.33 a second the way from 1 to 0.7 takes about 0.9 seconds. Letting go hides the
        // pushed picture but does not raise the opacity again here.
        if (!p.held)
            continue;
        // Fades while held, each sprite only while above 0.7: it settles just below.
        for (Tesk::cWidget* sprite : {normal, pressed})
            if (sprite && sprite->getOpacity() > 0.7f)
                sprite->setOpacity(sprite->getOpacity() - 0.33f * dt);
    }
}

void cGameWorldRUX::showPausePanel()
{
    if (!mHudRoot)
        return;
    const bool crashed = mRacePhase == kPhaseCrashed;
    // An open panel is kept while the race can go on, but after a crash it is rebuilt, since its
    // choices differ.
    if (mPanelContainer)
    {
        if (!crashed)
            return;
        removePanel();
    }
    mPanelContainer = new Tesk::cWidget();
    mPanelContainer->setPosition(480.0f, hudTop() * 0.5f);
    mHudRoot->addChildWithTag(mPanelContainer, 25, kPanelTag);
    mPanelContainer->addChild(new Tesk::cSprite("images/popup_results.png"), 0);
    auto* title = new Tesk::cLabel("Paused", "fonts/font.fnt");
    title->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    title->setPosition(0.0f, 75.0f);
    mPanelContainer->addChild(title, 1);

    struct Choice
    {
        const char* caption;
        int32_t tag;
        sGuiVec2 position;
        bool backKey;
    };
    const Choice running[] = {{"RESTART", 2, {1.0f, -110.0f}, false},
                              {"MY FARM", 3, {-250.0f, -110.0f}, false},
                              {"RESUME", 1, {256.0f, -110.0f}, true}};
    // After a crash there is nothing to resume: RESTART takes RESUME's place, MY FARM the back key.
    const Choice afterCrash[] = {{"RESTART", 2, {256.0f, -110.0f}, false}, {"MY FARM", 3, {-250.0f, -110.0f}, true}};
    const Choice* choices = crashed ? afterCrash : running;
    // Must match the lengths of the two arrays above, because the pointer no longer carries them.
    const size_t count = crashed ? 2 : 3;
    for (size_t i = 0; i < count; ++i)
    {
        const Choice& c = choices[i];
        auto* button = new cButtonNormal("images/button.png", Tesk::sGuiText(c.caption));
        button->setPosition(c.position);
        if (c.backKey)
            button->setKeyCode(Tesk::eGuiKey::Back);
        button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cGameWorldRUX::onButton), this);
        mPanelContainer->addChildWithTag(button, 1, c.tag);
    }
}
