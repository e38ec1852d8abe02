/*
 * Checks level actors the way a level brings them in: made by class name from text properties,
 * given nodes and bodies from data files, then updated, removed or added again by the world. The
 * first test compares the class registry with a table; the others write small XML files, add
 * actors through the fixture and read back nodes, bodies, sounds and log lines. Where each case
 * adds a new actor, it is removed before the next case begins, so the cases do not meet. Bad file
 * names and damaged files still give an actor, only without what the file would have supplied, and
 * the log has to say why.
 */
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "game/actors/Pickups.h"
#include "game/actors/Prefabs.h"
#include "game/actors/cActorRuxMesh.h"
#include "game/actors/tests/ActorTestSupport.h"
#include "testing/LogCapture.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cmath>

using namespace Tesk;
using actors_test::ActorTest;

namespace
{

// One expected entry of the class registry. ownProperties lists only what the class adds to its
// parent, in registration order, because the test reads them by position after the inherited ones.
struct sClassRow
{
    const char* name;
    const char* parent;
    // The default has to match toString() letter for letter: floats carry six decimals, as in
    // 1.500000, whole numbers none, and vectors are three floats with single spaces.
    std::vector<std::pair<const char*, const char*>> ownProperties; // name, default in text form
};

// The registration table, parents before children, with each class's own properties.
const std::vector<sClassRow> kClasses = {
    {"cActorRuxMesh", "cActorMesh", {{"Detail", "0"}}},
    {"cActorTrigger", "cActor", {}},
    {"cActorStartGate", "cActorMesh", {}},
    {"cActorEndGate", "cActorMesh", {}},
    {"cActorLava", "cActorMesh", {}},
    {"cActorNitro", "cActorMesh", {{"LifeTime", "1.500000"}}},
    {"cActorVehicle", "cActorMesh", {}},
    {"cActorBreakable", "cActorRuxMesh", {{"DebrisType1", ""}, {"DebrisType2", ""}, {"DebrisType3", ""}}},
    {"cActorExplodingObject", "cActorRuxMesh", {}},
    {"cActorMovingBridge", "cActorRuxMesh", {{"TravelDistance", "7.000000"}, {"MoveSpeed", "1.000000"}}},
    {"cActorGravityModifier", "cActorMesh", {{"Gravity", "0.000000 -9.810000 0.000000"}, {"LifeTime", "3.000000"}}},
    {"cActorMine", "cActorRuxMesh", {}},
    {"cActorPickable", "cActorMesh", {}},
    {"cActorIgnot", "cActorPickable", {{"Type", "0"}, {"Contains", "0"}}},
    {"cActorPickupCloud", "cActorMesh", {{"CloudFile", "none"}}},
    {"cActorFallingBridge", "cActorRuxMesh", {{"Time", "2.000000"}}},
    {"cActorDescendingBridge", "cActorRuxMesh", {{"Time", "2.000000"}, {"DescendSpeed", "1.000000"}}},
    {"cActorExplodingBridge", "cActorRuxMesh", {{"ExplosionDelay", "1.000000"}, {"Impulse", "12000.000000"}}},
    {"cActorConstrained",
     "cActorRuxMesh",
     {{"ConnectionPoint", "0.000000 0.000000 0.000000"},
      {"ConnectionAxis", "1.000000 0.000000 0.000000"},
      {"LimitMin", "-3.140000"},
      {"LimitMax", "3.140000"}}},
    {"cActorRocketed", "cActorMesh", {{"PropulsionForce", "100.000000"}, {"Life", "2.000000"}}},
    {"cActorMultiMesh", "cActor", {}},
    {"cActorPrefab", "cActorMultiMesh", {{"PrefabFileName", ""}}},
    {"cActorChainBridge",
     "cActorMultiMesh",
     {{"SegmentRenderFileName", "models/platforms/bridge.h3d"},
      {"SegmentPhysicsFileName", "models/platforms/bridge.xml"},
      {"BridgeLen", "20.000000"},
      {"SegmentLen", "2.000000"}}},
    {"cActorRope", "cActor", {{"Length", "4.000000"}, {"Resolution", "8"}}},
    {"cActorSpeedRamp", "cActorRuxMesh", {}},
    {"cActorLivingObject",
     "cActorRuxMesh",
     {{"RectWidth", "2.000000"}, {"RectHeight", "2.000000"}, {"AnimationName", ""}}},
    {"cActorAnimated",
     "cActorRuxMesh",
     {{"AnimStart", "0.000000"}, {"AnimEnd", "30.000000"}, {"AnimSpeed", "48.000000"}, {"AnimationName", ""}}},
};

} // namespace

// Walks the table and compares the parent, the order of the properties and the defaults. Adding,
// moving or renaming a property, or changing its default, needs the same change in the table.
TEST_F(ActorTest, EveryLevelActorClassIsRegisteredUnderItsParentWithItsPropertiesAndDefaults)
{
    for (const sClassRow& row : kClasses)
    {
        SCOPED_TRACE(row.name);
        const sClassInfo* info = findClass(row.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->baseName, row.parent);
        // Fatal on failure, because the next line reads through this pointer.
        ASSERT_NE(info->base, nullptr);
        // The parent's properties come first, then the class's own in order.
        const size_t inherited = info->base->properties.size();
        // The sizes must agree before the loops index into the list, otherwise a missing property
        // would be read past the end.
        ASSERT_EQ(info->properties.size(), inherited + row.ownProperties.size());
        // The entries are pointers, so this asks for the very property objects of the parent and
        // not for equal copies.
        for (size_t i = 0; i < inherited; ++i)
            EXPECT_EQ(info->properties[i], info->base->properties[i]);
        // Defaults are read from a fresh instance, so they are what its constructor sets. The
        // smart pointer releases the instance when the round ends.
        cSmartPtr<cObject> object(info->createInstance());
        ASSERT_NE(object.get(), nullptr);
        EXPECT_EQ(object->getClass(), info);
        for (size_t i = 0; i < row.ownProperties.size(); ++i)
        {
            // The expected name is made a std::string so that the text is compared and not two
            // addresses.
            EXPECT_EQ(info->properties[inherited + i]->getName(), std::string(row.ownProperties[i].first));
            EXPECT_EQ(info->properties[inherited + i]->toString(object.get()), row.ownProperties[i].second);
        }
    }
    // The race world makes these itself.
    EXPECT_EQ(findClass("cActorExplosion"), nullptr);
    EXPECT_EQ(findClass("cActorPickedIgnot"), nullptr);
}

// The actor itself joins the world either way; only its node and body depend on the detail level.
TEST_F(ActorTest, MeshActorBelowItsDetailLevelHasNeitherNodeNorBody)
{
    writeData("crate.xml", "<Body material=\"wood\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>");
    cConfig config("config.dat", "s1", "s2");
    // An actor is built when the level is at least its own Detail: 2 at level 1 is left out, 2 at
    // level 2 is built, and 0 is built even at the lowest level.
    const struct
    {
        int detail, level;
        bool built;
    } cases[] = {{2, 1, false}, {2, 2, true}, {0, 0, true}, {1, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "Detail " << c.detail << " at level " << c.level);
        // Set before the actor is added, because the choice whether to build the node and body is
        // made by the time addMesh returns.
        config.setInt("LevelOfDetail", c.level);
        auto* mesh = addMesh<cActorRuxMesh>("cActorRuxMesh", "box.h3d", "crate.xml", float3{0, 5, 0},
                                            {{"Detail", std::to_string(c.detail).c_str()}});
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getWorld(), mWorld.get());
        EXPECT_EQ(mesh->getModelNode() != nullptr, c.built);
        EXPECT_EQ(mesh->getPhysicsBody() != nullptr, c.built);
        mWorld->removeActor(mesh);
    }
}

// Contacts are handed to the crate directly and the world is not stepped in between, so the speeds
// and the timer are exactly those the test sets.
TEST_F(ActorTest, CarMovingWithAWoodenActorSoundsItOnceAHalfSecondAndAHeadOnHitNever)
{
    addGround();
    writeData("crate.xml", "<Body material=\"wood\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>");
    writeData("rock.xml", "<Body><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>");
    auto* crate = addMesh<cActorRuxMesh>("cActorRuxMesh", "box.h3d", "crate.xml", float3{3, 0.5f, 0});
    auto* plain = addMesh<cActorRuxMesh>("cActorRuxMesh", "box.h3d", "rock.xml", float3{-3, 0.5f, 0});
    cActorVehicle& car = addCar(float3{0, 1, 0});
    ASSERT_NE(crate->getPhysicsBody(), nullptr);
    BulletRigidBody* chassis = car.getCarModel()->getChassis();
    cAudioEngine* audio = cAudioEngine::mSingleton;
    ASSERT_NE(audio, nullptr);

    btManifoldPoint point;
    point.m_positionWorldOnA = crate->getPhysicsBody()->getCenterOfMassTransform().getOrigin();
    // A reference into the world's own timers, so writing it prepares the state that the crate's
    // handler sees and reading it shows what the handler left. Slot 1 is the one for wood.
    float& cooldown = mWorld->impactCooldown(1);
    // The two velocities are multiplied as a dot product, and the result has to exceed 75: 10 x 10
    // = 100 sounds, 7.5 x 10 = 75 does not, and opposite directions give a negative number. The
    // other actor must also be a car and the timer must have run out. Each silent case breaks one
    // of these conditions.
    const struct
    {
        const char* what;
        float crateVx, carVx;
        cActor* other;
        float cooldownBefore;
        bool sounds;
    } cases[] = {
        {"same way, 10 x 10 = 100", 10, 10, &car, 0, true},
        {"head-on, -100", -10, 10, &car, 0, false},
        {"exactly 75 is not enough", 7.5f, 10, &car, 0, false},
        {"cooling down", 10, 10, &car, 0.2f, false},
        {"not a car", 10, 10, plain, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        crate->getPhysicsBody()->activate();
        crate->getPhysicsBody()->setLinearVelocity(btVector3(c.crateVx, 0, 0));
        // Without spin every point of a body moves at its linear velocity, so the products in the
        // table hold wherever the contact is measured.
        crate->getPhysicsBody()->setAngularVelocity(btVector3(0, 0, 0));
        chassis->setLinearVelocity(btVector3(c.carVx, 0, 0));
        chassis->setAngularVelocity(btVector3(0, 0, 0));
        // The other crate gets the speed the car would have, so only its being no car can keep the
        // contact silent.
        if (c.other == plain)
            plain->getPhysicsBody()->setLinearVelocity(btVector3(c.carVx, 0, 0));
        cooldown = c.cooldownBefore;
        const size_t before = audio->getSourceCount();
        crate->onContact(point, c.other);
        EXPECT_EQ(audio->getSourceCount(), before + (c.sounds ? 1 : 0));
        // A sound starts the timer at 0.5 s, while a refused contact must leave it as it was,
        // neither restarted nor cleared.
        EXPECT_FLOAT_EQ(cooldown, c.sounds ? 0.5f : c.cooldownBefore);
    }

    // Scraping along the crate for a second at the same speed: two sounds, 0.5 s apart.
    cooldown = 0;
    const size_t before = audio->getSourceCount();
    int sounds = 0;
    // The first frame sounds at once and the timer then needs about 30 frames to run down, so the
    // second sound comes halfway through. A third would fall just after the 60 frames.
    for (int frame = 0; frame < 60; ++frame)
    {
        crate->getPhysicsBody()->setLinearVelocity(btVector3(10, 0, 0));
        chassis->setLinearVelocity(btVector3(10, 0, 0));
        const float was = cooldown;
        crate->onContact(point, &car);
        // A sound is recognised by the timer jumping up, since it otherwise only falls.
        sounds += cooldown > was ? 1 : 0;
        // The test counts the timer down itself because the world is not updated in this loop.
        if (cooldown > 0)
            cooldown -= 1.0f / 60;
    }
    EXPECT_EQ(sounds, 2);
    EXPECT_GE(audio->getSourceCount(), before);
}

TEST_F(ActorTest, BodyFiftyUnitsBehindTheCameraSleepsAndOneAheadNever)
{
    writeData("crate.xml", "<Body material=\"wood\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>");
    // The crate stays at z = 0 and only the viewer moves. At 49.9 it is not far enough behind, at
    // exactly 50 it is, and at -60 it lies ahead, where a greater distance does not matter.
    const struct
    {
        float viewerZ;
        bool asleep;
    } cases[] = {{49.9f, false}, {50.0f, true}, {-60.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.viewerZ);
        auto* crate = addMesh<cActorRuxMesh>("cActorRuxMesh", "box.h3d", "crate.xml", float3{0, 10, 0});
        BulletRigidBody* body = crate->getPhysicsBody();
        ASSERT_NE(body, nullptr);
        // The body is awake and moving before the update, so only the distance rule can put it to
        // sleep.
        body->activate();
        body->setLinearVelocity(btVector3(0, 1, 0));
        mWorld->mViewer = float3{0, 0, c.viewerZ};
        // Only the actor is updated and the physics does not step, so Bullet's own sleep timer has
        // no part in the result.
        crate->update(1.0f / 60);
        EXPECT_EQ(body->isSleeping(), c.asleep);
        mWorld->removeActor(crate);
    }
}

TEST_F(ActorTest, PrefabBuildsItsNodesAndBodiesFromTheFileAndOnlyOnceWhenAddedAgain)
{
    writeData("crate.xml", "<Body material=\"wood\"><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"20\"/></Body>");
    // One node with a body, one without, and one with a body that is shifted and turned.
    // Coordinates left out count as 0, which is why the third body keeps the actor's x of 1.
    writeData("p/three.xml", R"(<PREFAB>
        <NODE rendermesh="box.h3d" physicsfilename="crate.xml"/>
        <NODE rendermesh="box.h3d"><LOCALPOS x="0" y="2"/></NODE>
        <NODE rendermesh="box.h3d" physicsfilename="crate.xml"><LOCALPOS z="3"/><LOCALORI y="1.5708"/></NODE>
    </PREFAB>)");
    auto* prefab = addActor<cActorPrefab>("cActorPrefab", float3{1, 2, 3}, {{"PrefabFileName", "p/three.xml"}});
    ASSERT_NE(prefab, nullptr);
    cSmartPtr<cActorPrefab> keep(prefab); // the world lets it go between the rounds
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Three in the second round too; nodes left over from the first would make it six.
        ASSERT_EQ(prefab->getSubMeshCount(), 3u);
        ASSERT_EQ(prefab->getNodeCount(), 3u);
        // Bodies are looked up by the node's index, and a node without a physics file leaves a
        // null in its place, so the third node's body is still number 2.
        EXPECT_NE(prefab->getBody(0), nullptr);
        EXPECT_EQ(prefab->getBody(1), nullptr);
        ASSERT_NE(prefab->getBody(2), nullptr);
        // The body has mass and there is no ground, but asleep it stays where the file puts it
        // until something wakes it.
        EXPECT_TRUE(prefab->getBody(2)->isSleeping());
        // Quarter turn about y: local +x points to world -z; the offset is in the actor's frame.
        const btTransform t = prefab->getBody(2)->getTransform();
        EXPECT_NEAR(t.getBasis().getColumn(0).z(), -1.0f, 1e-4f);
        // The actor's z of 3 plus the node's offset of 3. The node's own turn does not swing its
        // offset, or x would have changed instead.
        EXPECT_NEAR(t.getOrigin().z(), 6.0f, 1e-5f);
        EXPECT_NEAR(t.getOrigin().x(), 1.0f, 1e-5f);
        // Out of the world and back: the file is read again, not appended a second time.
        mWorld->removeActor(prefab);
        mWorld->update(0.0f);
        EXPECT_EQ(prefab->getNodeCount(), 0u);
        mWorld->addActor(prefab);
    }
}

// The sub-meshes and the scale are given before the actor joins the world, and the nodes and
// bodies are looked at only after that.
TEST_F(ActorTest, MultiMeshPlacesNodesWithTheScaleTwiceAndBodiesWithoutIt)
{
    writeData("crate.xml", "<Body><Shape type=\"box\" a=\"1\" b=\"1\" c=\"1\" mass=\"0\"/></Body>");
    cSmartPtr<cActorMultiMesh> multi(new cActorMultiMesh());
    multi->addSubMesh("box.h3d", "crate.xml", float3{0, 0, 1}, float4{0, 0, 0, 1});
    multi->addSubMesh("box.h3d", "", float3{1, 0, 0}, float4{0, 0, 0, 1});
    multi->setScale(2);
    mWorld->addActor(multi.get());
    ASSERT_EQ(multi->getNodeCount(), 2u);
    multi->setPosition(float3{1, 2, 3});

    // Node: actor (scale 2 at (1, 2, 3)) x sub-mesh (scale 2 at (0, 0, 1)): (1, 2, 3 + 2), axes x4.
    const float* m = nullptr;
    // Horde3D hands out a pointer to its own matrix, stored by columns: 12 to 14 are the position
    // and 0 is the x axis's own x. It is asked for again after each change instead of trusting the
    // earlier pointer.
    multi->getNode(0)->getTransformMatrices(&m, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m[12], 1, 1e-5f);
    EXPECT_NEAR(m[13], 2, 1e-5f);
    EXPECT_NEAR(m[14], 5, 1e-5f);
    // The actor's 2 times the sub-mesh's 2. The sub-mesh's offset of 1 meets only the actor's
    // factor, hence 3 + 2 = 5 for z.
    EXPECT_NEAR(m[0], 4, 1e-5f);
    // Body: P + R O, the offset not scaled.
    EXPECT_NEAR(multi->getBody(0)->getTransform().getOrigin().z(), 4, 1e-5f);
    EXPECT_EQ(multi->getBody(1), nullptr);

    // Orientation alone moves nothing until the next placement.
    multi->setOrientation(quatFromAxisAngle(float3{0, 1, 0}, 1.5708f));
    multi->getNode(1)->getTransformMatrices(&m, nullptr);
    EXPECT_NEAR(m[12], 1 + 2 * 1, 1e-5f); // the offset (1, 0, 0) scaled by the actor's 2
    // reset() places the nodes again and so takes up the orientation stored above.
    multi->reset();
    multi->getNode(1)->getTransformMatrices(&m, nullptr);
    EXPECT_NEAR(m[12], 1, 1e-4f);
    EXPECT_NEAR(m[14], 3 - 2, 1e-4f); // a quarter turn about y takes +x to -z
}

// Names from level data that become file names are refused, with a log line naming the property,
// when they would leave the data folder; nothing is read from there.
// Level actors from their templates with a file they read missing or damaged: the actor is made
// without what the file would have given, and one line names the file and what is wrong.
TEST_F(ActorTest, LevelActorsWithAFileMissingOrDamagedNameIt)
{
    // The expected message names byte 14. Counted from 0, the first < is byte 13 and the second,
    // which cannot begin a tag name, is byte 14, so changing this text moves the number in the
    // table.
    writeData("bad/junk.xml", "\x01\x02 no markup <<");
    // Well-formed, but with a shape type from which no body can be made.
    writeData("bad/body.xml", "<Body><Shape type=\"cone\"/></Body>");
    // Valid XML with a root that neither reader wants, so it serves both the prefab and the coin
    // cloud case.
    writeData("bad/prefab.xml", "<NODES/>");
    struct sCase
    {
        const char* className;
        const char* property;
        const char* file;
        const char* line;
    };
    const sCase cases[] = {
        {"cActorMesh", "PhysicsFilename", "bad/absent.xml", "File not found: bad/absent.xml"},
        {"cActorMesh", "PhysicsFilename", "bad/body.xml",
         "Physics description bad/body.xml: damaged (no shape can be made from it)"},
        {"cActorPrefab", "PrefabFileName", "bad/absent.xml", "PrefabFileName bad/absent.xml: missing"},
        {"cActorPrefab", "PrefabFileName", "bad/junk.xml",
         "Prefab bad/junk.xml: not XML (Could not determine tag type at byte 14)"},
        {"cActorPrefab", "PrefabFileName", "bad/prefab.xml", "Prefab bad/prefab.xml: no PREFAB element"},
        {"cActorPickupCloud", "CloudFile", "bad/absent.xml", "CloudFile bad/absent.xml: missing"},
        {"cActorPickupCloud", "CloudFile", "bad/prefab.xml", "Coin cloud bad/prefab.xml: no COINCLOUD element"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + " " + c.file);
        // Capturing starts before the actor is made, since the files are read while it is being
        // added. A new capture per case keeps the counts apart.
        testing_support::LogCapture log;
        actors_test::tProperties props{{c.property, c.file}};
        // With a valid render model, the physics file is the only thing wrong with the mesh.
        if (std::string(c.className) == "cActorMesh")
            props.emplace_back("RenderModelFilename", "box.h3d");
        Tesk::cActor* actor = addActor(c.className, float3{0, 5, 0}, props);
        ASSERT_NE(actor, nullptr);
        // Exactly one, so neither silence nor the same complaint twice will pass.
        EXPECT_EQ(log.count(c.line), 1u);
        // The cast alone is not enough: the coin cloud derives from cActorMesh as well and would
        // be caught by it, so the class name is compared too.
        if (auto* mesh = dynamic_cast<cActorMesh*>(actor); mesh && std::string(c.className) == "cActorMesh")
            EXPECT_EQ(mesh->getPhysicsBody(), nullptr);
        if (auto* prefab = dynamic_cast<cActorPrefab*>(actor))
            EXPECT_EQ(prefab->getSubMeshCount(), 0u);
        if (auto* cloud = dynamic_cast<cActorPickupCloud*>(actor))
            EXPECT_TRUE(cloud->getCoins().empty());
        // One frame with the incomplete actor in the world, whose update has to cope without the
        // node or body it lacks.
        mWorld->update(1.0f / 60.0f);
        mWorld->removeActor(actor);
        mWorld->update(0);
    }
}

TEST_F(ActorTest, FileNamesFromLevelDataStayInsideTheDataFolder)
{
    writeData("p/one.xml", R"(<PREFAB><NODE rendermesh="box.h3d"/></PREFAB>)");
    struct sCase
    {
        const char* className;
        const char* property;
        const char* value;
    };
    // Three ways out of the folder: climbing at the start, climbing from inside after a harmless
    // first part, and an absolute path. The animation names go through two more classes, to show
    // that the rule is not the prefab's alone.
    const sCase cases[] = {
        {"cActorPrefab", "PrefabFileName", "../p/one.xml"},
        {"cActorPrefab", "PrefabFileName", "p/../../p/one.xml"},
        {"cActorPrefab", "PrefabFileName", "/etc/hostname"},
        {"cActorAnimated", "AnimationName", "../walk.anim"},
        {"cActorLivingObject", "AnimationName", "/tmp/walk.anim"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + " " + c.value);
        testing_support::LogCapture log;
        actors_test::tProperties props{{c.property, c.value}};
        if (std::string(c.className) != "cActorPrefab")
            props.emplace_back("RenderModelFilename", "box.h3d"); // animations bind to a model
        Tesk::cActor* actor = addActor(c.className, float3{0, 0, 0}, props);
        ASSERT_NE(actor, nullptr);
        // Only the property's name is looked for, so the wording of the message may change.
        EXPECT_TRUE(log.contains(c.property));
        if (auto* prefab = dynamic_cast<cActorPrefab*>(actor))
            EXPECT_EQ(prefab->getSubMeshCount(), 0u);
        mWorld->removeActor(actor);
        mWorld->update(0);
    }
    // The same file by its name inside the folder is read.
    auto* inside = addActor<cActorPrefab>("cActorPrefab", float3{0, 0, 0}, {{"PrefabFileName", "p/one.xml"}});
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getSubMeshCount(), 1u);
}
