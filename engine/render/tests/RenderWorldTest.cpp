/*
 * Checks the wrapper classes for models, lights, particle effects and their resources against the
 * running renderer. Each test builds its resources in memory or in the temporary data folder,
 * hangs nodes in the fixture's world, then reads the results back both through the wrappers and
 * through raw renderer calls on the node handles. Resources have to be loaded before a node is
 * made from them, because a node of an unloaded model gets no handle.
 */
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/render/cRenderWorld.h"
#include "engine/render/tests/RenderTestSupport.h"
#include "testing/FileText.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Tesk;

namespace
{

// Adds a render world to the root fixture. The world is a member initialiser, so it exists before
// SetUp makes the root.
class RenderWorldTest : public render_test::RenderRootTest
{
protected:
    void TearDown() override
    {
        // Let go while the root still exists: the base TearDown destroys the root and then purges
        // the resources nobody uses. Nodes and resources local to a test are already gone by now.
        mWorld = nullptr;
        RenderRootTest::TearDown();
    }

    static bool loadText(cRenderResource& res, const std::string& text)
    {
        // The size counts the terminating zero, so the parser receives a complete C string.
        return h3dLoadResource(res.getHandle(), text.c_str(), int(text.size() + 1));
    }

    // Four vertices, two triangles: a unit quad.
    static void buildQuad(cRenderResourceGeometry& geometry)
    {
        const float p[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        // Both triangles share the diagonal from vertex 0 to vertex 2.
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        geometry.build(4, 6, p, idx, nullptr, nullptr, nullptr);
    }

    cSmartPtr<cRenderWorld> mWorld = cSmartPtr<cRenderWorld>(new cRenderWorld());
};

TEST_F(RenderWorldTest, BuiltModelInstantiatesItsMeshes)
{
    cRenderResourceGeometry geometry("world_quad.geo", 0);
    buildQuad(geometry);
    ASSERT_TRUE(geometry.isLoaded());
    cRenderResourceModel model("world_quad.h3d", 0);
    // "front" draws all six indices over vertices 0 to 3; "back" draws the first three, which use
    // only vertices 0 to 2.
    const sMeshDesc meshes[] = {sMeshDesc("front", "", 0, 6, 0, 3, 0), sMeshDesc("back", "", 0, 3, 0, 2, 0)};
    // The model refers to its geometry by resource name, so this must match the name the quad was
    // declared under.
    model.build("world_quad.geo", meshes, 2);
    ASSERT_TRUE(model.isLoaded());

    cRenderNodeModel node(mWorld.get(), model);
    ASSERT_EQ(h3dGetNodeType(node.getNode()), H3DNodeTypes::Model);
    std::vector<H3DNodeId> found = cRenderNodeModel::collectMeshNodes(node.getNode(), false);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(cRenderNodeModel::getNodeName(found[0]), "front");
    EXPECT_EQ(cRenderNodeModel::getNodeName(found[1]), "back");
    // The name asked is the one the mesh was made with (the model's own part names), which a later
    // renaming of the node does not change.
    h3dSetNodeParamStr(found[0], 2, "renamed");
    EXPECT_STREQ(h3dGetNodeParamStr(found[0], 2), "renamed");
    EXPECT_EQ(cRenderNodeModel::getNodeName(found[0]), "front");

    // A mesh below the first mesh comes right after it, before the next sibling.
    const H3DNodeId child =
        h3dAddMeshNode(found[0], "child", cRenderNodeModel::getMeshMaterial(found[0]), 0, 0, 3, 0, 2);
    ASSERT_NE(child, 0);
    // True walks the whole subtree depth first, parents before their children.
    EXPECT_EQ(cRenderNodeModel::collectMeshNodes(node.getNode(), true),
              (std::vector<H3DNodeId>{found[0], child, found[1]}));
    // False stops at the model's direct children, so the nested mesh is left out.
    EXPECT_EQ(cRenderNodeModel::collectMeshNodes(node.getNode(), false), (std::vector<H3DNodeId>{found[0], found[1]}));

    // The local box ignores the node's own placement, also inside a moved parent.
    node.setTransform(10, 0, 0, 0, 0, 0, 2, 2, 2);
    float lo[3], hi[3];
    node.getLocalAABB(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
    // Still the quad's own extent along x, 0 to 1, despite the scale and the move.
    EXPECT_NEAR(lo[0], 0, 1e-4f);
    EXPECT_NEAR(hi[0], 1, 1e-4f);
    node.getWorldAABB(&lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]);
    // Scaled by 2, then moved by 10: 0 becomes 10 and 1 becomes 12.
    EXPECT_NEAR(lo[0], 10, 1e-4f);
    EXPECT_NEAR(hi[0], 12, 1e-4f);
    float childLo[3], childHi[3];
    const float* before = nullptr;
    cRenderNodeModel::getNodeTransformMatrices(child, &before, nullptr);
    ASSERT_NE(before, nullptr);
    float saved[16];
    // Copied because the pointer may lead to the node's live matrix; comparing through it later
    // would compare the memory with itself.
    std::memcpy(saved, before, sizeof saved);
    cRenderNodeModel::getNodeLocalAABB(child, &childLo[0], &childLo[1], &childLo[2], &childHi[0], &childHi[1],
                                       &childHi[2]);
    const float* after = nullptr;
    cRenderNodeModel::getNodeTransformMatrices(child, &after, nullptr);
    // Asking for the box must leave the mesh's transform bit for bit as it was.
    EXPECT_EQ(std::memcmp(saved, after, sizeof saved), 0);
}

TEST_F(RenderWorldTest, ModelsOfUnloadedResourcesHaveNoNode)
{
    cRenderResourceModel missing("nowhere.h3d", 0);
    cRenderNodeModel node(mWorld.get(), missing);
    EXPECT_EQ(node.getNode(), 0);
    // Without a node the setters must do nothing, and the getter below must leave its output at 5.
    node.setTransform(1, 2, 3, 0, 0, 0, 1, 1, 1);
    node.setTransformComponents(0, 0, 0, 0, 0, 0, 1, 1, 1, 1);
    float x = 5;
    node.getTransformComponents(&x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, 5);
    // The wrapper joins the world's list even though it has no renderer node.
    EXPECT_EQ(mWorld->getNodes().size(), 1u);
    render_test::drainRendererMessages();
}

TEST_F(RenderWorldTest, MaterialQueriesAndTheLightsAttenuation)
{
    cRenderResourceTexture texture("world_tex", 8, 4, 0);
    ASSERT_NE(texture.getHandle(), 0);
    EXPECT_EQ(texture.getWidth(0), 8);
    EXPECT_EQ(texture.getHeight(0), 4);
    auto* pixels = static_cast<uint8_t*>(texture.mapPixels(0));
    ASSERT_NE(pixels, nullptr);
    pixels[0] = 200;
    texture.unmapPixels();

    cRenderResourceMaterial material("world_light.material", 0);
    ASSERT_TRUE(
        loadText(material, "<Material><Uniform name=\"attenuation\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/></Material>"));
    // The material text declares no sampler, yet with true as the last argument the call succeeds
    // and the texture can be found afterwards.
    EXPECT_TRUE(material.setSampler("albedoMap", texture.getHandle(), 0, true));
    EXPECT_EQ(material.getSamplerTexture("albedoMap"), texture.getHandle());
    EXPECT_EQ(material.getSamplerTexture("albedomap"), 0) << "names compare byte for byte";
    float a = 7, b = 7;
    // A failed lookup leaves the outputs alone, so a keeps its 7.
    EXPECT_FALSE(material.getUniform("missing", &a, &b, nullptr, nullptr));
    EXPECT_EQ(a, 7);
    // With false, a uniform the material does not declare is refused.
    EXPECT_FALSE(material.setUniform("missing", false, 1, 2, 3, 4));

    cRenderNodeLight light(mWorld.get(), material.getHandle());
    EXPECT_EQ(h3dGetNodeParamF(light.getNode(), 501, 0), 10.0f);
    EXPECT_EQ(h3dGetNodeParamF(light.getNode(), 503, 0), 360.0f);
    light.setRadius(1, 10);
    float c = 7, d = 7;
    ASSERT_TRUE(material.getUniform("attenuation", &a, &b, &c, &d));
    // The factors make a * distance + b fall from 1 at the inner radius to 0 at the outer: -1/9 +
    // 10/9 = 1 at distance 1, and -10/9 + 10/9 = 0 at distance 10.
    EXPECT_FLOAT_EQ(a, -1.0f / 9.0f);
    EXPECT_FLOAT_EQ(b, 10.0f / 9.0f);
    // Both started at 7, so the zeros show that all four components were fetched.
    EXPECT_EQ(c, 0);
    EXPECT_EQ(d, 0);

    light.setShadowParams(3, true, 0.7f, 0.01f);
    EXPECT_EQ(h3dGetNodeParamI(light.getNode(), 506), 3);
    EXPECT_EQ(h3dGetNodeParamI(light.getNode(), 511), 1);
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(light.getNode(), 507, 0), 0.7f);
    light.setColor(0.5f, 0.25f, 1);
    EXPECT_EQ(h3dGetNodeParamF(light.getNode(), 504, 1), 0.25f);

    // Without a material nothing is asked of one.
    cRenderNodeLight plain(mWorld.get(), 0);
    plain.setRadius(2, 4);
    EXPECT_EQ(h3dGetNodeParamF(plain.getNode(), 501, 0), 4.0f);
}

TEST_F(RenderWorldTest, ParticleNodesTakeTheirVectorsComponentByComponent)
{
    // The wheel smoke the build bakes, under another name.
    const std::string smoke = testing_support::readFileText(std::string(PEXARO_DATA_DIR) + "/particles/smoke.pyro");
    mData.write("world_fire.pyro", std::vector<uint8_t>(smoke.begin(), smoke.end()));
    cRenderResourcePyro effect("world_fire.pyro", 0);
    cRenderResourceMaterial material("world_particle.material", 0);
    ASSERT_TRUE(loadText(material, "<Material/>"));
    effect.loadFromFile();
    ASSERT_TRUE(effect.isLoaded());
    cRenderNodePyro fire(mWorld.get(), effect.getHandle(), "", material.getHandle());
    ASSERT_NE(fire.getNode(), 0);
    // Three different values in each vector, so a swapped or repeated component would show in the
    // loop below.
    fire.setEmitterDirection(0.1f, 0.2f, 0.3f);
    fire.setAirVector(1, 2, 3);
    fire.setEmitterFactor(50);
    for (int i = 0; i < 3; ++i)
    {
        // Compared with float tolerance, since 0.1f * 3 need not equal 0.3f exactly.
        EXPECT_FLOAT_EQ(h3dGetNodeParamF(fire.getNode(), 11006, i), 0.1f * float(i + 1));
        EXPECT_FLOAT_EQ(h3dGetNodeParamF(fire.getNode(), 11007, i), float(i + 1));
    }
    EXPECT_FLOAT_EQ(h3dGetNodeParamF(fire.getNode(), 11005, 0), 50.0f);

    // Active while it has particles; smoke's particles die, so it is not endless.
    fire.setEmitting(false);
    EXPECT_EQ(h3dGetNodeParamI(fire.getNode(), 11001), 0);
    // Emission is off before the first step, so half a second passes without a particle being
    // born.
    fire.advance(0.5f);
    EXPECT_FALSE(fire.isActive());
    EXPECT_FALSE(fire.hasParticles());
    fire.setEmitting(true);
    // The same half second in ten steps, now with emission on.
    for (int i = 0; i < 10; ++i)
        fire.advance(0.05f);
    EXPECT_TRUE(fire.hasParticles());
    EXPECT_TRUE(fire.isActive());
    EXPECT_FALSE(fire.isEndless());
    EXPECT_STREQ(h3dGetNodeParamStr(fire.getNode(), 2), "Translucent.particles")
        << "in the class the pipelines draw after the opaque geometry";
}

} // namespace
