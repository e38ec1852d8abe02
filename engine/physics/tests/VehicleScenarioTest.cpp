#include "engine/core/cFileManager.h"
#include "engine/core/cMD5.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/physics/tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace physics_test;

namespace
{

struct Scenario : ::testing::TestWithParam<const char*>
{
    // The game's own data folder, read the way the game reads it.
    Tesk::cFileManager files{PHYSICS_TEST_DATA_DIR, 0};
    Tesk::cPhysicsMeshManager meshes;

    void SetUp() override
    {
        world = makeWorld();
        world->setGravity(btVector3(0, -11.81f, 0));
        world->setSolverIterations(4);
    }
    void TearDown() override
    {
        car.reset();
        ground.reset();
        groundShape.reset();
        props.clear();
    }

    void flatGround() { world->addGroundPlane(); }
    // A static plane tilted about x so that driving along +z climbs (angle in radians).
    void slope(float angle)
    {
        groundShape = makeBox({200, 1, 400}, 0);
        btTransform t(btQuaternion(btVector3(1, 0, 0), -angle), btVector3(0, -0.5f, 0));
        ground.reset(world->createRigidBody(groundShape.get(), t, 16, 0xFFFF));
    }
    void spawn(const btTransform& at)
    {
        car = std::make_unique<Tesk::BulletVehicle>(world.get());
        car->load(GetParam(), at);
        ASSERT_NE(car->getChassis(), nullptr);
    }
    void run(float seconds)
    {
        const int steps = int(seconds * 60.0f + 0.5f);
        for (int i = 0; i < steps; ++i)
        {
            world->step(1, 1.0f / 60.0f);
            car->update(1.0f / 60.0f);
        }
    }
    btVector3 position() const { return car->getChassisWorldTransform().getOrigin(); }
    float upright() const { return car->getChassisWorldTransform().getBasis().getColumn(1).y(); }
    int gear() const { return car->getEngine()->getGear(); }

    Tesk::cSmartPtr<Tesk::PhysicsWorld> world;
    std::unique_ptr<Tesk::BulletShapeBox> groundShape;
    std::unique_ptr<Tesk::BulletRigidBody> ground;
    std::unique_ptr<Tesk::BulletVehicle> car;
    std::vector<std::unique_ptr<Tesk::BulletRigidBody>> props;
};

} // namespace

// Everything here runs each shipped car at fixed 1/60 s steps (Bullet step, then the vehicle step),
// with the race world's gravity and solver settings, so every run is the same.

TEST_P(Scenario, SettlesOnItsSprings)
{
    flatGround();
    spawn(at(0, 1.2f, 0));
    run(2);
    const float height = position().y();
    run(1);
    EXPECT_EQ(car->getNumWheelsInContact(), 4);
    EXPECT_NEAR(position().y(), height, 0.005f) << "at rest";
    EXPECT_LT(car->getLinearVelocity().length(), 0.3f);
    // Four equal springs (stiffness per unit of mass) carry the weight: each is compressed by g / (4 k).
    for (const auto& wheel : car->getWheels())
        EXPECT_NEAR(wheel->mSuspensionLength, wheel->getRestLength() - 11.81f / (4 * wheel->getStiffness()), 0.01f);
    EXPECT_EQ(gear(), 0);
    EXPECT_FLOAT_EQ(car->getEngine()->mRpm, car->getEngine()->getIdleRpm()) << "idling";
}

TEST_P(Scenario, AcceleratesAndShiftsUpThroughTheGears)
{
    flatGround();
    spawn(at(0, 1.0f, 0));
    run(1);
    car->setThrottle(1);
    std::vector<int> gears{gear()};
    std::vector<float> shiftTimes;
    for (int i = 0; i < 15 * 60; ++i)
    {
        run(1.0f / 60.0f);
        if (gear() != gears.back())
        {
            gears.push_back(gear());
            shiftTimes.push_back(float(i) / 60.0f);
        }
        ASSERT_GE(car->getEngine()->mRpm, car->getEngine()->getIdleRpm());
        ASSERT_LE(car->getEngine()->mRpm, car->getEngine()->getMaxRpm());
    }
    ASSERT_GE(gears.size(), 4u) << "neutral, then at least gears 1 to 3";
    for (size_t i = 0; i < gears.size(); ++i)
        EXPECT_EQ(gears[i], int(i)) << "only up-shifts, one gear at a time";
    for (size_t i = 2; i < shiftTimes.size(); ++i)
        EXPECT_GE(shiftTimes[i] - shiftTimes[i - 1], 1.5f - 1e-3f) << "shifts pause 1.5 s";
    EXPECT_GT(car->getForwardSpeed(), 25.0f);
    EXPECT_GT(position().z(), 200.0f);
    EXPECT_LT(std::fabs(position().x()), 0.02f * position().z()) << "runs straight";
    EXPECT_GT(upright(), 0.99f);
}

TEST_P(Scenario, BrakesToAStopWithoutReversing)
{
    flatGround();
    spawn(at(0, 1.0f, 0));
    car->setThrottle(1);
    run(4);
    ASSERT_GT(car->getForwardSpeed(), 12.0f);
    car->setThrottle(0);
    car->setBrake(0.85f);
    float lowest = 100;
    for (int i = 0; i < 6 * 60; ++i)
    {
        run(1.0f / 60.0f);
        lowest = std::min(lowest, car->getForwardSpeed());
    }
    EXPECT_NEAR(car->getForwardSpeed(), 0, 0.05f);
    EXPECT_GT(lowest, -0.3f) << "never rolls backwards";
    EXPECT_EQ(gear(), 0) << "a brake below 0.9 does not select reverse";
    EXPECT_GT(upright(), 0.95f);
}

TEST_P(Scenario, ReversesOnTheBrakePedal)
{
    flatGround();
    spawn(at(0, 1.0f, 0));
    run(1);
    car->setBrake(1);
    run(1.0f / 60.0f);
    EXPECT_EQ(gear(), -1);
    run(3);
    EXPECT_LT(car->getForwardSpeed(), -5.0f);
    EXPECT_LT(position().z(), -5.0f);

    car->setBrake(0);
    car->setThrottle(1);
    run(3);
    EXPECT_GE(gear(), 0) << "the throttle brakes in reverse, then leaves it";
    EXPECT_GT(car->getForwardSpeed(), -1.0f);
}

// A locked wheel on this tyre model always slides a little (its force grows linearly up to 3 m/s of
// slip), so holding means creeping slowly where the free car rolls away.
TEST_P(Scenario, HoldsOnASlope)
{
    const float angle = 0.15f;
    const btTransform start(btQuaternion(btVector3(1, 0, 0), -angle), btVector3(0, 1.1f, 0));
    auto downhillSpeedAfter = [&](float brake, float throttle, float torqueScale) {
        SetUp();
        slope(angle);
        spawn(start);
        car->setTorqueScale(torqueScale);
        car->setBrake(brake);
        car->setThrottle(throttle);
        run(4);
        const float speed = -car->getForwardSpeed();
        TearDown();
        return speed;
    };
    const float free = downhillSpeedAfter(0, 0, 1);
    const float braked = downhillSpeedAfter(0.85f, 0, 1);
    EXPECT_GT(free, 3.0f);
    EXPECT_LT(braked, 0.5f);
    // In first gear with the throttle held but too little torque to climb, the automatic brake holds.
    const float held = downhillSpeedAfter(0, 1, 0.05f);
    const float rolling = downhillSpeedAfter(0, 0.4f, 0.05f);
    EXPECT_LT(held, 0.5f);
    EXPECT_GT(rolling, 2.0f * held);
}

// A walkable prop from its physics description: the ramp's triangles come from its ".phy" file.
TEST_P(Scenario, DrivesOverARampFromItsDescription)
{
    flatGround();
    Tesk::sPhysicsMesh* ramp = meshes.getPhysicsMesh("models/props/ramp.xml", 1);
    ASSERT_NE(ramp, nullptr);
    ASSERT_TRUE(ramp->walkable);
    EXPECT_EQ(ramp->shape->getMaterial(), Tesk::ePhysicsMaterial::Wood);
    props.emplace_back(world->createRigidBody(ramp->shape.get(), at(0, 0, 20), 16, 31));
    props.back()->setFriction(ramp->friction);

    spawn(at(0, 1.0f, 0));
    car->setThrottle(1);
    float highest = 0;
    for (int i = 0; i < 5 * 60 && position().z() < 26; ++i)
    {
        run(1.0f / 60.0f);
        highest = std::max(highest, position().y());
    }
    EXPECT_GT(highest, 1.8f) << "climbed the ramp on its wheels";
    EXPECT_GT(upright(), 0.5f);
}

// Replays and ghost cars rely on this: the same inputs at the same fixed steps move the car the same
// way, bit for bit, in a second world of the same process. The chassis transform of every step goes
// into one digest per second of driving, so a difference shows when the runs part.
TEST_P(Scenario, SameInputsGiveTheSameMotion)
{
    auto drive = [&](float steering) {
        SetUp();
        flatGround();
        Tesk::sPhysicsMesh* ramp = meshes.getPhysicsMesh("models/props/ramp.xml", 1);
        EXPECT_NE(ramp, nullptr);
        if (ramp != nullptr)
            props.emplace_back(world->createRigidBody(ramp->shape.get(), at(0, 0, 20), 16, 31));
        spawn(at(0, 1.0f, 0));
        std::vector<std::string> digests;
        cMD5 second;
        // Full throttle over the ramp, a swerve, then braking to a stop: wheels in the air, on the
        // ground, sliding and locked.
        for (int i = 1; i <= 10 * 60; ++i)
        {
            car->setThrottle(i < 6 * 60 ? 1.0f : 0.0f);
            car->setSteering(i > 4 * 60 && i < 5 * 60 ? steering : 0.0f);
            car->setBrake(i >= 6 * 60 ? 1.0f : 0.0f);
            run(1.0f / 60.0f);
            const btTransform t = car->getChassisWorldTransform();
            float state[12];
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    state[row * 3 + col] = t.getBasis()[row][col];
            for (int k = 0; k < 3; ++k)
                state[9 + k] = t.getOrigin()[k];
            second.update(reinterpret_cast<const uint8_t*>(state), sizeof(state));
            if (i % 60 == 0)
            {
                second.finalize();
                digests.push_back(second.hexDigest());
                second = cMD5();
            }
        }
        EXPECT_GT(position().length(), 30.0f) << "the car went somewhere";
        TearDown();
        return digests;
    };
    const std::vector<std::string> first = drive(0.3f);
    EXPECT_EQ(drive(0.3f), first);
    EXPECT_NE(drive(0.29f), first) << "the digests follow the motion";
}

INSTANTIATE_TEST_SUITE_P(ShippedCars, Scenario,
                         ::testing::Values("vehicles/physics/buggy.xml", "vehicles/physics/pickup.xml"),
                         [](const ::testing::TestParamInfo<const char*>& paramInfo) {
                             return std::string(paramInfo.param).find("buggy") != std::string::npos ? "Buggy"
                                                                                                    : "Pickup";
                         });
