#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderSampleScene.h"
#include "engine/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace Tesk;

namespace
{

using render_test::sImage;

// The engine's data folder and the search folders the engine root sets up.
class RenderSceneTest : public render_test::RenderRootTest
{
protected:
    RenderSceneTest() : RenderRootTest(PEXARO_SOURCE_DATA) {}

    void TearDown() override
    {
        // Scenes before their world, which deletes the nodes still alive.
        mScenes.clear();
        mWorld = nullptr;
        mRoot->setShaderPreambles("", "", "");
        RenderRootTest::TearDown();
    }

    // Renders the sample scene through the pipeline into a texture of the given size; the scene
    // stays until the next one is made or the test ends.
    sImage renderScene(const char* pipeline, const char* defines, int width, int height,
                       cRenderSampleScene** keep = nullptr)
    {
        mRoot->setShaderPreambles(defines, defines, "");
        mRoot->setScreenSize(width, height);
        // Shaders compile with the preambles of their first use: drop those of an earlier level.
        mScenes.clear();
        h3dPurgeUnusedResources(0);
        mScenes.push_back(std::make_unique<cRenderSampleScene>(mWorld.get(), pipeline));
        cRenderSampleScene* scene = mScenes.back().get();
        EXPECT_TRUE(scene->isValid()) << pipeline;
        // Renderable, with a depth buffer.
        static int counter = 0;
        const std::string name = "scene_target_" + std::to_string(++counter);
        cRenderResourceTexture target(name.c_str(), width, height, 0x20 | 0x200);
        scene->getCamera().setOutputTexture(&target);
        scene->getCamera().render();
        mRoot->flushEngineMessages();

        sImage image;
        image.pixels.resize(size_t(width) * size_t(height) * 4);
        int components = 0;
        EXPECT_TRUE(target.readRenderTarget(image.width, image.height, components, image.pixels.data(),
                                            int(image.pixels.size())));
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        if (keep)
            *keep = scene;
        return image;
    }

    cSmartPtr<cRenderWorld> mWorld = cSmartPtr<cRenderWorld>(new cRenderWorld());
    std::vector<std::unique_ptr<cRenderSampleScene>> mScenes;
};

TEST_F(RenderSceneTest, CubeCastsItsShadowOnTheGroundAtTheShadowLevel)
{
    cRenderSampleScene* scene = nullptr;
    const sGraphicsLevel& shadowLevel = kGraphicsLevels[2];
    const sImage image = renderScene(shadowLevel.pipelineName, shadowLevel.shaderDefines, 240, 160, &scene);
    image.save("scene_forward_shadow_bloom.png");

    float sx = 0, sy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(scene->getCamera().worldToScreen(cRenderSampleScene::shadowedGroundPoint(), sx, sy));
    ASSERT_TRUE(scene->getCamera().worldToScreen(cRenderSampleScene::litGroundPoint(), lx, ly));
    const std::array<int, 3> shadowed = image.at(sx, sy), lit = image.at(lx, ly);
    // The ground is green in both places, much darker where the cube blocks the light.
    EXPECT_GT(lit[1], lit[0]);
    EXPECT_GT(shadowed[1], shadowed[0]);
    EXPECT_LT(image.brightness(sx, sy) * 2, image.brightness(lx, ly))
        << "shadowed " << shadowed[0] << "," << shadowed[1] << "," << shadowed[2] << " lit " << lit[0] << "," << lit[1]
        << "," << lit[2];
}

TEST_F(RenderSceneTest, EveryGraphicsLevelDrawsTheLitScene)
{
    // What each level shows, cheapest first.
    const struct
    {
        bool shadows, bloom;
    } shows[] = {{false, false}, {false, true}, {true, true}};
    for (size_t i = 0; i < 3; ++i)
    {
        const sGraphicsLevel& level = kGraphicsLevels[i];
        cRenderSampleScene* scene = nullptr;
        const sImage image = renderScene(level.pipelineName, level.shaderDefines, 240, 160, &scene);
        image.save(std::string("scene_") + level.pipelineName + ".png");
        float cx = 0, cy = 0, sx = 0, sy = 0, lx = 0, ly = 0;
        ASSERT_TRUE(scene->getCamera().worldToScreen(float3{0, 2, 0}, cx, cy)); // the cube's top
        scene->getCamera().worldToScreen(cRenderSampleScene::shadowedGroundPoint(), sx, sy);
        scene->getCamera().worldToScreen(cRenderSampleScene::litGroundPoint(), lx, ly);
        const std::array<int, 3> cube = image.at(cx, cy), ground = image.at(lx, ly);
        EXPECT_GT(cube[0], cube[1] + 40) << level.pipelineName << ": the cube is red";
        EXPECT_GT(ground[1], ground[0] + 40) << level.pipelineName << ": the ground is green";
        // The sky behind the ground stays dark.
        EXPECT_LT(image.brightness(0.5f, 0.98f), 60) << level.pipelineName;
        const bool darker = image.brightness(sx, sy) * 2 < image.brightness(lx, ly);
        EXPECT_EQ(darker, shows[i].shadows) << level.pipelineName;
        // The glowing lamp bleeds into the black sky a few pixels above it where the level has bloom.
        float gx = 0, gy = 0;
        ASSERT_TRUE(scene->getCamera().worldToScreen(cRenderSampleScene::lampTopPoint(), gx, gy));
        const int glow = image.brightness(gx, gy + 3.0f / 160);
        EXPECT_GT(image.brightness(gx, gy), 600) << level.pipelineName << ": the lamp is near white";
        EXPECT_EQ(glow > 30, shows[i].bloom) << level.pipelineName << ": glow " << glow;
    }
}

TEST_F(RenderSceneTest, ThumbnailRendersIntoATextureAndReadsBack)
{
    cRenderSampleScene* scene = nullptr;
    const sImage image = renderScene("forward.pipeline", "", 100, 80, &scene);
    image.save("scene_thumbnail.png");
    float cx = 0, cy = 0;
    ASSERT_TRUE(scene->getCamera().worldToScreen(float3{0, 2, 0}, cx, cy));
    const std::array<int, 3> cube = image.at(cx, cy);
    EXPECT_GT(cube[0], 100);
    EXPECT_LT(cube[1], 80);
    // The cleared background in the top corners.
    EXPECT_EQ(image.at(0.01f, 0.99f), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(image.at(0.99f, 0.99f), (std::array<int, 3>{0, 0, 0}));
    // A texture that is no render target reads nothing.
    cRenderResourceTexture plain("plain_texture", 4, 4, 0);
    int w = 0, h = 0, c = 0;
    uint8_t buffer[64];
    EXPECT_FALSE(plain.readRenderTarget(w, h, c, buffer, sizeof buffer));
}

} // namespace
