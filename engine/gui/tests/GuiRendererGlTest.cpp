#include "engine/gui/cGuiRendererGLES20.h"
#include "engine/gui/cGuiShaderGLES20.h"
#include "engine/gui/cWidget.h"
#include "testing/GuiCanvas.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::LogCapture;
using testing_support::Rgba;

namespace
{

const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};

// A widget whose draw is the test's: it draws through the renderer inside a real GUI frame.
struct Probe : cWidget
{
    std::function<void(cGuiRenderer*)> onDraw;
    void draw(cGuiRenderer* renderer) override
    {
        if (onDraw)
            onDraw(renderer);
    }
};

// 2D positions with texture coordinates.
struct Vertex
{
    float x, y, u, v;
};
const int kXYUV = eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0;

// The four corners of a rectangle in the order of a quad (and of a triangle strip).
std::vector<Vertex> rect(float x0, float y0, float x1, float y1)
{
    return {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x0, y1, 0, 0}, {x1, y1, 1, 0}};
}

class GuiRendererGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(canvas.ok()) << canvas.error();
        probe = new Probe();
        canvas.root()->addChild(probe, 0);
    }

    // Draws with the default material, the white image on unit 0 and the colour.
    void begin(cGuiRenderer* r, float red = 1, float green = 1, float blue = 1, float alpha = 1)
    {
        r->setMaterial(cWidget::getDefaultMaterial(), false);
        r->bindTexture(0, canvas.gui().getWhiteImage());
        r->setColor(red, green, blue, alpha);
    }

    // Whether exactly the pixels of [x0, x1) x [y0, y1) hold the colour: checked at the corners
    // inside and one pixel outside each edge.
    void expectRect(int x0, int y0, int x1, int y1, Rgba inside, Rgba outside = kBlack)
    {
        EXPECT_TRUE(canvas.pixelIs(x0, y0, inside));
        EXPECT_TRUE(canvas.pixelIs(x1 - 1, y1 - 1, inside));
        EXPECT_TRUE(canvas.pixelIs(x0 - 1, y0, outside));
        EXPECT_TRUE(canvas.pixelIs(x1, y1 - 1, outside));
        EXPECT_TRUE(canvas.pixelIs(x0, y0 - 1, outside));
        EXPECT_TRUE(canvas.pixelIs(x1 - 1, y1, outside));
    }

    GuiCanvas canvas{128, 96, PEXARO_SOURCE_DATA};
    Probe* probe = nullptr;
};

} // namespace

// GUI units are pixels with the origin at the bottom-left; the model-view matrix moves and scales
// what is drawn, and pushes and pops nest.
TEST_F(GuiRendererGlTest, QuadsLandOnThePixelsOfTheirGuiUnits)
{
    probe->onDraw = [&](cGuiRenderer* r) {
        begin(r, 1, 0, 0);
        const std::vector<Vertex> a = rect(10, 20, 30, 40);
        r->draw(eGuiPrimitive::Quads, a.data(), 4, kXYUV);
        r->pushMatrix(cGuiMatrixStacks::kModelView);
        r->multMatrix(cGuiMatrixStacks::kModelView, sGuiTransform::translation(50, 10));
        r->multMatrix(cGuiMatrixStacks::kModelView, sGuiTransform::scaling(2, 3));
        r->setColor(0, 1, 0, 1);
        const std::vector<Vertex> b = rect(0, 0, 10, 10); // (50, 10) to (70, 40)
        r->draw(eGuiPrimitive::TriangleStrip, b.data(), 4, kXYUV);
        r->popMatrix(cGuiMatrixStacks::kModelView);
        r->setColor(0, 0, 1, 1);
        const std::vector<Vertex> c = rect(100, 60, 110, 90);
        r->draw(eGuiPrimitive::Quads, c.data(), 4, kXYUV);
    };
    canvas.render();
    canvas.screenshot();
    expectRect(10, 20, 30, 40, kRed);
    expectRect(50, 10, 70, 40, {0, 255, 0, 255});
    expectRect(100, 60, 110, 90, {0, 0, 255, 255});
    EXPECT_EQ(canvas.renderer().getDrawCallCount(), 3);
}

// The quad index buffer covers 4096 quads; a longer quad draw goes in runs, every quad drawn and
// nothing read past the buffer. Without colours, so the vertices read the constant white.
TEST_F(GuiRendererGlTest, MoreQuadsThanTheIndexBufferHoldsAreDrawnInRuns)
{
    struct Case
    {
        int quads, calls;
    };
    for (const Case c : {Case{4096, 1}, Case{4100, 2}, Case{8192 + 3, 3}})
    {
        SCOPED_TRACE(c.quads);
        // One-pixel quads filling the canvas row by row from the bottom-left.
        std::vector<float> xy;
        for (int k = 0; k < c.quads; ++k)
        {
            const float x = float(k % 128), y = float(k / 128);
            const float q[8] = {x, y, x + 1, y, x, y + 1, x + 1, y + 1};
            xy.insert(xy.end(), q, q + 8);
        }
        probe->onDraw = [&](cGuiRenderer* r) {
            begin(r);
            r->draw(eGuiPrimitive::Quads, xy.data(), c.quads * 4, eGuiVertexFormat::Position2D);
        };
        LogCapture log;
        canvas.render();
        EXPECT_EQ(canvas.renderer().getDrawCallCount(), c.calls);
        EXPECT_EQ(log.count("Vertex Count is too high for using dummycolors"), 1u);
        const int last = c.quads - 1;
        EXPECT_TRUE(canvas.pixelIs(0, 0, kWhite));
        EXPECT_TRUE(canvas.pixelIs(4095 % 128, 4095 / 128, kWhite));
        EXPECT_TRUE(canvas.pixelIs(last % 128, last / 128, kWhite));
        EXPECT_TRUE(canvas.pixelIs(c.quads % 128, c.quads / 128, kBlack)) << "nothing past the last quad";
    }
}

// Vertices without colours draw white (the built-in array up to 4095 vertices, the constant
// attribute beyond, with the message); vertex colours multiply with the colour.
TEST_F(GuiRendererGlTest, VertexColoursMultiplyWithTheColourAndMissingOnesAreWhite)
{
    struct ColouredVertex
    {
        float x, y;
        uint8_t rgba[4];
        float u, v;
    };
    const ColouredVertex coloured[4] = {{10, 10, {255, 128, 0, 255}, 0, 0},
                                        {40, 10, {255, 128, 0, 255}, 0, 0},
                                        {10, 40, {255, 128, 0, 255}, 0, 0},
                                        {40, 40, {255, 128, 0, 255}, 0, 0}};
    std::vector<Vertex> many(4096, Vertex{0, 0, 0, 0});
    const std::vector<Vertex> corner = rect(60, 10, 90, 40);
    std::copy(corner.begin(), corner.end(), many.begin()); // one real quad, then degenerate ones
    const std::vector<Vertex> few = rect(60, 50, 90, 80);
    probe->onDraw = [&](cGuiRenderer* r) {
        begin(r, 0.5f, 1, 1);
        r->draw(eGuiPrimitive::Quads, coloured, 4,
                eGuiVertexFormat::Position2D | eGuiVertexFormat::Color | eGuiVertexFormat::TexCoord0);
        begin(r);
        r->draw(eGuiPrimitive::Quads, many.data(), int(many.size()), kXYUV);
        r->draw(eGuiPrimitive::Quads, few.data(), 4, kXYUV);
    };
    // The 3D renderer's programs read the constant colour of meshes without vertex colours: the
    // GUI's white must not stay behind.
    canvas.bind();
    glVertexAttrib4f(2, 0.25f, 0.5f, 0.75f, 1.0f);
    LogCapture log;
    canvas.render();
    EXPECT_TRUE(canvas.pixelIs(20, 20, {128, 128, 0, 255}));
    EXPECT_TRUE(canvas.pixelIs(70, 20, kWhite)) << "4096 vertices without colours";
    EXPECT_TRUE(canvas.pixelIs(70, 60, kWhite)) << "4 vertices without colours";
    EXPECT_EQ(log.count("Vertex Count is too high for using dummycolors"), 1u);
    GLfloat constant[4] = {};
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, constant);
    EXPECT_EQ(std::vector<GLfloat>(constant, constant + 4), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
}

// Every primitive kind, indexed and not; quads with indices and texture coordinates 1 are refused
// with their messages but still drawn correctly.
TEST_F(GuiRendererGlTest, PrimitivesDrawTheirShapes)
{
    const std::vector<Vertex> square = rect(10, 10, 30, 30);
    const uint16_t twoTriangles[6] = {0, 1, 2, 3, 2, 1};
    const float line[4] = {10.0f, 50.5f, 40.0f, 50.5f};
    const float strip[6] = {60.5f, 10.0f, 60.5f, 40.5f, 90.0f, 40.5f};
    struct Tex1Vertex
    {
        float x, y, u0, v0, u1, v1;
    };
    const Tex1Vertex withTex1[4] = {
        {60, 60, 0, 0, 9, 9}, {90, 60, 1, 0, 9, 9}, {60, 90, 0, 1, 9, 9}, {90, 90, 1, 1, 9, 9}};
    probe->onDraw = [&](cGuiRenderer* r) {
        begin(r);
        r->drawIndexed(eGuiPrimitive::Quads, square.data(), 4, kXYUV, twoTriangles, 6);
        r->draw(eGuiPrimitive::Lines, line, 2, eGuiVertexFormat::Position2D);
        r->draw(eGuiPrimitive::LineStrip, strip, 3, eGuiVertexFormat::Position2D);
        r->draw(9, withTex1, 3, kXYUV | eGuiVertexFormat::TexCoord1); // one triangle
    };
    LogCapture log;
    canvas.render();
    canvas.screenshot();
    expectRect(10, 10, 30, 30, kWhite);
    EXPECT_TRUE(canvas.pixelIs(25, 50, kWhite)) << "line";
    EXPECT_TRUE(canvas.pixelIs(25, 51, kBlack));
    EXPECT_TRUE(canvas.pixelIs(60, 25, kWhite)) << "strip, first leg";
    EXPECT_TRUE(canvas.pixelIs(75, 40, kWhite)) << "strip, second leg";
    EXPECT_TRUE(canvas.pixelIs(65, 65, kWhite)) << "triangle, bottom-left half";
    EXPECT_TRUE(canvas.pixelIs(85, 85, kBlack)) << "triangle, no quad";
    EXPECT_EQ(log.count("Quads are for nonindexed rendering only"), 1u);
    EXPECT_EQ(log.count("Tex1 texcoords not available"), 1u);
}

// The colour is blended by its alpha over what the frame holds; the scissor clips until it is
// switched off.
TEST_F(GuiRendererGlTest, BlendingAndScissor)
{
    const std::vector<Vertex> all = rect(0, 0, 128, 96);
    probe->onDraw = [&](cGuiRenderer* r) {
        begin(r, 1, 1, 1, 0.5f);
        const sGuiScissor box{10, 20, 30, 40};
        r->setScissor(&box);
        r->draw(eGuiPrimitive::Quads, all.data(), 4, kXYUV);
        r->setScissor(nullptr);
        const std::vector<Vertex> right = rect(100, 0, 128, 96);
        r->draw(eGuiPrimitive::Quads, right.data(), 4, kXYUV);
    };
    canvas.render({0, 0, 255, 255});
    // Alpha blends by the same factors: 0.5 * 0.5 + 1 * 0.5.
    const Rgba half{128, 128, 255, 191};
    expectRect(10, 20, 40, 60, half, {0, 0, 255, 255});
    EXPECT_TRUE(canvas.pixelIs(110, 5, half));
}

// A material is applied when it changes or when forced; setting the applied one again touches no
// GL state, and resetMaterial makes the next draw apply it again.
TEST_F(GuiRendererGlTest, MaterialsAreAppliedOnlyWhenTheyChangeOrAreForced)
{
    cGuiMaterial* material = cWidget::getDefaultMaterial();
    auto* shader = dynamic_cast<cGuiShaderGLES20*>(material);
    ASSERT_NE(shader, nullptr);
    std::vector<std::pair<bool, GLint>> seen; // blending, program after each step
    auto look = [&] {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        seen.emplace_back(glIsEnabled(GL_BLEND) == GL_TRUE, program);
    };
    const std::vector<Vertex> quad = rect(10, 10, 20, 20);
    probe->onDraw = [&](cGuiRenderer* r) {
        r->setMaterial(material, false);
        look();
        glDisable(GL_BLEND);
        glUseProgram(0);
        r->setMaterial(material, false);
        look();
        r->setMaterial(material, true);
        look();
        glDisable(GL_BLEND);
        r->resetMaterial();
        r->bindTexture(0, canvas.gui().getWhiteImage());
        r->draw(eGuiPrimitive::Quads, quad.data(), 4, kXYUV);
        look();
    };
    canvas.render();
    const GLint program = GLint(shader->getProgram());
    EXPECT_EQ(seen,
              (std::vector<std::pair<bool, GLint>>{{true, program}, {false, 0}, {true, program}, {true, program}}));
    EXPECT_TRUE(canvas.pixelIs(15, 15, kWhite));
}

// A draw without a material, with one whose program is missing, or with debug flag bit 0 draws
// nothing and counts no call.
TEST_F(GuiRendererGlTest, NothingIsDrawnWithoutAProgramOrWithDrawingSwitchedOff)
{
    cSmartPtr<cGuiMaterial> empty = canvas.renderer().createShader("empty.gmt");
    ASSERT_TRUE(empty->load("{}", 2));
    const std::vector<Vertex> quad = rect(10, 10, 20, 20);
    struct Case
    {
        const char* label;
        cGuiMaterial* material;
        int debugFlags;
    };
    const Case cases[] = {
        {"no material", nullptr, 0},
        {"no program", empty.get(), 0},
        {"debug flag", cWidget::getDefaultMaterial(), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        probe->onDraw = [&](cGuiRenderer* r) {
            r->setMaterial(c.material, false);
            r->bindTexture(0, canvas.gui().getWhiteImage());
            r->draw(eGuiPrimitive::Quads, quad.data(), 4, kXYUV);
        };
        canvas.renderer().setDebugFlags(c.debugFlags);
        canvas.render();
        EXPECT_EQ(canvas.renderer().getDrawCallCount(), 0);
        EXPECT_TRUE(canvas.pixelIs(15, 15, kBlack));
    }
    canvas.renderer().setDebugFlags(0);
}

// Whatever state foreign code (the 3D renderer) leaves behind, the frame's start and restoreState
// bring back what the GUI draws with: no depth test, culling or scissor, no buffer objects bound.
TEST_F(GuiRendererGlTest, BeginFrameAndRestoreStateUndoForeignState)
{
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    const std::vector<uint8_t> junk(4096, 0x7f);
    auto spoil = [&] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_NEVER);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glViewport(0, 0, 1, 1);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(junk.size()), junk.data(), GL_STATIC_DRAW);
        glActiveTexture(GL_TEXTURE3);
        glUseProgram(0);
    };
    const std::vector<Vertex> first = rect(10, 10, 30, 30);
    const std::vector<Vertex> second = rect(50, 10, 70, 30);
    probe->onDraw = [&](cGuiRenderer* r) {
        begin(r);
        r->draw(eGuiPrimitive::Quads, first.data(), 4, kXYUV);
        spoil();
        r->restoreState();
        begin(r);
        r->draw(eGuiPrimitive::Quads, second.data(), 4, kXYUV);
    };
    canvas.bind();
    glViewport(0, 0, canvas.width(), canvas.height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    spoil();
    canvas.gui().render();
    canvas.readBack();
    glDeleteBuffers(2, buffers);
    expectRect(10, 10, 30, 30, kWhite);
    expectRect(50, 10, 70, 30, kWhite);
    EXPECT_EQ(canvas.renderer().getMatrixStacks().depth(cGuiMatrixStacks::kModelView), 1u);
}
