#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/GlContext.h"
#include "testing/LogCapture.h"
#include "game/vehicles/tests/DataWorld.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

const bool gGlContext = testing_support::GlContext::get().ok();

const char kBlockModel[] = "models/objects/block_debris.h3d";
const float3 kOrange{0.95f, 0.45f, 0.1f};
const float3 kTeal{0.1f, 0.6f, 0.7f};

// A body of two colours: an orange tub with a teal top, 12 x 6 x 20 voxels over the carriage.
std::unique_ptr<cVoxelVolume> twoColourBody()
{
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    auto word = [](const float3& c) {
        return uint32_t(c.x * 255) | uint32_t(c.y * 255) << 8 | uint32_t(c.z * 255) << 16;
    };
    const uint32_t orange = word(kOrange), teal = word(kTeal);
    const int32_t a = addColorTableEntry(table.data(), &orange, 1, 0);
    const int32_t b = addColorTableEntry(table.data(), &teal, 1, 0);
    auto body = std::make_unique<cVoxelVolume>(-6, 2, -10, 12, 6, 20);
    body->setColorTable(table.data());
    for (int z = -10; z < 10; ++z)
        for (int y = 2; y < 8; ++y)
            for (int x = -6; x < 6; ++x)
                body->setVoxel(x, y, z, kVoxelSolid | (1u << 16) | uint32_t(y < 6 ? a : b));
    body->updateFaceFlags();
    return body;
}

// The game's draws after srand(seed): rand() / 2^31 (rand() itself for the colour picks).
std::vector<int> rawDraws(unsigned seed, int count)
{
    std::srand(seed);
    std::vector<int> r;
    for (int i = 0; i < count; ++i)
        r.push_back(std::rand());
    std::srand(seed);
    return r;
}

float unit(int raw)
{
    return float(raw) / 2147483648.0f;
}

// The build's data folder and catalog, a world whose ground is the plane y = 0.
class VoxelVehicleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gGlContext);
        mData.startEngine();
        mGameData = std::make_unique<cGameData>();
        ASSERT_TRUE(mGameData->loadVehicles("vehicles/vehicles.xml"));
        mUserData = std::make_unique<cUserData>();
        mDesc = std::make_unique<cVoxelDesc>();
        mData.startWorld();
        mWorld = mData.world.get();
        cActorVehicle::registerClass();
    }
    void TearDown() override
    {
        mGround.reset();
        mCar.reset();
        mData.world.reset();
        mDesc.reset();
        mUserData.reset();
        mGameData.reset();
    }

    // The buggy (vehicle 0) with the given body, or the one of its file.
    cActorVoxelVehicle& addCar(const cVoxelVolume* body = nullptr, float scale = 1.0f, int32_t vehicle = 0)
    {
        mCar = cSmartPtr<cActorVoxelVehicle>(new cActorVoxelVehicle());
        mCar->setVehicleInfo(mGameData->getVehicle(vehicle));
        mCar->setScale(scale);
        if (body != nullptr)
            mCar->setVoxelBody(body);
        mWorld->addActor(mCar.get());
        mCar->placeAt(float3{0, 1.0f, 0}, btQuaternion::getIdentity());
        mCar->wakeUp();
        return *mCar;
    }

    void run(float seconds) { mData.run(seconds); }

    std::vector<cActorMesh*> blocks() const
    {
        std::vector<cActorMesh*> out;
        for (const auto& piece : mCar->getDebris()->getPieces())
            if (cActorMesh* actor = piece->actor.get();
                actor != nullptr && actor->getRenderModelFilename() == kBlockModel)
                out.push_back(actor);
        return out;
    }

    static float3 tintOf(cActorMesh* block)
    {
        float c[4] = {};
        const auto meshes = cRenderNodeModel::collectMeshNodes(block->getModelNode()->getNode(), true);
        if (!meshes.empty())
            cRenderResourceMaterial(cRenderNodeModel::getMeshMaterial(meshes[0]))
                .getUniform("diffuseColor", &c[0], &c[1], &c[2], &c[3]);
        return {c[0], c[1], c[2]};
    }

    static float3 boundsSize(cRenderNodeModel* node)
    {
        float3 lo, hi;
        node->getLocalAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
        return hi - lo;
    }

    vehicle_test::sDataWorld mData;
    std::unique_ptr<cGameData> mGameData;
    std::unique_ptr<cUserData> mUserData;
    std::unique_ptr<cVoxelDesc> mDesc;
    cGameWorld* mWorld = nullptr;
    cSmartPtr<cActorVoxelVehicle> mCar;
    std::unique_ptr<cRenderNodeModel> mGround;
};

TEST_F(VoxelVehicleTest, CarriageAndBodyComeFromTheVoxelFile)
{
    cActorVoxelVehicle& car = addCar();
    EXPECT_EQ(car.getClass(), findClass("cActorVehicle"));
    ASSERT_NE(car.getCarriage(), nullptr);
    ASSERT_NE(car.getVoxelBody(), nullptr);
    // The body is loaded with a colour table, the carriage in plain colours.
    EXPECT_NE(car.getVoxelBody()->getColorTable(), nullptr);
    EXPECT_EQ(car.getCarriage()->getColorTable(), nullptr);
    ASSERT_NE(car.getModelNode(), nullptr);
    ASSERT_NE(car.getBodyModel(), nullptr);
    // The carriage's meshes are the car's parts; none of them comes off.
    ASSERT_FALSE(car.getBodyParts().empty());
    for (const auto& part : car.getBodyParts())
        EXPECT_FALSE(part->isDetachable());
    // Wheels fly as type 3, blocks as type 4 at 0.65.
    const auto& templates = car.getDebris()->getTemplates();
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0]->type, 3);
    EXPECT_EQ(templates[0]->modelFile, "vehicles/buggy/wheel.h3d");
    EXPECT_EQ(templates[1]->type, 4);
    EXPECT_EQ(templates[1]->modelFile, kBlockModel);
    EXPECT_EQ(templates[1]->physicsFile, "models/objects/block.xml");
    EXPECT_FLOAT_EQ(templates[1]->scale, 0.65f);

    // The body model follows the chassis.
    run(0.5f);
    const float* m = nullptr;
    car.getBodyModel()->getTransformMatrices(&m, nullptr);
    const btVector3 o = car.getCarModel()->getChassisTransform().getOrigin();
    EXPECT_NEAR(m[12], o.x(), 1e-4f);
    EXPECT_NEAR(m[13], o.y(), 1e-4f);
    EXPECT_NEAR(m[14], o.z(), 1e-4f);
    // The buggy stands on its wheels.
    EXPECT_GT(o.y(), 0.3f);
    EXPECT_LT(o.y(), 1.2f);
}

TEST_F(VoxelVehicleTest, BodiesAreCopiedRebuiltAndScaled)
{
    const auto body = twoColourBody();
    cActorVoxelVehicle& car = addCar(body.get());
    // A deep copy: editing the original changes nothing of the car's.
    body->setVoxel(0, 3, 0, 0);
    uint32_t w = 0;
    EXPECT_TRUE(car.getVoxelBody()->getVoxel(0, 3, 0, w));
    // 12 x 6 x 20 voxels at 0.125 units each.
    const float3 size = boundsSize(car.getBodyModel());
    EXPECT_NEAR(size.x, 1.5f, 1e-3f);
    EXPECT_NEAR(size.y, 0.75f, 1e-3f);
    EXPECT_NEAR(size.z, 2.5f, 1e-3f);

    // No body: only the carriage shows.
    car.setVoxelBody(nullptr);
    car.rebuildBodyModel();
    EXPECT_EQ(car.getBodyModel(), nullptr);
    EXPECT_NE(car.getModelNode(), nullptr);

    // Out of a world a rebuild does nothing; joining one builds the body model.
    cSmartPtr<cActorVoxelVehicle> other(new cActorVoxelVehicle());
    other->setVehicleInfo(mGameData->getVehicle(0));
    other->setVoxelBody(body.get());
    other->setScale(2.0f);
    other->rebuildBodyModel();
    EXPECT_EQ(other->getBodyModel(), nullptr);
    mWorld->addActor(other.get());
    ASSERT_NE(other->getBodyModel(), nullptr);
    // At scale 2 a voxel is 0.25 units.
    EXPECT_NEAR(boundsSize(other->getBodyModel()).x, 3.0f, 1e-3f);
    EXPECT_NEAR(boundsSize(other->getBodyModel()).z, 5.0f, 1e-3f);
}

TEST_F(VoxelVehicleTest, BodiesBeyondTheBoundsAreRefused)
{
    struct sCase
    {
        const char* what;
        int32_t origin[3];
        int32_t size[3];
        uint32_t word;
        const char* message;
    };
    const sCase cases[] = {
        {"fits", {-100, -100, -100}, {4, 4, 200}, kVoxelSolid | 1u, nullptr},
        {"too long", {0, 0, 0}, {4, 4, 201}, kVoxelSolid | 1u, "Voxel body refused: too large"},
        {"too far out", {0, 101, 0}, {4, 4, 4}, kVoxelSolid | 1u, "Voxel body refused: placed too far out"},
        {"colour past the table",
         {0, 0, 0},
         {4, 4, 4},
         kVoxelSolid | 1024u,
         "Voxel body refused: a colour outside its table"},
    };
    std::vector<uint32_t> table(kColorTableWords);
    initColorTable(table.data());
    for (const sCase& c : cases)
    {
        cVoxelVolume body(c.origin[0], c.origin[1], c.origin[2], c.size[0], c.size[1], c.size[2]);
        body.setColorTable(table.data());
        body.setVoxel(c.origin[0], c.origin[1], c.origin[2], c.word);
        cSmartPtr<cActorVoxelVehicle> car(new cActorVoxelVehicle());
        testing_support::LogCapture log;
        car->setVoxelBody(&body);
        EXPECT_EQ(car->getVoxelBody() != nullptr, c.message == nullptr) << c.what;
        if (c.message != nullptr)
            EXPECT_EQ(log.count(c.message), 1u) << c.what;
    }
}

TEST_F(VoxelVehicleTest, FilesThatAreNoVoxelCarsStillDrive)
{
    // A render model that is no ".qb": a plain car.
    cSmartPtr<cActorVoxelVehicle> plain(new cActorVoxelVehicle());
    plain->setVehicleInfo(mGameData->getVehicle(0));
    plain->setRenderModelFilename("vehicles/buggy/wheel.h3d");
    mWorld->addActor(plain.get());
    EXPECT_EQ(plain->getCarriage(), nullptr);
    EXPECT_EQ(plain->getBodyModel(), nullptr);
    ASSERT_NE(plain->getModelNode(), nullptr);
    EXPECT_NE(plain->getModelNode()->getNode(), 0);

    // A ".qb" without "base": no body models, the physics and wheels work all the same.
    testing_support::LogCapture log;
    cSmartPtr<cActorVoxelVehicle> broken(new cActorVoxelVehicle());
    broken->setVehicleInfo(mGameData->getVehicle(0));
    broken->setRenderModelFilename("levels/themes/green/ground.qb");
    mWorld->addActor(broken.get());
    EXPECT_EQ(log.count("error creating voxel levels/themes/green/ground.qb"), 1u);
    EXPECT_EQ(broken->getModelNode(), nullptr);
    EXPECT_EQ(broken->getBodyModel(), nullptr);
    EXPECT_TRUE(broken->getBodyParts().empty());
    ASSERT_NE(broken->getCarModel(), nullptr);
    EXPECT_EQ(broken->getCarModel()->getWheels().size(), 4u);
}

TEST_F(VoxelVehicleTest, ExplodingThrowsBlocksInTheBodysColours)
{
    const auto body = twoColourBody();
    cActorVoxelVehicle& car = addCar(body.get());
    car.attachDriver(nullptr, true);
    run(0.5f);
    const btVector3 o = car.getCarModel()->getChassis()->getTransform().getOrigin();
    const std::vector<int> r = rawDraws(11, 80);
    car.explode();

    // 4 draws throw the chassis, 2 each take the 4 wheels off, 10 pick the colours, then 4 per
    // block: x offset, z offset, up speed, forward speed.
    // The driver's seat goes with the car.
    EXPECT_EQ(car.getDriverBody(), nullptr);
    EXPECT_EQ(car.getDriverJoint(), nullptr);
    const std::vector<cActorMesh*> thrown = blocks();
    ASSERT_EQ(thrown.size(), 10u);
    EXPECT_EQ(car.getDebris()->getPieces().size(), 14u);
    for (size_t k = 0; k < thrown.size(); ++k)
    {
        const int* u = &r[22 + 4 * k];
        const btVector3 p = thrown[k]->getPhysicsBody()->getTransform().getOrigin();
        EXPECT_NEAR(p.x(), o.x() + 5 * unit(u[0]) - 2.5f, 1e-4f) << k;
        EXPECT_NEAR(p.y(), o.y() + 0.35f, 1e-4f) << k;
        EXPECT_NEAR(p.z(), o.z() + 6 * unit(u[1]) - 3, 1e-4f) << k;
        const btVector3 v = thrown[k]->getPhysicsBody()->getLinearVelocity();
        EXPECT_NEAR(v.y(), 3 + 5 * unit(u[2]), 1e-4f) << k;
        EXPECT_NEAR(v.z(), 8 * unit(u[3]) - 4, 1e-4f) << k;
        EXPECT_EQ(thrown[k]->getPhysicsBody()->getAngularVelocity(), btVector3(0, 0, 0));
        // Blocks pass through cars and stay awake.
        EXPECT_EQ(thrown[k]->getPhysicsBody()->getCollisionMask(), 17);
        // Each in one of the body's two colours (as the table stores them, to 1/255).
        const float3 tint = tintOf(thrown[k]);
        const bool orange = length(tint - kOrange) < 0.01f;
        const bool teal = length(tint - kTeal) < 0.01f;
        EXPECT_TRUE(orange || teal) << tint.x << "," << tint.y << "," << tint.z;
    }
    // They fly off, then lie about until 15 s have passed.
    std::vector<btVector3> starts;
    for (cActorMesh* block : thrown)
        starts.push_back(block->getPhysicsBody()->getTransform().getOrigin());
    // Up at 3 m/s or more: 0.3 s later at least 0.9 - 0.44 higher.
    run(0.3f);
    for (size_t k = 0; k < thrown.size(); ++k)
        EXPECT_GT(thrown[k]->getPhysicsBody()->getTransform().getOrigin().y() - starts[k].y(), 0.4f) << k;
    run(14.4f);
    EXPECT_EQ(blocks().size(), 10u);
    run(0.6f);
    EXPECT_TRUE(blocks().empty());
}

TEST_F(VoxelVehicleTest, ABodyWithoutColourTableThrowsNoBlocks)
{
    auto body = twoColourBody();
    body->clearColorTable();
    cActorVoxelVehicle& car = addCar(body.get());
    car.explode();
    EXPECT_TRUE(blocks().empty());
    EXPECT_EQ(car.getDebris()->getPieces().size(), 4u);
}

// The exploding car as the player sees it, written as VoxelVehicle.Explosion.png.
TEST_F(VoxelVehicleTest, ScreenshotOfACarBlowingIntoBlocks)
{
    // A grass field to land on.
    cVoxelVolume field(-24, -1, -24, 48, 1, 48);
    for (int z = -24; z < 24; ++z)
        for (int x = -24; x < 24; ++x)
            field.setVoxel(x, -1, z, kVoxelSolid | (((x + z) & 1) != 0 ? 0x3a9a48u : 0x42a850u));
    field.updateFaceFlags();
    const cRenderResourceModel fieldModel = mDesc->createVoxelModel(&field, "test_field", 1.0f);
    mGround = std::make_unique<cRenderNodeModel>(mWorld->getRenderWorld(), fieldModel);

    // The buggy with its own body.
    cActorVoxelVehicle& car = addCar();
    run(0.5f);
    std::srand(5);
    car.explode();
    run(0.3f);

    cRenderRoot& root = *cSingleton<cRenderRoot>::mSingleton;
    root.setShaderPreambles(render_test::kShadowDefines, render_test::kShadowDefines, "");
    const auto pipeline = render_test::loadSkyPipeline("vehicle_test_sky.pipeline", PEXARO_DATA_DIR);
    root.update();
    const float3 target = car.getChassisPosition() + float3{0, 1.0f, 0};
    cRenderNodeCamera camera(mWorld->getRenderWorld(), pipeline->getHandle(),
                             cRenderNodeCamera::kRelativeViewport | cRenderNodeCamera::kAspectFromViewport |
                                 cRenderNodeCamera::kResizePipeline);
    camera.setProjection(45.0f, 1.5f, 0.2f, 200.0f, 0, 0);
    camera.setTransformMatrix(makeLookAtMatrix(target + float3{7.5f, 3.5f, 7.5f}, target, float3{0, 1, 0}).m);
    const std::unique_ptr<cRenderNodeLight> sun = render_test::makeSun(
        mWorld->getRenderWorld(), target, float3{-25, -40, -10} * (1.0f / length(float3{25, 40, 10})));
    const render_test::sImage shot = render_test::shootCamera(root, camera, 480, 320, "VoxelVehicle.Explosion.png");
    root.setShaderPreambles("", "", "");

    // Where each block's centre shows, the picture has the block's colour: its channels in the
    // same proportions, whatever the light.
    int matching = 0, visible = 0;
    for (cActorMesh* block : blocks())
    {
        const btVector3 p = block->getPhysicsBody()->getTransform().getOrigin();
        float sx = 0, sy = 0;
        if (!camera.worldToScreen(float3{float(p.x()), float(p.y()), float(p.z())}, sx, sy))
            continue;
        ++visible;
        const std::array<int, 3> px = shot.at(sx, sy);
        const float3 seen{float(px[0]), float(px[1]), float(px[2])};
        const float3 tint = tintOf(block);
        const float cosine = dot(seen, tint) / (length(seen) * length(tint) + 1e-6f);
        if (cosine > 0.97f)
            ++matching;
    }
    EXPECT_EQ(visible, 10);
    // A block may hide behind another or the car.
    EXPECT_GE(matching, 7);
}

} // namespace
