#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cTaskManager.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/render/cRenderRoot.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>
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

inline void drainRendererMessages()
{
    while (h3dPopMessage(nullptr, nullptr)[0] != '\0')
    {}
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
