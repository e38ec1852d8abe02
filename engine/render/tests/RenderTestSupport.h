#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderRoot.h"
#include "engine/render/cRenderWorld.h"
#include "testing/FileText.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace render_test
{

// A resource that keeps the bytes it was loaded from, to see what the render root hands over.
class RecordingResource : public Horde3D::Resource
{
public:
    using Resource::Resource;

    bool load(const char* data, int size) override
    {
        if (!Resource::load(data, size))
            return false;
        content.assign(data, size_t(size));
        ++loads;
        return true;
    }
    void release() override { content.clear(); }
    Horde3D::Resource* clone() override
    {
        auto* copy = new RecordingResource(_type, "", _flags);
        copy->content = content;
        return copy;
    }

    std::string content;
    int loads = 0;
};

// While it lives, new resources of the given types are RecordingResources; the types' own
// factories come back (and the recordings are purged) when it goes.
class RecordingTypes
{
public:
    explicit RecordingTypes(std::initializer_list<int> types)
    {
        static std::map<int, Horde3D::ResTypeFactoryFunc> factories = {
            {H3DResTypes::Model, &make<H3DResTypes::Model>},
            {H3DResTypes::Material, &make<H3DResTypes::Material>},
            {H3DResTypes::Texture, &make<H3DResTypes::Texture>},
            {H3DResTypes::Pipeline, &make<H3DResTypes::Pipeline>},
        };
        Horde3D::ResourceRegistry& registry = Horde3D::Modules::resources();
        for (int type : types)
        {
            if (registry.findTypeEntry(type) == nullptr)
                registry.registerType(type, "Recording", nullptr, nullptr, nullptr);
            Horde3D::ResourceTypeEntry* entry = registry.findTypeEntry(type);
            mSaved.emplace_back(type, entry->factoryFunc);
            entry->factoryFunc = factories.at(type);
        }
    }
    ~RecordingTypes()
    {
        h3dPurgeUnusedResources(0);
        for (const auto& [type, factory] : mSaved)
            Horde3D::Modules::resources().findTypeEntry(type)->factoryFunc = factory;
    }
    RecordingTypes(const RecordingTypes&) = delete;
    RecordingTypes& operator=(const RecordingTypes&) = delete;

private:
    template <int kType> static Horde3D::Resource* make(const std::string& name, int flags)
    {
        return new RecordingResource(kType, name, flags);
    }

    std::vector<std::pair<int, Horde3D::ResTypeFactoryFunc>> mSaved;
};

inline RecordingResource* recorded(H3DRes res)
{
    return dynamic_cast<RecordingResource*>(Horde3D::Modules::resources().resolveResHandle(res));
}

// A picture read back from a render target, with pixel lookups in screen coordinates.
struct sImage
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // RGBA rows from the bottom

    std::array<int, 3> at(float sx, float sy) const
    {
        const int x = std::min(width - 1, std::max(0, int(sx * float(width))));
        const int y = std::min(height - 1, std::max(0, int(sy * float(height))));
        const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    int brightness(float sx, float sy) const
    {
        const std::array<int, 3> c = at(sx, sy);
        return c[0] + c[1] + c[2];
    }
    // Top row first, as image files store it; written next to the test program.
    void save(const std::string& name) const
    {
        std::vector<uint8_t> flipped(pixels.size());
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::copy_n(&pixels[size_t(y) * row], row, &flipped[size_t(height - 1 - y) * row]);
        stbi_write_png(name.c_str(), width, height, 4, flipped.data(), int(row));
    }
};

inline void drainRendererMessages()
{
    while (h3dPopMessage(nullptr, nullptr)[0] != '\0')
    {}
}

// What the camera sees at that screen size, drawn into a fresh render target with a depth buffer
// after the root has loaded whatever was declared; written as a PNG when named.
inline sImage shootCamera(Tesk::cRenderRoot& root, Tesk::cRenderNodeCamera& camera, int width, int height,
                          const std::string& pngName)
{
    root.setScreenSize(width, height);
    root.update();
    static int counter = 0;
    const std::string name = "shot_target_" + std::to_string(++counter);
    Tesk::cRenderResourceTexture target(name.c_str(), width, height, 0x20 | 0x200);
    camera.setOutputTexture(&target);
    camera.render();
    root.flushEngineMessages();
    sImage shot;
    shot.pixels.resize(size_t(width) * size_t(height) * 4);
    int components = 0;
    EXPECT_TRUE(
        target.readRenderTarget(shot.width, shot.height, components, shot.pixels.data(), int(shot.pixels.size())));
    if (!pngName.empty())
        shot.save(pngName);
    camera.setOutputTexture(nullptr);
    return shot;
}

// The game's shadowed, colour-graded pipeline from the data folder, clearing to a sky colour
// instead of black (for pictures of the game's art), declared under the name given and loaded.
inline std::unique_ptr<Tesk::cRenderResourcePipeline> loadSkyPipeline(const char* name, const std::string& dataDir)
{
    auto pipeline = std::make_unique<Tesk::cRenderResourcePipeline>(name, 0);
    if (!pipeline->isLoaded())
    {
        std::string text = testing_support::readFileText(dataDir + "/engine/horde3d/pipelines/" +
                                                         Tesk::kGraphicsLevels[2].pipelineName);
        const std::string black = "col_R=\"0.0\" col_G=\"0.0\" col_B=\"0.0\"";
        const size_t at = text.find(black);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, black.size(), "col_R=\"0.55\" col_G=\"0.72\" col_B=\"0.9\"");
        h3dLoadResource(pipeline->getHandle(), text.c_str(), int(text.size() + 1));
    }
    return pipeline;
}

// Where the camera shows a world point, in screen coordinates (0 at the left and bottom); the
// point must lie in front of the camera.
inline std::array<float, 2> screenPoint(const Tesk::cRenderNodeCamera& camera, const Tesk::float3& p)
{
    float sx = 0, sy = 0;
    EXPECT_TRUE(camera.worldToScreen(p, sx, sy));
    return {sx, sy};
}

// A warm sun with one shadow map, shining along the unit direction onto the target. As a level's
// environment does, it also writes its direction and colour into the material every pipeline links
// to its geometry stage, through which the game's shaders light what they draw (without shadow
// maps they have no light pass of their own).
inline std::unique_ptr<Tesk::cRenderNodeLight> makeSun(Tesk::cRenderWorld* world, const Tesk::float3& target,
                                                       const Tesk::float3& direction)
{
    const float color[3] = {1.0f, 0.97f, 0.9f};
    auto light = std::make_unique<Tesk::cRenderNodeLight>(world, 0);
    light->setFov(0);
    light->setRadius(1, 300);
    light->setColor(color[0], color[1], color[2]);
    light->setShadowParams(1, false, 60.0f, 0.001f);
    light->setTransformMatrix(Tesk::makeLookAtMatrix(target - direction * 40.0f, target, Tesk::float3{0, 0, 1}).m);
    Tesk::cRenderResourceMaterial global("renderWorldGlobal.material", 0);
    global.loadFromFile();
    global.setUniform("sunDirection", false, direction.x, direction.y, direction.z, 0.0f);
    global.setUniform("sunColor", false, color[0], color[1], color[2], 0.0f);
    return light;
}

// The render root on the shared offscreen GL context, with a file manager over a fresh data
// folder, or over a given one (the build's or the sources') with the engine's own resource
// folders. Resources made by a test are purged when it ends.
class RenderRootTest : public ::testing::Test
{
protected:
    RenderRootTest() = default;
    explicit RenderRootTest(std::string dataFolder) : mDataFolder(std::move(dataFolder)) {}

    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        Tesk::cTaskManager::registerMainThread();
        mFiles =
            std::make_unique<Tesk::cFileManager>(mDataFolder.empty() ? mData.path() : mDataFolder, 0u, mData / "user");
        mRoot = std::make_unique<Tesk::cRenderRoot>();
        if (!mDataFolder.empty())
            mRoot->addEngineResourceFolders();
        drainRendererMessages();
    }
    void TearDown() override
    {
        mRoot.reset();
        mFiles.reset();
        h3dPurgeUnusedResources(0);
        drainRendererMessages();
    }

    void writeFile(const std::string& name, const std::string& text)
    {
        mData.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::string mDataFolder;
    testing_support::TempDir mData;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<Tesk::cRenderRoot> mRoot;
};

// The shader preamble of the game's shadowed, colour-graded look (its highest graphics level).
inline const char* const kShadowDefines = Tesk::kGraphicsLevels[2].shaderDefines;

// Models drawn by their own materials from a data folder (the build's, for pictures of the game's
// art) on the shared offscreen GL context: the render root over that folder and the engine's own
// resource folders, a render world, a camera and a sun for the shots, which are read back and
// written as PNGs. Nodes and models a test makes are kept until it ends, then purged.
class DataSceneTest : public RenderRootTest
{
protected:
    explicit DataSceneTest(std::string dataFolder) : RenderRootTest(std::move(dataFolder)) {}

    // A test's own nodes and resources go first, in its TearDown, before this one.
    void TearDown() override
    {
        mNodes.clear();
        mLight.reset();
        mCamera.reset();
        mWorld = nullptr;
        mModels.clear();
        mPipeline.reset();
        mRoot->setShaderPreambles("", "", "");
        RenderRootTest::TearDown();
    }

    // A node of the model (kept until the test ends) at the place, turned by ry radians about +y.
    Tesk::cRenderNodeModel* place(const Tesk::cRenderResourceModel& model, const Tesk::float3& at, float ry = 0.0f,
                                  float scale = 1.0f, Tesk::cRenderWorld* world = nullptr)
    {
        mModels.push_back(std::make_unique<Tesk::cRenderResourceModel>(model));
        mNodes.push_back(std::make_unique<Tesk::cRenderNodeModel>(world ? world : mWorld.get(), model));
        mNodes.back()->setTransform(at.x, at.y, at.z, 0, ry, 0, scale, scale, scale);
        return mNodes.back().get();
    }
    // The same for a model file of the data folder, loaded at once.
    Tesk::cRenderNodeModel* placeFile(const std::string& name, const Tesk::float3& at, float ry = 0.0f,
                                      float scale = 1.0f)
    {
        Tesk::cRenderResourceModel model(name.c_str(), 0);
        model.loadNow();
        EXPECT_TRUE(model.isLoaded()) << name;
        return place(model, at, ry, scale);
    }

    // The pipeline of the next shots: the game's shadowed, graded one over a sky colour (for the
    // pictures), or the plain forward one whose pixels are the shaders' sums.
    void usePipeline(bool shadows)
    {
        mRoot->setShaderPreambles(shadows ? kShadowDefines : "", shadows ? kShadowDefines : "", "");
        if (shadows)
            mPipeline = loadSkyPipeline("test_sky.pipeline", mDataFolder);
        else
        {
            mPipeline = std::make_unique<Tesk::cRenderResourcePipeline>(Tesk::kGraphicsLevels[0].pipelineName, 0);
            mPipeline->loadFromFile();
        }
        mRoot->update();
    }
    // A camera of the pipeline in the world (the test's own by default) looking from eye at target,
    // with the viewport's aspect; and a sun shining along the direction onto the target.
    void setCamera(const Tesk::float3& eye, const Tesk::float3& target, float fov, Tesk::cRenderWorld* world = nullptr)
    {
        mCamera = std::make_unique<Tesk::cRenderNodeCamera>(world ? world : mWorld.get(), mPipeline->getHandle(),
                                                            Tesk::cRenderNodeCamera::kRelativeViewport |
                                                                Tesk::cRenderNodeCamera::kAspectFromViewport |
                                                                Tesk::cRenderNodeCamera::kResizePipeline);
        mCamera->setProjection(fov, 1.5f, 0.2f, 200.0f, 0, 0);
        mCamera->setTransformMatrix(Tesk::makeLookAtMatrix(eye, target, Tesk::float3{0, 1, 0}).m);
    }
    void setSun(const Tesk::float3& target, const Tesk::float3& direction, Tesk::cRenderWorld* world = nullptr)
    {
        mLight = makeSun(world ? world : mWorld.get(), target, direction * (1.0f / Tesk::length(direction)));
    }

    sImage shoot(const std::string& pngName, int width, int height)
    {
        return shootCamera(*mRoot, *mCamera, width, height, pngName);
    }
    std::array<float, 2> screen(const Tesk::float3& p) const { return screenPoint(*mCamera, p); }

    Tesk::cSmartPtr<Tesk::cRenderWorld> mWorld = Tesk::cSmartPtr<Tesk::cRenderWorld>(new Tesk::cRenderWorld());
    std::unique_ptr<Tesk::cRenderResourcePipeline> mPipeline;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
    std::unique_ptr<Tesk::cRenderNodeLight> mLight;
    std::vector<std::unique_ptr<Tesk::cRenderResourceModel>> mModels;
    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> mNodes;
};

} // namespace render_test
