/*
 * Runs real Bullet worlds in small scenes to pin down how the physics wrappers behave: which
 * bodies pair, how time advances, how shapes are sized and owned, and what bodies and contacts
 * report. Pairs and contacts are worked out during a step, so those tests step first and look
 * afterwards. Worlds belong to one test, but the contact handler and its log are global and have
 * to be reset by the test that uses them.
 */
#include "engine/physics/tests/PhysicsTestSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace physics_test;
using Tesk::BulletRigidBody;
using Tesk::eCollisionGroup;

// Unknown, empty and null names all give 0, so callers can pass an absent attribute straight in.
TEST(PhysicsWorld, MaterialNamesMapToIdsIgnoringCase)
{
    const struct
    {
        const char* name;
        int id;
    } cases[] = {{"wood", 1},     {"METAL", 2}, {"Rubber", 3}, {"stone", 4},
                 {"CarMetal", 5}, {"glass", 0}, {"", 0},       {nullptr, 0}};
    // Streaming a null char pointer is undefined, so the failure message swaps in a text for it.
    for (const auto& c : cases)
        EXPECT_EQ(Tesk::physicsMaterialFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

// Two overlapping boxes with the given filters: does the broadphase pair them after one step?
TEST(PhysicsWorld, PairFilterFollowsGroupsMasksAndStaticness)
{
    // A pair needs each body's group in the other's mask and at least one body with mass.
    // Heightmap and vehicle: 16 & 27 = 16 and 2 & 15 = 2, so they pair. The two detached parts: 2
    // & 17 = 0, so they do not. In the second row both masks admit the other body, and only the
    // zero masses keep them apart.
    const struct
    {
        const char* what;
        float massA;
        int groupA, maskA;
        float massB;
        int groupB, maskB;
        bool pairs;
    } cases[] = {
        {"default bodies meet", 1, 1, 0xFFFF, 1, 1, 0xFFFF, true},
        {"two static bodies never pair", 0, 1, 0xFFFF, 0, 16, 0xFFFF, false},
        {"heightmap ground (16/15) meets a vehicle", 0, 16, 15, 1, 2, 27, true},
        {"heightmap ground does not meet walkable geometry", 1, 16, 15, 0, 16, 31, false},
        {"anchors meet anchors", 1, 256, 256, 1, 256, 256, true},
        {"anchors meet nothing else", 1, 256, 256, 1, 1, 0xFFFF, false},
        {"one-sided mask is not enough", 1, 1, 4, 1, 2, 0xFFFF, false},
        {"chassis (2/27) meets debris (8/19)", 1, 2, 27, 1, 8, 19, true},
        {"detached part (2/17) skips tumbling debris (8/17)", 1, 2, 17, 1, 8, 17, false},
    };
    for (const auto& c : cases)
    {
        // The world and shapes are declared before the bodies, so at the end of each turn the
        // bodies go first, while the things they point to still exist.
        auto world = makeWorld();
        auto shapeA = makeBox({2, 2, 2}, c.massA);
        auto shapeB = makeBox({2, 2, 2}, c.massB);
        std::unique_ptr<BulletRigidBody> a(world->createRigidBody(shapeA.get(), at(0, 0, 0), c.groupA, c.maskA));
        // The boxes span -1 to 1 and -0.5 to 1.5 on x, so their bounds surely overlap and a
        // missing pair can come only from the filter.
        std::unique_ptr<BulletRigidBody> b(world->createRigidBody(shapeB.get(), at(0.5f, 0, 0), c.groupB, c.maskB));
        world->step(1, Tesk::PhysicsWorld::kFixedStep);
        EXPECT_EQ(hasPair(*world, *a, *b), c.pairs) << c.what;
    }
}

TEST(PhysicsWorld, WheelRayQueryHitsOnlyGroundThatAdmitsRays)
{
    auto world = makeWorld();
    auto shape = makeBox({10, 1, 10}, 0);
    // Both directions count here too. 16/7 is hit and 16/3 is not, so it is bit 4 of the mask that
    // admits the ray. 1/0xFFFF admits it as well, but group 1 is not what the ray looks for.
    const struct
    {
        int group, mask;
        bool hit;
    } cases[] = {{16, 15, true}, {16, 31, true}, {16, 7, true}, {16, 3, false}, {1, 0xFFFF, false}, {2, 27, false}};
    for (const auto& c : cases)
    {
        // The body goes away at the end of each turn, so the next ray meets nothing but its own
        // ground.
        std::unique_ptr<BulletRigidBody> ground(world->createRigidBody(shape.get(), at(0, 0, 0), c.group, c.mask));
        btCollisionWorld::ClosestRayResultCallback ray(btVector3(0, 5, 0), btVector3(0, -5, 0));
        // Bullet's ray callback starts with the default group and a mask that takes everything, so
        // both have to be set before the ray is cast.
        ray.m_collisionFilterGroup = eCollisionGroup::WheelRay;
        ray.m_collisionFilterMask = eCollisionGroup::Static;
        world->getDynamicsWorld()->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
        EXPECT_EQ(ray.hasHit(), c.hit) << c.group << "/" << c.mask;
    }
}

TEST(PhysicsWorld, SoftRigidWorldOnlyWhenAsked)
{
    auto plain = makeWorld(false);
    auto soft = makeWorld(true);
    EXPECT_EQ(plain->getSoftRigidWorld(), nullptr);
    ASSERT_NE(soft->getSoftRigidWorld(), nullptr);
    // The soft world derives from the dynamics world, so the cast to the base lets the two getters
    // be compared as one object.
    EXPECT_EQ(static_cast<btDynamicsWorld*>(soft->getSoftRigidWorld()), soft->getDynamicsWorld());
    EXPECT_NE(plain->getSoftBodyWorldInfo(), nullptr) << "every world carries the soft-body info";
}

TEST(PhysicsWorld, SmallStepsAdvanceOnlyAtTheFixedStepAndInterpolateBetween)
{
    auto world = makeWorld();
    auto shape = makeBox({1, 1, 1}, 1);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(shape.get(), at(0, 10, 0)));
    // Gravity acts on y alone, so x moves at a steady 6 m/s and shows exactly how much time was
    // simulated.
    body->setLinearVelocity(btVector3(6, 0, 0));

    world->step(1, 0.01f);
    EXPECT_FLOAT_EQ(body->getCenterOfMassTransform().getOrigin().x(), 0) << "0.01 s is below one fixed step";

    // The motion state shows the body at the world's clock: the last fixed step moved on by the time not
    // yet stepped, 6 m/s x 0.02 s and then x 0.03 s, never a step behind.
    world->step(1, 0.01f);
    // Two calls add up to 0.02 s, enough for one step of 0.0167 s: 6 / 60 = 0.1. The 0.0033 s left
    // over carry the motion state on by another 0.02.
    EXPECT_NEAR(body->getCenterOfMassTransform().getOrigin().x(), 0.1f, 1e-4f) << "one fixed step of 1/60 s";
    EXPECT_NEAR(body->getTransform().getOrigin().x(), 0.12f, 1e-4f);

    // The leftover grows to 0.0133 s, still short of a second step, so only the interpolated
    // position moves: 0.1 + 6 x 0.0133 = 0.18.
    world->step(1, 0.01f);
    EXPECT_NEAR(body->getCenterOfMassTransform().getOrigin().x(), 0.1f, 1e-4f) << "still one step";
    EXPECT_NEAR(body->getTransform().getOrigin().x(), 0.18f, 1e-4f) << "the motion state moved on";

    // Whole fixed steps, as the car step takes them: the motion state is the body's transform itself.
    auto whole = makeWorld();
    std::unique_ptr<BulletRigidBody> other(whole->createRigidBody(shape.get(), at(0, 10, 5)));
    other->setLinearVelocity(btVector3(0, 0, 6));
    // No time is left over after a whole step, so nothing is interpolated and the positions can be
    // compared exactly.
    for (int i = 0; i < 3; ++i)
    {
        whole->step(1, Tesk::PhysicsWorld::kFixedStep);
        EXPECT_EQ(other->getTransform().getOrigin(), other->getCenterOfMassTransform().getOrigin()) << i;
    }
}

TEST(PhysicsWorld, GroundPlaneCarriesABoxAndMaterialsAreKeptPerId)
{
    auto world = makeWorld();
    btRigidBody* plane = world->addGroundPlane();
    ASSERT_NE(plane, nullptr);
    EXPECT_FLOAT_EQ(plane->getFriction(), 0.85f);
    EXPECT_EQ(plane->getBroadphaseHandle()->m_collisionFilterGroup, 16);
    // Code that goes from a Bullet body to its owner through this pointer has to expect null for
    // the ground.
    EXPECT_EQ(plane->getUserPointer(), nullptr);

    auto shape = makeBox({1, 1, 1}, 1);
    std::unique_ptr<BulletRigidBody> box(world->createRigidBody(shape.get(), at(0, 2, 0)));
    // Two seconds of simulation; the fall of 1.5 m takes about 0.55 s and the rest lets the box
    // settle. Its centre then lies half an edge above the plane, give or take the small overlap
    // the solver allows.
    for (int i = 0; i < 120; ++i)
        world->step(1, Tesk::PhysicsWorld::kFixedStep);
    EXPECT_NEAR(box->getCenterOfMassTransform().getOrigin().y(), 0.5f, 0.02f);

    // getMaterial gives access to the stored entry, so the write is seen by the later read. Wood
    // is id 1, and id 2 must stay untouched.
    world->getMaterial(Tesk::ePhysicsMaterial::Wood).breakSound = "sounds/materials/woodbrake.wav";
    EXPECT_EQ(world->getMaterial(1).breakSound, "sounds/materials/woodbrake.wav");
    EXPECT_TRUE(world->getMaterial(2).impactSound.empty());
}

TEST(PhysicsShapes, PrimitivesBuildBulletShapesFromFullSizes)
{
    auto box = makeBox({2, 4, 6}, 3);
    auto* bt = static_cast<btBoxShape*>(box->getCollisionShape());
    EXPECT_EQ(bt->getHalfExtentsWithMargin(), btVector3(1, 2, 3));
    EXPECT_EQ(box->getType(), Tesk::eShapeType::Box);
    EXPECT_FLOAT_EQ(box->getMass(), 3);

    Tesk::BulletShapeCylinder cylinder;
    // Radius 1 and full height 4. The cylinder stands along Y, which puts half the height in the
    // middle component.
    const float cyl[2] = {1, 4};
    cylinder.create(btTransform::getIdentity(), cyl, 1);
    EXPECT_EQ(static_cast<btCylinderShape*>(cylinder.getCollisionShape())->getHalfExtentsWithMargin(),
              btVector3(1, 2, 1));
}

TEST(PhysicsShapes, CompoundSumsChildMassesAndOwnsTheirShapes)
{
    Tesk::BulletShapeCompound compound;
    // The compound starts empty and without mass; each addChild then adds to it, 3 + 5 = 8.
    compound.create(btTransform::getIdentity(), nullptr, 0);
    auto a = makeBox({1, 1, 1}, 3);
    Tesk::BulletShapeSphere b;
    const float radius = 0.5f;
    // The transform given here is not part of the sphere's own geometry; it becomes the child's
    // transform in the compound.
    b.create(at(0, 1, 0), &radius, 5);
    compound.addChild(a.get());
    compound.addChild(&b);
    EXPECT_FLOAT_EQ(compound.getMass(), 8);
    // Ownership moves on addChild. Both wrappers are still destroyed by this test, so a pointer
    // left in them would free the Bullet shape twice.
    EXPECT_EQ(a->getCollisionShape(), nullptr) << "the compound took the child's shape";
    auto* bt = static_cast<btCompoundShape*>(compound.getCollisionShape());
    ASSERT_EQ(bt->getNumChildShapes(), 2);
    EXPECT_EQ(bt->getChildTransform(1).getOrigin(), btVector3(0, 1, 0));
    // The compound's destructor frees both children (the leak checker would report otherwise).
}

TEST(PhysicsShapes, TriangleMeshRefusesIndicesOutsideItsVertices)
{
    const btVector3 vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const int32_t good[3] = {0, 1, 2};
    const int32_t bad[3] = {0, 1, 3};
    Tesk::BulletShapeStaticConcave mesh;
    // The mass of 7 is dropped, as the next check shows.
    mesh.create(btTransform::getIdentity(), nullptr, 7);
    EXPECT_FLOAT_EQ(mesh.getMass(), 0) << "a triangle mesh is always static";
    // Three vertices allow indices 0 to 2, so 3 is refused. No half-built shape stays behind, and
    // the same object accepts good data afterwards.
    EXPECT_FALSE(mesh.setMesh(vertices, 3, bad, 3));
    EXPECT_EQ(mesh.getCollisionShape(), nullptr);
    EXPECT_TRUE(mesh.setMesh(vertices, 3, good, 3));
    EXPECT_NE(mesh.getCollisionShape(), nullptr);
    int count = 0;
    EXPECT_NE(mesh.getIndices(count), nullptr);
    EXPECT_EQ(count, 3);
}

TEST(PhysicsBodies, StaticBodyIgnoresImpulses)
{
    auto world = makeWorld();
    auto shape = makeBox({1, 1, 1}, 0);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(shape.get(), at(0, 0, 0)));
    EXPECT_FLOAT_EQ(body->getMass(), 0);
    // Mass 0 means an inverse mass of 0 in Bullet, so an impulse of any size adds no velocity.
    body->applyImpulse(btVector3(100, 0, 0), btVector3(0, 0, 0));
    EXPECT_EQ(body->getLinearVelocity(), btVector3(0, 0, 0));
}

TEST(PhysicsBodies, SetTransformTeleportsAtOnceKeepingVelocity)
{
    auto world = makeWorld();
    auto shape = makeBox({1, 1, 1}, 2);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(shape.get(), at(0, 0, 0)));
    EXPECT_FLOAT_EQ(body->getMass(), 2);
    body->setLinearVelocity(btVector3(1, 2, 3));
    const btTransform target(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(5, 6, 7));
    body->setTransform(target);
    // No step runs between the call and these checks, so the motion state and the body must both
    // have been written by setTransform itself.
    EXPECT_EQ(body->getTransform().getOrigin(), target.getOrigin());
    EXPECT_EQ(body->getCenterOfMassTransform().getOrigin(), target.getOrigin());
    EXPECT_TRUE(body->getCenterOfMassTransform().getBasis() == target.getBasis());
    EXPECT_EQ(body->getLinearVelocity(), btVector3(1, 2, 3));
    btVector3 min, max;
    world->getDynamicsWorld()->getBroadphase()->getAabb(body->getBody()->getBroadphaseHandle(), min, max);
    // The turned box reaches about 0.68 to either side of x = 5, so its bounds start near 4.3.
    // Stale bounds would still start near -0.5.
    EXPECT_GT(min.x(), 4.0f) << "bounds refreshed with the teleport";
}

TEST(PhysicsBodies, WrapperWithoutBodyIsInert)
{
    auto world = makeWorld();
    // The wrapper knows its world but no Bullet body was created for it. The setters must do
    // nothing, and the getters answer with resting values: asleep, at the origin.
    BulletRigidBody body(world.get());
    EXPECT_TRUE(body.isSleeping());
    body.setCollisionFilter(2, 27);
    body.setTransform(at(1, 2, 3));
    body.stop();
    body.setFriction(1);
    EXPECT_EQ(body.getBody(), nullptr);
    EXPECT_EQ(body.getTransform().getOrigin(), btVector3(0, 0, 0));
}

TEST(PhysicsBodies, CreateCopiesMaterialAndSetsTheContactCallbackFlag)
{
    auto world = makeWorld();
    auto shape = makeBox({1, 1, 1}, 1);
    // Set before the body is created, since that is when the body takes its material from the
    // shape.
    shape->setMaterial(Tesk::ePhysicsMaterial::Stone);
    std::unique_ptr<BulletRigidBody> body(world->createRigidBody(shape.get(), at(0, 0, 0)));
    EXPECT_EQ(body->getMaterial(), 4);
    // Bullet calls its contact-added callback only when at least one of the two bodies carries
    // this flag.
    EXPECT_TRUE(body->getBody()->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    EXPECT_EQ(body->getCollisionGroup(), 1);
    EXPECT_EQ(body->getCollisionMask(), 0xFFFF);
    body->sleep();
    EXPECT_TRUE(body->isSleeping());
    // Turning deactivation off also has to wake a body that is already asleep.
    body->disableDeactivation();
    EXPECT_FALSE(body->isSleeping());
}

// Changing the filter of a body that already overlaps another must drop the old pair, not keep
// colliding under the filter it was added with.
TEST(PhysicsBodies, FilterChangeDropsPairsMadeUnderTheOldFilter)
{
    auto world = makeWorld();
    auto shape = makeBox({2, 2, 2}, 1);
    std::unique_ptr<BulletRigidBody> a(world->createRigidBody(shape.get(), at(0, 0, 0)));
    std::unique_ptr<BulletRigidBody> b(world->createRigidBody(shape.get(), at(0.5f, 0, 0)));
    world->step(1, Tesk::PhysicsWorld::kFixedStep);
    ASSERT_TRUE(hasPair(*world, *a, *b));

    // The other body keeps group 1 and mask 0xFFFF, and 1 & 256 = 0, so the pair is no longer
    // admitted although the boxes still overlap.
    b->setCollisionFilter(eCollisionGroup::Anchor, eCollisionGroup::Anchor);
    EXPECT_EQ(b->getCollisionGroup(), 256);
    world->step(1, Tesk::PhysicsWorld::kFixedStep);
    EXPECT_FALSE(hasPair(*world, *a, *b));

    b->setCollisionFilter(eCollisionGroup::Default, eCollisionGroup::All);
    world->step(1, Tesk::PhysicsWorld::kFixedStep);
    EXPECT_TRUE(hasPair(*world, *a, *b)) << "and pairs again when the filter admits it";
}

TEST(PhysicsBodies, DestroyedBodyLeavesNoContactBehind)
{
    auto world = makeWorld();
    auto ground = makeBox({10, 1, 10}, 0);
    auto crate = makeBox({1, 1, 1}, 1);
    std::unique_ptr<BulletRigidBody> floor(world->createRigidBody(ground.get(), at(0, -0.5f, 0)));
    // The floor's top is at 0 and the crate's bottom at 0.45 - 0.5 = -0.05, so they touch in the
    // very first step.
    std::unique_ptr<BulletRigidBody> box(world->createRigidBody(crate.get(), at(0, 0.45f, 0)));
    world->step(1, Tesk::PhysicsWorld::kFixedStep);
    btDispatcher* dispatcher = world->getDynamicsWorld()->getDispatcher();
    ASSERT_GT(dispatcher->getNumManifolds(), 0);

    // Kept only to compare addresses; it is not dereferenced once the body is gone.
    const btCollisionObject* gone = box->getBody();
    box.reset();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
    {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        EXPECT_FALSE((m->getBody0() == gone || m->getBody1() == gone) && m->getNumContacts() > 0);
    }
    // A leftover reference to the destroyed body would be used by this step.
    world->step(1, Tesk::PhysicsWorld::kFixedStep);
}

namespace
{
// calls counts every report, while the other fields hold just the latest one.
struct ContactLog
{
    int calls = 0;
    Tesk::cActor* first = nullptr;
    Tesk::cActor* second = nullptr;
    btVector3 normal{0, 0, 0};
};
// The handler is a plain function without a user argument, so its results have to go to a global.
ContactLog gContacts;

void recordContact(Tesk::cActor* a0, Tesk::cActor* a1, const btVector3&, const btVector3& normalOnB)
{
    ++gContacts.calls;
    gContacts.first = a0;
    gContacts.second = a1;
    gContacts.normal = normalOnB;
}
} // namespace

// Contacts of bodies made here reach the handler with the actors of both bodies; bodies without an
// actor on either side are not reported.
TEST(PhysicsWorld, ContactCallbackDeliversTheActors)
{
    Tesk::PhysicsWorld::installContactCallback(&recordContact);
    auto world = makeWorld();
    auto ground = makeBox({10, 1, 10}, 0);
    auto crate = makeBox({1, 1, 1}, 1);
    std::unique_ptr<BulletRigidBody> floor(world->createRigidBody(ground.get(), at(0, -0.5f, 0)));
    std::unique_ptr<BulletRigidBody> box(world->createRigidBody(crate.get(), at(0, 0.6f, 0)));

    gContacts = {};
    // Half a second is ample for the 0.1 m drop, so the box does land and the silence is due to
    // the missing actors.
    for (int i = 0; i < 30; ++i)
        world->step(1, Tesk::PhysicsWorld::kFixedStep);
    EXPECT_EQ(gContacts.calls, 0) << "no actor, no report";

    // The actors are only carried as pointers; any distinct addresses do.
    int actorA = 0, actorB = 0;
    box->setActor(reinterpret_cast<Tesk::cActor*>(&actorA));
    floor->setActor(reinterpret_cast<Tesk::cActor*>(&actorB));
    // Lifted back to the starting height and stopped, so that the box lands again now that both
    // actors are set.
    box->setTransform(at(0, 0.6f, 0));
    box->stop();
    for (int i = 0; i < 30; ++i)
        world->step(1, Tesk::PhysicsWorld::kFixedStep);
    EXPECT_GT(gContacts.calls, 0);
    // Which body comes first is up to Bullet, so either order is accepted. The normal's sign
    // depends on it too, hence the absolute value below.
    EXPECT_TRUE((gContacts.first == box->getActor() && gContacts.second == floor->getActor()) ||
                (gContacts.first == floor->getActor() && gContacts.second == box->getActor()));
    EXPECT_NEAR(std::fabs(gContacts.normal.y()), 1, 1e-3f);
    EXPECT_EQ(box->getActor(), reinterpret_cast<Tesk::cActor*>(&actorA));
    // The handler outlives the world, so it is removed here to keep later tests from writing into
    // the log.
    Tesk::PhysicsWorld::installContactCallback(nullptr);
}
