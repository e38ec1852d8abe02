/*
 * Feeds model text, in XML or in a brace-style form, to model resources and checks the node
 * template tree that comes out. The fixture helper declares a resource, loads the text and returns
 * the object behind the handle, so a test can compare that object with what the h3d calls report
 * for the same handle. The cases cover attribute defaults, elements that are dropped, the root
 * left in place when the text cannot be used, and materials embedded in the model text.
 */
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/scene/ModelResource.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/tests/EngineFixture.h"

#include <cfloat>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

class ModelResourceTest : public EngineTest
{
protected:
    // The result of h3dLoadResource is not checked, so text that cannot be parsed still gives back
    // a resource to inspect; callers judge the outcome from the root node.
    ModelResource& load(const std::string& text, const char* name)
    {
        H3DRes res = h3dDeclareResource(H3DResTypes::Model, name, 0);
        mResources.push_back(res);
        h3dLoadResource(res, text.data(), int(text.size()));
        return *static_cast<ModelResource*>(Modules::resources().resolveResHandle(res));
    }

    // An index past the end makes at() throw, which ends the test with a failure. The cast is
    // unchecked, so child i must be a mesh.
    static const MeshNodeTpl& mesh(const ModelNodeBaseTpl& tpl, size_t i)
    {
        return static_cast<const MeshNodeTpl&>(*tpl.children.at(i));
    }
};

} // namespace

TEST_F(ModelResourceTest, XmlModelBuildsItsTemplateTree)
{
    ModelResource& model = load(R"(<Model name="car" geometry="models/car.geo" softwareSkinning="TRUE" lodDist1="20"
        tx="1" ry="90" sz="2">
      <Mesh name="body" material="car.material" batchStart="0" batchCount="36" vertRStart="0" vertREnd="23"/>
      <Mesh name="line" material="car.material" batchStart="36" batchCount="2" vertRStart="24" vertREnd="25"
            primType="2" lodLevel="1">
        <Joint name="hinge" jointIndex="3"/>
      </Mesh>
      <Mesh name="strip" material="car.material" batchStart="0" batchCount="4" vertRStart="0" vertREnd="3" primType="1"/>
      <Mesh name="broken" material="car.material"><Joint name="lost" jointIndex="0"/></Mesh>
      <Wheel name="unknown"/>
    </Model>)",
                                "models/car.h3d");
    const ModelNodeBaseTpl& root = model.getRootNode();
    // This has to stop the test on a mismatch, because the cast below is valid only for a model
    // template.
    ASSERT_EQ(root.type, H3DNodeTypes::Model);
    const ModelNodeTpl& tpl = static_cast<const ModelNodeTpl&>(root);
    EXPECT_EQ(tpl.name, "car");
    EXPECT_TRUE(tpl.softwareSkinning);
    EXPECT_EQ(tpl.lodDist[0], 20.0f);
    // lodDist1 in the text fills index 0; the next distance is absent and stays at the largest
    // float.
    EXPECT_EQ(tpl.lodDist[1], FLT_MAX);
    EXPECT_EQ(tpl.trans.x, 1.0f);
    EXPECT_EQ(tpl.rot.y, 90.0f);
    EXPECT_EQ(tpl.scale.z, 2.0f);
    // Only sz is given, so the other scale axes must default to 1, not 0.
    EXPECT_EQ(tpl.scale.x, 1.0f);
    ASSERT_NE(tpl.geoRes.get(), nullptr);
    EXPECT_EQ(tpl.geoRes->getName(), "models/car.geo");
    EXPECT_EQ(h3dGetResParamI(model.getHandle(), 100, 0, 101), tpl.geoRes->getHandle());

    // The broken mesh (no range) and the unknown element yield nothing, their children neither.
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(mesh(root, 0).name, "body");
    // The template holds a translated number: an absent primType gives 4, while 2 in the text
    // becomes 1 (line) and 1 becomes 5 (strip).
    EXPECT_EQ(mesh(root, 0).primType, 4);
    EXPECT_EQ(mesh(root, 0).batchCount, 36);
    EXPECT_EQ(mesh(root, 1).primType, 1);
    EXPECT_EQ(mesh(root, 1).lodLevel, 1);
    EXPECT_EQ(mesh(root, 2).primType, 5);
    ASSERT_EQ(mesh(root, 1).children.size(), 1u);
    EXPECT_EQ(static_cast<const JointNodeTpl&>(*mesh(root, 1).children[0]).jointIndex, 3);
    // Equal pointers show that two meshes naming the same material share one resource.
    EXPECT_EQ(mesh(root, 0).matRes.get(), mesh(root, 2).matRes.get());
    EXPECT_EQ(mesh(root, 0).matRes->getType(), H3DResTypes::Material);
}

TEST_F(ModelResourceTest, SwitchesAndFailuresKeepTheDefaultRoot)
{
    struct Case
    {
        const char* text;
        bool skinning;
    };
    // "1" switches skinning on, as "TRUE" does in the test above, while an unlisted word such as
    // "yes" counts as off and does not reject the model.
    const Case cases[] = {{R"(<Model geometry="g" softwareSkinning="1"/>)", true},
                          {R"(<Model geometry="g" softwareSkinning="yes"/>)", false}};
    int n = 0;
    for (const Case& c : cases)
    {
        // The counter runs on through both loops, giving switch0, switch1, broken2, broken3 and
        // broken4, so each load gets its own resource name.
        ModelResource& model = load(c.text, ("switch" + std::to_string(n++)).c_str());
        ASSERT_EQ(model.getRootNode().type, 1);
        EXPECT_EQ(static_cast<const ModelNodeTpl&>(model.getRootNode()).softwareSkinning, c.skinning) << c.text;
    }

    // Two texts are cut off, one in each syntax; the third is well-formed XML but has no geometry,
    // which is enough to reject the model.
    for (const char* broken : {"<Model geometry=", "Model car { geometry = ", "<Model name='no geometry'/>"})
    {
        ModelResource& model = load(broken, ("broken" + std::to_string(n++)).c_str());
        // isLoaded() holds even for rejected text, so it cannot serve as a success check. The sign
        // of failure is a root of type 0 that carries the resource's own name.
        EXPECT_TRUE(model.isLoaded());
        EXPECT_EQ(model.getRootNode().type, 0) << broken;
        EXPECT_EQ(model.getRootNode().name, model.getName());
        EXPECT_EQ(h3dGetResParamI(model.getHandle(), 100, 0, 101), int(0x80000000u));
    }
    popMessages();
}

TEST_F(ModelResourceTest, JsonModelWithEmbeddedMaterials)
{
    // The word after the element type is the node's name, so "car" wins over the name attribute
    // inside the braces. The big mesh asks for 16777217, which is 2^24 + 1 and does not fit a
    // float's 24-bit mantissa, so it is read as 16777216.
    ModelResource& model = load(R"(
        Model car {
            geometry = "models/a.geo"
            ty = 2
            name = "ignored"
            Mesh body { material = "#m1" batchStart = 0 batchCount = 36 vertRStart = 0 vertREnd = 23 sx = 3 }
            Mesh big { material = "#m1" batchStart = 0 batchCount = 16777217 vertRStart = 0 vertREnd = 1 }
            Joint { jointIndex = 1 }
        }
        Materials { Material m1 { Shader = "shaders/model.shader" Sampler albedoMap { } float4 tint = [1 2 3 4] } })",
                                "models/a.h3d");
    const ModelNodeBaseTpl& root = model.getRootNode();
    ASSERT_EQ(root.type, H3DNodeTypes::Model);
    EXPECT_EQ(root.name, "car");
    EXPECT_EQ(root.trans.y, 2.0f);
    ASSERT_EQ(root.children.size(), 2u); // the joint has no id, so no name: no template
    EXPECT_EQ(mesh(root, 0).batchCount, 36);
    EXPECT_EQ(mesh(root, 0).scale.x, 3.0f);
    // Numbers pass through single precision.
    EXPECT_EQ(mesh(root, 1).batchCount, 16777216);
    ASSERT_NE(mesh(root, 0).matRes.get(), nullptr);
    // A "#m1" reference resolves to a resource named after the model plus that suffix, which keeps
    // equal ids in different models apart.
    EXPECT_EQ(mesh(root, 0).matRes->getName(), "models/a.h3d#m1");
    EXPECT_EQ(h3dFindResourceByName(H3DResTypes::Material, "models/a.h3d#m1"), mesh(root, 0).matRes->getHandle());
    // The shared material carries the embedded entry's content.
    auto& material = static_cast<MaterialResource&>(*mesh(root, 0).matRes);
    EXPECT_TRUE(material.isLoaded());
    ASSERT_NE(material.getShader(), nullptr);
    EXPECT_EQ(material.getShader()->getName(), "shaders/model.shader");
    ASSERT_EQ(material.getSamplers().size(), 1u);
    EXPECT_EQ(material.getSamplers()[0].name, "albedoMap");
    ASSERT_EQ(material.getUniforms().size(), 1u);
    EXPECT_EQ(material.getUniforms()[0].values[3], 4.0f);

    // With the Materials block in front, the same kind of content gives the type 0 root, so the
    // Model element has to come first.
    ModelResource& materialsFirst = load("Materials { Material m1 { } } Model car { geometry = \"g\" }", "b.h3d");
    EXPECT_EQ(materialsFirst.getRootNode().type, 0);
}
