#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cViewport3D.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/menus/tests/ArtImages.h"
#include "game/worlds/cGameWorldRUX.h"
#include "testing/GuiCanvas.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>

#include <string>
#include <vector>

using Tesk::sGuiVec2;
using testing_support::GuiCanvas;
using testing_support::GuiDriver;
using testing_support::Rgba;

namespace
{

struct RecordingCallback : cRuxGameCallback
{
    std::vector<std::string> calls;
    void restartRace() override { calls.push_back("restartRace"); }
    void exitToGarage() override { calls.push_back("exitToGarage"); }
    IMenuApplication* getApplication() override { return nullptr; }
};

// A race world with the HUD the controls need (HUD root, a viewport without camera taking the
// events nothing above consumed, pedals, pause and info buttons) but no level and no car; the hooks
// of the other concerns record what they were asked.
class ControlsRace : public cGameWorldRUX
{
public:
    std::vector<std::string> calls;

    explicit ControlsRace(cRuxGameCallback* callback) : cGameWorldRUX(callback) {}
    void loadLevel() override {}
    void loadGhost() override {}
    void saveReplay() override {}
    void restart() override
    {
        calls.push_back(mPaused ? "restart while paused" : "restart");
        mRacePhase = kPhaseReady;
    }
    void finishRace(int32_t reason) override
    {
        calls.push_back((mPaused ? "finishRace while paused " : "finishRace ") + std::to_string(reason));
    }
    void updateCounters() override { calls.push_back("updateCounters"); }

    void buildControls(Tesk::cWidget* guiRoot, int method)
    {
        mControlMethod = method;
        mHudRoot = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentredX, sGuiVec2(960.0f, 640.0f), true);
        guiRoot->addChild(mHudRoot.get(), 5);
        mViewport = new Tesk::cViewport3D(nullptr);
        mViewport->setActive(true);
        mViewport->setEventHandler(fastdelegate::MakeDelegate(this, &cGameWorldRUX::onGuiEvent), this);
        guiRoot->addChild(mViewport.get(), 0);
        buildPedals();
        buildPauseAndInfoButtons();
    }
    ~ControlsRace() override
    {
        if (mHudRoot)
            mHudRoot->removeFromParent();
        if (mViewport)
            mViewport->removeFromParent();
    }

    int32_t gas() const { return mGasInput; }
    void takeHeld() { takeHeldPedal(); }
    int32_t brake() const { return mBrakeInput; }
    void setPhase(int32_t phase) { mRacePhase = phase; }
    Tesk::cWidget* panel() const { return mPanelContainer; }
    Tesk::cWidget* helpPopup() const { return mHelpPopup; }
    Tesk::cButton* infoButton() const { return mInfoButton; }
    sGuiVec2 gasPedal() const { return mGasPedalPosition; }
    sGuiVec2 brakePedal() const { return mBrakePedalPosition; }
};

// The HUD's pictures at their painted sizes.
void makeHudImages(GuiDriver& driver)
{
    menus_test::makeArtImages(driver, {"images/pedal.png", "images/pedal_pushed.png", "images/ingame_pause.png",
                                       "images/button_info.png", "images/button.png", "images/pointer.png",
                                       "images/popup_results.png", "images/popup_controller.png",
                                       "images/tutorial/tutorial_brake.png", "images/tutorial/tutorial_accelerate.png",
                                       "images/tutorial/tutorial_fuel.png", "images/button_back.png"});
}

struct Fixture
{
    GuiDriver driver;
    RecordingCallback callback;
    ControlsRace race{&callback};

    explicit Fixture(int method = 1, sGuiVec2 size = {960.0f, 640.0f}, int dpi = 160) : driver(size, nullptr, dpi)
    {
        makeHudImages(driver);
        race.buildControls(driver.root(), method);
    }
    Tesk::cWidget* hud(int32_t tag) const { return race.getHudRoot()->getChildByTag(tag); }
    Tesk::cWidget* inPanel(int32_t tag) const { return race.panel() ? race.panel()->getChildByTag(tag) : nullptr; }
};

} // namespace

// In methods 1 and 2 the right half from the exact middle on is gas; in method 0 the middle itself
// is still brake (x is cut to a whole unit and must exceed half the width). On a wide screen the
// halves are still the screen's. Any other method leaves the pedals alone and the run unstarted.
TEST(RaceControlsTest, TheScreenHalvesChooseThePedalPerControlMethod)
{
    struct Case
    {
        int method;
        float screenWidth;
        float x;      // screen units
        int expected; // 1 gas, -1 brake, 0 none
    };
    const Case cases[] = {
        {1, 960, 480.0f, 1},  {1, 960, 479.5f, -1}, {2, 960, 480.0f, 1},  {2, 960, 479.9f, -1},  {0, 960, 480.0f, -1},
        {0, 960, 480.9f, -1}, {0, 960, 481.0f, 1},  {1, 1136, 568.0f, 1}, {1, 1136, 567.5f, -1}, {0, 1136, 568.5f, -1},
        {0, 1136, 569.0f, 1}, {3, 960, 900.0f, 0},  {-1, 960, 10.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " width " << c.screenWidth << " x " << c.x);
        Fixture f(c.method, {c.screenWidth, 640.0f});
        f.driver.touchBegin({c.x, 320.0f}, 3);
        EXPECT_EQ(f.race.gas(), c.expected == 1 ? 3 : -1);
        EXPECT_EQ(f.race.brake(), c.expected == -1 ? 3 : -1);
        EXPECT_EQ(f.race.getRacePhase(), c.expected == 0 ? cGameWorldRUX::kPhaseReady : cGameWorldRUX::kPhaseRacing);
    }
}

// A second finger on the other half takes that pedal and lets go of the first one's; lifting the
// first finger then releases nothing. A finger that slides across chooses again; a touch the
// system cancels lets go of its pedal like an ended one.
TEST(RaceControlsTest, ASecondFingerTakesOverAndASlidingFingerChoosesAgain)
{
    Fixture f;
    f.driver.touchBegin({800.0f, 100.0f}, 0);
    EXPECT_EQ(f.race.gas(), 0);
    f.driver.touchBegin({100.0f, 100.0f}, 2);
    EXPECT_EQ(f.race.brake(), 2);
    EXPECT_EQ(f.race.gas(), -1);
    f.driver.touchEnd({800.0f, 100.0f}, 0);
    EXPECT_EQ(f.race.brake(), 2);
    EXPECT_EQ(f.race.gas(), -1);

    f.driver.touchMove({700.0f, 100.0f}, 2);
    EXPECT_EQ(f.race.gas(), 2);
    EXPECT_EQ(f.race.brake(), -1);
    f.driver.touchCancel({700.0f, 100.0f}, 2);
    EXPECT_EQ(f.race.gas(), -1);
    EXPECT_EQ(f.race.brake(), -1);
}

// Whatever the player presses first in the ready phase (touch, key or controller button) starts the
// run at once and holds that pedal: the info button goes, the start hint fades over 0.77 s and is
// removed, the help popup goes.
TEST(RaceControlsTest, TheFirstPressStartsTheRunAndHoldsThatPedal)
{
    enum Kind
    {
        Touch,
        Key,
        Button
    };
    struct Case
    {
        const char* name;
        Kind kind;
        int code; // x for a touch, key code or controller button
        bool gas;
    };
    const Case cases[] = {
        {"touch right", Touch, 900, true}, {"touch left", Touch, 60, false}, {"key 292", Key, 292, true},
        {"key 291", Key, 291, false},      {"A", Button, 1, true},           {"button 13", Button, 13, true},
        {"X", Button, 8, false},           {"button 12", Button, 12, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto* hint = new Tesk::cSprite();
        f.race.getHudRoot()->addChildWithTag(hint, 4, 499);
        f.race.showControlsHelp();
        ASSERT_NE(f.race.helpPopup(), nullptr);
        ASSERT_TRUE(f.race.infoButton()->getVisible());
        if (c.kind == Touch)
            f.driver.touchBegin({float(c.code), 200.0f}, 4);
        else if (c.kind == Key)
            f.driver.keyDown(c.code);
        else
            f.driver.buttonDown(0, c.code);
        const int32_t holder = c.kind == Touch ? 4 : 1;
        EXPECT_EQ(f.race.getRacePhase(), cGameWorldRUX::kPhaseRacing);
        EXPECT_EQ(f.race.gas(), c.gas ? holder : -1);
        EXPECT_EQ(f.race.brake(), c.gas ? -1 : holder);
        EXPECT_FALSE(f.race.infoButton()->getVisible());
        EXPECT_EQ(f.race.helpPopup(), nullptr);
        f.driver.advance(0.5f);
        ASSERT_EQ(f.hud(499), hint);
        EXPECT_NEAR(hint->getOpacity(), 1.0f - 0.5f / 0.77f, 0.03f);
        f.driver.advance(0.3f);
        EXPECT_EQ(f.hud(499), nullptr);
    }
}

// A pedal pressed while the loading screen still covers the race (it takes every event until it has
// faded out) and held when the race becomes ready starts the run and holds that pedal; one pressed
// and let go before does nothing.
TEST(RaceControlsTest, APedalHeldWhenTheRaceBecomesReadyDrivesTheCar)
{
    const struct
    {
        const char* name;
        bool key;
        int code;
        bool gas;
    } cases[] = {
        {"key 292", true, 292, true}, {"key 291", true, 291, false}, {"A", false, 1, true}, {"X", false, 8, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto* cover = new Tesk::cDockLayout();
        cover->setEventHandler(&Tesk::cWidget::swallowAllEvents);
        f.driver.root()->addChild(cover, 100);
        auto press = [&](bool down) {
            if (c.key)
                down ? f.driver.keyDown(c.code) : f.driver.keyUp(c.code);
            else
                down ? f.driver.buttonDown(0, c.code) : f.driver.buttonUp(0, c.code);
        };
        press(true);
        press(false);
        f.race.takeHeld();
        EXPECT_EQ(f.race.getRacePhase(), cGameWorldRUX::kPhaseReady) << "pressed and let go under the cover";

        press(true);
        EXPECT_EQ(f.race.getRacePhase(), cGameWorldRUX::kPhaseReady) << "the cover took the press";
        cover->removeFromParent();
        f.race.takeHeld();
        EXPECT_EQ(f.race.getRacePhase(), cGameWorldRUX::kPhaseRacing);
        EXPECT_EQ(f.race.gas(), c.gas ? 1 : -1);
        EXPECT_EQ(f.race.brake(), c.gas ? -1 : 1);
        press(false);
        EXPECT_EQ(f.race.gas(), -1);
        EXPECT_EQ(f.race.brake(), -1);
    }
}

// Keys and controller buttons let go of their pedal on release; the brake only while racing. Keys r
// and i restart on release, out of the pause first.
TEST(RaceControlsTest, KeysAndButtonsReleaseTheirPedalsAndLettersRestart)
{
    Fixture f;
    f.driver.keyUp(291); // released in the ready phase: nothing to do
    EXPECT_EQ(f.race.getRacePhase(), cGameWorldRUX::kPhaseReady);
    f.driver.keyDown(292);
    f.driver.buttonDown(0, 8);
    EXPECT_EQ(f.race.gas(), 1);
    EXPECT_EQ(f.race.brake(), 1);
    f.driver.keyUp(292);
    EXPECT_EQ(f.race.gas(), -1);
    f.driver.buttonUp(0, 8);
    EXPECT_EQ(f.race.brake(), -1);

    for (int key : {114, 105})
    {
        f.race.calls.clear();
        f.race.pause();
        f.driver.keyDown(key);
        EXPECT_TRUE(f.race.calls.empty());
        f.driver.keyUp(key);
        EXPECT_EQ(f.race.calls, (std::vector<std::string>{"restart"})) << key;
        EXPECT_FALSE(f.race.isPaused());
        EXPECT_EQ(f.race.panel(), nullptr);
    }
}

// Pausing lets go of both pedals; after RESUME nothing is held until the player presses again. The
// pause panel has its three buttons where they belong, RESUME with the back key.
TEST(RaceControlsTest, PausingReleasesBothPedalsAndResumeHoldsNothing)
{
    Fixture f;
    f.driver.touchBegin({900.0f, 100.0f}, 0);
    f.driver.keyDown(291); // a key holds its pedal beside the finger's
    EXPECT_EQ(f.race.gas(), 0);
    EXPECT_EQ(f.race.brake(), 1);
    f.driver.tapWidget(f.hud(0));
    EXPECT_TRUE(f.race.isPaused());
    EXPECT_EQ(f.race.gas(), -1);
    EXPECT_EQ(f.race.brake(), -1);

    Tesk::cWidget* panel = f.race.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getTag(), 999);
    EXPECT_EQ(panel->getZ(), 25);
    EXPECT_EQ(panel->getPosition(), sGuiVec2(480.0f, 320.0f));
    struct Expected
    {
        int32_t tag;
        const char* caption;
        sGuiVec2 position;
        int32_t key;
    };
    const Expected buttons[] = {{1, "RESUME", {256.0f, -110.0f}, 279},
                                {2, "RESTART", {1.0f, -110.0f}, 321},
                                {3, "MY FARM", {-250.0f, -110.0f}, 321}};
    for (const Expected& e : buttons)
    {
        auto* button = dynamic_cast<Tesk::cButton*>(f.inPanel(e.tag));
        ASSERT_NE(button, nullptr) << e.caption;
        EXPECT_EQ(button->getLocalizedText(), e.caption);
        EXPECT_EQ(button->getPosition(), e.position) << e.caption;
        EXPECT_EQ(button->getKeyCode(), e.key) << e.caption;
    }
    bool pausedTitle = false;
    for (size_t i = 0; i < panel->getChildCount(); ++i)
        if (auto* label = dynamic_cast<Tesk::cLabel*>(panel->getChild(i)))
            pausedTitle = label->getLocalizedText() == "Paused" && label->getPosition() == sGuiVec2(0.0f, 75.0f);
    EXPECT_TRUE(pausedTitle);

    f.driver.tapWidget(f.inPanel(1));
    EXPECT_FALSE(f.race.isPaused());
    EXPECT_EQ(f.race.panel(), nullptr);
    EXPECT_EQ(f.race.gas(), -1);
    EXPECT_EQ(f.race.brake(), -1);
    f.driver.advance(0.1f);
    EXPECT_EQ(f.hud(999), nullptr);
}

// The back key presses the pause button in a running race; in the pause panel it presses RESUME.
// After a crash the panel replaces the crash banner, has no RESUME, RESTART takes its place and
// MY FARM the back key.
TEST(RaceControlsTest, TheBackKeyPausesThenResumesAndAfterACrashLeavesForTheFarm)
{
    Fixture f;
    f.driver.keyDown(292);
    f.driver.back();
    EXPECT_TRUE(f.race.isPaused());
    f.driver.back();
    EXPECT_FALSE(f.race.isPaused());
    EXPECT_TRUE(f.callback.calls.empty());

    // The crash banner is the panel container at this point.
    f.race.setPhase(cGameWorldRUX::kPhaseCrashed);
    f.hud(0)->setVisible(false);
    f.race.pause();
    Tesk::cWidget* panel = f.race.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(f.inPanel(1), nullptr);
    ASSERT_NE(f.inPanel(2), nullptr);
    EXPECT_EQ(f.inPanel(2)->getPosition(), sGuiVec2(256.0f, -110.0f));
    EXPECT_EQ(dynamic_cast<Tesk::cButton*>(f.inPanel(3))->getKeyCode(), 279);
    f.race.pause(); // a second pause keeps the panel
    EXPECT_EQ(f.race.panel(), panel);
    f.driver.back();
    EXPECT_EQ(f.callback.calls, (std::vector<std::string>{"exitToGarage"}));
}

// With the crash banner up, the next touch anywhere resumes and ends the run as crashed.
TEST(RaceControlsTest, ATouchAfterACrashEndsTheRunOutOfThePause)
{
    Fixture f;
    f.driver.touchBegin({900.0f, 100.0f}, 0);
    f.race.setPhase(cGameWorldRUX::kPhaseCrashed);
    f.race.pause();
    f.driver.touchBegin({100.0f, 500.0f}, 1);
    EXPECT_EQ(f.race.calls, (std::vector<std::string>{"finishRace 0"}));
    EXPECT_FALSE(f.race.isPaused());
}

// The buttons' tags: RESTART of either panel resumes, then restarts; both MY FARMs leave for the
// farm; OPEN and OK of the chest panel swap places.
TEST(RaceControlsTest, ButtonTagsActOnTheRace)
{
    Fixture f;
    f.driver.keyDown(292);
    for (int32_t tag : {2, 8})
    {
        f.race.calls.clear();
        f.race.pause();
        Tesk::cButton button;
        button.setTag(tag);
        f.race.onButton(&button);
        EXPECT_EQ(f.race.calls, (std::vector<std::string>{"restart"})) << tag;
        EXPECT_FALSE(f.race.isPaused());
    }
    for (int32_t tag : {3, 7})
    {
        Tesk::cButton button;
        button.setTag(tag);
        f.race.onButton(&button);
    }
    EXPECT_EQ(f.callback.calls, (std::vector<std::string>{"exitToGarage", "exitToGarage"}));

    auto* chestPanel = new Tesk::cWidget();
    auto* open = new Tesk::cButton("images/button.png");
    auto* ok = new Tesk::cButton("images/button.png");
    ok->setVisible(false);
    chestPanel->addChildWithTag(open, 1, 9);
    chestPanel->addChildWithTag(ok, 1, 15);
    f.race.getHudRoot()->addChild(chestPanel, 999);
    f.race.calls.clear();
    f.race.onButton(open);
    EXPECT_FALSE(open->getVisible());
    EXPECT_TRUE(ok->getVisible());
    f.race.onButton(ok);
    EXPECT_TRUE(open->getVisible());
    EXPECT_FALSE(ok->getVisible());
}

// Controllers: connecting shows the controller popup centred on the HUD, disconnecting takes it
// away; button 10 pauses and resumes on release. The info button toggles the controls popup, whose
// pictures point at the pedals (and at the fuel dial in a story race).
TEST(RaceControlsTest, ControllerAndInfoButtonShowTheirHelp)
{
    Fixture f;
    f.driver.connectController(0, 4);
    ASSERT_NE(f.race.helpPopup(), nullptr);
    EXPECT_EQ(f.race.helpPopup()->getZ(), 77);
    ASSERT_EQ(f.race.helpPopup()->getChildCount(), 1u);
    EXPECT_EQ(f.race.helpPopup()->getChild(0)->getPosition(), sGuiVec2(480.0f, 320.0f));
    f.driver.disconnectController(0, 4);
    EXPECT_EQ(f.race.helpPopup(), nullptr);

    f.driver.connectController(1);
    f.driver.buttonDown(1, 10);
    EXPECT_FALSE(f.race.isPaused());
    f.driver.buttonUp(1, 10);
    EXPECT_TRUE(f.race.isPaused());
    EXPECT_EQ(f.race.helpPopup(), nullptr);
    f.driver.pressButton(1, 10);
    EXPECT_FALSE(f.race.isPaused());

    for (int kind : {3, 2})
    {
        SCOPED_TRACE(kind);
        f.race.setRaceKind(kind);
        f.driver.tapWidget(f.race.infoButton());
        Tesk::cWidget* popup = f.race.helpPopup();
        ASSERT_NE(popup, nullptr);
        std::vector<std::string> pictures;
        for (size_t i = 0; i < popup->getChildCount(); ++i)
        {
            auto* sprite = dynamic_cast<Tesk::cSprite*>(popup->getChild(i));
            const sGuiVec2 p = sprite->getPosition();
            pictures.push_back(sprite->getImageFilename() + " " + std::to_string(int(p.x)) + "," +
                               std::to_string(int(p.y)));
        }
        // Pedals at x 96 and 864; the help pictures (200 wide) stand beside them by half their own
        // width, so their edges are over the pedals' middles.
        std::vector<std::string> expected = {"images/tutorial/tutorial_brake.png 196,235"};
        if (kind == 2)
            expected.push_back("images/tutorial/tutorial_fuel.png 368,125");
        expected.push_back("images/tutorial/tutorial_accelerate.png 764,235");
        EXPECT_EQ(pictures, expected);
        f.driver.tapWidget(f.race.infoButton());
        EXPECT_EQ(f.race.helpPopup(), nullptr);
    }
}

// Pedal sprites per method: tags, pictures, frames and places; method 0 puts them lower and nearer
// the edge on a small screen (GUI width / DPI of 5 or less); method 2 has none. The pause and info
// buttons hug the HUD's corners.
TEST(RaceControlsTest, PedalSpritesAndButtonsArePlacedPerMethodAndScreen)
{
    struct Case
    {
        int method;
        int dpi;
        sGuiVec2 brake;
        sGuiVec2 gas;
        float brakeWidth;
    };
    const Case cases[] = {
        {1, 326, {96.0f, 95.0f}, {864.0f, 95.0f}, 94.0f},
        {0, 160, {96.0f, 95.0f}, {864.0f, 95.0f}, 96.0f}, // 960 / 160 = 6
        {0, 192, {48.0f, 65.0f}, {864.0f, 65.0f}, 96.0f}, // 960 / 192 = 5
        {2, 160, {96.0f, 95.0f}, {864.0f, 95.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " dpi " << c.dpi);
        Fixture f(c.method, {960.0f, 640.0f}, c.dpi);
        EXPECT_EQ(f.race.brakePedal(), c.brake);
        EXPECT_EQ(f.race.gasPedal(), c.gas);
        struct Sprite
        {
            int32_t tag;
            const char* image;
            sGuiVec2 frame;
            sGuiVec2 offset;
            sGuiVec2 position;
            int32_t z;
            bool visible;
        };
        const Sprite sprites[] = {
            {257, "images/pedal.png", {c.brakeWidth, 80.0f}, {64.0f, 0.0f}, c.brake, 1, true},
            {513, "images/pedal_pushed.png", {c.brakeWidth, 80.0f}, {64.0f, 0.0f}, c.brake, 2, false},
            {256, "images/pedal.png", {64.0f, 128.0f}, {160.0f, 0.0f}, c.gas, 1, true},
            {512, "images/pedal_pushed.png", {64.0f, 128.0f}, {160.0f, 0.0f}, c.gas, 2, false},
        };
        for (const Sprite& s : sprites)
        {
            auto* sprite = dynamic_cast<Tesk::cAnimSprite*>(f.hud(s.tag));
            if (c.method == 2)
            {
                EXPECT_EQ(f.hud(s.tag), nullptr);
                continue;
            }
            ASSERT_NE(sprite, nullptr) << s.tag;
            EXPECT_EQ(sprite->getImageFilename(), s.image);
            EXPECT_EQ(sprite->getTileSize(), s.frame);
            EXPECT_EQ(sprite->getUVOffset(), s.offset);
            EXPECT_EQ(sprite->getPosition(), s.position);
            EXPECT_EQ(sprite->getZ(), s.z);
            EXPECT_EQ(sprite->getVisible(), s.visible);
        }
        auto* pause = dynamic_cast<Tesk::cButton*>(f.hud(0));
        ASSERT_NE(pause, nullptr);
        EXPECT_EQ(pause->getImageFilename(), "images/ingame_pause.png");
        EXPECT_EQ(pause->getPosition(), sGuiVec2(0.0f, 593.0f));
        EXPECT_EQ(pause->getAnchorPoint(), sGuiVec2(0.0f, 0.5f));
        EXPECT_EQ(pause->getKeyCode(), 279);
        EXPECT_EQ(f.hud(19), f.race.infoButton());
        EXPECT_EQ(f.race.infoButton()->getPosition(), sGuiVec2(960.0f, 520.0f));
        EXPECT_EQ(f.race.infoButton()->getAnchorPoint(), sGuiVec2(1.0f, 0.5f));
    }
}

// While a pedal is held its pressed picture shows and both its pictures fade by 0.33 per second,
// each only while above 0.7: at 60 frames a second the 55th frame takes them to 0.6975, where they
// stay. The other pedal's pictures keep full opacity; letting go hides the pressed picture.
TEST(RaceControlsTest, HeldPedalSpritesSettleJustBelowSevenTenths)
{
    Fixture f;
    f.driver.touchBegin({900.0f, 100.0f}, 0);
    const float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 54; ++frame)
        f.race.updatePedalSprites(dt);
    EXPECT_TRUE(f.hud(512)->getVisible());
    EXPECT_FALSE(f.hud(513)->getVisible());
    EXPECT_GT(f.hud(256)->getOpacity(), 0.7f);
    for (int frame = 0; frame < 120; ++frame)
        f.race.updatePedalSprites(dt);
    for (int32_t tag : {256, 512})
    {
        EXPECT_NEAR(f.hud(tag)->getOpacity(), 1.0f - 55.0f * 0.33f / 60.0f, 1e-4f) << tag;
        EXPECT_LE(f.hud(tag)->getOpacity(), 0.7f);
    }
    for (int32_t tag : {257, 513})
        EXPECT_EQ(f.hud(tag)->getOpacity(), 1.0f) << tag;
    f.driver.touchEnd({900.0f, 100.0f}, 0);
    f.race.updatePedalSprites(dt);
    EXPECT_FALSE(f.hud(512)->getVisible());
}

// UPGRADE over the results opens the upgrade window with its own panel above the race; closing it
// brings the counters up to date.
TEST(RaceControlsTest, UpgradeOpensTheWindowOverTheRaceAndClosingRefreshesTheCounters)
{
    Fixture f;
    Tesk::cButton upgrade;
    upgrade.setTag(10);
    f.race.onButton(&upgrade);
    auto* window = f.driver.find<cCarUpgradeWindow>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParent(), f.driver.root());
    EXPECT_EQ(window->getZ(), 5);
    EXPECT_EQ(window->getFromResults(), 1);
    f.driver.advance(0.5f);
    f.driver.tapWidget(window->getOwnPanel()->getChildByTag(cTopInfoPanel::kBackTag));
    EXPECT_EQ(f.race.calls, (std::vector<std::string>{"updateCounters"}));
    f.driver.advance(0.1f);
    EXPECT_EQ(f.driver.find<cCarUpgradeWindow>(), nullptr);
}

namespace
{

// A picture of the build's data folder, RGBA rows from the top.
struct Picture
{
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr;
    explicit Picture(const char* name)
    {
        int channels = 0;
        pixels = stbi_load((std::string(PEXARO_DATA_DIR) + "/" + name).c_str(), &width, &height, &channels, 4);
    }
    ~Picture() { stbi_image_free(pixels); }
    const uint8_t* at(int x, int y) const { return pixels + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Over a frame of the pedal picture drawn with its centre at the given place: how many of the
// frame's opaque pixels the canvas shows as `expect` gives them (within 6 per channel), of how many.
template <class Expect>
std::pair<int, int> matchFrame(const GuiCanvas& canvas, const Picture& picture, int frameX, int frameW, int frameH,
                               sGuiVec2 centre, Expect expect)
{
    int opaque = 0, matching = 0;
    const int left = int(centre.x) - frameW / 2;
    const int bottom = int(centre.y) - frameH / 2;
    for (int row = 0; row < frameH; ++row)
        for (int x = 0; x < frameW; ++x)
        {
            const uint8_t* p = picture.at(frameX + x, row);
            if (p[3] < 250)
                continue;
            ++opaque;
            const Rgba want = expect(p);
            const Rgba c = canvas.pixel(left + x, bottom + frameH - 1 - row);
            matching += std::abs(c.r - want.r) <= 6 && std::abs(c.g - want.g) <= 6 && std::abs(c.b - want.b) <= 6;
        }
    return {matching, opaque};
}

} // namespace

// The pedals drawn with the baked pictures: at rest each pedal shows its frame of "pedal.png" as
// painted. Held for two seconds the gas pedal shows "pedal_pushed.png" at 0.6975 opacity over
// "pedal.png" at 0.6975 over the sky, worked out per pixel; the brake pedal is unchanged.
TEST(RaceControlsTest, PedalSpritesDrawTheirFramesAndTheHeldPedalFaded)
{
    GuiCanvas canvas{960, 640, PEXARO_DATA_DIR};
    ASSERT_TRUE(canvas.ok()) << canvas.error();
    // The boot's default font: the buttons' captions.
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");
    RecordingCallback callback;
    ControlsRace race(&callback);
    race.buildControls(canvas.root(), 1);
    const Rgba sky{110, 170, 230, 255};
    const Picture pedal("images/pedal.png");
    const Picture pushed("images/pedal_pushed.png");
    ASSERT_NE(pedal.pixels, nullptr);
    ASSERT_NE(pushed.pixels, nullptr);
    ASSERT_EQ(pedal.width, 224);
    ASSERT_EQ(pushed.width, 224);

    canvas.render(sky);
    canvas.screenshot("rest");
    const auto asPainted = [](const uint8_t* p) { return Rgba{p[0], p[1], p[2], 255}; };
    auto brake = matchFrame(canvas, pedal, 64, 94, 80, race.brakePedal(), asPainted);
    auto gas = matchFrame(canvas, pedal, 160, 64, 128, race.gasPedal(), asPainted);
    EXPECT_GT(brake.second, 2000);
    EXPECT_GT(gas.second, 2000);
    EXPECT_GT(brake.first, brake.second * 95 / 100);
    EXPECT_GT(gas.first, gas.second * 95 / 100);

    race.onPedalTouch(true, 0, 900.0f);
    for (int frame = 0; frame < 120; ++frame)
        race.updatePedalSprites(1.0f / 60.0f);
    canvas.render(sky);
    canvas.screenshot("gas_held");
    const float a = 1.0f - 55.0f * 0.33f / 60.0f;
    const auto faded = [&](const uint8_t* p) {
        // The pushed picture's pixel at the same place of its own frame.
        const uint8_t* q = p - pedal.pixels + pushed.pixels;
        Rgba out{0, 0, 0, 255};
        const float under[3] = {a * p[0] + (1 - a) * sky.r, a * p[1] + (1 - a) * sky.g, a * p[2] + (1 - a) * sky.b};
        out.r = int(std::lround(q[3] >= 250 ? a * q[0] + (1 - a) * under[0] : under[0]));
        out.g = int(std::lround(q[3] >= 250 ? a * q[1] + (1 - a) * under[1] : under[1]));
        out.b = int(std::lround(q[3] >= 250 ? a * q[2] + (1 - a) * under[2] : under[2]));
        return out;
    };
    gas = matchFrame(canvas, pedal, 160, 64, 128, race.gasPedal(), faded);
    EXPECT_GT(gas.first, gas.second * 90 / 100);
    brake = matchFrame(canvas, pedal, 64, 94, 80, race.brakePedal(), asPainted);
    EXPECT_GT(brake.first, brake.second * 95 / 100);

    // Paused: the panel in the middle with its title over the picture and three buttons below.
    race.pause();
    canvas.gui().update(0.0f);
    canvas.render(sky);
    canvas.screenshot("paused");
    const Picture popup("images/popup_results.png");
    ASSERT_NE(popup.pixels, nullptr);
    const int left = 480 - popup.width / 2;
    const int top = 320 + popup.height / 2;
    int differing = 0;
    for (int y = 380; y < 410; ++y)
        for (int x = 400; x < 560; ++x)
        {
            const uint8_t* p = popup.at(x - left, top - 1 - y);
            const Rgba c = canvas.pixel(x, y);
            differing += std::abs(c.r - p[0]) + std::abs(c.g - p[1]) + std::abs(c.b - p[2]) > 60;
        }
    EXPECT_GT(differing, 300) << "the title is drawn over the picture";
}
