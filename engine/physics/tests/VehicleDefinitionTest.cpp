/*
 * Feeds small XML vehicle definitions to BulletVehicle and checks what it builds from them:
 * chassis, wheels, friction, engine and gearbox, along with the defaults and the errors or
 * warnings for bad input. The fixture's load helper wraps a fragment in a VEHICLE element, stores
 * it as an in-memory file and loads it into a new vehicle, which the test then reads through its
 * getters. Tests about warnings open a LogCapture before the load they watch. Several defaults
 * depend on whether an element is absent or merely lacks an attribute, so the two cases are
 * checked separately.
 */
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsMeshData.h"
#include "engine/physics/tests/PhysicsTestSupport.h"
#include "testing/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <gtest/gtest.h>

using namespace physics_test;
using Tesk::BulletVehicle;

namespace
{

// Gives each test its own files and world. A vehicle is built on the world's raw pointer and so
// has to go first; vehicles held in a test body do, because locals are destroyed before the
// fixture's members.
struct DefinitionTest : ::testing::Test
{
    // The vehicle is handed only a file name, so a definition must be added here before it is
    // loaded.
    MemoryFiles files;
    Tesk::cSmartPtr<Tesk::PhysicsWorld> world = makeWorld();

    // Loads a definition whose VEHICLE element holds the text (a one-box chassis unless it has its own).
    std::unique_ptr<BulletVehicle> load(const std::string& inner)
    {
        // The search is for the opening text without its closing bracket, so a CHASSIS with
        // attributes counts too. The stand-by box keeps tests of other elements from failing for
        // want of a chassis.
        const std::string chassis =
            inner.find("<CHASSIS") == std::string::npos ? R"(<CHASSIS><SHAPE type="box" mass="100"/></CHASSIS>)" : "";
        // Each load reuses this name, which is why the range test can look for "car.xml: " in
        // every warning.
        files.add("car.xml", "<VEHICLE>" + chassis + inner + "</VEHICLE>");
        auto vehicle = std::make_unique<BulletVehicle>(world.get());
        vehicle->load("car.xml", at(0, 5, 0));
        return vehicle;
    }
};

} // namespace

TEST_F(DefinitionTest, MissingOrBrokenFilesLeaveTheVehicleEmpty)
{
    testing_support::LogCapture log;
    BulletVehicle missing(world.get());
    missing.load("nowhere.xml", at(0, 0, 0));
    EXPECT_EQ(missing.getChassis(), nullptr);
    EXPECT_EQ(log.count("BulletVehicle create error. File not found: nowhere.xml"), 1u);
    EXPECT_EQ(missing.getLoadError(), "missing");

    // Quietly refused; the caller is told what is wrong.
    const struct
    {
        // For the unclosed text, 9 + 9 characters make 18 bytes, so byte 17, counted from zero, is
        // the last one. The cone case shows that an unknown shape type leaves the chassis unusable
        // and that the ENGINE after it is not built either.
        const char* text;
        const char* error;
    } silent[] = {
        {"<CAR/>", "no VEHICLE element"},
        {"<VEHICLE><WHEELS><WHEEL/></WHEELS></VEHICLE>", "no CHASSIS with a usable SHAPE"},
        {"<VEHICLE><CHASSIS>", "not XML (Start-end tags mismatch at byte 17)"},
        {R"(<VEHICLE><CHASSIS><SHAPE type="cone"/></CHASSIS><ENGINE/></VEHICLE>)", "no CHASSIS with a usable SHAPE"},
    };
    for (const auto& [text, error] : silent)
    {
        // Clearing first makes the empty-log check below speak for this case alone, and drops the
        // "File not found" message from above.
        log.clear();
        files.add("bad.xml", text);
        BulletVehicle vehicle(world.get());
        vehicle.load("bad.xml", at(0, 0, 0));
        EXPECT_EQ(vehicle.getLoadError(), error) << text;
        EXPECT_EQ(vehicle.getChassis(), nullptr) << text;
        EXPECT_TRUE(vehicle.getWheels().empty()) << text;
        EXPECT_EQ(vehicle.getEngine(), nullptr) << text;
        EXPECT_TRUE(log.empty()) << text;
        vehicle.update(0.01f); // a vehicle without chassis steps as a no-op
        EXPECT_EQ(vehicle.getForwardSpeed(), 0);
    }
    // A chassis without wheels is built, and said to be no car.
    EXPECT_EQ(load("")->getLoadError(), "no WHEELS with a WHEEL");
    // An empty error string means success, and a WHEEL with no children is enough to reach it.
    EXPECT_EQ(load("<WHEELS><WHEEL/></WHEELS>")->getLoadError(), "");
}

TEST_F(DefinitionTest, FrictionDefaultsAndOverrides)
{
    // Side and forward grip have two defaults: 4 when FRICTION is absent, 0 when it is there
    // without the attribute. Air and rolling keep the same default either way. The brakeforce
    // attribute is a factor on the torque, so 1.5 gives 280 * 1.5 = 420.
    const struct
    {
        const char* friction;
        float side, forward, air, rolling, brakeTorque;
    } cases[] = {
        {"", 4, 4, 0.5f, 2.5f, 280},
        {"<FRICTION/>", 0, 0, 0.5f, 2.5f, 280},
        {R"(<FRICTION side="1" forward="2" air="0.1" rolling="0.01" brakeforce="1.5"/>)", 1, 2, 0.1f, 0.01f, 420},
    };
    for (const auto& c : cases)
    {
        auto vehicle = load(c.friction);
        EXPECT_FLOAT_EQ(vehicle->getSideGrip(), c.side) << c.friction;
        EXPECT_FLOAT_EQ(vehicle->getForwardGrip(), c.forward) << c.friction;
        EXPECT_FLOAT_EQ(vehicle->getAirDrag(), c.air) << c.friction;
        EXPECT_FLOAT_EQ(vehicle->getRollingResistance(), c.rolling) << c.friction;
        EXPECT_FLOAT_EQ(vehicle->getBrakeTorque(), c.brakeTorque) << c.friction;
    }
    auto curve =
        load(R"(<FRICTION><SLIPCURVE><ELEM slip="0.1" force="1"/><ELEM slip="1" force="0.6"/></SLIPCURVE></FRICTION>)");
    // The size is asserted first because the next line indexes the second entry.
    ASSERT_EQ(curve->getSlipCurve().size(), 2u);
    EXPECT_FLOAT_EQ(curve->getSlipCurve()[1].force, 0.6f);
}

TEST_F(DefinitionTest, WheelsTakeTheirElementsOrDefaults)
{
    // The first wheel is empty and shows the defaults; the second sets its own values. Suspension
    // limits are rest length minus and plus travel: 1 - 5 = -4 and 1 + 5 = 6 for the first, 0.5 -
    // 0.2 = 0.3 and 0.5 + 0.2 = 0.7 for the second.
    auto vehicle = load(R"(<WHEELS>
        <WHEEL/>
        <WHEEL><CONNECTIONPOINT x="0.8" y="-0.1" z="1.2"/><SUSPENSION_RESTLENGTH value="0.5"/>
            <SUSPENSIONTRAVEL value="0.2"/><STIFFNESS value="40"/><DAMPINGCOMPRESSION value="2"/>
            <DAMPINGRELAXATION value="4"/><STEERED value="2"/><DRIVERATIO value="0"/><RADIUS value="0.4"/>
            <CAMBER min="0.05" max="0.2"/></WHEEL>
        </WHEELS>)");
    ASSERT_EQ(vehicle->getWheels().size(), 2u);
    const Tesk::BulletWheel& plain = *vehicle->getWheels()[0];
    EXPECT_FLOAT_EQ(plain.getRestLength(), 1.0f);
    EXPECT_FLOAT_EQ(plain.getMinLength(), -4.0f) << "travel 5 either way";
    EXPECT_FLOAT_EQ(plain.getMaxLength(), 6.0f);
    EXPECT_FLOAT_EQ(plain.getStiffness(), 25);
    EXPECT_FLOAT_EQ(plain.getDampingCompression(), 1);
    EXPECT_FLOAT_EQ(plain.getDampingRelaxation(), 3);
    EXPECT_FLOAT_EQ(plain.getRadius(), 0.3f);
    EXPECT_FALSE(plain.mSteered);
    EXPECT_FLOAT_EQ(plain.mDriveRatio, 1);
    EXPECT_EQ(plain.mLocalDirection, btVector3(0, -1, 0));
    EXPECT_EQ(plain.mLocalAxle, btVector3(-1, 0, 0));

    const Tesk::BulletWheel& tuned = *vehicle->getWheels()[1];
    EXPECT_NEAR(tuned.getMinLength(), 0.3f, 1e-6f);
    EXPECT_NEAR(tuned.getMaxLength(), 0.7f, 1e-6f);
    EXPECT_EQ(tuned.mLocalHardPoint, btVector3(0.8f, -0.1f, 1.2f));
    EXPECT_TRUE(tuned.mSteered) << "any value but 0 steers";
    // Zero is a valid drive ratio and must not be mistaken for a missing element, which would give
    // 1.
    EXPECT_FLOAT_EQ(tuned.mDriveRatio, 0);
    EXPECT_FLOAT_EQ(tuned.getRadius(), 0.4f);
    EXPECT_FLOAT_EQ(vehicle->getWheelRadius(1), 0.4f);
    // An index outside the wheel list, on either side, yields 1.0. That differs from the default
    // radius of 0.3, so the fallback can be told from a real wheel.
    EXPECT_FLOAT_EQ(vehicle->getWheelRadius(99), 1.0f);
    EXPECT_FLOAT_EQ(vehicle->getWheelRadius(-1), 1.0f);
}

TEST_F(DefinitionTest, ChassisShapesMassesAndFilter)
{
    // This fragment brings its own CHASSIS, so load adds no box and the shape stays alone.
    auto lone = load(
        R"(<CHASSIS><SHAPE type="box" mass="500"><SIZE x="2" y="1" z="4"/><POS x="0" y="1" z="0"/></SHAPE></CHASSIS>)");
    ASSERT_NE(lone->getChassis(), nullptr);
    btRigidBody* body = lone->getChassis()->getBody();
    ASSERT_EQ(body->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE) << "a lone shape is the chassis";
    EXPECT_EQ(lone->getChassisSize(), btVector3(2, 1, 4)) << "centred on the body";
    EXPECT_FLOAT_EQ(lone->getChassis()->getMass(), 500);
    EXPECT_EQ(lone->getChassis()->getCollisionGroup(), 2);
    EXPECT_EQ(lone->getChassis()->getCollisionMask(), 27);
    EXPECT_FLOAT_EQ(body->getFriction(), 0.8f);
    // Bullet never puts a body in this state to sleep, so a car standing still goes on being
    // simulated.
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);

    auto pair = load(R"(<CHASSIS><SHAPE type="box" mass="1"><POS x="0" y="1" z="0"/></SHAPE>
        <SHAPE type="sphere" mass="2"><POS x="0" y="0" z="2"/></SHAPE></CHASSIS>)");
    // The cast is only valid for a compound, so the type is asserted before any child is read.
    // Children follow the order in the file, box then sphere, and their masses add up: 1 + 2 = 3.
    auto* compound = static_cast<btCompoundShape*>(pair->getChassis()->getBody()->getCollisionShape());
    ASSERT_EQ(compound->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    EXPECT_EQ(compound->getChildTransform(0).getOrigin(), btVector3(0, 1, 0));
    EXPECT_FLOAT_EQ(pair->getChassis()->getMass(), 3);
    EXPECT_EQ(static_cast<btBoxShape*>(compound->getChildShape(0))->getHalfExtentsWithMargin(),
              btVector3(0.5f, 0.5f, 0.5f))
        << "a SHAPE without SIZE is 1 x 1 x 1";
    // Without SIZE the sphere gets radius 1, so it is 2 across where the default box is 1.
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(compound->getChildShape(1))->getRadius(), 1.0f);

    auto massless = load(R"(<CHASSIS><SHAPE type="box"/></CHASSIS>)");
    EXPECT_FLOAT_EQ(massless->getChassis()->getMass(), 0) << "a chassis without mass is static";
}

// A number that is not finite, or negative or zero where the car cannot work with it, is refused with a
// warning naming the file and the field, and reads as if the attribute were absent.
TEST_F(DefinitionTest, NumbersOutsideTheirRangeKeepTheDefault)
{
    using Get = float (*)(const BulletVehicle&);
    // Lambdas without captures convert to plain function pointers, which lets the table below name
    // a getter for each case.
    const Get mass = [](const BulletVehicle& v) { return v.getChassis()->getMass(); };
    // The cast needs a compound shape, so cases using this getter list a second SHAPE; a lone one
    // would be the body's shape itself.
    const Get firstChild = [](const BulletVehicle& v) {
        return static_cast<btCompoundShape*>(v.getChassis()->getBody()->getCollisionShape())
            ->getChildTransform(0)
            .getOrigin()
            .x();
    };
    // The first basis entry is 1 when the part is not turned, which is what a refused angle has to
    // leave.
    const Get firstChildTurn = [](const BulletVehicle& v) {
        return static_cast<btCompoundShape*>(v.getChassis()->getBody()->getCollisionShape())
            ->getChildTransform(0)
            .getBasis()[0][0];
    };
    const Get inertia = [](const BulletVehicle& v) { return v.getEngine()->getInertia(); };
    const Get wheelRadius = [](const BulletVehicle& v) { return v.getWheels().at(0)->getRadius(); };
    const Get restLength = [](const BulletVehicle& v) { return v.getWheels().at(0)->getRestLength(); };
    const Get maxLength = [](const BulletVehicle& v) { return v.getWheels().at(0)->getMaxLength(); };
    const Get stiffness = [](const BulletVehicle& v) { return v.getWheels().at(0)->getStiffness(); };
    const Get relaxation = [](const BulletVehicle& v) { return v.getWheels().at(0)->getDampingRelaxation(); };
    const Get hardPointY = [](const BulletVehicle& v) { return v.getWheels().at(0)->mLocalHardPoint.y(); };
    const struct
    {
        const char* inner;
        // The element and quoted attribute as the warning must spell them.
        const char* field;
        Get get;
        // What the getter returns when the attribute is ignored but its element stays. Thus a
        // refused side grip reads 0, not the 4 of a missing FRICTION, a refused part mass adds
        // nothing to the other part's 400, and a refused travel leaves 1 + 5 = 6 as the maximum
        // length.
        float expected;
    } cases[] = {
        // A NaN or negative part mass would send the chassis through the ground.
        {R"(<CHASSIS><SHAPE type="box" mass="400"/><SHAPE type="box" mass="nan"/></CHASSIS>)", "SHAPE \"mass\"", mass,
         400},
        {R"(<CHASSIS><SHAPE type="box" mass="400"/><SHAPE type="box" mass="-100"/></CHASSIS>)", "SHAPE \"mass\"", mass,
         400},
        {R"(<CHASSIS><SHAPE type="box" mass="1"><POS x="inf" y="1" z="0"/></SHAPE><SHAPE type="box"/></CHASSIS>)",
         "POS \"x\"", firstChild, 0},
        {R"(<CHASSIS><SHAPE type="box" mass="1"><ORI y="0" p="nan"/></SHAPE><SHAPE type="box"/></CHASSIS>)",
         "ORI \"p\"", firstChildTurn, 1},
        // An engine without inertia revs to NaN.
        {R"(<ENGINE mass="0"/>)", "ENGINE \"mass\"", inertia, 0.18f},
        {R"(<ENGINE idleRpm="nan"/>)", "ENGINE \"idleRpm\"",
         [](const BulletVehicle& v) { return v.getEngine()->getIdleRpm(); }, 999},
        {R"(<ENGINE><TORQUETABLE><ELEM rpm="1000" torque="inf"/></TORQUETABLE></ENGINE>)", "ELEM \"torque\"",
         [](const BulletVehicle& v) { return v.getEngine()->getTorque(1000); }, 0},
        {R"(<FRICTION side="nan" forward="2"/>)", "FRICTION \"side\"",
         [](const BulletVehicle& v) { return v.getSideGrip(); }, 0},
        {R"(<FRICTION air="-1"/>)", "FRICTION \"air\"", [](const BulletVehicle& v) { return v.getAirDrag(); }, 0.5f},
        {R"(<WHEELS><WHEEL><RADIUS value="0"/></WHEEL></WHEELS>)", "RADIUS \"value\"", wheelRadius, 0.3f},
        {R"(<WHEELS><WHEEL><SUSPENSION_RESTLENGTH value="-0.5"/></WHEEL></WHEELS>)", "SUSPENSION_RESTLENGTH \"value\"",
         restLength, 1},
        {R"(<WHEELS><WHEEL><SUSPENSIONTRAVEL value="nan"/></WHEEL></WHEELS>)", "SUSPENSIONTRAVEL \"value\"", maxLength,
         6},
        {R"(<WHEELS><WHEEL><STIFFNESS value="inf"/></WHEEL></WHEELS>)", "STIFFNESS \"value\"", stiffness, 25},
        {R"(<WHEELS><WHEEL><DAMPINGRELAXATION value="-3"/></WHEEL></WHEELS>)", "DAMPINGRELAXATION \"value\"",
         relaxation, 3},
        {R"(<WHEELS><WHEEL><CONNECTIONPOINT x="0.8" y="-inf" z="1"/></WHEEL></WHEELS>)", "CONNECTIONPOINT \"y\"",
         hardPointY, 0},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, opened before the load, so a warning from an earlier case
        // cannot satisfy the checks.
        testing_support::LogCapture log;
        auto vehicle = load(c.inner);
        // The getters dereference the chassis unchecked, so the test has to stop here if there is
        // none.
        ASSERT_NE(vehicle->getChassis(), nullptr) << c.inner;
        // A NaN compares unequal to everything, so this also fails if one slips through to the
        // getter.
        EXPECT_FLOAT_EQ(c.get(*vehicle), c.expected) << c.inner;
        EXPECT_TRUE(log.contains("car.xml: ")) << c.inner;
        EXPECT_TRUE(log.contains(c.field)) << c.inner;
    }

    // Negative numbers where they make sense, and a massless (static) chassis, pass silently.
    testing_support::LogCapture log;
    load(R"(<CHASSIS><SHAPE type="box"><POS x="-1" y="-0.5" z="0"/><ORI y="-1"/></SHAPE></CHASSIS>
        <WHEELS><WHEEL><CONNECTIONPOINT x="-0.8" y="-0.1" z="-1.2"/><CAMBER min="-0.1" max="-0.05"/></WHEEL></WHEELS>
        <FRICTION side="0" forward="0"/><ENGINE><GEARBOX revratio="-3"><RATIO value="0"/></GEARBOX></ENGINE>)");
    // The message is evaluated only on failure, when the log holds at least one text, so front()
    // is not called on an empty list.
    EXPECT_TRUE(log.empty()) << log.texts().front();
}

TEST_F(DefinitionTest, ConvexChassisPartsNeedTheirPoints)
{
    // Four points that do not share a plane, the fewest that enclose a volume.
    Tesk::sMeshData hull;
    for (const btVector3& p : {btVector3(-1, 0, -1), btVector3(1, 0, -1), btVector3(0, 1, 0), btVector3(0, 0, 1)})
        hull.vertices.push_back(p);
    files.add("hull.phy", Tesk::encodeMeshData(hull));
    auto good =
        load(R"(<CHASSIS><SHAPE type="convex" file="hull.phy" vertFirst="0" vertCount="4" mass="10"/></CHASSIS>)");
    ASSERT_NE(good->getChassis(), nullptr);
    EXPECT_EQ(good->getChassis()->getBody()->getCollisionShape()->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);

    testing_support::LogCapture log;
    // In turn: no such file, a range of 2 + 4 = 6 that runs past the four points, and an empty
    // range.
    const char* bad[] = {R"(file="missing.phy" vertFirst="0" vertCount="4")",
                         R"(file="hull.phy" vertFirst="2" vertCount="4")",
                         R"(file="hull.phy" vertFirst="0" vertCount="0")"};
    for (const char* attributes : bad)
    {
        // The bad part comes first and a box follows. If the part were kept, the body would have a
        // compound shape, so a plain box proves it was dropped without spoiling the rest.
        auto vehicle = load(std::string(R"(<CHASSIS><SHAPE type="convex" mass="1" )") + attributes +
                            R"(/><SHAPE type="box" mass="5"/></CHASSIS>)");
        ASSERT_NE(vehicle->getChassis(), nullptr) << attributes;
        EXPECT_EQ(vehicle->getChassis()->getBody()->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE)
            << "the part is left out: " << attributes;
    }
    EXPECT_TRUE(log.contains("convex part without points"));
}

TEST_F(DefinitionTest, EngineAndGearbox)
{
    auto none = load("");
    EXPECT_EQ(none->getEngine(), nullptr);

    auto plain = load("<ENGINE/>");
    // This raw pointer belongs to the vehicle, so the vehicle has to stay alive while it is read.
    const Tesk::BulletVehicleEngine* engine = plain->getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FLOAT_EQ(engine->getIdleRpm(), 999);
    EXPECT_FLOAT_EQ(engine->getMaxRpm(), 7000);
    EXPECT_FLOAT_EQ(engine->getFriction(), 40);
    EXPECT_FLOAT_EQ(engine->getInertia(), 0.18f);
    EXPECT_EQ(engine->getGearCount(), 5) << "no GEARBOX keeps the built-in box";
    // Index 6 lies past the five counted gears, yet the built-in ratio there can still be read.
    EXPECT_FLOAT_EQ(engine->getGearRatio(6), 0.8f);
    EXPECT_FLOAT_EQ(engine->getDifferentialRatio(), 3.6f);
    EXPECT_FLOAT_EQ(engine->getTorque(3000), 0) << "no table, no torque";

    // The zero ratio counts as a gear and takes index 0, so three RATIO elements give indices 0 to
    // 2.
    auto full = load(R"(<ENGINE idleRpm="800" maxRpm="6000" friction="2" mass="0.3">
        <TORQUETABLE><ELEM rpm="1000" torque="100"/><ELEM rpm="3000" torque="200"/></TORQUETABLE>
        <GEARBOX><RATIO value="0"/><RATIO value="3"/><RATIO value="2"/></GEARBOX></ENGINE>)");
    engine = full->getEngine();
    EXPECT_FLOAT_EQ(engine->getIdleRpm(), 800);
    EXPECT_EQ(engine->getGearCount(), 3);
    EXPECT_FLOAT_EQ(engine->getGearRatio(2), 2);
    EXPECT_FLOAT_EQ(engine->getGearRatio(3), 1.6f) << "ratios past the list keep the built-in ones";
    // A GEARBOX that names no differential gives 3.0, unlike the 3.6 of a missing GEARBOX.
    EXPECT_FLOAT_EQ(engine->getDifferentialRatio(), 3.0f);
    EXPECT_FLOAT_EQ(engine->getReverseRatio(), -2.0f);
    // Gear -1 reads the reverse ratio.
    EXPECT_FLOAT_EQ(engine->getGearRatio(-1), -2.0f);
    // Torque is interpolated between table rows: 2000 is halfway from 1000 to 3000, so 100 + (200
    // - 100) / 2 = 150.
    EXPECT_FLOAT_EQ(engine->getTorque(2000), 150);

    // Eight ratios: seven are kept and the gear count stops at them.
    std::string eight = "<ENGINE><GEARBOX>";
    // Each ratio equals its own index, so reading 6 at index 6 shows that the first seven were
    // kept, in order, and the eighth dropped.
    for (int i = 0; i < 8; ++i)
        eight += "<RATIO value=\"" + std::to_string(i) + "\"/>";
    auto capped = load(eight + "</GEARBOX></ENGINE>");
    EXPECT_EQ(capped->getEngine()->getGearCount(), 7);
    EXPECT_FLOAT_EQ(capped->getEngine()->getGearRatio(6), 6);
}
