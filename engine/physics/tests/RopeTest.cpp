/*
 * Builds ropes between two points at equal height and checks their node layout, how flags pin the
 * ends, and their removal on destruction. Each test makes a world, then a BulletSoftBody on it,
 * then calls createRope, before which the node array is empty. The run helper advances the world
 * before moved nodes are read.
 */
#include "engine/physics/BulletSoftBody.h"
#include "engine/physics/tests/PhysicsTestSupport.h"

#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <gtest/gtest.h>

using namespace physics_test;
using Tesk::BulletSoftBody;

namespace
{
const btVector3 kFrom(0, 10, 0);
const btVector3 kTo(4, 10, 0);

void run(Tesk::PhysicsWorld& world, float seconds)
{
    // The count is cut to a whole number: 0.5 seconds gives 30 steps.
    for (int i = 0; i < int(seconds * 60); ++i)
        world.step(1, 1.0f / 60.0f);
}
} // namespace

TEST(Rope, NodesSpanTheLineEvenly)
{
    auto world = makeWorld(true);
    BulletSoftBody rope(world.get());
    EXPECT_EQ(rope.getNodes().size(), 0);
    // Eight inner nodes plus two ends make ten, with nine gaps, so node 5 lies at x = 4 * 5 / 9,
    // about 2.22.
    rope.createRope(kFrom, kTo, 8, 0, 2);
    btSoftBody::tNodeArray& nodes = rope.getNodes();
    ASSERT_EQ(nodes.size(), 10);
    EXPECT_EQ(nodes[0].m_x, kFrom);
    EXPECT_EQ(nodes[9].m_x, kTo);
    EXPECT_TRUE((nodes[5].m_x - btVector3(4.0f * 5 / 9, 10, 0)).fuzzyZero());
    EXPECT_NEAR(rope.getSoftBody()->getTotalMass(), 2, 1e-4f);
    EXPECT_EQ(rope.getSoftBody()->getBroadphaseHandle()->m_collisionFilterGroup, 1);
}

TEST(Rope, HangsFromItsFixedEnds)
{
    const struct
    {
        // Flag 1 pins the first node, 2 the last, and their sum 3 both.
        int flags;
        bool firstFixed, lastFixed;
    } cases[] = {{1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases)
    {
        auto world = makeWorld(true);
        BulletSoftBody rope(world.get());
        rope.createRope(kFrom, kTo, 8, c.flags, 1);
        run(*world, 3);
        btSoftBody::tNodeArray& nodes = rope.getNodes();
        // Exact equality is meant: a pinned end must not drift at all, and a free one must have
        // moved.
        EXPECT_EQ(nodes[0].m_x == kFrom, c.firstFixed) << c.flags;
        EXPECT_EQ(nodes[9].m_x == kTo, c.lastFixed) << c.flags;
        EXPECT_LT(nodes[5].m_x.y(), 9.5f) << "the middle sags: " << c.flags;
        if (!c.lastFixed)
        {
            // Hanging down from the first node, about a rope's length below it.
            EXPECT_NEAR(nodes[9].m_x.x(), 0, 1.5f) << "still swinging a little";
            EXPECT_LT(nodes[9].m_x.y(), 7.0f);
            EXPECT_GT(nodes[9].m_x.y(), 5.0f);
        }
    }
}

TEST(Rope, WorldWithoutSoftBodiesNeverMovesIt)
{
    auto world = makeWorld(false);
    BulletSoftBody rope(world.get());
    rope.createRope(kFrom, kTo, 4, 1, 1);
    run(*world, 1);
    ASSERT_EQ(rope.getNodes().size(), 6);
    EXPECT_EQ(rope.getNodes()[5].m_x, kTo);
}

TEST(Rope, DestroyedRopeLeavesTheWorld)
{
    auto world = makeWorld(true);
    {
        BulletSoftBody rope(world.get());
        rope.createRope(kFrom, kTo, 4, 1, 1);
        EXPECT_EQ(world->getSoftRigidWorld()->getSoftBodyArray().size(), 1);
    }
    EXPECT_EQ(world->getSoftRigidWorld()->getSoftBodyArray().size(), 0);
    run(*world, 0.5f);
}
