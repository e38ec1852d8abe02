#pragma once

#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/horde3d/tests/TestHelpers.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace horde3d_test
{

// A root-level node that is drawn: it joins the culling index and its world box is a cube of
// side `size` around its position. Stands in for the node kinds that draw.
class BoxNode : public Horde3D::SceneNode
{
public:
    static constexpr int Type = 150;

    explicit BoxNode(float size = 1.0f, int type = Type) : SceneNode(type), mSize(size) {}

    void onAttach(Horde3D::SceneNode*) override { mSlot = Horde3D::Modules::cullingIndex().addNode(this); }
    void onDetach() override { Horde3D::Modules::cullingIndex().removeNode(mSlot); }
    void onPostUpdate() override
    {
        float h = mSize * 0.5f;
        mBox.min = Horde3D::Vec3(-h, -h, -h);
        mBox.max = Horde3D::Vec3(h, h, h);
        mBox.transform(_absTrans);
        Horde3D::Modules::cullingIndex().updateNode(mSlot, mBox);
    }
    Horde3D::BoundingBox getAABB() override { return mBox; }
    uint32_t getMaterialSortKey() override { return materialKey; }

    uint32_t materialKey = 0;

private:
    float mSize;
    int mSlot = 0;
    Horde3D::BoundingBox mBox;
};

// Pipelines, lights and models refer to materials and geometry; where the engine has no such
// kind of its own yet, a resource that answers nothing stands in for it.
template <int TYPE> class StandInResource : public Horde3D::Resource
{
public:
    StandInResource(const std::string& name, int flags) : Resource(TYPE, name, flags) {}
    static Horde3D::Resource* factoryFunc(const std::string& name, int flags)
    {
        return new StandInResource(name, flags);
    }
};

template <int TYPE> void registerStandIn(const char* typeName)
{
    Horde3D::ResourceRegistry& registry = Horde3D::Modules::resources();
    if (registry.declareResource(TYPE, "", 0, false) == 0)
        registry.registerType(TYPE, typeName, nullptr, nullptr, &StandInResource<TYPE>::factoryFunc);
    registry.releaseUnusedResources(TYPE);
}

inline void registerStandInMaterial()
{
    registerStandIn<H3DResTypes::Material>("Material");
    registerStandIn<H3DResTypes::Geometry>("Geometry");
}

// The engine started once on the shared offscreen context; every test leaves an empty scene and
// an empty message queue behind.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(h3dInit());
        registerStandInMaterial();
        popMessages();
    }
    void TearDown() override
    {
        Horde3D::SceneGraph& graph = Horde3D::Modules::sceneGraph();
        while (!graph.getRootNodes().empty())
            graph.removeNode(graph.getRootNodes().back());
        for (H3DRes res : mResources)
            h3dRemoveResource(res);
        h3dPurgeUnusedResources(0);
        popMessages();
    }

    // A camera at the origin looking down -z (90 degrees, near 1, far 100) over the whole
    // 64 x 64 frame buffer.
    int addCamera(H3DRes pipe)
    {
        int cam = h3dAddCameraNode(H3DRootNode, "", pipe);
        const int params[6] = {602, 603, 604, 605, 606, 607};
        const float values[6] = {-1, 1, -1, 1, 1, 100};
        for (int i = 0; i < 6; ++i)
            h3dSetNodeParamF(cam, params[i], 0, values[i]);
        h3dSetNodeParamI(cam, 610, testing_support::GlContext::kWidth);
        h3dSetNodeParamI(cam, 611, testing_support::GlContext::kHeight);
        return cam;
    }

    int addBox(float x, float y, float z, float size = 1.0f, int type = BoxNode::Type)
    {
        int handle = Horde3D::Modules::sceneGraph().addNode(new BoxNode(size, type), nullptr);
        h3dSetNodeTransform(handle, x, y, z, 0, 0, 0, 1, 1, 1);
        return handle;
    }

    // A pipeline resource loaded from text; it is removed when the test ends.
    H3DRes loadPipeline(const std::string& xml, const char* name = "")
    {
        static int counter = 0;
        std::string resName = name[0] ? name : "test" + std::to_string(++counter) + ".pipeline";
        H3DRes res = h3dDeclareResource(H3DResTypes::Pipeline, resName.c_str(), 0);
        mResources.push_back(res);
        h3dLoadResource(res, xml.data(), int(xml.size()));
        return res;
    }

    std::vector<H3DRes> mResources;
};

} // namespace horde3d_test
