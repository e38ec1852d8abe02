/*
 * Checks what the render device makes GL do: which pixels arrive in a render buffer, and which
 * calls a state change costs. The device's setters note the wanted state; commitStates, and the
 * draws and clears that apply state themselves, send what changed. One fixture works on render
 * buffers through clears and read-back, the other draws quads with two small programs. Pixel tests
 * read the target back and sample a few points, while the caching tests count or order the calls
 * in a Recording. Reading back resets the cached state, so a test that goes on drawing has to set
 * its buffers and layout again. The last test starts the whole engine.
 */
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/device/TextureFormat.h"
#include "engine/horde3d/tests/GlFixture.h"
#include "engine/horde3d/tests/GlRecorder.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace Horde3D;
using gl_recorder::call;
using gl_recorder::callStart;
using gl_recorder::Recording;
using gl_recorder::StringOverride;
using horde3d_test::GlTest;
using horde3d_test::hasMessage;
using horde3d_test::popMessages;
using testing_support::pixelNear;
using testing_support::Rgba;

namespace
{

// Positions are passed through as clip-space coordinates without any matrix, so a quad's x range
// maps straight to pixel columns.
const char* kColorVS = "attribute vec3 vertPos;\n"
                       "void main() { gl_Position = vec4(vertPos, 1.0); }\n";
// The colour comes from a uniform, so each draw can leave a distinct, exactly known value in the
// target.
const char* kColorFS = "uniform mediump vec4 color;\n"
                       "void main() { gl_FragColor = color; }\n";
const char* kTexturedVS = "attribute vec3 vertPos;\n"
                          "attribute vec2 texCoords0;\n"
                          "varying vec2 uv;\n"
                          "void main() { uv = texCoords0; gl_Position = vec4(vertPos, 1.0); }\n";
const char* kTexturedFS = "precision mediump float;\n"
                          "uniform sampler2D tex;\n"
                          "varying vec2 uv;\n"
                          "void main() { gl_FragColor = texture2D(tex, uv); }\n";

// With 32 pixels, clip-space x from -1 to 0 covers columns 0 to 15 and 0 to 1 covers 16 to 31. The
// tests sample well inside a half, at 4 or 28, to stay clear of the edges.
const int kSize = 32;

// Draws into a 32 x 32 render buffer with a plain-colour and a textured program; vertices are
// x, y, z, u, v floats, one vertex layout per program.
class Drawing : public GlTest
{
protected:
    // The layouts are registered before the shaders are created because a program knows only the
    // layouts that existed when it was made. With the order reversed, the draws in this fixture
    // would leave the target untouched.
    void SetUp() override
    {
        GlTest::SetUp();
        VertexLayoutAttrib position;
        position.semanticName = "vertPos";
        position.size = 3;
        mPositionLayout = device().registerVertexLayout(1, &position);
        VertexLayoutAttrib textured[2] = {position, {}};
        textured[1].semanticName = "texCoords0";
        textured[1].size = 2;
        // The texture coordinates follow three floats of position: 3 x 4 = 12 bytes.
        textured[1].offset = 12;
        mTexturedLayout = device().registerVertexLayout(2, textured);

        mColorShader = device().createShader(kColorVS, kColorFS);
        mTexturedShader = device().createShader(kTexturedVS, kTexturedFS);
        ASSERT_NE(mColorShader, 0u) << device().getShaderLog();
        ASSERT_NE(mTexturedShader, 0u) << device().getShaderLog();

        // One colour buffer with depth and no multisampling. It stays selected for the test, with
        // a viewport that covers it exactly.
        mTarget = device().createRenderBuffer(kSize, kSize, TextureFormat::RGBA8, true, 1, 0);
        ASSERT_NE(mTarget, 0u);
        device().setRenderBuffer(mTarget);
        device().setViewport(0, 0, kSize, kSize);
        clearTo({0, 0, 0, 1});
    }

    // The list must hold four values, since the device reads a colour through a bare pointer. The
    // list outlives the call, so the pointer stays valid while it is used. Depth goes back to 1,
    // the far end.
    void clearTo(std::initializer_list<float> rgba)
    {
        device().clear(ClearFlags::Color0 | ClearFlags::Depth, std::data(rgba), 1.f);
    }

    // A quad from x0 to x1 (clip space) over the whole height, at depth z, wound counter-clockwise.
    std::vector<float> quad(float x0, float x1, float z = 0.f)
    {
        // The order is bottom left, bottom right, top left, top right, as a triangle strip wants
        // it. Each vertex is five floats, so the stride is 20 bytes and a quad takes 80.
        return {x0, -1, z, 0, 0, x1, -1, z, 1, 0, x0, 1, z, 0, 1, x1, 1, z, 1, 1};
    }

    uint32_t vertexBuffer(const std::vector<float>& vertices, bool clientMemory = false)
    {
        return device().createVertexBuffer(uint32_t(vertices.size() * 4), vertices.data(), clientMemory);
    }

    void useColor(float r, float g, float b, float a = 1.f)
    {
        // The shader is bound before the constant is set, because GL writes uniforms to the
        // program in use.
        device().bindShader(mColorShader);
        float color[4] = {r, g, b, a};
        device().setShaderConst(device().getShaderConstLoc(mColorShader, "color"), ShaderConstType::Float4, color);
    }

    // Layout 0 stands for the position-only layout; 0 is never a valid layout handle, so it is
    // free for this. The stride is 20 even then: the position layout steps over the u and v that
    // each vertex still carries.
    void drawQuad(uint32_t vb, uint32_t layout = 0)
    {
        device().setVertexBuffer(0, vb, 0, 20);
        device().setVertexLayout(layout != 0 ? layout : mPositionLayout);
        device().draw(PrimitiveType::TriangleStrip, 0, 4);
    }

    // Calling this in the middle of a test has a price: the vertex buffer and layout set before it
    // are forgotten, so the next draw needs them again.
    std::vector<uint8_t> pixels()
    {
        std::vector<uint8_t> result = readColor(mTarget);
        // Reading back resets the cache and binds the default framebuffer: draw on where we were.
        device().setRenderBuffer(mTarget);
        return result;
    }

    uint32_t mPositionLayout = 0, mTexturedLayout = 0;
    uint32_t mColorShader = 0, mTexturedShader = 0;
    uint32_t mTarget = 0;
};

// Needs no shaders or geometry: each pixel these tests check comes from a clear.
class RenderBuffers : public GlTest
{
protected:
    // A new RGBA8 render buffer, selected, with the viewport over it, cleared to rgba.
    uint32_t selectNew(int width, int height, bool depth, std::initializer_list<float> rgba)
    {
        uint32_t rb = device().createRenderBuffer(uint32_t(width), uint32_t(height), TextureFormat::RGBA8, depth, 1, 0);
        // EXPECT and not ASSERT, since a fatal googletest assertion can only be used in a function
        // that returns void.
        EXPECT_NE(rb, 0u);
        device().setRenderBuffer(rb);
        device().setViewport(0, 0, width, height);
        device().clear(ClearFlags::Color0 | ClearFlags::Depth, std::data(rgba), 1.f);
        return rb;
    }
};

TEST_F(RenderBuffers, ClearedBufferReadsBackItsColor)
{
    // Expected bytes are the clear values times 255, rounded: 0.5 gives 127.5 and so 128, 0.25
    // gives 63.75 and so 64. The uneven size of 16 x 8 would expose a swap of width and height.
    uint32_t rb = selectNew(16, 8, true, {1.f, 0.5f, 0.25f, 1.f});

    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> data(16 * 8 * 4, 0);
    ASSERT_TRUE(device().getRenderBufferData(rb, 0, &width, &height, &components, data.data(), int(data.size())));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(components, 4);
    for (auto [x, y] : {std::pair{0, 0}, {15, 7}, {8, 4}})
        EXPECT_TRUE(pixelNear(data, width, x, y, {255, 128, 64, 255}));
    savePng(data, width, height);
}

TEST_F(RenderBuffers, ClearWithoutColorGivesTransparentBlackAndSkipsMissingDepth)
{
    uint32_t colorOnly = selectNew(8, 8, false, {1, 1, 1, 1});

    {
        Recording rec;
        // Asking to clear depth on a buffer without depth must not even commit pending states, so
        // the recording stays empty.
        device().clear(ClearFlags::Depth, nullptr, 1.f);
        EXPECT_TRUE(rec.calls().empty()) << "no depth buffer: nothing at all to do";
    }
    EXPECT_TRUE(pixelNear(readColor(colorOnly), 8, 3, 3, {255, 255, 255, 255}));

    // The read-back above bound the default framebuffer, so the buffer has to be selected again or
    // the next clear would go elsewhere.
    device().setRenderBuffer(colorOnly);
    device().clear(ClearFlags::Color0, nullptr);
    EXPECT_TRUE(pixelNear(readColor(colorOnly), 8, 3, 3, {0, 0, 0, 0}));
}

TEST_F(RenderBuffers, ClearObeysScissorAndColorMask)
{
    uint32_t rb = selectNew(8, 8, false, {1, 0, 0, 1});
    const float green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};

    // The green clear is confined to columns 0 to 3. The blue one has no scissor but a closed
    // colour mask, so it must leave both halves alone: column 1 stays green and column 6 keeps the
    // first red.
    device().setScissorTest(true);
    device().setScissorRect(0, 0, 4, 8);
    device().clear(ClearFlags::Color0, green);
    device().setScissorTest(false);
    device().setColorWriteMask(false);
    device().clear(ClearFlags::Color0, blue);
    device().setColorWriteMask(true);
    // Setting the mask only notes it; the commit sends the reopened mask to GL, so the closed one
    // does not linger there.
    device().commitStates();

    std::vector<uint8_t> data = readColor(rb);
    EXPECT_TRUE(pixelNear(data, 8, 1, 4, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(data, 8, 6, 4, {255, 0, 0, 255}));
}

TEST_F(RenderBuffers, ReadBackRefusesWhatItCannotDeliver)
{
    uint32_t rb = device().createRenderBuffer(4, 4, TextureFormat::RGBA8, true, 1, 0);
    uint32_t colorOnly = device().createRenderBuffer(4, 4, TextureFormat::RGBA8, false, 1, 0);
    // The 0xAB filling makes it visible later whether a refused read wrote anything. 4 x 4 x 4 =
    // 64 bytes is the exact size needed, so 63 is the nearest value that must be refused.
    std::vector<uint8_t> data(4 * 4 * 4, 0xAB);

    // One byte short: the outputs are still told.
    int width = 0, height = 0, components = 0;
    EXPECT_FALSE(device().getRenderBufferData(rb, 0, &width, &height, &components, data.data(), 63));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(components, 4);
    // A missing data pointer is refused even with a generous size, and the output pointers may be
    // null too.
    EXPECT_FALSE(device().getRenderBufferData(rb, 0, nullptr, nullptr, nullptr, nullptr, 1000));

    // Indexes 1, 4 and -1 name no colour buffer of rb, colorOnly has no depth to give, and handle
    // 0, the default framebuffer, offers index 0 alone. These refusals are silent, as the empty
    // message list below shows.
    struct Case
    {
        uint32_t rb;
        int bufIndex;
    } cases[] = {{rb, 1}, {rb, 4}, {rb, -1}, {colorOnly, int(DepthBufferIndex)}, {0, 1}};
    for (const Case& c : cases)
        EXPECT_FALSE(device().getRenderBufferData(c.rb, c.bufIndex, nullptr, nullptr, nullptr, data.data(), 64))
            << "buffer " << c.rb << " index " << c.bufIndex;
    EXPECT_TRUE(popMessages().empty());

    // This GL cannot read depth through glReadPixels: a refusal, not a success with stale bytes.
    ASSERT_NE(device().getRenderBufferTex(rb, DepthBufferIndex), 0u);
    // Here the depth buffer exists, so the sizes and the single component are reported before GL
    // fails. The untouched 0xAB and the one warning show that the failure was noticed.
    EXPECT_FALSE(
        device().getRenderBufferData(rb, int(DepthBufferIndex), &width, &height, &components, data.data(), 64));
    EXPECT_EQ(components, 1);
    EXPECT_EQ(data[0], 0xAB);
    auto messages = popMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("Failed to read back render buffer data", 0), 0u);
}

TEST_F(RenderBuffers, DefaultFramebufferReadsTheViewport)
{
    device().setRenderBuffer(0);
    // The default framebuffer has no size of its own in the device: the viewport stands in for it.
    // The offset of 8, 8 shows that the read starts at the viewport's corner and not at 0, 0.
    device().setViewport(8, 8, 16, 16);
    const float cyan[4] = {0, 1, 1, 1};
    device().clear(ClearFlags::Color0, cyan);

    int width = 0, height = 0;
    device().getRenderBufferSize(0, &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    std::vector<uint8_t> data(16 * 16 * 4);
    ASSERT_TRUE(device().getRenderBufferData(0, 0, &width, &height, nullptr, data.data(), int(data.size())));
    EXPECT_TRUE(pixelNear(data, 16, 5, 5, {0, 255, 255, 255}));
}

// beginRendering looks up which framebuffer GL has bound in order to know the default one. It must
// not mistake a render buffer's own framebuffer for it: setRenderBuffer(0) would then go on
// drawing into rb, and the cyan clear would overwrite the red that is checked at the end.
TEST_F(RenderBuffers, ReadingBackFromASelectedBufferKeepsTheDefaultFramebuffer)
{
    uint32_t rb = selectNew(8, 8, false, {1, 0, 0, 1});
    const float cyan[4] = {0, 1, 1, 1};
    readColor(rb);
    device().beginRendering();

    // The render buffer's framebuffer was bound during both looks at GL's binding.
    device().setRenderBuffer(rb);
    device().beginRendering();
    device().setRenderBuffer(0);
    device().setViewport(0, 0, 8, 8);
    device().clear(ClearFlags::Color0, cyan);
    EXPECT_TRUE(pixelNear(readColor(rb), 8, 4, 4, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(readColor(0), 8, 4, 4, {0, 255, 255, 255}));
}

TEST_F(RenderBuffers, CreationFallsBackOrRefuses)
{
    // Four samples are more than this GPU offers. The request is not refused but falls back with a
    // warning, whereas the unsupported format and the second colour buffer below give handle 0
    // without a message.
    uint32_t multisampled = device().createRenderBuffer(8, 8, TextureFormat::RGBA8, true, 1, 4);
    EXPECT_NE(multisampled, 0u);
    EXPECT_TRUE(hasMessage(popMessages(), "GPU does not support desired multisampling quality for render target", 2));

    EXPECT_EQ(device().createRenderBuffer(8, 8, TextureFormat::RGBA16F, true, 1, 0), 0u);
    EXPECT_EQ(device().createRenderBuffer(8, 8, TextureFormat::RGBA8, true, 2, 0), 0u);
    EXPECT_TRUE(popMessages().empty());
    // Taken while the multisampled buffer is alive, so it includes that buffer's colour texture.
    uint32_t before = device().getTextureMemory();
    // GL cannot render into a compressed format: the framebuffer is incomplete.
    EXPECT_EQ(device().createRenderBuffer(8, 8, TextureFormat::ETC1, true, 1, 0), 0u);
    EXPECT_EQ(device().getTextureMemory(), before) << "partial objects are destroyed";

    // Depth only, as for shadow maps: the depth texture is the one to sample.
    uint32_t shadow = device().createRenderBuffer(64, 64, TextureFormat::RGBA8, true, 0, 0);
    ASSERT_NE(shadow, 0u);
    EXPECT_NE(device().getRenderBufferTex(shadow, DepthBufferIndex), 0u);
    // A missing colour buffer and an index out of range both answer 0, so callers can probe for a
    // texture without checking first.
    EXPECT_EQ(device().getRenderBufferTex(shadow, 0), 0u);
    EXPECT_EQ(device().getRenderBufferTex(shadow, 5), 0u);

    device().destroyRenderBuffer(shadow);
    device().destroyRenderBuffer(multisampled);
    // The shadow buffer came and went after before was taken, which leaves the multisampled buffer
    // to be subtracted. Its colour texture is 8 x 8 x 4 = 256 bytes; depth textures count as 0
    // bytes.
    EXPECT_EQ(device().getTextureMemory(), before - 8 * 8 * 4);
}

// A texture that is still bound for sampling while it is being rendered into forms a feedback
// loop, which GL leaves undefined. That is why all 16 units are emptied, not just units 0 and 3
// that were used here.
TEST_F(RenderBuffers, SelectingABufferUnbindsEveryTextureUnitFirst)
{
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, false, false, false);
    uint32_t rb = device().createRenderBuffer(4, 4, TextureFormat::RGBA8, false, 1, 0);
    device().setTexture(0, tex, 0);
    device().setTexture(3, tex, 0);
    device().commitStates();

    Recording rec;
    device().setRenderBuffer(rb);
    int bindFramebuffer = rec.indexOf("glBindFramebuffer");
    ASSERT_GE(bindFramebuffer, 0);
    EXPECT_EQ(rec.count(call("glBindTexture", GL_TEXTURE_2D, 0)), 16u);
    // Unit 15 is the last to be emptied, so finding it before glBindFramebuffer shows that the
    // whole sweep came first.
    EXPECT_LT(rec.indexOf(call("glActiveTexture", GL_TEXTURE0 + 15)), bindFramebuffer);

    device().setTexture(0, tex, 0);
    device().commitStates();
    rec.clear();
    // The default framebuffer has no texture attached, so going back to it needs no sweep and
    // leaves the bindings alone.
    device().setRenderBuffer(0);
    EXPECT_EQ(rec.count("glBindTexture"), 0u);
    EXPECT_EQ(rec.count("glActiveTexture"), 0u);
}

TEST_F(RenderBuffers, DiscardNamesTheAttachmentsWhenTheDriverCan)
{
    {
        Recording rec;
        device().discardRenderBuffer(true, true, false);
        device().discardRenderBuffer(false, false, false);
        // The second discard names nothing and must send nothing, so one call remains from the
        // two. Its recorded text carries the attachment names after the closing parenthesis.
        ASSERT_EQ(rec.calls().size(), 1u);
        EXPECT_EQ(rec.calls()[0], call("glDiscardFramebufferEXT", GL_FRAMEBUFFER, 2) + " " +
                                      std::to_string(GL_COLOR_ATTACHMENT0) + " " + std::to_string(GL_DEPTH_ATTACHMENT));
    }
    // This extension list leaves out the discard extension. The device then has to drop the
    // request quietly, since discarding is just a hint and the picture does not depend on it.
    StringOverride extensions(GL_EXTENSIONS, "GL_OES_depth_texture GL_EXT_texture_filter_anisotropic");
    GpuDevice without;
    ASSERT_TRUE(without.init());
    Recording rec;
    without.discardRenderBuffer(true, true, true);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(RenderBuffers, WithoutDepthTexturesDepthGoesToARenderbuffer)
{
    StringOverride extensions(GL_EXTENSIONS, "GL_EXT_texture_filter_anisotropic");
    GpuDevice plain;
    ASSERT_TRUE(plain.init());
    uint32_t rb = plain.createRenderBuffer(8, 8, TextureFormat::RGBA8, true, 1, 0);
    ASSERT_NE(rb, 0u);
    // Without the depth texture extension there is nothing to sample, so the texture handle is 0.
    // The device must still remember that depth exists, or the depth clear below would be skipped
    // as it is for a colour-only buffer.
    EXPECT_EQ(plain.getRenderBufferTex(rb, DepthBufferIndex), 0u);
    plain.setRenderBuffer(rb);
    plain.setViewport(0, 0, 8, 8);
    Recording rec;
    plain.clear(ClearFlags::Depth, nullptr, 0.5f);
    EXPECT_EQ(rec.count(call("glClear", GL_DEPTH_BUFFER_BIT)), 1u) << "the renderbuffer counts as depth";
}

// One buffer lives in GL and the other in client memory, and both feed the same layout. Drawing
// them one after the other shows that switching between the two kinds re-points the attributes:
// the left half turns red, the right half blue.
TEST_F(Drawing, TrianglesFromGlAndClientMemoryReachThePixels)
{
    uint32_t glBuffer = vertexBuffer(quad(-1, 0));
    uint32_t clientBuffer = vertexBuffer(quad(0, 1), true);
    useColor(1, 0, 0);
    drawQuad(glBuffer);
    useColor(0, 0, 1);
    drawQuad(clientBuffer);

    std::vector<uint8_t> data = pixels();
    EXPECT_TRUE(pixelNear(data, kSize, 4, 16, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(data, kSize, 28, 16, {0, 0, 255, 255}));
    savePng(data, kSize, kSize);
}

TEST_F(Drawing, IndexedDrawsUseTheIndexFormat)
{
    std::vector<float> vertices = quad(-1, 1);
    uint32_t vb = vertexBuffer(vertices);
    // Two triangles: the first index picks the start, so only the right half is drawn from index 3.
    const uint16_t shortIndices[] = {0, 1, 2, 1, 3, 2};
    const uint32_t intIndices[] = {0, 1, 2, 1, 3, 2};
    struct Case
    {
        IndexFormat::List format;
        const void* data;
        uint32_t size;
    } cases[] = {{IndexFormat::U16, shortIndices, sizeof(shortIndices)},
                 {IndexFormat::U32, intIndices, sizeof(intIndices)}};
    for (const Case& c : cases)
    {
        // The clear wipes the green of the previous format; without it the U32 row could pass on
        // pixels drawn by U16.
        clearTo({0, 0, 0, 1});
        uint32_t ib = device().createIndexBuffer(c.size, c.data);
        device().setIndexBuffer(ib, c.format);
        useColor(0, 1, 0);
        device().setVertexBuffer(0, vb, 0, 20);
        device().setVertexLayout(mPositionLayout);
        // Draws three indices starting at index 3, that is 1, 3, 2: bottom right, top right, top
        // left. GL wants that start in bytes, 6 for U16 and 12 for U32, so a wrong index size
        // would fetch the wrong vertices. Pixel 30, 30 lies inside this triangle and 1, 1 inside
        // the one left out.
        device().drawIndexed(PrimitiveType::TriangleList, 3, 3, 0, 4);
        std::vector<uint8_t> data = pixels();
        EXPECT_TRUE(pixelNear(data, kSize, 30, 30, {0, 255, 0, 255})) << "format " << c.format;
        EXPECT_TRUE(pixelNear(data, kSize, 1, 1, {0, 0, 0, 255})) << "format " << c.format;
    }
}

TEST_F(Drawing, IndexBufferMadeBetweenDrawsDoesNotFoolTheCache)
{
    uint32_t vb = vertexBuffer(quad(-1, 1));
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    uint32_t ib = device().createIndexBuffer(sizeof(indices), indices);
    device().setIndexBuffer(ib, IndexFormat::U16);
    useColor(1, 1, 0);
    device().setVertexBuffer(0, vb, 0, 20);
    device().setVertexLayout(mPositionLayout);
    device().drawIndexed(PrimitiveType::TriangleList, 0, 3, 0, 4);

    // Creating another index buffer binds and unbinds GL's index buffer behind the cache.
    device().createIndexBuffer(sizeof(indices), indices);
    useColor(1, 0, 1);
    // The index buffer was not set again, so the device has to notice that its binding is gone and
    // restore it. Otherwise GL would take the index offset for a client-memory address. The new
    // colour tells this draw from the first, and pixel 30, 30 lies in the second triangle, which
    // the first draw did not cover.
    device().drawIndexed(PrimitiveType::TriangleList, 0, 6, 0, 4);
    EXPECT_TRUE(pixelNear(pixels(), kSize, 30, 30, {255, 0, 255, 255}));
}

TEST_F(Drawing, NothingIsDrawnWhenTheLayoutCannotBeFed)
{
    // This program reads an attribute the registered layouts do not have.
    uint32_t foreign = device().createShader("attribute vec3 vertPos;\nattribute vec4 weights;\n"
                                             "void main() { gl_Position = vec4(vertPos, 1.0) * weights.x; }\n",
                                             kColorFS);
    ASSERT_NE(foreign, 0u);
    uint32_t vb = vertexBuffer(quad(-1, 1));
    float white[4] = {1, 1, 1, 1};

    // Three refusals in a row: no program at all, a program whose weights attribute no layout
    // supplies, and an empty vertex buffer slot. All would draw white, so one black pixel at the
    // end covers the three.
    device().bindShader(0);
    drawQuad(vb);
    device().bindShader(foreign);
    device().setShaderConst(device().getShaderConstLoc(foreign, "color"), ShaderConstType::Float4, white);
    drawQuad(vb);
    // An empty vertex-buffer slot is not read through.
    useColor(1, 1, 1);
    device().setVertexBuffer(0, 0, 0, 20);
    device().setVertexLayout(mPositionLayout);
    device().draw(PrimitiveType::TriangleStrip, 0, 4);
    EXPECT_TRUE(pixelNear(pixels(), kSize, 16, 16, {0, 0, 0, 255}));

    // After a refused draw the layout stays pending: a program that fits draws with it without
    // setting it again.
    device().setVertexBuffer(0, vb, 0, 20);
    device().setVertexLayout(mPositionLayout);
    device().bindShader(foreign);
    device().draw(PrimitiveType::TriangleStrip, 0, 4);
    useColor(0, 1, 0);
    // No setVertexLayout comes before this draw. If the refused draw had marked the layout as
    // applied, nothing would feed the attributes here and the pixel would not turn green.
    device().draw(PrimitiveType::TriangleStrip, 0, 4);
    EXPECT_TRUE(pixelNear(pixels(), kSize, 16, 16, {0, 255, 0, 255}));
}

TEST_F(Drawing, ProgramsOnlyKnowLayoutsRegisteredBeforeThem)
{
    VertexLayoutAttrib position;
    position.semanticName = "vertPos";
    position.size = 3;
    // It has the same attributes as the fixture's position layout, so the time of registration is
    // the one difference. The fixture's shader was made earlier and must refuse it, leaving black.
    uint32_t lateLayout = device().registerVertexLayout(1, &position);
    uint32_t vb = vertexBuffer(quad(-1, 1));
    useColor(1, 1, 1);
    drawQuad(vb, lateLayout);
    EXPECT_TRUE(pixelNear(pixels(), kSize, 16, 16, {0, 0, 0, 255}));

    // The same sources compiled now, after the registration, give a program that accepts the
    // layout.
    uint32_t lateShader = device().createShader(kColorVS, kColorFS);
    device().bindShader(lateShader);
    float white[4] = {1, 1, 1, 1};
    device().setShaderConst(device().getShaderConstLoc(lateShader, "color"), ShaderConstType::Float4, white);
    drawQuad(vb, lateLayout);
    EXPECT_TRUE(pixelNear(pixels(), kSize, 16, 16, {255, 255, 255, 255}));
}

TEST_F(Drawing, BlendDepthAndCullStatesShapeThePixels)
{
    uint32_t near = vertexBuffer(quad(-1, 0, -0.5f));
    uint32_t far = vertexBuffer(quad(-1, 1, 0.5f));
    // Clockwise: the quad seen from behind.
    std::vector<float> back = {1, -1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    uint32_t backFacing = vertexBuffer(back);

    // Clearing obeys the depth write mask, so it goes on first.
    device().setDepthMask(true);
    clearTo({0, 0, 0, 1});
    device().setDepthTest(true);
    device().setDepthFunc(DepthFunc::Less);
    useColor(1, 0, 0);
    // Clip-space z of -0.5 becomes depth 0.25 and 0.5 becomes 0.75, against a cleared 1. On the
    // left the far quad fails the Less test against 0.25 and the red stays; on the right 0.75
    // beats 1 and blue is written.
    drawQuad(near);
    useColor(0, 0, 1);
    drawQuad(far);

    device().setDepthTest(false);
    device().setBlendMode(true, BlendFunc::SrcAlpha, BlendFunc::OneMinusSrcAlpha, BlendFunc::SrcAlpha,
                          BlendFunc::OneMinusSrcAlpha);
    useColor(0, 1, 0, 0.5f);
    // Back faces are culled at this point, so this translucent green must leave no trace, although
    // blending is on and the depth test is off.
    drawQuad(backFacing);
    device().setBlendMode(false);
    // Culling front faces instead lets the same quad through, and it covers the right half in
    // white.
    device().setCullMode(CullMode::Front);
    useColor(1, 1, 1);
    drawQuad(backFacing);
    device().setCullMode(CullMode::Back);

    std::vector<uint8_t> data = pixels();
    savePng(data, kSize, kSize);
    EXPECT_TRUE(pixelNear(data, kSize, 4, 16, {255, 0, 0, 255})) << "the near quad wins the depth test";
    // On the right, the far blue quad: culled back face first, then drawn from behind in white.
    EXPECT_TRUE(pixelNear(data, kSize, 28, 16, {255, 255, 255, 255}));
}

TEST_F(Drawing, BlendingMixesWithWhatIsThere)
{
    uint32_t vb = vertexBuffer(quad(-1, 1));
    clearTo({0, 0, 1, 1});
    device().setBlendMode(true, BlendFunc::SrcAlpha, BlendFunc::OneMinusSrcAlpha, BlendFunc::One, BlendFunc::Zero);
    useColor(1, 0, 0, 0.5f);
    drawQuad(vb);
    // Colour is 0.5 x red + 0.5 x blue, 127.5 in each channel, hence a tolerance of 2 for
    // rounding. Alpha uses One and Zero, so the source's 0.5 replaces what was there and gives
    // 128.
    EXPECT_TRUE(pixelNear(pixels(), kSize, 16, 16, {128, 0, 127, 128}, 2));
}

TEST_F(Drawing, TexturedQuadSamplesTheBoundTexture)
{
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 2, 2, 1, TextureFormat::RGBA8, false, false, false);
    // Rows bottom-up: red, green / blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    device().uploadTextureData(tex, 0, 0, texels);
    uint32_t vb = vertexBuffer(quad(-1, 1));

    device().bindShader(mTexturedShader);
    // The sampler uniform and setTexture must name the same unit. Unit 2 is used because a sampler
    // starts out at 0 in GL, so a lost uniform would show.
    device().setShaderSampler(device().getShaderSamplerLoc(mTexturedShader, "tex"), 2);
    // Point sampling with clamped edges gives each texel a solid 16 x 16 block, so the sampled
    // pixels have exact colours with no blend of neighbours.
    device().setTexture(2, tex, SamplerState::Point | SamplerState::AddrClamp);
    drawQuad(vb, mTexturedLayout);

    std::vector<uint8_t> data = pixels();
    savePng(data, kSize, kSize);
    // Row 0 of the read-back is the bottom row, matching the texel order: 4, 4 shows the first
    // texel and 28, 28 the last.
    EXPECT_TRUE(pixelNear(data, kSize, 4, 4, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(data, kSize, 28, 4, {0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(data, kSize, 4, 28, {0, 0, 255, 255}));
    EXPECT_TRUE(pixelNear(data, kSize, 28, 28, {255, 255, 255, 255}));
}

TEST_F(Drawing, SamplerStateIsAppliedOnlyWhenItChanges)
{
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, true, false, false);
    Recording rec;
    device().setTexture(1, tex, SamplerState::Trilinear | SamplerState::AddrWrap);
    device().commitStates();
    // The texture has mipmaps, which is why the filters name a mipmap mode.
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)), 1u);
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)), 1u);

    rec.clear();
    // Filter and wrap settings belong to the GL texture object, not to the unit. Binding the same
    // texture to another unit with the same state therefore sends no parameters.
    device().setTexture(4, tex, SamplerState::Trilinear | SamplerState::AddrWrap);
    device().commitStates();
    EXPECT_EQ(rec.count("glTexParameteri"), 0u);
    EXPECT_EQ(rec.count(call("glActiveTexture", GL_TEXTURE0 + 4)), 1u);
    EXPECT_EQ(rec.count("glActiveTexture"), 1u) << "only the unit that was set is bound again";

    rec.clear();
    // Same unit and same texture, but a different state: now the parameters have to be sent again.
    device().setTexture(4, tex, SamplerState::Point | SamplerState::AddrClamp);
    device().commitStates();
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)), 1u);
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)), 1u);
}

// Software rasterisers take anisotropic filtering far slower than the rest of a frame: they get none,
// even when they name the extension; hardware keeps the sampler's anisotropy.
TEST_F(Drawing, SoftwareRasterisersGetNoAnisotropy)
{
    // The last string contains "LLVM" just as the first does, yet names hardware. Looking for that
    // word would wrongly take the filtering away, so the rasteriser's own name has to decide.
    const struct
    {
        const char* renderer;
        bool anisotropic;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {"softpipe", false},
        {"Mali-G78", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true},
    };
    StringOverride extensions(GL_EXTENSIONS, "GL_EXT_texture_filter_anisotropic");
    const std::string aniso8 = call("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
    for (const auto& c : cases)
    {
        StringOverride renderer(GL_RENDERER, c.renderer);
        GpuDevice probe;
        ASSERT_TRUE(probe.init()) << c.renderer;
        const auto messages = popMessages();
        // The note about the software rasteriser must appear exactly when filtering is switched
        // off. The "not supported" warning must stay away in all rows, because the extension is on
        // offer in each.
        EXPECT_EQ(hasMessage(messages, "Software rasteriser: anisotropic filtering off", 3), !c.anisotropic)
            << c.renderer;
        EXPECT_FALSE(hasMessage(messages, "Extension EXT_texture_filter_anisotropic not supported", 2)) << c.renderer;
        uint32_t tex = probe.createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, true, false, false);
        Recording rec;
        probe.setTexture(0, tex, SamplerState::Trilinear | SamplerState::Aniso8 | SamplerState::AddrWrap);
        probe.commitStates();
        // Aniso8 is requested in every row. A software rasteriser gets no anisotropy parameter,
        // while the trilinear filter is still applied as usual.
        EXPECT_EQ(rec.count(aniso8), c.anisotropic ? 1u : 0u) << c.renderer;
        EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)), 1u)
            << c.renderer;
    }
}

TEST_F(Drawing, DepthComparisonNeedsShadowSamplersAndTheOption)
{
    // The real driver lacks shadow samplers, so the override announces them; the caps test for the
    // plain device expects this capability to be off.
    StringOverride extensions(GL_EXTENSIONS, "GL_OES_depth_texture GL_EXT_shadow_samplers "
                                             "GL_EXT_texture_filter_anisotropic");
    GpuDevice shadowed;
    ASSERT_TRUE(shadowed.init());
    EXPECT_TRUE(shadowed.getCaps().texShadowCompare);
    uint32_t depth = shadowed.createTexture(TextureTypes::Tex2D, 16, 16, 1, TextureFormat::DEPTH, false, false, false);
    std::string compare =
        call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);

    Recording rec;
    shadowed.setTexture(0, depth, SamplerState::CompLEqual);
    shadowed.commitStates();
    EXPECT_EQ(rec.count(compare), 1u);
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL)), 1u);

    Modules::options().noDepthCompare = true;
    rec.clear();
    // Point is added so that the sampler state differs from the one already applied. With an
    // unchanged state nothing would be sent, and the missing compare mode would prove nothing; the
    // GL_NEAREST check below shows that parameters did go out.
    shadowed.setTexture(0, depth, SamplerState::CompLEqual | SamplerState::Point);
    shadowed.commitStates();
    // The options are shared through Modules, so the switch is put back as soon as the commit has
    // used it.
    Modules::options().noDepthCompare = false;
    EXPECT_EQ(rec.count(callStart("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT)), 0u);
    EXPECT_EQ(rec.count(call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)), 1u);
}

TEST_F(Drawing, CommitsSendOnlyWhatChangedInAFixedOrder)
{
    uint32_t vb = vertexBuffer(quad(-1, 1));
    uint32_t tex = device().createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::RGBA8, false, false, false);
    const uint16_t indices[] = {0, 1, 2};
    uint32_t ib = device().createIndexBuffer(sizeof(indices), indices);
    useColor(1, 1, 1);
    // This first draw flushes whatever was pending, so the recording starts from a state GL
    // already has.
    drawQuad(vb);

    Recording rec;
    device().draw(PrimitiveType::TriangleStrip, 0, 4);
    EXPECT_EQ(rec.calls(), std::vector<std::string>{call("glDrawArrays", GL_TRIANGLE_STRIP, 0, 4)})
        << "an unchanged state sends nothing";

    rec.clear();
    // The depth, blend and cull values equal the current ones and cost nothing. The viewport is
    // the exception: setting it sends it again even when it is unchanged.
    device().setDepthTest(false);
    device().setBlendMode(false);
    device().setCullMode(CullMode::Back);
    device().setViewport(0, 0, kSize, kSize);
    device().commitStates();
    EXPECT_EQ(rec.calls(), std::vector<std::string>{call("glViewport", 0, 0, kSize, kSize)});

    rec.clear();
    // The setters are called in a different order from the one expected below, which shows that
    // the commit decides the order and not the caller.
    device().setVertexLayout(mPositionLayout);
    device().setTexture(0, tex, 0);
    device().setIndexBuffer(ib, IndexFormat::U16);
    device().setScissorRect(1, 2, 3, 4);
    device().setBlendMode(true, BlendFunc::One, BlendFunc::One, BlendFunc::One, BlendFunc::One);
    device().setViewport(0, 0, kSize, kSize);
    device().commitStates();
    int viewport = rec.indexOf("glViewport");
    int states = rec.indexOf(call("glEnable", GL_BLEND));
    int scissor = rec.indexOf("glScissor");
    int indexBuffer = rec.indexOf(callStart("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER));
    int textures = rec.indexOf("glActiveTexture");
    int attributes = rec.indexOf("glVertexAttribPointer");
    // indexOf gives -1 for a missing call. Requiring viewport >= 0 and strictly rising positions
    // after it also proves that the other five calls were made.
    EXPECT_TRUE(viewport >= 0 && viewport < states && states < scissor && scissor < indexBuffer &&
                indexBuffer < textures && textures < attributes)
        << viewport << " " << states << " " << scissor << " " << indexBuffer << " " << textures << " " << attributes;
    EXPECT_EQ(rec.count(call("glBlendFunc", GL_ONE, GL_ONE)), 1u);
    EXPECT_EQ(rec.count("glEnableVertexAttribArray"), 0u) << "attribute 0 is enabled already";
}

TEST_F(Drawing, SeparateBlendFactorsOnlyWhenColorAndAlphaDiffer)
{
    Recording rec;
    device().setBlendMode(true, BlendFunc::SrcAlpha, BlendFunc::OneMinusSrcAlpha, BlendFunc::SrcAlpha,
                          BlendFunc::OneMinusSrcAlpha);
    device().commitStates();
    // Colour and alpha factors differ here, so a plain glBlendFunc could not express them and the
    // separate form is needed.
    device().setBlendMode(true, BlendFunc::DestColor, BlendFunc::Zero, BlendFunc::DestAlpha, BlendFunc::One);
    device().commitStates();
    // Alpha-to-coverage shares its change tracking with blending, so this commit sends the
    // separate factors a second time. That is where the count of 2 comes from.
    device().setAlphaToCoverage(true);
    device().commitStates();
    EXPECT_EQ(rec.count(call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), 1u);
    EXPECT_EQ(rec.count(call("glBlendFuncSeparate", GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ONE)), 2u)
        << "a blend-state change re-applies the whole blend state";
    EXPECT_EQ(rec.count(call("glEnable", GL_SAMPLE_ALPHA_TO_COVERAGE)), 1u);
}

// The defaults are sent even where the device already believes them to be set, since GL may have
// been changed from outside. The counts cover all 16 attributes and all 16 texture units; the
// defaults include back-face culling on, depth writes off, and depth test and blending off. The
// default framebuffer is bound last.
TEST_F(Drawing, ResetUnbindsEverythingAndKeepsNoStaleBelief)
{
    Recording rec;
    device().resetStates();
    EXPECT_EQ(rec.count("glDisableVertexAttribArray"), 16u);
    EXPECT_EQ(rec.count(call("glBindTexture", GL_TEXTURE_2D, 0)), 16u);
    EXPECT_EQ(rec.count(call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0)), 1u);
    EXPECT_EQ(rec.count(call("glEnable", GL_CULL_FACE)), 1u);
    EXPECT_EQ(rec.count(call("glCullFace", GL_BACK)), 1u);
    EXPECT_EQ(rec.count(call("glColorMask", 1, 1, 1, 1)), 1u);
    EXPECT_EQ(rec.count(call("glDepthMask", 0)), 1u);
    EXPECT_EQ(rec.count(call("glDisable", GL_DEPTH_TEST)), 1u);
    EXPECT_EQ(rec.count(call("glDisable", GL_BLEND)), 1u);
    EXPECT_EQ(rec.calls().back(), call("glBindFramebuffer", GL_FRAMEBUFFER, 0));
}

// The whole engine on the shared context: what the game does at start.
TEST(Engine, StartsHeadlessOnLlvmpipe)
{
    // This test does not use the fixture, so it checks for itself that a GL context exists before
    // starting the engine.
    ASSERT_TRUE(testing_support::GlContext::get().ok()) << testing_support::GlContext::get().error();
    EXPECT_TRUE(h3dInit());
    EXPECT_TRUE(h3dInit()) << "a second call only resets the pixel store";
    EXPECT_NE(gl_recorder::driverString(GL_RENDERER).find("llvmpipe"), std::string::npos);
    EXPECT_TRUE(Modules::device().getCaps().texDepth);

    float before = h3dGetStat(H3DStats::TextureVMem, false);
    uint32_t tex =
        Modules::device().createTexture(TextureTypes::Tex2D, 1024, 1024, 1, TextureFormat::RGBA8, false, false, false);
    // The statistic is in MiB: 1024 x 1024 x 4 bytes is 4. It is compared with a value read just
    // before, because the engine may hold textures of its own.
    EXPECT_FLOAT_EQ(h3dGetStat(H3DStats::TextureVMem, false), before + 4.f);
    Modules::device().destroyTexture(tex);
    float buffers = h3dGetStat(H3DStats::GeometryVMem, false);
    uint32_t vb = Modules::device().createVertexBuffer(512 * 1024, nullptr);
    // 512 x 1024 bytes is half a MiB, so the statistic must keep fractions.
    EXPECT_FLOAT_EQ(h3dGetStat(H3DStats::GeometryVMem, false), buffers + 0.5f);
    Modules::device().destroyBuffer(vb);
    // Empties the message queue that starting the engine has filled.
    popMessages();
}

} // namespace
