/*
 * Exercises mesh and particle actors inside a running engine and game world, checking what reaches
 * the render node and the physics body through setters, property texts, world updates, adding and
 * removal. The fixture writes small data files into a temporary folder, starts the engine on it,
 * builds two box models and makes a world with physics. The tests then read back node matrices,
 * Horde3D node parameters and Bullet body state. World, models and engine must go in that order,
 * since actors hold nodes and bodies of the world. The last test needs none of this and feeds
 * plain values to a static rule.
 */
#include "engine/core/cObject.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cActorParticle.h"
#include "engine/root/cGameWorld.h"
#include "engine/root/tests/RootTestSupport.h"
#include "testing/BoxModel.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

// The renderer starts once per process, on the context current then: make it current before any
// test creates an engine.
const bool gGlContext = testing_support::GlContext::get().ok();

// Differs from the deck in friction, so a test can tell which description a body was made from. It
// has no walkable attribute, so its body keeps its own collision filter.
const char kCrateXml[] = "<Body friction=\"0.6\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>";
const char kDeckXml[] =
    "<Body friction=\"0.9\" walkable=\"1\"><Shape type=\"box\" a=\"4\" b=\"1\" c=\"4\" mass=\"20\"/></Body>";

// Gives each test a fresh engine, models and physics world; nothing an actor did in one test
// reaches the next.
class ActorTest : public ::testing::Test
{
protected:
    // If a fatal check fails here, the test body is skipped but TearDown still runs; its resets
    // accept the pointers that are still empty.
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        // sizeof counts the array's terminating zero, so one is taken off to keep that byte out of
        // the file.
        mData.write("crate.xml", std::vector<uint8_t>(kCrateXml, kCrateXml + sizeof kCrateXml - 1));
        mData.write("deck.xml", std::vector<uint8_t>(kDeckXml, kDeckXml + sizeof kDeckXml - 1));
        // Two effects the build bakes: wheel smoke (under two names) and the nitro jet.
        const std::string smoke = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/particles/smoke.pyro");
        // The same content under two names lets a test rename an actor's effect and still find a
        // valid one.
        for (const char* name : {"fire.pyro", "smoke.pyro"})
            mData.write(name, std::vector<uint8_t>(smoke.begin(), smoke.end()));
        sEngineSetup setup;
        // The files written above are then found by their bare names, such as crate.xml.
        setup.dataFolder = mData.path();
        setup.userFolder = mUser.path();
        mEngine = std::make_unique<cGameEngine>(false, setup);
        // The heights 1 and 3 let a test tell from an actor's bounds which model its node shows.
        buildModel("crate.h3d", 1.0f);
        buildModel("tall.h3d", 3.0f);
        mWorld = std::make_unique<cGameWorld>(false, false, true);
    }
    // Runs against the order of creation: the world drops its actors' nodes and bodies while the
    // models and the engine still exist.
    void TearDown() override
    {
        mWorld.reset();
        mModels.clear();
        mEngine.reset();
    }

    void buildModel(const char* name, float height) { testing_support::buildBoxModel(mModels, name, height); }

    // Returns a second reference beside the world's own, so a test can go on inspecting the actor
    // after the world has removed it or is itself gone.
    cSmartPtr<cActorMesh> addCrate(const char* physics = "crate.xml", bool kinematic = false)
    {
        // The cast is unchecked, so the class name in the text and the type in the cast must
        // agree.
        cSmartPtr<cActorMesh> actor(static_cast<cActorMesh*>(createObject("cActorMesh")));
        actor->setRenderModelFilename("crate.h3d");
        actor->setPhysicsFilename(physics);
        // Has to come before addActor: the flag is read when the body is made, and a later change
        // leaves the existing body as it is.
        actor->setKinematic(kinematic);
        mWorld->addActor(actor.get());
        return actor;
    }

    // Copies the node's relative matrix, column by column: elements 0 to 2 hold the image of the x
    // axis, 12 to 14 the translation. The actor must have a model node. If the node gives no
    // matrix, the result is all zeros.
    static std::array<float, 16> nodeMatrix(cActorMesh& actor)
    {
        const float* rel = nullptr;
        actor.getModelNode()->getTransformMatrices(&rel, nullptr);
        std::array<float, 16> m{};
        if (rel)
            std::copy(rel, rel + 16, m.begin());
        return m;
    }

    // Declared in order of dependence, so that implicit destruction, which runs from the last
    // member to the first, agrees with TearDown.
    testing_support::TempDir mData, mUser;
    std::unique_ptr<cGameEngine> mEngine;
    std::vector<std::unique_ptr<cRenderResource>> mModels;
    std::unique_ptr<cGameWorld> mWorld;
};

TEST_F(ActorTest, ClassesRegisterTheirPropertiesInOrder)
{
    cGameWorld::registerEngineClasses();
    // Lists a class's property names in registration order. The class must be registered, as the
    // result of findClass is used unchecked.
    auto names = [](const char* cls) {
        std::vector<std::string> out;
        for (cProperty* p : findClass(cls)->properties)
            out.push_back(p->getName());
        return out;
    };
    using tNames = std::vector<std::string>;
    // Vector comparison checks order as well as content: the derived classes list the four
    // properties of cActor first and then their own.
    EXPECT_EQ(names("cActor"), (tNames{"UID", "Position", "Orientation", "Scale"}));
    EXPECT_EQ(names("cActorMesh"), (tNames{"UID", "Position", "Orientation", "Scale", "RenderModelFilename",
                                           "PhysicsFilename", "OrientationYPR", "Kinematic"}));
    EXPECT_EQ(names("cActorParticle"),
              (tNames{"UID", "Position", "Orientation", "Scale", "EffectFilename", "MaterialFilename",
                      "EmitterDirection", "AirVector", "Emitting", "RemoveOnFinish"}));

    cSmartPtr<cActor> actor(static_cast<cActor*>(createObject("cActor")));
    EXPECT_EQ(actor->getPosition(), (float3{0, 0, 0}));
    // The identity rotation, with w as the last component.
    EXPECT_EQ(actor->getOrientation(), (float4{0, 0, 0, 1}));
    EXPECT_EQ(actor->getScale(), 1.0f);
    EXPECT_EQ(actor->getUID(), 0);
    EXPECT_EQ(actor->getState(), cActor::eState::New);
    cSmartPtr<cActorParticle> particle(static_cast<cActorParticle*>(createObject("cActorParticle")));
    EXPECT_EQ(particle->getMaterialFilename(), "particle.material");
    EXPECT_EQ(particle->getEmitterDirection(), (float3{0, 1, 0}));
    EXPECT_TRUE(particle->getEmitting());
}

// Sets the position as text through the property and checks node and body without a world update
// in between, so the setter itself must reach both.
TEST_F(ActorTest, PositionTextMovesTheNodeAndTeleportsTheBody)
{
    cSmartPtr<cActorMesh> crate = addCrate();
    ASSERT_NE(crate->getModelNode(), nullptr);
    ASSERT_NE(crate->getModelNode()->getNode(), 0);
    ASSERT_NE(crate->getPhysicsBody(), nullptr);
    // The link back from body to actor is what lets a contact between two bodies be handed to
    // their actors.
    EXPECT_EQ(crate->getPhysicsBody()->getActor(), crate.get());
    EXPECT_TRUE(crate->getPhysicsBody()->isSleeping());

    crate->findProperty("Position")->fromString(crate.get(), "1 2 3");
    const std::array<float, 16> m = nodeMatrix(*crate);
    EXPECT_FLOAT_EQ(m[12], 1);
    EXPECT_FLOAT_EQ(m[13], 2);
    EXPECT_FLOAT_EQ(m[14], 3);
    const btVector3 origin = crate->getPhysicsBody()->getTransform().getOrigin();
    EXPECT_FLOAT_EQ(float(origin.x()), 1);
    EXPECT_FLOAT_EQ(float(origin.z()), 3);
    EXPECT_EQ(crate->getRenderNode(), crate->getModelNode());
    EXPECT_TRUE(crate->ownsRenderNode(crate->getModelNode()));
}

// Covers the opposite direction to the setters: the body moves and the actor's update carries its
// transform to the node, adding the scale, which the body's transform lacks.
TEST_F(ActorTest, BodiesMoveTheirNodesWithTheActorsScale)
{
    cSmartPtr<cActorMesh> crate = addCrate();
    crate->setScale(2);
    // The sine and cosine of 45 degrees. A quaternion holds the half angle, so (0, s, 0, s) turns
    // by 90 degrees about Y.
    const float s = std::sqrt(0.5f);
    // Goes past the actor straight to the body, so the node can learn of the move only through the
    // update below.
    crate->getPhysicsBody()->setTransform(btTransform(btQuaternion(0, s, 0, s), btVector3(4, 5, 6)));
    crate->update(0.01f);
    const std::array<float, 16> m = nodeMatrix(*crate);
    // A quarter turn about Y, scaled by 2: x maps to -z.
    EXPECT_NEAR(m[0], 0, 1e-5f);
    EXPECT_NEAR(m[2], -2, 1e-5f);
    EXPECT_NEAR(m[5], 2, 1e-5f);
    EXPECT_NEAR(m[8], 2, 1e-5f);
    EXPECT_FLOAT_EQ(m[12], 4);
    EXPECT_FLOAT_EQ(m[13], 5);
    EXPECT_FLOAT_EQ(m[14], 6);
    // The actor keeps the values last set, not the body's.
    EXPECT_EQ(crate->getPosition(), (float3{0, 0, 0}));

    // A body that fell below the world's lower bound minus 150 goes to sleep.
    crate->getPhysicsBody()->setTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(0, -5151, 0)));
    // The default lower bound is -5000, which puts the limit at -5150, and -5151 lies just below
    // it. The body starts asleep, so without waking it the last check would pass even if update
    // did nothing.
    crate->getPhysicsBody()->activate();
    ASSERT_FALSE(crate->getPhysicsBody()->isSleeping());
    crate->update(0.01f);
    EXPECT_TRUE(crate->getPhysicsBody()->isSleeping());
}

// An empty name means no body and no file access, a missing file means no body but a visible
// model, and a world without physics ignores even a valid name.
TEST_F(ActorTest, PhysicsNamesDecideTheBody)
{
    // Has to exist before the crates are added, because the missing file is reported during the
    // addition.
    testing_support::LogCapture log;
    cSmartPtr<cActorMesh> plain = addCrate("");
    EXPECT_EQ(plain->getPhysicsBody(), nullptr);
    cSmartPtr<cActorMesh> missing = addCrate("nowhere.xml");
    EXPECT_EQ(missing->getPhysicsBody(), nullptr);
    EXPECT_NE(missing->getModelNode()->getNode(), 0) << "the model still shows";
    EXPECT_EQ(log.count("File not found: nowhere.xml"), 1u);
    // An attempt to open the empty name would log exactly this text. The count compares whole
    // messages, otherwise the one for nowhere.xml would be counted here too.
    EXPECT_EQ(log.count("File not found: "), 0u);

    // A world without physics makes no body.
    cGameWorld still(false, false, false);
    // Built by hand because addCrate would put it into the fixture's world, which has physics.
    cSmartPtr<cActorMesh> crate(new cActorMesh());
    crate->setRenderModelFilename("crate.h3d");
    crate->setPhysicsFilename("crate.xml");
    still.addActor(crate.get());
    EXPECT_EQ(crate->getPhysicsBody(), nullptr);
    EXPECT_NE(crate->getModelNode(), nullptr);
}

// Runs each description with its flags through an addition and reads the resulting body. The
// crates of earlier rows stay in the world, which holds its own reference to them.
TEST_F(ActorTest, BodiesTakeTheDescriptionAndTheActorsFlags)
{
    struct Case
    {
        const char* physics;
        bool kinematic;
        float friction;
        int group, mask; // -1: the body's own filter is kept
    } cases[] = {
        {"crate.xml", false, 0.6f, -1, -1},
        {"crate.xml", true, 0.6f, -1, -1},
        {"deck.xml", false, 0.9f, 16, 31}, // walkable
    };
    for (const Case& c : cases)
    {
        cSmartPtr<cActorMesh> actor = addCrate(c.physics, c.kinematic);
        BulletRigidBody* body = actor->getPhysicsBody();
        ASSERT_NE(body, nullptr) << c.physics;
        EXPECT_FLOAT_EQ(float(body->getBody()->getFriction()), c.friction) << c.physics;
        EXPECT_EQ(body->getBody()->isKinematicObject(), c.kinematic) << c.physics;
        // For rows with -1 the exact filter is left open; the test only requires that it is not
        // the walkable group 16.
        if (c.group >= 0)
        {
            EXPECT_EQ(body->getCollisionGroup(), c.group);
            // 31 sets bits 0 to 4, so the mask includes group 16 itself.
            EXPECT_EQ(body->getCollisionMask(), c.mask);
        }
        else
            EXPECT_NE(body->getCollisionGroup(), 16) << c.physics;
        EXPECT_TRUE(body->isSleeping()) << c.physics;
        // The flag takes effect at the next addition only.
        actor->setKinematic(!c.kinematic);
        // In the first row the actor now says kinematic while its body still reports false.
        EXPECT_EQ(body->getBody()->isKinematicObject(), c.kinematic) << c.physics;
    }
}

// Follows orientation and scale from the actor to node and body, then checks what reset undoes and
// what an actor outside a world does with angles.
TEST_F(ActorTest, PlacementReachesNodeAndBodyAndResetStopsTheBody)
{
    cSmartPtr<cActorMesh> crate = addCrate();
    const float s = std::sqrt(0.5f);
    // The text rounds the square root of one half to seven digits, hence the tolerances below.
    crate->findProperty("Orientation")->fromString(crate.get(), "0 0.7071068 0 0.7071068");
    std::array<float, 16> m = nodeMatrix(*crate);
    EXPECT_NEAR(m[2], -1, 1e-5f) << "the node turned a quarter about Y";
    const btQuaternion q = crate->getPhysicsBody()->getTransform().getRotation();
    EXPECT_NEAR(float(q.y()), s, 1e-5f);
    EXPECT_NEAR(float(q.w()), s, 1e-5f);

    // Scale reaches the node; the body keeps the scale it was made with.
    crate->setScale(3);
    m = nodeMatrix(*crate);
    // The turn survives the new scale: the earlier -1 in this element times 3 gives -3.
    EXPECT_NEAR(m[2], -3, 1e-4f);
    EXPECT_NEAR(m[5], 3, 1e-4f);

    // Reset stops the body, puts it to sleep and clears the node's flags.
    BulletRigidBody* body = crate->getPhysicsBody();
    // Waking the body and giving it velocities first makes the checks after reset meaningful,
    // since a fresh body already sleeps.
    body->activate();
    body->setLinearVelocity(btVector3(1, 2, 3));
    body->setAngularVelocity(btVector3(0, 1, 0));
    // Raises a flag first, so that the zero read after reset can only come from reset.
    crate->getModelNode()->setFlags(1, true);
    crate->reset();
    EXPECT_TRUE(body->isSleeping());
    // Exactly zero, without a tolerance: the velocities are cleared, not damped.
    EXPECT_EQ(body->getLinearVelocity().length(), 0);
    EXPECT_EQ(body->getAngularVelocity().length(), 0);
    EXPECT_EQ(h3dGetNodeFlags(crate->getModelNode()->getNode()), 0);

    // Without a node the angles are zero and setting them does nothing.
    cSmartPtr<cActorMesh> outside(new cActorMesh());
    outside->setOrientationYPR(float3{1, 2, 3});
    EXPECT_EQ(outside->getOrientationYPR(), (float3{0, 0, 0}));
    // The stored orientation is untouched too, so the angles are dropped and not kept for a later
    // node, unlike a model name set outside a world.
    EXPECT_EQ(outside->getOrientation(), (float4{0, 0, 0, 1}));
    EXPECT_EQ(outside->getWorldBoundsSize(), (float3{0, 0, 0}));
}

// Outside a world a model name is only stored; inside one, setting it swaps the node at once and
// the new node takes over the actor's placement.
TEST_F(ActorTest, ChangingTheModelInAWorldReplacesTheNode)
{
    cSmartPtr<cActorMesh> outside(new cActorMesh());
    outside->setRenderModelFilename("tall.h3d");
    EXPECT_EQ(outside->getModelNode(), nullptr);
    EXPECT_EQ(outside->getRenderModelFilename(), "tall.h3d");

    cSmartPtr<cActorMesh> crate = addCrate("");
    crate->setPosition(float3{5, 0, 0});
    EXPECT_NEAR(crate->getWorldBoundsSize().y, 1, 1e-4f);
    crate->setRenderModelFilename("tall.h3d");
    EXPECT_NEAR(crate->getWorldBoundsSize().y, 3, 1e-4f);
    EXPECT_NEAR(crate->getWorldBoundsCenter().x, 5, 1e-4f) << "the new node takes the actor's place";
    // Local bounds ignore the placement: the centre is 0 here and 5 in world space for an actor at
    // x = 5.
    EXPECT_NEAR(crate->getLocalBoundsCenter().x, 0, 1e-4f);
    // One node in total shows that the old one was deleted and not left beside the new one.
    EXPECT_EQ(mWorld->getRenderWorld()->getNodes().size(), 1u);

    crate->setOrientationYPR(float3{0, 1.5707964f, 0});
    EXPECT_NEAR(crate->getOrientationYPR().y, 1.5707964f, 1e-4f);
    // A quaternion and its negative describe the same rotation, so only the size of the component
    // is compared. For a quarter turn it is the sine of 45 degrees.
    EXPECT_NEAR(std::fabs(crate->getOrientation().y), std::sqrt(0.5f), 1e-4f);
}

// An actor without a model (a ghost car before any run was stored) looks for no file and makes no
// node; given a model later in the world, it gets one.
TEST_F(ActorTest, AnActorWithoutAModelMakesNoNode)
{
    testing_support::LogCapture log;
    cSmartPtr<cActorMesh> empty(new cActorMesh());
    empty->setPosition(float3{2, 0, 0});
    mWorld->addActor(empty.get());
    mWorld->update(0.01f);
    EXPECT_EQ(empty->getModelNode(), nullptr);
    EXPECT_TRUE(mWorld->getRenderWorld()->getNodes().empty());
    EXPECT_EQ(empty->getWorldBoundsSize(), (float3{0, 0, 0}));
    // The text after the stream operator is evaluated only when the check fails, so front is not
    // called on an empty list.
    EXPECT_TRUE(log.empty()) << log.texts().front();

    empty->setRenderModelFilename("crate.h3d");
    ASSERT_NE(empty->getModelNode(), nullptr);
    // The position set while there was no node was stored and is applied to the one made now.
    EXPECT_NEAR(empty->getWorldBoundsCenter().x, 2, 1e-4f);
    // Emptying the name takes the node away again, without looking for a file.
    empty->setRenderModelFilename("");
    EXPECT_EQ(empty->getModelNode(), nullptr);
    EXPECT_TRUE(log.empty()) << log.texts().front();
}

TEST_F(ActorTest, RemovedActorsLoseNodesAndBodiesAndMayComeBack)
{
    cSmartPtr<cActorMesh> crate = addCrate();
    // Only queues the removal; node and body last until the world's next update.
    crate->removeFromWorld();
    mWorld->update(0.01f);
    EXPECT_EQ(crate->getState(), cActor::eState::Removed);
    EXPECT_EQ(crate->getModelNode(), nullptr);
    EXPECT_EQ(crate->getPhysicsBody(), nullptr);
    EXPECT_TRUE(mWorld->getRenderWorld()->getNodes().empty());
    // The removed actor still has its file names, so a second addition builds a new node and body
    // from them.
    mWorld->addActor(crate.get());
    EXPECT_NE(crate->getPhysicsBody(), nullptr);

    // Destroying the world deletes the nodes of an actor held elsewhere.
    mWorld.reset();
    EXPECT_EQ(crate->getModelNode(), nullptr);
    // The test's reference keeps the actor alive past its world, so its link to the world has to
    // be cleared. TearDown then finds the world pointer already empty.
    EXPECT_EQ(crate->getWorld(), nullptr);
}

// Follows one effect actor from creation through editing, renaming and removal to a second
// addition, reading the values from its node.
TEST_F(ActorTest, ParticleActorsCarryAnEffectNode)
{
    cSmartPtr<cActorParticle> fire(static_cast<cActorParticle*>(createObject("cActorParticle")));
    fire->setEmitterDirection(float3{0, 0, 1});
    fire->setEffectFilename("fire.pyro");
    EXPECT_EQ(fire->getEffectNode(), nullptr);
    fire->setRemoveOnFinish(true);
    mWorld->addActor(fire.get());
    cRenderNodePyro* node = fire->getEffectNode();
    ASSERT_NE(node, nullptr);
    // Component 2 carries the z of the direction (0, 0, 1) that was set before the node existed.
    EXPECT_EQ(h3dGetNodeParamF(node->getNode(), 11006, 2), 1.0f);

    fire->findProperty("EmitterDirection")->fromString(fire.get(), "1 0 0");
    EXPECT_EQ(h3dGetNodeParamF(node->getNode(), 11006, 0), 1.0f) << "the node takes the new direction";
    EXPECT_EQ(fire->getEmitterDirection(), (float3{0, 0, 1})) << "the stored one stays";

    fire->setPosition(float3{1, 2, 3});
    float x = 0;
    // Only the first of the nine outputs, the x position, is asked for; null skips the others.
    node->getTransform(&x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, 1);
    fire->setEmitting(false);
    EXPECT_EQ(h3dGetNodeParamI(node->getNode(), 11001), 0);
    EXPECT_EQ(fire->getRenderNode(), nullptr) << "markers only in editor worlds";

    // The emitter factor reaches the node at creation; an air vector only once one was set.
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(node->getNode(), 11005, 0), 1.0f);
    EXPECT_EQ(h3dGetNodeParamF(node->getNode(), 11007, 2), 0.0f);

    // An effect that never became active never asks for the removal.
    for (int i = 0; i < 3; ++i)
        mWorld->update(0.05f);
    // Emission was switched off before the first update, so the effect never started. The actor
    // therefore stays, although RemoveOnFinish is set.
    EXPECT_EQ(fire->getState(), cActor::eState::InWorld);

    // Renaming the effect rebuilds the node.
    fire->setEffectFilename("smoke.pyro");
    // Fetched anew, because the pointer taken earlier belongs to the node that the renaming
    // replaced.
    ASSERT_NE(fire->getEffectNode(), nullptr);
    fire->removeFromWorld();
    mWorld->update(0.01f);
    EXPECT_EQ(fire->getEffectNode(), nullptr);

    // A set air vector waits for the next node.
    fire->findProperty("AirVector")->fromString(fire.get(), "0 0 2");
    mWorld->addActor(fire.get());
    EXPECT_EQ(h3dGetNodeParamF(fire->getEffectNode()->getNode(), 11007, 2), 2.0f);
}

// Plays each effect for a while, stops it and waits for the outcome. An actor leaves by itself
// only if its effect has been active, has run out and the actor was asked to go.
TEST_F(ActorTest, ParticleActorsLeaveTheirWorldOnceTheEffectHasFinished)
{
    struct Case
    {
        bool emitting, removeOnFinish;
        bool stays;
    } cases[] = {
        {true, true, false}, // played, stopped, its last puffs faded: gone
        {false, true, true}, // never played: stays
        {true, false, true}, // played out, but not asked to leave
    };
    for (const Case& c : cases)
    {
        cSmartPtr<cActorParticle> puff(static_cast<cActorParticle*>(createObject("cActorParticle")));
        puff->setEffectFilename("smoke.pyro");
        puff->setRemoveOnFinish(c.removeOnFinish);
        puff->setEmitting(c.emitting);
        mWorld->addActor(puff.get());
        // Ten steps of 0.05 s make half a second, enough for an emitting effect to have particles
        // alive.
        for (int i = 0; i < 10; ++i)
            mWorld->update(0.05f);
        EXPECT_EQ(puff->getEffectNode()->hasParticles(), c.emitting);
        puff->setEmitting(false);
        // Another 2.5 s let the last puffs fade and give the world the further update that a
        // queued removal needs.
        for (int i = 0; i < 50; ++i)
            mWorld->update(0.05f);
        EXPECT_EQ(puff->getState() == cActor::eState::InWorld, c.stays) << c.emitting << c.removeOnFinish;
        EXPECT_EQ(puff->getEffectNode() != nullptr, c.stays);
        // Clears the world for the next row. The update below carries this removal out.
        if (c.stays)
            puff->removeFromWorld();
        mWorld->update(0.01f);
    }
}

// Tests the decision alone, without engine or world. An effect counts as started once it was
// active, and as finished when it has started, is inactive and has no particles left.
TEST(ActorParticleRule, EffectsFinishOnlyAfterTheyWereActive)
{
    struct Case
    {
        bool active, particles, startedBefore;
        bool finished, startedAfter;
    } cases[] = {
        {false, false, false, false, false},                                    // never active: never finished
        {false, true, false, false, false},  {true, false, false, false, true}, // the first active frame
        {true, true, true, false, true},     {false, true, true, false, true},  // particles still alive
        {false, false, true, true, true},                                       // ran out
    };
    for (const Case& c : cases)
    {
        // A copy, because the call changes this argument: an active frame turns false into true,
        // and it then stays true.
        bool started = c.startedBefore;
        EXPECT_EQ(cActorParticle::effectFinished(c.active, c.particles, started), c.finished)
            << c.active << c.particles << c.startedBefore;
        EXPECT_EQ(started, c.startedAfter) << c.active << c.particles << c.startedBefore;
    }
}

} // namespace
