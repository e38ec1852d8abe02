/*
 * Checks wheels, engine and whole vehicles in small scenes whose results can be worked out by
 * hand. WheelTest hangs one wheel from a motionless chassis and calls its update without stepping
 * the world, so ray, spring and spin follow from the values just set. VehicleTest writes an XML
 * definition into memory files and loads it, then either calls single stages such as gear shift,
 * engine, brakes or friction on state set by hand, or runs the full loop, stepping the world
 * before each vehicle update. Both fixtures let go of the vehicle and bodies before the shapes and
 * world these use.
 */
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/tests/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace physics_test;
using Tesk::BulletVehicle;
using Tesk::BulletVehicleEngine;
using Tesk::BulletWheel;
using Tesk::sWheelDesc;

namespace
{

// The step of both the world and the vehicle; the factors of 60 in the expected values below come
// from it.
constexpr float kDt = 1.0f / 60.0f;

// A chassis of 100 kg held still at the origin (gravity off) above optional ground, with one wheel
// hanging from the chassis centre.
struct WheelTest : ::testing::Test
{
    // Members are destroyed in reverse order, so shapes outlive the bodies made from them and the
    // world goes last.
    Tesk::cSmartPtr<Tesk::PhysicsWorld> world;
    std::unique_ptr<Tesk::BulletShapeBox> chassisShape = makeBox({1, 0.2f, 1}, 100);
    std::unique_ptr<Tesk::BulletShape> groundShape;
    std::unique_ptr<Tesk::BulletRigidBody> chassis;
    std::unique_ptr<Tesk::BulletRigidBody> ground;

    WheelTest()
    {
        world = makeWorld();
        // Without gravity, and with the world never stepped in these tests, the chassis keeps
        // exactly the position and velocity a test gives it.
        world->setGravity(btVector3(0, 0, 0));
        // Mask 0: the ground never pushes the chassis, only the wheel's ray meets it.
        chassis.reset(world->createRigidBody(chassisShape.get(), at(0, 0, 0), 2, 0));
    }
    ~WheelTest() override
    {
        chassis.reset();
        ground.reset();
    }

    // A ground plane through (0, -depth, 0) with its normal tilted by the angle about z.
    void groundAt(float depth, float tilt = 0)
    {
        // The fourth plane value is the normal's dot product with a point on the plane: untilted
        // at depth 0.65 it is -0.65, the plane y = -0.65. A tilted plane still passes through (0,
        // -depth, 0), so a vertical ray from the origin meets it at the same depth for each angle.
        const btVector3 normal = quatRotate(btQuaternion(btVector3(0, 0, 1), tilt), btVector3(0, 1, 0));
        const float plane[4] = {normal.x(), normal.y(), normal.z(), normal.dot(btVector3(0, -depth, 0))};
        // The old body has to go before the next line frees the shape it was made from.
        ground.reset();
        groundShape = std::make_unique<Tesk::BulletShapePlane>();
        groundShape->create(btTransform::getIdentity(), plane, 0);
        ground.reset(world->createRigidBody(groundShape.get(), btTransform::getIdentity(), 16, 0xFFFF));
    }

    // Travel counts in hundredths to either side of the rest length. The default of 100 allows 0
    // to 2 around a rest length of 1, so the limits stay out of the way unless a test narrows
    // them.
    static sWheelDesc desc(float rest = 1.0f, float radius = 0.3f, float travel = 100)
    {
        sWheelDesc d;
        d.restLength = rest;
        d.radius = radius;
        d.travel = travel;
        return d;
    }
};

} // namespace

// Worked through: ground at 0.65 lies halfway along the 1.3 ray, and less the radius that leaves a
// length of 0.35. The force is 100 x 25 x 0.65 = 1625. A travel of 10 stops the length at 0.9,
// which leaves 100 x 25 x 0.1 = 250. At 50 degrees the factor 1 / cos is 1.556 and the slope
// factor 0.3, giving about 758. At a cosine of 0.05 the inverse would be 20 but is cut to 10,
// giving 4875.
TEST_F(WheelTest, SuspensionFromTheRayHit)
{
    // Ray length = rest 1.0 + radius 0.3; the stiffness 25 acts per unit of the 100 kg chassis.
    const struct
    {
        const char* what;
        float depth, tilt, travel;
        float length, clipped, slopeFactor;
    } cases[] = {
        {"hit at fraction 0.5", 0.65f, 0, 100, 0.35f, 1, 1},
        {"a short hit clamps to the travel", 0.65f, 0, 10, 0.9f, 1, 1},
        {"steep ground carries 0.3 of the spring", 0.65f, 50 * SIMD_RADS_PER_DEG, 100, 0.35f,
         1 / std::cos(50 * SIMD_RADS_PER_DEG), 0.3f},
        {"grazing ground clips the factor at 10", 0.65f, std::acos(0.05f), 100, 0.35f, 10, 0.3f},
    };
    for (const auto& c : cases)
    {
        groundAt(c.depth, c.tilt);
        // A fresh wheel for each case, so no suspension velocity or length carries over from the
        // previous ground.
        BulletWheel wheel(desc(1.0f, 0.3f, c.travel), world.get(), chassis.get());
        wheel.update(kDt);
        ASSERT_TRUE(wheel.mInContact) << c.what;
        EXPECT_EQ(wheel.mGroundBody, ground->getBody()) << c.what;
        EXPECT_NEAR(wheel.mSuspensionLength, c.length, 1e-4f) << c.what;
        EXPECT_NEAR(wheel.mClippedInvContactFactor, c.clipped, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(wheel.mSuspensionVelocity, 0) << c.what;
        const float expected = 100 * c.slopeFactor * 25 * (1.0f - c.length) * c.clipped;
        // The tolerance is relative because the expected forces run from 250 to 4875.
        EXPECT_NEAR(wheel.mSuspensionForce, expected, expected * 1e-3f) << c.what;
        EXPECT_NEAR(wheel.mCompression, 1 - c.length, 1e-4f) << c.what;
        EXPECT_NEAR(wheel.mContactPoint.y(), -c.depth, 1e-4f) << c.what;
    }
}

// The chassis is given a velocity but never moves, so the spring part stays at 1625 and only the
// damping changes. Moving down at 1 adds 100 x 2 x 1 = 200 with the compression value. Moving up
// at 20 would take away 100 x 5 x 20 = 10000 with the relaxation value, far more than the spring
// holds, so the force stops at 0.
TEST_F(WheelTest, DampingFollowsTheSuspensionVelocity)
{
    groundAt(0.65f);
    sWheelDesc d = desc();
    d.dampingCompression = 2;
    d.dampingRelaxation = 5;
    BulletWheel wheel(d, world.get(), chassis.get());
    const float spring = 100 * 25 * 0.65f;
    chassis->setLinearVelocity(btVector3(0, -1, 0));
    wheel.update(kDt);
    EXPECT_FLOAT_EQ(wheel.mSuspensionVelocity, -1) << "compressing";
    EXPECT_NEAR(wheel.mSuspensionForce, spring + 100 * 2, 0.1f);
    chassis->setLinearVelocity(btVector3(0, 20, 0));
    wheel.update(kDt);
    EXPECT_FLOAT_EQ(wheel.mSuspensionForce, 0) << "the spring never pulls";
    EXPECT_FLOAT_EQ(wheel.mLastSuspensionVelocity, 20);
}

// No ground is made here, so the ray meets nothing. The wheel then reports rest length 1.0, and
// its contact point lies at the full ray length, 1.0 + 0.3 below the chassis centre.
TEST_F(WheelTest, InTheAirTheWheelHangsAtRest)
{
    BulletWheel wheel(desc(), world.get(), chassis.get());
    wheel.update(kDt);
    EXPECT_FALSE(wheel.mInContact);
    EXPECT_EQ(wheel.mGroundBody, nullptr);
    EXPECT_FLOAT_EQ(wheel.mSuspensionLength, 1.0f);
    EXPECT_EQ(wheel.mContactNormal, btVector3(0, -1, 0)) << "along the suspension";
    EXPECT_FLOAT_EQ(wheel.mSuspensionForce, 0);
    EXPECT_EQ(wheel.mContactPoint, btVector3(0, -1.3f, 0)) << "the ray's end";
}

TEST_F(WheelTest, RaysIgnoreBodiesOutsideGroup16AndThoseWithoutResponse)
{
    groundAt(0.65f);
    ground->setCollisionFilter(1, 0xFFFF);
    BulletWheel wheel(desc(), world.get(), chassis.get());
    wheel.update(kDt);
    EXPECT_FALSE(wheel.mInContact) << "group 1";
    // Back in group 16, so the group no longer explains why the ray misses.
    ground->setCollisionFilter(16, 15);
    ground->setNoContactResponse();
    wheel.update(kDt);
    EXPECT_FALSE(wheel.mInContact) << "no contact response";
}

TEST_F(WheelTest, CamberTiltsInTheAirAndSettlesOnTheGround)
{
    sWheelDesc d = desc();
    d.camberMin = 0.05f;
    d.camberMax = 0.18f;
    BulletWheel wheel(d, world.get(), chassis.get());
    for (int i = 0; i < 5; ++i)
        wheel.update(kDt);
    EXPECT_NEAR(wheel.mCamber, 0.2f, 1e-5f) << "3 per second, the last step may pass the maximum";
    groundAt(0.65f);
    for (int i = 0; i < 30; ++i)
        wheel.update(kDt);
    EXPECT_FLOAT_EQ(wheel.mCamber, 0.05f);
}

// The physical length jumps to 0.8 - 0.3 = 0.5 in one update, while the visual one moves at 2 per
// second, 1/30 per update: 1.0, 0.967, 0.933. With smoothing off it takes the physical length at
// once.
TEST_F(WheelTest, VisualLengthFollowsAtALimitedRate)
{
    BulletWheel wheel(desc(), world.get(), chassis.get());
    groundAt(0.8f);
    wheel.update(kDt);
    ASSERT_NEAR(wheel.mSuspensionLength, 0.5f, 1e-4f);
    EXPECT_NEAR(wheel.mVisualSuspensionLength, 1.0f - 2 * kDt, 1e-5f);
    wheel.update(kDt);
    EXPECT_NEAR(wheel.mVisualSuspensionLength, 1.0f - 4 * kDt, 1e-5f);
    wheel.mSmoothSuspension = false;
    wheel.update(kDt);
    EXPECT_FLOAT_EQ(wheel.mVisualSuspensionLength, wheel.mSuspensionLength);
}

// A torque changes the spin by torque x dt / inertia, with a wheel inertia of 1.2: 72 gives 72 /
// 60 / 1.2 = 1 rad/s, 144 gives 2 and 7200 gives 100. The tyre torque may bring the wheel to the
// ground spin but not past it, so 4 + 2 stops at 5; the drive torque is added after that and has
// no such stop, which gives 6. The result is held within 200 either way.
TEST_F(WheelTest, SpinIntegration)
{
    const struct
    {
        const char* what;
        float spin, groundSpin, tyreTorque, driveTorque;
        bool locked;
        float expected;
    } cases[] = {
        // 4 + 1.2 * 60 / 1.2 / 60 would be 5... so a tyre torque of 144 pushes 4 rad/s to 6.
        {"the tyre stops at the ground spin", 4, 5, 144, 0, false, 5},
        {"then the drive torque adds", 4, 5, 144, 72, false, 6},
        {"below the ground spin the tyre acts fully", 4, 10, 72, 0, false, 5},
        {"locked wheels restart from 0", 50, 60, 0, 0, true, 0},
        {"the spin is clamped", 199, 300, 0, 7200, false, 200},
        {"also backwards", -199, -300, 0, -7200, false, -200},
    };
    for (const auto& c : cases)
    {
        BulletWheel wheel(desc(), world.get(), chassis.get());
        wheel.mSpin = c.spin;
        wheel.mGroundSpin = c.groundSpin;
        wheel.mTyreTorque = c.tyreTorque;
        wheel.mDriveTorque = c.driveTorque;
        wheel.integrateSpin(c.locked, kDt);
        EXPECT_NEAR(wheel.mSpin, c.expected, 1e-4f) << c.what;
        // Both torques are used up by the step, so each one acts once and has to be written again
        // for the next.
        EXPECT_EQ(wheel.mTyreTorque, 0) << c.what;
        EXPECT_EQ(wheel.mDriveTorque, 0) << c.what;
    }

    BulletWheel wheel(desc(), world.get(), chassis.get());
    // The engine's inertia adds to the wheel's: 144 / 60 / (1.2 + 1.2) = 1. The ground spin of 100
    // is high enough not to cut the tyre torque short.
    wheel.mEngineInertia = 1.2f;
    wheel.mTyreTorque = 144;
    wheel.mGroundSpin = 100;
    wheel.integrateSpin(false, kDt);
    EXPECT_NEAR(wheel.mSpin, 1, 1e-5f) << "the tyre turns the engine too";
    // At the greatest spin in both directions the angle has to wrap rather than grow.
    for (float spin : {200.0f, -200.0f})
    {
        wheel.mSpin = spin;
        wheel.mGroundSpin = spin;
        for (int i = 0; i < 100; ++i)
        {
            wheel.integrateSpin(false, kDt);
            ASSERT_GT(wheel.mSpinAngle, -360);
            ASSERT_LT(wheel.mSpinAngle, 360);
        }
    }
}

TEST_F(WheelTest, SettersAndTuning)
{
    BulletWheel wheel(desc(1.0f, 0.3f, 20), world.get(), chassis.get());
    const struct
    {
        float in, out;
    } steering[] = {{1.0f, 0.75f}, {-2.0f, -0.75f}, {0.3f, 0.3f}};
    for (const auto& s : steering)
    {
        wheel.setSteering(s.in);
        EXPECT_FLOAT_EQ(wheel.getSteering(), s.out);
    }
    wheel.setRestLength(0.6f);
    EXPECT_FLOAT_EQ(wheel.getMinLength(), 0.4f);
    EXPECT_FLOAT_EQ(wheel.getMaxLength(), 0.8f);
    wheel.setStiffness(50);
    wheel.setRadius(0.5f);
    wheel.restoreTuning();
    EXPECT_FLOAT_EQ(wheel.getStiffness(), 25);
    EXPECT_FLOAT_EQ(wheel.getRestLength(), 1.0f);
    EXPECT_FLOAT_EQ(wheel.getRadius(), 0.3f);
    EXPECT_FLOAT_EQ(wheel.getMinLength(), 0.4f) << "the limits stay";
    EXPECT_FLOAT_EQ(wheel.getInertia(), 1.2f);
}

// The model's axes are x along the axle, y forward and z up, unlike the world's, where y is up and
// z forward. The hub hangs one rest length below the connection point, from y = 0 to y = -1.
TEST_F(WheelTest, ModelTransformFollowsAxleSteeringAndHub)
{
    sWheelDesc d = desc();
    d.connectionPoint = btVector3(0.8f, 0, 1);
    BulletWheel wheel(d, world.get(), chassis.get());
    // Without smoothing the hub sits at the physical suspension length.
    wheel.mSmoothSuspension = false;
    wheel.update(kDt);
    btTransform t = wheel.getTransform();
    EXPECT_TRUE((t.getBasis().getColumn(0) - btVector3(-1, 0, 0)).fuzzyZero()) << "x along the axle";
    EXPECT_TRUE((t.getBasis().getColumn(1) - btVector3(0, 0, 1)).fuzzyZero()) << "y forward";
    EXPECT_TRUE((t.getBasis().getColumn(2) - btVector3(0, 1, 0)).fuzzyZero()) << "z up";
    EXPECT_TRUE((t.getOrigin() - btVector3(0.8f, -1, 1)).fuzzyZero()) << "the hub at rest length";
    // In the air this getter gives the hub position, not the end of the ray that mContactPoint
    // holds.
    EXPECT_EQ(wheel.getContactPoint(), btVector3(0.8f, -1, 1));

    // The new angle shows in the transform without another update. Forward starts along z, so
    // atan2(x, z) reads the steering angle directly.
    wheel.setSteering(0.5f);
    t = wheel.getTransform();
    const btVector3 forward = t.getBasis().getColumn(1);
    EXPECT_NEAR(std::atan2(forward.x(), forward.z()), 0.5f, 1e-5f) << "steered about the up axis";
}

namespace
{

// A vehicle from an inline definition: a 400 kg chassis on four wheels (front steered, rear driven)
// over a static floor whose top is at y = 0, so it stands in contact from the start.
struct VehicleTest : ::testing::Test
{
    MemoryFiles files;
    Tesk::cSmartPtr<Tesk::PhysicsWorld> world = makeWorld();
    std::unique_ptr<BulletVehicle> vehicle;
    std::unique_ptr<Tesk::BulletShapeBox> floorShape = makeBox({200, 1, 200}, 0);
    std::unique_ptr<Tesk::BulletRigidBody> floor;

    // The springs text goes into every WHEEL (its default stiffness and damping apply without it).
    void build(float height = 0.75f, const char* engine = kEngine, const std::string& springs = "", int mass = 400)
    {
        std::string wheels;
        // Wheels 0 and 1 are the front pair at z = 1.2, steered and with drive ratio 0; wheels 2
        // and 3 are the rear pair, driven with ratio 1. The tests pick wheels by these indices.
        const float corners[4][2] = {{0.8f, 1.2f}, {-0.8f, 1.2f}, {0.8f, -1.2f}, {-0.8f, -1.2f}};
        for (int i = 0; i < 4; ++i)
            wheels += "<WHEEL><CONNECTIONPOINT x=\"" + std::to_string(corners[i][0]) + "\" y=\"0\" z=\"" +
                      std::to_string(corners[i][1]) + "\"/><SUSPENSION_RESTLENGTH value=\"0.5\"/>" +
                      "<SUSPENSIONTRAVEL value=\"0.2\"/><RADIUS value=\"0.3\"/><STEERED value=\"" +
                      (i < 2 ? "1" : "0") + "\"/><DRIVERATIO value=\"" + (i < 2 ? "0" : "1") + "\"/>" + springs +
                      "</WHEEL>";
        files.add("car.xml", "<VEHICLE><CHASSIS><SHAPE type=\"box\" mass=\"" + std::to_string(mass) + "\">" +
                                 "<SIZE x=\"1.6\" y=\"0.4\" z=\"3\"/></SHAPE></CHASSIS><WHEELS>" + wheels +
                                 "</WHEELS><FRICTION side=\"1\" forward=\"1\" rolling=\"0\"/>" + engine + "</VEHICLE>");
        // The floor box is 1 thick and centred at -0.5, which puts its top at 0. Its group 16 is
        // the one the wheel rays look for.
        floor.reset(world->createRigidBody(floorShape.get(), at(0, -0.5f, 0), 16, 0xFFFF));
        vehicle = std::make_unique<BulletVehicle>(world.get());
        // At the default height of 0.75 the wheels reach 0.5 + 0.3 = 0.8 down, so the springs
        // start 0.05 compressed.
        vehicle->load("car.xml", at(0, height, 0));
        ASSERT_EQ(vehicle->getWheels().size(), 4u);
    }
    ~VehicleTest() override
    {
        // Left to member order the floor would go first, while wheels may still point at the
        // ground body they last touched.
        vehicle.reset();
        floor.reset();
    }
    BulletVehicleEngine& engine() { return *vehicle->getEngine(); }
    BulletWheel& wheel(int i) { return *vehicle->getWheels()[i]; }
    void setDrivenSpin(float spin)
    {
        wheel(2).mSpin = spin;
        wheel(3).mSpin = spin;
    }

    // The position in the RATIO list is the gear number: 0 is neutral, and first to fourth have
    // ratios 3, 2, 1.5 and 1.2. Reverse is gear -1 with its own ratio of -2.
    static constexpr const char* kEngine =
        R"(<ENGINE idleRpm="1000" maxRpm="7000" friction="10" mass="0.2"><TORQUETABLE>
           <ELEM rpm="1000" torque="100"/><ELEM rpm="3000" torque="200"/></TORQUETABLE>
           <GEARBOX diffratio="3" revratio="-2"><RATIO value="0"/><RATIO value="3"/><RATIO value="2"/>
           <RATIO value="1.5"/><RATIO value="1.2"/></GEARBOX></ENGINE>)";
};

} // namespace

// At 2000, halfway between the points (1000, 100) and (3000, 200), the torque is 150; outside the
// points the nearest one holds. An empty table gives 0, and a single point gives its torque at
// each ordinary speed.
TEST_F(VehicleTest, TorqueTableInterpolatesAndClamps)
{
    BulletVehicleEngine e;
    EXPECT_EQ(e.getTorque(2000), 0);
    e.addTorquePoint(1000, 100);
    e.addTorquePoint(3000, 200);
    const float cases[][2] = {{500, 100}, {1000, 100}, {2000, 150}, {3000, 200}, {5000, 200}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(e.getTorque(c[0]), c[1]) << c[0];

    // A NaN engine speed lies neither below, above nor between the points: no torque, and nothing is
    // read outside the table, however short it is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(e.getTorque(nan), 0);
    BulletVehicleEngine single;
    single.addTorquePoint(2000, 120);
    for (float rpm : {0.0f, 2000.0f, 9000.0f})
        EXPECT_FLOAT_EQ(single.getTorque(rpm), 120) << rpm;
    EXPECT_EQ(single.getTorque(nan), 0);
}

// A 1000 kg car on four soft, barely damped springs (stiffness 20 per unit of chassis mass, damping 0.2),
// let go 5 cm above its rest height. Each spring carries a quarter of the weight: k_wheel = m x 20 and
// m g / (4 k_wheel) = 10 / 80 = 0.125 m of compression, so the chassis rests at radius 0.3 + rest length
// 0.5 - 0.125 = 0.675 m. The damping ratio is only 4 x 0.2 / (2 sqrt(4 x 20)) = 0.045, so springs that
// read the chassis a step late (negative damping of 20 x dt = 0.33) bounce higher each time instead.
TEST_F(VehicleTest, BarelyDampedSpringsSettleAtTheStaticCompression)
{
    const float compression = 10.0f / (4 * 20);
    const float restHeight = 0.3f + 0.5f - compression;
    // The empty engine text leaves out the ENGINE element, so nothing but the springs acts on the
    // car.
    build(restHeight + 0.05f, "",
          R"(<STIFFNESS value="20"/><DAMPINGCOMPRESSION value="0.2"/><DAMPINGRELAXATION value="0.2"/>)", 1000);
    // On a plane: rays meet it exactly, where the convex cast against a box wobbles by a millimetre.
    floor.reset();
    world->addGroundPlane();

    std::vector<float> peaks;
    float before = 0, last = restHeight + 0.05f, lowest = 1, highest = 0;
    // Twenty seconds are enough: the swing dies down as exp(-0.4 t), since half of 4 x 0.2 is 0.4.
    // From 5 cm it falls under the 1 mm limit for peaks after about 10 s, and by the last second
    // only about 0.03 mm is left.
    for (int i = 0; i < 20 * 60; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
        const btTransform t = vehicle->getChassisWorldTransform();
        const float y = t.getOrigin().y();
        ASSERT_GT(t.getBasis().getColumn(1).y(), 0.99f) << "tipping at " << i * kDt << " s";
        // The middle of three heights is a peak when it lies above the one before and not below
        // the one after; the strict first test counts a flat top once. The first steps are left
        // out because before starts at 0 and would turn the starting height into a peak.
        if (i > 1 && last > before && last >= y && last - restHeight > 1e-3f)
            peaks.push_back(last);
        before = last;
        last = y;
        if (i >= 19 * 60)
        {
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
        }
    }
    ASSERT_GE(peaks.size(), 5u) << "it bounces";
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_LT(peaks[i], peaks[i - 1]) << "bounce " << i << " rises";
    EXPECT_LT(highest - lowest, 2e-4f) << "at rest over the last second";
    EXPECT_NEAR(last, restHeight, 1e-3f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(wheel(i).mSuspensionLength, 0.5f - compression, 1e-3f) << "wheel " << i;
}

// The gear logic is called directly, without stepping the world, so the car stands still
// throughout. Reverse needs a brake above 0.9. Throttle in reverse leads only to neutral, so going
// from reverse to first takes two calls.
TEST_F(VehicleTest, PedalsChooseTheGearAtRest)
{
    build();
    const struct
    {
        const char* what;
        int gear;
        float throttle, brake;
        int expected;
    } cases[] = {
        {"throttle engages first", 0, 1, 0, 1},
        {"brake selects reverse", 0, 0, 1, -1},
        {"a brake of 0.9 does not", 0, 0, 0.9f, 0},
        {"throttle leaves reverse", -1, 1, 0, 0},
        {"slowing to a stop in first drops to neutral", 1, 0, 0.5f, 0},
        {"a light throttle changes nothing", 0, 0.05f, 0, 0},
        {"the throttle in reverse first goes to neutral", -1, 0.5f, 0, 0},
    };
    for (const auto& c : cases)
    {
        engine().setGear(c.gear);
        vehicle->setThrottle(c.throttle);
        vehicle->setBrake(c.brake);
        engine().updateGearShift(kDt);
        EXPECT_EQ(engine().getGear(), c.expected) << c.what;
    }
}

// Covers the three limits on shifting: the pause after a shift, the downshift when rolling
// backwards, which ignores that pause, and the end of the gear list.
TEST_F(VehicleTest, ShiftsPauseButBackwardsRollingShiftsDown)
{
    build();
    engine().setGear(2);
    vehicle->setThrottle(0);
    vehicle->setBrake(1);
    setDrivenSpin(40); // rolling forward fast: no into-reverse
    // At 1000 rpm in second the table gives 100 x 2 = 200 at the wheels. The same wheel speed in
    // first means 1500 rpm and 125 x 3 = 375, so first is the better gear.
    engine().mRpm = 1000;
    engine().updateGearShift(kDt); // the lower gear gives more torque at the wheels
    EXPECT_EQ(engine().getGear(), 1);

    engine().setGear(4);
    setDrivenSpin(40);
    engine().updateGearShift(kDt);
    EXPECT_EQ(engine().getGear(), 4) << "no torque-driven shift for 1.5 s";
    setDrivenSpin(-1);
    for (int expected : {3, 2, 1, 1})
    {
        engine().shiftDown(100);
        EXPECT_EQ(engine().getGear(), expected) << "backwards: one gear per call, down to first";
    }

    // With four gears after neutral the highest reachable one is 4.
    engine().setGear(4);
    vehicle->setThrottle(1);
    setDrivenSpin(1);
    for (int i = 0; i < 200; ++i)
        engine().shiftUp(1000);
    EXPECT_EQ(engine().getGear(), 4);
}

// At 2000 rpm the table gives 150, less friction 10 leaves 140, and first gear makes 420 of it.
// The engine braking at spin 20 is 3 x 10 x 20 = 600 against the motion, so the wheel on the
// ground gets -180 and the one in the air -600. The wheel carries the engine's inertia times the
// gear ratio squared, 9 x 0.2 = 1.8.
TEST_F(VehicleTest, EngineWritesDriveTorqueToDrivenWheels)
{
    build();
    engine().setGear(1);
    engine().mRpm = 2000;
    setDrivenSpin(20);
    // Contact is set by hand because no wheel has been updated yet.
    wheel(2).mInContact = true;
    wheel(3).mInContact = false;
    engine().update(kDt, 1);
    const float net = 150 - 10;
    const float braking = -(3 * 10 * 1) * 20;
    EXPECT_FLOAT_EQ(wheel(2).mDriveTorque, braking + 3 * net);
    EXPECT_FLOAT_EQ(wheel(3).mDriveTorque, braking) << "a wheel in the air only brakes the engine";
    EXPECT_FLOAT_EQ(wheel(0).mDriveTorque, 0) << "free-rolling wheel";
    EXPECT_FLOAT_EQ(wheel(2).mEngineInertia, 9 * 0.2f);
    // The torque above came from the 2000 set by hand; the update then replaces the reading with
    // the one that follows from the wheel spin, about 1719.
    EXPECT_NEAR(engine().mRpm, 3 * 20 * 3 * 9.549579f, 1e-2f) << "the differential enters only the rpm";

    engine().setRunning(false);
    engine().setGear(3);
    engine().update(kDt, 1);
    EXPECT_EQ(engine().mRpm, 0);
    EXPECT_EQ(engine().getGear(), 3) << "an engine that is off does not shift";
}

TEST_F(VehicleTest, NeutralRevsFreelyAndFallsBelowIdle)
{
    build();
    engine().setGear(0);
    // Too light to engage first, so the engine stays in neutral.
    vehicle->setThrottle(0.05f);
    const float before = engine().getEngineSpeed();
    engine().update(1.0f, 0);
    EXPECT_NEAR(engine().getEngineSpeed(), before - 10 / 0.2f, 1e-3f) << "friction / inertia per second";
    EXPECT_FLOAT_EQ(engine().mRpm, 1000) << "the reading stays at idle";
    // The free engine speed goes on falling by 50 per second, even below zero, while mRpm is held
    // at idle.
    engine().update(1.0f, 0);
    EXPECT_LT(engine().getEngineSpeed(), -50);

    // A definition whose idle lies above its maximum reads the maximum: raised, then capped.
    engine().setup(vehicle.get(), 8000, 7000, 10, 0.2f);
    engine().update(kDt, 0);
    EXPECT_FLOAT_EQ(engine().mRpm, 7000);
}

TEST_F(VehicleTest, WheelsInTheAirGiveTheEngineNoThrottle)
{
    // From a height of 50 half a second of falling covers little more than a metre, so the wheels
    // never meet the floor. Full throttle then engages first gear but neither raises the rpm nor
    // turns the wheels.
    build(50);
    vehicle->setThrottle(1);
    for (int i = 0; i < 30; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
    }
    EXPECT_EQ(vehicle->getNumWheelsInContact(), 0);
    EXPECT_EQ(engine().getGear(), 1) << "the gearbox still engages";
    EXPECT_FLOAT_EQ(engine().mRpm, 1000);
    EXPECT_FLOAT_EQ(vehicle->getMeanDrivenSpin(), 0);
}

// Full brake is a torque of 280, which changes the spin by 280 / 60 / 1.2 = 3.9 in one step. A
// wheel slower than that is set to 0 directly, as the torque would turn it backwards. A faster one
// keeps its spin for now and gets the torque against its direction in mDriveTorque, for the next
// integrateSpin to apply.
TEST_F(VehicleTest, BrakesStopWheelsWithoutReversingThem)
{
    build();
    const struct
    {
        float spin, brake;
        float spinAfter, driveTorque;
    } cases[] = {
        {1, 1, 0, 0},        // 280 / 60 / 1.2 > 1: stops at once
        {100, 1, 100, -280}, // brakes through the next spin integration
        {-100, 0.5f, -100, 140},
        {-1, 1, 0, 0},
        {0, 1, 0, 0},          // a wheel at rest is left alone
        {100, 0.0005f, 100, 0} // below 0.001 nothing happens
    };
    for (const auto& c : cases)
    {
        wheel(0).mSpin = c.spin;
        // Cleared so that the value read back comes from the brakes alone.
        wheel(0).mDriveTorque = 0;
        vehicle->applyBrakes(kDt, c.brake);
        EXPECT_FLOAT_EQ(wheel(0).mSpin, c.spinAfter) << c.spin << " " << c.brake;
        EXPECT_FLOAT_EQ(wheel(0).mDriveTorque, c.driveTorque) << c.spin << " " << c.brake;
    }
    wheel(1).mEnabled = false;
    wheel(1).mSpin = 1;
    vehicle->applyBrakes(kDt, 1);
    EXPECT_EQ(wheel(1).mSpin, 0) << "disabled wheels are braked too";
}

// The grip factor falls from 1 at a slip speed of 0.1 to 0.7 at 0.5, with 0.85 midway at 0.3, and
// takes the sign of the slip.
TEST_F(VehicleTest, TyreGripFallOffAndWindows)
{
    build();
    const float falloff[][2] = {{0.1f, 1}, {0.3f, 0.85f}, {0.5f, 0.7f}, {-0.5f, -0.7f}, {-0.3f, -0.85f}};
    for (const auto& f : falloff)
        EXPECT_NEAR(vehicle->gripFalloff(1, f[0]), f[1], 1e-5f) << f[0];
    // With the linear window of 0.5 at low spin the applied factor at 0.3 m/s is 0.85 * 0.6.
    EXPECT_NEAR(vehicle->gripFalloff(1, 0.3f) * 0.3f / vehicle->lateralWindow(5), 0.51f, 1e-5f);
    // The window depends on the size of the spin, not its sign: 0.5 up to 10, 3 from 20 on. In
    // between 2 - 20 / spin runs from 0 to 1, so at 15 it is 0.5 + 0.667 x 2.5 = 2.17.
    const float windows[][2] = {{0, 0.5f}, {10, 0.5f}, {-10, 0.5f}, {15, 0.5f + (2 - 20.0f / 15) * 2.5f},
                                {20, 3},   {-50, 3}};
    for (const auto& w : windows)
        EXPECT_NEAR(vehicle->lateralWindow(w[0]), w[1], 1e-5f) << w[0];
    vehicle->setLowSpinSlipWindow(3);
    EXPECT_FLOAT_EQ(vehicle->lateralWindow(0), 3);
}

TEST_F(VehicleTest, AirDragAndSlipRatio)
{
    build();
    vehicle->getChassis()->setLinearVelocity(btVector3(10, 0, 0));
    // Forces already on the body would otherwise be part of the total read below.
    vehicle->getChassis()->getBody()->clearForces();
    vehicle->applyAirDrag(kDt);
    const btVector3 force = vehicle->getChassis()->getBody()->getTotalForce();
    EXPECT_NEAR(force.x(), -83.333f, 1e-3f);
    EXPECT_EQ(force.y(), 0);

    // Standing wheels on the floor: forward speed 0.005 gives slip 1.
    for (int i = 0; i < 60; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
    }
    ASSERT_EQ(vehicle->getNumWheelsInContact(), 4);
    // updateFriction is called without a world step, so it sees exactly the speed set here. At the
    // higher speed further down the slip is the rim speed less the road speed over the road speed:
    // (3 - 2) / 2 = 0.5.
    vehicle->getChassis()->setLinearVelocity(btVector3(0, 0, 0.005f));
    vehicle->updateFriction();
    EXPECT_FLOAT_EQ(wheel(0).mSlip, 1);
    vehicle->getChassis()->setLinearVelocity(btVector3(0, 0, 2));
    wheel(0).mSpin = 10;
    vehicle->updateFriction();
    EXPECT_NEAR(wheel(0).mSlip, (10 * 0.3f - 2) / 2, 1e-3f);
}

TEST_F(VehicleTest, ReverseSwapsThePedals)
{
    build();
    for (int i = 0; i < 60; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
    }
    // Set by hand because the brake of 0.8 below is too weak to select reverse from neutral.
    engine().setGear(-1);
    vehicle->setBrake(0.8f);
    for (int i = 0; i < 60; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
    }
    EXPECT_EQ(engine().getGear(), -1);
    EXPECT_LT(vehicle->getForwardSpeed(), -1) << "the brake pedal drives backwards";
    vehicle->setBrake(0);
    vehicle->setThrottle(0.8f);
    const float speed = vehicle->getForwardSpeed();
    for (int i = 0; i < 30; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
    }
    // Speed is negative when backing up, so braking shows as a rising value.
    EXPECT_GT(vehicle->getForwardSpeed(), speed) << "and the throttle brakes";
}

// The top rpm caps every driven wheel, not only the reading: an engine of 3000 rpm at most, through
// the reverse gear (ratio -2, differential 3), turns a driven wheel at 3000 / 9.549579 / 6 = 52.4
// rad/s. The curve drives a wheel (inertia 1.2) up to that spin within a step and no further;
// beyond it the engine only brakes (friction 0.5). Held on the brake pedal from rest the car backs
// up to that spin and no further, where the curve's last 300 Nm against the engine braking of
// 2 x 0.5 x 52.4 would drive it on.
TEST_F(VehicleTest, TheTopRpmBoundsTheWheelsInReverse)
{
    // A flat curve of 300 keeps the torque the same at each rpm, so changes in the wheel torque
    // come from the limit and the engine braking alone.
    build(0.75f, R"(<ENGINE idleRpm="1000" maxRpm="3000" friction="0.5" mass="0.2"><TORQUETABLE>
           <ELEM rpm="1000" torque="300"/><ELEM rpm="3000" torque="300"/></TORQUETABLE>
           <GEARBOX diffratio="3" revratio="-2"><RATIO value="0"/><RATIO value="3"/></GEARBOX></ENGINE>)");
    const float limit = 3000 / 9.549579f / 6;
    engine().setGear(-1);
    wheel(2).mInContact = wheel(3).mInContact = true;
    setDrivenSpin(-limit - 1);
    engine().update(kDt, 1);
    // Reverse spin is negative, so a positive torque slows the wheel: 2 x 0.5 x 53.36 + 1 = 54.36.
    EXPECT_FLOAT_EQ(wheel(2).mDriveTorque, 2 * 0.5f * (limit + 1) + 2 * 0.5f)
        << "engine braking and friction only, no torque from the curve";
    setDrivenSpin(-limit + 1);
    engine().update(kDt, 1);
    // One rad/s is missing, which takes 1.2 x 60 = 72 Nm over one step. With the braking of 52.36
    // against it the sum is -19.64, much less than the 600 the curve could give.
    EXPECT_FLOAT_EQ(wheel(2).mDriveTorque, 2 * 0.5f * (limit - 1) + 2 * 0.5f - 1 * 1.2f / kDt)
        << "just below it the curve drives the wheel up to it within the step, no further";
    setDrivenSpin(-10);
    engine().update(kDt, 1);
    EXPECT_FLOAT_EQ(wheel(2).mDriveTorque, 2 * 0.5f * 10 + 2 * 0.5f - 2 * 300) << "well below it, the whole curve";

    // Clears the spins and gear set by hand, so the drive starts from rest in neutral; the full
    // brake pedal then selects reverse by itself.
    vehicle->reset();
    vehicle->setBrake(1);
    float fastest = 0;
    for (int i = 0; i < 15 * 60; ++i)
    {
        world->step(1, kDt);
        vehicle->update(kDt);
        fastest = std::max(fastest, -vehicle->getMeanDrivenSpin());
    }
    EXPECT_EQ(engine().getGear(), -1);
    std::printf("reverse: driven wheels at most %.1f rad/s (the gear allows %.1f), %.1f m/s backwards\n", fastest,
                limit, -vehicle->getForwardSpeed());
    // The bounds around 52.4 are 53.4 and 49.7: the upper one allows a small overshoot, the lower
    // one shows that the limit, not a lack of torque, ends the acceleration.
    EXPECT_LE(fastest, limit * 1.02f);
    EXPECT_GT(fastest, limit * 0.95f) << "the car reaches the limit";
}

TEST_F(VehicleTest, ResetAndQueries)
{
    build();
    vehicle->setSteering(2);
    EXPECT_FLOAT_EQ(wheel(0).getSteering(), 0.75f);
    EXPECT_FLOAT_EQ(wheel(2).getSteering(), 0) << "rear wheels are not steered";
    wheel(2).mSpin = 10;
    wheel(3).mSpin = 20;
    wheel(0).mSpin = 4;
    int count = 0;
    // The driven spin is the mean over the two rear wheels, (10 + 20) / 2, and leaves out the
    // front wheel's 4. The wheel speed below takes in all four wheels and the radius: 34 x 0.3 / 4
    // = 2.55.
    EXPECT_FLOAT_EQ(vehicle->getDrivenWheelSpin(count), 15);
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(vehicle->getWheelSpeed(), (10 + 20 + 4) * 0.3f / 4);
    EXPECT_NEAR(vehicle->getChassisSize().x(), 1.6f, 1e-4f);

    engine().setGear(3);
    vehicle->getChassis()->setLinearVelocity(btVector3(1, 2, 3));
    // After a reset the gear is neutral and the rpm is at idle. The wheels are out of contact even
    // though the car stands on the floor, until the next update casts their rays again.
    vehicle->reset();
    EXPECT_EQ(engine().getGear(), 0);
    EXPECT_FLOAT_EQ(engine().mRpm, 1000);
    EXPECT_EQ(vehicle->getLinearVelocity(), btVector3(0, 0, 0));
    for (const auto& w : vehicle->getWheels())
    {
        EXPECT_EQ(w->mSpin, 0);
        EXPECT_EQ(w->getSteering(), 0);
        EXPECT_FALSE(w->mInContact);
    }
}
