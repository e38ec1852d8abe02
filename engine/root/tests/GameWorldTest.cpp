/*
 * Checks how a world drives its actors and its physics, using actors and a world whose hooks
 * mostly record calls. A test feeds frame times to update() and reads what was recorded: clamped
 * and scaled times for actors, fixed steps for physics, counts of joins and departures. Every
 * world with physics is created after an EngineFixture, so the engine outlives it; the worlds
 * tested without the fixture have no physics. Removal is queued and carried out by a later update
 * or by the world's destructor, so several tests look at an actor on both sides of that point.
 */
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/root/cGameWorld.h"
#include "engine/root/tests/RootTestSupport.h"
#include "testing/LogCapture.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

// Records the calls a world makes. The smart pointers in the tests keep an actor alive after the
// world has let go of it, so its counters can still be read.
struct CountingActor : cActor
{
    std::vector<float> updates;
    std::vector<float> postPhysics;
    int added = 0;
    int removed = 0;
    void update(float dt) override { updates.push_back(dt); }
    void postPhysicsUpdate(float dt) override { postPhysics.push_back(dt); }
    void onAddedToWorld(cGameWorld* world) override
    {
        cActor::onAddedToWorld(world);
        ++added;
    }
    // cActor's own version is not called, so the null world and the Removed state checked after a
    // removal cannot come from this hook.
    void onRemovedFromWorld() override { ++removed; }
};

// Switches physics through the third base argument and keeps one entry per fixed step, so
// steps.size() is the number of steps run.
struct CountingWorld : cGameWorld
{
    explicit CountingWorld(bool withPhysics) : cGameWorld(false, false, withPhysics) {}
    std::vector<float> steps;
    void onPhysicsStep(float dt) override { steps.push_back(dt); }
};

TEST(GameWorldTest, LongFramesAreClampedAndPhysicsRunsInFixedSteps)
{
    root_test::EngineFixture f(false); // physics inline
    CountingWorld world(true);
    cSmartPtr<CountingActor> actor = new CountingActor();
    world.addActor(actor.get());
    // The 0.25 s frame is cut to 0.1 s, which gives ten steps of 0.01 s and leaves less than one
    // step waiting.
    world.update(0.25f);
    ASSERT_EQ(actor->updates.size(), 1u);
    EXPECT_FLOAT_EQ(actor->updates[0], 0.1f);
    EXPECT_EQ(world.steps.size(), 10u);
    EXPECT_EQ(actor->postPhysics.size(), 10u);
    EXPECT_LT(world.getPhysicsTime(), 0.01f);

    // Time scale: actors and each step are scaled; one step per 0.01 s of real time stays.
    world.setTimeScale(0.5f);
    world.steps.clear();
    world.update(0.05f);
    EXPECT_FLOAT_EQ(actor->updates.back(), 0.025f);
    // On paper 0.05 s holds five steps, but leftover time and float rounding decide whether the
    // fifth runs now, so 4 and 5 both pass. A step uses up 0.01 s and hands on 0.01 * 0.5 = 0.005
    // s.
    EXPECT_GE(world.steps.size(), 4u);
    EXPECT_LE(world.steps.size(), 5u);
    EXPECT_FLOAT_EQ(world.steps.front(), 0.005f);
}

TEST(GameWorldTest, ExactlyOneStepOfTimeWaitsForMore)
{
    root_test::EngineFixture f(false);
    CountingWorld world(true);
    // A step needs more than 0.01 s in hand: 0.01 runs nothing, and 0.001 more makes 0.011, enough
    // for one step.
    world.update(0.01f);
    EXPECT_TRUE(world.steps.empty());
    world.update(0.001f);
    EXPECT_EQ(world.steps.size(), 1u);
}

TEST(GameWorldTest, RemovalIsDeferredToTheNextUpdateAndQueuedOnce)
{
    testing_support::LogCapture log;
    CountingWorld world(false);
    cSmartPtr<CountingActor> a = new CountingActor();
    cSmartPtr<CountingActor> b = new CountingActor();
    world.addActor(a.get());
    world.addActor(b.get());
    // The first call marks the actor RemovalPending and queues it; the second finds it queued and
    // adds nothing. Until the flush it still counts as an actor of the world.
    world.removeActor(a.get());
    world.removeActor(a.get());
    EXPECT_EQ(world.getPendingRemovalCount(), 1u);
    EXPECT_EQ(a->getState(), cActor::eState::RemovalPending);
    EXPECT_EQ(world.getActorCount(), 2u);

    world.update(0.016f); // flushes first: a leaves before this update
    EXPECT_EQ(world.getActorCount(), 1u);
    EXPECT_EQ(a->removed, 1);
    EXPECT_EQ(a->getState(), cActor::eState::Removed);
    EXPECT_EQ(a->getWorld(), nullptr);
    EXPECT_TRUE(a->updates.empty());
    EXPECT_EQ(b->updates.size(), 1u);
    EXPECT_TRUE(log.empty());

    cSmartPtr<CountingActor> stranger = new CountingActor();
    // Removing an actor that was never added is logged, unlike the repeated removal above.
    world.removeActor(stranger.get());
    EXPECT_EQ(log.count("Invalid state"), 1u);
}

TEST(GameWorldTest, AnActorInAWorldIsNotAddedAgainNorRemovedByAnotherWorld)
{
    testing_support::LogCapture log;
    CountingWorld world(false);
    CountingWorld other(false);
    cSmartPtr<CountingActor> actor = new CountingActor();
    world.addActor(actor.get());
    world.addActor(actor.get());
    // Two refusals, one by its own world and one by the other, log both messages each, hence the
    // counts of 2.
    other.addActor(actor.get());
    EXPECT_EQ(world.getActorCount(), 1u);
    EXPECT_EQ(other.getActorCount(), 0u);
    EXPECT_EQ(actor->added, 1);
    EXPECT_EQ(log.count("Invalid actor state in addActor"), 2u);
    EXPECT_EQ(log.count("Actor is already in a gameworld"), 2u);

    // Only the owning world may queue a removal, so the actor keeps its state and world here.
    other.removeActor(actor.get());
    EXPECT_EQ(other.getPendingRemovalCount(), 0u);
    EXPECT_EQ(actor->getState(), cActor::eState::InWorld);
    EXPECT_EQ(actor->getWorld(), &world);

    // Removed from its world, it may join another without complaint.
    world.removeActor(actor.get());
    // An update of zero length is enough to flush the removal queue.
    world.update(0.0f);
    log.clear();
    other.addActor(actor.get());
    EXPECT_EQ(other.getActorCount(), 1u);
    EXPECT_TRUE(log.empty());
}

TEST(GameWorldTest, FindByUidReturnsTheFirstAdded)
{
    CountingWorld world(false);
    cSmartPtr<CountingActor> a = new CountingActor();
    cSmartPtr<CountingActor> b = new CountingActor();
    a->setUID(7);
    b->setUID(7);
    world.addActor(a.get());
    world.addActor(b.get());
    // UIDs need not be unique: of two actors numbered 7 the one added first is found, and an
    // unused number gives null.
    EXPECT_EQ(world.findActorByUID(7), a.get());
    EXPECT_EQ(world.findActorByUID(8), nullptr);
}

TEST(GameWorldTest, DestroyingAWorldReleasesItsActorsAndFreesSurvivors)
{
    cWeakPtr<CountingActor> onlyInWorld;
    cSmartPtr<CountingActor> survivor = new CountingActor();
    {
        CountingWorld world(false);
        auto* held = new CountingActor();
        onlyInWorld = held;
        // From here the world holds the only counted reference to this actor, so destroying the
        // world must delete it, while survivor has a second reference outside.
        world.addActor(held);
        world.addActor(survivor.get());
    }
    EXPECT_FALSE(onlyInWorld.isValid());
    EXPECT_EQ(survivor->removed, 1);
    EXPECT_EQ(survivor->getWorld(), nullptr);
    EXPECT_EQ(survivor->getState(), cActor::eState::Removed);
}

// An actor that takes another one out of its world when it leaves (a car its loose pieces).
struct OwnerActor : CountingActor
{
    cWeakPtr<CountingActor> piece;
    void onRemovedFromWorld() override
    {
        CountingActor::onRemovedFromWorld();
        // The weak pointer is null once the piece is deleted, and the world check skips a piece
        // that has already left.
        if (CountingActor* p = piece.get(); p != nullptr && p->getWorld() != nullptr)
            p->getWorld()->removeActor(p);
    }
};

TEST(GameWorldTest, ActorsRemovedByAnotherDuringTeardownStillLeave)
{
    cSmartPtr<OwnerActor> owner = new OwnerActor();
    cSmartPtr<CountingActor> piece = new CountingActor();
    {
        CountingWorld world(false);
        world.addActor(owner.get());
        world.addActor(piece.get());
        // If the owner leaves first, its hook queues the piece while the world is being torn down,
        // when no later update can flush the queue. The destructor has to see such actors off
        // itself.
        owner->piece = piece.get();
    }
    // Without its own onRemovedFromWorld the piece would keep a body past its physics world.
    EXPECT_EQ(owner->removed, 1);
    EXPECT_EQ(piece->removed, 1);
    EXPECT_EQ(piece->getWorld(), nullptr);
    EXPECT_EQ(piece->getState(), cActor::eState::Removed);
}

TEST(GameWorldTest, PhysicsIsATaskOnlyForWorldsWithPhysicsAndParallelTasks)
{
    root_test::EngineFixture f(true);
    CountingWorld plain(false);
    EXPECT_EQ(plain.getPhysicsWorld(), nullptr);
    plain.update(0.05f);
    EXPECT_EQ(f.engine->getFrameTaskCount(), 0u);

    CountingWorld physical(true);
    ASSERT_NE(physical.getPhysicsWorld(), nullptr);
    physical.update(0.05f);
    EXPECT_EQ(f.engine->getFrameTaskCount(), 1u);
    EXPECT_TRUE(physical.steps.empty()) << "not inline";
    // The steps were only queued by the world's update. The engine's update starts them, and the
    // wait must come before steps is read, since a worker may be writing it.
    f.engine->update(0.0f);
    f.engine->waitForFrameTasks();
    // Four steps, not five: after 0.04 s about one step of time remains, and a step needs more
    // than that.
    EXPECT_EQ(physical.steps.size(), 4u);
}

} // namespace

// A world with physics owns a Bullet world at the engine's gravity, stepped by its fixed steps; the
// cached physics meshes go when the world goes.
TEST(GameWorldTest, PhysicsWorldFallsAtEngineGravityAndItsMeshesGoWithTheWorld)
{
    root_test::EngineFixture f(false);
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::mSingleton;
    ASSERT_NE(meshes, nullptr);
    const std::string crate = R"(<Body><Shape type="box" a="1" b="1" c="1" mass="5"/></Body>)";
    f.data.write("props/crate.xml", std::vector<uint8_t>(crate.begin(), crate.end()));
    {
        CountingWorld world(true);
        ASSERT_NE(world.getPhysicsWorld(), nullptr);
        sPhysicsMesh* entry = meshes->getPhysicsMesh("props/crate.xml", 1);
        ASSERT_NE(entry, nullptr);
        std::unique_ptr<BulletRigidBody> body(world.getPhysicsWorld()->createRigidBody(
            entry->shape.get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 10, 0))));
        for (int i = 0; i < 10; ++i)
            world.update(0.1f);
        // Ten updates of 0.1 s make 1 s of fall: 10 - 0.5 * 9.81 = 5.095. Stepping at 0.01 s falls
        // slightly further, about 4.95 instead of 4.905, which the tolerance covers.
        EXPECT_NEAR(body->getCenterOfMassTransform().getOrigin().y(), 10 - 0.5f * 9.81f, 0.2f) << "one second";
        // The mesh stays cached with no body using it; the end of the world is what empties the
        // cache.
        body.reset();
        EXPECT_EQ(meshes->getEntryCount(), 1u);
    }
    EXPECT_EQ(meshes->getEntryCount(), 0u);
    CountingWorld plain(false);
    EXPECT_EQ(plain.getPhysicsWorld(), nullptr);
}

namespace
{

// Notes who was touched and at what height. With dropOnContact set it also deletes a body from
// inside the handler; further contacts of the same dispatch reset an empty pointer, which does
// nothing.
struct ContactActor : cActor
{
    std::vector<cActor*> others;
    std::vector<float> heights;
    std::unique_ptr<BulletRigidBody>* dropOnContact = nullptr;
    void onContact(const btManifoldPoint& point, cActor* other) override
    {
        others.push_back(other);
        heights.push_back(float(point.getPositionWorldOnA().y()));
        if (dropOnContact != nullptr)
            dropOnContact->reset();
    }
};

} // namespace

// Two crates stacked on a ground plane that belongs to no actor: each contact point reaches the
// actors of its bodies once per dispatch, with the other's actor (null for the bare ground).
TEST(GameWorldTest, ContactsReachBothActorsOncePerDispatch)
{
    root_test::EngineFixture f(false);
    const std::string crate = R"(<Body><Shape type="box" a="1" b="1" c="1" mass="5"/></Body>)";
    f.data.write("props/crate.xml", std::vector<uint8_t>(crate.begin(), crate.end()));
    CountingWorld world(true);
    world.getPhysicsWorld()->addGroundPlane();
    sPhysicsMesh* entry = cPhysicsMeshManager::mSingleton->getPhysicsMesh("props/crate.xml", 1);
    ASSERT_NE(entry, nullptr);
    // These actors are not added to the world; setActor alone ties them to their bodies. Being
    // declared before the bodies, they outlive them.
    cSmartPtr<ContactActor> lower(new ContactActor()), upper(new ContactActor());
    std::unique_ptr<BulletRigidBody> lowerBody(world.getPhysicsWorld()->createRigidBody(
        entry->shape.get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0))));
    std::unique_ptr<BulletRigidBody> upperBody(world.getPhysicsWorld()->createRigidBody(
        entry->shape.get(), btTransform(btQuaternion::getIdentity(), btVector3(0, 1.5f, 0))));
    lowerBody->setActor(lower.get());
    upperBody->setActor(upper.get());
    // Half a second of simulation fills Bullet's manifolds. Crates of edge 1 with centres at 0.5
    // and 1.5 meet at height 1.
    for (int i = 0; i < 30; ++i)
        world.update(1.0f / 60);
    EXPECT_TRUE(lower->others.empty()) << "the world's update hands out nothing by itself";

    world.dispatchContacts();
    ASSERT_FALSE(upper->others.empty());
    size_t lowerWithUpper = 0, lowerWithGround = 0;
    for (cActor* other : lower->others)
    {
        lowerWithUpper += other == upper.get() ? 1 : 0;
        lowerWithGround += other == nullptr ? 1 : 0;
    }
    EXPECT_EQ(lowerWithUpper + lowerWithGround, lower->others.size());
    EXPECT_GT(lowerWithGround, 0u);
    // A contact between the crates is reported to both, so the two counts must match.
    EXPECT_EQ(lowerWithUpper, upper->others.size());
    for (size_t i = 0; i < upper->others.size(); ++i)
    {
        EXPECT_EQ(upper->others[i], lower.get());
        EXPECT_NEAR(upper->heights[i], 1.0f, 0.05f) << "where the crates meet";
    }

    // A handler that takes its body out of the world frees that body's manifolds mid-dispatch.
    upper->dropOnContact = &upperBody;
    const size_t before = lower->others.size();
    // No update runs in between, so the same contacts are handed out again. The first to reach the
    // upper crate deletes its body, yet the lower one must still get its full share, which doubles
    // its count.
    world.dispatchContacts();
    EXPECT_EQ(upperBody, nullptr);
    EXPECT_EQ(lower->others.size(), 2 * before) << "the points were taken before any handler ran";
}
