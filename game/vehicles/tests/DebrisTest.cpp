#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/vehicles/cDebrisSpawner.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"
#include "game/vehicles/tests/DataWorld.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

// The debris the build ships: the block a voxel car throws (one unit, 10 kg) and the buggy's wheel.
const char kBlockModel[] = "models/objects/block_debris.h3d";
const char kBlockPhysics[] = "models/objects/block.xml";
const char kWheelModel[] = "vehicles/buggy/wheel.h3d";
const char kWheelPhysics[] = "vehicles/buggy/wheel.xml";

// A world with physics over the build's data folder, its ground the infinite plane y = 0.
class DebrisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        mData.startEngine();
        mData.startWorld();
        mWorld = mData.world.get();
        mDebris = std::make_unique<cDebrisSpawner>(mWorld);
    }
    void TearDown() override { mDebris.reset(); }

    void run(float seconds)
    {
        const float dt = 1.0f / 60;
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i)
        {
            mWorld->update(dt);
            mDebris->update(dt);
        }
    }

    cActorMesh* piece(size_t i) const { return mDebris->getPieces().at(i)->actor.get(); }
    static btVector3 at(cActorMesh* actor) { return actor->getPhysicsBody()->getTransform().getOrigin(); }

    vehicle_test::sDataWorld mData;
    cGameWorld* mWorld = nullptr;
    std::unique_ptr<cDebrisSpawner> mDebris;
};

TEST_F(DebrisTest, PiecesComeFromTheFirstTemplateOfTheirType)
{
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::mSingleton;
    const size_t cached = meshes->getEntryCount();
    mDebris->addTemplate(3, kBlockModel, kBlockPhysics, 0.65f);
    mDebris->addTemplate(3, kWheelModel, kWheelPhysics, 1.0f);
    // Both descriptions are read at their templates' scales before any piece flies, so the first
    // piece finds its shape in the cache and nothing is read during play.
    EXPECT_EQ(meshes->getEntryCount(), cached + 2);

    const size_t actors = mWorld->getActorCount();
    mDebris->spawn(3, float3{0, 5, 0}, float3{}, 10);
    mDebris->spawn(7, float3{0, 5, 0}, float3{}, 10);
    EXPECT_EQ(meshes->getEntryCount(), cached + 2);
    ASSERT_EQ(mDebris->getPieces().size(), 1u);
    EXPECT_EQ(mWorld->getActorCount(), actors + 1);
    cActorMesh* block = piece(0);
    EXPECT_EQ(block->getRenderModelFilename(), kBlockModel);
    EXPECT_EQ(block->getPhysicsFilename(), kBlockPhysics);
    EXPECT_FLOAT_EQ(block->getScale(), 0.65f);
    // The body is built at the piece's scale: a 0.65 box of 10 x 0.65 kg.
    ASSERT_NE(block->getPhysicsBody(), nullptr);
    EXPECT_NEAR(block->getPhysicsBody()->getMass(), 6.5f, 1e-4f);
    btVector3 lo, hi;
    block->getPhysicsBody()->getBody()->getAabb(lo, hi);
    EXPECT_NEAR(hi.y() - lo.y(), 0.65f, 0.1f);
}

TEST_F(DebrisTest, APlainPieceFliesAtOnceAndHitsCars)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    mDebris->spawn(0, float3{0, 10, 0}, float3{0, 4, 3}, 10);
    BulletRigidBody* body = piece(0)->getPhysicsBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getCollisionGroup(), 8);
    EXPECT_EQ(body->getCollisionMask(), 1 | 2 | 16);
    // A body the mesh actor put to sleep would stay in the air; this one follows the throw:
    // after 0.5 s, y = 10 + 4 t - g t^2 / 2 = 10.774, z = 3 t = 1.5.
    run(0.5f);
    EXPECT_NEAR(at(piece(0)).y(), 10.774f, 0.06f);
    EXPECT_NEAR(at(piece(0)).z(), 1.5f, 0.03f);
}

TEST_F(DebrisTest, TumblingPiecesNeverSleepAndPassThroughCars)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    // A static car-group slab from y = 0 to 2 under both drops.
    BulletShapeBox slabShape;
    const float size[3] = {20, 2, 20};
    slabShape.create(btTransform::getIdentity(), size, 0);
    std::unique_ptr<BulletRigidBody> slab(mWorld->getPhysicsWorld()->createRigidBody(
        &slabShape, btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)), 2, 0xFFFF));

    mDebris->spawn(0, float3{-3, 4, 0}, float3{}, 20);
    mDebris->spawnTumbling(0, float3{3, 4, 0}, float3{}, float3{}, 20);
    BulletRigidBody* tumbling = piece(1)->getPhysicsBody();
    ASSERT_NE(tumbling, nullptr);
    EXPECT_EQ(tumbling->getCollisionGroup(), 8);
    EXPECT_EQ(tumbling->getCollisionMask(), 1 | 16);
    // Spawned at rest: it starts with no motion at all.
    EXPECT_EQ(tumbling->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(tumbling->getAngularVelocity(), btVector3(0, 0, 0));

    run(4.0f);
    // The plain block rests on the slab's top (2 + half of 0.65); the tumbling one fell through it
    // onto the ground and, resting there for seconds, is still awake.
    EXPECT_NEAR(at(piece(0)).y(), 2.325f, 0.05f);
    EXPECT_NEAR(at(piece(1)).y(), 0.325f, 0.05f);
    EXPECT_FALSE(tumbling->isSleeping());
    EXPECT_EQ(tumbling->getBody()->getActivationState(), DISABLE_DEACTIVATION);
    slab.reset();
}

TEST_F(DebrisTest, TumblingPiecesSpinAsThrown)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    mDebris->spawnTumbling(0, float3{0, 50, 0}, float3{1, 0, 0}, float3{0, 3, 0}, 10);
    run(0.5f);
    // In the air nothing slows the spin about y: 3 rad/s for 0.5 s turns it by 1.5 rad.
    const btQuaternion q = piece(0)->getPhysicsBody()->getTransform().getRotation();
    EXPECT_NEAR(q.getAngle(), 1.5f, 0.05f);
    EXPECT_NEAR(at(piece(0)).x(), 0.5f, 0.02f);
}

TEST_F(DebrisTest, PiecesLeaveTheWorldWhenTheirTimeIsUp)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    const size_t actors = mWorld->getActorCount();
    mDebris->spawn(0, float3{0, 1, 0}, float3{}, 10);
    mDebris->spawn(0, float3{2, 1, 0}, float3{}, 5);
    mDebris->spawn(0, float3{4, 1, 0}, float3{}, 10);
    cWeakPtr<cActorMesh> longLived = piece(0), shortLived = piece(1), destroyed = piece(2);
    // The world lets the third piece go on its own before its time.
    mWorld->removeActor(destroyed.get());
    mWorld->update(0);
    EXPECT_FALSE(destroyed.isValid());

    mDebris->update(4.5f);
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 0u);
    // The record of the destroyed piece went; the other two stay until their time is up.
    EXPECT_EQ(mDebris->getPieces().size(), 2u);
    mDebris->update(0.5f);
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 1u);
    EXPECT_EQ(mDebris->getPieces().size(), 1u);
    mWorld->update(0);
    EXPECT_FALSE(shortLived.isValid());
    EXPECT_TRUE(longLived.isValid());
    mDebris->update(4.5f);
    EXPECT_TRUE(longLived.isValid());
    mDebris->update(0.5f);
    mWorld->update(0);
    EXPECT_FALSE(longLived.isValid());
    EXPECT_EQ(mWorld->getActorCount(), actors);
    // Ageing on finds nothing more to remove.
    mDebris->update(100);
    EXPECT_TRUE(mDebris->getPieces().empty());
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 0u);
}

TEST_F(DebrisTest, ALongRunKeepsOnlyTheLivePieces)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    const size_t actors = mWorld->getActorCount();
    // A breakable's worth of fragments every second for a minute, 1.5 s each.
    for (int second = 0; second < 60; ++second)
    {
        for (int i = 0; i < 3; ++i)
            mDebris->spawnTumbling(0, float3{float(i), 2, 0}, float3{}, float3{}, 1.5f);
        for (int frame = 0; frame < 10; ++frame)
        {
            mWorld->update(0.1f);
            mDebris->update(0.1f);
        }
    }
    EXPECT_LE(mDebris->getPieces().size(), 6u);
    EXPECT_LE(mWorld->getActorCount(), actors + 6);
}

TEST_F(DebrisTest, RemoveAllTakesOutPiecesBeforeTheirTime)
{
    mDebris->addTemplate(0, kBlockModel, kBlockPhysics, 0.65f);
    const size_t actors = mWorld->getActorCount();
    mDebris->spawn(0, float3{0, 1, 0}, float3{}, 10);
    mDebris->spawnTumbling(0, float3{0, 3, 0}, float3{}, float3{}, 10);
    mDebris->removeAll();
    EXPECT_TRUE(mDebris->getPieces().empty());
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 2u);
    mDebris->removeAll();
    EXPECT_EQ(mWorld->getPendingRemovalCount(), 2u);
    mWorld->update(0);
    EXPECT_EQ(mWorld->getActorCount(), actors);

    // Deleting the spawner does the same.
    mDebris->spawn(0, float3{0, 1, 0}, float3{}, 10);
    mDebris.reset();
    mWorld->update(0);
    EXPECT_EQ(mWorld->getActorCount(), actors);
}

TEST_F(DebrisTest, ColouredPiecesHaveMaterialsOfTheirOwn)
{
    mDebris->addTemplate(4, kBlockModel, kBlockPhysics, 0.65f);
    mDebris->spawnColored(4, float3{0, 2, 0}, float3{}, float3{}, float3{1, 0, 0}, 15);
    mDebris->spawnColored(4, float3{2, 2, 0}, float3{}, float3{}, float3{0, 0.5f, 1}, 15);
    ASSERT_EQ(mDebris->getPieces().size(), 2u);
    EXPECT_EQ(piece(0)->getPhysicsBody()->getCollisionMask(), 1 | 16);

    const float3 expected[2] = {{1, 0, 0}, {0, 0.5f, 1}};
    H3DRes seen[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i)
    {
        const auto meshes = cRenderNodeModel::collectMeshNodes(piece(i)->getModelNode()->getNode(), true);
        ASSERT_FALSE(meshes.empty());
        for (H3DNodeId mesh : meshes)
        {
            const cRenderResourceMaterial material(cRenderNodeModel::getMeshMaterial(mesh));
            float c[4] = {};
            ASSERT_TRUE(material.getUniform("diffuseColor", &c[0], &c[1], &c[2], &c[3]));
            EXPECT_EQ((float3{c[0], c[1], c[2]}), expected[i]);
            EXPECT_FLOAT_EQ(c[3], 1.0f);
            seen[i] = material.getHandle();
        }
    }
    EXPECT_NE(seen[0], seen[1]);
    // The model's own material keeps its white.
    cRenderResourceModel model(kBlockModel, 0);
    cRenderNodeModel plain(mWorld->getRenderWorld(), model);
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(plain.getNode(), true))
    {
        cRenderResourceMaterial material(cRenderNodeModel::getMeshMaterial(mesh));
        EXPECT_TRUE(material.isLoaded());
        float c[4] = {};
        ASSERT_TRUE(material.getUniform("diffuseColor", &c[0], &c[1], &c[2], &c[3]));
        EXPECT_EQ((float3{c[0], c[1], c[2]}), (float3{1, 1, 1}));
    }
}

TEST_F(DebrisTest, APieceWithoutPhysicsStandsUntilItsTimeIsUp)
{
    testing_support::LogCapture log;
    mDebris->addTemplate(0, kBlockModel, "models/objects/missing.xml", 1.0f);
    mDebris->spawn(0, float3{0, 3, 0}, float3{0, 5, 0}, 1);
    ASSERT_EQ(mDebris->getPieces().size(), 1u);
    EXPECT_EQ(piece(0)->getPhysicsBody(), nullptr);
    EXPECT_EQ(log.count("File not found: models/objects/missing.xml"), 1u);
    run(0.5f);
    float y = 0;
    piece(0)->getModelNode()->getTransformComponents(nullptr, &y, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr);
    EXPECT_FLOAT_EQ(y, 3.0f);
    run(0.6f);
    EXPECT_TRUE(mDebris->getPieces().empty());
}

} // namespace
