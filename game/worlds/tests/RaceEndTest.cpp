#include "engine/core/cConfig.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/LevelActors.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/cDriverFigures.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cTutorialLayer.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/vehicles/cReplay.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/worlds/RaceModeHud.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/worlds/cHints.h"
#include "game/worlds/tests/RaceTestSupport.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <GLES2/gl2.h>
#include <stb_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

struct FakeApp : IMenuApplication
{
    int saves = 0;
    FakeApp() { cSingleton<IMenuApplication>::mSingleton = this; }
    ~FakeApp() override { cSingleton<IMenuApplication>::mSingleton = nullptr; }
    void saveAll() override { ++saves; }
    int getUnseenNewsCount() const override { return 0; }
    void openNewsPage() override {}
    void requestQuit() override {}
};

struct FakeState : cRuxGameCallback
{
    int restarts = 0, exits = 0;
    void restartRace() override { ++restarts; }
    void exitToGarage() override { ++exits; }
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

cLabel* labelWithText(cWidget* root, const std::string& text)
{
    return findWidget<cLabel>(root, [&](cLabel* l) { return l->getLocalizedText() == text; });
}

cSprite* spriteOf(cWidget* root, const std::string& image)
{
    return findWidget<cSprite>(root, [&](cSprite* s) { return s->getImage() && s->getImage()->getName() == image; });
}

// The mean colour of a w x h block: of the screen (rows from the bottom) at (x, y) from its bottom
// left, or of a data picture (rows from the top) around its middle.
std::array<int, 3> screenMean(const render_test::sImage& shot, int x, int y, int w, int h)
{
    std::array<int, 3> sum{};
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += shot.pixels[(size_t(j) * size_t(shot.width) + size_t(i)) * 4 + size_t(c)];
    for (int& v : sum)
        v /= w * h;
    return sum;
}

std::array<int, 3> pictureMiddleMean(const char* name, int w, int h)
{
    const std::string file = std::string(PEXARO_DATA_DIR) + "/" + name;
    int width = 0, height = 0, n = 0;
    uint8_t* image = stbi_load(file.c_str(), &width, &height, &n, 4);
    std::array<int, 3> sum{};
    if (!image)
        return {-1, -1, -1};
    for (int j = height / 2 - h / 2; j < height / 2 + h / 2; ++j)
        for (int i = width / 2 - w / 2; i < width / 2 + w / 2; ++i)
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += image[(size_t(j) * size_t(width) + size_t(i)) * 4 + size_t(c)];
    stbi_image_free(image);
    for (int& v : sum)
        v /= w * h;
    return sum;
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

std::ostream& operator<<(std::ostream& out, const sBox& b)
{
    return out << "(" << b.x0 << ", " << b.y0 << ") - (" << b.x1 << ", " << b.y1 << ")";
}

// Two corners of a widget's own space, on the screen.
sBox screenBox(cWidget* widget, const sGuiVec2& lo, const sGuiVec2& hi)
{
    const sGuiVec2 a = widget->convertToWorldSpace(lo), b = widget->convertToWorldSpace(hi);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// What the widget covers: a picture's frame, a label's text.
sBox screenBox(cWidget* widget)
{
    return screenBox(widget, sGuiVec2(0.0f, 0.0f), widget->getContentSize());
}

// A button's caption, centred on it as the button draws it.
sBox captionBox(cButton* button)
{
    const sGuiVec2 size = button->getContentSize(), text = button->getTextSize();
    const sGuiVec2 lo((size.x - text.x) * 0.5f + button->getTextOffset().x,
                      (size.y - text.y) * 0.5f + button->getTextOffset().y);
    return screenBox(button, lo, sGuiVec2(lo.x + text.x, lo.y + text.y));
}

// Where a widget's drawing shows on a W x H screen: the GUI's pixels that change when it is hidden
// (its children with it), as a box in screen pixels; x0 > x1 when nothing changes.
sBox drawnBox(cGameWorldRUX& race, cWidget* widget, int W, int H)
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

// The mean colour of a box of a GUI picture (premultiplied, rows from the bottom).
std::array<float, 3> guiMean(const render_test::sImage& shot, const sBox& box)
{
    std::array<float, 3> sum{};
    int n = 0;
    for (int y = int(box.y0); y < int(box.y1); ++y)
        for (int x = int(box.x0); x < int(box.x1); ++x, ++n)
            for (size_t c = 0; c < 3; ++c)
                sum[c] += shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4 + c];
    for (float& v : sum)
        v /= float(std::max(n, 1));
    return sum;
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
    FakeState mState;
    cUserData* mProgress = nullptr;
    std::unique_ptr<cConfig> mConfig;
    std::unique_ptr<cHints> mHints;
    std::unique_ptr<cSocialGaming> mSocial;
};

} // namespace

// Gas burns the engine's fuel rate per second, coasting a quarter of it; the tank stops at 0, the
// pedals stop working, and the run ends only once the car is slower than 1 m/s.
TEST_F(RaceEndTest, StoryRaceEndsWhenTheEmptyTankHasStoppedTheCar)
{
    cStory& race = start(new cStory(&mState));
    cActorVoxelVehicle* car = race.getCar();
    ASSERT_NE(car, nullptr);
    const float rate = car->mFuelRate;
    ASSERT_GT(rate, 0.0f);
    EXPECT_EQ(race.getFuel(), 100.0f);
    frames(60);
    EXPECT_EQ(race.getFuel(), 100.0f) << "nothing burns before the run starts";

    race.go();
    race.holdGas(true);
    frames(60);
    EXPECT_NEAR(race.getFuel(), 100.0f - rate, 1e-3f);
    race.holdGas(false);
    frames(60);
    EXPECT_NEAR(race.getFuel(), 100.0f - rate - 0.25f * rate, 1e-3f);
    EXPECT_EQ(race.getLowFuelLabel(), nullptr);

    // Below a fifth of the tank the warning blinks.
    race.setFuel(19.0f);
    frames(1);
    ASSERT_NE(race.getLowFuelLabel(), nullptr);
    EXPECT_EQ(race.getLowFuelLabel()->getLocalizedText(), "LOW FUEL");

    // The car rolls on; the last drop goes and the tank stays at 0 with the pedals dead.
    car->getCarModel()->getChassis()->setLinearVelocity(btVector3(0.0f, 0.0f, 8.0f));
    race.setFuel(0.001f);
    race.holdGas(true);
    frames(1);
    EXPECT_EQ(race.getFuel(), 0.0f);
    EXPECT_TRUE(race.isOutOfFuel());
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseRacing) << "still rolling";
    race.holdGas(true);
    frames(1);
    EXPECT_EQ(race.gasInput(), -1) << "an empty tank lets go of the pedal";
    EXPECT_EQ(race.getFuel(), 0.0f);

    car->getCarModel()->getChassis()->stop();
    frames(2);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseFinished);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndOutOfFuel);
    ASSERT_NE(race.panel(), nullptr);
    EXPECT_NE(labelWithText(race.panel(), "OUT OF FUEL"), nullptr);
    EXPECT_GT(race.getRunDistance(), 0.0f);
    EXPECT_FLOAT_EQ(mProgress->getTrackBestDistance(1), race.getRunDistance()) << "the first best is stored";

    // A restart fills the tank; the warning goes on the next frame.
    race.restart();
    EXPECT_EQ(race.getFuel(), 100.0f);
    EXPECT_EQ(race.getRunDistance(), 0.0f);
    frames(1);
    EXPECT_EQ(race.getLowFuelLabel(), nullptr);
    EXPECT_EQ(race.panel(), nullptr);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseReady);
}

// A crash shows the banner and earns the chests picked so far at once; the result panel (reason 0)
// comes with the tap that follows.
TEST_F(RaceEndTest, CrashShowsTheBannerThenTheResultsOnTheNextTap)
{
    cStory& race = start(new cStory(&mState));
    race.go();
    frames(2);
    race.getCar()->mDurability = 0;
    frames(1);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseCrashed);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndCrashed);
    ASSERT_NE(race.panel(), nullptr);
    cSprite* banner = spriteOf(race.panel(), "images/crashed.png");
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->getPosition().x, 480.0f);
    EXPECT_FLOAT_EQ(banner->getPosition().y, race.hudTop() - 160.0f);
    EXPECT_EQ(labelWithText(race.panel(), "CRASHED"), nullptr) << "no results before the tap";
    guiFrames(0.5f);
    const render_test::sImage shot = screenshot("banner");
    // The banner's middle (at 480, 480 of the 640-high screen) shows its own picture.
    const std::array<int, 3> drawn = screenMean(shot, 430, 465, 100, 30);
    const std::array<int, 3> source = pictureMiddleMean("images/crashed.png", 100, 30);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(drawn[c], source[c], 6) << c;

    race.tap();
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseFinished);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndCrashed);
    EXPECT_NE(labelWithText(race.panel(), "CRASHED"), nullptr);
    EXPECT_NE(findWidget<cMultiLabel>(
                  race.panel(), [](cMultiLabel* l) { return l->getLocalizedText().rfind("#FFB626HINT:", 0) == 0; }),
              nullptr);
}

// The finish is where the finish gate stands: a gate at 700 makes the track 700 m less the start
// gate's place long, not the track's length less twice the start.
TEST_F(RaceEndTest, TheFinishDistanceIsFromGateToGate)
{
    cStory& race = start(new cStory(&mState));
    const float start = race.getStartPosition().z;
    race.setFinishZ(700.0f);
    race.go();
    moveCarTo(700.5f);
    frames(1);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseFinished);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
    EXPECT_FLOAT_EQ(race.getRunDistance(), 700.0f - start);
    EXPECT_NE(700.0f - start, race.getTrackLength() - 2.0f * start);
    EXPECT_FLOAT_EQ(mProgress->getTrackBestDistance(1), 700.0f - start);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fM", 700.0f - start);
    EXPECT_EQ(race.getDistanceLabel()->getLocalizedText(), text);
    EXPECT_NE(labelWithText(race.panel(), "TRACK FINISHED"), nullptr);
    std::snprintf(text, sizeof(text), "DISTANCE: %.1fm", 700.0f - start);
    EXPECT_NE(labelWithText(race.panel(), text), nullptr);
    // The first run of a track: the in-race badge stays hidden, the panel shows the new best.
    EXPECT_TRUE(race.hadNoEarlierBest());
    ASSERT_NE(race.getNewBestBadge(), nullptr);
    EXPECT_FALSE(race.getNewBestBadge()->getVisible());
    EXPECT_NE(spriteOf(race.panel(), "images/new_best.png"), nullptr);
    // The new best is saved as this track's replay and raced again as the ghost.
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cUserStorage(mUser.path()).load("replay_0_1.rpl", bytes));
    ASSERT_NE(race.getGhost(), nullptr);
    EXPECT_GT(race.getGhost()->getFrameCount(), 0);
}

// Two new chests: the chest panel comes first with the count 2; OPEN shows the first reward, OK a
// question mark for the second, OPEN pays it, OK gives the result panel of the stored reason.
TEST_F(RaceEndTest, ChestRewardsAreRevealedOneByOneAndPaid)
{
    cStory& race = start(new cStory(&mState));
    race.go();
    race.picked() = {0, 1};
    const uint32_t coins = mProgress->getCurrency(eCurrency::Coins);
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(mProgress->mGiftsEarned, 1);
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 0));
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 1));
    cWidget* chestPanel = race.panel()->getChildByTag(14);
    ASSERT_NE(chestPanel, nullptr);
    EXPECT_EQ(race.panel()->getChildByTag(1), nullptr) << "no results yet";
    auto* count = dynamic_cast<cLabel*>(chestPanel->getChildByTag(12));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getLocalizedText(), "2");
    guiFrames(0.5f);
    screenshot("closed");

    const sRewardInfo* first = mData->getReward(0);
    const sRewardInfo* second = mData->getReward(1);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->type, eRewardType::Coins);
    race.press(9); // OPEN
    EXPECT_FALSE(chestPanel->getChildByTag(9)->getVisible());
    EXPECT_TRUE(chestPanel->getChildByTag(15)->getVisible());
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), first->name);
    EXPECT_EQ(count->getLocalizedText(), "2");
    EXPECT_TRUE(count->getVisible());
    guiFrames(1.0f);
    screenshot("first");
    race.press(15); // OK
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), "NEW REWARD");
    EXPECT_EQ(count->getLocalizedText(), "1");
    race.press(9); // OPEN
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), second->name);
    EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + uint32_t(second->amount));
    EXPECT_EQ(race.getRunCoins(), second->amount);
    EXPECT_FALSE(count->getVisible());
    EXPECT_FALSE(chestPanel->getChildByTag(17)->getVisible());
    EXPECT_TRUE(race.pending().empty());

    race.press(15); // OK with nothing left
    EXPECT_EQ(race.panel()->getChildByTag(14), nullptr);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "TRACK FINISHED"), nullptr);
    for (int tag : {7, 8, 10})
        EXPECT_NE(results->getChildByTag(tag), nullptr) << tag;
    guiFrames(2.5f);
    screenshot("results");
}

// Leaving a run from its chest panel, by restart or by quitting, keeps what the chests earned: coin
// rewards are paid, farm gifts stay earned for the farm.
TEST_F(RaceEndTest, RestartOrQuitDuringTheChestPanelKeepsTheRewards)
{
    const uint32_t coins = mProgress->getCurrency(eCurrency::Coins);
    ASSERT_EQ(mData->getReward(1)->type, eRewardType::Coins);
    const int32_t amount = mData->getReward(1)->amount;
    {
        cStory& race = start(new cStory(&mState));
        race.go();
        race.picked() = {0, 1};
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.pending().size(), 2u);
        race.restart();
        EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + uint32_t(amount));
        EXPECT_EQ(mProgress->mGiftsEarned, 1) << "the gifts stay earned";
        EXPECT_TRUE(race.pending().empty());
    }
    // A crash banner earns the chest at once; quitting from it pays. The chest earns the coin
    // reward again here.
    mProgress->mGiftsEarned = 0;
    cStory& race = start(new cStory(&mState));
    race.go();
    race.picked() = {2};
    frames(1);
    race.getCar()->mDurability = 0;
    frames(1);
    ASSERT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseCrashed);
    ASSERT_EQ(race.pending(), std::vector<int32_t>{1});
    mRace.reset();
    EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), coins + 2u * uint32_t(amount));
    EXPECT_EQ(mProgress->mGiftsEarned, 1);
    EXPECT_TRUE(mProgress->isTrackChestCollected(1, 2));
}

// The clock runs only while racing and not paused; stars fall as the medal times pass; a finish
// stores the time, shows it and sends hundredths to the track's leaderboard.
TEST_F(RaceEndTest, ChallengeRaceCountsItsTimeAndLosesStars)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    // The coin counter shows the coins the player holds, as in the story mode; the run has none yet.
    mProgress->addCurrency(eCurrency::Coins, 1234);
    cChallenge& race = start(new cChallenge(&mState));
    EXPECT_NE(labelWithText(race.getHudRoot(), "1234"), nullptr);
    ASSERT_NE(race.getStarPanel(), nullptr);
    auto* limit = dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4));
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->getLocalizedText(), formatRaceTime(track->goldTime));
    frames(30);
    EXPECT_EQ(race.getRaceTime(), 0.0f) << "the clock waits for the first press";
    race.go();
    frames(60);
    EXPECT_NEAR(race.getRaceTime(), 1.0f, 1e-4f);
    EXPECT_EQ(race.getTimerLabel()->getLocalizedText(), formatRaceTime(race.getRaceTime()));
    race.setPaused(true);
    frames(30);
    EXPECT_NEAR(race.getRaceTime(), 1.0f, 1e-4f);
    race.setPaused(false);

    race.setRaceTime(track->goldTime + 0.01f);
    frames(1);
    EXPECT_EQ(race.getShownStars(), 2);
    EXPECT_FALSE(race.getStarPanel()->getChildByTag(3)->getVisible());
    EXPECT_TRUE(race.getStarPanel()->getChildByTag(2)->getVisible());
    EXPECT_EQ(limit->getLocalizedText(), formatRaceTime(track->silverTime));
    race.setRaceTime(track->bronzeTime + 0.01f);
    frames(1);
    EXPECT_EQ(race.getShownStars(), 0);
    EXPECT_EQ(limit->getLocalizedText(), "--:--");
    for (int tag : {1, 2, 3})
        EXPECT_FALSE(race.getStarPanel()->getChildByTag(tag)->getVisible());

    // Slower than bronze: no star, yet the first time is stored and reported. The frame's own step
    // is counted after the world's, so the finish takes the time as it stood.
    race.setRaceTime(83.4564f);
    moveCarTo(race.getFinishPosition().z + 3.0f);
    testing_support::LogCapture log;
    frames(1);
    // One line tells how the run ended and what was stored.
    EXPECT_EQ(log.count("Challenge: track 0 finished in 01:23.456 with 0 of 3 stars, best time 01:23.456 (83.4564 s); "
                        "0 coins in the run, the player holds 1234"),
              1u);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished)
        << race.getRacePhase() << " front " << race.getCarFront() << " finish " << race.getFinishPosition().z
        << " length " << race.getTrackLength();
    ASSERT_NE(race.panel(), nullptr);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "OUT OF TIME"), nullptr);
    EXPECT_NE(labelWithText(results, "01:23.456"), nullptr);
    EXPECT_NE(labelWithText(results, "BEST: 01:23.456"), nullptr);
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), 83.4564f);
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), 8346);
    EXPECT_EQ(spriteOf(results, "images/level_star.png"), nullptr);

    race.restart();
    EXPECT_EQ(race.getRaceTime(), 0.0f);
    EXPECT_EQ(race.getShownStars(), 3);
    for (int tag : {1, 2, 3})
        EXPECT_TRUE(race.getStarPanel()->getChildByTag(tag)->getVisible());
    EXPECT_EQ(dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4))->getLocalizedText(),
              formatRaceTime(track->goldTime));
}

TEST(RaceModes, GhostPaceAndLeaderboards)
{
    struct Case
    {
        float gap, speed;
    };
    const Case cases[] = {{-5.0f, 1.0f}, {19.9f, 1.0f}, {20.0f, 1.0f}, {35.0f, 0.5f}, {47.0f, 0.1f}, {80.0f, 0.1f}};
    for (const Case& c : cases)
        EXPECT_NEAR(cGameDistanceMode::ghostPlaybackSpeed(c.gap), c.speed, 1e-5f) << c.gap;
    EXPECT_EQ(cGameRaceMode::leaderboardOf(0), "grp.pexaro.protrack1");
    EXPECT_EQ(cGameRaceMode::leaderboardOf(9), "grp.pexaro.protrack10");
    EXPECT_EQ(cGameRaceMode::leaderboardOf(10), "NOID");
    EXPECT_EQ(cGameRaceMode::leaderboardOf(-1), "NOID");
}

// A finished track shows the track tutorial once, and only when the farm tutorial is not shown in
// the same panel; the farm tutorial highlights MY FARM with its badge.
TEST_F(RaceEndTest, TutorialsOfTheResultPanelShowOnceInTheirOrder)
{
    mConfig->setInt("OtherTracksTutorialState", 0);
    cStory& race = start(new cStory(&mState));
    ASSERT_EQ(race.countAffordableUpgrades(), 0) << "no coins: no upgrade badge";
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    ASSERT_NE(race.tutorial(), nullptr);
    EXPECT_EQ(race.tutorial()->getParent(), race.getHudRoot());
    EXPECT_NE(findWidget<cMultiLabel>(race.tutorial(),
                                      [](cMultiLabel* l) { return l->getLocalizedText().rfind("GRATS!", 0) == 0; }),
              nullptr);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", 0), 1);

    race.restart();
    EXPECT_EQ(race.tutorial(), nullptr) << "a restart takes it away";
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(race.tutorial(), nullptr) << "shown once";

    // A farm gift with its tutorial still to come: the farm tutorial, and the track one waits.
    mConfig->setInt("OtherTracksTutorialState", 0);
    mConfig->setInt("ChestTutorialFinished", 0);
    race.restart();
    race.go();
    race.picked() = {3};
    mProgress->mGiftsEarned = -1; // the chest earns reward 0, the chickens
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    race.press(9);
    race.press(15);
    ASSERT_NE(race.tutorial(), nullptr);
    EXPECT_NE(findWidget<cMultiLabel>(race.tutorial(),
                                      [](cMultiLabel* l) { return l->getLocalizedText().rfind("YEEAH!", 0) == 0; }),
              nullptr);
    EXPECT_EQ(mConfig->getIntOr("ChestTutorialFinished", 0), 1);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", 0), 0);
    guiFrames(1.0f);
    screenshot("farm");
    // Its lines stand inside the band, which lies below the result panel: MY FARM with its badge
    // and the results stay in sight.
    cMultiLabel* text = findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; });
    cSprite* bubble = spriteOf(race.tutorial(), "images/tutorial/tutorial_text_bg.png");
    ASSERT_TRUE(text && bubble);
    const sBox lines = screenBox(text), band = screenBox(bubble);
    EXPECT_TRUE(lines.y0 >= band.y0 + 4.0f && lines.y1 <= band.y1 - 4.0f) << lines << " in " << band;
    EXPECT_TRUE(lines.x0 >= 0.0f && lines.x1 <= 960.0f) << lines;
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_LE(band.y1, screenBox(results).y0) << band << " below " << screenBox(results);
    auto* farm = race.panel()->findChildByTag(7);
    ASSERT_NE(farm, nullptr);
    for (cWidget* target : {farm, farm->getChildByTag(1)})
        EXPECT_FALSE(screenBox(target).overlaps(band)) << screenBox(target) << " under " << band;
}

// The two screens the game is laid out for: the 3:2 design and the wide 16:9 phone.
const std::pair<int, int> kScreens[] = {{960, 640}, {1136, 640}};

// MY FARM and UPGRADE carry their count badges on their top-right corners, clear of the captions,
// on both screens; closing the upgrade window counts the affordable upgrades again on the badge, or
// takes it away when there are none.
TEST_F(RaceEndTest, ResultBadgesSitOnTheButtonCornersClearOfTheirCaptions)
{
    mProgress->addCurrency(eCurrency::Coins, 999999);
    mProgress->mGiftsEarned = 0; // the chickens wait on the farm
    for (const auto& [width, height] : kScreens)
    {
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* results = race.panel() ? race.panel()->getChildByTag(1) : nullptr;
        ASSERT_NE(results, nullptr);
        const int32_t upgrades = race.countAffordableUpgrades();
        ASSERT_GT(upgrades, 1);
        const struct
        {
            int tag;
            int count;
        } buttons[] = {{7, 1}, {10, upgrades}};
        for (const auto& b : buttons)
        {
            auto* button = dynamic_cast<cButton*>(results->getChildByTag(b.tag));
            ASSERT_NE(button, nullptr) << b.tag;
            cWidget* badge = button->getChildByTag(1);
            ASSERT_NE(badge, nullptr) << b.tag;
            auto* count = dynamic_cast<cLabel*>(badge->getChildByTag(11));
            ASSERT_NE(count, nullptr) << b.tag;
            EXPECT_EQ(count->getLocalizedText(), std::to_string(b.count));
            const sBox plate = screenBox(button), caption = captionBox(button), disc = screenBox(badge);
            EXPECT_FALSE(disc.overlaps(caption)) << button->getLocalizedText() << " " << disc << " " << caption;
            EXPECT_TRUE(disc.overlaps(plate)) << "pinned on the button";
            EXPECT_GT(disc.cx(), plate.cx() + 0.25f * (plate.x1 - plate.x0)) << "at its right end";
            EXPECT_GT(disc.cy(), plate.cy()) << "at its top";
            EXPECT_NEAR(screenBox(count).cx(), disc.cx() + 2.0f, 1.0f);
        }
        guiFrames(2.5f);
        screenshot(std::to_string(width).c_str());
    }

    // Fewer coins: the badge counts what is left; none: the badge goes.
    auto setCoins = [&](int32_t coins) {
        mProgress->addCurrency(eCurrency::Coins, -1000000);
        mProgress->addCurrency(eCurrency::Coins, coins);
    };
    auto& race = static_cast<cStory&>(*mRace);
    int32_t coins = 0;
    for (setCoins(coins); race.countAffordableUpgrades() == 0; setCoins(coins += 25))
        ASSERT_LT(coins, 100000);
    const int32_t fewer = race.countAffordableUpgrades();
    cWidget* upgrade = race.panel()->findChildByTag(10);
    ASSERT_NE(upgrade, nullptr);
    race.onUpgradeWindowClosed(nullptr);
    ASSERT_NE(upgrade->getChildByTag(1), nullptr);
    EXPECT_EQ(dynamic_cast<cLabel*>(upgrade->getChildByTag(1)->getChildByTag(11))->getLocalizedText(),
              std::to_string(fewer));
    setCoins(0);
    race.onUpgradeWindowClosed(nullptr);
    EXPECT_EQ(upgrade->getChildByTag(1), nullptr);
}

// Every reward of the catalog, revealed in the chest panel on both screens: its name, the panel's
// hint and count stay inside the panel's frame (28 units: the wooden rim and the field's border),
// the title across the top rim.
TEST_F(RaceEndTest, ChestPanelTextsStayInsideThePanel)
{
    const int32_t rewards = mData->getRewardCount();
    ASSERT_GT(rewards, 10);
    for (const auto& [width, height] : kScreens)
    {
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        race.go();
        for (int32_t i = 0; i < rewards; ++i)
            race.pending().push_back(i);
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* chestPanel = race.panel() ? race.panel()->getChildByTag(14) : nullptr;
        ASSERT_NE(chestPanel, nullptr);
        const sBox frame = screenBox(chestPanel);
        // The title stands on the top rim, the hint in the field.
        const sBox title = screenBox(labelWithText(chestPanel, "REWARD"));
        EXPECT_TRUE(title.x0 >= frame.x0 + 28.0f && title.x1 <= frame.x1 - 28.0f && title.cy() < frame.y1) << title;
        cLabel* hint = labelWithText(chestPanel, "Open the chest to get your reward!");
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(screenBox(hint).inside(frame, 28.0f)) << screenBox(hint) << " in " << frame;
        auto* name = dynamic_cast<cLabel*>(chestPanel->getChildByTag(16));
        ASSERT_NE(name, nullptr);
        for (int32_t i = 0; i < rewards; ++i)
        {
            race.press(9); // OPEN
            EXPECT_NE(name->getLocalizedText(), "NEW REWARD");
            EXPECT_TRUE(screenBox(name).inside(frame, 28.0f))
                << name->getLocalizedText() << " " << screenBox(name) << " in " << frame;
            EXPECT_TRUE(screenBox(chestPanel->getChildByTag(12)).inside(frame, 28.0f));
            for (int tag : {9, 15})
                EXPECT_TRUE(screenBox(chestPanel->getChildByTag(tag)).inside(frame, 16.0f))
                    << tag << " " << screenBox(chestPanel->getChildByTag(tag)) << " in " << frame;
            if (i == 0)
            {
                guiFrames(1.0f);
                screenshot(std::to_string(width).c_str());
            }
            race.press(15); // OK
        }
        EXPECT_NE(race.panel()->getChildByTag(1), nullptr) << "the results after the last one";
    }
}

// The trophy on the progress bar marks the stored best from the race's first frame, and after a
// restart the best the last run set: x = HUD left + (best + start z) / track length x HUD width - 16
// (Haystack Hills: start gate at 25 m, 1000 m long).
TEST_F(RaceEndTest, TheTrophyMarksTheBestDistanceFromTheFirstFrame)
{
    for (const auto& [width, height] : kScreens)
    {
        mRace.reset();
        useScreen(width, height);
        mUserData = std::make_unique<cUserData>(); // no best yet
        mProgress = mUserData.get();
        mProgress->addTrack(1);
        mProgress->setCurrentTrack(1);
        mProgress->setTrackBestDistance(1, 300.0f);
        cStory& race = start(new cStory(&mState));
        const float left = race.hudLeft(), hudWidth = race.hudRight() - race.hudLeft();
        EXPECT_FLOAT_EQ(hudWidth, float(width));
        cWidget* trophy = race.getTrophyMarker();
        ASSERT_NE(trophy, nullptr);
        EXPECT_TRUE(trophy->getVisible());
        EXPECT_NEAR(trophy->getPosition().x, left + 325.0f / 1000.0f * hudWidth - 16.0f, 1e-3f) << width;
        EXPECT_FLOAT_EQ(trophy->getPosition().y, race.hudTop() - 16.0f);

        // The run passes the best: the trophy goes; it finishes (950 m from gate to gate); a restart
        // shows it again at the new best before any frame runs.
        race.go();
        moveCarTo(400.0f);
        frames(1);
        EXPECT_FALSE(trophy->getVisible());
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        race.restart();
        EXPECT_TRUE(trophy->getVisible());
        EXPECT_NEAR(trophy->getPosition().x, left + 975.0f / 1000.0f * hudWidth - 16.0f, 1e-3f) << width;
    }
}

// The first race of a track has no stored run: the ghost stays empty, without looking for a model
// file or making a node, and nothing is logged about it.
TEST_F(RaceEndTest, AFirstRaceWithoutAReplayLogsNothingAboutTheGhost)
{
    testing_support::LogCapture log;
    cStory& race = start(new cStory(&mState));
    ASSERT_NE(race.getGhost(), nullptr);
    EXPECT_EQ(race.getGhost()->getFrameCount(), 0);
    EXPECT_EQ(race.getGhost()->getModelNode(), nullptr);
    race.go();
    frames(2);
    for (const std::string& line : log.texts())
    {
        EXPECT_EQ(line.find("Missing File"), std::string::npos) << line;
        EXPECT_EQ(line.find("Invalid h3dNode"), std::string::npos) << line;
    }
}

// Every text of a panel (labels and multi-line labels, also inside buttons' badges) across the panel
// with `margin` to its sides, and its middle within the panel's height (titles stand on the top rim).
void expectTextsInside(cWidget* root, const sBox& panel, float margin, const char* where)
{
    for (size_t i = 0; i < root->getChildCount(); ++i)
    {
        cWidget* child = root->getChild(i);
        if (!child->getVisible())
            continue;
        if (dynamic_cast<cLabel*>(child) || dynamic_cast<cMultiLabel*>(child))
        {
            const sBox box = screenBox(child);
            EXPECT_TRUE(box.x0 >= panel.x0 + margin && box.x1 <= panel.x1 - margin && box.cy() > panel.y0 &&
                        box.cy() < panel.y1)
                << where << ": " << box << " in " << panel;
        }
        expectTextsInside(child, panel, margin, where);
    }
}

// The race's screens on both screen sizes, each written as a picture to judge: before the start (with
// the controls help, then the controller help), paused, crashed and its results. Help pictures stay
// on the screen; the pause panel's buttons and title, the crash results' texts and buttons stay on
// their panel.
TEST_F(RaceEndTest, RaceScreensReadOnBothScreens)
{
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        mRace.reset();
        useScreen(width, height);
        cStory& race = start(new cStory(&mState));
        const sBox screen{0.0f, 0.0f, float(width), float(height)};
        frames(1);

        race.showControlsHelp();
        guiFrames(0.3f);
        screenshot((size + ".help").c_str());
        race.showControllerHelp();
        guiFrames(0.3f);
        screenshot((size + ".controller").c_str());
        for (const char* image : {"images/popup_controller.png"})
        {
            cSprite* picture = spriteOf(race.getHudRoot(), image);
            ASSERT_NE(picture, nullptr) << image;
            EXPECT_TRUE(screenBox(picture).inside(screen, 0.0f)) << image << " " << screenBox(picture);
        }
        race.removeHelpPopup();

        race.pause();
        guiFrames(0.3f);
        screenshot((size + ".paused").c_str());
        cSprite* popup = spriteOf(race.panel(), "images/popup_results.png");
        ASSERT_NE(popup, nullptr);
        const sBox pauseFrame = screenBox(popup);
        EXPECT_TRUE(pauseFrame.inside(screen, 0.0f)) << pauseFrame;
        for (int tag : {1, 2, 3})
        {
            cWidget* button = race.panel()->getChildByTag(tag);
            ASSERT_NE(button, nullptr) << tag;
            EXPECT_TRUE(screenBox(button).inside(pauseFrame, 4.0f)) << tag << " " << screenBox(button);
        }
        expectTextsInside(race.panel(), pauseFrame, 28.0f, "paused");
        race.resume();

        race.go();
        frames(2);
        race.getCar()->mDurability = 0;
        frames(1);
        guiFrames(0.5f);
        screenshot((size + ".banner").c_str());
        EXPECT_TRUE(screenBox(spriteOf(race.panel(), "images/crashed.png")).inside(screen, 0.0f));
        race.tap();
        guiFrames(2.5f);
        screenshot((size + ".crashed").c_str());
        cWidget* results = race.panel()->getChildByTag(1);
        ASSERT_NE(results, nullptr);
        const sBox resultFrame = screenBox(results);
        EXPECT_TRUE(resultFrame.inside(screen, 0.0f)) << resultFrame;
        expectTextsInside(results, resultFrame, 28.0f, "results");
        for (int tag : {7, 8, 10})
            EXPECT_TRUE(screenBox(results->getChildByTag(tag)).inside(resultFrame, 4.0f)) << tag;
        // The track's first run (on the first screen) is a new best: "NEW BEST!" stands in its own
        // row under the distance, centred with it, with air between their drawn pixels.
        if (width != kScreens[0].first)
            continue;
        cLabel* distance =
            findWidget<cLabel>(results, [](cLabel* l) { return l->getLocalizedText().rfind("DISTANCE: ", 0) == 0; });
        cSprite* newBest = spriteOf(results, "images/new_best.png");
        ASSERT_TRUE(distance && newBest);
        const sBox text = drawnBox(race, distance, width, height), badge = drawnBox(race, newBest, width, height);
        EXPECT_GE(text.y0 - badge.y1, 2.0f) << "DISTANCE " << text << " over NEW BEST " << badge;
        EXPECT_NEAR(text.cx(), badge.cx(), 3.0f);
    }
}

// The challenge's time limit and clock stand on the 32-unit bar along the HUD's top: the limit from
// HUD left + 95, right of the three stars; the clock centred at HUD right - 100, right of its icon
// (32 units square, centred at HUD right - 212); both inside the screen and within the bar's rows,
// at the start and mid-race (a star gone), on both screens.
TEST_F(RaceEndTest, ChallengeClockAndTimeLimitStandOnTheBar)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        cChallenge& race = startOn<cChallenge>(width, height);
        frames(1);
        Tesk::cDockLayout* hud = race.getHudRoot();
        const float left = race.hudLeft(), right = race.hudRight(), top = race.hudTop();
        const sBox screen{0.0f, 0.0f, float(width), float(height)};
        const sBox bar = screenBox(hud, sGuiVec2(left, top - 32.0f), sGuiVec2(right, top));
        const sBox clock = screenBox(hud, sGuiVec2(right - 228.0f, top - 32.0f), sGuiVec2(right - 196.0f, top));
        auto* limit = dynamic_cast<cLabel*>(race.getStarPanel()->getChildByTag(4));
        ASSERT_NE(limit, nullptr);
        for (const char* moment : {"start", "racing"})
        {
            if (std::string(moment) == "racing")
            {
                race.go();
                race.setRaceTime(0.5f * (track->goldTime + track->silverTime));
                frames(1);
                ASSERT_EQ(race.getShownStars(), 2);
            }
            guiFrames(1.0f);
            screenshot((size + "." + moment).c_str());
            const sBox lastStar = screenBox(race.getStarPanel()->getChildByTag(3));
            const sBox limitInk = drawnBox(race, limit, width, height);
            const sBox clockInk = drawnBox(race, race.getTimerLabel(), width, height);
            for (const auto& [name, ink] : {std::pair{"limit", limitInk}, std::pair{"clock", clockInk}})
            {
                SCOPED_TRACE(size + " " + moment + " " + name);
                ASSERT_LT(ink.x0, ink.x1) << "drawn";
                EXPECT_TRUE(ink.inside(screen, 1.0f)) << ink;
                EXPECT_TRUE(ink.y0 >= bar.y0 && ink.y1 <= bar.y1) << ink << " on the bar " << bar;
                EXPECT_FALSE(ink.overlaps(clock)) << ink << " under the clock icon " << clock;
                // Digits a player reads at a glance: at least 16 pixels high.
                EXPECT_GE(ink.y1 - ink.y0, 16.0f) << ink;
            }
            EXPECT_GT(limitInk.x0, lastStar.x1) << limitInk << " right of the stars " << lastStar;
            EXPECT_NEAR(limitInk.x0, screenBox(hud, sGuiVec2(left + 95.0f, 0.0f), sGuiVec2(left + 95.0f, 0.0f)).x0,
                        6.0f);
            EXPECT_LT(limitInk.x1, clock.x0);
            EXPECT_GT(clockInk.x0, clock.x1) << clockInk << " right of its icon " << clock;
            EXPECT_NEAR(clockInk.cx(),
                        screenBox(hud, sGuiVec2(right - 100.0f, 0.0f), sGuiVec2(right - 100.0f, 0.0f)).x0, 4.0f);
        }
    }
}

// A first finish of a challenge track (two stars) shows the track tutorial over the results on both
// screens: its band lies below the result panel, clear of the stars, the times and the buttons, with
// its text inside it; what the band leaves of the results is the results without the tutorial,
// only darkened by its dimming (0.65 black), so the stars and times can be read.
TEST_F(RaceEndTest, ResultsStayReadableUnderTheTutorial)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    for (const auto& [width, height] : kScreens)
    {
        const std::string size = std::to_string(width);
        mConfig->setInt("OtherTracksTutorialState", 0);
        cChallenge& race = startOn<cChallenge>(width, height);
        race.go();
        race.setRaceTime(track->goldTime + 1.0f);
        moveCarTo(race.getFinishPosition().z + 3.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        ASSERT_NE(race.tutorial(), nullptr);
        cWidget* results = race.panel()->getChildByTag(1);
        ASSERT_NE(results, nullptr);
        guiFrames(2.0f);
        screenshot((size + ".tutorial").c_str());
        const render_test::sImage with = race_test::shootGui(race, width, height);
        race.tutorial()->setVisible(false);
        screenshot((size + ".results").c_str());
        const render_test::sImage without = race_test::shootGui(race, width, height);
        race.tutorial()->setVisible(true);

        cSprite* bandSprite = spriteOf(race.tutorial(), "images/tutorial/tutorial_text_bg.png");
        cMultiLabel* text = findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; });
        ASSERT_TRUE(bandSprite && text);
        const sBox band = screenBox(bandSprite), lines = screenBox(text), panel = screenBox(results);
        EXPECT_TRUE(band.inside(sBox{0.0f, 0.0f, float(width), float(height)}, 0.0f)) << band;
        EXPECT_LE(band.y1, panel.y0) << band << " below the panel " << panel;
        EXPECT_TRUE(lines.y0 >= band.y0 + 4.0f && lines.y1 <= band.y1 - 4.0f && lines.x0 >= 0.0f &&
                    lines.x1 <= float(width))
            << lines << " in " << band;
        // Everything on the panel is clear of the band: titles, times, stars, buttons.
        std::vector<cWidget*> content;
        for (size_t i = 0; i < results->getChildCount(); ++i)
            if (results->getChild(i)->getVisible())
                content.push_back(results->getChild(i));
        ASSERT_GE(content.size(), 11u) << "title, three slots, two stars, time, best, three buttons";
        for (cWidget* widget : content)
            EXPECT_FALSE(screenBox(widget).overlaps(band)) << screenBox(widget) << " under " << band;

        // The stars and both times under the tutorial: the same pixels at 35 % of their colour.
        std::vector<cWidget*> earned;
        for (cWidget* widget : content)
            if (auto* star = dynamic_cast<cSprite*>(widget);
                star && star->getImage() && star->getImage()->getName() == "images/level_star.png")
                earned.push_back(star);
        ASSERT_EQ(earned.size(), 2u);
        earned.push_back(labelWithText(results, formatRaceTime(race.getRaceTime())));
        earned.push_back(labelWithText(results, "BEST: " + formatRaceTime(race.getRaceTime())));
        for (cWidget* widget : earned)
        {
            ASSERT_NE(widget, nullptr);
            const sBox box = screenBox(widget);
            const std::array<float, 3> dimmed = guiMean(with, box), plain = guiMean(without, box);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(dimmed[c], 0.35f * plain[c], 4.0f) << size << " " << box << " channel " << c;
        }
    }
}

namespace
{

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

} // namespace

// A finish cheers at 0.95 and an empty tank sighs at 0.75; a crash plays neither. One sound each,
// whatever the run ended by.
TEST_F(RaceEndTest, RunEndsSoundOnlyForTheFinishAndAnEmptyTank)
{
    ASSERT_NE(cAudioEngine::mSingleton, nullptr);
    cStory& race = start(new cStory(&mState));
    const struct
    {
        const char* how;
        std::function<void()> end;
        int32_t reason;
        int ovations, sighs;
    } cases[] = {
        {"finish", [&] { moveCarTo(race.getFinishPosition().z + 5.0f); }, cGameWorldRUX::kEndFinished, 1, 0},
        {"empty tank",
         [&] {
             race.setFuel(0.0f);
             race.getCar()->getCarModel()->getChassis()->stop();
         },
         cGameWorldRUX::kEndOutOfFuel, 0, 1},
        {"crash", [&] { race.getCar()->mDurability = 0; }, cGameWorldRUX::kEndCrashed, 0, 0},
    };
    for (const auto& c : cases)
    {
        race.restart();
        race.go();
        frames(1);
        const SoundWatch sounds;
        c.end();
        frames(2);
        if (race.getRacePhase() == cGameWorldRUX::kPhaseCrashed)
            race.tap(); // the wreck's results
        EXPECT_EQ(race.getEndReason(), c.reason) << c.how;
        EXPECT_EQ(sounds.count("sounds/ovation.wav", 0.95f), c.ovations) << c.how;
        EXPECT_EQ(sounds.count("sounds/outoffuel.wav", 0.75f), c.sighs) << c.how;
        EXPECT_EQ(sounds.count("sounds/ovation.wav") + sounds.count("sounds/outoffuel.wav"), c.ovations + c.sighs)
            << c.how << ": at no other volume";
    }
}

// Opening a chest's reward in the panel: coins (a coin reward, or a car the player owns, paid at the
// car's price with "%d Coins") ring the till at 0.75 and are credited to the player and the run; a
// farm gift or a car still to be had plays the gift sound at 0.75 and pays nothing. The picture is the
// reward's tile of "images/rewards.png", tile 0 for a paid-out car.
TEST_F(RaceEndTest, OpeningARewardPaysOrLeavesAGiftWithItsSound)
{
    ASSERT_NE(cAudioEngine::mSingleton, nullptr);
    const sRewardInfo* car = mData->getReward(13);
    ASSERT_TRUE(car && car->type == eRewardType::Car);
    const sVehicleInfo* goose = mData->getVehicle(9);
    ASSERT_NE(goose, nullptr);
    ASSERT_EQ(mData->getReward(1)->type, eRewardType::Coins);
    cStory& race = start(new cStory(&mState));
    const struct
    {
        int32_t reward;
        bool owned;
        std::string label;
        int32_t coins;
        float tile;
        const char* sound;
    } cases[] = {
        {0, false, mData->getReward(0)->name, 0, float(mData->getReward(0)->icon), "sounds/gift.wav"},
        {1, false, mData->getReward(1)->name, mData->getReward(1)->amount, float(mData->getReward(1)->icon),
         "sounds/cash.wav"},
        {13, false, car->name, 0, float(car->icon), "sounds/gift.wav"},
        {13, true, std::to_string(goose->price) + " Coins", goose->price, 0.0f, "sounds/cash.wav"},
    };
    for (const auto& c : cases)
    {
        if (c.owned)
            mProgress->addVehicle(9);
        ASSERT_EQ(mProgress->hasVehicle(9), c.owned);
        race.restart();
        race.go();
        race.pending() = {c.reward};
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        cWidget* chestPanel = race.panel() ? race.panel()->getChildByTag(14) : nullptr;
        ASSERT_NE(chestPanel, nullptr) << c.reward;
        const uint32_t held = mProgress->getCurrency(eCurrency::Coins);
        const SoundWatch sounds;
        race.press(9); // OPEN
        EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), c.label) << c.reward;
        auto* picture = dynamic_cast<cAnimSprite*>(chestPanel->getChildByTag(13));
        ASSERT_NE(picture, nullptr) << c.reward;
        EXPECT_EQ(picture->getImage()->getName(), "images/rewards.png");
        EXPECT_EQ(picture->getTileIndexScalar(), c.tile) << c.reward;
        EXPECT_EQ(mProgress->getCurrency(eCurrency::Coins), held + uint32_t(c.coins)) << c.reward;
        EXPECT_EQ(race.getRunCoins(), c.coins) << c.reward;
        EXPECT_EQ(sounds.count(c.sound, 0.75f), 1) << c.reward;
        EXPECT_EQ(sounds.count("sounds/cash.wav") + sounds.count("sounds/gift.wav"), 1) << c.reward;
    }
}

// Each frame that passes medal times drops the stars they held with one "sounds/staroff.wav" at
// 0.85: a copy of each star falls 15 units from its place while fading out over 0.5 s and is then
// removed. A frame passing both the silver and the bronze time drops two stars with one sound; a
// frame passing none plays nothing.
TEST_F(RaceEndTest, EachPassedMedalTimeDropsItsStarsWithOneSound)
{
    ASSERT_NE(cAudioEngine::mSingleton, nullptr);
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    ASSERT_LT(track->goldTime, track->silverTime);
    cChallenge& race = start(new cChallenge(&mState));
    race.go();
    cWidget* stars = race.getStarPanel();
    ASSERT_NE(stars, nullptr);
    const auto fallingCopies = [&] {
        std::vector<cSprite*> copies;
        for (size_t i = 0; i < stars->getChildCount(); ++i)
            if (auto* s = dynamic_cast<cSprite*>(stars->getChild(i));
                s && s->getZ() == 5 && s->getImage()->getName() == "images/level_star.png")
                copies.push_back(s);
        return copies;
    };
    const struct
    {
        float time;
        int32_t shown;
        std::vector<int32_t> dropped; // tags of the stars that fall
    } steps[] = {
        {track->goldTime - 0.5f, 3, {}},        {track->goldTime + 0.01f, 2, {3}}, {track->goldTime + 0.02f, 2, {}},
        {track->bronzeTime + 0.01f, 0, {2, 1}}, {track->bronzeTime + 5.0f, 0, {}},
    };
    for (const auto& step : steps)
    {
        std::vector<sGuiVec2> places;
        for (int32_t tag : step.dropped)
            places.push_back(stars->getChildByTag(tag)->getPosition());
        race.setRaceTime(step.time);
        const SoundWatch sounds;
        frames(1);
        EXPECT_EQ(race.getShownStars(), step.shown) << step.time;
        EXPECT_EQ(sounds.count("sounds/staroff.wav", 0.85f), step.dropped.empty() ? 0 : 1) << step.time;
        EXPECT_EQ(sounds.count("sounds/staroff.wav"), step.dropped.empty() ? 0 : 1) << step.time;
        for (int32_t tag = 1; tag <= 3; ++tag)
            EXPECT_EQ(stars->getChildByTag(tag)->getVisible(), tag <= step.shown) << step.time << " star " << tag;
        const std::vector<cSprite*> copies = fallingCopies();
        ASSERT_EQ(copies.size(), step.dropped.size()) << step.time;
        for (const sGuiVec2& place : places)
            EXPECT_TRUE(std::any_of(copies.begin(), copies.end(),
                                    [&](cSprite* s) { return s->getPosition() == place && s->getScale() == 0.45f; }))
                << step.time << " a copy at " << place.x;
        if (copies.empty())
            continue;
        // Half-way: 7.5 units down and half faded; after 0.5 s gone.
        cSingleton<cGuiManager>::mSingleton->update(0.25f);
        for (size_t i = 0; i < copies.size(); ++i)
        {
            EXPECT_NEAR(copies[i]->getPosition().y, places[i].y - 7.5f, 0.5f) << step.time;
            EXPECT_NEAR(copies[i]->getOpacity(), 0.5f, 0.05f) << step.time;
        }
        guiFrames(0.35f);
        EXPECT_TRUE(fallingCopies().empty()) << step.time;
    }
}

// A crash of a challenge run shows "CRASHED" over three empty slots and stores, reports and saves
// nothing. A finish within the silver time: "COMPLETED" with two stars on the first two slots. A
// slower finish later is no new best: "BEST" shows the stored time, nothing goes to the leaderboard,
// the saved run and its ghost stay, and no NEW BEST badge shows.
TEST_F(RaceEndTest, ChallengeStoresOnlyAFinishThatBeatsTheBest)
{
    const sProTrackInfo* track = mData->getProTrack(0);
    ASSERT_NE(track, nullptr);
    cUserStorage storage(mUser.path());
    std::vector<uint8_t> replay;
    cChallenge& race = start(new cChallenge(&mState));

    race.go();
    frames(30);
    race.getCar()->mDurability = 0;
    frames(1);
    race.tap();
    ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndCrashed);
    cWidget* results = race.panel()->getChildByTag(1);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "CRASHED"), nullptr);
    const auto starsOn = [&](cWidget* panel, const char* image) {
        std::vector<cSprite*> found;
        for (size_t i = 0; i < panel->getChildCount(); ++i)
            if (auto* s = dynamic_cast<cSprite*>(panel->getChild(i)); s && s->getImage()->getName() == image)
                found.push_back(s);
        return found;
    };
    EXPECT_EQ(starsOn(results, "images/level_star_slot.png").size(), 3u);
    EXPECT_TRUE(starsOn(results, "images/level_star.png").empty());
    EXPECT_EQ(mProgress->getProTrackTime(0), -1.0f) << "nothing stored";
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), -1);
    EXPECT_FALSE(storage.load("replay_1_0.rpl", replay)) << "no run saved";

    // A new run crossing the finish with the clock at `seconds`: its result panel.
    const auto finishIn = [&](float seconds) -> cWidget* {
        race.restart();
        race.go();
        frames(30);
        race.setRaceTime(seconds);
        moveCarTo(race.getFinishPosition().z + 3.0f);
        frames(1);
        EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        return race.panel() ? race.panel()->getChildByTag(1) : nullptr;
    };

    // Within the silver time: two stars on the first two slots, stored, reported, saved.
    const float first = track->goldTime + 0.5f;
    results = finishIn(first);
    ASSERT_NE(results, nullptr);
    EXPECT_NE(labelWithText(results, "COMPLETED"), nullptr);
    const sGuiVec2 size = results->getContentSize();
    const std::vector<cSprite*> earned = starsOn(results, "images/level_star.png");
    ASSERT_EQ(earned.size(), 2u);
    for (size_t i = 0; i < earned.size(); ++i)
    {
        EXPECT_EQ(earned[i]->getPosition(), sGuiVec2(size.x / 2.0f - 125.0f + 125.0f * float(i), size.y - 130.0f));
        EXPECT_EQ(earned[i]->getScale(), 2.0f);
        EXPECT_EQ(earned[i]->getZ(), 2);
    }
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), first);
    const int32_t reported = mSocial->getLastScore("grp.pexaro.protrack1");
    EXPECT_EQ(reported, int32_t((std::floor(double(first) * 1000.0 + 0.5) + 5.0) / 10.0));
    ASSERT_TRUE(storage.load("replay_1_0.rpl", replay));
    EXPECT_NE(spriteOf(results, "images/new_best.png"), nullptr);
    const int32_t ghostFrames = race.getGhost()->getFrameCount();
    EXPECT_GT(ghostFrames, 0);

    // Slower: one star, the best stays, nothing reported or saved.
    const float second = track->silverTime + 0.5f;
    ASSERT_LT(second, track->bronzeTime);
    results = finishIn(second);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(starsOn(results, "images/level_star.png").size(), 1u);
    EXPECT_NE(labelWithText(results, formatRaceTime(second)), nullptr);
    EXPECT_NE(labelWithText(results, "BEST: " + formatRaceTime(first)), nullptr);
    EXPECT_EQ(spriteOf(results, "images/new_best.png"), nullptr);
    EXPECT_FLOAT_EQ(mProgress->getProTrackTime(0), first);
    EXPECT_EQ(mSocial->getLastScore("grp.pexaro.protrack1"), reported);
    std::vector<uint8_t> after;
    ASSERT_TRUE(storage.load("replay_1_0.rpl", after));
    EXPECT_EQ(after, replay) << "the best run stays the ghost";
    EXPECT_EQ(race.getGhost()->getFrameCount(), ghostFrames);
}

// A car on its roof is wrecked only when its up axis points below -0.6 in y, it is slower than
// 0.5 m/s and its body touched something in the frame; then the run crashes as any wreck does.
TEST_F(RaceEndTest, ACarOnItsRoofAtRestAgainstSomethingIsWrecked)
{
    cStory& race = start(new cStory(&mState));
    // Turned about x, the only axis the track lets the car turn about: the up axis' y is cos(angle).
    const struct
    {
        float degrees, speed;
        bool touched, wrecked;
    } cases[] = {
        {180.0f, 0.0f, true, true}, {135.0f, 0.0f, true, true},  {125.0f, 0.0f, true, false},
        {180.0f, 0.4f, true, true}, {180.0f, 0.6f, true, false}, {180.0f, 0.0f, false, false},
        {0.0f, 0.0f, true, false},
    };
    for (const auto& c : cases)
    {
        race.restart();
        race.go();
        frames(1);
        cActorVoxelVehicle* car = race.getCar();
        const float z = 200.0f;
        // Set at once, as a physics step would leave it (the pose the check reads included).
        car->getCarModel()->getChassis()->setTransform(
            btTransform(btQuaternion(btVector3(1.0f, 0.0f, 0.0f), c.degrees * SIMD_PI / 180.0f),
                        btVector3(0.0f, race.getGroundHeight(z) + 30.0f, z)));
        car->getCarModel()->getChassis()->stop();
        car->getCarModel()->getChassis()->setLinearVelocity(btVector3(0.0f, 0.0f, c.speed));
        car->mTouched = c.touched;
        // The frame's check on the pose just set (a physics step would move the car first).
        race.checkRaceEnd();
        const std::string what =
            std::to_string(c.degrees) + " deg at " + std::to_string(c.speed) + " m/s" + (c.touched ? ", touching" : "");
        EXPECT_EQ(race.getRacePhase(), c.wrecked ? cGameWorldRUX::kPhaseCrashed : cGameWorldRUX::kPhaseRacing) << what;
        EXPECT_EQ(car->mDurability == 0, c.wrecked) << what;
    }
}

namespace
{

// The game's driver figures, with the emotes asked of them written down.
struct cEmoteWatch : cDriverFigures
{
    std::vector<std::pair<int32_t, float>> emotes;
    IDriverFigures* previous = IDriverFigures::sInstance;
    cEmoteWatch() { IDriverFigures::sInstance = this; }
    ~cEmoteWatch() override { IDriverFigures::sInstance = previous; }
    void showEmote(cActorMesh& figure, int32_t emote, float seconds) override
    {
        emotes.emplace_back(emote, seconds);
        cDriverFigures::showEmote(figure, emote, seconds);
    }
};

} // namespace

// Passing a best the track already had: the NEW BEST badge pops in on the overlay (at the HUD's
// middle, 73 below its top, scale 0.5), turning from -5/6 pi to upright in 0.25 s and fading in over
// 0.325 s, and the driver cheers (emote 4 for 3 s), once in the run. A finished story track counts
// towards its own achievement (key 6 + track) and no other; a crash counts towards none.
TEST_F(RaceEndTest, PassingAnEarlierBestIsCheeredOnce)
{
    cEmoteWatch figures;
    mProgress->setTrackBestDistance(1, 300.0f);
    cStory& race = start(new cStory(&mState));
    ASSERT_FALSE(race.hadNoEarlierBest());
    race.go();
    moveCarTo(320.0f);
    frames(1);
    EXPECT_EQ(race.getNewBestBadge(), nullptr) << "the front is not past 325 m from the start yet";
    moveCarTo(340.0f);
    frames(1);
    cSprite* badge = race.getNewBestBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->getVisible());
    EXPECT_EQ(badge->getImage()->getName(), "images/new_best.png");
    EXPECT_EQ(badge->getPosition(), sGuiVec2(0.5f * (race.hudLeft() + race.hudRight()), race.hudTop() - 73.0f));
    EXPECT_EQ(badge->getScale(), 0.5f);
    EXPECT_EQ(badge->getZ(), 1);
    EXPECT_EQ(badge->getParent(), race.overlay());
    EXPECT_EQ(figures.emotes, (std::vector<std::pair<int32_t, float>>{{4, 3.0f}}));
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    gui->update(0.125f);
    EXPECT_NEAR(badge->getRotation(), -2.618f * 0.5f, 1e-3f);
    EXPECT_NEAR(badge->getOpacity(), 0.125f / 0.325f, 1e-3f);
    gui->update(0.25f);
    EXPECT_NEAR(badge->getRotation(), 0.0f, 1e-4f);
    EXPECT_NEAR(badge->getOpacity(), 1.0f, 1e-4f);
    moveCarTo(400.0f);
    frames(1);
    EXPECT_EQ(race.getNewBestBadge(), badge) << "once a run";
    EXPECT_EQ(figures.emotes.size(), 1u);

    const auto achievement = [&](int32_t key) {
        for (const sAchievement& a : mAchievements->getAchievements())
            if (a.key == key)
                return a;
        return sAchievement(-1, 0, "", false, false);
    };
    race.getCar()->mDurability = 0;
    frames(1);
    race.tap();
    ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndCrashed);
    EXPECT_EQ(achievement(7).state, 0) << "a crash finishes no track";
    race.restart();
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
    EXPECT_EQ(achievement(7).counter, 1);
    EXPECT_NE(achievement(7).state, 0) << "Haystack Hills is story track 1";
    for (int32_t key : {6, 8})
        EXPECT_EQ(achievement(key).state, 0) << key;
}

// RESTART after a run that went far and crashed puts the run back as it was at the start: the car at
// the start gate, the ground and the level's nodes streamed back to the start, the back wall at the
// origin, the clock, fuel, coins and slow motion reset, the pause button and the four pedals shown,
// the panel, tutorial and wreck's paratrooper gone, and one more run counted (statistic value 6).
TEST_F(RaceEndTest, RestartPutsTheRunBackAsItWasAtTheStart)
{
    cStory& race = start(new cStory(&mState));
    const float3 carAtStart = race.getCar()->getChassisPosition();
    const int32_t firstNode = race.getFirstLoadedNode(), lastNode = race.getLastLoadedNode();
    ASSERT_EQ(race.getNextGroundSegment(), 3);
    ASSERT_EQ(race.getFirstGroundSegment(), 0);
    const int32_t runs = mProgress->mStats.counters[5];

    race.go();
    race.holdGas(true);
    for (float z = 60.0f; z < 700.0f; z += 20.0f)
    {
        moveCarTo(z);
        frames(2);
    }
    ASSERT_GT(race.getFirstLoadedNode(), firstNode) << "the nodes moved on with the car";
    ASSERT_GT(race.getFirstGroundSegment(), 0);
    ASSERT_GT(race.getBackWallBody()->getTransform().getOrigin().z(), 100.0f);
    race.setTimeScaleFor(5.0f, 0.25f);
    // Coins for an upgrade: the results come with the upgrade tutorial.
    mConfig->setInt("UpgradeTutorialFinished", 0);
    mProgress->addCurrency(eCurrency::Coins, 999999);
    race.getCar()->mDurability = 0;
    frames(1);
    race.tap();
    ASSERT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseFinished);
    ASSERT_NE(race.tutorial(), nullptr);
    const auto paratroopers = [&] {
        int n = 0;
        for (size_t i = 0; i < race.getActorCount(); ++i)
            n += dynamic_cast<cActorParatrooper*>(race.getActor(i)) != nullptr;
        return n;
    };
    ASSERT_EQ(paratroopers(), 1) << "the driver jumped from the wreck";

    race.restart();
    EXPECT_EQ(mProgress->mStats.counters[5], runs + 1);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseReady);
    EXPECT_EQ(race.getFirstLoadedNode(), firstNode);
    EXPECT_EQ(race.getLastLoadedNode(), lastNode);
    EXPECT_EQ(race.getNextGroundSegment(), 3);
    EXPECT_EQ(race.getFirstGroundSegment(), 0);
    EXPECT_EQ(race.getBackWallBody()->getTransform().getOrigin(), btVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(race.getFuel(), 100.0f);
    EXPECT_EQ(race.getRunCoins(), 0);
    EXPECT_EQ(race.getGlobalTime(), 0.0f);
    EXPECT_EQ(race.getFarthestDistance(), 0.0f);
    EXPECT_EQ(race.getTimeScaleRequest(), 1.0f);
    EXPECT_EQ(race.getTimeScale(), 1.0f);
    EXPECT_EQ(race.gasInput(), -1);
    EXPECT_EQ(race.panel(), nullptr);
    EXPECT_EQ(race.tutorial(), nullptr);
    cWidget* pause = race.getHudRoot()->getChildByTag(0);
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->getVisible());
    for (int32_t tag : {256, 257, 512, 513})
        if (cWidget* pedal = race.getHudRoot()->getChildByTag(tag))
            EXPECT_EQ(pedal->getOpacity(), 1.0f) << tag;
    // The world's next frame has the car standing at the start and the paratrooper gone.
    frames(1);
    EXPECT_EQ(paratroopers(), 0);
    const float3 car = race.getCar()->getChassisPosition();
    EXPECT_NEAR(car.z, carAtStart.z, 0.2f);
    EXPECT_NEAR(car.y, carAtStart.y, 0.2f);
    // The slow motion asked for before the crash has no end left to come: the world runs at full
    // speed through the next run's first seconds.
    race.go();
    frames(30);
    EXPECT_EQ(race.getTimeScaleRequest(), 1.0f);
    EXPECT_EQ(race.getTimeScale(), 1.0f);
}

// With coins for an upgrade and its tutorial not yet done, the results point at UPGRADE ("AWESOME!
// ..."), at every result panel until the upgrade window marks it done, and keep the track tutorial
// back at a finish; a farm tutorial in the same panel goes first and holds the upgrade one back.
TEST_F(RaceEndTest, TheUpgradeTutorialGivesWayOnlyToTheFarmOne)
{
    mProgress->addCurrency(eCurrency::Coins, 999999);
    mConfig->setInt("UpgradeTutorialFinished", 0);
    mConfig->setInt("OtherTracksTutorialState", 0);
    cStory& race = start(new cStory(&mState));
    ASSERT_GT(race.countAffordableUpgrades(), 0);
    const auto tutorialText = [&]() -> std::string {
        cMultiLabel* text =
            race.tutorial() ? findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; }) : nullptr;
        return text ? text->getLocalizedText() : std::string();
    };
    const std::string upgradeText = "AWESOME! YOU HAVE ENOUGH COINS TO UPGRADE YOUR CAR AND MAKE IT MORE POWERFUL! TAP "
                                    "#0078CDUPGRADE#FFFFFF TO GO THERE!";
    for (int run = 0; run < 2; ++run)
    {
        race.restart();
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        EXPECT_EQ(tutorialText(), upgradeText) << run;
        EXPECT_EQ(mConfig->getIntOr("UpgradeTutorialFinished", -1), 0) << "the upgrade window marks it done";
        EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", -1), 0) << "the track tutorial waits";
    }

    // A farm gift with its tutorial to come: the farm one shows, the upgrade one waits.
    mConfig->setInt("ChestTutorialFinished", 0);
    mProgress->mGiftsEarned = 0; // reward 0, the chickens, waits for the farm
    race.restart();
    race.go();
    moveCarTo(race.getFinishPosition().z + 5.0f);
    frames(1);
    EXPECT_EQ(tutorialText().rfind("YEEAH!", 0), 0u) << tutorialText();
    EXPECT_EQ(mConfig->getIntOr("ChestTutorialFinished", -1), 1);
    EXPECT_EQ(mConfig->getIntOr("OtherTracksTutorialState", -1), 0);
}

// The badge and the tutorial go by the price the upgrade window asks: the stock buggy's suspension
// sells at 100 coins at level 0 (the level after it costs 180), so 108 coins show UPGRADE with the
// badge 1 and the upgrade tutorial; 99 coins reach no upgrade and show neither.
TEST_F(RaceEndTest, TheUpgradeBadgeGoesByTheShopsPrice)
{
    mConfig->setInt("UpgradeTutorialFinished", 0);
    for (const int32_t coins : {108, 99})
    {
        SCOPED_TRACE(coins);
        mRace.reset();
        mProgress->addCurrency(eCurrency::Coins, -1000000);
        mProgress->addCurrency(eCurrency::Coins, coins);
        cStory& race = start(new cStory(&mState));
        race.go();
        moveCarTo(race.getFinishPosition().z + 5.0f);
        frames(1);
        ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished);
        ASSERT_EQ(mProgress->getCurrency(eCurrency::Coins), uint32_t(coins)) << "the run paid nothing";
        cWidget* upgrade = race.panel() ? race.panel()->findChildByTag(10) : nullptr;
        ASSERT_NE(upgrade, nullptr);
        cWidget* badge = upgrade->getChildByTag(1);
        cMultiLabel* text =
            race.tutorial() ? findWidget<cMultiLabel>(race.tutorial(), [](cMultiLabel*) { return true; }) : nullptr;
        const bool upgradeTutorial = text && text->getLocalizedText().rfind("AWESOME!", 0) == 0;
        if (coins == 108)
        {
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(dynamic_cast<cLabel*>(badge->getChildByTag(11))->getLocalizedText(), "1");
            EXPECT_TRUE(upgradeTutorial);
        }
        else
        {
            EXPECT_EQ(badge, nullptr);
            EXPECT_FALSE(upgradeTutorial);
        }
    }
}

// The wheels' smoke and dirt by the track's theme; the story compares names exactly, the challenge
// without case; any other name (or another case in the story) gets the desert smoke and white dirt.
TEST(RaceModes, ThemeEffectsFollowTheTable)
{
    const struct
    {
        const char* theme;
        bool ignoreCase;
        const char *smoke, *dirt;
    } cases[] = {
        {"green", false, "particles/smoke.pyro", "particles/dirtbrown.pyro"},
        {"islands", false, "particles/smoke.pyro", "particles/dirtbrown.pyro"},
        {"sahara", false, "particles/smoke_sahara.pyro", "particles/dirtsahara.pyro"},
        {"winter", false, "particles/smokewhite.pyro", "particles/dirtwhite.pyro"},
        {"Winter", false, "particles/smoke_sahara.pyro", "particles/smokewhite.pyro"},
        {"Winter", true, "particles/smokewhite.pyro", "particles/dirtwhite.pyro"},
        {"ISLANDS", true, "particles/smoke.pyro", "particles/dirtbrown.pyro"},
        {"moon", true, "particles/smoke_sahara.pyro", "particles/smokewhite.pyro"},
        {"", false, "particles/smoke_sahara.pyro", "particles/smokewhite.pyro"},
    };
    for (const auto& c : cases)
    {
        const sThemeEffects effects = themeEffects(c.theme, c.ignoreCase);
        EXPECT_STREQ(effects.smoke, c.smoke) << c.theme << " " << c.ignoreCase;
        EXPECT_STREQ(effects.dirt, c.dirt) << c.theme << " " << c.ignoreCase;
    }
}

// The story's ghost paces itself by how far it is ahead of the car along the track: full speed up
// to 20 m ahead (or behind), then slower, half speed at 35 m, a tenth from 47 m on.
TEST_F(RaceEndTest, TheStoryGhostWaitsForAPlayerFarBehind)
{
    cStory& race = start(new cStory(&mState));
    const float carZ = race.getCar()->getChassisPosition().z;
    const struct
    {
        float ahead, speed;
    } cases[] = {{35.0f, 0.5f}, {48.0f, 0.1f}, {60.0f, 0.1f}, {10.0f, 1.0f}, {-10.0f, 1.0f}};
    for (const auto& c : cases)
    {
        // A best run standing still `ahead` metres in front of the car's start.
        cReplay best;
        for (float t : {0.0f, 100.0f})
        {
            sReplayFrame frame;
            frame.position = float3{0.0f, 1.0f, carZ + c.ahead};
            frame.time = t;
            best.addFrame(frame);
        }
        ASSERT_TRUE(best.save("replay_0_1.rpl", 1));
        race.restart();
        race.loadGhost();
        ASSERT_EQ(race.getGhost()->getFrameCount(), 2);
        race.go();
        frames(2);
        EXPECT_NEAR(race.getGhost()->getPose().z - race.getCar()->getChassisPosition().z, c.ahead, 0.5f);
        EXPECT_NEAR(race.getGhost()->mPlaybackSpeed, c.speed, 0.02f) << c.ahead;
    }
}
