/*
 * Tests for track actors such as bridges, pickups, ramps, hinged objects and ropes, run against a
 * simulated world. A typical test writes small body descriptions as data files, adds actors built
 * from text properties, steps the world and reads back positions, counts and recorded contacts.
 * Several tests drive a real car through the scene, so the outcome rests on the physics and not on
 * calls made by hand. Removing an actor or resetting a pickup cloud is followed by a world update
 * of zero seconds before the result is checked. A test that looks at an actor after its removal
 * holds its own reference to it.
 */
#include "engine/physics/BulletSoftBody.h"
#include "engine/render/cRenderNode.h"
#include "game/actors/Bridges.h"
#include "game/actors/LivingObjects.h"
#include "game/actors/Markers.h"
#include "game/actors/cActorRope.h"
#include "game/actors/tests/ActorTestSupport.h"
#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "testing/LogCapture.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <cmath>
#include <cstdlib>

using namespace Tesk;
using actors_test::ActorTest;

namespace
{
// A unit box of mass 0, which Bullet treats as static, so whatever uses it stays where it is
// placed.
const char kSensorXml[] = "<Body><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"0\"/></Body>";
// The mass of 40 makes the plank dynamic, so a bridge of them can sag. It is 1.9 long against the
// segment length of 2 used below, which leaves a gap of 0.1 between neighbours.
const char kPlankXml[] =
    "<Body walkable=\"1\" friction=\"0.9\" material=\"wood\"><Shape type=\"box\" a=\"4\" b=\"0.3\" c=\"1.9\" "
    "mass=\"40\"/></Body>";

// Height of a node in world space: element 13 of the absolute matrix is the y translation. Without
// a matrix the result is NAN, which fails every EXPECT_NEAR it is passed to, so a missing
// transform can't pass unnoticed.
float nodeY(cRenderNode* node)
{
    const float* m = nullptr;
    node->getTransformMatrices(nullptr, &m);
    return m != nullptr ? m[13] : NAN;
}
} // namespace

// Table test over length pairs. Segments are the whole number of times the segment length fits: 5
// / 2 gives 2 and 1 / 2 gives none. From two segments on there is one hinge more than segments,
// for the inner joints and both ends, while a single segment expects just one hinge.
TEST_F(ActorTest, ChainBridgeLaysOutItsSegmentsAndHingesAndRefusesAZeroSegmentLength)
{
    writeData("plank.xml", kPlankXml);
    const struct
    {
        // Both lengths are text because they go in as actor properties, the same form the expected
        // offsets are parsed from with std::stof.
        const char* bridgeLen;
        const char* segmentLen;
        // The last three cases must give an empty bridge: a zero length, a negative one, and 1e9 /
        // 1e-6, which would ask for 1e15 segments.
        size_t segments, hinges;
    } cases[] = {{"20", "2", 10, 11}, {"5", "2", 2, 3},   {"2", "2", 1, 1},     {"1", "2", 0, 0},
                 {"20", "0", 0, 0},   {"20", "-2", 0, 0}, {"1e9", "1e-6", 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bridgeLen << " / " << c.segmentLen);
        testing_support::LogCapture log;
        auto* bridge = addActor<cActorChainBridge>("cActorChainBridge", float3{0, 0, 0},
                                                   {{"SegmentRenderFileName", "box.h3d"},
                                                    {"SegmentPhysicsFileName", "plank.xml"},
                                                    {"BridgeLen", c.bridgeLen},
                                                    {"SegmentLen", c.segmentLen}});
        ASSERT_NE(bridge, nullptr);
        // This has to be an ASSERT: the loop below reads one offset per expected segment and would
        // index past the end of a shorter bridge.
        ASSERT_EQ(bridge->getSubMeshCount(), c.segments);
        EXPECT_EQ(bridge->getHingeCount(), c.hinges);
        // Offsets name the middle of each plank, hence the half: with a segment length of 2 they
        // are 1, 3, 5 and so on along z.
        for (size_t i = 0; i < c.segments; ++i)
            EXPECT_FLOAT_EQ(bridge->getLocalOffset(i).z, (float(i) + 0.5f) * std::stof(c.segmentLen));
        // Takes this case's bridge out before the next one is added at the same place.
        mWorld->removeActor(bridge);
        mWorld->update(0);
    }
}

// The grounds leave a gap from z = 0 to z = 20 that only the bridge closes, so the car can't get
// past z = 30 without riding the planks.
TEST_F(ActorTest, CarCrossesAChainBridgeThatSagsUnderItAndLaysItOutOnceWhenAddedAgain)
{
    writeData("plank.xml", kPlankXml);
    addGround(-40, 0);
    addGround(20, 80);
    // Planks are 0.3 thick and centred on the bridge's height, so -0.15 puts their top faces at y
    // = 0.
    auto* bridge = addActor<cActorChainBridge>("cActorChainBridge", float3{0, -0.15f, 0},
                                               {{"SegmentRenderFileName", "box.h3d"},
                                                {"SegmentPhysicsFileName", "plank.xml"},
                                                {"BridgeLen", "20"},
                                                {"SegmentLen", "2"}});
    ASSERT_NE(bridge, nullptr);
    // Without this reference the bridge could be destroyed on removal, and the test adds the same
    // object again at the end.
    cSmartPtr<cActorChainBridge> keep(bridge);
    cActorVehicle& car = addCar(float3{0, 1, -15});
    run(1.0f);
    // Taken after a second of settling, so the sag under the planks' own weight isn't counted as
    // the car's. Body 5 is centred at z = 11, just past the middle.
    const float restMiddle = float(bridge->getBody(5)->getTransform().getOrigin().y());
    car.setThrottle(1);
    float lowestMiddle = restMiddle;
    float lowestCar = 100;
    // Gives the car 12 simulated seconds and stops early once it is well past the far end.
    for (int frame = 0; frame < 60 * 12 && car.getChassisPosition().z < 30; ++frame)
    {
        run(1.0f / 60);
        lowestMiddle = std::min(lowestMiddle, float(bridge->getBody(5)->getTransform().getOrigin().y()));
        // Samples the car's height only while it is clear of both ends, so the solid ground on
        // either side doesn't count.
        if (car.getChassisPosition().z > 2 && car.getChassisPosition().z < 18)
            lowestCar = std::min(lowestCar, car.getChassisPosition().y);
    }
    EXPECT_GT(car.getChassisPosition().z, 30.0f) << "the car made it across";
    EXPECT_GT(car.getChassisPosition().y, -0.5f);
    // The middle plank went down under the car's weight and the car rode on it, not under it.
    EXPECT_LT(lowestMiddle, restMiddle - 0.1f);
    // A car that fell through the gap or slipped under the planks would show a much lower value
    // here.
    EXPECT_GT(lowestCar, -2.0f);
    // The nodes follow the bodies.
    EXPECT_NEAR(nodeY(bridge->getNode(5)), float(bridge->getBody(5)->getTransform().getOrigin().y()), 1e-3f);

    mWorld->removeActor(bridge);
    mWorld->update(0);
    // The second stay in the world must build the layout afresh: the same 10 planks and 11 hinges,
    // not 20 and 22 added up.
    mWorld->addActor(bridge);
    EXPECT_EQ(bridge->getSubMeshCount(), 10u);
    EXPECT_EQ(bridge->getNodeCount(), 10u);
    EXPECT_EQ(bridge->getHingeCount(), 11u);
}

// One drive covers all pickups: five along the car's line at z = 8, 12, 16, 20 and 24, then the
// nitro at z = 32. The car has to collect the five and merely report contact with the nitro.
TEST_F(ActorTest, CarPicksUpCoinsFuelAndCornAsItPassesAndTouchesTheNitro)
{
    addGround();
    writeData("models/Resources/ignot.xml", kSensorXml);
    writeData("nitro.xml", kSensorXml);
    // Weak pointers, so the test doesn't keep collected pickups alive and can see that they are
    // gone.
    std::vector<cWeakPtr<cActorIgnot>> ignots;
    for (int type = 0; type <= 4; ++type)
        ignots.emplace_back(addMesh<cActorIgnot>("cActorIgnot", "box.h3d", "models/Resources/ignot.xml",
                                                 float3{0, 0.8f, 8.0f + 4.0f * float(type)},
                                                 {{"Type", std::to_string(type).c_str()}}));
    auto* nitro = addMesh<cActorNitro>("cActorNitro", "box.h3d", "nitro.xml", float3{0, 0.8f, 32});
    // Beside the road: never touched.
    auto* aside = addMesh<cActorIgnot>("cActorIgnot", "box.h3d", "models/Resources/ignot.xml", float3{8, 0.8f, 12});
    cActorVehicle& car = addCar(float3{0, 1, 0});
    run(0.5f);
    car.setThrottle(1);
    for (int frame = 0; frame < 60 * 10 && car.getChassisPosition().z < 40; ++frame)
        run(1.0f / 60);
    // The types were laid out in rising order along the road, so the recorded order also shows
    // that each one was collected once, as the car reached it.
    EXPECT_EQ(mWorld->mCollected, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (const auto& ignot : ignots)
        EXPECT_FALSE(ignot.isValid()) << "collected and gone";
    // The pickup 8 units to the side shows that collecting depends on contact and not on passing
    // the same z.
    EXPECT_EQ(aside->getState(), cActor::eState::InWorld);
    bool nitroTouched = false;
    for (const auto& [actor, other] : mWorld->mActorContacts)
        nitroTouched |= actor == nitro && other == &car;
    EXPECT_TRUE(nitroTouched);
    // The sensors never pushed the car: it kept going straight (within half a metre over the 40 m:
    // the buggy's first gear ends at its rev limit, and a car on it drifts by a hand's width).
    EXPECT_NEAR(car.getChassisPosition().x, 0.0f, 0.5f);
}

// Calls update on the actors directly, with no world step, so any movement seen comes from their
// own animation.
TEST_F(ActorTest, PickupsBobAndWobbleAroundTheirPlace)
{
    writeData("nitro.xml", kSensorXml);
    auto* nitro = addMesh<cActorNitro>("cActorNitro", "box.h3d", "nitro.xml", float3{0, 2, 5});
    auto* coin = addMesh<cActorIgnot>("cActorIgnot", "box.h3d", "nitro.xml", float3{1, 2, 5});
    for (int i = 0; i < 30; ++i)
    {
        nitro->update(1.0f / 60);
        coin->update(1.0f / 60);
    }
    // 30 updates of 1/60 s.
    const float t = 0.5f;
    const sBobbing& bob = nitro->getBobbing();
    EXPECT_NEAR(bob.elapsed, t, 1e-4f);
    EXPECT_NEAR(bob.spin, 200.0f * t, 1e-2f);
    EXPECT_GE(bob.heightOffset, 0.0f);
    EXPECT_LT(bob.heightOffset, 0.15f);
    // The bob is a sine around the placed height plus the pickup's own offset: at 0.5 s, 2 + 0.3 x
    // sin(2.25) is about 2.23 before the offset is added.
    EXPECT_NEAR(nodeY(nitro->getModelNode()), 2 + 0.3f * std::sin(4.5f * t) + bob.heightOffset, 1e-4f);
    // The coin's node stays at its own place; the body too (sensors do not fall).
    EXPECT_NEAR(nodeY(coin->getModelNode()), 2.0f, 1e-5f);
    EXPECT_NEAR(float(coin->getPhysicsBody()->getTransform().getOrigin().y()), 2.0f, 1e-5f);
}

namespace
{
// A level whose profile rises 0.1 a unit: h(d) = 0.1 d.
std::unique_ptr<cLevel> risingLevel(cGameWorld* world)
{
    cLevelComponent::registerClass();
    cLevelComponent_Heightmap::registerClass();
    auto level = std::make_unique<cLevel>(world);
    auto* heightmap = new cLevelComponent_Heightmap();
    std::vector<float> samples(200);
    // With samples one unit apart, sample 10 holds 1.0, the ground height at a distance of 10.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.1f * float(i);
    heightmap->setHeightfield(std::make_unique<cHeightfield>(samples.data(), uint32_t(samples.size()), 1.0f));
    level->addComponent(heightmap);
    return level;
}
} // namespace

// Spawns the same cloud file twice, first with a level and then without. With one, each coin keeps
// the cloud's height above the ground at the coin's own distance; without one, it takes the
// cloud's height plus posy.
TEST_F(ActorTest, CoinCloudFollowsTheGroundInARaceAndKeepsItsFileHeightsOutside)
{
    writeData("models/Resources/ignot.xml", kSensorXml);
    for (const char* m : {"models/Resources/coin_bronze.h3d", "models/Resources/coin_silver.h3d",
                          "models/Resources/coin_gold.h3d", "models/Resources/fuel.h3d", "models/Resources/corn.h3d"})
        buildModel(m);
    // The entries cover the reader's odd cases: a missing posx counts as 0, type 7 has no model of
    // its own, and the OTHER element must be skipped.
    writeData("clouds/three.xml", R"(<COINCLOUD>
        <COIN posx="0" posy="0.5" posz="0" type="0"/>
        <COIN posx="1" posy="0.5" posz="10" type="2"/>
        <COIN posy="0.5" posz="20" type="7"/>
        <OTHER/>
    </COINCLOUD>)");
    std::unique_ptr<cLevel> level = risingLevel(mWorld.get());
    // The world gets a bare pointer while the test keeps ownership, so the level has to outlive
    // its use by the world.
    mWorld->mLevel = level.get();
    // Cloud coins can turn to corn by chance; a fixed seed keeps the types checked below the same
    // from run to run.
    srand(3);
    // The cloud floats 1 above the ground at z = 10 (h = 1).
    auto* cloud = addMesh<cActorPickupCloud>("cActorPickupCloud", "box.h3d", "", float3{0, 2, 10},
                                             {{"CloudFile", "clouds/three.xml"}});
    ASSERT_EQ(cloud->getSpawned().size(), 3u);
    // Ground height + clearance of 1 + posy. The coins stand at z = 10, 20 and 30, where the
    // ground is 1, 2 and 3 high, which gives 2.5, 3.5 and 4.5.
    const float expectedY[3] = {1 + 1.0f + 0.5f, 1 + 2.0f + 0.5f, 1 + 3.0f + 0.5f};
    const float expectedX[3] = {0, 1, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        cActorIgnot* ignot = cloud->getSpawned()[i].get();
        ASSERT_NE(ignot, nullptr);
        EXPECT_NEAR(ignot->getPosition().y, expectedY[i], 1e-4f);
        EXPECT_NEAR(ignot->getPosition().x, expectedX[i], 1e-6f);
        EXPECT_EQ(ignot->getPhysicsFilename(), "models/Resources/ignot.xml");
    }
    // Type 7 is a bronze coin of type 7; the cloud's own node is hidden.
    EXPECT_EQ(cloud->getSpawned()[2]->getType(), 7);
    EXPECT_EQ(cloud->getSpawned()[2]->getRenderModelFilename(), "models/Resources/coin_bronze.h3d");
    EXPECT_EQ(cloud->getSpawned()[1]->getRenderModelFilename(), "models/Resources/coin_gold.h3d");

    // Outside a race: the file heights relative to the cloud.
    mWorld->mLevel = nullptr;
    // The reset spawns the coins anew under the changed conditions. The actor count below, one
    // cloud and three coins, shows that the earlier coins didn't stay behind.
    cloud->reset();
    mWorld->update(0);
    ASSERT_EQ(cloud->getSpawned().size(), 3u);
    // The cloud's 2 plus posy 0.5; the same coin stood at 4.5 when the ground counted.
    EXPECT_NEAR(cloud->getSpawned()[2].get()->getPosition().y, 2.5f, 1e-5f);
    EXPECT_EQ(mWorld->getActorCount(), 1u + 3u);

    // Removing the cloud takes its coins along; a file outside the data folder gives none.
    mWorld->removeActor(cloud);
    mWorld->update(0);
    EXPECT_EQ(mWorld->getActorCount(), 0u);
    testing_support::LogCapture log;
    auto* outside = addMesh<cActorPickupCloud>("cActorPickupCloud", "box.h3d", "", float3{0, 2, 10},
                                               {{"CloudFile", "../clouds/three.xml"}});
    EXPECT_TRUE(outside->getSpawned().empty());
    EXPECT_TRUE(log.contains("CloudFile"));
    mWorld->removeActor(outside);
    mWorld->update(0);
    // The world's pointer must be clear before the level it could refer to is destroyed.
    mWorld->mLevel = nullptr;
    level.reset();
}

// Counts corn in the cloud's coin records before and after a reset. Corn must stay corn, and the
// other coins get another chance to turn, so the total can only grow.
TEST_F(ActorTest, AboutOneCloudCoinInAHundredTurnsToCornAndStaysCorn)
{
    writeData("models/Resources/ignot.xml", kSensorXml);
    std::string text = "<COINCLOUD>";
    // 1000 coins in rows of 40, with type and posy left out.
    for (int i = 0; i < 1000; ++i)
        text += "<COIN posx=\"" + std::to_string(i % 40) + "\" posz=\"" + std::to_string(i / 40) + "\"/>";
    writeData("clouds/big.xml", text + "</COINCLOUD>");
    srand(11);
    auto* cloud = addMesh<cActorPickupCloud>("cActorPickupCloud", "box.h3d", "", float3{0, 50, 0},
                                             {{"CloudFile", "clouds/big.xml"}});
    auto cornCount = [&] {
        int corn = 0;
        for (const auto& r : cloud->getCoins())
            corn += r->type == cActorIgnot::Corn ? 1 : 0;
        return corn;
    };
    const int first = cornCount();
    // At one in a hundred, about 10 of 1000 are expected with a spread of about 3, so 3 to 22
    // leaves room for differing rand sequences.
    EXPECT_GE(first, 3);
    EXPECT_LE(first, 22);
    // Remembered by index, which relies on the records keeping their order through the reset.
    std::vector<bool> wasCorn;
    for (const auto& r : cloud->getCoins())
        wasCorn.push_back(r->type == cActorIgnot::Corn);
    cloud->reset();
    mWorld->update(0);
    for (size_t i = 0; i < wasCorn.size(); ++i)
        if (wasCorn[i])
            EXPECT_EQ(cloud->getCoins()[i]->type, cActorIgnot::Corn);
    // Some 990 coins draw again at one in a hundred, so about 10 more are expected and none at all
    // is very unlikely.
    EXPECT_GT(cornCount(), first);
    EXPECT_EQ(cloud->getSpawned().size(), 1000u);
}

TEST_F(ActorTest, ChestTakesItsSlotAndShowsCashWhenAlreadyCollected)
{
    buildModel("chest.h3d");
    mUserData->addTrack(3);
    mUserData->setCurrentTrack(3);
    // Marks chest 1 of track 3 as collected. Slots are handed out from 0 in the order the chests
    // are added, so this is the second chest, and only that one swaps its model for cash.
    mUserData->setTrackChestCollected(3, 1);
    auto* first = addMesh<cActorIgnot>("cActorIgnot", "chest.h3d", "", float3{0, 1, 5}, {{"Type", "5"}});
    auto* second = addMesh<cActorIgnot>("cActorIgnot", "chest.h3d", "", float3{0, 1, 9}, {{"Type", "5"}});
    EXPECT_EQ(first->getChestSlot(), 0);
    EXPECT_EQ(second->getChestSlot(), 1);
    EXPECT_EQ(second->getTrack(), 3);
    EXPECT_EQ(first->getRenderModelFilename(), "chest.h3d");
    EXPECT_EQ(second->getRenderModelFilename(), "models/Resources/cash.h3d");
}

// Measures the speed gained over a fixed time on the ramp. One push a frame is the point: a push
// for each wheel would give several times the gain and fall far outside the 20 percent tolerance.
TEST_F(ActorTest, SpeedRampPushesTheCarOnceAFrameWhileAWheelStandsOnIt)
{
    writeData("slab.xml", "<Body walkable=\"1\" friction=\"0.9\"><Shape type=\"box\" a=\"10\" b=\"1\" c=\"10\" "
                          "mass=\"0\"/></Body>");
    // The slab is 1 thick, so its top face lies at y = 0.
    auto* ramp = addMesh<cActorSpeedRamp>("cActorSpeedRamp", "box.h3d", "slab.xml", float3{0, -0.5f, 0});
    cActorVehicle& car = addCar(float3{0, 1, 0});
    run(0.5f);
    const float mass = car.getCarModel()->getChassis()->getMass();
    // Read after the car has settled, so whatever speed it picked up while landing is left out of
    // the difference.
    const float v0 = car.getCarModel()->getChassis()->getLinearVelocity().z();
    // 0.25 s at 60 frames a second and at 30: the same push per second, dt x force / mass a frame.
    run(0.25f, 1.0f / 60);
    const float v1 = car.getCarModel()->getChassis()->getLinearVelocity().z();
    // 15 frames of 1/60 s each add dt x force / mass, which sums to 0.25 x force / mass.
    EXPECT_NEAR(v1 - v0, 0.25f * cActorVehicle::kRampForce / mass, 0.2f * 0.25f * cActorVehicle::kRampForce / mass);
    // The ramp's reset leaves it where it is.
    const btVector3 before = ramp->getPhysicsBody()->getTransform().getOrigin();
    ramp->reset();
    EXPECT_EQ(ramp->getPhysicsBody()->getTransform().getOrigin(), before);
}

// Drives the car through both bodies and checks two things at once: the world recorded the
// contacts, and the car's motion shows no trace of them.
TEST_F(ActorTest, TriggerAndGravityModifierReportTheCarWithoutTouchingIt)
{
    addGround();
    writeData("nitro.xml", kSensorXml);
    auto* trigger = addActor<cActorTrigger>("cActorTrigger", float3{0, 0.5f, 10}, {});
    // The upward gravity of 5 is only stored and reported here; the height check at the end
    // confirms that the contact alone doesn't apply it to the car.
    auto* modifier = addMesh<cActorGravityModifier>("cActorGravityModifier", "box.h3d", "nitro.xml",
                                                    float3{0, 0.8f, 20}, {{"Gravity", "0 5 0"}});
    ASSERT_NE(trigger->getBody(), nullptr);
    // The body stays where it was made.
    trigger->setPosition(float3{0, 0.5f, 100});
    EXPECT_FLOAT_EQ(float(trigger->getBody()->getTransform().getOrigin().z()), 10.0f);
    EXPECT_EQ(modifier->getGravity(), (float3{0, 5, 0}));

    cActorVehicle& car = addCar(float3{0, 1, 0});
    run(0.5f);
    car.setThrottle(1);
    float lastSpeed = 0, biggestDrop = 0, highest = 0;
    for (int frame = 0; frame < 60 * 8 && car.getChassisPosition().z < 26; ++frame)
    {
        run(1.0f / 60);
        const float speed = car.getCarModel()->getChassis()->getLinearVelocity().z();
        // Largest loss of speed between two frames. Hitting something solid would show as one big
        // drop, while normal acceleration gives negative values that max ignores.
        biggestDrop = std::max(biggestDrop, lastSpeed - speed);
        lastSpeed = speed;
        // Height counts only from shortly before the modifier at z = 20, so the car's drop onto
        // the ground at the start plays no part.
        if (car.getChassisPosition().z > 16)
            highest = std::max(highest, car.getChassisPosition().y);
    }
    bool triggerSeen = false, modifierSeen = false;
    for (const auto& [actor, other] : mWorld->mActorContacts)
    {
        triggerSeen |= actor == trigger && other == &car;
        modifierSeen |= actor == modifier && other == &car;
    }
    EXPECT_TRUE(triggerSeen);
    EXPECT_TRUE(modifierSeen);
    EXPECT_LT(biggestDrop, 0.5f) << "neither slowed";
    EXPECT_LT(highest, 1.5f) << "nor lifted";
    EXPECT_FLOAT_EQ(float(modifier->getPhysicsBody()->getTransform().getOrigin().z()), 20.0f);
}

// Gives the door a sideways shove and follows the hinge for two seconds, checking on each frame
// that the hinge point holds and keeping the largest angle reached.
TEST_F(ActorTest, HingedObjectSwingsAboutItsAxisWithinItsLimits)
{
    writeData("door.xml", "<Body><Shape type=\"box\" a=\"0.2\" b=\"2\" c=\"2\" mass=\"10\"/></Body>");
    // Hinged at its top edge about x, limited to a quarter turn either way; pushed sideways.
    auto* door = addMesh<cActorConstrained>(
        "cActorConstrained", "box.h3d", "door.xml", float3{0, 5, 0},
        {{"ConnectionPoint", "0 1 0"}, {"ConnectionAxis", "1 0 0"}, {"LimitMin", "-0.5"}, {"LimitMax", "0.5"}});
    ASSERT_NE(door->getHinge(), nullptr);
    cSmartPtr<cActorConstrained> keep(door); // looked at after it left the world
    BulletRigidBody* body = door->getPhysicsBody();
    // Bullet doesn't simulate a sleeping body, and setting a velocity doesn't wake it.
    body->activate();
    body->setLinearVelocity(btVector3(0, 0, 6));
    float maxAngle = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        run(1.0f / 60);
        maxAngle = std::max(maxAngle, std::fabs(door->getHinge()->getHingeAngle()));
        // The hinge point stays put: the top edge (local (0, 1, 0)) at (0, 6, 0).
        const btVector3 top = body->getTransform() * btVector3(0, 1, 0);
        // The box is 2 high and centred at y = 5, so its top edge belongs at y = 6 whatever the
        // angle.
        ASSERT_NEAR(top.y(), 6.0f, 0.1f);
        ASSERT_NEAR(top.z(), 0.0f, 0.1f);
    }
    // Above 0.3 proves that the door really swung; 0.6 allows a slight overshoot of the limit of
    // 0.5, as Bullet's limits give a little.
    EXPECT_GT(maxAngle, 0.3f);
    EXPECT_LT(maxAngle, 0.6f);
    // The reset must bring the body back to its starting height from wherever the swing left it.
    door->reset();
    EXPECT_NEAR(float(body->getTransform().getOrigin().y()), 5.0f, 1e-5f);
    mWorld->removeActor(door);
    mWorld->update(0);
    EXPECT_EQ(door->getHinge(), nullptr);
}

class RopeTest : public ActorTest
{
protected:
    void SetUp() override
    {
        // Set before the base set-up runs, so the choice is already in place when that code does
        // its work.
        mSoftBodies = true;
        ActorTest::SetUp();
        buildModel("models/test/ball.h3d");
    }
};

// Node 0 is the fixed top and the last node the free end. The test lets the rope settle, moves the
// top and checks that the top follows at once while the rest is dragged along by the simulation.
TEST_F(RopeTest, RopeHangsFromItsTopWithOneBallPerNodeAndFollowsAMovedTop)
{
    auto* rope = addActor<cActorRope>("cActorRope", float3{2, 10, 3}, {{"Length", "4"}, {"Resolution", "8"}});
    ASSERT_NE(rope->getRope(), nullptr);
    cSmartPtr<cActorRope> keep(rope); // looked at after it left the world
    const int nodes = rope->getRope()->getNodes().size();
    EXPECT_EQ(nodes, 10); // 8 segments: 8 inner nodes and the two ends
    EXPECT_EQ(rope->getBallCount(), size_t(nodes));
    run(2.0f);
    const btVector3 bottom = rope->getRope()->getNodes()[nodes - 1].m_x;
    // The top is at y = 10 and the rope is 4 long, so the end hangs near 6; the tolerance allows
    // for stretch.
    EXPECT_NEAR(bottom.y(), 6.0f, 0.5f);
    EXPECT_NEAR(bottom.x(), 2.0f, 0.05f);
    EXPECT_NEAR(nodeY(rope->getBall(0)), 10.0f, 1e-4f);
    EXPECT_NEAR(nodeY(rope->getBall(size_t(nodes - 1))), float(bottom.y()), 0.2f);

    rope->setPosition(float3{3, 10, 3});
    // Checked before any step: setPosition itself moves the top node.
    EXPECT_NEAR(float(rope->getRope()->getNodes()[0].m_x.x()), 3.0f, 1e-6f);
    run(0.5f);
    // The end hung within 0.05 of x = 2, so anything beyond 2.05 must come from the moved top.
    EXPECT_GT(float(rope->getRope()->getNodes()[nodes - 1].m_x.x()), 2.05f) << "the rest swings after it";
    EXPECT_NEAR(float(rope->getRope()->getNodes()[0].m_x.x()), 3.0f, 1e-3f);

    mWorld->removeActor(rope);
    mWorld->update(0);
    EXPECT_EQ(rope->getRope(), nullptr);
    EXPECT_EQ(rope->getBallCount(), 0u);
}

// A refused resolution still leaves a usable actor in the world, only with no soft body and no
// balls, and the reason goes to the log.
TEST_F(RopeTest, RopeWithANegativeResolutionIsRefused)
{
    testing_support::LogCapture log;
    auto* rope = addActor<cActorRope>("cActorRope", float3{0, 10, 0}, {{"Resolution", "-3"}});
    EXPECT_EQ(rope->getRope(), nullptr);
    EXPECT_EQ(rope->getBallCount(), 0u);
    EXPECT_TRUE(log.contains("Rope: resolution -3 refused"));
}

// Runs the creature for a simulated minute and records the extremes of its position. RectHeight
// spans x and RectWidth spans z, so 6 and 2 allow -3 to 3 and -1 to 1.
TEST_F(ActorTest, LivingObjectWalksOnlyInsideItsRectangle)
{
    srand(5);
    auto* creature = addMesh<cActorLivingObject>("cActorLivingObject", "box.h3d", "", float3{0, 0, 0},
                                                 {{"RectWidth", "2"}, {"RectHeight", "6"}});
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    int walkFrames = 0;
    for (int frame = 0; frame < 60 * 60; ++frame)
    {
        creature->update(1.0f / 60);
        // Elements 12 and 14 are the x and z translation of the creature's own transform, which is
        // separate from the actor's position.
        const float4x4& m = creature->getCreatureTransform();
        minX = std::min(minX, m[12]);
        maxX = std::max(maxX, m[12]);
        minZ = std::min(minZ, m[14]);
        maxZ = std::max(maxZ, m[14]);
        walkFrames += creature->getState() == cActorLivingObject::Walk ? 1 : 0;
        const float* node = nullptr;
        creature->getModelNode()->getTransformMatrices(&node, nullptr);
        ASSERT_FLOAT_EQ(node[12], m[12]);
    }
    EXPECT_GE(minX, -3.0f);
    EXPECT_LE(maxX, 3.0f);
    EXPECT_GE(minZ, -1.0f);
    EXPECT_LE(maxZ, 1.0f);
    // The bounds alone would also hold for a creature that never moved, so it must walk for more
    // than a second in total and cover some distance.
    EXPECT_GT(walkFrames, 60);
    EXPECT_GT(maxX - minX + maxZ - minZ, 1.0f) << "it did walk";
    // The actor itself stays the rectangle's centre.
    EXPECT_EQ(creature->getPosition(), (float3{0, 0, 0}));
}

// Steps 0.1 frames at a time (48 / 480), so one loop of 10 frames takes about 100 updates and the
// one second simulated here holds 4.8 loops.
TEST_F(ActorTest, AnimatedObjectLoopsItsFrameRangeAndRestartsFromANewStart)
{
    auto* animated = addMesh<cActorAnimated>("cActorAnimated", "box.h3d", "", float3{0, 0, 0},
                                             {{"AnimStart", "10"}, {"AnimEnd", "20"}, {"AnimSpeed", "48"}});
    EXPECT_FLOAT_EQ(animated->getFrame(), 10.0f);
    std::vector<float> jumps;
    float t = 0, last = animated->getFrame();
    for (int i = 0; i < 480; ++i)
    {
        animated->update(1.0f / 480);
        t += 1.0f / 480;
        ASSERT_GE(animated->getFrame(), 10.0f);
        ASSERT_LE(animated->getFrame(), 20.0f);
        // A falling frame number marks the wrap back to the start; the time of each is kept to
        // measure the loop's length.
        if (animated->getFrame() < last)
            jumps.push_back(t);
        last = animated->getFrame();
    }
    // 10 frames at 48 a second: back to 10 about every 0.21 s.
    ASSERT_GE(jumps.size(), 4u);
    // The tolerance of 2.5 updates covers wraps that fall between two steps.
    for (size_t i = 1; i < jumps.size(); ++i)
        EXPECT_NEAR(jumps[i] - jumps[i - 1], 10.0f / 48.0f, 2.5f / 480);
    // Setting the property from text must move the animation to the new start at once, with no
    // update in between.
    animated->findProperty("AnimStart")->fromString(animated, "12");
    EXPECT_FLOAT_EQ(animated->getFrame(), 12.0f);
}
