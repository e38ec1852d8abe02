/*
 * Drives the scene renderer through the engine's calls and checks the outcome in three ways:
 * pixels read back from the frame or a render target, runs of queue indices collected by recording
 * render functions, and GL calls captured by a recorder. A typical test loads a pipeline from
 * inline XML, hangs it on a camera, adds nodes, fills the frame with a known colour, renders and
 * then inspects. The fill comes first so that a pixel the renderer left alone can be told from one
 * it painted. Renderer, options and the call list outlive a single test, so the fixture registers
 * its functions once and resets the rest around each test.
 */
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/tests/EngineFixture.h"
#include "engine/horde3d/tests/GlRecorder.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <set>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

// Serves as both width and height of the frame, and as the default row length in pixel().
const int Size = testing_support::GlContext::kWidth;
const int RunType = 151; // a node type drawn by a recording render function
// Gets no render function, so its nodes take up places in the render queue without causing a call.
const int OtherType = 152;

// One call of a render function. The indices point into the render queue and both ends are
// included: two boxes at the front give first 0 and last 1.
struct RunCall
{
    int type;
    uint32_t first, last;
    bool debugView;
    std::string context;
    LightNode* light; // the renderer's current light during the call
};
// Global because render functions are plain functions that cannot reach the fixture; SetUp empties
// it, so a test sees its own calls only.
std::vector<RunCall> gCalls;

// The light is read during the call because the light loop changes it from one call to the next.
// Only the pointer is kept, so it is good as long as the node lives.
void recordRuns(int type, uint32_t first, uint32_t last, const std::string& context, bool debugView)
{
    gCalls.push_back(RunCall{type, first, last, debugView, context, Modules::renderer().getCurLight()});
}
// A render function is not told which node type it is called for, so each recorded type has a
// wrapper that fills in its own.
void recordBoxes(uint32_t first, uint32_t last, const std::string& context, const std::string&, bool debugView,
                 const Frustum*, const Frustum*, int)
{
    recordRuns(BoxNode::Type, first, last, context, debugView);
}
void recordRunType(uint32_t first, uint32_t last, const std::string& context, const std::string&, bool debugView,
                   const Frustum*, const Frustum*, int)
{
    recordRuns(RunType, first, last, context, debugView);
}
// Registered for RunType after recordRunType. Reaching it would mean that a later registration
// displaces or joins the first one.
void neverCalled(uint32_t, uint32_t, const std::string&, const std::string&, bool, const Frustum*, const Frustum*, int)
{
    ADD_FAILURE() << "a second registration of a node type was called";
}

class RendererTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Static, since gtest builds a new fixture object for each test while the renderer keeps
        // its registrations from test to test.
        static bool registered = false;
        if (!registered)
        {
            SceneRenderer& renderer = Modules::renderer();
            renderer.registerRenderFunc(BoxNode::Type, &recordBoxes, nullptr);
            renderer.registerRenderFunc(RunType, &recordRunType, nullptr);
            // Must come after recordRunType: the point is that the first function registered for a
            // type stays in charge.
            renderer.registerRenderFunc(RunType, &neverCalled, nullptr);
            registered = true;
        }
        gCalls.clear();
    }
    void TearDown() override
    {
        // The option belongs to the engine and not to the scene, so leaving it on would turn the
        // next test's rendering into the debug view.
        h3dSetOption(H3DOptions::DebugViewMode, 0);
        EngineTest::TearDown();
    }

    // Gives the whole frame a known colour and full alpha. The viewport is widened first because a
    // camera of an earlier render may have left a smaller one, and what the clear covers must not
    // depend on that.
    void fillFrameBuffer(float r, float g, float b)
    {
        GpuDevice& device = Modules::device();
        device.beginRendering();
        device.setRenderBuffer(0);
        device.setViewport(0, 0, Size, Size);
        const float rgba[4] = {r, g, b, 1};
        device.clear(ClearFlags::Color0 | ClearFlags::Depth, rgba);
    }

    // Returns four bytes per pixel of the frame (rb 0) or of a render target, with its size in w
    // and h. The size is asked for first because the byte vector has to be large enough before the
    // data is fetched.
    std::vector<uint8_t> readPixels(uint32_t rb, int& w, int& h)
    {
        GpuDevice& device = Modules::device();
        // The device reads the frame buffer within the viewport: the whole frame here.
        if (rb == 0)
            device.setViewport(0, 0, Size, Size);
        device.getRenderBufferSize(rb, &w, &h);
        std::vector<uint8_t> pixels(size_t(w * h * 4));
        EXPECT_TRUE(device.getRenderBufferData(rb, 0, &w, &h, nullptr, pixels.data(), int(pixels.size())));
        return pixels;
    }

    // Reads the frame buffer and keeps it as "<suite>.<test>.png" in the build folder.
    std::vector<uint8_t> readFrame()
    {
        int w = 0, h = 0;
        std::vector<uint8_t> pixels = readPixels(0, w, h);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testing_support::writePng(std::string(info->test_suite_name()) + "." + info->name() + ".png", w, h, pixels);
        return pixels;
    }

    // Rows follow one another without padding, so in an 8 pixel wide target (4, 4) starts at byte
    // (4 * 8 + 4) * 4 = 144. Pass the width for anything that is not as wide as the frame, or the
    // wrong row is read.
    static std::array<int, 4> pixel(const std::vector<uint8_t>& pixels, int x, int y, int width = Size)
    {
        const uint8_t* p = &pixels[size_t((y * width + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    // Compares alpha too, and a difference equal to the tolerance still passes.
    static bool near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance = 3)
    {
        for (int i = 0; i < 4; ++i)
            if (std::abs(a[i] - b[i]) > tolerance)
                return false;
        return true;
    }
};

} // namespace

TEST_F(RendererTest, ClearOnTheFrameBufferStaysInTheViewport)
{
    H3DRes pipe = loadPipeline(R"(<Pipeline><CommandQueue><Stage id="Main">
        <ClearTarget depthBuf="true" colBuf0="true" col_R="1" col_G="0" col_B="0" col_A="1"/>
      </Stage></CommandQueue></Pipeline>)");
    int cam = addCamera(pipe);
    // These four parameters are the viewport's x, y, width and height. With 16, 8, 32 and 40 it
    // covers columns 16 to 47 and rows 8 to 47.
    h3dSetNodeParamI(cam, 608, 16);
    h3dSetNodeParamI(cam, 609, 8);
    h3dSetNodeParamI(cam, 610, 32);
    h3dSetNodeParamI(cam, 611, 40);
    fillFrameBuffer(0, 0, 1);
    h3dRender(cam);
    std::vector<uint8_t> frame = readFrame();
    // Two opposite corners just inside the viewport are red; the three points after them lie one
    // pixel beyond its left, upper and right edge and keep the blue fill.
    EXPECT_TRUE(near(pixel(frame, 16, 8), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(frame, 47, 47), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(frame, 15, 20), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(frame, 20, 48), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(frame, 48, 20), {0, 0, 255, 255}));
}

TEST_F(RendererTest, StagesSwitchTargetsAndSkipWhenDisabled)
{
    // Colour components left out of a ClearTarget count as zero, so the offscreen target turns
    // green and the frame yellow. The second switch leads back to the frame; without it the yellow
    // would land in the target and spoil both checks.
    H3DRes pipe = loadPipeline(R"(<Pipeline>
      <Setup><RenderTarget id="RT" numColBufs="1" format="RGBA8" width="8" height="8" depthBuf="true"/></Setup>
      <CommandQueue>
        <Stage id="Offscreen">
          <SwitchTarget target="RT"/>
          <ClearTarget colBuf0="true" col_G="1" col_A="1"/>
          <SwitchTarget target=""/>
          <ClearTarget colBuf0="true" col_R="1" col_G="1" col_A="1"/>
        </Stage>
        <Stage id="Disabled" enabled="false">
          <ClearTarget colBuf0="true" col_B="1" col_A="1"/>
        </Stage>
      </CommandQueue></Pipeline>)");
    int cam = addCamera(pipe);
    fillFrameBuffer(0, 0, 0);
    h3dRender(cam);
    std::vector<uint8_t> frame = readFrame();
    EXPECT_TRUE(near(pixel(frame, 32, 32), {255, 255, 0, 255}));

    // The target's buffer id is taken from the pipeline resource itself, as readPixels needs the
    // device's number and not a resource handle.
    PipelineResource& pipeline = *static_cast<PipelineResource*>(Modules::resources().resolveResHandle(pipe));
    int w = 0, h = 0;
    std::vector<uint8_t> target = readPixels(pipeline.getRenderTargets()[0].rendBuf, w, h);
    ASSERT_EQ(w, 8);
    EXPECT_TRUE(near(pixel(target, 4, 4, 8), {0, 255, 0, 255}));

    // Enabled again, the last stage paints the frame blue.
    h3dSetResParamI(pipe, 900, 1, 902, 1);
    // Index 1 in the call above is the second stage. The change counts from the next render on,
    // without loading the pipeline again, and the stage's blue clear covers the yellow because
    // stages run in order.
    h3dRender(cam);
    EXPECT_TRUE(near(pixel(readFrame(), 32, 32), {0, 0, 255, 255}));
}

TEST_F(RendererTest, DrawGeometryHandsVisibleRunsToTheirRenderFunctions)
{
    H3DRes pipe = loadPipeline(R"(<Pipeline><CommandQueue><Stage id="Main">
        <DrawGeometry context="AMBIENT" order="FRONT_TO_BACK"/>
      </Stage></CommandQueue></Pipeline>)");
    int cam = addCamera(pipe);
    // Front to back the queue holds the types box, box, run, other, box; one box is behind the
    // camera and nodes of the other type have no render function.
    addBox(0, 0, -5);
    addBox(0, 0, -5.2f);
    addBox(0, 0, -6, 1.0f, RunType);
    addBox(0, 0, -6.5f, 1.0f, OtherType);
    addBox(0, 0, -7);
    // Culled before the queue is built, so it takes no index; otherwise the numbers below would
    // shift or a fourth run would appear.
    addBox(0, 0, 10);
    h3dRender(cam);
    // A run is a stretch of neighbours of one type. The queue is box 0, box 1, run 2, other 3, box
    // 4, which makes the runs 0 to 1, 2 to 2 and 4 to 4.
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].type, BoxNode::Type);
    EXPECT_EQ(gCalls[0].first, 0u);
    EXPECT_EQ(gCalls[0].last, 1u);
    EXPECT_EQ(gCalls[1].type, RunType);
    EXPECT_EQ(gCalls[1].first, 2u);
    EXPECT_EQ(gCalls[1].last, 2u);
    // Index 3 belongs to the OtherType node: it is skipped but still counted, so the last box
    // stays at 4.
    EXPECT_EQ(gCalls[2].first, 4u);
    EXPECT_EQ(gCalls[2].last, 4u);
    EXPECT_EQ(gCalls[2].context, "AMBIENT");
    EXPECT_FALSE(gCalls[2].debugView);
}

TEST_F(RendererTest, DebugViewOutlinesVisibleNodesAndLightVolumes)
{
    // No stages are needed: in debug view the renderer draws the scene by itself, without commands
    // from the pipeline.
    H3DRes pipe = loadPipeline("<Pipeline/>");
    int cam = addCamera(pipe);
    addBox(0, 0, -10, 4.0f); // the middle of the picture
    addBox(0, 0, 30, 10.0f); // behind the camera: culled, draws nothing
    int light = h3dAddLightNode(H3DRootNode, "", 0, "", "");
    // A spot light on the right, looking down -z: its cone covers the right part of the picture.
    h3dSetNodeTransform(light, 6, 0, -4, 0, 0, 0, 1, 1, 1);
    h3dSetNodeParamF(light, 501, 0, 30);
    h3dSetNodeParamF(light, 503, 0, 40);
    h3dSetOption(H3DOptions::DebugViewMode, 1);
    fillFrameBuffer(0, 0, 1);
    h3dRender(cam);
    std::vector<uint8_t> frame = readFrame();

    // Only the box in front of the camera reaches the render function, as a run of one node. The
    // light volume is drawn without a recorded call.
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_TRUE(gCalls[0].debugView);
    EXPECT_EQ(gCalls[0].first, gCalls[0].last);
    // Grey box in the middle, cleared black around it, yellow light volume blended on the right.
    EXPECT_TRUE(near(pixel(frame, 32, 32), {102, 102, 102, 255}, 2));
    // Alpha 0 with no tolerance tells the debug view's own clear from the fill, which left blue
    // with alpha 255.
    EXPECT_TRUE(near(pixel(frame, 10, 32), {0, 0, 0, 0}, 0));
    std::array<int, 4> lit = pixel(frame, 56, 32);
    // Yellow blended over black at about a quarter strength: 0.25 * 255 is roughly 64 in red and
    // green, and blue stays at 0.
    EXPECT_NEAR(lit[0], 64, 3);
    EXPECT_NEAR(lit[1], 64, 3);
    EXPECT_EQ(lit[2], 0);
}

TEST_F(RendererTest, CameraWithoutPipelineFallsBackToTheDebugView)
{
    int cam = addCamera(loadPipeline("<Pipeline/>"));
    addBox(0, 0, -10, 4.0f);
    CameraNode& camera = *static_cast<CameraNode*>(Modules::sceneGraph().resolveNodeHandle(cam));
    fillFrameBuffer(0, 0, 1);
    // The renderer is called directly here, so the test brings the scene graph up to date itself;
    // the tests that go through h3dRender make no such call.
    Modules::sceneGraph().updateNodes();
    Modules::renderer().render(&camera);
    // A pipeline without stages draws nothing: the frame keeps its blue.
    EXPECT_TRUE(near(pixel(readFrame(), 32, 32), {0, 0, 255, 255}));
    // The box is in view and debug view is off, so an empty list shows that no geometry is drawn
    // without a command asking for it.
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(RendererTest, BufferBindingsByName)
{
    SceneRenderer& renderer = Modules::renderer();
    // Longer than the 63 characters a binding keeps of a sampler name, so that the cut is put to
    // the test.
    std::string longName(70, 's');
    renderer.bindBuffer(3, longName, 0);
    renderer.bindBuffer(4, "depth", 32);
    // Equals the first name after its cut, so it replaces that entry in place: two bindings
    // remain, and the first now holds buffer 5 with index 1.
    renderer.bindBuffer(5, longName.substr(0, 63), 1);
    const std::vector<PipeBufferBinding>& bindings = renderer.getPipeBufferBindings();
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(std::string(bindings[0].samplerName), longName.substr(0, 63));
    EXPECT_EQ(bindings[0].rbObj, 5u);
    EXPECT_EQ(bindings[0].bufIndex, 1u);
    // Buffer 0 drops the whole list and not just the named entry: the long name was still bound
    // too. The reference taken above sees the change because it refers to the renderer's own
    // vector.
    renderer.bindBuffer(0, "depth", 0);
    EXPECT_TRUE(bindings.empty());
}

TEST_F(RendererTest, ScratchBufferIsAlignedAndGrowsOnly)
{
    SceneRenderer& renderer = Modules::renderer();
    unsigned char* first = renderer.scratchBuffer(10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // A request for 4 MiB returns the same block as one for 10 bytes, so the buffer has at least
    // that much room from the start.
    EXPECT_EQ(renderer.scratchBuffer(4194304), first);
    // Above 4 MiB the block may have to move, so the earlier pointer is not used from here on.
    unsigned char* bigger = renderer.scratchBuffer(5000000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bigger) % 16, 0u);
    // Touches the last byte asked for, so that a block that is too short can show up. The small
    // request after it must return the same block, since the buffer does not shrink.
    bigger[4999999] = 1;
    EXPECT_EQ(renderer.scratchBuffer(100), bigger);
}

TEST_F(RendererTest, ShadowMapFollowsTheSizeOption)
{
    SceneRenderer& renderer = Modules::renderer();
    if (renderer.getShadowBuffer() == 0)
        GTEST_SKIP() << "no depth textures on this driver";
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 512));
    int w = 0, h = 0;
    // The buffer id is fetched anew after each change of size, because resizing may replace the
    // buffer.
    Modules::device().getRenderBufferSize(renderer.getShadowBuffer(), &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    // Lies between two accepted sizes, so it is refused for not being a power of two and not for
    // being out of range.
    EXPECT_FALSE(h3dSetOption(H3DOptions::ShadowMapSize, 1000));
    EXPECT_TRUE(h3dSetOption(H3DOptions::ShadowMapSize, 1024));
    Modules::device().getRenderBufferSize(renderer.getShadowBuffer(), &w, &h);
    EXPECT_EQ(w, 1024);
}

namespace
{

// A screen-quad shader: context COLOUR draws the tint (its two samplers are used but barely show), context SIZE the
// frame-buffer size in units of 1/255.
const char* const QuadShader = R"([[PARAMETERS]]
sampler2D albedoMap = sampler_state { Filter = Trilinear; MaxAnisotropy = 16; };
sampler2D detailMap = sampler_state { Filter = None; MaxAnisotropy = 2; };
float4 tint = {1.0, 1.0, 1.0, 1.0};

[[CONTEXTS]]
context COLOUR
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_COLOUR;
	ZEnable = false;
	CullMode = None;
}
context SIZE
{
	VertexShader = compile VS_QUAD;
	PixelShader = compile FS_SIZE;
	ZEnable = false;
	CullMode = None;
}

[[VS_QUAD]]
uniform mat4 projMat;
attribute vec3 vertPos;
void main() { gl_Position = projMat * vec4(vertPos, 1.0); }

[[FS_COLOUR]]
precision mediump float;
uniform sampler2D albedoMap;
uniform sampler2D detailMap;
uniform vec4 tint;
void main()
{
	// The samplers count but barely show: the pixels carry the tint.
	gl_FragColor = tint + (texture2D(albedoMap, vec2(0.5)) + texture2D(detailMap, vec2(0.5))) * 0.001;
}

[[FS_SIZE]]
precision mediump float;
uniform vec2 frameBufSize;
void main() { gl_FragColor = vec4(frameBufSize / 255.0, 0.0, 1.0); }
)";

// Adds what is needed to draw a quad with a material: one shader and three small white textures,
// which the tests refer to by name. A test first calls material(), then quadCamera() with the same
// material name, then renders.
class MaterialBindingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        H3DRes shader = h3dDeclareResource(H3DResTypes::Shader, "bind/quad.shader", 0);
        mResources.push_back(shader);
        // Declaring a known name returns the existing resource, which may still be loaded from an
        // earlier test. Loading it again would return false and fail the assertion.
        if (!h3dIsResLoaded(shader))
        {
            ASSERT_TRUE(h3dLoadResource(shader, QuadShader, int(std::strlen(QuadShader))));
        }
        // Textures made in memory, so their GL sampler state starts unset.
        for (auto [name, flags] :
             {std::pair{"bind/plain.tex", 0}, std::pair{"bind/detail.tex", 0}, std::pair{"bind/cube.tex", 0x8}})
        {
            auto* tex = new TextureResource(name, 4, 4, 1, TextureFormat::RGBA8, flags);
            // A cube map has six faces, each mapped, filled and unmapped in turn; the flat
            // textures have a single image.
            for (int face = 0; face < (flags == 0x8 ? 6 : 1); ++face)
            {
                auto* pixels = static_cast<uint8_t*>(tex->mapStream(701, face, 707, false, true));
                ASSERT_NE(pixels, nullptr);
                // 4 * 4 pixels of 4 bytes are 64 bytes; 255 makes them opaque white.
                std::memset(pixels, 255, 64);
                tex->unmapStream();
            }
            // Refuses a name already in use by returning 0, so this also fails if textures of the
            // previous test are still registered.
            H3DRes res = Modules::resources().addNonExistingResource(*tex, true);
            ASSERT_NE(res, 0);
            mResources.push_back(res);
        }
        popMessages();
    }

    // Wraps the samplers and uniforms in body into a material that uses the quad shader, and keeps
    // the handle with the fixture's other resources.
    H3DRes material(const char* name, const std::string& body)
    {
        H3DRes res = h3dDeclareResource(H3DResTypes::Material, name, 0);
        mResources.push_back(res);
        std::string text = "<Material><Shader source=\"bind/quad.shader\"/>" + body + "</Material>";
        EXPECT_TRUE(h3dLoadResource(res, text.data(), int(text.size())));
        return res;
    }

    // The pipeline finds the material by its name alone, so the name must match the one given to
    // material().
    int quadCamera(const char* materialName, const char* context)
    {
        std::string xml = std::string(R"(<Pipeline><CommandQueue><Stage id="Quad"><DrawQuad material=")") +
                          materialName + "\" context=\"" + context + "\"/></Stage></CommandQueue></Pipeline>";
        return addCamera(loadPipeline(xml));
    }
};

} // namespace

TEST_F(MaterialBindingTest, SamplersAreCappedByTheFilterOptionsAndUniformsReachThePixels)
{
    material("bind/green.material", R"(<Sampler name="albedoMap" map="bind/plain.tex"/>
        <Sampler name="detailMap" map="bind/detail.tex"/>
        <Uniform name="tint" a="0" b="1" c="0" d="1"/>)");
    int cam = quadCamera("bind/green.material", "COLOUR");
    h3dSetOption(H3DOptions::MaxAnisotropy, 6);
    h3dSetOption(H3DOptions::TrilinearFiltering, 0);
    fillFrameBuffer(0, 0, 1);
    std::vector<std::string> calls;
    {
        // Only the render is recorded. The calls are copied out before the recording ends with the
        // block, so that option changes and the read back stay out of the list.
        gl_recorder::Recording recording;
        h3dRender(cam);
        calls = recording.calls();
    }
    // Put back before the first check, since the options are shared with the tests that follow.
    h3dSetOption(H3DOptions::MaxAnisotropy, 1);
    h3dSetOption(H3DOptions::TrilinearFiltering, 1);
    // The two white textures add (1 + 1) * 0.001 = 0.002 per channel, about half a step of 255,
    // which the tolerance absorbs.
    EXPECT_TRUE(near(pixel(readFrame(), 32, 32), {0, 255, 0, 255}));

    auto has = [&calls](const std::string& text) { return std::find(calls.begin(), calls.end(), text) != calls.end(); };
    // Trilinear without the option is bilinear (the texture has mipmaps); point stays point.
    EXPECT_TRUE(
        has(gl_recorder::call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST)));
    EXPECT_FALSE(
        has(gl_recorder::call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)));
    EXPECT_TRUE(
        has(gl_recorder::call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)));
    // Drivers without anisotropic filtering get no anisotropy calls at all.
    const std::string anisoCall =
        gl_recorder::callStart("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT);
    // rfind with position 0 tests for a prefix, so a call with any anisotropy value counts as a
    // sign that the driver supports it.
    if (std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(anisoCall, 0) == 0; }))
    {
        // Option 6 allows 8x: 16x is capped, 2x is kept.
        EXPECT_TRUE(has(gl_recorder::call("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f)));
        EXPECT_FALSE(has(gl_recorder::call("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f)));
        EXPECT_TRUE(has(gl_recorder::call("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f)));
    }
}

TEST_F(MaterialBindingTest, CubeMapOnATwoDimensionalSamplerBindsNoTextureButSetsUniforms)
{
    material("bind/cube.material", R"(<Sampler name="albedoMap" map="bind/cube.tex"/>
        <Uniform name="tint" a="1" b="0" c="1" d="1"/>)");
    int cam = quadCamera("bind/cube.material", "COLOUR");
    fillFrameBuffer(0, 0, 0);
    std::vector<std::string> calls;
    {
        gl_recorder::Recording recording;
        h3dRender(cam);
        calls = recording.calls();
    }
    // The units are only emptied, never given the cube map.
    const std::string cubeBind = gl_recorder::callStart("glBindTexture", GL_TEXTURE_CUBE_MAP);
    // Binding 0 just clears a unit and is allowed; any other id on the cube target would be the
    // mismatched texture. A render with no cube binds at all passes as well.
    for (const std::string& call : calls)
    {
        if (call.rfind(cubeBind, 0) == 0)
        {
            EXPECT_EQ(call, gl_recorder::call("glBindTexture", GL_TEXTURE_CUBE_MAP, 0));
        }
    }
    // Magenta is the tint itself, so the quad was drawn and its uniforms were set although the
    // sampler got no texture.
    EXPECT_TRUE(near(pixel(readFrame(), 32, 32), {255, 0, 255, 255}));
}

TEST_F(MaterialBindingTest, FrameBufferSizeIsTheFarCornerOfTheViewport)
{
    material("bind/size.material", "");
    int cam = quadCamera("bind/size.material", "SIZE");
    h3dSetNodeParamI(cam, 608, 16);
    h3dSetNodeParamI(cam, 609, 8);
    h3dSetNodeParamI(cam, 610, 40);
    h3dSetNodeParamI(cam, 611, 48);
    fillFrameBuffer(0, 0, 1);
    h3dRender(cam);
    // The uniform holds 16 + 40 = 56 and 8 + 48 = 56, that is offset plus size; the bare size
    // would give 40 and 48. The shader divides by 255, so the bytes read back are the numbers
    // themselves.
    EXPECT_TRUE(near(pixel(readFrame(), 32, 32), {56, 56, 0, 255}, 1));
}

TEST_F(RendererTest, GeometryBeforeTheLightLoopSeesTheLastQueuedLight)
{
    H3DRes pipe = loadPipeline(R"(<Pipeline><CommandQueue><Stage id="Main">
        <DrawGeometry context="AMBIENT"/>
        <DoForwardLightLoop context="LIGHTING"/>
      </Stage></CommandQueue></Pipeline>)");
    int cam = addCamera(pipe);
    addBox(0, 0, -5);
    int first = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "");
    int last = h3dAddLightNode(H3DRootNode, "", 0, "LIGHTING", "");
    // Both lights sit at the box and have the same range, so each of them lights it and the loop
    // makes one call per light.
    for (int light : {first, last})
    {
        h3dSetNodeTransform(light, 0, 0, -5, 0, 0, 0, 1, 1, 1);
        h3dSetNodeParamF(light, 501, 0, 10);
    }
    h3dRender(cam);
    // The queue's order is the lights' slot order, which is creation order only in a fresh scene
    // graph: the light loop's last call names the last queued light.
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].context, "AMBIENT");
    // The ambient pass runs before the loop has chosen a light, yet one is already current. The
    // last check pins down which: the one the loop ends with.
    ASSERT_NE(gCalls[0].light, nullptr);
    // A set, because the order in which the loop visits the two lights is not fixed.
    const std::set<int> looped{gCalls[1].light->getHandle(), gCalls[2].light->getHandle()};
    EXPECT_EQ(looped, (std::set<int>{first, last}));
    EXPECT_EQ(gCalls[0].light, gCalls[2].light);
}
