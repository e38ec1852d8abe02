/*
 * Draws quads through the device into a real GL context and compares the pixels read back with
 * colours worked out on the CPU. A drawing test clears to a known background, wraps a texture and
 * a vertex buffer in owning pointers, picks the blend factors, renders a range of quads and then
 * samples the centre of each quadrant. GL state such as blending and constant attributes outlives
 * a single draw, so the fixture puts it into a known state before the body runs. The last test
 * needs no context and checks index data, range checks and ownership in client memory.
 */
#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/tests/ParticleProgram.h"
#include "testing/GlContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using PyroParticles::CGraphics_OGL;
using PyroParticles::PyroGraphics::CBitmap;
using PyroParticles::PyroGraphics::IDevice;
using PyroParticles::PyroGraphics::ITexture;
using PyroParticles::PyroGraphics::IVertexBuffer;
using PyroParticles::PyroGraphics::IVertexBuffer2;
using testing_support::GlContext;
using testing_support::Rgba;

namespace
{
// Positions pass through as clip coordinates, so a rectangle from -1 to 1 fills the viewport. The
// stored z and any RHW value are replaced by 0 and 1 and cannot affect the result.
const char* kVertexShader = "attribute vec4 aPosition;\n"
                            "attribute vec4 aColor;\n"
                            "attribute vec2 aTexCoord;\n"
                            "varying vec4 vColor;\n"
                            "varying vec2 vTexCoord;\n"
                            "void main() { gl_Position = vec4(aPosition.xy, 0.0, 1.0); vColor = aColor; "
                            "vTexCoord = aTexCoord; }\n";
// With a white vertex colour the output is the texel itself, which is then the source colour of
// the blend.
const char* kFragmentShader = "precision mediump float;\n"
                              "uniform sampler2D uTexture;\n"
                              "varying vec4 vColor;\n"
                              "varying vec2 vTexCoord;\n"
                              "void main() { gl_FragColor = vColor * texture2D(uTexture, vTexCoord); }\n";

// The background every draw lands on, and the four texels of the test texture (bitmap rows
// top-down, so the first row is t = 0: the bottom of the screen).
const Rgba kBackground = {51, 102, 153, 204};
// The four alphas differ so that factors built on source alpha give another result in each
// quadrant.
const Rgba kTexels[4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {40, 80, 200, 64}, {255, 255, 255, 0}};
// Where each texel shows on the screen (bottom-up pixel coordinates of glReadPixels).
const int kTexelX[4] = {16, 48, 16, 48};
// Entry t belongs with kTexelX[t] and kTexels[t]: texel 1, half-transparent green, is checked at
// (48, 16), lower right.
const int kTexelY[4] = {16, 16, 48, 48};

// A vertex layout as the test writes it. The offsets are stated by hand, independently of the
// device, which has to derive the same ones from the flags.
struct Format
{
    uint32_t flags;
    // Bytes from one vertex to the next; it may exceed the sum of the components, as in the padded
    // case.
    int size;
    int colorOffset, texOffset;
};

// Writes quads of the given format: corners (-1,-1), (1,-1), (1,1), (-1,1) of each quad's rectangle,
// texture coordinates 0 to 1, all of one colour.
std::vector<uint8_t> quads(const Format& format, const std::vector<std::vector<float>>& rects, const Rgba& color)
{
    // Bytes that no component writes, such as an RHW at 12 to 15, keep the value 0xCD, so a device
    // reading from a wrong offset gets junk instead of plausible zeros.
    std::vector<uint8_t> bytes(rects.size() * 4 * size_t(format.size), 0xCD);
    for (size_t q = 0; q < rects.size(); ++q)
    {
        // Left, bottom, right, top in clip coordinates.
        const std::vector<float>& r = rects[q];
        // Each row is x, y, u, v. The corners run around the rectangle, the order the device's
        // quad indices 0, 2, 3 and 0, 1, 2 need to cover it with two triangles.
        const float corners[4][4] = {{r[0], r[1], 0, 0}, {r[2], r[1], 1, 0}, {r[2], r[3], 1, 1}, {r[0], r[3], 0, 1}};
        for (int k = 0; k < 4; ++k)
        {
            // Four vertices a quad: corner 2 of quad 1 is vertex 6, which starts at byte 168 when
            // a vertex has 28 bytes.
            uint8_t* v = bytes.data() + (q * 4 + size_t(k)) * size_t(format.size);
            const float position[3] = {corners[k][0], corners[k][1], 0.5f};
            std::memcpy(v, position, 12);
            const uint8_t rgba[4] = {uint8_t(color.r), uint8_t(color.g), uint8_t(color.b), uint8_t(color.a)};
            std::memcpy(v + format.colorOffset, rgba, 4);
            // u and v are neighbours in the corner row, so one copy of 8 bytes takes both.
            std::memcpy(v + format.texOffset, &corners[k][2], 8);
        }
    }
    return bytes;
}

// The factor one blend code stands for, for one channel. s and d are source and background scaled
// to 0..1 with alpha at index 3: colour codes read the channel itself, alpha codes read index 3
// for all four channels.
double factor(int code, int channel, const double* s, const double* d)
{
    switch (code)
    {
    case IDevice::ZERO:
        return 0;
    case IDevice::ONE:
        return 1;
    case IDevice::DESTCOLOR:
        return d[channel];
    case IDevice::INVDESTCOLOR:
        return 1 - d[channel];
    case IDevice::SRCALPHA:
        return s[3];
    case IDevice::INVSRCALPHA:
        return 1 - s[3];
    case IDevice::DESTALPHA:
        return d[3];
    case IDevice::INVDESTALPHA:
        return 1 - d[3];
    default: // SRCALPHASAT
        // Alpha itself gets 1. With the background alpha 204 (0.8) the other channels get at most
        // 0.2, so a source alpha of 64 (0.251) is cut to 0.2.
        return channel == 3 ? 1 : std::min(s[3], 1 - d[3]);
    }
}

// source x its factor + background x its factor, per channel, as an RGBA8 framebuffer stores it.
Rgba blended(const Rgba& source, int src, int dst)
{
    const double s[4] = {source.r / 255.0, source.g / 255.0, source.b / 255.0, source.a / 255.0};
    const double d[4] = {kBackground.r / 255.0, kBackground.g / 255.0, kBackground.b / 255.0, kBackground.a / 255.0};
    int out[4];
    for (int c = 0; c < 4; ++c)
    {
        // For half-transparent green with SRCALPHA and INVSRCALPHA, the green channel is 1 x 0.502
        // + 0.4 x 0.498 = 0.701, stored as 179.
        const double value = s[c] * factor(src, c, s, d) + d[c] * factor(dst, c, s, d);
        // Sums above 1 saturate as they do in the framebuffer: with ONE and ONE a red of 255 over
        // 51 gives 1.2 and is stored as 255.
        out[c] = int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    }
    return {out[0], out[1], out[2], out[3]};
}

// Fixture for the tests that draw. The helpers that create device objects return raw pointers the
// caller owns, which the tests put into unique_ptr at once.
class OglDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const GlContext& context = GlContext::get();
        // A fatal failure here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(context.ok()) << context.error();
        mProgram = pyro_test::linkParticleProgram(kVertexShader, kFragmentShader);
        ASSERT_NE(mProgram, 0u);
        glUseProgram(mProgram);
        glViewport(0, 0, GlContext::kWidth, GlContext::kHeight);
        glDisable(GL_BLEND);
        // The constant value of an attribute belongs to the context and not to the program, so one
        // set by an earlier test would otherwise still apply.
        glVertexAttrib4f(3, 0, 0, 0, 1);
    }
    void TearDown() override
    {
        // GL only marks a program for deletion while it is in use, so it is unbound first.
        glUseProgram(0);
        glDeleteProgram(mProgram);
        // GL keeps an error until it is asked for, so this also catches errors raised by the test
        // body or by the device.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Leaves blending off, so a test that wants it calls SetBlendFunc after this and before
    // drawing.
    void clear()
    {
        glDisable(GL_BLEND);
        glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, kBackground.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Rows come bottom-up, four bytes a pixel, which is the order kTexelX and kTexelY count in.
    std::vector<uint8_t> read()
    {
        std::vector<uint8_t> pixels(size_t(GlContext::kWidth) * GlContext::kHeight * 4);
        glReadPixels(0, 0, GlContext::kWidth, GlContext::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Saves what was drawn as "<suite>.<test>[.<part>].png" in the test's build folder.
    void save(const std::vector<uint8_t>& pixels, const std::string& part = "")
    {
        // A test that saves several images has to pass a different part for each, or they would
        // share one name.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            std::string(info->test_suite_name()) + "." + info->name() + (part.empty() ? "" : ".") + part + ".png";
        EXPECT_TRUE(testing_support::writePng(name, GlContext::kWidth, GlContext::kHeight, pixels));
    }

    // The 2 x 2 test texture through the device.
    ITexture* texture(CGraphics_OGL& device)
    {
        std::vector<uint8_t> rgba;
        for (const Rgba& t : kTexels)
            rgba.insert(rgba.end(), {uint8_t(t.r), uint8_t(t.g), uint8_t(t.b), uint8_t(t.a)});
        // The bitmap only points into the local vector, so the pixels must have been taken over by
        // the time CreateTexture returns.
        const CBitmap bitmap = {rgba.data(), 2, 2, CBitmap::KIND_PIXELS};
        ITexture* made = nullptr;
        EXPECT_EQ(device.CreateTexture(&made, &bitmap), 0);
        return made;
    }

    IVertexBuffer2* buffer(CGraphics_OGL& device, const Format& format, const std::vector<uint8_t>& bytes)
    {
        IVertexBuffer2* made = nullptr;
        // The vertex count follows from the byte count: one particle quad has 112 bytes, which
        // makes 4 vertices of 28.
        EXPECT_EQ(device.CreateVertexBuffer2(&made, int32_t(bytes.size()) / format.size, format.size, format.flags, 0),
                  0);
        EXPECT_EQ(made->SetData(bytes.data(), 0, int32_t(bytes.size()), true), 0);
        return made;
    }

    // Stays 0 until linking succeeds; glDeleteProgram ignores 0, so TearDown can pass it on either
    // way.
    GLuint mProgram = 0;
};

// Position at 0, RHW at 12, colour at 16 and texture coordinates at 20, which end at byte 28.
const Format kParticleFormat = {0x1000D, 28, 16, 20};
const Rgba kWhite = {255, 255, 255, 255};
} // namespace

TEST_F(OglDevice, EveryBlendCodeMixesTexturedQuadsWithTheBackgroundAsItsFactorSays)
{
    CGraphics_OGL device(4);
    std::unique_ptr<ITexture> tex(texture(device));
    std::unique_ptr<IVertexBuffer2> vb(
        buffer(device, kParticleFormat, quads(kParticleFormat, {{-1, -1, 1, 1}}, kWhite)));
    device.SetTexture(0, tex.get());

    // Each code once as the source factor (against ZERO) and once as the destination factor (against
    // ZERO; SRCALPHASAT is a source factor only), and the two pairs the particles use.
    std::vector<std::pair<int, int>> pairs;
    // All nine codes as source factor; this loop already includes the pair ZERO, ZERO, so the next
    // one starts at 1.
    for (int code = 0; code <= 8; ++code)
        pairs.emplace_back(code, IDevice::ZERO);
    for (int code = 1; code <= 7; ++code)
        pairs.emplace_back(IDevice::ZERO, code);
    pairs.emplace_back(IDevice::SRCALPHA, IDevice::INVSRCALPHA);
    pairs.emplace_back(IDevice::SRCALPHA, IDevice::ONE);
    pairs.emplace_back(IDevice::ONE, IDevice::ONE);
    for (auto [src, dst] : pairs)
    {
        // Each pair must mix with the untouched background and not with the result of the pair
        // before it.
        clear();
        EXPECT_EQ(device.SetBlendFunc(src, dst), 0);
        EXPECT_EQ(device.RenderQuads2(vb.get(), 0, 1, 0), 0);
        const std::vector<uint8_t> pixels = read();
        save(pixels, std::to_string(src) + "_" + std::to_string(dst));
        for (int t = 0; t < 4; ++t)
            EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, kTexelX[t], kTexelY[t],
                                                   blended(kTexels[t], src, dst)))
                << "blend " << src << ", " << dst << ", texel " << t;
    }
}

TEST_F(OglDevice, BlendCodesAboveEightChangeNothing)
{
    CGraphics_OGL device(4);
    EXPECT_EQ(device.SetBlendFunc(IDevice::SRCALPHA, IDevice::INVSRCALPHA), 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // Blending is switched off by hand so that a refused call which still enabled it would show.
    glDisable(GL_BLEND);
    EXPECT_EQ(device.SetBlendFunc(9, IDevice::ONE), 0);
    // A negative code is refused like one above eight. Both calls return 0, so only the GL state
    // tells that nothing was set.
    EXPECT_EQ(device.SetBlendFunc(IDevice::ONE, -1), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_SRC_ALPHA);
}

TEST_F(OglDevice, AttributesFollowTheComponentOrderOfEachFormat)
{
    CGraphics_OGL device(4);
    std::unique_ptr<ITexture> tex(texture(device));
    device.SetTexture(0, tex.get());
    // Red, green and blue differ, so a swapped channel order shows: the white texel has to come
    // out as (255, 128, 0).
    const Rgba tint = {255, 128, 0, 255};
    // The colour moves from byte 16 to 12 without RHW and to 28 with a normal. The padded case
    // keeps the particle flags but has 36-byte vertices, so the step between vertices must come
    // from the vertex size and not from the flags.
    const struct
    {
        const char* name;
        Format format;
    } cases[] = {{"position, RHW, colour, texture", kParticleFormat},
                 {"position, colour, texture", {0x10009, 24, 12, 16}},
                 {"position, RHW, normal, colour, texture", {0x1001D, 40, 28, 32}},
                 {"padded vertices", {0x1000D, 36, 16, 20}}};
    for (const auto& c : cases)
    {
        clear();
        std::unique_ptr<IVertexBuffer2> vb(buffer(device, c.format, quads(c.format, {{-1, -1, 1, 1}}, tint)));
        // ONE and ZERO replace the background, so the expected colour is just texel times tint.
        device.SetBlendFunc(IDevice::ONE, IDevice::ZERO);
        EXPECT_EQ(device.RenderQuads2(vb.get(), 0, 1, 0), 0);
        const std::vector<uint8_t> pixels = read();
        for (int t = 0; t < 4; ++t)
        {
            const Rgba& texel = kTexels[t];
            const Rgba expected = {texel.r * tint.r / 255, texel.g * tint.g / 255, texel.b * tint.b / 255,
                                   texel.a * tint.a / 255};
            EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, kTexelX[t], kTexelY[t], expected))
                << c.name << ", texel " << t;
        }
    }
}

TEST_F(OglDevice, WithoutATextureTheCoordinatesAreNotReadAndTheOldBindingStays)
{
    CGraphics_OGL device(4);
    std::unique_ptr<ITexture> tex(texture(device));
    device.SetTexture(0, tex.get());
    // A null texture makes the device stop reading coordinates but does not unbind the GL texture,
    // which the query below confirms.
    device.SetTexture(0, nullptr);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), static_cast<PyroParticles::CTexture_OGL*>(tex.get())->GetName());

    // Attribute 3 is left disabled: every fragment samples at its constant value, the last texel,
    // while attribute 2 (colour, 16 bytes into each 28-byte vertex) still comes from the buffer.
    glVertexAttrib4f(3, 0.75f, 0.75f, 0, 1);
    clear();
    const Rgba tint = {128, 255, 255, 255};
    std::unique_ptr<IVertexBuffer2> vb(buffer(device, kParticleFormat, quads(kParticleFormat, {{-1, -1, 1, 1}}, tint)));
    device.SetBlendFunc(IDevice::ONE, IDevice::ZERO);
    EXPECT_EQ(device.RenderQuads2(vb.get(), 0, 1, 0), 0);
    const std::vector<uint8_t> pixels = read();
    save(pixels);
    // The last texel (255, 255, 255, 0) times the tint gives the same colour in all four
    // quadrants; coordinates read from the buffer would make them differ.
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, kTexelX[t], kTexelY[t], {128, 255, 255, 0}))
            << "quadrant " << t;
    // Starts at 1 so that a query which writes nothing cannot pass as disabled.
    GLint enabled = 1;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    // The colour array was in use for the draw, so the device must have switched it off again
    // afterwards.
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
}

TEST_F(OglDevice, QuadRangesDrawOnlyTheirQuadsAndRangesOutsideTheBuffersDrawNothing)
{
    CGraphics_OGL device(4);
    std::unique_ptr<ITexture> tex(texture(device));
    device.SetTexture(0, tex.get());
    // Quad 0 covers the left half, quad 1 the right half.
    const Rgba red = {255, 0, 0, 255};
    std::unique_ptr<IVertexBuffer2> vb(
        buffer(device, kParticleFormat, quads(kParticleFormat, {{-1, -1, 0, 1}, {0, -1, 1, 1}}, red)));
    device.SetBlendFunc(IDevice::ONE, IDevice::ZERO);
    glVertexAttrib4f(3, 0.25f, 0.25f, 0, 1);

    clear();
    // An empty range is valid and returns 0, unlike the three bad ranges that follow.
    EXPECT_EQ(device.RenderQuads2(vb.get(), 0, 0, 0), 0);
    // Starting at quad 1, two quads would reach past the buffer, which holds only quads 0 and 1;
    // the whole call is refused, and not even quad 1 is drawn.
    EXPECT_EQ(device.RenderQuads2(vb.get(), 1, 2, 0), -1);
    EXPECT_EQ(device.RenderQuads2(vb.get(), -1, 1, 0), -1);
    EXPECT_EQ(device.RenderQuads2(vb.get(), 4, 1, 0), -1);
    std::vector<uint8_t> pixels = read();
    EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, 16, 32, kBackground));
    EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, 48, 32, kBackground));

    EXPECT_EQ(device.RenderQuads2(vb.get(), 1, 1, 0), 0);
    pixels = read();
    save(pixels);
    EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, 16, 32, kBackground));
    // The right half's lower texel is (0, 255, 0, 128), tinted red: black.
    EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, 56, 8, {0, 0, 0, 128}));
    // Upper left texel of quad 1: (40, 80, 200, 64) times red leaves (40, 0, 0, 64).
    EXPECT_TRUE(testing_support::pixelNear(pixels, GlContext::kWidth, 40, 56, {40, 0, 0, 64}));
}

TEST_F(OglDevice, TexturesAreNearestRepeatingRgbaAndInvalidatedOnesAreNotDeleted)
{
    CGraphics_OGL device(4);
    std::unique_ptr<ITexture> tex(texture(device));
    const GLuint name = static_cast<PyroParticles::CTexture_OGL*>(tex.get())->GetName();
    GLint value = 0;
    // Creating a texture leaves it bound, and the parameter queries below depend on that because
    // they ask the bound texture.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), name);
    const struct
    {
        GLenum parameter;
        GLint expected;
    } parameters[] = {{GL_TEXTURE_MIN_FILTER, GL_NEAREST},
                      {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                      {GL_TEXTURE_WRAP_S, GL_REPEAT},
                      {GL_TEXTURE_WRAP_T, GL_REPEAT}};
    for (const auto& p : parameters)
    {
        glGetTexParameteriv(GL_TEXTURE_2D, p.parameter, &value);
        EXPECT_EQ(value, p.expected) << p.parameter;
    }
    // Odd starting values show that GetMemoryUsage leaves its arguments untouched.
    int32_t a = 11, b = 12;
    tex->GetMemoryUsage(&a, &b);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);

    tex.reset();
    EXPECT_FALSE(glIsTexture(name));

    tex.reset(texture(device));
    const GLuint kept = static_cast<PyroParticles::CTexture_OGL*>(tex.get())->GetName();
    // After Invalidate the wrapper no longer deletes its GL name, so the test has to delete it
    // itself at the end.
    EXPECT_EQ(tex->Invalidate(), 0);
    tex.reset();
    EXPECT_TRUE(glIsTexture(kept));
    glDeleteTextures(1, &kept);
}

TEST(OglDeviceMemory, QuadIndicesBuffersAndBitmapsLiveInClientMemory)
{
    CGraphics_OGL device(1024);
    PyroParticles::CIndexBuffer_OGL& indices = device.GetQuadIndices();
    // 1024 quads take six indices each; the last quad starts at vertex 1023 x 4 = 4092.
    ASSERT_EQ(indices.GetNumIndices(), 6144);
    const uint16_t* data = indices.GetData();
    EXPECT_EQ(std::vector<uint16_t>(data, data + 6), std::vector<uint16_t>({0, 2, 3, 0, 1, 2}));
    EXPECT_EQ(std::vector<uint16_t>(data + 6138, data + 6144),
              std::vector<uint16_t>({4092, 4094, 4095, 4092, 4093, 4094}));

    IVertexBuffer2* made = nullptr;
    EXPECT_EQ(device.CreateVertexBuffer2(&made, 8, 20, 0x1000D, 0), -1); // 20 bytes cannot hold 28
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(device.CreateVertexBuffer2(&made, 8, 28, 0x1000D, 0), 0);
    std::unique_ptr<IVertexBuffer2> vb(made);
    const std::vector<uint8_t> bytes(28, 7);
    // The last of the 8 vertices: bytes 196 to 223 end exactly at the buffer's 224, and one byte
    // further is refused.
    EXPECT_EQ(vb->SetData(bytes.data(), 28 * 7, 28, false), 0);
    EXPECT_EQ(vb->SetData(bytes.data(), 28 * 7 + 1, 28, false), -1);
    EXPECT_EQ(vb->SetData(bytes.data(), -1, 1, false), -1);
    EXPECT_EQ(static_cast<PyroParticles::CVertexBuffer_OGL*>(made)->GetData()[28 * 8 - 1], 7);

    PyroParticles::PyroGraphics::IIndexBuffer* index = nullptr;
    ASSERT_EQ(device.CreateIndexBuffer(&index, 0, 12), 0);
    EXPECT_EQ(index->GetNumIndices(), 12);
    delete index;

    CBitmap* bitmap = nullptr;
    // A single int is far less than 3 x 5 pixels, so CreateBitmap must keep the pointer without
    // reading through it; deleting the bitmap must not free this array either.
    int data4[1] = {0};
    ASSERT_EQ(device.CreateBitmap(&bitmap, data4, 3, 5, CBitmap::KIND_FILE), 0);
    EXPECT_EQ(bitmap->pData, data4);
    EXPECT_EQ(bitmap->nWidth, 3);
    EXPECT_EQ(bitmap->nHeight, 5);
    EXPECT_EQ(bitmap->nKind, 1);
    delete bitmap;
    EXPECT_TRUE(device.UsesRGBAColors());
    EXPECT_EQ(device.SetWorldMatrix(nullptr), 0);
}
