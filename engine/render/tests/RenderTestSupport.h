#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/Resource.h"
#include "engine/horde3d/ResourceRegistry.h"
#include "engine/render/cRenderRoot.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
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

inline void registerRecording(int type)
{
    // A factory per type id: the registry stores plain functions, so each id gets its own.
    static std::map<int, Horde3D::ResTypeFactoryFunc> factories = {
        {H3DResTypes::Model, [](const std::string& n, int f) -> Horde3D::Resource* {
             return new RecordingResource(H3DResTypes::Model, n, f);
         }},
        {H3DResTypes::Material, [](const std::string& n, int f) -> Horde3D::Resource* {
             return new RecordingResource(H3DResTypes::Material, n, f);
         }},
        {H3DResTypes::Texture, [](const std::string& n, int f) -> Horde3D::Resource* {
             return new RecordingResource(H3DResTypes::Texture, n, f);
         }},
        {H3DResTypes::Pipeline, [](const std::string& n, int f) -> Horde3D::Resource* {
             return new RecordingResource(H3DResTypes::Pipeline, n, f);
         }},
    };
    Horde3D::Modules::resources().registerType(type, "Recording", nullptr, nullptr, factories.at(type));
}

inline RecordingResource* recorded(H3DRes res)
{
    return dynamic_cast<RecordingResource*>(Horde3D::Modules::resources().resolveResHandle(res));
}

inline void drainRendererMessages()
{
    while (h3dPopMessage(nullptr, nullptr)[0] != '\0')
    {
    }
}

// The render root on the shared offscreen GL context, with a file manager over a fresh data
// folder. Resources made by a test are purged when it ends.
class RenderRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        Tesk::cTaskManager::registerMainThread();
        mFiles = std::make_unique<Tesk::cFileManager>(mData.path(), 0u, mData / "user");
        mRoot = std::make_unique<Tesk::cRenderRoot>();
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

    testing_support::TempDir mData;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<Tesk::cRenderRoot> mRoot;
};

} // namespace render_test
