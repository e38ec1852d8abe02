// Particle effects in the engine's sample scene, drawn through the engine's pipelines with the
// effects, particle.material and its shader from the build's data folder.
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderSampleScene.h"
#include "engine/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

using namespace Tesk;

namespace
{

using render_test::sImage;

const int kWidth = 320;
const int kHeight = 240;
// Where the effects play: on the ground beside the cube, seen from 4.5 units away.
const float3 kSpot{-3, 0, 2};

class EffectSceneTest : public render_test::RenderRootTest
{
protected:
    EffectSceneTest() : RenderRootTest(PEXARO_DATA_DIR) {}

    void SetUp() override
    {
        RenderRootTest::SetUp();
        if (HasFatalFailure())
            return;
        mRoot->setScreenSize(kWidth, kHeight);
        // As the game starts the renderer: particle textures without mipmaps, sampled nearest.
        h3dSetPyroNoMipmaps(true);
        render_test::drainRendererMessages();
    }
    void TearDown() override
    {
        mEffects.clear();
        mScene.reset();
        mWorld = nullptr;
        mRoot->setShaderPreambles("", "", "");
        RenderRootTest::TearDown();
        h3dSetPyroNoMipmaps(false);
    }

    // The sample scene on the pipeline, its camera close to the spot.
    void makeScene(const char* pipeline, const char* defines)
    {
        mEffects.clear();
        mScene.reset();
        mRoot->setShaderPreambles(defines, defines, "");
        h3dPurgeUnusedResources(0);
        mScene = std::make_unique<cRenderSampleScene>(mWorld.get(), pipeline);
        ASSERT_TRUE(mScene->isValid()) << pipeline;
        const float4x4 view =
            makeLookAtMatrix(kSpot + float3{0.3f, 1.4f, 4.3f}, kSpot + float3{0, 0.8f, 0}, float3{0, 1, 0});
        mScene->getCamera().setTransformMatrix(view.m);
    }

    cRenderNodePyro& addEffect(const char* file, const float3& position)
    {
        cRenderResourcePyro effect(file, 0);
        effect.loadFromFile();
        EXPECT_TRUE(effect.isLoaded()) << file;
        cRenderResourceMaterial material("particle.material", 0);
        material.loadFromFile();
        mEffects.push_back(
            std::make_unique<cRenderNodePyro>(mWorld.get(), effect.getHandle(), "", material.getHandle()));
        cRenderNodePyro& node = *mEffects.back();
        node.setTransform(position.x, position.y, position.z, 0, 0, 0, 1, 1, 1);
        // The material's shader and textures load with the frame's queue.
        mRoot->update();
        return node;
    }

    static void play(cRenderNodePyro& node, float seconds)
    {
        for (float t = 0; t < seconds; t += 1.0f / 30)
            node.advance(1.0f / 30);
    }

    sImage render()
    {
        static int counter = 0;
        const std::string name = "effect_target_" + std::to_string(++counter);
        cRenderResourceTexture target(name.c_str(), kWidth, kHeight, 0x20 | 0x200);
        mScene->getCamera().setOutputTexture(&target);
        mScene->getCamera().render();
        mRoot->flushEngineMessages();
        sImage image;
        image.pixels.resize(size_t(kWidth) * kHeight * 4);
        int components = 0;
        EXPECT_TRUE(target.readRenderTarget(image.width, image.height, components, image.pixels.data(),
                                            int(image.pixels.size())));
        mScene->getCamera().setOutputTexture(nullptr);
        return image;
    }

    // The pixels an effect changed: their count and their mean colour before and after.
    struct sChange
    {
        int pixels = 0;
        std::array<double, 3> before{}, after{};
    };
    // With onGround, only pixels where the scene showed its green ground.
    static sChange change(const sImage& before, const sImage& after, bool onGround = false)
    {
        sChange c;
        for (size_t i = 0; i + 3 < after.pixels.size(); i += 4)
        {
            if (onGround && !(before.pixels[i + 1] > 150 && before.pixels[i] < 150))
                continue;
            int delta = 0;
            for (int k = 0; k < 3; ++k)
                delta += std::abs(int(after.pixels[i + k]) - int(before.pixels[i + k]));
            if (delta < 24)
                continue;
            ++c.pixels;
            for (int k = 0; k < 3; ++k)
            {
                c.before[size_t(k)] += before.pixels[i + size_t(k)];
                c.after[size_t(k)] += after.pixels[i + size_t(k)];
            }
        }
        for (int k = 0; k < 3 && c.pixels > 0; ++k)
        {
            c.before[size_t(k)] /= c.pixels;
            c.after[size_t(k)] /= c.pixels;
        }
        return c;
    }
    static double distance(const std::array<double, 3>& a, const std::array<int, 3>& b)
    {
        double sum = 0;
        for (size_t k = 0; k < 3; ++k)
            sum += (a[k] - b[k]) * (a[k] - b[k]);
        return std::sqrt(sum);
    }

    cSmartPtr<cRenderWorld> mWorld = cSmartPtr<cRenderWorld>(new cRenderWorld());
    std::unique_ptr<cRenderSampleScene> mScene;
    std::vector<std::unique_ptr<cRenderNodePyro>> mEffects;
};

TEST_F(EffectSceneTest, EveryGraphicsLevelDrawsParticlesOverTheScene)
{
    for (const sGraphicsLevel& level : kGraphicsLevels)
    {
        makeScene(level.pipelineName, level.shaderDefines);
        const sImage before = render();
        // The nitro jet sideways, just above the ground, in front of the cube.
        cRenderNodePyro& jet = addEffect("particles/nitro.pyro", kSpot + float3{-0.8f, 0.6f, 0});
        jet.setEmitterDirection(1, 0, 0);
        play(jet, 0.5f);
        ASSERT_TRUE(jet.hasParticles());
        const sImage after = render();
        after.save(std::string("effect_nitro_") + level.pipelineName + ".png");

        // The jet adds blue light where it passes; the frame's top corners stay as they were.
        const sChange c = change(before, after);
        EXPECT_GT(c.pixels, 200) << level.pipelineName;
        EXPECT_GT(c.after[2] - c.before[2], 40) << level.pipelineName;
        EXPECT_GT(c.after[2] - c.before[2], c.after[0] - c.before[0] + 10)
            << level.pipelineName << ": more blue than red";
        float sx = 0, sy = 0;
        ASSERT_TRUE(mScene->getCamera().worldToScreen(kSpot + float3{0, 0.6f, 0}, sx, sy));
        EXPECT_GT(after.at(sx, sy)[2], before.at(sx, sy)[2] + 40) << level.pipelineName << ": on the jet's path";
        EXPECT_EQ(after.at(0.02f, 0.98f), before.at(0.02f, 0.98f)) << level.pipelineName;
    }
}

TEST_F(EffectSceneTest, EveryEffectOfTheGamePlaysInTheScene)
{
    // Each effect at the spot, played for a moment, compared with the scene before it: the pixels
    // it changes take on its colour. One-shot effects start not emitting, as the car's do, and
    // still fire their bursts when switched on.
    struct Effect
    {
        const char* name;
        float seconds;
        bool burst;
        std::array<int, 3> colour; // what the changed pixels move towards
        bool onGround;             // judged where it covers the ground (dark smoke vanishes on black)
    } effects[] = {
        {"nitro", 0.5f, false, {80, 110, 255}, false},    // blue flame
        {"collide", 0.15f, true, {255, 190, 80}, false},  // hot sparks
        {"enginesmoke", 2.0f, false, {40, 36, 34}, true}, // dark smoke
        {"enginesmoke_low", 2.0f, false, {40, 36, 34}, true},
        {"carexplode", 0.45f, true, {255, 150, 40}, false}, // fireball
        {"gift", 0.4f, true, {255, 235, 150}, false},       // golden glints
        {"smoke", 1.2f, false, {220, 215, 208}, false},     // grey wheel smoke
        {"smokewhite", 1.2f, false, {245, 248, 255}, false},
        {"smoke_sahara", 1.2f, false, {225, 200, 150}, false},
        {"dirtbrown", 0.8f, false, {95, 66, 40}, false},     // earth
        {"dirtwhite", 0.8f, false, {245, 248, 255}, false},  // snow
        {"dirtsahara", 0.8f, false, {215, 185, 130}, false}, // sand
    };
    makeScene("forward.pipeline", "");
    const sImage before = render();
    for (const Effect& e : effects)
    {
        const std::string file = std::string("particles/") + e.name + ".pyro";
        cRenderNodePyro& node = addEffect(file.c_str(), kSpot);
        if (e.name == std::string("nitro"))
            node.setEmitterDirection(1, 0, 0);
        if (e.burst)
        {
            node.setEmitting(false);
            play(node, 0.5f);
            EXPECT_FALSE(node.hasParticles()) << e.name;
            node.setEmitting(true);
        }
        play(node, e.seconds);
        EXPECT_TRUE(node.isActive()) << e.name;
        EXPECT_FALSE(node.isEndless()) << e.name;
        const sImage after = render();
        after.save(std::string("effect_") + e.name + ".png");
        const sChange c = change(before, after, e.onGround);
        EXPECT_GT(c.pixels, 150) << e.name;
        EXPECT_LT(distance(c.after, e.colour) + 25, distance(c.before, e.colour))
            << e.name << ": " << c.before[0] << "," << c.before[1] << "," << c.before[2] << " -> " << c.after[0] << ","
            << c.after[1] << "," << c.after[2];
        mEffects.clear();

        // Played out, it finishes: one-shots by themselves, the others once they stop emitting.
        if (e.burst)
        {
            cRenderNodePyro& again = addEffect(file.c_str(), kSpot);
            play(again, 4.0f);
            EXPECT_FALSE(again.isActive()) << e.name;
            mEffects.clear();
        }
    }
}

} // namespace
