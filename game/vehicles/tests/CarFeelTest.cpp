// How every catalogued car drives: the build's catalog, vehicle definitions and voxel bodies on the
// race's physics (gravity 11.81 m/s^2, one car step per 1/60 s frame) over the flat plane y = 0.
// Slopes are the plane with the gravity turned, so a climb costs no track. Each test prints its
// figures, one line a car, so a change of the data shows what it did to the cars.
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/BulletVehicleEngine.h"
#include "engine/physics/BulletWheel.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/vehicles/tests/RaceTestWorld.h"
#include "game/voxel/cVoxelDesc.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

constexpr float kGravity = 11.81f; // the race's
constexpr float kDt = 1.0f / 60.0f;
constexpr float kDegrees = 57.29578f;
constexpr int kGroups = eUpgradeType::Count;
// Upgrade levels per group (engine, drivetrain, suspension, chassis).
using tLevels = std::array<int32_t, kGroups>;
constexpr tLevels kStock{0, 0, 0, 0};
const char* const kGroupNames[kGroups] = {"engine", "drivetrain", "suspension", "chassis"};

// What a player measures of a car.
struct sFigures
{
    float topSpeed = 0; // m/s after kTopSpeedTime of full throttle on the flat
    float time100 = 0;  // s from rest to 100 m on the flat
    float climb = 0;    // m made from rest in kClimbTime up a kClimbGrade slope
    float tank = 0;     // s of full throttle a full tank lasts
    int32_t durability = 0;
    int32_t bumps = 0; // 22 km/h bumps into a wall the new body takes and still drives
    float landing = 0; // m the chassis keeps above the ground at the bottom of a kDropHeight fall
};
constexpr float kTopSpeedTime = 15.0f;
constexpr float kClimbTime = 6.0f;
constexpr float kClimbGrade = 25.0f; // degrees
constexpr float kDropHeight = 3.0f;  // m, the lip of a reshaped jump

class CarFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        sEngineSetup setup;
        setup.dataFolder = PEXARO_DATA_DIR;
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<cGameEngine>(false, setup);
        mGameData = std::make_unique<cGameData>();
        ASSERT_TRUE(mGameData->loadVehicles("vehicles/vehicles.xml"));
        mDesc = std::make_unique<cVoxelDesc>();
        cActorVehicle::registerClass();
        for (int32_t id = 0; id < 64; ++id)
            if (const sVehicleInfo* info = mGameData->getVehicle(id))
                mCars.push_back(info);
        std::sort(mCars.begin(), mCars.end(),
                  [](const sVehicleInfo* a, const sVehicleInfo* b) { return a->price < b->price; });
        ASSERT_GE(mCars.size(), 8u);
    }
    void TearDown() override
    {
        stop();
        mDesc.reset();
        mGameData.reset();
        mEngine.reset();
    }

    static tLevels maxLevels(const sVehicleInfo& info)
    {
        return {info.engine.levels - 1, info.drivetrain.levels - 1, info.suspension.levels - 1,
                info.chassis.levels - 1};
    }

    // A new world and the car with the given upgrades, its wheels `lift` above their rest on the
    // plane (gravity turned by `grade` degrees: the car faces uphill).
    cActorVoxelVehicle& start(const sVehicleInfo& info, const tLevels& levels, float grade = 0, float lift = 0.05f)
    {
        stop();
        mUserData = std::make_unique<cUserData>();
        mUserData->addVehicle(info.id);
        const int32_t car = mUserData->addCar(info.id, eCarKind::Stock);
        mUserData->setCurrentCar(car);
        for (int32_t g = 0; g < kGroups; ++g)
            mUserData->setCarUpgradeLevel(car, g, levels[size_t(g)]);
        mWorld = std::make_unique<RaceTestWorld>();
        mWorld->getPhysicsWorld()->addGroundPlane();
        const float a = grade / kDegrees;
        mWorld->getPhysicsWorld()->setGravity(btVector3(0, -kGravity * std::cos(a), -kGravity * std::sin(a)));
        mCar = cSmartPtr<cActorVoxelVehicle>(new cActorVoxelVehicle());
        mCar->setVehicleInfo(&info);
        mWorld->addActor(mCar.get());
        mWorld->mCar = mCar.get();
        mCar->applyTuning(info);
        mCar->reset();
        // Hub height at rest: the lowest hard point plus its rest length and radius.
        float rest = 0;
        for (const auto& w : model().getWheels())
            rest = std::max(rest, -float(w->mLocalHardPoint.y()) + w->getRestLength() + w->getRadius());
        mCar->placeAt(float3{0, rest + lift, 0}, btQuaternion::getIdentity());
        mCar->wakeUp();
        return *mCar;
    }
    void stop()
    {
        mCar.reset();
        mWall.reset();
        mWorld.reset();
        mWallShape.reset();
        mUserData.reset();
    }
    // A static wall across the way, its near face at z.
    void addWall(float z)
    {
        mWallShape = std::make_unique<BulletShapeBox>();
        const float size[3] = {20, 6, 1};
        mWallShape->create(btTransform::getIdentity(), size, 0);
        mWall.reset(mWorld->getPhysicsWorld()->createRigidBody(
            mWallShape.get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 3, z + 0.5f)), 16, 0xFFFF));
    }

    const BulletVehicle& model() const { return *mCar->getCarModel(); }
    void frame() { mWorld->update(kDt); }
    void pedals(float throttle, float brake)
    {
        mCar->setThrottle(throttle);
        mCar->setBrake(brake);
    }
    // The nose's angle above the plane (degrees).
    float pitch() const
    {
        const btVector3 f = model().getChassisWorldTransform().getBasis().getColumn(2);
        return std::atan2(float(f.y()), std::sqrt(float(f.x() * f.x() + f.z() * f.z()))) * kDegrees;
    }
    float travelled() const { return float(model().getChassisWorldTransform().getOrigin().z()); }
    bool frontUp() const { return !model().getWheels()[0]->mInContact && !model().getWheels()[1]->mInContact; }
    // The lowest point of the chassis' bounding box above the plane.
    float clearance() const
    {
        btVector3 lo, hi;
        model().getChassis()->getBody()->getAabb(lo, hi);
        return float(lo.y());
    }

    // The durability a head-on bump into a wall at 22 km/h costs the car (counted against a body that
    // cannot break); the car stays for a look.
    int32_t bumpCost(const sVehicleInfo& info, const tLevels& levels)
    {
        const float bump = 22.0f / 3.6f;
        start(info, levels);
        for (int i = 0; i < 30; ++i)
            frame();
        addWall(travelled() + 4.0f + float(model().getChassisSize().z()) * 0.5f);
        model().getChassis()->setLinearVelocity(btVector3(0, 0, bump));
        for (const auto& w : model().getWheels())
            w->mSpin = bump / w->getRadius();
        mCar->mDurability = 1000;
        mCar->mTouched = false;
        for (int i = 0; i < 90; ++i)
            frame();
        return 1000 - mCar->mDurability;
    }

    sFigures measure(const sVehicleInfo& info, const tLevels& levels)
    {
        sFigures f;
        start(info, levels);
        f.tank = 100.0f / mCar->mFuelRate;
        f.durability = mCar->mMaxDurability;
        pedals(1, 0);
        f.time100 = 1e9f;
        for (int i = 1; i <= int(kTopSpeedTime * 60); ++i)
        {
            frame();
            if (f.time100 > 1e8f && travelled() >= 100.0f)
                f.time100 = float(i) * kDt;
        }
        f.topSpeed = float(model().getForwardSpeed());

        start(info, levels, kClimbGrade);
        pedals(1, 0);
        for (int i = 0; i < int(kClimbTime * 60); ++i)
            frame();
        f.climb = travelled();

        const int32_t cost = bumpCost(info, levels);
        f.bumps = cost > 0 ? (f.durability - 1) / cost : 1000;

        start(info, levels, 0, kDropHeight);
        f.landing = 1e9f;
        for (int i = 0; i < 120; ++i)
        {
            frame();
            f.landing = std::min(f.landing, clearance());
        }
        return f;
    }
    static void print(const char* what, const sVehicleInfo& info, const sFigures& f)
    {
        std::printf("%-15s %-10s top speed %5.1f m/s, 100 m in %5.2f s, climb %5.1f m, tank %5.1f s, durability %3d "
                    "(%d bumps), landing clearance %5.2f m\n",
                    info.name.c_str(), what, f.topSpeed, f.time100, f.climb, f.tank, f.durability, f.bumps, f.landing);
    }

    testing_support::TempDir mUser;
    std::unique_ptr<cGameEngine> mEngine;
    std::unique_ptr<cGameData> mGameData;
    std::unique_ptr<cVoxelDesc> mDesc;
    std::unique_ptr<cUserData> mUserData;
    std::unique_ptr<RaceTestWorld> mWorld;
    cSmartPtr<cActorVoxelVehicle> mCar;
    std::unique_ptr<BulletShapeBox> mWallShape;
    std::unique_ptr<BulletRigidBody> mWall;
    std::vector<const sVehicleInfo*> mCars; // by price
};

// Dropped on the flat and left alone, every car comes to rest within 3 s: from then on (to 8 s) its
// speed stays under 0.05 m/s and its nose within 0.3 degrees of level, new and fully upgraded.
TEST_F(CarFeelTest, EveryCarSettlesAtRest)
{
    for (const sVehicleInfo* info : mCars)
        for (const tLevels& levels : {kStock, maxLevels(*info)})
        {
            start(*info, levels, 0, 0.3f);
            float fastest = 0, steepest = 0;
            // The speed the eye sees: how far the chassis moved in the last tenth of a second (its
            // velocity between the physics steps also holds the weight the springs are about to catch,
            // and each step's spring settles it by a millimetre).
            std::vector<btVector3> path;
            for (int i = 0; i < 8 * 60; ++i)
            {
                frame();
                path.push_back(model().getChassisWorldTransform().getOrigin());
                if (i >= 3 * 60)
                {
                    fastest = std::max(fastest, float((path[size_t(i)] - path[size_t(i) - 6]).length()) / (6 * kDt));
                    steepest = std::max(steepest, std::fabs(pitch()));
                }
            }
            const char* what = levels == kStock ? "new" : "upgraded";
            std::printf("%-15s %-8s after 3 s: speed at most %.3f m/s, pitch at most %.2f deg\n", info->name.c_str(),
                        what, fastest, steepest);
            EXPECT_LT(fastest, 0.05f) << info->name << " " << what;
            EXPECT_LT(steepest, 0.3f) << info->name << " " << what;
        }
}

// With the brake held from rest the car backs up in reverse, and no driven wheel turns faster than
// the engine's top rpm through the reverse gear allows: max rpm / 9.549579 / |reverse x differential|.
TEST_F(CarFeelTest, ReverseIsBoundedByTheReverseGear)
{
    for (const sVehicleInfo* info : mCars)
        for (const tLevels& levels : {kStock, maxLevels(*info)})
        {
            start(*info, levels);
            const BulletVehicleEngine& engine = *model().getEngine();
            const float limit = engine.getMaxRpm() / BulletVehicleEngine::kRpmPerRadPerSecond /
                                std::fabs(engine.getReverseRatio() * engine.getDifferentialRatio());
            pedals(0, 1);
            float fastest = 0;
            for (int i = 0; i < 12 * 60; ++i)
            {
                frame();
                for (const auto& w : model().getWheels())
                    if (w->mDriveRatio > 0)
                        fastest = std::max(fastest, -w->mSpin);
            }
            const char* what = levels == kStock ? "new" : "upgraded";
            std::printf("%-15s %-8s reverse: wheels at most %.1f rad/s (the gear allows %.1f), %.1f km/h after 12 s\n",
                        info->name.c_str(), what, fastest, limit, -model().getForwardSpeed() * 3.6f);
            EXPECT_EQ(engine.getGear(), -1) << info->name;
            EXPECT_LE(fastest, limit * 1.02f) << info->name << " " << what;
            EXPECT_GT(-model().getForwardSpeed(), 1.0f) << info->name << " backs up";
        }
}

// Full throttle from rest on the flat: a wheelie on launch is fine, but it ends within 2 s. From 2 s
// on (to 10 s) the nose stays under 10 degrees (a car squats a few degrees while it pulls, and at
// speed a long-travel front may hang just off the ground: the time the front wheels were last both
// up is printed, not held).
TEST_F(CarFeelTest, AFullThrottleWheelieEndsWithinTwoSeconds)
{
    for (const sVehicleInfo* info : mCars)
        for (const tLevels& levels : {kStock, maxLevels(*info)})
        {
            start(*info, levels);
            for (int i = 0; i < 60; ++i) // settled on its wheels first
                frame();
            pedals(1, 0);
            float highest = 0, highestLater = 0, lastUp = 0, wheelieEnd = 0;
            for (int i = 1; i <= 10 * 60; ++i)
            {
                frame();
                const float t = float(i) * kDt;
                highest = std::max(highest, pitch());
                if (frontUp())
                    lastUp = t;
                if (pitch() > 10.0f)
                    wheelieEnd = t;
                if (t >= 2.0f)
                    highestLater = std::max(highestLater, pitch());
            }
            const char* what = levels == kStock ? "new" : "upgraded";
            std::printf("%-15s %-8s full throttle: nose up at most %.1f deg (%.1f deg after 2 s), above 10 deg until "
                        "%.2f s, front wheels last up at %.2f s\n",
                        info->name.c_str(), what, highest, highestLater, wheelieEnd, lastUp);
            EXPECT_LT(wheelieEnd, 2.0f) << info->name << " " << what;
            EXPECT_LT(highestLater, 10.0f) << info->name << " " << what;
        }
}

// A careful driver's bump: every new car runs into a wall at 22 km/h and drives on.
TEST_F(CarFeelTest, ANewCarSurvivesABumpIntoAWall)
{
    for (const sVehicleInfo* info : mCars)
    {
        const int32_t cost = bumpCost(*info, kStock);
        std::printf("%-15s a 22 km/h bump costs %d of its %d durability\n", info->name.c_str(), cost,
                    mCar->mMaxDurability);
        EXPECT_TRUE(mCar->mTouched) << info->name << " met the wall";
        EXPECT_LT(cost, mCar->mMaxDurability) << info->name;
    }
}

// The catalog's prices mean something. New (level 0), each dearer car beats every cheaper one in
// at least one figure by a margin a player notices (2 %, or one more 22 km/h bump), and drives
// differently from the free car (top speed, 100 m time or climb 2 % apart). Each upgrade group,
// bought to its last level, betters a figure of its car by the same margin.
TEST_F(CarFeelTest, DearerCarsAreBetterAndEveryUpgradeCounts)
{
    std::vector<sFigures> stock;
    for (const sVehicleInfo* info : mCars)
    {
        stock.push_back(measure(*info, kStock));
        print("new", *info, stock.back());
    }
    auto better = [](float a, float b) { return a > b * 1.02f; }; // a beats b, higher is better
    auto beats = [&](const sFigures& a, const sFigures& b) {
        return better(a.topSpeed, b.topSpeed) || better(b.time100, a.time100) || better(a.climb, b.climb) ||
               better(a.tank, b.tank) || a.bumps > b.bumps;
    };
    auto drivesApart = [&](const sFigures& a, const sFigures& b) {
        return better(a.topSpeed, b.topSpeed) || better(b.topSpeed, a.topSpeed) || better(a.time100, b.time100) ||
               better(b.time100, a.time100) || better(a.climb, b.climb) || better(b.climb, a.climb);
    };
    for (size_t dear = 1; dear < mCars.size(); ++dear)
    {
        for (size_t cheap = 0; cheap < dear; ++cheap)
            EXPECT_TRUE(beats(stock[dear], stock[cheap]))
                << mCars[dear]->name << " (" << mCars[dear]->price << ") is no better than " << mCars[cheap]->name
                << " (" << mCars[cheap]->price << ")";
        EXPECT_TRUE(drivesApart(stock[dear], stock[0])) << mCars[dear]->name << " drives like " << mCars[0]->name;
    }

    for (size_t c = 0; c < mCars.size(); ++c)
        for (int32_t g = 0; g < kGroups; ++g)
        {
            tLevels levels = kStock;
            levels[size_t(g)] = maxLevels(*mCars[c])[size_t(g)];
            const sFigures up = measure(*mCars[c], levels);
            print(kGroupNames[g], *mCars[c], up);
            const sFigures& base = stock[c];
            const bool counts = beats(up, base) || up.durability > base.durability || up.landing > base.landing + 0.02f;
            EXPECT_TRUE(counts) << mCars[c]->name << ": the " << kGroupNames[g] << " upgrade betters no figure";
        }
}

} // namespace
