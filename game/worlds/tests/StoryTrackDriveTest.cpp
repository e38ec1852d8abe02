#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cGuiResource.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "game/actors/Pickups.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"
#include "game/levels/cNode.h"
#include "game/levels/cLevelLibrary.h"
#include "game/worlds/cHints.h"
#include "game/worlds/tests/RaceDriver.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

struct sTrackCase
{
    int32_t id;
    const char* name; // for the test's name
};

void PrintTo(const sTrackCase& c, std::ostream* out)
{
    *out << c.name;
}

struct NoCallback : cRuxGameCallback
{
    void restartRace() override {}
    void exitToGarage() override {}
    IMenuApplication* getApplication() override { return nullptr; }
};

// Coins on the track, each remembered until it leaves the world: beside the car it was picked up,
// far behind it the stream took it away.
struct sCoinWatch
{
    struct sCoin
    {
        cWeakPtr<cActor> actor;
        int32_t value;
        float z;
    };
    std::vector<sCoin> coins;
    std::vector<const cActor*> known;
    int32_t picked = 0;
    int32_t pickedCount = 0;

    void update(const cGameWorldRUX& race)
    {
        const float carZ = race.getCarFront();
        for (size_t i = 0; i < coins.size();)
        {
            if (!leaving(coins[i].actor.get()))
            {
                ++i;
                continue;
            }
            if (std::fabs(coins[i].z - carZ) < 10.0f)
            {
                picked += coins[i].value;
                ++pickedCount;
            }
            coins.erase(coins.begin() + long(i));
        }
        for (size_t i = 0; i < race.getActorCount(); ++i)
        {
            auto* ignot = dynamic_cast<cActorIgnot*>(race.getActor(i));
            if (ignot == nullptr || ignot->getType() > cActorIgnot::Gold || leaving(ignot) || isKnown(ignot))
                continue;
            const int32_t value = ignot->getType() == cActorIgnot::Bronze   ? 1
                                  : ignot->getType() == cActorIgnot::Silver ? 5
                                                                            : 20;
            coins.push_back({cWeakPtr<cActor>(ignot), value, ignot->getPosition().z});
        }
    }
    // Gone, or taken away at the start of the next frame: a pickup counts in the frame it was touched.
    static bool leaving(const cActor* actor)
    {
        return actor == nullptr || actor->getState() != cActor::eState::InWorld;
    }
    bool isKnown(const cActor* actor) const
    {
        for (const sCoin& c : coins)
            if (c.actor.get() == actor)
                return true;
        return false;
    }
};

// A race mode with the air-time count, to tell which coins a landing paid.
template <class Mode> class cWatchedRace : public Mode
{
public:
    using Mode::Mode;
    cAirtimeTracker::sState airtime() const { return this->mAirtimeTracker.getState(); }
};

// The story race with what the chest checks read of it.
class cStoryRace : public cWatchedRace<cGameDistanceMode>
{
public:
    using cWatchedRace<cGameDistanceMode>::cWatchedRace;
    cWidget* progressBar() const { return mProgressContainer; }
    cWidget* panel() const { return mPanelContainer; }
    const std::vector<int32_t>& picked() const { return mPickedChests; }
    const std::vector<int32_t>& pending() const { return mPendingRewards; }
    void press(int32_t tag)
    {
        cWidget* panel = mPanelContainer ? mPanelContainer->getChildByTag(14) : nullptr;
        cWidget* button = panel ? panel->getChildByTag(tag) : nullptr;
        if (button == nullptr && mPanelContainer != nullptr && mPanelContainer->getChildByTag(1) != nullptr)
            button = mPanelContainer->getChildByTag(1)->getChildByTag(tag);
        ASSERT_NE(button, nullptr) << "button " << tag;
        onButton(button);
    }
};

// The distances of the level's chests along the track, in the order the race counts them.
std::vector<float> chestDistances(const cGameWorldRUX& race)
{
    std::vector<float> found;
    for (const auto& [node, distance] : race.getNodeStream())
    {
        const auto* made = node ? dynamic_cast<const cNodeTemplate_Actor*>(node->getTemplate()) : nullptr;
        if (made && made->getClassName() == "cActorIgnot" &&
            std::atoi(made->getProperty("Type").c_str()) == cActorIgnot::Chest)
            found.push_back(distance);
    }
    return found;
}

// The chest of the given index while it lies in the world, else null.
cActorIgnot* chestInWorld(const cGameWorldRUX& race, int32_t index)
{
    for (size_t i = 0; i < race.getActorCount(); ++i)
        if (auto* chest = dynamic_cast<cActorIgnot*>(race.getActor(i)))
            if (chest->getType() == cActorIgnot::Chest && chest->getChestSlot() == index &&
                chest->getState() == cActor::eState::InWorld)
                return chest;
    return nullptr;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string all;
    for (const std::string& name : names)
        all += " " + name;
    return all;
}

// Buys every upgrade of the player's current car, one level after the other, with exactly the coins
// each costs: the progress the race reads its tuning from, as after a player's purchases.
void buyEveryUpgrade(cUserData& user, const sVehicleInfo& vehicle)
{
    const sTuningGroup* groups[eUpgradeType::Count] = {&vehicle.engine, &vehicle.drivetrain, &vehicle.suspension,
                                                       &vehicle.chassis};
    const int32_t car = user.getCurrentCar();
    for (int32_t type = 0; type < eUpgradeType::Count; ++type)
        for (int32_t level = 1; level < groups[type]->levels; ++level)
        {
            const int32_t price = user.getUpgradePrice(type, level);
            user.addCurrency(eCurrency::Coins, price);
            ASSERT_TRUE(user.spendCurrency(eCurrency::Coins, uint32_t(price)));
            user.setCarUpgradeLevel(car, type, level);
        }
}

} // namespace

using RaceDriverTest = race_test::RaceWorldTest;

// On a flat run-up to a kicker 2 m high whose lip at 80 m drops 2 m within a metre: the first press
// starts the run; the driver holds the gas up the flat (to 50 m: from there, under the race's
// gravity, it may brake for the landing), coasts over the last metres before the lip
// (at least 4 m, more at speed), and the car flies, lands on its wheels and drives on.
TEST_F(RaceDriverTest, TheDriverCoastsToALipAndTheCarLandsOnItsWheels)
{
    std::vector<float> profile(200, 0.0f);
    for (int z = 70; z <= 80; ++z)
        profile[size_t(z)] = 2.0f * float(z - 70) * float(z - 70) / 100.0f;
    race_test::cTestRace& race = startRace(new race_test::cTestRace("", profile));
    cActorVoxelVehicle* car = race.getCar();
    ASSERT_NE(car, nullptr);
    race_test::cScriptedDriver driver(race);
    driver.drive();
    EXPECT_TRUE(driver.gasHeld());
    race.update(1.0f / 60.0f);
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseRacing) << "the gas key started the run";

    bool coastedBeforeLip = false, gasOnRunUp = true, flew = false;
    for (int frame = 0; frame < 60 * 12 && race.getCarFront() < 150.0f; ++frame)
    {
        driver.drive();
        const float front = race.getCarFront();
        const bool grounded = car->getCarModel()->getNumWheelsInContact() > 0;
        if (grounded && front > 30.0f && front < 50.0f)
            gasOnRunUp = gasOnRunUp && driver.gasHeld();
        if (grounded && front > 76.5f && front < 80.0f)
            coastedBeforeLip = coastedBeforeLip || !driver.gasHeld();
        flew = flew || (!grounded && front > 80.0f);
        race.update(1.0f / 60.0f);
    }
    EXPECT_TRUE(gasOnRunUp);
    EXPECT_TRUE(coastedBeforeLip);
    EXPECT_TRUE(flew);
    EXPECT_GE(race.getCarFront(), 150.0f) << "the car drove on after the landing";
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseRacing) << "no crash";
    const btVector3 up = car->getCarModel()->getChassisWorldTransform().getBasis().getColumn(1);
    EXPECT_GT(up.y(), 0.9f) << "on its wheels";
}

// A story race of the build's data on a new player's car, at 960 x 640, for a player who has seen
// the result panel's tutorials.
class StoryRaceTest : public race_test::RaceWorldTest
{
protected:
    void useTrack(int32_t id)
    {
        cSingleton<cRenderRoot>::mSingleton->setScreenSize(960, 640);
        cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
        gui->setScreenSize({960.0f, 640.0f}, nullptr, 160);
        cWidget::setDefaultMaterialFilename("default.gmt");
        cWidget::setDefaultFontFilename("fonts/font_small.fnt");
        mHints = std::make_unique<cHints>();
        mConfig = std::make_unique<cConfig>("config.dat", "a", "b", cUserStorage(mUser.path()));
        // A player who has seen the result panel's tutorials: the end screenshot shows the chest
        // panel of a chest the run found, else the results.
        for (const char* key : {"ChestTutorialFinished", "UpgradeTutorialFinished", "OtherTracksTutorialState"})
            mConfig->setInt(key, 1);
        mTrack = mData->getTrack(id);
        ASSERT_NE(mTrack, nullptr);
        mUserData->addTrack(id);
        mUserData->setCurrentTrack(id);
    }
    // Frames of the race as the game runs them: the race, the renderer's per-frame resource work and
    // the GUI, without drawing.
    void step(float dt = 1.0f / 60.0f)
    {
        mStory->update(dt);
        cSingleton<cRenderRoot>::mSingleton->update();
        cSingleton<cGuiManager>::mSingleton->update(dt);
    }
    void TearDown() override
    {
        cSingleton<cFileManager>::mSingleton->setOpenObserver(nullptr, nullptr);
        mStory.reset();
        mHints.reset();
        race_test::RaceWorldTest::TearDown();
        mConfig.reset();
        cWidget::setDefaultFont(nullptr);
    }

    void useProTrack(int32_t id)
    {
        useTrack(0);
        ASSERT_NE(mData->getProTrack(id), nullptr);
        mUserData->setCurrentProTrack(id);
    }
    // A player who has bought every upgrade of the starting buggy, driving it.
    void useUpgradedBuggy()
    {
        mUserData->addVehicle(0);
        mUserData->setCurrentCar(mUserData->addCar(0, eCarKind::Stock));
        const sVehicleInfo* buggy = mData->getVehicle(0);
        ASSERT_NE(buggy, nullptr);
        buyEveryUpgrade(*mUserData, *buggy);
    }
    template <class Race> void driveToTheFinishGate(Race& race, const std::string& name, bool story);

    static void heard(const char* name, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); }

    NoCallback mCallback;
    std::unique_ptr<cConfig> mConfig;
    std::unique_ptr<cHints> mHints;
    std::unique_ptr<cStoryRace> mStory;
    const sTrackInfo* mTrack = nullptr;
};

// Each story track of the catalog raced by the scripted driver on a new player's car, from the
// start until the run ends (empty tank, finish gate or crash), updating every frame and drawing
// only three screenshots: the start, the first flight and the end.
class StoryTrackDrive : public StoryRaceTest, public ::testing::WithParamInterface<sTrackCase>
{
protected:
    void SetUp() override
    {
        StoryRaceTest::SetUp();
        if (!HasFatalFailure())
            useTrack(GetParam().id);
    }
};

TEST_P(StoryTrackDrive, TheScriptedDriverRacesToTheEndOfTheRun)
{
    mStory = std::make_unique<cStoryRace>(&mCallback);
    cStoryRace& race = *mStory;
    race.start();
    ASSERT_NE(race.getCar(), nullptr);
    const float finishDistance = race.getFinishPosition().z - race.getStartPosition().z;
    ASSERT_GT(finishDistance, 0.0f);
    ASSERT_NEAR(race.getTrackLength(), float(mTrack->length), 1.0f) << "the level is the catalog's track";
    const uint32_t coinsBefore = mUserData->getCurrency(eCurrency::Coins);
    const std::vector<float> chests = chestDistances(race);

    // The first frame, as the game draws the ready race before the first press;
    // from then on the renderer's per-frame resource work and the GUI's update run every frame, as
    // in the game, without drawing.
    cRenderRoot* renderer = cSingleton<cRenderRoot>::mSingleton;
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    race_test::shootRace(race, std::string("StoryTrackDrive.") + GetParam().name + ".start.png");
    renderer->update();
    std::vector<std::string> opened;
    cSingleton<cFileManager>::mSingleton->setOpenObserver(&StoryTrackDrive::heard, &opened);
    race_test::cScriptedDriver driver(race);
    sCoinWatch coins;
    const float dt = 1.0f / 60.0f;
    // Far more than a full tank lasts at full throttle and coasting after it.
    const int maxFrames = 60 * 240;
    int frame = 0;
    float airborne = 0.0f;
    bool flightShot = false;
    const auto began = std::chrono::steady_clock::now();
    for (; frame < maxFrames; ++frame)
    {
        driver.drive();
        step(dt);
        coins.update(race);
        // The first flight, half a second in, as the player sees it.
        airborne = race.getCar()->getCarModel()->getNumWheelsInContact() == 0 ? airborne + dt : 0.0f;
        if (!flightShot && airborne >= 0.5f)
        {
            race_test::shootRace(race, std::string("StoryTrackDrive.") + GetParam().name + ".flight.png");
            flightShot = true;
        }
        const int32_t phase = race.getRacePhase();
        if (phase == cGameWorldRUX::kPhaseFinished || phase == cGameWorldRUX::kPhaseCrashed)
            break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cSingleton<cFileManager>::mSingleton->setOpenObserver(nullptr, nullptr);
    const float speed = race.getCar()->getCarModel()->getChassis()->getLinearVelocity().length();
    std::printf("%s: %d frames (%.1f s simulated) in %.1f s, end reason %d at %.1f m of %.1f, fuel %.1f, speed "
                "%.2f m/s, %d coins (%d pickups, %d coin value)\n",
                mTrack->name.c_str(), frame, float(frame) * dt, seconds, race.getEndReason(), race.getRunDistance(),
                finishDistance, race.getFuel(), speed, race.getRunCoins(), coins.pickedCount, coins.picked);

    // The run ended within the frame budget, and why.
    ASSERT_LT(frame, maxFrames) << "the run never ended";
    const int32_t reason = race.getEndReason();
    EXPECT_NE(reason, cGameWorldRUX::kEndCrashed) << "the careful driver crashed at " << race.getRunDistance() << " m";
    if (reason == cGameWorldRUX::kEndOutOfFuel)
    {
        EXPECT_EQ(race.getFuel(), 0.0f);
        EXPECT_TRUE(race.isOutOfFuel());
        EXPECT_LT(speed, 1.0f) << "an empty tank ends the run only once the car has stopped";
    }
    if (reason == cGameWorldRUX::kEndFinished)
        EXPECT_FLOAT_EQ(race.getRunDistance(), finishDistance);

    // The distance lies on the track and is the farthest point reached. A full tank gives
    // 100 / fuel rate seconds of throttle; at 10 m/s, half the buggy's speed on the flat, that is
    // 250 m at its rate of 4 a second: a track the car cannot pass ends the run short of it.
    const float rate = race.getCar()->mFuelRate;
    ASSERT_GT(rate, 0.0f);
    EXPECT_LE(race.getRunDistance(), finishDistance);
    EXPECT_GE(race.getRunDistance(), std::min(finishDistance, 100.0f / rate * 10.0f));
    EXPECT_GE(race.getRunDistance(), race.getFarthestDistance() - 0.5f);

    // Every coin credited to the player is one the run counted: the pickups it touched (1, 5 or 20
    // each) and the air-time payouts (25 or 50 per count).
    EXPECT_EQ(int64_t(mUserData->getCurrency(eCurrency::Coins)) - int64_t(coinsBefore), int64_t(race.getRunCoins()));
    EXPECT_GE(race.getRunCoins(), coins.picked);
    EXPECT_EQ((race.getRunCoins() - coins.picked) % 25, 0) << coins.picked << " from pickups";

    // Up to three chests a track, the first within a new player's tank. Every chest the car passed
    // lay on its way: the run picked it and its end marked it found (a new player's chests pay
    // their reward at the end, so they add no coins above).
    ASSERT_GE(chests.size(), 1u);
    EXPECT_LE(chests.size(), 3u);
    EXPECT_LT(chests[0] + 1.0f, race.getStartPosition().z + race.getFarthestDistance()) << "the first chest";
    const float reached = race.getStartPosition().z + race.getFarthestDistance();
    for (size_t i = 0; i < chests.size(); ++i)
    {
        if (chests[i] + 1.0f < reached)
            EXPECT_TRUE(mUserData->isTrackChestCollected(GetParam().id, int32_t(i)))
                << "chest " << i << " at " << chests[i] << " m was passed but not picked";
        else
            EXPECT_FALSE(mUserData->isTrackChestCollected(GetParam().id, int32_t(i))) << "chest " << i;
    }

    // Everything the run showed was loaded before it began.
    EXPECT_TRUE(opened.empty()) << "read during the run:" << joined(opened);

    // The end as the player sees it, once the result panel has shown the run's coins (after 1.6 s).
    for (int i = 0; i < 75; ++i)
        gui->update(1.0f / 30.0f);
    race_test::shootRace(race, std::string("StoryTrackDrive.") + GetParam().name + ".png");
}

// The finish drive of a track (story or challenge) by a player who has bought every upgrade of the
// starting buggy, from the first press to the level's end gate. Even the buggy's largest tank (100
// at the full engine's rate of 2 a second: 50 s of gas) lasts about a kilometre, so a story drive
// fills it up again whenever it runs low; a fuel can on the track fills it too. Updated every frame,
// drawn only for the screenshots: the start, the first half-second flight of each third of the
// track, the finish and the result panel. Checked every frame: the nodes and ground segments around
// the car are in the world and those far behind it are gone, the car is not held below 1 m/s for
// long, and every coin the run counts is a pickup touched or an air-time payout. Counted: the hard
// landings, each a landing after which a corner of the chassis' box went more than 5 cm into the
// road (printed with what the landing cost); the track's lips are landable (a band of launch speeds
// comes down soft), so none buries the body 15 cm or more. At the end, the finish by the level's end gate, the coins
// credited, and that nothing was read from disk.
template <class Race> void StoryRaceTest::driveToTheFinishGate(Race& race, const std::string& name, bool story)
{
    const uint32_t coinsHeld = mUserData->getCurrency(eCurrency::Coins);
    race.start();
    ASSERT_NE(race.getCar(), nullptr);
    const std::string shot = (story ? "StoryTrackFinish." : "ChallengeTrackFinish.") + name;

    // The finish line is the level's own end gate, which the tracks stand 25 m before their end.
    const auto& stream = race.getNodeStream();
    const cNode* endGate = nullptr;
    const cNode* startGate = nullptr;
    for (const auto& entry : stream)
        if (const auto* actor = dynamic_cast<const cNodeTemplate_Actor*>(entry.first->getTemplate()))
        {
            if (actor->getClassName() == "cActorEndGate")
                endGate = entry.first;
            if (actor->getClassName() == "cActorStartGate")
                startGate = entry.first;
        }
    // The story tracks place their gates; a challenge track without them races from 25 m to 25 m
    // before its end all the same.
    if (story)
    {
        ASSERT_NE(endGate, nullptr);
        ASSERT_NE(startGate, nullptr);
    }
    if (endGate != nullptr)
    {
        EXPECT_EQ(race.getFinishPosition().z, endGate->getPosition().z);
        EXPECT_EQ(race.getFinishPosition().y, endGate->getPosition().y);
    }
    if (startGate != nullptr)
        EXPECT_EQ(race.getStartPosition().z, startGate->getPosition().z);
    EXPECT_EQ(race.getFinishPosition().z, race.getTrackLength() - 25.0f);
    const float finishDistance = race.getFinishPosition().z - race.getStartPosition().z;

    cRenderRoot* renderer = cSingleton<cRenderRoot>::mSingleton;
    cGuiManager* gui = cSingleton<cGuiManager>::mSingleton;
    race_test::shootRace(race, shot + ".start.png");
    renderer->update();
    std::vector<std::string> opened;
    cSingleton<cFileManager>::mSingleton->setOpenObserver(&StoryRaceTest::heard, &opened);

    // What streamed in: the nodes made as they came within reach, the ground segments ever shown.
    const cLevelComponent_Heightmap* ground = race.getHeightmap();
    ASSERT_NE(ground, nullptr);
    std::vector<bool> nodeMade(stream.size(), false), segmentShown(ground->getSegmentCount(), false);
    int32_t lastLoaded = -1;
    auto watchStream = [&]() {
        for (int32_t i = lastLoaded + 1; i <= race.getLastLoadedNode(); ++i)
            nodeMade[size_t(i)] = created(stream[size_t(i)].first);
        lastLoaded = race.getLastLoadedNode();
        for (size_t i = 0; i < ground->getSegmentCount(); ++i)
            segmentShown[i] = segmentShown[i] || ground->getSegment(i).node != nullptr;
    };
    watchStream();
    std::string streamFault, coinFault;
    auto note = [](std::string& fault, float z, const std::string& what) {
        if (fault.empty())
            fault = "at " + std::to_string(z) + " m: " + what;
    };

    race_test::cScriptedDriver driver(race);
    sCoinWatch coins;
    coins.update(race);
    const float dt = 1.0f / 60.0f;
    const int maxFrames = 60 * 600;
    int frame = 0, refills = 0, shotThirds = 0;
    float airborne = 0.0f, still = 0.0f, longestStill = 0.0f, stillAt = 0.0f;
    int32_t airtimePaid = 0, airtimeCounts = 0;
    bool finishShot = false;
    // Where the car took its hits, to tell a hard landing from a wall.
    std::string hits;
    int32_t durability = race.getCar()->mDurability;
    // Hard landings: after each landing (a flight of a quarter second or more) the chassis' lowest
    // corner against the road for half a second, and the durability it cost. A body that only
    // touches sinks a few centimetres into the road while the solver pushes it out; one that goes
    // in deeper came down hard.
    constexpr float kIntoTheRoad = 0.05f;
    constexpr float kBuried = 0.15f;
    float deepestLanding = -1e9f;
    int hardLandings = 0;
    float lowestCorner = 1e9f, lowestCornerAt = 0.0f, sinceLanding = 1e9f, landingLowest = 1e9f;
    int32_t landingCost = 0;
    std::string landings;
    const auto began = std::chrono::steady_clock::now();
    for (; frame < maxFrames; ++frame)
    {
        if (story && race.getFuel() < 1.0f)
        {
            race.setFuel(100.0f);
            ++refills;
        }
        driver.drive();
        const int32_t coinsBefore = race.getRunCoins();
        const int32_t pickedBefore = coins.picked;
        const int32_t countBefore = race.airtime().count;
        race.update(dt);
        renderer->update();
        gui->update(dt);
        coins.update(race);
        watchStream();

        const int32_t phase = race.getRacePhase();
        const BulletVehicle* model = race.getCar()->getCarModel();
        const btVector3 chassis = model->getChassisWorldTransform().getOrigin();
        const float zc = float(chassis.z());
        // (The press that starts the run sets the car's durability from its upgrades.)
        const int32_t cost = frame > 0 ? durability - race.getCar()->mDurability : 0;
        if (cost > 0)
        {
            char line[128];
            std::snprintf(line, sizeof line, " %.0f m: -%d (%.1f m/s, pitch %.0f deg, %s)", zc, int(cost),
                          double(model->getLinearVelocity().length()),
                          double(race_test::cScriptedDriver::pitch(*model) * 57.3f),
                          airborne > 0.0f ? "landing" : "driving");
            hits += line;
        }
        durability = race.getCar()->mDurability;
        const bool grounded = model->getNumWheelsInContact() > 0;
        if (phase == cGameWorldRUX::kPhaseRacing)
        {
            // A jump's count is paid where the car lands: 25 coins a count, 50 when square.
            int32_t paid = race.getRunCoins() - coinsBefore - (coins.picked - pickedBefore);
            if (countBefore > 0 && race.airtime().count == 0)
            {
                if (paid != 25 * countBefore && paid != 50 * countBefore)
                    note(coinFault, zc, std::to_string(paid) + " paid for " + std::to_string(countBefore) + " counts");
                airtimePaid += paid;
                airtimeCounts += countBefore;
                paid = 0;
            }
            if (paid != 0)
                note(coinFault, zc, std::to_string(paid) + " coins from neither a pickup nor a landing");

            const float corner = race_test::lowestChassisCorner(race);
            if (corner < lowestCorner)
            {
                lowestCorner = corner;
                lowestCornerAt = zc;
            }
            if (grounded && airborne >= 0.25f)
            {
                sinceLanding = 0.0f;
                landingLowest = 1e9f;
                landingCost = 0;
            }
            if (sinceLanding < 0.5f)
            {
                landingLowest = std::min(landingLowest, corner);
                landingCost += std::max(0, cost);
                sinceLanding += dt;
                if (sinceLanding >= 0.5f)
                    deepestLanding = std::max(deepestLanding, -landingLowest);
                if (sinceLanding >= 0.5f && landingLowest < -kIntoTheRoad)
                {
                    ++hardLandings;
                    char line[128];
                    std::snprintf(line, sizeof line, " %.0f m (chassis %.2f m into the road, -%d)", zc,
                                  double(std::max(0.0f, -landingLowest)), int(landingCost));
                    landings += line;
                }
            }
            still = model->getLinearVelocity().length() < 1.0f ? still + dt : 0.0f;
            if (still > longestStill)
            {
                longestStill = still;
                stillAt = zc;
            }
        }
        // Where the camera looks every node is made and the ground shown; well behind the car they are
        // gone (they go 75 m and 100 m behind it, one node and one segment a frame, hence the margins).
        for (size_t i = 0; i < stream.size(); ++i)
        {
            const float z = stream[i].second;
            const bool loaded = int32_t(i) >= race.getFirstLoadedNode() && int32_t(i) <= race.getLastLoadedNode();
            if (!loaded && z > zc - 30.0f && z < zc + 40.0f)
                note(streamFault, zc, "node " + std::to_string(i) + " at " + std::to_string(z) + " m not loaded");
            if (loaded && z < zc - 95.0f)
                note(streamFault, zc, "node " + std::to_string(i) + " at " + std::to_string(z) + " m still loaded");
        }
        for (size_t i = 0; i < ground->getSegmentCount(); ++i)
        {
            const float start = ground->getSegment(i).start;
            const float end = i + 1 < ground->getSegmentCount() ? ground->getSegment(i + 1).start : 1e9f;
            const bool shown = ground->getSegment(i).node != nullptr;
            if (!shown && end > zc - 30.0f && start < zc + 40.0f)
                note(streamFault, zc,
                     "ground segment " + std::to_string(i) + " from " + std::to_string(start) + " m hidden");
            if (shown && end < zc - 120.0f)
                note(streamFault, zc, "ground segment " + std::to_string(i) + " still shown");
        }

        // A flight in each third of the track, half a second in, as the player sees it.
        airborne = grounded ? 0.0f : airborne + dt;
        const int third = std::clamp(int(3.0f * race.getCarDistance() / finishDistance), 0, 2);
        if (airborne >= 0.5f && (shotThirds & (1 << third)) == 0 && phase == cGameWorldRUX::kPhaseRacing)
        {
            race_test::shootRace(race, shot + ".flight" + std::to_string(third + 1) + ".png");
            shotThirds |= 1 << third;
        }
        // The car at the gate, the frame before the result panel comes up.
        if (!finishShot && phase == cGameWorldRUX::kPhaseRacing &&
            race.getCarFront() > race.getFinishPosition().z - 1.0f)
        {
            race_test::shootRace(race, shot + ".finish.png");
            finishShot = true;
        }
        if (phase == cGameWorldRUX::kPhaseCrashed)
            race_test::shootRace(race, shot + ".crash.png");
        if (phase == cGameWorldRUX::kPhaseFinished || phase == cGameWorldRUX::kPhaseCrashed)
            break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cSingleton<cFileManager>::mSingleton->setOpenObserver(nullptr, nullptr);
    std::printf("%s: %d frames (%.1f s simulated) in %.1f s, end reason %d at %.1f m of %.1f, %d refills, "
                "%d coins (%d pickups worth %d, %d air-time counts paid %d), lowest chassis corner %.2f m above the "
                "road at %.0f m, %d hard landings:%s (deepest %.2f m), longest below 1 m/s %.2f s at %.0f m, flights "
                "shot in thirds "
                "0x%x; hits:%s\n",
                name.c_str(), frame, float(frame) * dt, seconds, race.getEndReason(), race.getCarDistance(),
                finishDistance, refills, race.getRunCoins(), coins.pickedCount, coins.picked, airtimeCounts,
                airtimePaid, lowestCorner, lowestCornerAt, hardLandings, landings.c_str(), deepestLanding, longestStill,
                stillAt, shotThirds, hits.c_str());

    // The run ended by the finish.
    ASSERT_LT(frame, maxFrames) << "the run never ended";
    ASSERT_EQ(race.getEndReason(), cGameWorldRUX::kEndFinished)
        << "ended at " << race.getCarDistance() << " m (0 crash, 1 empty tank)";
    // Hard landings are counted above; none may bury the body: before the tracks' lips were
    // reshaped, the chassis' centre came within 0.09-0.32 m of the road, the box 0.2 m and more into it.
    EXPECT_LT(deepestLanding, kBuried) << hardLandings << " hard landings:" << landings;

    // The car drove over the ground and on: every node up to the finish made, every segment shown.
    EXPECT_LT(longestStill, 3.0f) << "held below 1 m/s at " << stillAt << " m";
    EXPECT_EQ(streamFault, "");
    for (size_t i = 0; i < stream.size(); ++i)
        if (stream[i].second < race.getFinishPosition().z)
            EXPECT_TRUE(nodeMade[i]) << "node " << i << " at " << stream[i].second << " m";
    for (size_t i = 0; i < segmentShown.size(); ++i)
        if (ground->getSegment(i).start < race.getFinishPosition().z)
            EXPECT_TRUE(segmentShown[i]) << "ground segment " << i << " from " << ground->getSegment(i).start << " m";

    // Every coin credited is one the run counted, and each is a pickup or a landing's pay.
    EXPECT_EQ(coinFault, "");
    EXPECT_EQ(int64_t(mUserData->getCurrency(eCurrency::Coins)) - int64_t(coinsHeld), int64_t(race.getRunCoins()));
    EXPECT_EQ(race.getRunCoins(), coins.picked + airtimePaid);

    EXPECT_TRUE(opened.empty()) << "read during the run:" << joined(opened);

    for (int i = 0; i < 75; ++i)
        gui->update(1.0f / 30.0f);
    race_test::shootRace(race, shot + ".png");
}

// Each story track driven to its finish gate by the fully upgraded buggy; the distance is the
// gates' distance and every chest lay on the way.
TEST_P(StoryTrackDrive, AnUpgradedCarDrivesToTheFinishGate)
{
    ASSERT_NO_FATAL_FAILURE(useUpgradedBuggy());
    mStory = std::make_unique<cStoryRace>(&mCallback);
    cStoryRace& race = *mStory;
    ASSERT_NO_FATAL_FAILURE(driveToTheFinishGate(race, GetParam().name, true));
    EXPECT_FLOAT_EQ(race.getCar()->mFuelRate, mData->getVehicle(0)->engine.fuel.end) << "the engine at its last level";
    EXPECT_FLOAT_EQ(race.getRunDistance(), race.getFinishPosition().z - race.getStartPosition().z);
    const std::vector<float> chests = chestDistances(race);
    for (size_t i = 0; i < chests.size(); ++i)
        EXPECT_TRUE(mUserData->isTrackChestCollected(GetParam().id, int32_t(i)))
            << "chest " << i << " at " << chests[i];
}

INSTANTIATE_TEST_SUITE_P(EveryStoryTrack, StoryTrackDrive,
                         ::testing::Values(sTrackCase{0, "MeadowDash"}, sTrackCase{1, "HaystackHills"},
                                           sTrackCase{2, "PuddleJump"}, sTrackCase{3, "OrchardRun"},
                                           sTrackCase{4, "DustyDunes"}, sTrackCase{5, "CactusCanyon"},
                                           sTrackCase{6, "CamelHumps"}, sTrackCase{7, "MirageMesa"},
                                           sTrackCase{8, "FrostyFields"}, sTrackCase{9, "SnowdriftRidge"},
                                           sTrackCase{10, "IciclePass"}, sTrackCase{11, "YetiPeak"}),
                         [](const ::testing::TestParamInfo<sTrackCase>& info) { return std::string(info.param.name); });

// Each challenge track of the catalog driven to its finish gate by the fully upgraded buggy (the
// clock has no say in it).
class ChallengeTrackDrive : public StoryRaceTest, public ::testing::WithParamInterface<sTrackCase>
{
protected:
    void SetUp() override
    {
        StoryRaceTest::SetUp();
        if (!HasFatalFailure())
            useProTrack(GetParam().id);
    }
    void TearDown() override
    {
        mChallenge.reset();
        StoryRaceTest::TearDown();
    }
    std::unique_ptr<cWatchedRace<cGameRaceMode>> mChallenge;
};

TEST_P(ChallengeTrackDrive, AnUpgradedCarDrivesToTheFinishGate)
{
    ASSERT_NO_FATAL_FAILURE(useUpgradedBuggy());
    mChallenge = std::make_unique<cWatchedRace<cGameRaceMode>>(&mCallback);
    ASSERT_NO_FATAL_FAILURE(driveToTheFinishGate(*mChallenge, GetParam().name, false));
    std::printf("%s: finished in %.2f s (gold %.0f s)\n", GetParam().name, mChallenge->getRaceTime(),
                mData->getProTrack(GetParam().id)->goldTime);
}

INSTANTIATE_TEST_SUITE_P(EveryChallengeTrack, ChallengeTrackDrive,
                         ::testing::Values(sTrackCase{0, "TractorTrial"}, sTrackCase{1, "FenceHopper"},
                                           sTrackCase{2, "BarnyardBlitz"}, sTrackCase{3, "SandstormSprint"},
                                           sTrackCase{4, "OasisOverdrive"}, sTrackCase{5, "ScorpionScramble"},
                                           sTrackCase{6, "SleighSlalom"}, sTrackCase{7, "AvalancheAlley"}),
                         [](const ::testing::TestParamInfo<sTrackCase>& info) { return std::string(info.param.name); });

// Meadow Dash's first chest, driven to by the scripted driver on a new player's car. The first run
// touches it: its marker leaves the progress bar and the run keeps it for the end, paying nothing
// yet; when the tank is empty the chest is found for good and its reward, the player's next one
// (here reward 1, a sack of 500 coins), waits in the chest panel, which pays it on OPEN. A second run
// shows the chest as cash, on the track and on the bar, and touching it pays 15 x 0 + 25 x 0 + 25 =
// 25 coins at once. Screenshots: the chest ahead of the car with its marker, the chest panel with
// the reward, the cash ahead on the second run.
TEST_F(StoryRaceTest, AScriptedDriveFindsTheFirstChestOfMeadowDash)
{
    useTrack(0);
    ASSERT_FALSE(HasFatalFailure());
    // Reward 0 was earned before: this chest earns reward 1, a sack of coins.
    mUserData->mGiftsEarned = 0;
    mStory = std::make_unique<cStoryRace>(&mCallback);
    cStoryRace& race = *mStory;
    race.start();
    ASSERT_NE(race.getCar(), nullptr);
    const std::vector<float> chests = chestDistances(race);
    ASSERT_FALSE(chests.empty());
    const float chestZ = chests[0];
    auto marker = [&]() { return dynamic_cast<cSprite*>(race.progressBar()->getChildByTag(100)); };
    auto markerPicture = [&]() {
        cSprite* sprite = marker();
        return sprite && sprite->getImage() ? sprite->getImage()->getName() : std::string();
    };
    EXPECT_EQ(markerPicture(), "images/minimap_chest.png");

    // The pixels the chest's model covers in the race's picture: the shot against one without it.
    auto chestPixels = [&](const cActorIgnot& chest, const render_test::sImage& shot, float& sx, float& sy) {
        const H3DNodeId node = chest.getModelNode() ? chest.getModelNode()->getNode() : 0;
        EXPECT_NE(node, 0);
        const int flags = h3dGetNodeFlags(node);
        h3dSetNodeFlags(node, 15, true); // not drawn, no shadow
        const render_test::sImage without = race_test::shootRace(race, "");
        h3dSetNodeFlags(node, flags, true);
        int covered = 0;
        float x = 0.0f, y = 0.0f;
        for (int py = 0; py < shot.height; ++py)
            for (int px = 0; px < shot.width; ++px)
            {
                const size_t i = (size_t(py) * size_t(shot.width) + size_t(px)) * 4;
                if (std::equal(&shot.pixels[i], &shot.pixels[i] + 3, &without.pixels[i]))
                    continue;
                ++covered;
                x += float(px);
                y += float(py);
            }
        sx = covered ? x / float(covered) / float(shot.width) : -1.0f;
        sy = covered ? y / float(covered) / float(shot.height) : -1.0f;
        return covered;
    };

    // Drives until the chest leaves the world or the run ends, shooting the chest 8 m ahead (at
    // least minPixels of it on screen, around the camera's projection of its place); keeps the
    // player's coins of the frame before the last.
    race_test::cScriptedDriver driver(race);
    uint32_t coinsBeforeTouch = 0;
    auto driveToChest = [&](const std::string& shot, int minPixels) {
        bool shotTaken = false;
        for (int i = 0; i < 60 * 120 && race.getRacePhase() != cGameWorldRUX::kPhaseFinished; ++i)
        {
            const cActorIgnot* chest = chestInWorld(race, 0);
            if (chest == nullptr && race.getCarFront() > chestZ - 20.0f)
                break;
            // On the ground: a car in the air over a crest sees the chest behind the ground ahead.
            if (!shotTaken && chest != nullptr && race.getCarFront() > chestZ - 8.0f &&
                race.getCar()->getCarModel()->getNumWheelsInContact() > 0)
            {
                const render_test::sImage image = race_test::shootRace(race, shot);
                float cx = 0.0f, cy = 0.0f, px = 0.0f, py = 0.0f;
                const int covered = chestPixels(*chest, image, cx, cy);
                EXPECT_TRUE(race.getCamera()->worldToScreen(chest->getPosition(), px, py));
                std::printf("%s: %d pixels around (%.3f, %.3f), its place at (%.3f, %.3f)\n", shot.c_str(), covered, cx,
                            cy, px, py);
                EXPECT_GE(covered, minPixels) << shot;
                EXPECT_NEAR(cx, px, 0.05f) << shot;
                EXPECT_NEAR(cy, py, 0.05f) << shot;
                shotTaken = true;
            }
            coinsBeforeTouch = mUserData->getCurrency(eCurrency::Coins);
            driver.drive();
            step();
        }
        EXPECT_TRUE(shotTaken) << shot;
        return chestInWorld(race, 0) == nullptr;
    };

    // First run: the chest is new.
    const uint32_t coinsBefore = mUserData->getCurrency(eCurrency::Coins);
    {
        const cActorIgnot* chest = chestInWorld(race, 0);
        ASSERT_NE(chest, nullptr) << "within the first 200 m";
        EXPECT_EQ(chest->getRenderModelFilename(), "models/Resources/chest.h3d");
    }
    EXPECT_TRUE(driveToChest("StoryChest.ahead.png", 600)) << "the car never touched the chest";
    EXPECT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseRacing);
    EXPECT_NEAR(race.getCarFront(), chestZ, 3.0f) << "picked where it lies";
    EXPECT_EQ(race.picked(), std::vector<int32_t>{0});
    EXPECT_EQ(marker(), nullptr);
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), coinsBefore + uint32_t(race.getRunCoins()))
        << "a new chest pays nothing before the end";
    EXPECT_FALSE(mUserData->isTrackChestCollected(0, 0));

    // On to the end of the tank.
    for (int i = 0; i < 60 * 240 && race.getRacePhase() == cGameWorldRUX::kPhaseRacing; ++i)
    {
        driver.drive();
        step();
    }
    ASSERT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseFinished);
    EXPECT_EQ(race.getEndReason(), cGameWorldRUX::kEndOutOfFuel);
    EXPECT_TRUE(mUserData->isTrackChestCollected(0, 0));
    EXPECT_EQ(mUserData->mGiftsEarned, 1);
    EXPECT_EQ(race.pending(), std::vector<int32_t>{1});
    const sRewardInfo* reward = mData->getReward(1);
    ASSERT_NE(reward, nullptr);
    ASSERT_EQ(reward->type, eRewardType::Coins);
    cWidget* chestPanel = race.panel() ? race.panel()->getChildByTag(14) : nullptr;
    ASSERT_NE(chestPanel, nullptr) << "the chest panel comes before the results";
    const uint32_t coinsAtEnd = mUserData->getCurrency(eCurrency::Coins);
    const int32_t runCoinsAtEnd = race.getRunCoins();
    race.press(9); // OPEN
    EXPECT_EQ(dynamic_cast<cLabel*>(chestPanel->getChildByTag(16))->getLocalizedText(), reward->name);
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), coinsAtEnd + uint32_t(reward->amount));
    EXPECT_EQ(race.getRunCoins(), runCoinsAtEnd + reward->amount);
    for (int i = 0; i < 30; ++i)
        cSingleton<cGuiManager>::mSingleton->update(1.0f / 30.0f);
    race_test::shootRace(race, "StoryChest.panel.png");
    race.press(15); // OK: the results
    ASSERT_NE(race.panel()->getChildByTag(1), nullptr);

    // Second run: RESTART on the result panel.
    race.press(8);
    step();
    ASSERT_EQ(race.getRacePhase(), cGameWorldRUX::kPhaseReady);
    EXPECT_EQ(markerPicture(), "images/minimap_cash.png");
    {
        const cActorIgnot* cash = chestInWorld(race, 0);
        ASSERT_NE(cash, nullptr);
        EXPECT_EQ(cash->getRenderModelFilename(), "models/Resources/cash.h3d");
    }
    EXPECT_TRUE(driveToChest("StoryChest.cash.png", 300)) << "the car never touched the cash";
    EXPECT_NEAR(race.getCarFront(), chestZ, 3.0f);
    EXPECT_EQ(mUserData->getCurrency(eCurrency::Coins), coinsBeforeTouch + 25u) << "cash at once";
    EXPECT_TRUE(race.picked().empty());
    EXPECT_EQ(marker(), nullptr);
}
