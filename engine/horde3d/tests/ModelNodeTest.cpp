#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/scene/ModelNode.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/formats/AnimationFile.h"
#include "engine/horde3d/formats/GeometryFile.h"
#include "engine/horde3d/tests/EngineFixture.h"
#include "engine/horde3d/tests/GlRecorder.h"
#include "testing/FileText.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

const int Size = testing_support::GlContext::kWidth;

// Models of a 2 x 2 quad facing +z on one joint, drawn with the engine's model shader in a
// plain colour, seen by a camera at the origin looking down -z (90 degrees, near 1, far 100)
// over the whole 64 x 64 frame buffer.
class ModelNodeTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        loadModelShader("shaders/model.shader");
        mGeometry = declare(H3DResTypes::Geometry, "quad.geo");
        if (!h3dIsResLoaded(mGeometry))
            loadQuad(mGeometry, 0);
        material("red.material", "");
        material("skinned.material", "<ShaderFlag name=\"_F01_Skinning\"/>");
        mModel = loadModel("quad.h3d", "red.material");
        popMessages();
    }

    // The engine's model shader under the given name; materials that load build its programs.
    void loadModelShader(const char* name)
    {
        const std::string folder = std::string(PEXARO_SOURCE_DIR) + "/data/engine/horde3d/shaders/";
        H3DRes shader = declare(H3DResTypes::Shader, name);
        if (!h3dIsResLoaded(shader))
        {
            std::string text = testing_support::readFileText(folder + "model.shader");
            h3dLoadResource(shader, text.data(), int(text.size()));
        }
        // The included code, as the render root would load it from the queue.
        for (int i = 0; H3DRes res = h3dNextUnloadedResource(i);)
        {
            if (h3dGetResType(res) != H3DResTypes::Code)
            {
                ++i;
                continue;
            }
            std::string text = testing_support::readFileText(folder + h3dGetResName(res));
            h3dLoadResource(res, text.data(), int(text.size()));
        }
    }

    H3DRes declare(int type, const char* name)
    {
        H3DRes res = h3dDeclareResource(type, name, 0);
        mResources.push_back(res);
        return res;
    }

    // With a morph target, every model on the geometry deforms its own copy.
    void loadQuad(H3DRes res, float y, bool withMorphTarget = false)
    {
        GeometrySource src;
        src.positions = {{-1, y - 1, 0}, {1, y - 1, 0}, {1, y + 1, 0}, {-1, y + 1, 0}};
        src.normals.assign(4, {0, 0, 1});
        src.tangents.assign(4, {1, 0, 0, 1});
        src.texCoords1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        src.jointIndices.assign(4, {0, 0, 0, 0});
        src.weights.assign(4, {255, 0, 0, 0});
        src.indices = {0, 1, 2, 2, 3, 0};
        src.joints.push_back(Mat4());
        if (withMorphTarget)
            src.morphTargets.push_back({"smile", {2, 3}, {{0, 0.5f, 0}, {0, 0.5f, 0}}, {}, {}});
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(writeGeometryFile(src, bytes, error)) << error;
        ASSERT_TRUE(h3dLoadResource(res, reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
    }

    void material(const char* name, const std::string& extra, std::array<float, 4> colour = {1, 0, 0, 1})
    {
        H3DRes res = declare(H3DResTypes::Material, name);
        if (h3dIsResLoaded(res))
            return;
        std::string text = "<Material><Shader source=\"shaders/model.shader\"/>" + extra +
                           "<Uniform name=\"matDiffuseCol\" a=\"" + std::to_string(colour[0]) + "\" b=\"" +
                           std::to_string(colour[1]) + "\" c=\"" + std::to_string(colour[2]) + "\" d=\"" +
                           std::to_string(colour[3]) +
                           "\"/>"
                           "<Uniform name=\"ambientCol\" a=\"1\" b=\"1\" c=\"1\" d=\"1\"/></Material>";
        h3dLoadResource(res, text.data(), int(text.size()));
    }

    H3DRes loadModel(const char* name, const char* materialName, const char* geometryName = "quad.geo")
    {
        H3DRes res = declare(H3DResTypes::Model, name);
        std::string text = std::string("<Model name=\"quad\" geometry=\"") + geometryName + "\">" +
                           "<Joint name=\"bone\" jointIndex=\"0\"/>"
                           "<Mesh name=\"face\" material=\"" +
                           materialName +
                           "\" batchStart=\"0\" batchCount=\"6\" vertRStart=\"0\" vertREnd=\"3\"/></Model>";
        h3dLoadResource(res, text.data(), int(text.size()));
        return res;
    }

    int addCamera(const std::string& order = "")
    {
        H3DRes pipe = loadPipeline(R"(<Pipeline><CommandQueue><Stage id="Main">
            <ClearTarget depthBuf="true" colBuf0="true" col_A="1"/>
            <DrawGeometry context="AMBIENT" class="~Translucent" order=")" +
                                   order + R"("/>
          </Stage></CommandQueue></Pipeline>)");
        return EngineTest::addCamera(pipe);
    }

    std::vector<uint8_t> renderFrame(int cam)
    {
        h3dRender(cam);
        GpuDevice& device = Modules::device();
        device.setViewport(0, 0, Size, Size);
        std::vector<uint8_t> frame(Size * Size * 4);
        int w = 0, h = 0;
        EXPECT_TRUE(device.getRenderBufferData(0, 0, &w, &h, nullptr, frame.data(), int(frame.size())));
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testing_support::writePng(std::string(info->test_suite_name()) + "." + info->name() + ".png", w, h, frame);
        return frame;
    }

    // Whether the pixel's red, green and blue are each full (1) or off (0).
    static bool hasColour(const std::vector<uint8_t>& frame, int x, int y, std::array<int, 3> rgb)
    {
        const uint8_t* p = &frame[size_t((y * Size + x) * 4)];
        for (int i = 0; i < 3; ++i)
            if (rgb[size_t(i)] ? p[i] <= 250 : p[i] >= 5)
                return false;
        return true;
    }
    static bool isRed(const std::vector<uint8_t>& frame, int x, int y) { return hasColour(frame, x, y, {1, 0, 0}); }
    static bool isBlack(const std::vector<uint8_t>& frame, int x, int y) { return hasColour(frame, x, y, {0, 0, 0}); }

    SceneNode* node(int handle) { return Modules::sceneGraph().resolveNodeHandle(handle); }

    H3DRes mGeometry = 0;
    H3DRes mModel = 0;
};

} // namespace

TEST_F(ModelNodeTest, ModelInstantiatesItsTreeAndRemovesItWhole)
{
    // Freed handles are reused last freed first, so whatever earlier tests left free, three
    // handles taken and given back newest first are the next three, in this order.
    int next[3];
    for (int& handle : next)
        handle = addBox(0, 0, 0);
    for (int i = 2; i >= 0; --i)
        Modules::sceneGraph().removeNode(node(next[i]));

    int model = h3dAddModel(H3DRootNode, mModel);
    ASSERT_NE(model, 0);
    EXPECT_EQ(h3dGetNodeType(model), H3DNodeTypes::Model);
    int joint = h3dGetNodeChild(model, 0);
    int mesh = h3dGetNodeChild(model, 1);
    EXPECT_EQ(h3dGetNodeType(joint), H3DNodeTypes::Joint);
    EXPECT_EQ(h3dGetNodeType(mesh), H3DNodeTypes::Mesh);
    // Each node gets its handle as it is created: the model first, then its children in order.
    EXPECT_EQ(model, next[0]);
    EXPECT_EQ(joint, next[1]);
    EXPECT_EQ(mesh, next[2]);
    EXPECT_STREQ(h3dGetNodeParamStr(mesh, 1), "face");
    EXPECT_EQ(h3dGetNodeParamI(mesh, 302), 6);
    EXPECT_EQ(h3dGetNodeParamI(joint, 400), 0);
    EXPECT_EQ(h3dGetNodeParamI(model, 200), mGeometry);

    // A second mesh under the first, then the model goes with all three.
    int extra = h3dAddMeshNode(mesh, "extra", h3dFindResourceByName(4, "red.material"), 0, 0, 6, 0, 3);
    ASSERT_NE(extra, 0);
    EXPECT_EQ(h3dGetNodeChild(mesh, 0), extra);
    h3dRemoveNode(model);
    for (int handle : {model, joint, mesh, extra})
        EXPECT_EQ(Modules::sceneGraph().resolveNodeHandle(handle), nullptr);
    popMessages();

    // A model cannot hang below a mesh; an unloaded model instantiates nothing.
    model = h3dAddModel(H3DRootNode, mModel);
    ModelNodeTpl tpl("nested", nullptr);
    EXPECT_EQ(Modules::sceneGraph().addNode(new ModelNode(tpl), node(h3dGetNodeChild(model, 1))), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Can't attach node to parent", 4));
    H3DRes unloaded = declare(H3DResTypes::Model, "unloaded.h3d");
    EXPECT_EQ(h3dAddModel(H3DRootNode, unloaded), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Unloaded Model resource passed to h3dAddModel", 4));
    EXPECT_EQ(h3dAddModel(3, mModel), 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid handle, only RootHandle is allowedh3dAddModel", 1));
}

TEST_F(ModelNodeTest, MeshBoxesFollowTheGeometryAndTheFlags)
{
    int model = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeTransform(model, 10, 0, 0, 0, 0, 0, 1, 1, 1);
    float minV[3], maxV[3];
    h3dGetNodeAABB(model, &minV[0], &minV[1], &minV[2], &maxV[0], &maxV[1], &maxV[2]);
    EXPECT_FLOAT_EQ(minV[0], 9);
    EXPECT_FLOAT_EQ(maxV[0], 11);
    EXPECT_FLOAT_EQ(minV[1], -1);
    // The flat quad gets a depth of 1e-6.
    EXPECT_NEAR(maxV[2] - minV[2], 1e-6f, 1e-7f);

    int broken = h3dAddMeshNode(model, "broken", h3dFindResourceByName(4, "red.material"), 0, 0, 6, 3, 1);
    int beyond = h3dAddMeshNode(model, "beyond", h3dFindResourceByName(4, "red.material"), 0, 0, 6, 0, 4);
    h3dGetNodeAABB(broken, &minV[0], nullptr, nullptr, &maxV[0], nullptr, nullptr);
    EXPECT_EQ(minV[0], 10.0f); // an all-zero local box, moved with the model
    EXPECT_EQ(maxV[0], 10.0f);
    h3dGetNodeAABB(beyond, &minV[0], nullptr, nullptr, &maxV[0], nullptr, nullptr);
    EXPECT_EQ(minV[0], 10.0f);

    // Flag 16 makes every mesh pass every frustum test after the next rebuild.
    h3dSetNodeFlags(model, 16, false);
    static_cast<ModelNode*>(node(model))->setNodeListDirty();
    h3dSetNodeTransform(model, 10, 0, 0, 0, 0, 0, 1, 1, 1);
    h3dGetNodeAABB(h3dGetNodeChild(model, 1), &minV[0], nullptr, nullptr, &maxV[0], nullptr, nullptr);
    EXPECT_LT(minV[0], -1e30f);
    EXPECT_GT(maxV[0], 1e30f);
}

TEST_F(ModelNodeTest, JointMoveWritesSkinningRows)
{
    int model = h3dAddModel(H3DRootNode, mModel);
    int joint = h3dGetNodeChild(model, 0);
    ModelNode& m = *static_cast<ModelNode*>(node(model));
    Modules::sceneGraph().updateNodes();
    ASSERT_EQ(m.getSkinningRows().size(), 3u);
    EXPECT_EQ(m.getSkinningRows()[0][3], 0.0f);

    h3dSetNodeTransform(joint, 2, 3, 4, 0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(node(model)->isDirty());
    EXPECT_TRUE(node(joint)->isDirty());
    Modules::sceneGraph().updateNodes();
    EXPECT_EQ(m.getSkinningRows()[0][3], 2.0f);
    EXPECT_EQ(m.getSkinningRows()[1][3], 3.0f);
    EXPECT_EQ(m.getSkinningRows()[2][3], 4.0f);

    // A joint beyond the geometry's joints moves but writes no rows.
    int stray = Modules::sceneGraph().addNode(new JointNode(JointNodeTpl("stray", 5)), node(model));
    ASSERT_NE(stray, 0);
    h3dSetNodeTransform(stray, 7, 0, 0, 0, 0, 0, 1, 1, 1);
    Modules::sceneGraph().updateNodes();
    EXPECT_EQ(m.getSkinningRows().size(), 3u);
    EXPECT_EQ(m.getSkinningRows()[0][3], 2.0f);
    EXPECT_EQ(node(stray)->getAbsTrans().x[12], 7.0f);

    // Without an active animation stage an animation update changes nothing.
    h3dUpdateModel(model, 1);
    EXPECT_FALSE(node(model)->isDirty());
}

TEST_F(ModelNodeTest, SoftwareSkinningUsesAPrivateCopy)
{
    int model = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeParamI(model, 201, 1);
    int copy = h3dGetNodeParamI(model, 200);
    EXPECT_NE(copy, mGeometry);
    EXPECT_EQ(h3dGetResType(copy), H3DResTypes::Geometry);

    int joint = h3dGetNodeChild(model, 0);
    h3dSetNodeTransform(joint, 5, 0, 0, 0, 0, 0, 1, 1, 1);
    h3dUpdateModel(model, 2);
    GeometryResource& geo = *static_cast<GeometryResource*>(Modules::resources().resolveResHandle(copy));
    EXPECT_FLOAT_EQ(geo.positions()[0][0], 4.0f); // -1 moved by the joint's 5
    GeometryResource& shared = *static_cast<GeometryResource*>(Modules::resources().resolveResHandle(mGeometry));
    EXPECT_FLOAT_EQ(shared.positions()[0][0], -1.0f);

    h3dSetNodeParamI(model, 201, 0);
    EXPECT_EQ(h3dGetNodeParamI(model, 200), mGeometry);
    h3dSetNodeParamI(model, 200, 0);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid handle in h3dSetNodeParamI for H3DModel::GeoResI", 1));
}

TEST_F(ModelNodeTest, MorphTargetsKeepAPrivateCopyWhateverTheSkinningSwitch)
{
    H3DRes morphGeo = declare(H3DResTypes::Geometry, "morph.geo");
    loadQuad(morphGeo, 0, true);
    H3DRes morphModel = loadModel("morph.h3d", "red.material", "morph.geo");
    int model = h3dAddModel(H3DRootNode, morphModel);
    ASSERT_NE(model, 0);
    EXPECT_EQ(h3dGetNodeParamI(model, 201), 0);
    int copy = h3dGetNodeParamI(model, 200);
    EXPECT_NE(copy, morphGeo);
    EXPECT_EQ(h3dGetResType(copy), H3DResTypes::Geometry);

    // Software skinning on and off again keeps the same copy, not the shared geometry.
    for (int skinning : {1, 0})
    {
        h3dSetNodeParamI(model, 201, skinning);
        EXPECT_EQ(h3dGetNodeParamI(model, 200), copy) << "software skinning " << skinning;
    }
    // Another model on the geometry deforms a copy of its own.
    int other = h3dAddModel(H3DRootNode, morphModel);
    int otherCopy = h3dGetNodeParamI(other, 200);
    EXPECT_NE(otherCopy, copy);
    EXPECT_NE(otherCopy, morphGeo);
}

TEST_F(ModelNodeTest, ModelOfKnownColourLandsWhereTheCameraLooks)
{
    int cam = addCamera();
    int model = h3dAddModel(H3DRootNode, mModel);
    // 5 units ahead the quad spans +-0.2 of the picture: pixels 26 to 38.
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 1, 1, 1);
    h3dGetStat(H3DStats::BatchCount, true);
    std::vector<uint8_t> frame = renderFrame(cam);
    EXPECT_TRUE(isRed(frame, 32, 32));
    EXPECT_TRUE(isRed(frame, 27, 27));
    EXPECT_TRUE(isBlack(frame, 24, 32));
    EXPECT_TRUE(isBlack(frame, 32, 40));
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.0f);

    // A mesh whose index range runs past the geometry's indices is left out without a word.
    h3dAddMeshNode(model, "beyond", h3dFindResourceByName(4, "red.material"), 0, 3, 6, 0, 3);
    popMessages();
    renderFrame(cam);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 1.0f);
    EXPECT_TRUE(popMessages().empty());

    // Moved 3 units right: centred at 0.6 of the half width, pixel 51.
    h3dSetNodeTransform(model, 3, 0, -5, 0, 0, 0, 1, 1, 1);
    frame = renderFrame(cam);
    EXPECT_TRUE(isRed(frame, 51, 32));
    EXPECT_TRUE(isBlack(frame, 32, 32));
}

TEST_F(ModelNodeTest, ConsecutiveMeshesBindTheirMaterialAndGeometryOnlyWhenTheyChange)
{
    material("blue.material", "", {0, 0, 1, 1});
    H3DRes otherGeo = declare(H3DResTypes::Geometry, "other.geo");
    loadQuad(otherGeo, 0);
    int cam = addCamera("FRONT_TO_BACK");
    // Drawn nearest first: C on its own geometry, then A's two meshes, then B, which shares A's
    // geometry and material but overrides the material with blue.
    int c = h3dAddModel(H3DRootNode, loadModel("other.h3d", "red.material", "other.geo"));
    int a = h3dAddModel(H3DRootNode, mModel);
    int b = h3dAddModel(H3DRootNode, mModel);
    h3dAddMeshNode(a, "second", h3dFindResourceByName(H3DResTypes::Material, "red.material"), 0, 0, 6, 0, 3);
    h3dSetNodeParamI(b, 206, h3dFindResourceByName(H3DResTypes::Material, "blue.material"));
    h3dSetNodeTransform(c, -3, 0, -5, 0, 0, 0, 1, 1, 1);
    h3dSetNodeTransform(a, 0, 0, -6, 0, 0, 0, 1, 1, 1);
    h3dSetNodeTransform(b, 3, 0, -8, 0, 0, 0, 1, 1, 1);
    renderFrame(cam); // the frame before ends with the shared geometry bound

    gl_recorder::Recording recording;
    std::vector<uint8_t> frame = renderFrame(cam);
    // The calls that bind a material colour or an index buffer, and the draws, in order. C and A
    // share (red, no override): one material bind; B's override makes the second. The index
    // buffer changes for C and back for A, and stays for B.
    auto uploads = [](const std::string& call, const std::string& rgba) {
        return call.compare(0, 13, "glUniform4fv(") == 0 && call.find(", 1, " + rgba + ")") != std::string::npos;
    };
    const std::string indexBind = gl_recorder::callStart("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER) + ", ";
    std::vector<std::string> trace;
    for (const std::string& call : recording.calls())
    {
        if (call.compare(0, 14, "glDrawElements") == 0)
            trace.push_back("draw");
        else if (uploads(call, "1, 0, 0, 1"))
            trace.push_back("red");
        else if (uploads(call, "0, 0, 1, 1"))
            trace.push_back("blue");
        else if (call.compare(0, indexBind.size(), indexBind) == 0 && call != indexBind + "0)")
            trace.push_back("geometry");
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"red", "geometry", "draw", "geometry", "draw", "draw", "blue", "draw"}));

    EXPECT_TRUE(isRed(frame, 13, 32));
    EXPECT_TRUE(isRed(frame, 32, 32));
    EXPECT_TRUE(hasColour(frame, 44, 32, {0, 0, 1}));
}

TEST_F(ModelNodeTest, CulledModelDrawsNothing)
{
    int cam = addCamera();
    int model = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeTransform(model, 0, 0, 5, 0, 0, 0, 1, 1, 1); // behind the camera
    h3dGetStat(H3DStats::BatchCount, true);
    std::vector<uint8_t> frame = renderFrame(cam);
    EXPECT_EQ(h3dGetStat(H3DStats::BatchCount, true), 0.0f);
    for (int y = 0; y < Size; y += 4)
        for (int x = 0; x < Size; x += 4)
            ASSERT_TRUE(isBlack(frame, x, y)) << x << "," << y;

    // A hidden model (flag 1) is left out as well.
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 1, 1, 1);
    h3dSetNodeFlags(model, 1, true);
    frame = renderFrame(cam);
    EXPECT_TRUE(isBlack(frame, 32, 32));
}

TEST_F(ModelNodeTest, SkinnedModelMovesWithItsJoint)
{
    H3DRes skinnedModel = loadModel("skinned.h3d", "skinned.material");
    int cam = addCamera();
    int model = h3dAddModel(H3DRootNode, skinnedModel);
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 1, 1, 1);
    std::vector<uint8_t> frame = renderFrame(cam);
    EXPECT_TRUE(isRed(frame, 32, 32));

    // The joint carries the quad 2 units right; the mesh node itself stays.
    h3dSetNodeTransform(h3dGetNodeChild(model, 0), 2, 0, 0, 0, 0, 0, 1, 1, 1);
    frame = renderFrame(cam);
    EXPECT_TRUE(isRed(frame, 45, 32));
    EXPECT_TRUE(isBlack(frame, 29, 32));
}

TEST_F(ModelNodeTest, DebugViewColoursMeshesByLevelOfDetail)
{
    int cam = addCamera();
    int model = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 1, 1, 1);
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    std::vector<uint8_t> frame = renderFrame(cam);
    h3dSetOption(H3DOptions::DebugViewMode, 0);
    // A model with joints draws LOD 0 in (0.15, 0.225, 0.3); its box outline then covers it in
    // grey, so look at the mesh's colour through the grey box's absence: only the box is solid.
    const uint8_t* p = &frame[size_t((32 * Size + 32) * 4)];
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(p[0], 102, 2);
}

TEST_F(ModelNodeTest, AnimationMovesTheJointAndTheSkinnedMesh)
{
    // Ten frames that carry the joint "bone" 0.5 units right per frame.
    AnimationFileData anim;
    anim.frameCount = 10;
    AnimTrack track{"bone", {}};
    for (int k = 0; k < 10; ++k)
    {
        AnimFrame frame;
        frame.translation[0] = 0.5f * float(k);
        track.frames.push_back(frame);
    }
    anim.tracks.push_back(track);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writeAnimationFile(anim, bytes, error)) << error;
    H3DRes animRes = declare(H3DResTypes::Animation, "slide.anim");
    ASSERT_TRUE(h3dLoadResource(animRes, reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));

    int cam = addCamera();
    int model = h3dAddModel(H3DRootNode, loadModel("animated.h3d", "skinned.material"));
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 1, 1, 1);
    h3dSetupModelAnimStage(model, 0, animRes, 0, "", false);
    h3dSetModelAnimParams(model, 0, 4, 1); // frame 4: x + 2
    h3dUpdateModel(model, 1);
    ModelNode& m = *static_cast<ModelNode*>(node(model));
    EXPECT_FLOAT_EQ(m.getSkinningRows()[0][3], 2.0f);
    EXPECT_FALSE(node(model)->isDirty());

    std::vector<uint8_t> frame = renderFrame(cam);
    EXPECT_TRUE(isRed(frame, 45, 32));
    EXPECT_TRUE(isBlack(frame, 29, 32));

    h3dSetupModelAnimStage(model, 0, h3dFindResourceByName(H3DResTypes::Material, "red.material"), 0, "", false);
    EXPECT_TRUE(hasMessage(popMessages(), "Invalid resource handle in h3dSetupModelAnimStage", 1));
}

TEST_F(ModelNodeTest, CameraRendersIntoItsOutputTexture)
{
    auto* target = new TextureResource("camera.target", 32, 16, 1, TextureFormat::RGBA8, 0x20 | 0x200);
    H3DRes targetRes = Modules::resources().addNonExistingResource(*target, true);
    ASSERT_NE(targetRes, 0);
    mResources.push_back(targetRes);
    int cam = addCamera();
    h3dSetNodeParamI(cam, 601, targetRes);
    EXPECT_EQ(h3dGetNodeParamI(cam, 601), targetRes);
    h3dSetNodeParamI(cam, 610, 32);
    h3dSetNodeParamI(cam, 611, 16);
    int model = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeTransform(model, 0, 0, -5, 0, 0, 0, 4, 1, 1); // wide enough for the 2:1 view
    h3dRender(cam);

    std::vector<uint8_t> pixels(32 * 16 * 4);
    int w = 0, h = 0;
    ASSERT_TRUE(Modules::device().getRenderBufferData(target->getRBObject(), 0, &w, &h, nullptr, pixels.data(),
                                                      int(pixels.size())));
    EXPECT_EQ(w, 32);
    const uint8_t* centre = &pixels[size_t((8 * 32 + 16) * 4)];
    EXPECT_GT(centre[0], 250);
    EXPECT_LT(centre[1], 5);
    const uint8_t* edge = &pixels[size_t((8 * 32 + 0) * 4)];
    EXPECT_LT(edge[0], 5);
}

TEST_F(ModelNodeTest, RayHitsTheNearestTriangleWithinTheSegment)
{
    int near = h3dAddModel(H3DRootNode, mModel);
    int far = h3dAddModel(H3DRootNode, mModel);
    h3dSetNodeTransform(near, 0, 0, -4, 0, 0, 0, 1, 1, 1);
    h3dSetNodeTransform(far, 0, 0, -6, 0, 0, 0, 1, 1, 1);
    Modules::sceneGraph().updateNodes();
    SceneNode& nearMesh = *node(h3dGetNodeChild(near, 1));
    SceneNode& farMesh = *node(h3dGetNodeChild(far, 1));
    Vec3 hit;
    // A direction of length 5 reaches 4 units but not 6.
    EXPECT_TRUE(nearMesh.checkIntersection(Vec3(0.2f, 0.3f, 0), Vec3(0, 0, -5), hit));
    EXPECT_NEAR(hit.z, -4, 1e-5f);
    EXPECT_NEAR(hit.x, 0.2f, 1e-5f);
    EXPECT_FALSE(farMesh.checkIntersection(Vec3(0.2f, 0.3f, 0), Vec3(0, 0, -5), hit));
    EXPECT_TRUE(farMesh.checkIntersection(Vec3(0.2f, 0.3f, 0), Vec3(0, 0, -10), hit));
    EXPECT_FALSE(nearMesh.checkIntersection(Vec3(3, 0, 0), Vec3(0, 0, -10), hit));  // beside the quad
    EXPECT_FALSE(nearMesh.checkIntersection(Vec3(0, 0, -10), Vec3(0, 0, -5), hit)); // pointing away
}

TEST_F(ModelNodeTest, SpotLightSplitWithoutCastersLeavesItsReceiversLit)
{
    // The model shader with shadows, lit only by the light (no ambient term). Programs built
    // during this case have shadows; those of later cases in this process must not.
    struct ShadowPrefixes
    {
        ShadowPrefixes() { h3dSetShaderPrefixes("#define _FLAG_SHADOWMAP\n", "#define _FLAG_SHADOWMAP\n", ""); }
        ~ShadowPrefixes() { h3dSetShaderPrefixes("", "", ""); }
    } prefixes;
    loadModelShader("shaders/shadowed_model.shader");
    H3DRes res = declare(H3DResTypes::Material, "lit_red.material");
    const std::string text = "<Material><Shader source=\"shaders/shadowed_model.shader\"/>"
                             "<Uniform name=\"matDiffuseCol\" a=\"1\" b=\"0\" c=\"0\" d=\"1\"/>"
                             "<Uniform name=\"ambientCol\" a=\"0\" b=\"0\" c=\"0\" d=\"1\"/></Material>";
    ASSERT_TRUE(h3dLoadResource(res, text.data(), int(text.size())));
    H3DRes model = loadModel("lit_quad.h3d", "lit_red.material");
    int cam = EngineTest::addCamera(loadPipeline(R"(<Pipeline><CommandQueue><Stage id="Main">
        <ClearTarget depthBuf="true" colBuf0="true" col_A="1"/>
        <DrawGeometry context="AMBIENT"/>
        <DoForwardLightLoop/>
      </Stage></CommandQueue></Pipeline>)"));
    h3dSetNodeTransform(cam, 0, 0, 10, 0, 0, 0, 1, 1, 1);

    // The receiver, 5 units in front of the camera and above world z = 1, casts no shadow; the one
    // caster stands 40 units deep and off to the side. With two splits at lambda 0 the near split
    // (1 to 20.5) holds no caster.
    int receiver = h3dAddModel(H3DRootNode, model);
    h3dSetNodeTransform(receiver, 0, 0, 5, 0, 0, 0, 1, 1, 1);
    h3dSetNodeFlags(receiver, 2, true);
    int caster = h3dAddModel(H3DRootNode, model);
    h3dSetNodeTransform(caster, 20, 0, -30, 0, 0, 0, 4, 4, 1);
    // A spot light 10 units above the receiver, shining down -z with a 90 degree cone, range 100.
    int light = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "SHADOWMAP");
    h3dSetNodeTransform(light, 0, 0, 15, 0, 0, 0, 1, 1, 1);
    h3dSetNodeParamI(light, LightNodeParams::ShadowMapCountI, 2);
    h3dSetNodeParamF(light, LightNodeParams::SplitLambdaF, 0, 0);
    std::vector<uint8_t> frame = renderFrame(cam);
    ASSERT_NEAR(Modules::renderer().getSplitDistances()[1], 20.5f, 1e-3f);

    // Red times the light: at the receiver's centre (pixel 32) diffuse 1 and attenuation
    // 1 - 10 / 100.
    EXPECT_TRUE(testing_support::pixelNear(frame, Size, 32, 32, {230, 0, 0, 255}, 3));
    // Pixel 48's centre sees the caster at (20.625, 0.625, -30): lit at the cosine of its angle to
    // the light, attenuated by its distance.
    const float dx = 20.625f, dy = 0.625f, dz = 45;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const int red = int(255 * (1 - dist / 100) * (dz / dist) + 0.5f);
    EXPECT_TRUE(testing_support::pixelNear(frame, Size, 48, 32, {red, 0, 0, 255}, 3));
}
