#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderNode.h"
#include "engine/root/cActorParticle.h"
#include "game/actors/Hazards.h"
#include "game/actors/Pickups.h"
#include "game/actors/ReactiveBridges.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/tests/ActorTestSupport.h"
#include "game/data/cAchievementManager.h"
#include "game/worlds/cAirtimeWidget.h"
#include "game/worlds/tests/RaceTestSupport.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using Tesk::cActor;
using Tesk::float3;

namespace
{

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDegree = 3.14159265f / 180.0f;

// The race world with the state the contact rules read and write opened up for the tests.
class cContactRace : public race_test::cTestRace
{
public:
    using cGameWorldRUX::collectPickup;
    using cGameWorldRUX::mAirtimeBadge;
    using cGameWorldRUX::mAirtimeTracker;
    using cGameWorldRUX::mBrakeInput;
    using cGameWorldRUX::mGasInput;
    using cGameWorldRUX::mMineExplosion;
    using cGameWorldRUX::mParatrooper;
    using cGameWorldRUX::mPickedChests;
    using cGameWorldRUX::mPlaneConstraint;
    using cGameWorldRUX::mShakeAmplitude;
    using cGameWorldRUX::mShakeDecay;
    using cTestRace::cTestRace;
};

// A flat track of 256 m, or one rising at a constant slope (degrees), in samples 4 m apart.
std::vector<float> profile(float slopeDegrees = 0.0f)
{
    std::vector<float> heights(64);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = std::tan(slopeDegrees * kDegree) * 4.0f * float(i);
    return heights;
}

class RaceContactsTest : public race_test::RaceWorldTest
{
protected:
    cContactRace& startTrack(float slopeDegrees = 0.0f)
    {
        return startRace(new cContactRace("", profile(slopeDegrees), 4.0f));
    }
    cContactRace& race() const { return static_cast<cContactRace&>(*mRace); }
    cActorVoxelVehicle& car() const { return *mRace->getCar(); }
    Tesk::BulletRigidBody& chassis() const { return *car().getCarModel()->getChassis(); }

    // An actor of the class, configured and added to the race.
    template <class T> T* place(const char* className, const float3& at, const actors_test::tProperties& props)
    {
        return actors_test::spawnActor<T>(*mRace, className, at, props);
    }
    // A pickup of the type sitting on the car's chassis.
    cActorIgnot* pickupOnCar(int type, const char* model = "models/Resources/coin_bronze.h3d")
    {
        return place<cActorIgnot>("cActorIgnot", car().getChassisPosition(),
                                  {{"RenderModelFilename", model},
                                   {"PhysicsFilename", "models/Resources/ignot.xml"},
                                   {"Type", std::to_string(type)}});
    }
    std::vector<cActorPickedIgnot*> pickedCopies() const
    {
        std::vector<cActorPickedIgnot*> copies;
        for (size_t i = 0; i < mRace->getActorCount(); ++i)
            if (auto* copy = dynamic_cast<cActorPickedIgnot*>(mRace->getActor(i)))
                copies.push_back(copy);
        return copies;
    }
    template <class T> std::vector<T*> actorsOf() const
    {
        std::vector<T*> found;
        for (size_t i = 0; i < mRace->getActorCount(); ++i)
            if (auto* a = dynamic_cast<T*>(mRace->getActor(i)); a && a->getState() == cActor::eState::InWorld)
                found.push_back(a);
        return found;
    }
    uint32_t coins() const { return mUserData->getCurrency(eCurrency::Coins); }
    const sAchievement& achievement(const std::string& id) const
    {
        for (const sAchievement& a : mAchievements->getAchievements())
            if (a.id == id)
                return a;
        ADD_FAILURE() << id;
        return mAchievements->getAchievements().front();
    }
    std::vector<int32_t> achievementCounters() const
    {
        std::vector<int32_t> counters;
        for (const sAchievement& a : mAchievements->getAchievements())
            counters.push_back(a.counter);
        return counters;
    }
    uint32_t corn() const { return mUserData->getCurrency(eCurrency::Corn); }
    // Lifts the racing car 23 m above where it stands, pitched by the angle (degrees, positive nose
    // down), and runs frames until it has landed: a fall of about two seconds. Returns the jump's
    // count before the landing and holds the badge it showed.
    int jump(float pitchDegrees, Tesk::cSmartPtr<Tesk::cWidget>& badge)
    {
        cContactRace& r = race();
        r.setPhase(cGameWorldRUX::kPhaseRacing);
        car().setWheelsLocked(false);
        car().mMaxDurability = car().mDurability = 1000000; // a hard landing must not end the run
        lift(23.0f, pitchDegrees, true);
        int count = 0;
        for (int frame = 0; frame < 300 && (frame < 10 || r.mAirtimeTracker.getState().airborne); ++frame)
        {
            if (r.mAirtimeBadge != nullptr)
                badge = r.mAirtimeBadge;
            count = r.mAirtimeTracker.getState().count;
            frames(1);
        }
        return count;
    }
    // Moves the car straight up and pitches it (degrees, positive nose down), at rest; its driver
    // comes along, or stays off (its joint would turn the chassis).
    void lift(float height, float pitchDegrees, bool withDriver)
    {
        car().detachDriver();
        car().placeAt(car().getChassisPosition() + float3{0, height, 0},
                      btQuaternion(btVector3(1, 0, 0), pitchDegrees * kDegree));
        chassis().stop();
        if (withDriver)
            car().attachDriver(nullptr, true);
    }
    template <class T> static T* childOf(Tesk::cWidget* parent, const std::string& text = "")
    {
        for (size_t i = 0; parent != nullptr && i < parent->getChildCount(); ++i)
            if (auto* child = dynamic_cast<T*>(parent->getChild(i)))
                if (text.empty() || child->getLocalizedText() == text)
                    return child;
        return nullptr;
    }
};

// Coins of each kind go to the player's coins and the run's, fuel fills the tank, corn goes to the
// second currency; each pickup leaves the track at once with a rising copy of the model its kind
// names. The pickups sit on the standing car and are met by the physics' own contacts.
TEST_F(RaceContactsTest, PickupsPayByTheirType)
{
    cContactRace& r = startTrack();
    frames(5);
    struct Case
    {
        int type;
        int coins, runCoins, corn;
        const char* copy;
    };
    const Case cases[] = {
        {0, 1, 1, 0, "models/Resources/coin_1.h3d"},    {1, 5, 5, 0, "models/Resources/coin_5.h3d"},
        {2, 20, 20, 0, "models/Resources/coin_20.h3d"}, {3, 0, 0, 0, "models/Resources/fuel.h3d"},
        {4, 0, 0, 1, "models/Resources/corn.h3d"},
    };
    for (const Case& c : cases)
    {
        r.setFuel(40.0f);
        const uint32_t coinsBefore = coins(), cornBefore = corn();
        const int32_t runBefore = r.getRunCoins();
        const char* model = c.type == 3   ? "models/Resources/fuel.h3d"
                            : c.type == 4 ? "models/Resources/corn.h3d"
                                          : "models/Resources/coin_bronze.h3d";
        Tesk::cWeakPtr<cActorIgnot> pickup(pickupOnCar(c.type, model));
        frames(3);
        EXPECT_TRUE(pickup.get() == nullptr || pickup->getState() != cActor::eState::InWorld) << "type " << c.type;
        EXPECT_EQ(coins() - coinsBefore, uint32_t(c.coins)) << "type " << c.type;
        EXPECT_EQ(r.getRunCoins() - runBefore, c.runCoins) << "type " << c.type;
        EXPECT_EQ(corn() - cornBefore, uint32_t(c.corn)) << "type " << c.type;
        EXPECT_FLOAT_EQ(r.getFuel(), c.type == 3 ? 100.0f : 40.0f) << "type " << c.type;
        const std::vector<cActorPickedIgnot*> copies = pickedCopies();
        ASSERT_FALSE(copies.empty()) << "type " << c.type;
        EXPECT_EQ(copies.back()->getRenderModelFilename(), c.copy);
        frames(60); // the copies rise and leave
    }
}

// Several contact points of one frame reach the same coin: it pays once, and a car that is not
// the one touching pays nothing.
TEST_F(RaceContactsTest, ACoinTouchedTwiceInOneFramePaysOnce)
{
    cContactRace& r = startTrack();
    cActorIgnot* coin = place<cActorIgnot>("cActorIgnot", float3{0, 50, 100}, {{"Type", "1"}});
    ASSERT_NE(coin, nullptr);
    cActor stranger;
    r.onActorContact(coin, &stranger);
    EXPECT_EQ(coin->getState(), cActor::eState::InWorld);
    r.onActorContact(coin, r.getCar());
    r.onActorContact(coin, r.getCar());
    EXPECT_EQ(coins(), 5u);
    EXPECT_EQ(r.getRunCoins(), 5);
    EXPECT_EQ(pickedCopies().size(), 1u);
}

// Every coin counts towards the achievements of its kind (bronze, silver, gold): the first of a kind
// completes at its target while the next keeps counting, and the other kinds' counts stand still.
// Fuel, corn and chests count towards none.
TEST_F(RaceContactsTest, PickupsCountTowardsTheAchievementsOfTheirKind)
{
    cContactRace& r = startTrack();
    auto pick = [&](int type) {
        cActorIgnot* pickup = place<cActorIgnot>("cActorIgnot", float3{0, 50, 100}, {{"Type", std::to_string(type)}});
        ASSERT_NE(pickup, nullptr);
        r.onActorContact(pickup, r.getCar());
    };
    struct Case
    {
        int type, key, target;
        const char* first;
        const char* next;
    };
    const Case cases[] = {
        {0, 0, 25, "grp.pexaro.collectbronze25", "grp.pexaro.collectbronze250"},
        {1, 1, 10, "grp.pexaro.collectsilver10", "grp.pexaro.collectsilver100"},
        {2, 2, 25, "grp.pexaro.collectgold25", "grp.pexaro.collectgold500"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.first);
        const std::vector<int32_t> before = achievementCounters();
        for (int i = 1; i < c.target; ++i)
            pick(c.type);
        EXPECT_EQ(achievement(c.first).counter, c.target - 1);
        EXPECT_EQ(achievement(c.first).state, 0);
        pick(c.type);
        EXPECT_EQ(achievement(c.first).state, 1);
        EXPECT_EQ(achievement(c.next).counter, c.target);
        EXPECT_EQ(achievement(c.next).state, 0);
        const std::vector<int32_t> after = achievementCounters();
        for (size_t i = 0; i < after.size(); ++i)
        {
            const sAchievement& a = mAchievements->getAchievements()[i];
            EXPECT_EQ(after[i] - before[i], a.key == c.key ? c.target : 0) << a.id;
        }
    }
    const std::vector<int32_t> before = achievementCounters();
    for (int type : {3, 4, 5})
        pick(type);
    EXPECT_EQ(achievementCounters(), before);
}

// Chest 1 of track 1 was opened in an earlier run: touching it again pays 25 x 1 + 25 + 15 x 1 = 65
// coins at once and shows them where the chest is on screen for half a second. Chest 0 is new:
// it pays nothing now and waits in the run's list.
TEST_F(RaceContactsTest, AChestCollectedBeforePaysAtOnceAndANewOneWaits)
{
    mUserData->setTrackChestCollected(1, 1);
    cContactRace& r = startTrack();
    frames(5);
    cActorIgnot* fresh = pickupOnCar(5, "models/Resources/cash.h3d");
    cActorIgnot* opened = place<cActorIgnot>("cActorIgnot", car().getChassisPosition() + float3{0, 0, 0.5f},
                                             {{"RenderModelFilename", "models/Resources/cash.h3d"},
                                              {"PhysicsFilename", "models/Resources/ignot.xml"},
                                              {"Type", "5"}});
    ASSERT_EQ(fresh->getChestSlot(), 0);
    ASSERT_EQ(opened->getChestSlot(), 1);
    float sx = 0, sy = 0;
    ASSERT_TRUE(r.getCamera()->worldToScreen(opened->getPosition(), sx, sy));
    frames(2);
    EXPECT_EQ(coins(), 65u);
    EXPECT_EQ(r.getRunCoins(), 65);
    EXPECT_EQ(r.mPickedChests, std::vector<int32_t>{0});
    EXPECT_EQ(pickedCopies().size(), 2u);

    Tesk::cLabel* label = childOf<Tesk::cLabel>(r.getHudRoot(), "\x01"
                                                                "65");
    ASSERT_NE(label, nullptr);
    const Tesk::sGuiVec2 onScreen = label->convertToWorldSpace(label->getAnchorOffset());
    const Tesk::sGuiVec2 size = cSingleton<Tesk::cGuiManager>::mSingleton->getSize();
    EXPECT_NEAR(onScreen.x, sx * size.x, 2.0f);
    EXPECT_NEAR(onScreen.y, sy * size.y, 2.0f);
    Tesk::cWeakPtr<Tesk::cLabel> shown(label);
    for (int i = 0; i < 40; ++i)
        cSingleton<Tesk::cGuiManager>::mSingleton->update(kFrame);
    EXPECT_EQ(shown.get(), nullptr) << "the coins leave after 0.5 s";
}

// Nitro and falling bridges answer the player's car only. A nitro starts the car's burn for its
// LifeTime in seconds (the short blue burn for 1 s or less), counts once in the player's statistics
// however many contacts reach it in the frame, and leaves the track; a bridge starts to fall.
TEST_F(RaceContactsTest, NitroBurnsForItsLifeTimeAndABridgeFallsUnderTheCar)
{
    cContactRace& r = startTrack();
    cActor stranger;
    struct
    {
        const char* lifeTime;
        bool blue;
        float seconds;
    } const cases[] = {{"0.5", true, 0.5f}, {"1", true, 1.0f}, {"2.5", false, 2.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lifeTime);
        auto* nitro = place<Tesk::cActorNitro>("cActorNitro", float3{0, 50, 100}, {{"LifeTime", c.lifeTime}});
        ASSERT_NE(nitro, nullptr);
        car().mNitroTime = 0.0f;
        car().mNitroBlue = !c.blue;
        const int32_t counted = mUserData->mStats.counters[7];
        r.onActorContact(nitro, &stranger);
        EXPECT_EQ(nitro->getState(), cActor::eState::InWorld);
        EXPECT_EQ(car().mNitroTime, 0.0f);
        r.onActorContact(nitro, r.getCar());
        r.onActorContact(nitro, r.getCar());
        EXPECT_NE(nitro->getState(), cActor::eState::InWorld);
        EXPECT_FLOAT_EQ(car().mNitroTime, c.seconds);
        EXPECT_EQ(car().mNitroBlue, c.blue);
        EXPECT_EQ(mUserData->mStats.counters[7], counted + 1);
        frames(1);
    }

    auto* bridge = place<cActorFallingBridge>("cActorFallingBridge", float3{0, 50, 120}, {});
    ASSERT_NE(bridge, nullptr);
    r.onActorContact(bridge, &stranger);
    EXPECT_FALSE(bridge->isStarted());
    r.onActorContact(bridge, r.getCar());
    EXPECT_TRUE(bridge->isStarted());
    EXPECT_EQ(bridge->getState(), cActor::eState::InWorld);
}

// A mine the car meets while it waits at the start does nothing; once the race runs it wrecks the
// car, leaves the track and its explosion plays where it lay.
TEST_F(RaceContactsTest, AMineWaitsForTheRace)
{
    cContactRace& r = startTrack();
    frames(5);
    const float3 at = car().getChassisPosition() + float3{0, -0.5f, 0};
    Tesk::cActorMine* mine = place<Tesk::cActorMine>(
        "cActorMine", at,
        {{"RenderModelFilename", "models/objects/mine.h3d"}, {"PhysicsFilename", "models/objects/mine.xml"}});
    ASSERT_NE(mine, nullptr);
    Tesk::cWeakPtr<cActor> alive(mine);
    frames(10);
    EXPECT_EQ(car().mDurability, car().mMaxDurability);
    ASSERT_NE(alive.get(), nullptr);
    EXPECT_EQ(mine->getState(), cActor::eState::InWorld);

    r.setPhase(cGameWorldRUX::kPhaseRacing);
    frames(2);
    EXPECT_EQ(car().mDurability, 0);
    EXPECT_EQ(alive.get(), nullptr);
    ASSERT_NE(r.mMineExplosion, nullptr);
    EXPECT_EQ(r.mMineExplosion->getPosition().z, at.z);
    EXPECT_EQ(r.mMineExplosion->getPosition().y, at.y);
}

// The car is held in the plane x = 0 however hard it is pushed sideways; a crash loosens the hold
// to -2.5 .. 3 across and frees every turn.
TEST_F(RaceContactsTest, ThePlaneConstraintHoldsTheCarOnTheTrackUntilACrash)
{
    cContactRace& r = startTrack();
    ASSERT_NE(r.mPlaneConstraint, nullptr);
    r.setPhase(cGameWorldRUX::kPhaseRacing);
    car().setWheelsLocked(false);
    frames(10);
    const float mass = chassis().getMass();
    float widest = 0.0f;
    for (int frame = 0; frame < 120; ++frame)
    {
        chassis().applyImpulse(btVector3(mass * 0.5f, 0, 0), btVector3(0, 0.3f, 0.5f));
        frames(1);
        widest = std::max(widest, std::fabs(car().getChassisPosition().x));
    }
    EXPECT_LT(widest, 0.05f);

    r.crashCar();
    btVector3 lower, upper;
    r.mPlaneConstraint->getLinearLowerLimit(lower);
    r.mPlaneConstraint->getLinearUpperLimit(upper);
    EXPECT_FLOAT_EQ(float(lower.x()), -2.5f);
    EXPECT_FLOAT_EQ(float(upper.x()), 3.0f);
    EXPECT_GT(lower.y(), upper.y()) << "height stays free";
    r.mPlaneConstraint->getAngularLowerLimit(lower);
    r.mPlaneConstraint->getAngularUpperLimit(upper);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(float(lower[axis]), -3.14159f, 1e-4f) << axis;
        EXPECT_NEAR(float(upper[axis]), 3.14159f, 1e-4f) << axis;
    }
}

// In the air the brake turns the car forward (nose down, +x) and the gas back, but only after 0.15 s
// of flight and never faster than 1 rad/s.
TEST_F(RaceContactsTest, AirLeanStartsAfterAMomentAndStopsAtOneRadianASecond)
{
    cContactRace& r = startTrack();
    r.setPhase(cGameWorldRUX::kPhaseRacing);
    car().setWheelsLocked(false);
    car().mMaxDurability = car().mDurability = 1000000;
    lift(60.0f, 0.0f, false);
    r.mBrakeInput = 1;
    float fastest = 0.0f;
    for (int frame = 0; frame < 90; ++frame)
    {
        frames(1);
        const float rate = float(chassis().getAngularVelocity().x());
        // The first airborne frame starts the clock; nine more make 0.15 s.
        if (frame < 9)
            EXPECT_NEAR(rate, 0.0f, 1e-4f) << frame;
        fastest = std::max(fastest, rate);
        ASSERT_LE(rate, 1.0f + 1e-4f) << frame;
    }
    EXPECT_GT(fastest, 0.99f);

    r.mBrakeInput = -1;
    r.mGasInput = 1;
    float lowest = 0.0f;
    for (int frame = 0; frame < 60; ++frame)
    {
        frames(1);
        const float rate = float(chassis().getAngularVelocity().x());
        lowest = std::min(lowest, rate);
        ASSERT_GE(rate, -1.0f - 1e-4f) << frame;
    }
    EXPECT_LT(lowest, -0.99f);
}

// A fall of about two seconds is a three-count jump: the badge reads 30 in the air. Landed square
// it pays 3 x 50 = 150, turns the badge's figure green and shows "PERFECT LANDING!".
TEST_F(RaceContactsTest, AThreeCountJumpLandedFlatPays150)
{
    cContactRace& r = startTrack();
    frames(30);
    const uint32_t before = coins();
    Tesk::cSmartPtr<Tesk::cWidget> badge;
    ASSERT_EQ(jump(0.0f, badge), 3);
    ASSERT_NE(badge.get(), nullptr);
    EXPECT_EQ(r.mAirtimeBadge, nullptr) << "the race world lets the landed badge go";
    EXPECT_EQ(coins() - before, 150u);
    EXPECT_EQ(r.getRunCoins(), 150);
    EXPECT_EQ(r.mAirtimeTracker.getState().count, 0);
    EXPECT_NE(badge->getParent(), nullptr) << "it leaves after its dismissal";
    EXPECT_NE(childOf<Tesk::cMultiLabel>(badge.get(), "\x01#00FF00"
                                                      "150"),
              nullptr);
    EXPECT_NE(childOf<Tesk::cLabel>(badge.get(), "PERFECT LANDING!"), nullptr);
}

// Two perfect landings in one race earn the landing achievement; one in each of two races does
// not, since a restart (and the end of the race world) starts its count again.
TEST_F(RaceContactsTest, TwoPerfectLandingsInOneRaceEarnTheirAchievement)
{
    cContactRace& r = startTrack();
    frames(30);
    const sAchievement& landings = achievement("grp.pexaro.perfectland");
    Tesk::cSmartPtr<Tesk::cWidget> badge;
    ASSERT_EQ(jump(0.0f, badge), 3);
    EXPECT_EQ(landings.counter, 1);
    r.restart();
    frames(30);
    EXPECT_EQ(landings.counter, 0);
    ASSERT_EQ(jump(0.0f, badge), 3);
    EXPECT_EQ(landings.counter, 1);
    EXPECT_EQ(landings.state, 0);
    frames(30);
    ASSERT_EQ(jump(0.0f, badge), 3);
    EXPECT_EQ(landings.state, 1);
    mRace.reset();
    EXPECT_EQ(landings.state, 1) << "a completed achievement stays completed";
}

// A run that ends in the air, by a crash or by a restart, pays nothing for the jump: its badge goes
// at once, and neither the landing nor the wreck thrown about by its explosion earns air time.
TEST_F(RaceContactsTest, AJumpCutShortByTheEndOfTheRunPaysNothing)
{
    for (const bool crash : {true, false})
    {
        SCOPED_TRACE(crash ? "crash" : "restart");
        cContactRace& r = startTrack();
        r.setPhase(cGameWorldRUX::kPhaseRacing);
        car().setWheelsLocked(false);
        car().mMaxDurability = car().mDurability = 1000000;
        lift(23.0f, 0.0f, true);
        for (int frame = 0; frame < 120 && r.mAirtimeBadge == nullptr; ++frame)
            frames(1);
        ASSERT_NE(r.mAirtimeBadge, nullptr);
        const Tesk::cSmartPtr<Tesk::cWidget> badge(r.mAirtimeBadge);
        const uint32_t coinsBefore = coins();
        if (crash)
        {
            car().mDurability = 0;
            frames(1);
            EXPECT_EQ(r.getRacePhase(), cGameWorldRUX::kPhaseCrashed);
        }
        else
            r.restart();
        EXPECT_EQ(r.mAirtimeBadge, nullptr);
        EXPECT_EQ(badge->getParent(), nullptr);
        frames(240);
        EXPECT_EQ(coins(), coinsBefore);
        EXPECT_EQ(r.getRunCoins(), 0);
        EXPECT_EQ(r.mAirtimeBadge, nullptr);
    }
}

// Landed nose first the same jump pays 3 x 25 and the badge keeps its 30; on a 10 degree slope a
// landing square to the slope is perfect (the chassis' up axis against the ground's normal).
TEST_F(RaceContactsTest, LandingsAreMeasuredAgainstTheGroundUnderTheCar)
{
    struct Case
    {
        const char* what;
        float slope, pitch;
        bool perfect;
    };
    const Case cases[] = {
        {"nose first on the flat", 0.0f, 35.0f, false},
        {"square on a 10 degree slope", 10.0f, -10.0f, true},
        {"level on a 10 degree slope", 10.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        startTrack(c.slope);
        frames(30);
        const uint32_t before = coins();
        Tesk::cSmartPtr<Tesk::cWidget> badge;
        ASSERT_EQ(jump(c.pitch, badge), 3) << c.what;
        EXPECT_EQ(coins() - before, c.perfect ? 150u : 75u) << c.what;
        const std::string shown = c.perfect ? "\x01#00FF00"
                                              "150"
                                            : "\x01"
                                              "30";
        EXPECT_NE(childOf<Tesk::cMultiLabel>(badge.get(), shown), nullptr) << c.what;
        EXPECT_EQ(childOf<Tesk::cLabel>(badge.get(), "PERFECT LANDING!") != nullptr, c.perfect) << c.what;
        EXPECT_EQ(achievement("grp.pexaro.perfectland").counter, c.perfect ? 1 : 0) << c.what;
        badge = nullptr;
        mRace.reset();
    }
}

// A wheel standing on lava comes off; the others stay on. Every frame the wheels' grip goes back
// to 1 first. During the race a wheel on lava wrecks the car, which the end check turns into a crash.
TEST_F(RaceContactsTest, LavaTakesTheWheelsOnItAndWrecksTheCar)
{
    cContactRace& r = startTrack();
    frames(30);
    Tesk::BulletVehicle& model = *car().getCarModel();
    model.setGripMultiplier(0, 0.25f);
    frames(1);
    EXPECT_FLOAT_EQ(model.getGripMultiplier(0), 1.0f);

    // Walkable slabs of lava under the rear axle (wheels behind the chassis centre), then the front.
    float rearZ = 0.0f, frontZ = 0.0f;
    std::vector<bool> rear;
    for (const auto& wheel : model.getWheels())
    {
        rear.push_back(wheel->mLocalHardPoint.z() < 0.0f);
        (rear.back() ? rearZ : frontZ) = float(wheel->mContactPoint.z());
    }
    ASSERT_NE(std::count(rear.begin(), rear.end(), true), 0);
    ASSERT_NE(std::count(rear.begin(), rear.end(), false), 0);
    const auto addLava = [&](float z) {
        return place<cActorLava>("cActorLava", float3{0.0f, 0.15f, z},
                                 {{"RenderModelFilename", "models/platforms/bridge.h3d"},
                                  {"PhysicsFilename", "models/platforms/bridge.xml"}});
    };
    ASSERT_NE(addLava(rearZ), nullptr);
    frames(3);
    for (size_t i = 0; i < rear.size(); ++i)
    {
        EXPECT_EQ(car().mWheelHealth[i] == 0, bool(rear[i])) << "wheel " << i;
        EXPECT_EQ(model.getWheels()[i]->mEnabled, !rear[i]) << "wheel " << i;
    }

    r.setPhase(cGameWorldRUX::kPhaseRacing);
    ASSERT_NE(addLava(frontZ), nullptr);
    frames(3);
    EXPECT_EQ(car().mDurability, 0);
    EXPECT_EQ(r.getRacePhase(), cGameWorldRUX::kPhaseCrashed);
}

// The crash: the car explodes and stops its engine, the camera shakes, the fire burns over the
// chassis and the driver drifts down beside the track; a second crash sends a new driver and takes
// the first away. The screenshot shows the wreck with the parachute above it.
TEST_F(RaceContactsTest, TheCrashExplodesTheCarAndThrowsTheDriverOut)
{
    cContactRace& r = startRace(new cContactRace("levels/tracks/level2.lvl"));
    frames(30);
    // As the end check does before it calls the crash: a wreck the explosion happens to turn onto
    // its roof must not crash again while the test watches the first driver.
    r.setPhase(cGameWorldRUX::kPhaseCrashed);
    const int32_t crashes = mUserData->mStats.counters[2];
    const float3 chassisAt = car().getChassisPosition();
    r.crashCar();
    EXPECT_EQ(mUserData->mStats.counters[2], crashes + 1);
    EXPECT_FLOAT_EQ(r.mShakeAmplitude, 1.0f);
    EXPECT_FLOAT_EQ(r.mShakeDecay, 6.0f);
    EXPECT_EQ(car().getCarModel()->getEngine() == nullptr || !car().getCarModel()->getEngine()->isRunning(), true);
    for (size_t i = 0; i < car().getCarModel()->getWheels().size(); ++i)
        EXPECT_EQ(car().mWheelHealth[i], 0) << "wheel " << i;

    const std::vector<Tesk::cActorParticle*> fires = actorsOf<Tesk::cActorParticle>();
    const auto fire = std::find_if(fires.begin(), fires.end(), [](Tesk::cActorParticle* p) {
        return p->getEffectFilename() == "particles/carexplode.pyro";
    });
    ASSERT_NE(fire, fires.end());
    EXPECT_EQ((*fire)->getMaterialFilename(), "particle.material");
    EXPECT_TRUE((*fire)->getRemoveOnFinish());
    EXPECT_FLOAT_EQ((*fire)->getScale(), 50.0f);
    EXPECT_NEAR((*fire)->getPosition().y, chassisAt.y + 1.0f, 0.05f);

    std::vector<cActorParatrooper*> drivers = actorsOf<cActorParatrooper>();
    ASSERT_EQ(drivers.size(), 1u);
    cActorParatrooper* first = drivers[0];
    EXPECT_EQ(first->getRenderModelFilename(), "models/driver/player.h3d");
    EXPECT_NEAR(first->getPosition().x, chassisAt.x + 15.0f, 0.05f);
    EXPECT_NEAR(first->getPosition().y, chassisAt.y + 15.0f, 0.05f);
    EXPECT_NEAR(first->getPosition().z, chassisAt.z, 0.05f);
    EXPECT_NEAR(first->getOrientation().y, std::sin(-1.57f / 2.0f), 1e-4f);
    EXPECT_EQ(r.mParatrooper.get(), first);

    frames(90);
    const render_test::sImage shot = render_test::shootCamera(*cSingleton<Tesk::cRenderRoot>::mSingleton,
                                                              *r.getCamera(), 960, 640, "RaceContactsTest.Crash.png");
    // The driver hangs in the sky: his figure is not the sky beside him.
    float sx = 0, sy = 0;
    ASSERT_TRUE(r.getCamera()->worldToScreen(first->getPosition(), sx, sy));
    ASSERT_GT(sx, 0.05f);
    ASSERT_LT(sx, 0.95f);
    ASSERT_LT(sy, 0.98f);
    int differing = 0;
    for (int dy = 0; dy < 6; ++dy)
    {
        const std::array<int, 3> figure = shot.at(sx, sy + float(dy) / 640.0f);
        const std::array<int, 3> sky = shot.at(sx - 0.06f, sy + float(dy) / 640.0f);
        differing += std::abs(figure[0] - sky[0]) + std::abs(figure[1] - sky[1]) + std::abs(figure[2] - sky[2]) > 60;
    }
    EXPECT_GE(differing, 3);

    Tesk::cWeakPtr<cActor> earlier(first);
    r.crashCar();
    frames(1);
    EXPECT_TRUE(earlier.get() == nullptr || earlier->getState() != cActor::eState::InWorld);
    drivers = actorsOf<cActorParatrooper>();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_NE(drivers[0], first);
}

// Slow motion holds the time scale at 0.1 for 2 s of real time; starting it again while it runs
// counts the 2 s from the second start.
TEST_F(RaceContactsTest, SlowMotionLastsTwoSecondsFromItsLastStart)
{
    cContactRace& r = startTrack();
    r.startSlowMotion(0.0f);
    EXPECT_FLOAT_EQ(r.getTimeScaleRequest(), 0.1f);
    frames(60);
    EXPECT_FLOAT_EQ(r.getTimeScale(), 0.1f);
    r.startSlowMotion(0.0f);
    frames(90);
    EXPECT_FLOAT_EQ(r.getTimeScaleRequest(), 0.1f) << "the first start's end was dropped";
    frames(40);
    EXPECT_FLOAT_EQ(r.getTimeScaleRequest(), 1.0f);
    EXPECT_FLOAT_EQ(r.getTimeScale(), 1.0f);
}

// The surfaces sound as they are: wood (with its breaking), metal, stone and the car's own metal.
// The six cool-downs between contact sounds start at 0 and fall by each frame's time while they are
// above 0, so one that has run out stays where it stopped.
TEST_F(RaceContactsTest, SurfacesHaveTheirContactSoundsAndCoolDowns)
{
    using Tesk::ePhysicsMaterial;
    cContactRace& r = startTrack();
    Tesk::PhysicsWorld& physics = *r.getPhysicsWorld();
    struct
    {
        int material;
        const char* impact;
        const char* breaking;
    } const sounds[] = {
        {ePhysicsMaterial::Wood, "sounds/materials/wood.wav", "sounds/materials/woodbrake.wav"},
        {ePhysicsMaterial::Metal, "sounds/materials/metal.wav", ""},
        {ePhysicsMaterial::Stone, "sounds/materials/stone.wav", ""},
        {ePhysicsMaterial::CarMetal, "sounds/materials/carmetal.wav", ""},
    };
    for (const auto& s : sounds)
    {
        EXPECT_EQ(physics.getMaterial(s.material).impactSound, s.impact) << s.material;
        EXPECT_EQ(physics.getMaterial(s.material).breakSound, s.breaking) << s.material;
    }

    for (int material = 0; material < 6; ++material)
        EXPECT_EQ(r.impactCooldown(material), 0.0f) << material;
    r.impactCooldown(1) = 0.05f;
    r.impactCooldown(2) = -0.01f;
    r.impactCooldown(5) = 1.0f;
    for (int frame = 0; frame < 3; ++frame)
        r.updateSoundCooldowns(1.0f / 30.0f);
    const float expected[6] = {0.0f, 0.05f - 2.0f / 30.0f, -0.01f, 0.0f, 0.0f, 1.0f - 3.0f / 30.0f};
    for (int material = 0; material < 6; ++material)
        EXPECT_NEAR(r.impactCooldown(material), expected[material], 1e-6f) << material;
}

} // namespace
