/*
 * Exercises the level actors that explode, burn, sink, slide, break or collapse, inside a world
 * with bodies, a car and an audio engine. A test writes small XML bodies and box models as data,
 * adds the actor with its properties as text, then either calls its contact methods directly, for
 * exact impulses and times, or runs the simulation until the car reaches it. Results are read back
 * from the actor, its body and what the world has recorded, such as lifts, cooldowns and contact
 * pairs. Several actors are parked at y = -5000 when they are used up, so that height is the sign
 * that one has gone, and for the bridges reset() brings it back up.
 */
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/Hazards.h"
#include "game/vehicles/cDebrisSpawner.h"
#include "game/actors/Prefabs.h"
#include "game/actors/ReactiveBridges.h"
#include "game/actors/tests/ActorTestSupport.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cmath>

using namespace Tesk;
using actors_test::ActorTest;

namespace
{
// The mass enters the rocket test's expected speed, 400 / 20 = 20 m/s, and the wood material
// decides which impact cooldown the breakable test reads.
const char kCrateXml[] = "<Body material=\"wood\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>";
// Zero mass is Bullet's mark for a body that gravity and contacts do not move, so a slab hangs in
// the air without ground under it. The body is 10 long while the render model is a unit box, so a
// range along z tells which of the two it was taken from.
const char kSlabXml[] = "<Body walkable=\"1\" friction=\"0.9\"><Shape type=\"box\" a=\"6\" b=\"1\" c=\"10\" "
                        "mass=\"0\"/></Body>";

// Asks Horde3D itself rather than the actor, so the checks see what the renderer would use. Bit 1
// is Horde3D's no-draw flag.
int nodeFlags(cRenderNode* node)
{
    return h3dGetNodeFlags(node->getNode());
}

// Only the impulse is filled in. Positions and normal are not set, so the point suits handlers
// that decide on the impulse alone.
btManifoldPoint contactWithImpulse(float impulse)
{
    btManifoldPoint point;
    point.m_appliedImpulse = impulse;
    return point;
}
} // namespace

class HazardTest : public ActorTest
{
protected:
    void SetUp() override
    {
        ActorTest::SetUp();
        // Every box model's material carries a 4 x 4 tile grid, the explosion's among them.
        writeData("box.material", "<Material><Uniform name=\"Tile\" a=\"4\" b=\"4\" c=\"0\" d=\"0\"/>"
                                  "<Uniform name=\"tileIndex\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/></Material>");
        // No test passes this path as a property, so the model has to exist under exactly this
        // name before an explosion is made.
        buildModel("models/effects/explosion.h3d");
        writeData("crate.xml", kCrateXml);
        writeData("slab.xml", kSlabXml);
    }
};

// Takes one object through its whole life: whole, hit, played out, reset, hit again, removed. The
// limit itself is harmless: an impulse of 30.0 leaves the object whole and 30.5 sets it off.
TEST_F(HazardTest, ExplodingObjectBlowsUpAboveAnImpulseOf30WithItsOwnExplosionThatLeavesWithIt)
{
    auto* object = addMesh<cActorExplodingObject>("cActorExplodingObject", "box.h3d", "crate.xml", float3{2, 3, 10});
    cActorExplosion* explosion = object->getExplosion();
    ASSERT_NE(explosion, nullptr);
    // The explosion is an actor of its own in the world, so adding one object gives two.
    EXPECT_EQ(mWorld->getActorCount(), 2u);
    EXPECT_EQ(explosion->getScale(), 0.5f);
    EXPECT_EQ(nodeFlags(explosion->getModelNode()) & 1, 1) << "hidden until played";

    cAudioEngine* audio = cAudioEngine::mSingleton;
    mWorld->mViewer = float3{0, 0, 50}; // 40 away along z: no sound
    object->onContact(contactWithImpulse(30.0f), nullptr);
    EXPECT_FALSE(object->hasExploded());
    const size_t sources = audio->getSourceCount();
    object->onContact(contactWithImpulse(30.5f), nullptr);
    EXPECT_TRUE(object->hasExploded());
    EXPECT_EQ(audio->getSourceCount(), sources);
    // The explosion plays around the place where the object stood, not at y = -5000 where the
    // object is parked afterwards. Asleep, the parked body is not integrated by Bullet and does
    // not fall any further.
    EXPECT_EQ(explosion->getPosition(), (float3{2.5f, 3, 10}));
    EXPECT_FLOAT_EQ(object->getPosition().y, -5000.0f);
    EXPECT_TRUE(object->getPhysicsBody()->isSleeping());

    // 4 x 4 tiles at 24 a second: 16/24 s, the tile index running from 0 toward 16.
    EXPECT_FLOAT_EQ(explosion->getDuration(), 16.0f / 24.0f);
    EXPECT_EQ(nodeFlags(explosion->getModelNode()) & 15, 0);
    // 0.25 s at 24 tiles a second gives tile 6. The next step brings the total to 0.75 s, past the
    // 0.667 s that 16 tiles last.
    explosion->update(0.25f);
    float index = 0, unused = 0;
    ASSERT_TRUE(explosion->getMaterial()->getUniform("tileIndex", &index, &unused, &unused, &unused));
    EXPECT_FLOAT_EQ(index, 6.0f);
    explosion->update(0.5f);
    EXPECT_EQ(nodeFlags(explosion->getModelNode()) & 15, 15) << "hidden after its time";

    // A second hit does nothing; reset makes it whole, and a near one sounds.
    object->onContact(contactWithImpulse(100), nullptr);
    object->reset();
    EXPECT_FALSE(object->hasExploded());
    mWorld->mViewer = float3{0, 0, 0};
    // The body is set at its starting place, 10 along z from the viewer, so that the second
    // explosion happens within earshot.
    object->getPhysicsBody()->setTransform(btTransform(btQuaternion::getIdentity(), btVector3(2, 3, 10)));
    object->onContact(contactWithImpulse(31), nullptr);
    EXPECT_EQ(audio->getSourceCount(), sources + 1);

    // Out of the world, its explosion goes too: no hidden actor left behind per object.
    mWorld->removeActor(object);
    // A zero-length update covers a removal that the world puts off until its next update, without
    // any simulated time passing.
    mWorld->update(0);
    EXPECT_EQ(mWorld->getActorCount(), 0u);
}

// Here the impulses come from real collisions. The car first drives along x = -3, where the mine
// stands and the crate at x = 0 is out of its way, and is then set down in line with the crate.
TEST_F(HazardTest, CarDrivingIntoAnExplodingCrateBlowsItUpAndTouchingAMineIsReported)
{
    addGround();
    auto* crate = addMesh<cActorExplodingObject>("cActorExplodingObject", "box.h3d", "crate.xml", float3{0, 0.5f, 15});
    writeData("mine.xml", "<Body><Shape type=\"box\" a=\"1.5\" b=\"1.6\" c=\"1.5\" mass=\"0\"/></Body>");
    auto* mine = addMesh<cActorMine>("cActorMine", "box.h3d", "mine.xml", float3{-3, 0.8f, 6});
    // Bullet's usual filter pairs two bodies only when the group of each is in the mask of the
    // other, so this mine meets only bodies of group 2.
    EXPECT_EQ(mine->getPhysicsBody()->getCollisionGroup(), 1);
    EXPECT_EQ(mine->getPhysicsBody()->getCollisionMask(), 2);
    cActorVehicle& car = addCar(float3{-3, 1, 0});
    run(0.5f);
    car.setThrottle(1);
    for (int frame = 0; frame < 60 * 2; ++frame)
        run(1.0f / 60);
    // The pairs are ordered, mine first and car second, and the list can hold others, such as the
    // car with the ground, so it is searched to the end.
    bool mineTouched = false;
    for (const auto& [actor, other] : mWorld->mActorContacts)
        mineTouched |= actor == mine && other == &car;
    EXPECT_TRUE(mineTouched);
    EXPECT_FALSE(crate->hasExploded()) << "beside the car's way";

    car.placeAt(float3{0, 1, 0}, btQuaternion::getIdentity());
    // The throttle from the first drive is still in use. The loop ends at the explosion or after 4
    // s, so a crate that never goes off fails the check below.
    for (int frame = 0; frame < 60 * 4 && !crate->hasExploded(); ++frame)
        run(1.0f / 60);
    EXPECT_TRUE(crate->hasExploded());
}

// The checks are spaced around a life of 1 s: a second touch at 0.5 s, still burning at 0.95 s,
// out at 1.05 s. Had the second touch restarted the clock, it would burn until 1.5 s and the last
// check would fail.
TEST_F(HazardTest, RocketBurnsOnceForItsLifeFromTheFirstCarTouch)
{
    addGround();
    auto* rocket = addMesh<cActorRocketed>("cActorRocketed", "box.h3d", "crate.xml", float3{5, 0.5f, 0},
                                           {{"PropulsionForce", "400"}, {"Life", "1"}});
    // It has no Life property and keeps the registered default of 2 s, which is why it still burns
    // when the other rocket is out.
    auto* still = addMesh<cActorRocketed>("cActorRocketed", "box.h3d", "crate.xml", float3{-5, 0.5f, 0},
                                          {{"PropulsionForce", "0"}});
    // The car stands clear of both crates, so the touches are the ones the test makes itself.
    cActorVehicle& car = addCar(float3{0, 1, -10});
    run(0.3f);
    ASSERT_NE(rocket->getFlame(), nullptr);
    rocket->onContact(btManifoldPoint(), rocket); // not a car
    EXPECT_FALSE(rocket->isIgnited());
    rocket->onContact(btManifoldPoint(), &car);
    still->onContact(btManifoldPoint(), &car);
    EXPECT_TRUE(rocket->isIgnited());
    // Bullet does not move a sleeping body, so a crate that has come to rest is woken before the
    // thrust is measured.
    rocket->getPhysicsBody()->activate();
    run(0.5f);
    rocket->onContact(btManifoldPoint(), &car); // a second touch does not start it again
    run(0.45f);
    EXPECT_TRUE(rocket->isIgnited());
    run(0.1f);
    EXPECT_FALSE(rocket->isIgnited());
    EXPECT_TRUE(rocket->isBurntOut());
    // 400 x 1 s of impulse on 20 kg: 20 m/s up against 9.81 of gravity for a second.
    const float vy = rocket->getPhysicsBody()->getLinearVelocity().y();
    // The speed is read 1.05 s after ignition. The last 0.05 s without thrust costs about 0.5
    // more, which the tolerance of 1.5 allows for.
    EXPECT_NEAR(vy, 20.0f - 9.81f, 1.5f);
    // No force: it burns without moving.
    EXPECT_TRUE(still->isIgnited());
    EXPECT_NEAR(float(still->getPhysicsBody()->getTransform().getOrigin().y()), 0.5f, 0.02f);
    // Burnt out: a touch changes nothing until reset.
    rocket->onContact(btManifoldPoint(), &car);
    EXPECT_FALSE(rocket->isIgnited());
    rocket->reset();
    EXPECT_FALSE(rocket->isBurntOut());
    EXPECT_FLOAT_EQ(rocket->getTimeLeft(), 1.0f);
    EXPECT_NEAR(float(rocket->getPhysicsBody()->getTransform().getOrigin().y()), 0.5f, 1e-5f);
}

// No ground is added: the slab's top is at y = 0 and the car drops onto it, which is what triggers
// the bridge. The first height is read after that, so the second that follows measures steady
// sinking only, 0.5 x 1 s.
TEST_F(HazardTest, DescendingBridgeSinksUnderTheCarUntilStopped)
{
    auto* bridge = addMesh<cActorDescendingBridge>("cActorDescendingBridge", "box.h3d", "slab.xml", float3{0, -0.5f, 0},
                                                   {{"DescendSpeed", "0.5"}});
    cActorVehicle& car = addCar(float3{0, 1, 0});
    (void)car;
    run(1.0f / 60);
    run(0.1f);
    ASSERT_TRUE(bridge->isTriggered());
    const float y0 = float(bridge->getPhysicsBody()->getTransform().getOrigin().y());
    run(1.0f);
    const float y1 = float(bridge->getPhysicsBody()->getTransform().getOrigin().y());
    EXPECT_NEAR(y0 - y1, 0.5f, 0.03f);
    bridge->stop();
    run(0.5f);
    EXPECT_FLOAT_EQ(float(bridge->getPhysicsBody()->getTransform().getOrigin().y()), y1);
    bridge->reset();
    EXPECT_FLOAT_EQ(float(bridge->getPhysicsBody()->getTransform().getOrigin().y()), -0.5f);
    // The bridge is back at its height but still reports being stopped, so reset() alone does not
    // start it sinking again.
    EXPECT_TRUE(bridge->isStopped());
}

TEST_F(HazardTest, ExplodingBridgeVanishesAfterItsDelayAndLiftsOnlyACarStillOnIt)
{
    auto* under = addMesh<cActorExplodingBridge>("cActorExplodingBridge", "box.h3d", "slab.xml", float3{0, -0.5f, 0},
                                                 {{"ExplosionDelay", "0.5"}});
    // At x = 20 and 6 wide it is out of the car's reach, so its only touch is the one made by hand
    // below.
    auto* empty = addMesh<cActorExplodingBridge>("cActorExplodingBridge", "box.h3d", "slab.xml", float3{20, -0.5f, 0},
                                                 {{"ExplosionDelay", "0.5"}});
    addCar(float3{0, 1, 0});
    empty->onWheelContact(0); // touched once, then nobody on it
    run(0.3f);
    EXPECT_TRUE(under->isCounting());
    run(0.3f);
    EXPECT_FALSE(under->isCounting());
    EXPECT_FLOAT_EQ(float(under->getPhysicsBody()->getTransform().getOrigin().y()), -5000.0f);
    EXPECT_FLOAT_EQ(float(empty->getPhysicsBody()->getTransform().getOrigin().y()), -5000.0f);
    // Both bridges have gone by 0.6 s, yet there is one lift: the bridge without a car on it added
    // none.
    ASSERT_EQ(mWorld->mLifts.size(), 1u);
    // Index 3 is the impulse, here the registered default since no Impulse is given, and 4 and 5
    // are the z range. The range comes from the model's box; the 10-long body would give -5 to 5.
    const std::vector<float>& lift = mWorld->mLifts[0];
    EXPECT_FLOAT_EQ(lift[3], 12000.0f);
    // The node's box was still on the track: a unit box model, z from -0.5 to 0.5.
    EXPECT_NEAR(lift[4], -0.5f, 1e-4f);
    EXPECT_NEAR(lift[5], 0.5f, 1e-4f);
    under->reset();
    EXPECT_NEAR(float(under->getPhysicsBody()->getTransform().getOrigin().y()), -0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(under->getTimeLeft(), 0.5f);
}

// The actor has two bodies: a slider that it moves itself, and the bridge welded to it and dragged
// along. Exact positions are therefore checked on the slider, and the bridge only within a
// tolerance.
TEST_F(HazardTest, MovingBridgeSlidesBackAndForthAndANegativeTravelNeverMoves)
{
    // This slab needs a mass, because a static body would not follow the weld.
    writeData("moving.xml", "<Body walkable=\"1\"><Shape type=\"box\" a=\"6\" b=\"1\" c=\"10\" mass=\"300\"/></Body>");
    auto* bridge = addMesh<cActorMovingBridge>("cActorMovingBridge", "box.h3d", "moving.xml", float3{0, -0.5f, 0},
                                               {{"TravelDistance", "7"}, {"MoveSpeed", "3.5"}});
    auto* stuck = addMesh<cActorMovingBridge>("cActorMovingBridge", "box.h3d", "slab.xml", float3{20, -0.5f, 0},
                                              {{"TravelDistance", "-2"}});
    ASSERT_NE(bridge->getSlider(), nullptr);
    EXPECT_EQ(bridge->getSlider()->getCollisionGroup(), 256);
    run(0.5f);
    EXPECT_FLOAT_EQ(float(bridge->getSlider()->getTransform().getOrigin().z()), 0.0f) << "waits for a wheel";
    bridge->onWheelContact(0);
    stuck->onWheelContact(0);
    float highest = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        run(1.0f / 60);
        // The peak is kept rather than the last position, since the slider may already have turned
        // when the loop ends.
        highest = std::max(highest, float(bridge->getSlider()->getTransform().getOrigin().z()));
    }
    // 7 units at 3.5 a second: the far end after 2 s, then back.
    EXPECT_NEAR(highest, 7.0f, 1e-4f);
    EXPECT_NEAR(float(bridge->getPhysicsBody()->getTransform().getOrigin().z()),
                float(bridge->getSlider()->getTransform().getOrigin().z()), 0.4f)
        << "the weld drags the bridge, a few frames behind at the turn";
    run(1.0f);
    EXPECT_FALSE(bridge->isMovingForward());
    // One second back from the far end at 3.5 a second leaves 3.5. A frame more or less at the
    // turn is 3.5 / 60 = 0.06, inside the tolerance.
    EXPECT_NEAR(float(bridge->getSlider()->getTransform().getOrigin().z()), 7.0f - 3.5f, 0.1f);
    EXPECT_FLOAT_EQ(float(stuck->getSlider()->getTransform().getOrigin().z()), 0.0f);
    bridge->reset();
    EXPECT_FALSE(bridge->isStarted());
    EXPECT_FLOAT_EQ(float(bridge->getSlider()->getTransform().getOrigin().z()), 0.0f);
}

TEST_F(HazardTest, BreakableShattersIntoItsDebrisTypesAboveAnImpulseOf10)
{
    for (const char* m : {"d/a.h3d", "d/b.h3d", "d/c.h3d"})
        buildModel(m);
    for (const char* x : {"d/a.xml", "d/b.xml", "d/c.xml"})
        writeData(x, kCrateXml);
    // Empty types are skipped and the rest are used in turn until there are three pieces, so a and
    // c give a, c, a. A name that leaves the data folder gives no pieces: the crate then counts as
    // broken but stays where it is.
    const struct
    {
        const char *t1, *t2, *t3;
        std::vector<std::string> pieces; // the model of each of the three pieces
    } cases[] = {{"", "d/b", "", {"d/b.h3d", "d/b.h3d", "d/b.h3d"}},
                 {"d/a", "", "d/c", {"d/a.h3d", "d/c.h3d", "d/a.h3d"}},
                 {"d/a", "d/b", "d/c", {"d/a.h3d", "d/b.h3d", "d/c.h3d"}},
                 {"../d/a", "", "", {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.t1 << "|" << c.t2 << "|" << c.t3);
        auto* crate = addMesh<cActorBreakable>("cActorBreakable", "box.h3d", "crate.xml", float3{0, 5, 0},
                                               {{"DebrisType1", c.t1}, {"DebrisType2", c.t2}, {"DebrisType3", c.t3}});
        // Clears the wood timer, so that the last round cannot mute this one and a value of 0.5
        // afterwards can only come from this break.
        mWorld->mCooldowns[1] = 0;
        crate->onContact(contactWithImpulse(10.0f), nullptr);
        EXPECT_FALSE(crate->isBroken());
        crate->onContact(contactWithImpulse(10.5f), nullptr);
        EXPECT_TRUE(crate->isBroken());
        ASSERT_EQ(crate->getDebris()->getPieces().size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i)
        {
            // The pointer is borrowed from the piece and used only before the run below lets the
            // pieces go. The height check spans the crate's own 5 up to 5.5.
            cActorMesh* piece = crate->getDebris()->getPieces()[i]->actor.get();
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->getRenderModelFilename(), c.pieces[i]);
            // Thrown from within half a unit of where the crate stood, upwards.
            EXPECT_NEAR(piece->getPosition().y, 5.25f, 0.26f);
            EXPECT_GT(piece->getPhysicsBody()->getLinearVelocity().y(), 0.0f);
        }
        // With debris it vanished below the track and sounded the wood's break; without, it stays.
        const bool thrown = !c.pieces.empty();
        EXPECT_FLOAT_EQ(crate->getPosition().y, thrown ? -5000.0f : 5.0f);
        EXPECT_FLOAT_EQ(mWorld->mCooldowns[1], thrown ? 0.5f : 0.0f);
        // Their time is 1.5 s.
        run(1.6f);
        EXPECT_TRUE(crate->getDebris()->getPieces().empty());
        mWorld->removeActor(crate);
        mWorld->update(0);
    }
}

// The impulse comes from the collision itself. The loop stops in the frame of the break, so the
// pieces, which last 1.5 s, are still there to be counted.
TEST_F(HazardTest, CarDrivingIntoABreakableBreaksIt)
{
    addGround();
    buildModel("d/a.h3d");
    writeData("d/a.xml", kCrateXml);
    auto* crate = addMesh<cActorBreakable>("cActorBreakable", "box.h3d", "crate.xml", float3{0, 0.5f, 12},
                                           {{"DebrisType1", "d/a"}});
    cActorVehicle& car = addCar(float3{0, 1, 0});
    run(0.3f);
    car.setThrottle(1);
    for (int frame = 0; frame < 60 * 4 && !crate->isBroken(); ++frame)
        run(1.0f / 60);
    EXPECT_TRUE(crate->isBroken());
    EXPECT_EQ(crate->getDebris()->getPieces().size(), 3u);
}

TEST_F(HazardTest, FallingBridgeShakesOnceTouchedAndCollapsesIntoBlocks)
{
    buildModel("models/objects/block_weak.h3d");
    writeData("models/objects/block.xml", kCrateXml);
    cConfig config("config.dat", "s1", "s2");
    for (int detail : {0, 2})
    {
        SCOPED_TRACE(detail);
        // The level is set before the bridge is made, so the value holds for both its creation and
        // its collapse.
        config.setInt("LevelOfDetail", detail);
        auto* bridge = addMesh<cActorFallingBridge>("cActorFallingBridge", "box.h3d", "slab.xml", float3{0, -0.5f, 0},
                                                    {{"Time", "1"}});
        cActorVehicle& car = addCar(float3{0, 1, 0});
        cAudioEngine* audio = cAudioEngine::mSingleton;
        const size_t before = audio->getSourceCount();
        // The car's body touching it, through the world: it starts shaking and rumbles once.
        mWorld->onActorContact(bridge, &car);
        mWorld->onActorContact(bridge, &car);
        EXPECT_TRUE(bridge->isStarted());
        EXPECT_EQ(audio->getSourceCount(), before + 1);
        run(0.5f);
        EXPECT_FALSE(bridge->hasFallen());
        const btVector3 shaken = bridge->getPhysicsBody()->getTransform().getOrigin();
        EXPECT_NEAR(float(shaken.y()), -0.5f, 0.025f);
        EXPECT_NEAR(float(shaken.x()), 0.0f, 0.025f);
        EXPECT_NEAR(bridge->getTimeLeft(), 0.5f, 0.02f);
        // 0.5 + 0.55 = 1.05 s, just past the Time of 1, so the blocks are counted soon after the
        // collapse.
        run(0.55f);
        EXPECT_TRUE(bridge->hasFallen());
        EXPECT_FLOAT_EQ(float(bridge->getPhysicsBody()->getTransform().getOrigin().y()), -5000.0f);
        const size_t blocks = bridge->getDebris()->getPieces().size();
        EXPECT_EQ(blocks, detail == 0 ? 10u : 5u) << "more at the lowest detail level";
        // The blocks lie within the bridge's box (a unit box model: x and z within 0.5).
        for (const auto& piece : bridge->getDebris()->getPieces())
            if (cActorMesh* block = piece->actor.get())
                EXPECT_LE(std::fabs(block->getPosition().x), 0.5f);
        bridge->reset();
        EXPECT_FALSE(bridge->isStarted());
        EXPECT_FALSE(bridge->hasFallen());
        EXPECT_FLOAT_EQ(float(bridge->getPhysicsBody()->getTransform().getOrigin().y()), -0.5f);
        mWorld->removeActor(bridge);
        mWorld->removeActor(&car);
        // The world gives up the car before the fixture drops its own hold, so no pointer to a
        // destroyed car is left when the next round adds a new one.
        mWorld->mCar = nullptr;
        mCar.reset();
        mWorld->update(0);
    }
}
