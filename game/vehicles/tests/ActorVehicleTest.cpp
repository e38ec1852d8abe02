/*
 * Puts a whole car into a running game world and checks how it is built, damaged, tuned, blown up
 * and put together again, and how its driver figure sits in it. The fixture writes the body
 * definitions, starts the engine, builds the models and lays the ground; a world test then places
 * a car and either steps the world or calls one of the car's own steps directly. Tests of random
 * throws and pauses seed rand() and work out the draws beforehand, so the order in which the car
 * draws its numbers is part of what they hold fixed.
 */
#include "engine/core/cObject.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorParticle.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/IDriverFigures.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/vehicles/tests/BoxCarTest.h"
#include "testing/BoxModel.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

// The renderer starts once per process, on the context current then.
const bool gGlContext = testing_support::GlContext::get().ok();

// Walkable: the wheels' rays hit walkable ground.
const char kGroundXml[] =
    "<Body friction=\"0.9\" walkable=\"1\"><Shape type=\"box\" a=\"400\" b=\"2\" c=\"400\" mass=\"0\"/></Body>";
// A wheel that comes off flies as this body.
const char kWheelXml[] = "<Body><Shape type=\"sphere\" radius=\"0.5\" mass=\"15\"/></Body>";
// A wall across the track at z = 20, for crashes.
const char kWallXml[] = "<Body><Shape type=\"box\" a=\"20\" b=\"6\" c=\"1\" mass=\"0\"/></Body>";

// Vehicle 7 is the car under test; vehicle 3 only owns another user car. Tuning groups of 5 levels
// (fractions 0, 0.25 .. 1), the drivetrain of 1 level (always its start values).
const char kCatalog[] = R"(<VEHICLES>
  <VEHICLE id="3" name="Other"><CHASSIS><MESH name="body.h3d"/></CHASSIS><PHYSICS name="car.xml"/>
    <TUNING><ENGINE levels="5"/></TUNING></VEHICLE>
  <VEHICLE id="7" name="Buggy" balanceforce="900" driverx="0.1" drivery="0.8" driverz="-0.2">
    <CHASSIS><MESH name="body.h3d"/></CHASSIS>
    <WHEELMESH name="wheel.h3d"/><RIGHTWHEELMESH name="wheel_r.h3d"/>
    <PHYSICS name="car.xml"/><WHEELPHYSICS name="wheel.xml" radius="0.35" width="0.3"/>
    <ENGINEPOS x="0" y="0.3" z="1.1"/>
    <TUNING>
      <ENGINE levels="5"><FUEL start="1" end="3"/><TORQUE start="1" end="2"/></ENGINE>
      <DRIVETRAIN levels="1"><DRIVERATIO start="0" end="1"/><DRIVERATIO start="0" end="1"/>
        <DRIVERATIO start="1" end="2"/><DRIVERATIO start="1" end="2"/><FRICTION start="4" end="6"/></DRIVETRAIN>
      <SUSPENSION levels="5"><YPOS start="-0.1" end="-0.2"/><STIFFNESS start="30" end="50"/>
        <COMPRESSION start="2.5" end="4.5"/><RELAXATION start="3.5" end="5.5"/><LENGTH start="0.5" end="0.3"/></SUSPENSION>
      <CHASSIS levels="5" start="1" end="2"><DURABILITY start="100" end="201"/></CHASSIS>
    </TUNING>
  </VEHICLE>
</VEHICLES>)";

class ActorVehicleTest : public vehicle_test::BoxCarTest<cGameWorld>
{
protected:
    // The order counts: the engine must run before models and a world are made, and the
    // definitions and models that actors name must be there before the first actor is added.
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        writeData("ground.xml", kGroundXml);
        writeData("wheel.xml", kWheelXml);
        writeData("wall.xml", kWallXml);
        // sizeof counts the literal's terminating zero, which is not part of the XML. The macro
        // stops SetUp too when an assertion inside startEngine fails; by itself such a failure
        // only leaves the function it is in.
        ASSERT_NO_FATAL_FAILURE(startEngine(kCatalog, sizeof kCatalog - 1));
        buildModel("body.h3d", 1.2f);
        buildModel("wheel.h3d", 1.0f);
        buildModel("wheel_r.h3d", 1.0f);
        buildModel("ground.h3d", 1.0f);
        mWorld = std::make_unique<cGameWorld>(false, false, true);
        cActorVehicle::registerClass();

        // The local pointer is gone at the end of SetUp; from then on the world keeps the ground
        // alive. The box is 2 high and centred on y = -1, so its top lies at y = 0.
        cSmartPtr<cActorMesh> ground(static_cast<cActorMesh*>(createObject("cActorMesh")));
        ground->setRenderModelFilename("ground.h3d");
        ground->setPhysicsFilename("ground.xml");
        ground->setPosition(float3{0, -1, 0});
        mWorld->addActor(ground.get());
    }

    // With body null the car takes body.h3d from its record; the explosion tests pass parts.h3d
    // instead. The default place is 1 above the ground, so a test that needs a car at rest has to
    // run some frames first.
    cActorVehicle& addCar(float3 at = {0, 1.0f, 0}, const char* body = nullptr) { return placeCar(at, body); }

    // Steps whole frames, so the time simulated is rounded up to a multiple of dt: run(0.02f)
    // makes two updates of 1/60 s, at t = 0 and t = 0.0167.
    void run(float seconds, float dt = 1.0f / 60)
    {
        for (float t = 0; t < seconds; t += dt)
            mWorld->update(dt);
    }

    // Needs a car that got its model; a refused definition leaves getCarModel() null.
    float forwardVelocity() const { return mCar->getCarModel()->getForwardSpeed(); }
};

// A vehicle definition missing, cut short, junk or without wheels gives no car model instead of
// half of one: the refusal names the file and what is wrong, and the car's controls, placing and
// frames do nothing (placing such a car crashed before).
TEST_F(ActorVehicleTest, ADamagedDefinitionGivesNoCarModel)
{
    // The cut and the wheelless text are made from the real buggy definition, so each differs from
    // a good file in one respect only.
    const std::string whole =
        testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/vehicles/physics/buggy.xml");
    std::string wheelless = whole;
    const size_t wheels = wheelless.find("<WHEELS>");
    ASSERT_NE(wheels, std::string::npos);
    // The closing tag is 9 characters long, so the erased range covers the whole WHEELS element
    // with both its tags.
    wheelless.erase(wheels, wheelless.find("</WHEELS>") + 9 - wheels);
    const struct
    {
        const char* what;
        std::string text; // empty: no file
        // Null means that the file is not readable as XML, where only the start of the message is
        // fixed.
        const char* error;
    } cases[] = {
        {"missing", "", "missing"},
        {"cut short", whole.substr(0, whole.size() / 3), nullptr},
        {"junk", "\x7f\x45\x4c\x46 not a vehicle", nullptr},
        {"no wheels", wheelless, "no WHEELS with a WHEEL"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Whatever car.xml is there from before goes first, so the missing case really finds none
        // and the others find only their own text.
        std::remove((mData / "car.xml").c_str());
        if (!c.text.empty())
            writeData("car.xml", c.text);
        // Made before the car, because the refusal is logged while the car is being placed, and
        // made anew for each case, so the count below is 1 and does not add up over the cases.
        testing_support::LogCapture log;
        cActorVehicle& car = addCar();
        EXPECT_EQ(car.getCarModel(), nullptr);
        // rfind with start position 0 can match at index 0 only, so the second branch tests the
        // prefix and leaves the parser's own words after it open.
        if (c.error)
            EXPECT_EQ(car.getBuildError(), c.error);
        else
            EXPECT_EQ(car.getBuildError().rfind("not XML (", 0), 0u) << car.getBuildError();
        EXPECT_EQ(log.count("Car refused: vehicle definition car.xml: " + car.getBuildError()), 1u);
        car.setThrottle(1.0f);
        car.setBrake(1.0f);
        car.setSteering(0, 0.5f);
        car.applyTuning(*mGameData->getVehicle(7));
        car.resetEngine();
        run(0.1f);
        // The car was placed at y = 1; without a chassis its position still reads as zero.
        EXPECT_EQ(car.getChassisPosition(), (float3{}));
        // Removal is carried out by the world's update, so the two frames that follow clear this
        // car away before the next case places its own.
        mWorld->removeActor(&car);
        run(0.02f);
    }
}

// Follows one catalogue record into the finished car: names and numbers as the record gives them,
// the size as measured from the chassis, one model for each wheel, and last the drive itself.
TEST_F(ActorVehicleTest, CarBuiltFromItsRecordDrivesOnTheGround)
{
    cActorVehicle& car = addCar();
    EXPECT_EQ(car.getClass(), findClass("cActorVehicle"));
    EXPECT_EQ(car.getClass()->base, findClass("cActorMesh"));
    EXPECT_EQ(car.mVehicleId, 7);
    EXPECT_EQ(car.getRenderModelFilename(), "body.h3d");
    EXPECT_EQ(car.getPhysicsFilename(), "car.xml");
    EXPECT_FLOAT_EQ(car.mBalanceForce, 900);
    EXPECT_FLOAT_EQ(car.mWheelWidth, 0.3f);
    EXPECT_EQ(car.mEnginePosition, (float3{0, 0.3f, 1.1f}));
    EXPECT_EQ(car.mSeatPosition, (float3{0.1f, 0.8f, -0.2f}));
    ASSERT_NE(car.getCarModel(), nullptr);
    EXPECT_EQ(car.getCarModel()->getChassis()->getActor(), &car);
    // The buggy's chassis boxes: 1.6 wide, 0.5 + 0.45 + 0.25 high, 3.2 long.
    EXPECT_NEAR(car.mChassisSize.x, 1.6f, 0.05f);
    EXPECT_NEAR(car.mChassisSize.z, 3.2f, 0.05f);

    // One wheel model per wheel, scaled so its 1-unit height matches the 0.35 radius.
    const size_t wheels = car.getCarModel()->getWheels().size();
    // The loops and the saved parameters below are indexed by wheel, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(wheels, 4u);
    for (size_t i = 0; i < wheels; ++i)
    {
        ASSERT_NE(car.getWheelModel(int(i)), nullptr);
        EXPECT_NEAR(car.getWheelModelScale(int(i)), 0.35f / 0.5f, 1e-4f);
    }
    ASSERT_EQ(car.getSavedWheelParams().size(), wheels);
    // This is the untuned value. The tuning test relies on the saved set staying at 30 while the
    // wheels themselves go to 50.
    EXPECT_FLOAT_EQ(car.getSavedWheelParams()[0]->stiffness, 30.0f) << "as the definition reads";

    // The car drops from y = 1 and settles on its springs in this second. Were the start taken
    // earlier, the height check at the end would measure the fall.
    run(1.0f);
    const float3 start = car.getChassisPosition();
    car.setThrottle(1);
    run(3.0f);
    const float3 end = car.getChassisPosition();
    EXPECT_GT(forwardVelocity(), 5.0f) << "full throttle for 3 s";
    EXPECT_GT(end.z - start.z, 5.0f) << "it drives along its forward axis";
    EXPECT_NEAR(end.y, start.y, 0.3f) << "on its wheels";

    // The wheel models follow the wheels: a left wheel (hard point x > 0) sits at its wheel's
    // place, turned half-way about y.
    const btTransform w = car.getCarModel()->getWheels()[0]->getTransform();
    // The matrix is column-major: m[0] to m[2] hold the model's x axis and m[12] to m[14] its
    // position.
    const float* m = nullptr;
    car.getWheelModel(0)->getTransformMatrices(&m, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m[12], w.getOrigin().x(), 1e-4f);
    EXPECT_NEAR(m[14], w.getOrigin().z(), 1e-4f);
    const btVector3 xAxis = w.getBasis().getColumn(0);
    // The axis still carries the wheel scale 0.35 / 0.5 = 0.7, so that is divided out first. Half
    // a turn about y reverses x, hence the minus sign; 3.14 falls about 0.0016 short of a full
    // half turn, which the wider tolerance takes in.
    EXPECT_NEAR(m[0] / 0.7f, -xAxis.x(), 1e-2f) << "turned by 3.14 about its own y";
}

TEST_F(ActorVehicleTest, HardContactsCostDurabilityOnceASecond)
{
    cActorVehicle& car = addCar();
    ASSERT_EQ(car.mDurability, 100);
    struct Case
    {
        float impulse;
        float waitBefore;
        int durability;
        bool touched;
    };
    // 400 costs nothing, 401 one point, 900 three; within the second after a hit nothing.
    const Case cases[] = {
        {0, 0, 100, false}, {400, 0, 100, true}, {401, 0, 99, true}, {900, 0.5f, 99, true}, {900, 0.6f, 96, true}};
    for (const Case& c : cases)
    {
        // Both are cleared for each case, so what is read afterwards comes from this impulse
        // alone. Durability and the cool-down carry over on purpose.
        car.mTouched = false;
        car.mLargestImpulse = 0;
        // Time is taken off by hand instead of running frames. The hit of 401 starts a second of
        // cool-down; 0.5 leaves half of it, so the first 900 costs nothing and does not start the
        // second afresh; 0.6 more brings it to 0, and the next 900 takes 99 down to 96.
        car.mDamageCooldown = std::max(0.0f, car.mDamageCooldown - c.waitBefore);
        car.onContactImpulse(c.impulse, btVector3(0, 0, 0));
        EXPECT_EQ(car.mDurability, c.durability) << c.impulse;
        EXPECT_EQ(car.mTouched, c.touched) << c.impulse;
        EXPECT_EQ(car.mLargestImpulse, c.impulse) << "the largest impulse rises even without damage";
    }

    // A contact point: the sparks stand at the position on the manifold's first body.
    const size_t actors = mWorld->getActorCount();
    // The last hit of the table has just started a new cool-down, which would swallow this
    // contact.
    car.mDamageCooldown = 0;
    // The constructor takes points local to the two bodies; the world positions are separate
    // fields that the collision step normally fills, so they are set here. A and B differ, so
    // sparks placed at the wrong one would show.
    btManifoldPoint point(btVector3(1, 2, 3), btVector3(9, 9, 9), btVector3(0, 1, 0), 0);
    point.m_positionWorldOnA = btVector3(1, 2, 3);
    point.m_positionWorldOnB = btVector3(9, 9, 9);
    // Far more than the 96 points left can absorb, so the limit at 0 is reached.
    point.m_appliedImpulse = 30000 * 300.0f;
    car.onContact(point, nullptr);
    EXPECT_EQ(car.mDurability, 0) << "never below 0";
    ASSERT_EQ(mWorld->getActorCount(), actors + 1);
    // A new actor goes to the end of the world's list, so the count taken before the contact is
    // its index.
    cActor* sparks = mWorld->getActor(actors);
    EXPECT_EQ(sparks->getClass(), findClass("cActorParticle"));
    EXPECT_EQ(sparks->getPosition(), (float3{1, 2, 3}));
    EXPECT_EQ(sparks->getScale(), 50);

    // Reset restores the maximum; the cool-down runs out with the updates.
    car.reset();
    EXPECT_EQ(car.mDurability, car.mMaxDurability);
    // Just over the one second that a hit blocks further damage.
    run(1.05f);
    EXPECT_EQ(car.mDamageCooldown, 0);
}

TEST(ActorVehicle, EngineSmokesBelowAFifthOfItsDurability)
{
    // Two limits show in the table. 25 of 100 is above a fifth and does not smoke, 19 of 100 does;
    // yet 30 of 200 is below a fifth and does not smoke while 29 of 200 does, so durability must
    // be under 30 as well. A maximum of 0 or less must give an answer too: 0 of 0 and 5 of -10
    // smoke, 30 of 0 does not.
    const struct
    {
        int32_t durability, maximum;
        bool smokes;
    } cases[] = {{25, 100, false}, {19, 100, true}, {29, 200, true}, {30, 200, false},
                 {0, 0, true},     {30, 0, false},  {5, -10, true},  {0, 100, true}};
    for (const auto& c : cases)
    {
        // The answer rests on the two fields set here, so a bare car without world or model will
        // do.
        cActorVehicle car;
        car.mDurability = c.durability;
        car.mMaxDurability = c.maximum;
        EXPECT_EQ(car.isEngineSmoking(), c.smokes) << c.durability << " of " << c.maximum;
    }
}

TEST_F(ActorVehicleTest, NitroLightsThenPushesUntilItsTimeRunsOut)
{
    cActorVehicle& car = addCar({0, 20, 0}); // in the air: only the nitro moves it forward
    BulletRigidBody& chassis = *car.getCarModel()->getChassis();
    const float dt = 0.1f;
    // A force acting for dt changes the speed by force x dt / mass, which is what one burning
    // frame must add.
    const float push = dt * cActorVehicle::kNitroForce / chassis.getMass();
    car.startNitro(false, 0.25f);
    // Frames: lights (no push), 0.15 left, 0.05 left, -0.05 (still pushes, burn ends), nothing.
    const float expected[] = {0, push, push, push, 0};
    for (float dv : expected)
    {
        // Stopping the chassis before each frame makes the speed read afterwards this frame's push
        // alone. The world is not stepped here, so neither gravity nor the wheels join in.
        chassis.setLinearVelocity(btVector3(0, 0, 0));
        car.updateNitro(dt);
        EXPECT_NEAR(forwardVelocity(), dv, 1e-3f);
    }
    EXPECT_FALSE(car.mNitroBurning);

    // A stronger chassis pushes harder.
    car.mBoostStrength = 1.5f;
    car.startNitro(true, 1);
    // The first update after the start only lights the nitro, as in the first frame above, so the
    // push is measured on the second.
    car.updateNitro(dt);
    chassis.setLinearVelocity(btVector3(0, 0, 0));
    car.updateNitro(dt);
    EXPECT_NEAR(forwardVelocity(), push * 1.5f, 1e-3f);
    // Of the 1 s burn only a fraction is used up, so it is the reset that ends it and not the time
    // running out.
    car.reset();
    EXPECT_FALSE(car.mNitroBurning);
    EXPECT_EQ(car.mNitroTime, 0);
}

TEST_F(ActorVehicleTest, BalanceTorqueWhenTippedOnTheRearWheels)
{
    cActorVehicle& car = addCar({0, 20, 0});
    btRigidBody& body = *car.getCarModel()->getChassis()->getBody();
    const auto& wheels = car.getCarModel()->getWheels();
    const float dt = 0.1f;
    // The torque is expected in one case: tipped beyond a limit that lies between 30 and 35
    // degrees, with wheels 2 and 3, the rear pair, on the ground and both front wheels off it.
    // Each other case breaks one or more of these conditions.
    const struct
    {
        float degrees;
        bool contact[4];
        bool torque;
    } cases[] = {
        {35, {false, false, true, true}, true},  // cosine 0.819
        {30, {false, false, true, true}, false}, // cosine 0.866
        {35, {true, false, true, true}, false},  // three wheels down
        {35, {false, true, false, true}, false}, // a front wheel down
        {35, {false, false, false, false}, false},
    };
    for (const auto& c : cases)
    {
        car.placeAt({0, 20, 0}, btQuaternion(btVector3(1, 0, 0), c.degrees * float(M_PI) / 180));
        // The car reads the motion state, which the next step would bring up to date.
        body.getMotionState()->setWorldTransform(body.getWorldTransform());
        for (size_t i = 0; i < 4; ++i)
        {
            // The car hangs 20 above the ground and no step casts the wheels' rays, so the
            // contacts are set by hand.
            wheels[i]->mInContact = c.contact[i];
            wheels[i]->mContactNormal = btVector3(0, 1, 0);
        }
        // Bullet adds torques up until they are cleared, so without this a case would still see
        // the torque of the one before.
        body.clearForces();
        car.applyBalance(dt);
        // 900 is the record's balanceforce; for dt = 0.1 that makes 90 for each unit of mass. The
        // car is tipped about x itself, so its x axis still lies along the world's and the y part
        // stays exactly 0.
        const float expected = c.torque ? 900 * dt * car.getCarModel()->getChassis()->getMass() : 0;
        EXPECT_NEAR(body.getTotalTorque().x(), expected, 1e-2f) << c.degrees;
        EXPECT_EQ(body.getTotalTorque().y(), 0);
    }
}

TEST_F(ActorVehicleTest, TuningUsesTheLevelsOfTheCarDrivingThisVehicle)
{
    cActorVehicle& car = addCar();
    // The current car drives another vehicle; the buggy's car is the second one.
    const int32_t other = mUserData->addCar(3, 0);
    const int32_t buggy = mUserData->addCar(7, 0);
    mUserData->setCurrentCar(other);
    // Level 4 is there to be ignored: taken from the current car, the fuel rate would come out as
    // 3 instead of 2.
    mUserData->setCarUpgradeLevel(other, eUpgradeType::Engine, 4);
    mUserData->setCarUpgradeLevel(buggy, eUpgradeType::Engine, 2);
    mUserData->setCarUpgradeLevel(buggy, eUpgradeType::Drivetrain, 3);
    mUserData->setCarUpgradeLevel(buggy, eUpgradeType::Suspension, 4);
    mUserData->setCarUpgradeLevel(buggy, eUpgradeType::Chassis, 2);
    car.applyTuning(*mGameData->getVehicle(7));

    // Levels count from 0, so level 2 of 5 is the fraction 2 / 4: fuel 1 + 0.5 x (3 - 1) = 2,
    // durability 100 + 0.5 x (201 - 100) = 150.5.
    EXPECT_FLOAT_EQ(car.mFuelRate, 2.0f) << "level 2 of 5: halfway";
    EXPECT_FLOAT_EQ(car.mBoostStrength, 1.5f);
    EXPECT_FLOAT_EQ(car.mLiftFactor, 1 + 0.65f * 0.5f);
    EXPECT_EQ(car.mMaxDurability, 150) << "150.5 truncated";
    EXPECT_EQ(car.mDurability, 100) << "reset copies the maximum";
    const BulletVehicle& model = *car.getCarModel();
    EXPECT_FLOAT_EQ(model.getForwardGrip(), 4.0f) << "a group of 1 level keeps its start values";
    // The record's four DRIVERATIO entries go to the wheels in order, and their start values drive
    // the rear pair. The drivetrain stands at level 3 here, but with a single level in the group
    // that changes nothing.
    const float ratios[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        const BulletWheel& wheel = *model.getWheels()[size_t(i)];
        EXPECT_FLOAT_EQ(wheel.mDriveRatio, ratios[i]);
        // Suspension level 4 is the last of 5, so these are the end values of the record.
        EXPECT_FLOAT_EQ(wheel.getStiffness(), 50);
        EXPECT_FLOAT_EQ(wheel.getDampingCompression(), 4.5f);
        EXPECT_FLOAT_EQ(wheel.getDampingRelaxation(), 5.5f);
        EXPECT_FLOAT_EQ(wheel.getRestLength(), 0.3f);
        EXPECT_FLOAT_EQ(wheel.mLocalHardPoint.y(), -0.2f);
    }
    car.reset();
    EXPECT_EQ(car.mDurability, 150);

    // The garage puts the definition's suspension back.
    restoreWheelParams(car.getSavedWheelParams(), *car.getCarModel());
    // The wheels were tuned to 50 in between; had the saved set followed them, there would be
    // nothing to go back to.
    EXPECT_FLOAT_EQ(car.getSavedWheelParams()[0]->stiffness, 30.0f);
}

} // namespace

namespace
{

// A body model of three meshes over one geometry of three boxes: a frame that stays, a door whose
// name holds "fallpart" in the middle, and a roof named just "fallpart".
void buildPartsModel(std::vector<std::unique_ptr<cRenderResource>>& keep)
{
    // Each row holds the lowest x, y, z and then the highest x, y, z of one box.
    const float boxes[3][6] = {{-0.8f, -0.2f, -1.5f, 0.8f, 0.2f, 1.5f},
                               {-0.2f, 0.0f, -0.5f, 0.2f, 0.6f, 0.5f},
                               {-0.6f, 0.6f, -0.6f, 0.6f, 0.7f, 0.6f}};
    std::vector<float> p;
    std::vector<uint32_t> idx;
    for (const auto& b : boxes)
    {
        // Three floats make a vertex, so this is the number of vertices before this box: 0, 8 and
        // 16.
        const uint32_t base = uint32_t(p.size() / 3);
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of corner choose the low or the high value on x, y and z: corner 5,
            // binary 101, takes b[3], b[1] and b[5].
            p.push_back(b[(corner & 1) ? 3 : 0]);
            p.push_back(b[(corner & 2) ? 4 : 1]);
            p.push_back(b[(corner & 4) ? 5 : 2]);
        }
        // Four triangles, two for the face at low z and two for the face at high z. Together they
        // use all eight corners, enough to span the full bounds of the box.
        for (uint32_t i : {0u, 1u, 3u, 0u, 3u, 2u, 4u, 5u, 7u, 4u, 7u, 6u})
            idx.push_back(base + i);
    }
    auto geometry = std::make_unique<cRenderResourceGeometry>("parts.h3d.geo", 0);
    // Three boxes give 3 x 8 = 24 vertices and 3 x 12 = 36 indices. The mesh rows below share them
    // out as first index, index count, first vertex and last vertex: the door has indices 12 to 23
    // and vertices 8 to 15.
    geometry->build(24, 36, p.data(), idx.data(), nullptr, nullptr, nullptr);
    auto model = std::make_unique<cRenderResourceModel>("parts.h3d", 0);
    const sMeshDesc meshes[3] = {{"frame", "box.material", 0, 12, 0, 7, 0},
                                 {"door_fallpart_left", "box.material", 12, 12, 8, 15, 0},
                                 {"fallpart", "box.material", 24, 12, 16, 23, 0}};
    model->build("parts.h3d.geo", meshes, 3);
    // The caller's list takes ownership, so both resources outlive this function and can be found
    // by name when a car asks for parts.h3d.
    keep.push_back(std::move(geometry));
    keep.push_back(std::move(model));
}

// Turns the renderer's column-major matrix into a Bullet transform with the same reordering as
// cVehiclePart::setLocalTransform.
btTransform nodeTransform(H3DNodeId node)
{
    const float* m = nullptr;
    cRenderNodeModel::getNodeTransformMatrices(node, &m, nullptr);
    btTransform t;
    t.setBasis(btMatrix3x3(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]));
    t.setOrigin(btVector3(m[12], m[13], m[14]));
    return t;
}

// Origin and basis rows may each be off by less than 1e-4, which leaves room for rounding on the
// way through the renderer's matrix.
void expectSameTransform(const btTransform& a, const btTransform& b)
{
    EXPECT_LT((a.getOrigin() - b.getOrigin()).length(), 1e-4f);
    for (int r = 0; r < 3; ++r)
        EXPECT_LT((a.getBasis()[r] - b.getBasis()[r]).length(), 1e-4f);
}

// The game's draws after srand(seed): rand() / 2^31.
std::vector<float> draws(unsigned seed, int count)
{
    std::srand(seed);
    std::vector<float> u;
    for (int i = 0; i < count; ++i)
        u.push_back(float(std::rand()) / 2147483648.0f);
    // Seeding again rewinds the sequence, so the car draws the very values returned here. A call
    // of rand() by other code in between would shift them all.
    std::srand(seed);
    return u;
}

// Entries whose actor is gone are passed over, and so is debris with another model, so the result
// is the number of wheels still lying about.
size_t wheelPieces(const cActorVehicle& car)
{
    size_t n = 0;
    for (const auto& piece : car.getDebris()->getPieces())
        if (piece->actor.get() != nullptr && piece->actor->getRenderModelFilename() == "wheel.h3d")
            ++n;
    return n;
}

} // namespace

TEST_F(ActorVehicleTest, ExplodingThrowsOffTheFallpartsTheWheelsAndTheChassis)
{
    // The model has to be there under its name before the car that asks for it is placed.
    buildPartsModel(mModels);
    cActorVehicle& car = addCar({0, 1.0f, 0}, "parts.h3d");
    const auto& parts = car.getBodyParts();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->getName(), "frame");
    const bool detachable[3] = {false, true, true};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(parts[i]->isDetachable(), detachable[i]) << parts[i]->getName();
    run(0.5f);
    // Attached parts sit at chassis x their place in the model (here the model's origin).
    const btTransform chassis = car.getCarModel()->getChassisTransform();
    for (const auto& part : parts)
        expectSameTransform(nodeTransform(H3DNodeId(part->getNodeId())), chassis);

    cUserData& user = *mUserData;
    const int32_t wheelsOff = user.mStats.counters[3];
    // Read before the explosion, which adds to the spin the chassis already has instead of
    // replacing it.
    const btVector3 spin = car.getCarModel()->getChassis()->getAngularVelocity();
    // The draws fall in this order: u[0] to u[4] for the door, u[5] to u[9] for the roof, u[10] to
    // u[13] for the chassis, then two for each wheel from u[14] on. The highest one read below is
    // u[20], so 40 are more than enough.
    const std::vector<float> u = draws(7, 40);
    car.explode();

    // Door, then roof: linear (0, 2 + 2u, 4u - 2), angular (5 + 5u) on each axis, five draws each.
    for (size_t i = 1; i < 3; ++i)
    {
        const cVehiclePart& part = *parts[i];
        ASSERT_EQ(part.getState(), cVehiclePart::Detached);
        ASSERT_NE(part.getBody(), nullptr);
        // The frame never comes off and draws nothing, so the door at index 1 starts at u[0] and
        // the roof at index 2 at u[5].
        const float* v = &u[(i - 1) * 5];
        const btVector3 linear = part.getBody()->getLinearVelocity();
        const btVector3 angular = part.getBody()->getAngularVelocity();
        EXPECT_NEAR(linear.y(), 2 + 2 * v[0], 1e-5f);
        EXPECT_NEAR(linear.z(), 4 * v[1] - 2, 1e-5f);
        EXPECT_EQ(linear.x(), 0);
        EXPECT_NEAR(angular.x(), 5 + 5 * v[2], 1e-5f);
        EXPECT_NEAR(angular.y(), 5 + 5 * v[3], 1e-5f);
        EXPECT_NEAR(angular.z(), 5 + 5 * v[4], 1e-5f);
        EXPECT_EQ(part.getBody()->getCollisionGroup(), 2);
        EXPECT_EQ(part.getBody()->getCollisionMask(), 17);
        EXPECT_FLOAT_EQ(part.getBody()->getMass(), 5);
    }
    // The door's bounds (-0.2, 0, -0.5) to (0.2, 0.6, 0.5) make a box of full size (0.4, 0.6, 1.0).
    btVector3 lo, hi;
    // Asked for at the identity, the shape's box is not widened by the way the loose door happens
    // to be turned.
    parts[1]->getBody()->getBody()->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    EXPECT_NEAR(hi.x() - lo.x(), 0.4f, 0.01f);
    EXPECT_NEAR(hi.y() - lo.y(), 0.6f, 0.01f);
    EXPECT_NEAR(hi.z() - lo.z(), 1.0f, 0.01f);
    EXPECT_EQ(parts[0]->getState(), cVehiclePart::Attached);
    EXPECT_EQ(parts[0]->getBody(), nullptr);

    // The chassis: up at 5 + 5u, its spin grown by 5u on each axis.
    const btVector3 thrown = car.getCarModel()->getChassis()->getLinearVelocity();
    const btVector3 spun = car.getCarModel()->getChassis()->getAngularVelocity();
    EXPECT_NEAR(thrown.y(), 5 + 5 * u[10], 1e-4f);
    EXPECT_EQ(thrown.x(), 0);
    EXPECT_NEAR(spun.x(), spin.x() + 5 * u[11], 1e-4f);
    EXPECT_NEAR(spun.y(), spin.y() + 5 * u[12], 1e-4f);
    EXPECT_NEAR(spun.z(), spin.z() + 5 * u[13], 1e-4f);

    // Every wheel came off once: a wheel piece each (at the wheel, thrown at 2 + 5u up), health
    // 0, the model hidden, statistic 4 counted.
    const auto& wheels = car.getCarModel()->getWheels();
    ASSERT_EQ(car.getDebris()->getPieces().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(wheels[i]->mEnabled);
        EXPECT_EQ(car.mWheelHealth[i], 0);
        EXPECT_EQ(h3dGetNodeFlags(car.getWheelModel(int(i))->getNode()), 15);
        // Pieces stand in the order of the wheels, so piece 3 is checked against u[20].
        cActorMesh* piece = car.getDebris()->getPieces()[i]->actor.get();
        EXPECT_NEAR(piece->getPhysicsBody()->getLinearVelocity().y(), 2 + 5 * u[14 + 2 * i], 1e-4f) << i;
    }
    EXPECT_EQ(user.mStats.counters[3], wheelsOff + 4);

    // Loose parts carry their meshes; the frame keeps following the chassis.
    run(0.5f);
    expectSameTransform(nodeTransform(H3DNodeId(parts[1]->getNodeId())), parts[1]->getTransform());
    expectSameTransform(nodeTransform(H3DNodeId(parts[0]->getNodeId())), car.getCarModel()->getChassisTransform());
    const float3 c = car.getChassisPosition();
    // This door's place in the model is the model's origin, so while attached it would coincide
    // with the chassis; the gap shows that it moves on its own.
    EXPECT_GT(parts[1]->getTransform().getOrigin().distance(btVector3(c.x, c.y, c.z)), 0.2f);

    // A second explosion throws the chassis again, and nothing more comes off.
    btRigidBody* door = parts[1]->getBody()->getBody();
    car.explode();
    EXPECT_EQ(parts[1]->getBody()->getBody(), door);
    // These draws are not worked out beforehand, but 5 + 5u is at least 5 whatever u is.
    EXPECT_GE(car.getCarModel()->getChassis()->getLinearVelocity().y(), 5.0f);
    EXPECT_EQ(wheelPieces(car), 4u);
    EXPECT_EQ(user.mStats.counters[3], wheelsOff + 4);
    car.detachWheel(2);
    EXPECT_EQ(wheelPieces(car), 4u);

    // The wheel pieces live 10 s.
    run(9.0f);
    EXPECT_EQ(wheelPieces(car), 4u);
    run(1.1f);
    EXPECT_EQ(wheelPieces(car), 0u);
}

TEST_F(ActorVehicleTest, ACrashWrecksTheCarAndResetPutsItTogetherAgain)
{
    buildPartsModel(mModels);
    cSmartPtr<cActorMesh> wall(static_cast<cActorMesh*>(createObject("cActorMesh")));
    wall->setRenderModelFilename("ground.h3d");
    wall->setPhysicsFilename("wall.xml");
    wall->setPosition(float3{0, 3, 20});
    mWorld->addActor(wall.get());
    cActorVehicle& car = addCar({0, 1.0f, 0}, "parts.h3d");
    run(0.5f);

    // Into the wall at 25 m/s; contacts reach the car as the race world hands them on.
    car.getCarModel()->getChassis()->setLinearVelocity(btVector3(0, 0, 25));
    const int32_t before = car.mDurability;
    // 90 frames are 1.5 s. At 25 m/s the 20 m to the wall take about 0.8 s, so the crash falls
    // well within them.
    for (int frame = 0; frame < 90; ++frame)
    {
        mWorld->update(1.0f / 60);
        btDispatcher* dispatcher = mWorld->getPhysicsWorld()->getDynamicsWorld()->getDispatcher();
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
        {
            btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            // The bodies' user pointers are compared as plain addresses, so the car is first
            // converted to the cActor pointer they hold; a derived object's address need not equal
            // that of its base.
            const void* self = static_cast<cActor*>(&car);
            // The car may be either body of a pair, so a manifold is skipped only when neither
            // side is the car.
            if (manifold->getBody0()->getUserPointer() != self && manifold->getBody1()->getUserPointer() != self)
                continue;
            for (int c = 0; c < manifold->getNumContacts(); ++c)
                car.onContact(manifold->getContactPoint(c), wall.get());
        }
    }
    // The hit was well over the limit: the body lost durability (a wreck as the race world judges it).
    EXPECT_LT(car.mDurability, before);
    car.explode();
    EXPECT_EQ(car.getBodyParts()[1]->getState(), cVehiclePart::Detached);
    EXPECT_EQ(car.getDebris()->getPieces().size(), 4u);
    run(1.0f);
    // Weak pointers watch the pieces without keeping them alive. An empty debris list alone would
    // not show that the actors themselves are gone.
    std::vector<cWeakPtr<cActorMesh>> pieces;
    for (const auto& piece : car.getDebris()->getPieces())
        pieces.emplace_back(piece->actor.get());

    car.reset();
    EXPECT_EQ(car.mDurability, car.mMaxDurability);
    EXPECT_TRUE(car.getDebris()->getPieces().empty());
    // The reset takes the pieces out of the debris at once, but their actors leave the world only
    // with its updates.
    run(0.1f);
    for (const auto& piece : pieces)
        EXPECT_FALSE(piece.isValid());
    for (const auto& part : car.getBodyParts())
    {
        EXPECT_EQ(part->getState(), cVehiclePart::Attached);
        EXPECT_EQ(part->getBody(), nullptr);
        // The parts had flown off on their own, so the mesh nodes must be back at the chassis and
        // not where the loose bodies last left them.
        expectSameTransform(nodeTransform(H3DNodeId(part->getNodeId())), car.getCarModel()->getChassisTransform());
    }
    for (size_t i = 0; i < car.getCarModel()->getWheels().size(); ++i)
    {
        EXPECT_TRUE(car.getCarModel()->getWheels()[i]->mEnabled);
        EXPECT_EQ(car.mWheelHealth[i], car.mWheelStrength);
        EXPECT_EQ(h3dGetNodeFlags(car.getWheelModel(int(i))->getNode()), 0);
    }
    // Whole again, it explodes again.
    car.explode();
    EXPECT_EQ(car.getDebris()->getPieces().size(), 4u);
}

namespace
{

// A figure maker that records what the car asks of its figures (plain mesh actors here).
struct RecordingFigures : IDriverFigures
{
    cSmartPtr<cActorMesh> create(int32_t aiMode, const char* modelFile) override
    {
        modes.push_back(aiMode);
        // A real mesh actor, because the car adds the figure to its world and moves it about.
        cSmartPtr<cActorMesh> figure(new cActorMesh());
        figure->setRenderModelFilename(modelFile);
        return figure;
    }
    void setHeadRates(cActorMesh&, float turnRate, float returnRate) override
    {
        turn = turnRate;
        back = returnRate;
    }
    void setLook(cActorMesh&, const float3& target, bool active) override
    {
        lookTarget = target;
        looking = active;
    }
    void showEmote(cActorMesh&, int32_t emote, float seconds) override { emotes.push_back({float(emote), seconds}); }
    void applyPlayerSkins(cActorMesh&) override { ++dressed; }
    // A null figure clears the record whatever car comes with it.
    void setVehicle(cActorMesh* figure, cActor* car) override { seatedIn = figure != nullptr ? car : nullptr; }

    // Grows by one for each figure made, so its size tells whether attaching built a new figure or
    // kept the old one.
    std::vector<int32_t> modes;
    float turn = 0, back = 0;
    float3 lookTarget;
    bool looking = false;
    std::vector<std::pair<float, float>> emotes;
    int dressed = 0;
    cActor* seatedIn = nullptr;
};

class CarDriverTest : public ActorVehicleTest
{
protected:
    void SetUp() override
    {
        // The base brings up the engine, which has to run before the driver models can be built.
        ActorVehicleTest::SetUp();
        buildModel("models/driver/driver.h3d", 1.0f);
        buildModel("models/driver/test_driver.h3d", 1.0f);
    }
    // A car handed the recording figure maker, as its world hands it the game's.
    cActorVehicle& addCar()
    {
        cActorVehicle& car = ActorVehicleTest::addCar();
        car.setDriverFigures(&mFigures);
        return car;
    }
    // Counts the joints of the whole physics world. The car itself brings none, so the number is
    // that of seated driver bodies.
    int constraints() const { return mWorld->getPhysicsWorld()->getDynamicsWorld()->getNumConstraints(); }

    RecordingFigures mFigures;
};

} // namespace

TEST_F(CarDriverTest, ADriverWithoutBodyFollowsTheSeat)
{
    cActorVehicle& car = addCar();
    // A null model name selects driver.h3d, and false asks for a figure without a physics body.
    car.attachDriver(nullptr, false);
    ASSERT_NE(car.getDriver(), nullptr);
    EXPECT_EQ(car.getDriver()->getRenderModelFilename(), "models/driver/driver.h3d");
    EXPECT_EQ(car.getDriver()->getWorld(), mWorld.get());
    EXPECT_EQ(mFigures.modes, std::vector<int32_t>{0});
    EXPECT_FLOAT_EQ(mFigures.turn, 5.0f);
    EXPECT_FLOAT_EQ(mFigures.back, 5.0f);
    EXPECT_EQ(mFigures.dressed, 1);
    EXPECT_EQ(mFigures.seatedIn, &car);
    EXPECT_EQ(car.getDriverBody(), nullptr);
    EXPECT_EQ(constraints(), 0);

    // Tipped and moving, the figure sits at chassis x seat (0.1, 0.8, -0.2) in the chassis's turn.
    car.placeAt(float3{0, 3, 0}, btQuaternion(btVector3(0, 0, 1), 0.4f));
    car.getCarModel()->getChassis()->setAngularVelocity(btVector3(0, 1, 0));
    run(0.3f);
    const btTransform c = car.getCarModel()->getChassisTransform();
    const float* m = nullptr;
    car.getDriver()->getModelNode()->getTransformMatrices(&m, nullptr);
    const btVector3 seat = c * btVector3(0.1f, 0.8f, -0.2f);
    EXPECT_NEAR(m[12], seat.x(), 1e-4f);
    EXPECT_NEAR(m[13], seat.y(), 1e-4f);
    EXPECT_NEAR(m[14], seat.z(), 1e-4f);
    EXPECT_NEAR(m[0], c.getBasis()[0][0], 1e-4f);
    // m[1] is the y part of the figure's x axis, which Bullet keeps in row 1, column 0.
    EXPECT_NEAR(m[1], c.getBasis()[1][0], 1e-4f);
    // Without a body the look timer stands still.
    EXPECT_FLOAT_EQ(car.mLookTimer, 2.0f);
    EXPECT_FALSE(mFigures.looking);

    car.showDriverEmote(3, 1.5f);
    ASSERT_EQ(mFigures.emotes.size(), 1u);
    EXPECT_EQ(mFigures.emotes[0], (std::pair<float, float>{3, 1.5f}));

    // A figure the world let go is skipped; the next attach makes a new one.
    cWeakPtr<cActorMesh> first = car.getDriver();
    mWorld->removeActor(first.get());
    // Removal waits for the next update; a step of 0 carries it out without letting time pass.
    mWorld->update(0);
    EXPECT_FALSE(first.isValid());
    car.showDriverEmote(1, 1);
    EXPECT_EQ(mFigures.emotes.size(), 1u);
    car.attachDriver("models/driver/test_driver.h3d", false);
    ASSERT_NE(car.getDriver(), nullptr);
    EXPECT_EQ(car.getDriver()->getRenderModelFilename(), "models/driver/test_driver.h3d");
}

TEST_F(CarDriverTest, ASeatedDriverRocksAboutTheCarsXAxisOnly)
{
    cActorVehicle& car = addCar();
    // The flag true gives the figure a body of its own, joined to the chassis by one constraint,
    // and the figure maker is then asked for mode 3 instead of 0.
    car.attachDriver(nullptr, true);
    EXPECT_EQ(mFigures.modes, std::vector<int32_t>{3});
    ASSERT_NE(car.getDriverBody(), nullptr);
    ASSERT_NE(car.getDriverJoint(), nullptr);
    EXPECT_EQ(constraints(), 1);
    EXPECT_FLOAT_EQ(car.getDriverBody()->getMass(), 5.0f);
    // The body shares the space of the car, so it must not push on what it touches; the joint
    // alone holds it.
    EXPECT_NE(car.getDriverBody()->getBody()->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE, 0);

    // Full throttle, then a hard stop: the figure keeps its seat and leans forward and back, no more
    // than 0.1 rad and only about the car's x axis.
    float largestLean = 0, largestSlide = 0, largestOther = 0;
    auto watch = [&] {
        const btTransform c = car.getCarModel()->getChassis()->getTransform();
        const btTransform d = car.getDriverBody()->getTransform();
        const btVector3 seat = c * btVector3(0.1f, 0.8f, -0.2f);
        largestSlide = std::max(largestSlide, float((d.getOrigin() - seat).length()));
        // The transpose of a rotation is its inverse, so this is the figure's turn as seen from
        // the car, free of the car's own heading and pitch.
        const btMatrix3x3 relative = c.getBasis().transpose() * d.getBasis();
        btScalar yaw, pitch, roll;
        // Bullet's order is yaw about z, pitch about y and roll about x, so roll is the lean that
        // is allowed and the other two must stay near 0.
        relative.getEulerZYX(yaw, pitch, roll);
        largestLean = std::max(largestLean, float(std::fabs(roll)));
        largestOther = std::max(largestOther, float(std::max(std::fabs(yaw), std::fabs(pitch))));
    };
    // Two seconds of full throttle, then two of full brake. Measuring after each frame catches the
    // peaks, which the state at the end would not show.
    for (int frame = 0; frame < 240; ++frame)
    {
        car.setThrottle(frame < 120 ? 1.0f : 0.0f);
        car.setBrake(frame < 120 ? 0.0f : 1.0f);
        mWorld->update(1.0f / 60);
        watch();
    }
    // The lower limit matters as much as the upper one: a figure fixed rigidly to the seat would
    // pass all the other checks.
    EXPECT_GT(largestLean, 0.005f);
    EXPECT_LT(largestLean, 0.1f);
    EXPECT_LT(largestOther, 0.02f);
    EXPECT_LT(largestSlide, 0.05f);
    // The figure stands where its body is.
    const btVector3 body = car.getDriverBody()->getTransform().getOrigin();
    EXPECT_NEAR(car.getDriver()->getPosition().y, body.y(), 1e-4f);

    // Attaching with a body again replaces the joint rather than adding one.
    car.attachDriver(nullptr, true);
    EXPECT_EQ(constraints(), 1);
    // Still one figure made: attaching again keeps the figure and renews only its body's joint.
    EXPECT_EQ(mFigures.modes.size(), 1u);
    car.detachDriver();
    EXPECT_EQ(constraints(), 0);
    EXPECT_EQ(car.getDriverBody(), nullptr);
    EXPECT_EQ(car.getDriver(), nullptr);
    // The car has let go of the figure already, while the world still holds it until its next
    // update.
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 1u);
}

TEST_F(CarDriverTest, TheDriverLooksAtTheTargetNowAndThen)
{
    cActorVehicle& car = addCar();
    car.attachDriver(nullptr, true);
    car.setDriverLookTarget(float3{5, 1, 9});
    // u[0] sets the length of the first look and u[1] the pause after it. Detaching and attaching
    // in between must not draw, or the pause would be checked against the wrong value.
    const std::vector<float> u = draws(3, 4);
    // 2 s to the first look, which lasts 1.5 + 2u; then a pause of 6 + 8u.
    car.updateDriver(1.99f);
    EXPECT_EQ(car.mLookState, 0);
    // The timer goes from 0.01 to -0.01 here. The new look starts with its full length, so the
    // overshoot is dropped and not taken off it.
    car.updateDriver(0.02f);
    EXPECT_EQ(car.mLookState, 1);
    EXPECT_NEAR(car.mLookTimer, 1.5f + 2 * u[0], 1e-5f);
    EXPECT_TRUE(mFigures.looking);
    EXPECT_EQ(mFigures.lookTarget, (float3{5, 1, 9}));

    // Detaching and attaching again keeps the timer running.
    car.detachDriver();
    car.attachDriver(nullptr, true);
    EXPECT_EQ(car.mLookState, 1);
    // A thousandth beyond the look's length, so that rounding cannot leave the timer just above 0.
    car.updateDriver(1.5f + 2 * u[0] + 0.001f);
    EXPECT_EQ(car.mLookState, 0);
    EXPECT_FALSE(mFigures.looking);
    EXPECT_NEAR(car.mLookTimer, 6 + 8 * u[1], 1e-4f);
}

TEST_F(CarDriverTest, ACarLeavingItsWorldTakesItsDriverAlong)
{
    cActorVehicle& car = addCar();
    car.attachDriver(nullptr, true);
    cWeakPtr<cActorMesh> driver = car.getDriver();
    mWorld->removeActor(&car);
    mWorld->update(0);
    // The joint refers to the chassis body, so it has to leave the physics world together with the
    // car.
    EXPECT_EQ(constraints(), 0);
    // The driver is let go while the car leaves, so a second update is given for the figure itself
    // to disappear.
    mWorld->update(0);
    EXPECT_FALSE(driver.isValid());
}
