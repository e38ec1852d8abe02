#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/tests/EngineFixture.h"

#include <GLES2/gl2.h>

#include <cmath>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

const int CasterType = 154; // boxes whose render function records where they were drawn
const int FillerType = 155; // boxes that clear the shadow map's depth to 0 wherever the scissor allows

struct Draw
{
    std::string context;
    uint32_t renderBuffer;
    bool scissorTest;
    GLint scissor[4];
};
std::vector<Draw> gDraws;

void recordDraws(uint32_t first, uint32_t last, const std::string& context, const std::string&, bool, const Frustum*,
                 const Frustum*, int)
{
    // What GL would clip a draw to here: the cached scissor state, applied.
    Modules::device().commitStates(PendingMask::Scissor | PendingMask::RenderStates);
    Draw draw{context, Modules::device().getCurrentRenderBuffer(), glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, {}};
    glGetIntegerv(GL_SCISSOR_BOX, draw.scissor);
    for (uint32_t i = first; i <= last; ++i)
        gDraws.push_back(draw);
}

void fillShadowMap(uint32_t, uint32_t, const std::string&, const std::string&, bool, const Frustum*, const Frustum*,
                   int)
{
    if (Modules::device().getCurrentRenderBuffer() == Modules::renderer().getShadowBuffer())
        Modules::device().clear(ClearFlags::Depth, nullptr, 0.0f);
}

class LightLoopTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        static bool registered = false;
        if (!registered)
        {
            Modules::renderer().registerRenderFunc(CasterType, &recordDraws, nullptr);
            Modules::renderer().registerRenderFunc(FillerType, &fillShadowMap, nullptr);
        }
        registered = true;
        gDraws.clear();
        h3dGetStat(H3DStats::LightPassCount, true); // earlier tests' passes
        if (!Modules::device().getCaps().texDepth)
            GTEST_SKIP() << "no depth textures";
    }

    // A light above the scene pointing down, with the given cone, shadow maps and split lambda.
    int addLight(float cone, int maps, float lambda)
    {
        int light = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "SHADOWMAP");
        h3dSetNodeTransform(light, 0, 30, -20, -90, 0, 0, 1, 1, 1);
        h3dSetNodeParamF(light, 501, 0, 200);
        h3dSetNodeParamF(light, 503, 0, cone);
        h3dSetNodeParamI(light, 506, maps);
        h3dSetNodeParamF(light, 507, 0, lambda);
        return light;
    }

    size_t count(const char* context, bool inShadowBuffer) const
    {
        const uint32_t shadowRB = Modules::renderer().getShadowBuffer();
        size_t n = 0;
        for (const Draw& d : gDraws)
            n += d.context == context && (d.renderBuffer == shadowRB) == inShadowBuffer ? 1 : 0;
        return n;
    }

    // The depth the texture holds at (u, v), as 0..255: drawn through a program that samples it on
    // the shadow unit and writes it as colour.
    int sampleDepth(uint32_t tex, float u, float v)
    {
        GpuDevice& device = Modules::device();
        const uint32_t rb = device.createRenderBuffer(4, 4, TextureFormat::RGBA8, false, 1, 0);
        const char* vs = "attribute vec3 vertPos;\nvoid main() { gl_Position = vec4(vertPos, 1.0); }\n";
        const std::string fs = "precision mediump float;\nuniform sampler2D shadowMap;\nvoid main() { gl_FragColor = "
                               "vec4(texture2D(shadowMap, vec2(" +
                               std::to_string(u) + ", " + std::to_string(v) + ")).r); }\n";
        // Layouts are matched to programs when the programs are built; the device has room for
        // few, so one serves every sample.
        static const uint32_t layout = [&device] {
            VertexLayoutAttrib attrib[1] = {{"vertPos", 0, 3, 0, VertexAttribFormat::Float}};
            return device.registerVertexLayout(1, attrib);
        }();
        ShaderCombination sc;
        EXPECT_TRUE(Modules::renderer().buildShaderCombination(vs, fs.c_str(), sc));
        device.beginRendering();
        device.setRenderBuffer(rb);
        device.setViewport(0, 0, 4, 4);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        device.clear(ClearFlags::Color0, grey);
        Modules::renderer().bindCombination(&sc);
        device.setTexture(device.getCaps().numTexUnits - 1, tex, 0x0D40);
        const float triangle[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        const uint32_t vb = device.createVertexBuffer(sizeof triangle, triangle);
        device.setVertexBuffer(0, vb, 0, 12);
        device.setIndexBuffer(0, IndexFormat::U16);
        device.setVertexLayout(layout);
        device.draw(PrimitiveType::TriangleList, 0, 3);
        std::vector<uint8_t> pixels(4 * 4 * 4);
        int w = 0, h = 0;
        device.getRenderBufferData(rb, 0, &w, &h, nullptr, pixels.data(), int(pixels.size()));
        Modules::renderer().bindCombination(nullptr);
        Modules::renderer().releaseShaderCombination(sc);
        device.destroyRenderBuffer(rb);
        device.destroyBuffer(vb);
        return pixels[0];
    }

    // The shadow map's depth at (u, v), 0..255.
    int shadowDepth(float u, float v)
    {
        const uint32_t rb = Modules::renderer().getShadowBuffer();
        return sampleDepth(Modules::device().getRenderBufferTex(rb, DepthBufferIndex), u, v);
    }

    const char* forwardLoop(bool noShadows)
    {
        return noShadows ? R"(<Pipeline><CommandQueue><Stage id="L">
               <DoForwardLightLoop noShadows="true"/></Stage></CommandQueue></Pipeline>)"
                         : R"(<Pipeline><CommandQueue><Stage id="L">
               <DoForwardLightLoop/></Stage></CommandQueue></Pipeline>)";
    }
};

TEST_F(LightLoopTest, ShadowPassesDrawCastersIntoTheShadowBufferThenLightTheScene)
{
    int cam = addCamera(loadPipeline(forwardLoop(false)));
    addBox(0, 0, -20, 2, CasterType);
    addBox(0, -5, -20, 20, CasterType);
    addLight(45, 1, 0.5f);
    h3dRender(cam);

    EXPECT_EQ(count("SHADOWMAP", true), 2u);
    EXPECT_EQ(count("LIGHTING", false), 2u);
    EXPECT_EQ(count("LIGHTING", true), 0u);
    const SceneRenderer& renderer = Modules::renderer();
    EXPECT_EQ(renderer.getShadowMapSizeValue(), float(h3dGetOption(H3DOptions::ShadowMapSize)));
    // One split over the whole caster range: near plane to the farthest caster corner.
    EXPECT_FLOAT_EQ(renderer.getSplitDistances()[0], 1.0f);
    EXPECT_NEAR(renderer.getSplitDistances()[1], 30.0f, 1e-3f);
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 1.0f);
}

TEST_F(LightLoopTest, SplitDistancesBlendUniformAndLogarithmic)
{
    int cam = addCamera(loadPipeline(forwardLoop(false)));
    addBox(0, 0, -20, 20, CasterType); // casters reach 30 units deep
    int light = addLight(60, 2, 0);
    h3dRender(cam);
    const float* splits = Modules::renderer().getSplitDistances();
    EXPECT_NEAR(splits[1], (1 + 30) / 2.0f, 1e-3f);
    EXPECT_NEAR(splits[2], 30, 1e-3f);

    h3dSetNodeParamF(light, 507, 0, 1);
    h3dRender(cam);
    EXPECT_NEAR(splits[1], std::sqrt(1 * 30.0f), 1e-3f);
    // Two splits drawn at lambda 0; at lambda 1 the near split (1 to 5.5) holds no caster and is
    // left empty.
    EXPECT_EQ(count("SHADOWMAP", true), 3u);
}

TEST_F(LightLoopTest, TwoSplitsMapIntoTheLowerQuadrantsOfTheShadowMap)
{
    int cam = addCamera(loadPipeline(forwardLoop(false)));
    addBox(0, 0, -20, 20, CasterType); // casters from 10 to 30 units deep, in both splits
    addBox(0, 0, -20, 20, FillerType);
    addLight(60, 2, 0);
    h3dRender(cam);
    const float* splits = Modules::renderer().getSplitDistances();
    // A point on the view axis inside the casters and inside split k lands in quadrant k: split 0
    // bottom left, split 1 bottom right.
    const float lo[2] = {0.0f, 0.5f};
    for (int k = 0; k < 2; ++k)
    {
        const float depth = std::max(splits[k], 10.0f) / 2 + splits[k + 1] / 2;
        const float* m = Modules::renderer().getShadowMatrix(k).x;
        const float z = -depth;
        const float w = m[11] * z + m[15];
        const float u = (m[8] * z + m[12]) / w, v = (m[9] * z + m[13]) / w;
        EXPECT_GT(u, lo[k]) << "split " << k;
        EXPECT_LT(u, lo[k] + 0.5f) << "split " << k;
        EXPECT_GT(v, 0.0f) << "split " << k;
        EXPECT_LT(v, 0.5f) << "split " << k;
    }
    // Each split drew only into its own quadrant: the top half keeps depth 1.0.
    EXPECT_EQ(shadowDepth(0.25f, 0.25f), 0);
    EXPECT_EQ(shadowDepth(0.75f, 0.25f), 0);
    EXPECT_EQ(shadowDepth(0.25f, 0.75f), 255);
    EXPECT_EQ(shadowDepth(0.75f, 0.75f), 255);
}

TEST_F(LightLoopTest, CropFollowsTheCastersUnlessTheLightStandsInsideOne)
{
    // The light view-projection is the identity, so boxes and the split project as they stand. The
    // split spans x -0.5..0.25 and y -0.25..0.5, in front of the light at the origin.
    Frustum slice;
    slice.buildBoxFrustum(Mat4(), -0.5f, 0.25f, -0.25f, 0.5f, -0.2f, -0.8f);
    struct Case
    {
        const char* name;
        float boxSize;
        float boxZ;
        float scaleX, offsetX, scaleY;
    } cases[] = {
        // A caster box 0.2 wide inside the split crops x and y to -0.1..0.1.
        {"caster in the split", 0.2f, -0.5f, 10.0f, 0.0f, 10.0f},
        // A box around the light: x and y follow the split alone.
        {"light inside a caster", 100.0f, 0.0f, 2 / 0.75f, 0.125f * 2 / 0.75f, 2 / 0.75f},
    };
    for (const Case& c : cases)
    {
        int box = addBox(0, 0, c.boxZ, c.boxSize, CasterType);
        Modules::sceneGraph().updateNodes();
        Mat4 crop;
        ASSERT_TRUE(Modules::renderer().cropMatrix(slice, Vec3(0, 0, 0), Mat4(), crop)) << c.name;
        EXPECT_NEAR(crop.x[0], c.scaleX, 1e-4f) << c.name;
        EXPECT_NEAR(crop.x[12], c.offsetX, 1e-4f) << c.name;
        EXPECT_NEAR(crop.x[5], c.scaleY, 1e-4f) << c.name;
        h3dRemoveNode(box);
    }
    // No caster in the split: an empty crop, nothing to draw.
    Mat4 crop;
    EXPECT_FALSE(Modules::renderer().cropMatrix(slice, Vec3(0, 0, 0), Mat4(), crop));
}

TEST_F(LightLoopTest, WithoutCastersTheShadowRangeEndsJustPastTheNearPlane)
{
    int cam = addCamera(loadPipeline(forwardLoop(false)));
    addBox(0, 0, -20, 2, CasterType);
    int light = addLight(60, 1, 0.5f);
    // The only box casts no shadow.
    for (const RenderableEntry& e : Modules::cullingIndex().getRenderables())
        if (e.node != nullptr && e.node->getType() == CasterType)
            h3dSetNodeFlags(e.node->getHandle(), 2, false);
    h3dRender(cam);
    EXPECT_NEAR(Modules::renderer().getSplitDistances()[1], 1.01f, 1e-5f);
    EXPECT_EQ(count("SHADOWMAP", true), 0u);
    (void)light;
}

TEST_F(LightLoopTest, DirectionalLightCoversTheRangeItsLambdaNames)
{
    int cam = addCamera(loadPipeline(forwardLoop(false)));
    addBox(0, 0, -20, 2, CasterType);
    addLight(0, 1, 40);
    h3dRender(cam);
    EXPECT_FLOAT_EQ(Modules::renderer().getSplitDistances()[0], 1.0f);
    EXPECT_FLOAT_EQ(Modules::renderer().getSplitDistances()[1], 40.0f);
    EXPECT_EQ(count("SHADOWMAP", true), 1u);

    // A caster that fills the map: the outermost texel ring keeps depth 1.0, the rest takes 0.
    addBox(0, 0, -20, 1, FillerType);
    h3dRender(cam);
    const float texel = 1.0f / float(h3dGetOption(H3DOptions::ShadowMapSize));
    EXPECT_EQ(shadowDepth(0.5f * texel, 0.5f), 255);
    EXPECT_EQ(shadowDepth(1 - 0.5f * texel, 0.5f), 255);
    EXPECT_EQ(shadowDepth(0.5f, 0.5f * texel), 255);
    EXPECT_EQ(shadowDepth(0.5f, 1.5f * texel), 0);
    EXPECT_EQ(shadowDepth(0.5f, 0.5f), 0);
}

TEST_F(LightLoopTest, LightsThatCannotCastShadowsBindTheNeutralMap)
{
    struct Case
    {
        const char* name;
        float cone;
        int maps;
        bool noShadows;
    } cases[] = {
        {"noShadows with four maps", 45, 4, true},
        {"degenerate cone of 0 with two maps", 0, 2, false},
        {"cone of 180", 180, 1, false},
        {"negative cone", -30, 3, false},
        {"no shadow maps", 45, 0, false},
    };
    for (const Case& c : cases)
    {
        gDraws.clear();
        int cam = addCamera(loadPipeline(forwardLoop(c.noShadows)));
        int box = addBox(0, 0, -20, 2, CasterType);
        int light = addLight(c.cone, c.maps, 0.5f);
        h3dRender(cam);
        EXPECT_EQ(count("SHADOWMAP", true), 0u) << c.name;
        EXPECT_EQ(count("LIGHTING", false), 1u) << c.name;
        EXPECT_EQ(Modules::renderer().getShadowMapSizeValue(), 4.0f) << c.name;
        // Newest first, as the fixture does, so later tests get handles in order.
        for (int node : {light, box, cam})
            h3dRemoveNode(node);
    }
}

TEST_F(LightLoopTest, MainLightLoopWithTwoLightsKeepsItsPassesOutOfTheShadowMap)
{
    H3DRes pipe = loadPipeline(R"(<Pipeline>
      <Setup><RenderTarget id="RT" numColBufs="1" format="RGBA8" width="16" height="16" depthBuf="true"/></Setup>
      <CommandQueue><Stage id="Main">
        <DoForwardLightLoop2 target="RT" clearDepth="true" clearColor="0 0 1 1">
          <DrawMainLight><DrawRenderable context="LIT"/><DrawRenderable context="GLOW" order="NONE"/></DrawMainLight>
        </DoForwardLightLoop2>
      </Stage></CommandQueue></Pipeline>)");
    int cam = addCamera(pipe);
    addBox(0, 0, -20, 2, CasterType);
    addLight(45, 1, 0.5f);
    addLight(45, 1, 0.5f);
    h3dRender(cam);

    bool reported = false;
    for (LogMessage msg; Modules::messageLog().popMessage(msg);)
        reported |= msg.level == 1 && msg.text == "doForwardLightLooop2 only supports 1 light now";
    EXPECT_TRUE(reported);
    EXPECT_EQ(count("SHADOWMAP", true), 2u);
    EXPECT_EQ(count("LIT", true) + count("GLOW", true), 0u) << "passes drew into the shadow map";
    EXPECT_EQ(count("LIT", false), 2u);
    EXPECT_EQ(count("GLOW", false), 2u);

    // The target was cleared to the given colour.
    PipelineResource& pipeline = *static_cast<PipelineResource*>(Modules::resources().resolveResHandle(pipe));
    int w = 0, h = 0;
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(Modules::device().getRenderBufferData(pipeline.getRenderTargets()[0].rendBuf, 0, &w, &h, nullptr,
                                                      pixels.data(), int(pixels.size())));
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);
}

TEST_F(LightLoopTest, MainLightLoopWithoutATargetDrawsIntoTheFrameBufferAndClearsIt)
{
    const int size = testing_support::GlContext::kWidth;
    for (bool noShadows : {false, true})
    {
        gDraws.clear();
        // The stage draws into RT first: the loop without a target of its own must still go to
        // the frame buffer.
        H3DRes pipe = loadPipeline(std::string(R"(<Pipeline>
          <Setup><RenderTarget id="RT" numColBufs="1" format="RGBA8" width="16" height="16" depthBuf="true"/></Setup>
          <CommandQueue><Stage id="Main"><SwitchTarget target="RT"/>
            <DoForwardLightLoop2 clearDepth="true" clearColor="0 0 1 1" noShadows=")") +
                                   (noShadows ? "true" : "false") + R"(">
              <DrawMainLight><DrawRenderable context="LIT"/></DrawMainLight>
            </DoForwardLightLoop2>
          </Stage></CommandQueue></Pipeline>)");
        GpuDevice& device = Modules::device();
        device.beginRendering();
        device.setRenderBuffer(0);
        device.setViewport(0, 0, size, size);
        const float red[4] = {1, 0, 0, 1};
        device.clear(ClearFlags::Color0, red);

        int cam = addCamera(pipe);
        int box = addBox(0, 0, -20, 2, CasterType);
        int light = addLight(45, 1, 0.5f);
        h3dRender(cam);

        EXPECT_EQ(count("SHADOWMAP", true), noShadows ? 0u : 1u);
        EXPECT_EQ(count("LIT", true), 0u) << "noShadows " << noShadows;
        EXPECT_EQ(count("LIT", false), 1u) << "noShadows " << noShadows;
        for (const Draw& d : gDraws)
            if (d.context == "LIT")
                EXPECT_EQ(d.renderBuffer, 0u) << "noShadows " << noShadows;
        std::vector<uint8_t> pixels(size_t(size) * size * 4);
        int w = 0, h = 0;
        device.setViewport(0, 0, size, size);
        ASSERT_TRUE(device.getRenderBufferData(0, 0, &w, &h, nullptr, pixels.data(), int(pixels.size())));
        EXPECT_TRUE(testing_support::pixelNear(pixels, size, 5, 40, {0, 0, 255, 255})) << "noShadows " << noShadows;
        // Newest first, as the fixture does, so later tests get handles in order.
        for (int node : {light, box, cam})
            h3dRemoveNode(node);
    }
}

TEST_F(LightLoopTest, LightScissorScalesTheScreenRectToTheFramebufferExtent)
{
    using testing_support::GlContext;
    int cam = addCamera(loadPipeline(forwardLoop(true)));
    // A viewport away from the origin: the frame buffer then reaches to the viewport's far corner,
    // which is larger than the viewport itself.
    h3dSetNodeParamI(cam, CameraNodeParams::ViewXI, 16);
    h3dSetNodeParamI(cam, CameraNodeParams::ViewYI, 8);
    h3dSetNodeParamI(cam, CameraNodeParams::ViewWidthI, GlContext::kWidth - 16);
    h3dSetNodeParamI(cam, CameraNodeParams::ViewHeightI, GlContext::kHeight - 8);
    int box = addBox(0.5f, 0.5f, -10, 1, CasterType);
    int light = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "");
    h3dSetNodeTransform(light, 0.5f, 0.5f, -10, 0, 0, 0, 1, 1, 1);
    h3dSetNodeParamF(light, LightNodeParams::RangeF, 0, 2);
    h3dSetNodeParamF(light, LightNodeParams::ConeAngleF, 0, 90);
    h3dSetNodeParamI(light, LightNodeParams::ShadowMapCountI, 0);
    h3dRender(cam);

    ASSERT_EQ(count("LIGHTING", false), 1u);
    const auto& camera = *static_cast<CameraNode*>(Modules::sceneGraph().resolveNodeHandle(cam));
    const auto& lightNode = *static_cast<LightNode*>(Modules::sceneGraph().resolveNodeHandle(light));
    float x = 0, y = 0, w = 1, h = 1;
    lightNode.calcScreenRect(Mat4::multiply(camera.getProjMat(), camera.getViewMat()), x, y, w, h);
    ASSERT_LT(w, 1.0f) << "the light should cover part of the screen";
    const Draw* lit = nullptr;
    for (const Draw& d : gDraws)
        lit = d.context == "LIGHTING" ? &d : lit;
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->scissorTest);
    const float fbw = float(GlContext::kWidth), fbh = float(GlContext::kHeight);
    EXPECT_EQ(lit->scissor[0], int(std::nearbyint(x * fbw)));
    EXPECT_EQ(lit->scissor[1], int(std::nearbyint(y * fbh)));
    EXPECT_EQ(lit->scissor[2], int(std::nearbyint(w * fbw)));
    EXPECT_EQ(lit->scissor[3], int(std::nearbyint(h * fbh)));
    // Newest first, as the fixture does, so later tests get handles in order.
    for (int node : {light, box, cam})
        h3dRemoveNode(node);
}

TEST_F(LightLoopTest, NeutralShadowMapHoldsDepthOne)
{
    // The 4 x 4 neutral map must give 1.0 everywhere, so a shader's own comparison always finds the
    // fragment lit.
    const uint32_t tex = Modules::renderer().getNeutralShadowMap();
    ASSERT_NE(tex, 0u);
    EXPECT_EQ(sampleDepth(tex, 0.4f, 0.6f), 255);
    EXPECT_EQ(sampleDepth(tex, 0.9f, 0.1f), 255);
}

} // namespace

namespace
{

// A light volume drawn white wherever it covers the screen.
const char kVolumeShader[] = R"([[PARAMETERS]]

[[CONTEXTS]]
context LIGHTING
{
	VertexShader = compile VS;
	PixelShader = compile FS;
}

[[VS]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
void main() { gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0); }

[[FS]]
precision mediump float;
void main() { gl_FragColor = vec4(1.0); }
)";

TEST_F(LightLoopTest, DeferredLoopDrawsConesBelowHalfATurnAndSpheresFromIt)
{
    H3DRes shader = h3dDeclareResource(H3DResTypes::Shader, "light_volume_test.shader", 0);
    mResources.push_back(shader);
    ASSERT_TRUE(h3dLoadResource(shader, kVolumeShader, int(sizeof kVolumeShader - 1)));

    H3DRes material = h3dDeclareResource(H3DResTypes::Material, "light_volume_test.material", 0);
    mResources.push_back(material);
    const std::string materialText = "<Material><Shader source=\"light_volume_test.shader\"/></Material>";
    ASSERT_TRUE(h3dLoadResource(material, materialText.c_str(), int(materialText.size())));

    int cam = addCamera(loadPipeline(R"(<Pipeline><CommandQueue><Stage id="L">
        <ClearTarget depthBuf="true" colBuf0="true" col_A="1"/>
        <DoDeferredLightLoop context="LIGHTING" noShadows="true"/></Stage></CommandQueue></Pipeline>)"));
    // At the camera, looking along +x: a cone lights the right half of the view only.
    int light = h3dAddLightNode(H3DRootNode, "", material, "LIGHTING", "SHADOWMAP");
    h3dSetNodeTransform(light, 0, 0, 0, 0, -90, 0, 1, 1, 1);
    h3dSetNodeParamF(light, 501, 0, 50);

    struct Case
    {
        float cone;
        int left, right;
    } cases[] = {{179, 0, 255}, {180, 255, 255}};
    for (const Case& c : cases)
    {
        h3dSetNodeParamF(light, 503, 0, c.cone);
        h3dRender(cam);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        int w = 0, h = 0;
        ASSERT_TRUE(Modules::device().getRenderBufferData(0, 0, &w, &h, nullptr, pixels.data(), int(pixels.size())));
        const size_t row = size_t(32) * 64 * 4;
        EXPECT_EQ(pixels[row + 4 * 4], c.left) << "cone " << c.cone;
        EXPECT_EQ(pixels[row + 60 * 4], c.right) << "cone " << c.cone;
    }
    EXPECT_EQ(h3dGetStat(H3DStats::LightPassCount, true), 2.0f);
}

} // namespace
