#include "engine/gui/cGuiManager.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/cDriverFigures.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/vehicles/cReplay.h"
#include "game/worlds/RaceModeHud.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/worlds/tests/RaceEndFixture.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <stb_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;
using namespace race_end_test;

namespace
{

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

// The game's driver figures, with the emotes asked of them written down; handed to the race's car
// in place of its world's.
struct cEmoteWatch : cDriverFigures
{
    std::vector<std::pair<int32_t, float>> emotes;
    void showEmote(cActorMesh& figure, int32_t emote, float seconds) override
    {
        emotes.emplace_back(emote, seconds);
        cDriverFigures::showEmote(figure, emote, seconds);
    }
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

// Passing a best the track already had: the NEW BEST badge pops in on the overlay (at the HUD's
// middle, 73 below its top, scale 0.5), turning from -5/6 pi to upright in 0.25 s and fading in over
// 0.325 s, and the driver cheers (emote 4 for 3 s), once in the run. A finished story track counts
// towards its own achievement (key 6 + track) and no other; a crash counts towards none.
TEST_F(RaceEndTest, PassingAnEarlierBestIsCheeredOnce)
{
    cEmoteWatch figures;
    mProgress->setTrackBestDistance(1, 300.0f);
    cStory& race = start(new cStory(&mState));
    ASSERT_NE(race.getCar(), nullptr);
    race.getCar()->setDriverFigures(&figures);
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
