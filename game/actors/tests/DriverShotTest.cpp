#include "engine/physics/BulletVehicle.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/cDriverFigures.h"
#include "game/actors/cActorMovableAI.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/vehicles/tests/DataWorld.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Tesk;

namespace
{

// The catalog's buggy on a grass field with its driver seated (with the body that leans), seen
// from the front left and above, so the driver shows over the bonnet.
TEST(DriverShot, BuggyCarriesItsDriverOnTheSeat)
{
    const testing_support::GlContext& context = testing_support::GlContext::get();
    ASSERT_TRUE(context.ok()) << context.error();
    vehicle_test::sDataWorld data;
    data.startEngine();
    cGameData catalog;
    ASSERT_TRUE(catalog.loadVehicles("vehicles/vehicles.xml"));
    cUserData user; // skin 0 everywhere: the farmer's blue shirt
    cVoxelDesc desc;
    data.startWorld();
    cGameWorld& world = *data.world;
    cActorVehicle::registerClass();
    cActorMovableAI::registerClass();
    cActorDriver::registerClass();

    cVoxelVolume field(-16, -1, -16, 32, 1, 32);
    for (int z = -16; z < 16; ++z)
        for (int x = -16; x < 16; ++x)
            field.setVoxel(x, -1, z, kVoxelSolid | (((x + z) & 1) != 0 ? 0x3a9a48u : 0x42a850u));
    field.updateFaceFlags();
    auto ground =
        std::make_unique<cRenderNodeModel>(world.getRenderWorld(), desc.createVoxelModel(&field, "driver_field", 1.0f));

    // The buggy's body is a voxel file: the voxel car builds it.
    cSmartPtr<cActorVoxelVehicle> car(new cActorVoxelVehicle());
    const sVehicleInfo* info = catalog.getVehicle(0);
    ASSERT_NE(info, nullptr);
    car->setVehicleInfo(info);
    world.addActor(car.get());
    car->placeAt(float3{0, 1.0f, 0}, btQuaternion(btVector3(0, 1, 0), 0.4f));
    car->wakeUp();
    cDriverFigures figures;
    car->setDriverFigures(&figures);
    car->attachDriver(nullptr, true);
    ASSERT_NE(car->getDriver(), nullptr);
    ASSERT_NE(car->getDriver()->getModelNode(), nullptr);
    EXPECT_EQ(car->getDriver()->getRenderModelFilename(), "models/driver/driver.h3d");
    data.run(1.5f);

    // The seat from the catalog in the chassis frame; the shirt is a quarter unit over the hips.
    const btTransform chassis = car->getCarModel()->getChassisTransform();
    const btVector3 s = chassis * btVector3(info->driverPos.x, info->driverPos.y + 0.25f, info->driverPos.z);
    const float3 torso{float(s.x()), float(s.y()), float(s.z())};
    const float3 target{torso.x, torso.y - 0.3f, torso.z};

    cRenderRoot& root = *cSingleton<cRenderRoot>::mSingleton;
    root.setShaderPreambles(render_test::kShadowDefines, render_test::kShadowDefines, "");
    auto pipeline = render_test::loadSkyPipeline("driver_shot_sky.pipeline", PEXARO_DATA_DIR);
    root.update();
    {
        cRenderNodeCamera camera(world.getRenderWorld(), pipeline->getHandle(),
                                 cRenderNodeCamera::kRelativeViewport | cRenderNodeCamera::kAspectFromViewport |
                                     cRenderNodeCamera::kResizePipeline);
        camera.setProjection(40.0f, 1.5f, 0.2f, 200.0f, 0, 0);
        camera.setTransformMatrix(makeLookAtMatrix(target + float3{3.3f, 2.6f, 6.0f}, target, float3{0, 1, 0}).m);
        float3 d{-0.5f, -1.2f, -0.7f};
        const auto sun = render_test::makeSun(world.getRenderWorld(), target, d * (1.0f / length(d)));
        const int w = 720, h = 480;
        const render_test::sImage shot = render_test::shootCamera(root, camera, w, h, "DriverShot.BuggyAndDriver.png");

        // Blue shirt pixels round the projected torso; grass beside the car is green.
        const auto at = render_test::screenPoint(camera, torso);
        int shirt = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx)
            {
                const std::array<int, 3> c = shot.at(at[0] + float(dx) / float(w), at[1] + float(dy) / float(h));
                // The sky is blue too, but far lighter in red.
                shirt += (c[0] < 110 && c[2] >= 50 && c[2] > c[0] + 35 && c[2] > c[1] + 15) ? 1 : 0;
            }
        EXPECT_GT(shirt, 20) << "the driver's blue shirt where the seat shows";
        const auto field2 = render_test::screenPoint(camera, float3{target.x + 2.6f, 0.0f, target.z - 1.45f});
        const std::array<int, 3> grass = shot.at(field2[0], field2[1]);
        EXPECT_GT(grass[1], grass[0] + 20);
        EXPECT_GT(grass[1], grass[2] + 20);
    }
    root.setShaderPreambles("", "", "");
    // The world goes before the voxel desc and the catalogs it was built with.
    ground.reset();
    car.reset();
    data.world.reset();
}

} // namespace
