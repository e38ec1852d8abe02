#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/Hazards.h"
#include "game/vehicles/tests/DataWorld.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Tesk;

namespace
{

// The baked atlas as the renderer reads it: RGBA rows from the top.
struct sAtlas
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    bool load(const std::string& path)
    {
        int components = 0;
        uint8_t* data = stbi_load(path.c_str(), &width, &height, &components, 4);
        if (data == nullptr)
            return false;
        rgba.assign(data, data + size_t(width) * size_t(height) * 4);
        stbi_image_free(data);
        return true;
    }
    const uint8_t* texel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The explosion the game's mines and crates use, from the build's data: a quad turned to the camera
// stepping through a 4 x 4 atlas at 24 tiles a second. Seen head-on over black with the plain
// forward pipeline, every fully opaque texel of the tile due at that time shows its own colour at
// the texel's centre on screen (the quad spans 8 units at scale 1, so the hand projection of its
// corners gives each texel's place).
TEST(ExplosionShot, TheFlashStepsThroughItsAtlasTilesAndHides)
{
    const testing_support::GlContext& context = testing_support::GlContext::get();
    ASSERT_TRUE(context.ok()) << context.error();
    vehicle_test::sDataWorld data;
    data.startEngine();
    data.startWorld();
    cGameWorld& world = *data.world;
    sAtlas atlas;
    ASSERT_TRUE(atlas.load(std::string(PEXARO_DATA_DIR) + "/models/effects/explosion.png"));
    ASSERT_EQ(atlas.width, 256);
    ASSERT_EQ(atlas.height, 256);

    cSmartPtr<cActorExplosion> explosion(new cActorExplosion());
    explosion->setOrientation(quatFromAxisAngle(float3{0, 1, 0}, -1.57f));
    world.addActor(explosion.get());
    ASSERT_NE(explosion->getModelNode(), nullptr);
    ASSERT_NE(explosion->getMaterial(), nullptr);

    cRenderRoot& root = *cSingleton<cRenderRoot>::mSingleton;
    root.setShaderPreambles("", "", "");
    auto pipeline = std::make_unique<cRenderResourcePipeline>("forward.pipeline", 0);
    pipeline->loadFromFile();
    root.update();
    // The camera leaves before the world, which would take its node along.
    auto cameraNode = std::make_unique<cRenderNodeCamera>(world.getRenderWorld(), pipeline->getHandle(),
                                                          cRenderNodeCamera::kRelativeViewport |
                                                              cRenderNodeCamera::kAspectFromViewport |
                                                              cRenderNodeCamera::kResizePipeline);
    cRenderNodeCamera& camera = *cameraNode;
    camera.setProjection(60.0f, 1.0f, 0.5f, 100.0f, 0, 0);
    camera.setTransformMatrix(makeLookAtMatrix(float3{0, 0, 10}, float3{0, 0, 0}, float3{0, 1, 0}).m);
    const int size = 512;

    // Texel (u, v) of the quad (0..64 from the tile's top left) on screen: the quad's left edge at
    // x = -4, its top at y = +4, turned to face the camera whatever the node's orientation.
    const auto onScreen = [&](float u, float v) {
        return render_test::screenPoint(camera, float3{-4.0f + 8.0f * u / 64.0f, 4.0f - 8.0f * v / 64.0f, 0});
    };
    // Opaque texels of the tile whose screen pixel matches, and those that do not.
    const auto compare = [&](const render_test::sImage& shot, int tile, int& matching, int& opaque) {
        matching = opaque = 0;
        const int ox = (tile % 4) * 64, oy = (tile / 4) * 64;
        for (int v = 0; v < 64; v += 2)
            for (int u = 0; u < 64; u += 2)
            {
                const uint8_t* t = atlas.texel(ox + u, oy + v);
                if (t[3] != 255)
                    continue;
                ++opaque;
                const auto at = onScreen(float(u) + 0.5f, float(v) + 0.5f);
                const std::array<int, 3> c = shot.at(at[0], at[1]);
                matching += std::abs(c[0] - t[0]) <= 3 && std::abs(c[1] - t[1]) <= 3 && std::abs(c[2] - t[2]) <= 3;
            }
    };

    // Entering the world leaves it hidden.
    {
        const render_test::sImage hidden = render_test::shootCamera(root, camera, size, size, "");
        EXPECT_EQ(hidden.brightness(0.5f, 0.5f), 0);
    }

    explosion->play();
    EXPECT_FLOAT_EQ(explosion->getDuration(), 16.0f / 24.0f);
    int matching = 0, opaque = 0;
    const render_test::sImage first = render_test::shootCamera(root, camera, size, size, "ExplosionShot.tile0.png");
    compare(first, 0, matching, opaque);
    EXPECT_GT(opaque, 40) << "tile 0 holds the young fireball";
    EXPECT_GE(matching, opaque - 1);

    // 0.3 s on: tileIndex 7.2, the eighth tile (second row, last column).
    for (int i = 0; i < 18; ++i)
        world.update(1.0f / 60);
    const render_test::sImage later = render_test::shootCamera(root, camera, size, size, "ExplosionShot.tile7.png");
    compare(later, 7, matching, opaque);
    EXPECT_GT(opaque, 40);
    EXPECT_GE(matching, opaque - 1);
    // And the first tile's picture is gone: the two tiles differ where the test looks.
    int stale = 0, unused = 0;
    compare(later, 0, stale, unused);
    EXPECT_LT(stale, matching / 2);

    // Past 16/24 s the flash hides itself.
    for (int i = 0; i < 30; ++i)
        world.update(1.0f / 60);
    const render_test::sImage gone = render_test::shootCamera(root, camera, size, size, "");
    int lit = 0;
    for (float y = 0.2f; y < 0.8f; y += 0.05f)
        for (float x = 0.2f; x < 0.8f; x += 0.05f)
            lit += gone.brightness(x, y) > 0;
    EXPECT_EQ(lit, 0);

    cameraNode.reset();
    explosion.reset();
    data.world.reset();
}

} // namespace
