#pragma once

#include "engine/core/cConfig.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/render/cRenderRoot.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/cTutorialLayer.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/worlds/cHints.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The fixture and helpers of the race end tests: the story and challenge modes with their run state
// reachable, widget look-ups and screen boxes, and the sounds a race starts.
namespace race_end_test
{

using namespace Tesk;

struct FakeApp : IMenuApplication
{
    int saves = 0;
    void saveAll() override { ++saves; }
    int getUnseenNewsCount() const override { return 0; }
    void openNewsPage() override {}
    void requestQuit() override {}
};

// The race state, handing the race its application.
struct FakeState : cRuxGameCallback
{
    explicit FakeState(IMenuApplication* application) : app(application) {}
    int restarts = 0, exits = 0;
    IMenuApplication* app;
    void restartRace() override { ++restarts; }
    void exitToGarage() override { ++exits; }
    IMenuApplication* getApplication() override { return app; }
};

// A mode with its run state reachable, as the controls and contacts would set it.
template <class Mode> class cTestMode : public Mode
{
public:
    explicit cTestMode(cRuxGameCallback* callback) : Mode(callback) { this->setPipelineName("forward.pipeline"); }
    // The first pedal press: the run begins.
    void go()
    {
        this->mRacePhase = cGameWorldRUX::kPhaseRacing;
        this->beginRace();
    }
    // A click of the panel's button with the tag, as the button reports it.
    void press(int32_t tag)
    {
        cWidget* button = this->mPanelContainer ? this->mPanelContainer->findChildByTag(tag) : nullptr;
        ASSERT_NE(button, nullptr) << tag;
        ASSERT_TRUE(button->getVisible()) << tag;
        this->onButton(button);
    }
    // A finger touching the screen's middle.
    void tap()
    {
        sGuiEvent event;
        event.type = eGuiEventType::TouchBegan;
        event.setInt(0, 0);
        event.setPoint(sGuiVec2(480.0f, 320.0f));
        this->onGuiEvent(this->mViewport.get(), event);
        event.type = eGuiEventType::TouchEnded;
        this->onGuiEvent(this->mViewport.get(), event);
    }
    void holdGas(bool held) { this->mGasInput = held ? 1 : -1; }
    int32_t gasInput() const { return this->mGasInput; }
    void setPaused(bool paused) { this->mPaused = paused; }
    void setFinishZ(float z) { this->mFinishPosition.z = z; }
    std::vector<int32_t>& picked() { return this->mPickedChests; }
    std::vector<int32_t>& pending() { return this->mPendingRewards; }
    cWidget* panel() const { return this->mPanelContainer; }
    cTutorialLayer* tutorial() const { return this->mTutorialLayer; }
    cWidget* overlay() const { return this->mOverlayLayer; }
};

using cStory = cTestMode<cGameDistanceMode>;
using cChallenge = cTestMode<cGameRaceMode>;

// The first widget below `root` (depth first) that the test accepts.
template <class W> W* findWidget(cWidget* root, const std::function<bool(W*)>& accept)
{
    if (!root)
        return nullptr;
    if (auto* w = dynamic_cast<W*>(root); w && accept(w))
        return w;
    for (size_t i = 0; i < root->getChildCount(); ++i)
        if (W* found = findWidget<W>(root->getChild(i), accept))
            return found;
    return nullptr;
}

inline cLabel* labelWithText(cWidget* root, const std::string& text)
{
    return findWidget<cLabel>(root, [&](cLabel* l) { return l->getLocalizedText() == text; });
}

inline cSprite* spriteOf(cWidget* root, const std::string& image)
{
    return findWidget<cSprite>(root, [&](cSprite* s) { return s->getImage() && s->getImage()->getName() == image; });
}

// A box in screen units.
struct sBox
{
    float x0, y0, x1, y1;
    bool overlaps(const sBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    // Inside the other box, `margin` or more from each of its sides.
    bool inside(const sBox& o, float margin) const
    {
        return x0 >= o.x0 + margin && x1 <= o.x1 - margin && y0 >= o.y0 + margin && y1 <= o.y1 - margin;
    }
    float cx() const { return 0.5f * (x0 + x1); }
    float cy() const { return 0.5f * (y0 + y1); }
};

inline std::ostream& operator<<(std::ostream& out, const sBox& b)
{
    return out << "(" << b.x0 << ", " << b.y0 << ") - (" << b.x1 << ", " << b.y1 << ")";
}

// Two corners of a widget's own space, on the screen.
inline sBox screenBox(cWidget* widget, const sGuiVec2& lo, const sGuiVec2& hi)
{
    const sGuiVec2 a = widget->convertToWorldSpace(lo), b = widget->convertToWorldSpace(hi);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// What the widget covers: a picture's frame, a label's text.
inline sBox screenBox(cWidget* widget)
{
    return screenBox(widget, sGuiVec2(0.0f, 0.0f), widget->getContentSize());
}

// Where a widget's drawing shows on a W x H screen: the GUI's pixels that change when it is hidden
// (its children with it), as a box in screen pixels; x0 > x1 when nothing changes.
inline sBox drawnBox(cGameWorldRUX& race, cWidget* widget, int W, int H)
{
    const render_test::sImage shown = race_test::shootGui(race, W, H);
    widget->setVisible(false);
    const render_test::sImage hidden = race_test::shootGui(race, W, H);
    widget->setVisible(true);
    sBox box{float(W), float(H), 0.0f, 0.0f};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 4;
            bool differs = false;
            for (size_t c = 0; c < 4; ++c)
                differs = differs || std::abs(int(shown.pixels[i + c]) - int(hidden.pixels[i + c])) > 8;
            if (!differs)
                continue;
            box.x0 = std::min(box.x0, float(x));
            box.y0 = std::min(box.y0, float(y));
            box.x1 = std::max(box.x1, float(x + 1));
            box.y1 = std::max(box.y1, float(y + 1));
        }
    return box;
}

// The race fixture's engine, catalogs, progress and achievements, with the hints, a Game Center
// nobody is signed in to, and the GUI at the 960 x 640 design size.
class RaceEndTest : public race_test::RaceWorldTest
{
protected:
    void SetUp() override
    {
        race_test::RaceWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        mProgress = mUserData.get();
        cSingleton<cRenderRoot>::mSingleton->setScreenSize(960, 640);
        cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
        gui->setScreenSize({960.0f, 640.0f}, nullptr, 160);
        cWidget::setDefaultMaterialFilename("default.gmt");
        // The buttons' captions, as the boot sets it.
        cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        mConfig = std::make_unique<cConfig>("config.dat", "a", "b", cUserStorage(mUser.path()));
        mHints = std::make_unique<cHints>();
        mSocial = std::make_unique<cSocialGaming>("", nullptr);
        // Tutorials have been seen: each test that wants one clears its key.
        for (const char* key : {"ChestTutorialFinished", "UpgradeTutorialFinished", "OtherTracksTutorialState"})
            mConfig->setInt(key, 1);
    }
    void TearDown() override
    {
        mRace.reset();
        mSocial.reset();
        mHints.reset();
        cWidget::setDefaultFont(nullptr);
        race_test::RaceWorldTest::TearDown();
        mConfig.reset();
    }

    template <class Mode> Mode& start(Mode* race) { return startRace(race); }
    // A new race of the mode on another screen; the last race goes first.
    template <class Mode> Mode& startOn(int width, int height)
    {
        mRace.reset();
        useScreen(width, height);
        return start(new Mode(&mState));
    }
    // The car at rest with its chassis front at distance d of the track, above the pickups.
    void moveCarTo(float front) { RaceWorldTest::moveCarTo(front - 0.5f * mRace->getCar()->mChassisSize.z); }
    // Another screen the game supports, before the race starts.
    void useScreen(int width, int height)
    {
        mWidth = width;
        mHeight = height;
        cSingleton<cRenderRoot>::mSingleton->setScreenSize(width, height);
        cSingleton<cGuiManager>::mSingleton->setScreenSize({float(width), float(height)}, nullptr, 160);
    }
    // The whole screen at its size, written as "RaceEndTest.<test>.<name>.png".
    render_test::sImage screenshot(const char* name)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return race_test::shootRace(*mRace, std::string("RaceEndTest.") + test->name() + "." + name + ".png", mWidth,
                                    mHeight);
    }
    // Runs the GUI's actions (fades, pops) for the given time.
    void guiFrames(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            cSingleton<cGuiManager>::mSingleton->update(0.05f);
    }

    int mWidth = 960, mHeight = 640;
    FakeApp mApp;
    FakeState mState{&mApp};
    cUserData* mProgress = nullptr;
    std::unique_ptr<cConfig> mConfig;
    std::unique_ptr<cHints> mHints;
    std::unique_ptr<cSocialGaming> mSocial;
};

// The two screens the game is laid out for: the 3:2 design and the wide 16:9 phone.
inline constexpr std::pair<int, int> kScreens[] = {{960, 640}, {1136, 640}};

// The sounds started from its making on: each one's file and volume, as the audio engine made them.
class SoundWatch
{
public:
    SoundWatch() : mFrom(sources().size()) {}
    // How many started with the file at the volume.
    int count(const std::string& file, float volume) const
    {
        int n = 0;
        for (size_t i = mFrom; i < sources().size(); ++i)
            n += sources()[i]->getBuffer()->getFileName() == file && sources()[i]->getVolume() == volume;
        return n;
    }
    // How many started with the file at any volume.
    int count(const std::string& file) const
    {
        int n = 0;
        for (size_t i = mFrom; i < sources().size(); ++i)
            n += sources()[i]->getBuffer()->getFileName() == file;
        return n;
    }

private:
    static const std::vector<cSmartPtr<cSoundSource>>& sources() { return cAudioEngine::mSingleton->getSources(); }
    size_t mFrom;
};

} // namespace race_end_test
