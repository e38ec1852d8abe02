/*
 * Loads GLES 2.0 materials from ".gmt" texts on a real 64 x 64 canvas and checks their blend
 * state, their programs, what they log and the pixels they draw. The material() helper loads a
 * text directly, so only the material's own messages appear. TextLoader brings texts in through
 * the GUI manager, which adds registering, reporting and reloading. Each path needs the GL context
 * of the fixture's canvas, so nothing runs unless the canvas came up.
 */
#include "engine/gui/cGuiShaderGLES20.h"
#include "engine/gui/cSprite.h"
#include "testing/GuiCanvas.h"
#include "testing/LogCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Tesk;
using testing_support::GuiCanvas;
using testing_support::LogCapture;

namespace
{

// Shared by the tests that need a working vertex shader. It writes just one varying, vTexCoord,
// and the link failure further down relies on that.
const char* kVertex = "attribute vec4 aPosition; attribute vec2 aTexCoord0; uniform mat4 uTransform;"
                      " varying vec2 vTexCoord;"
                      " void main() { gl_Position = uTransform * aPosition; vTexCoord = aTexCoord0; }";
// Uses neither texture nor vertex colour, so a green pixel proves which program drew it.
const char* kGreen = "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";

// A ".gmt" text with the two shader sources.
std::string gmt(const std::string& blend, const char* vertex, const char* fragment)
{
    // The entries are separated by spaces alone, which the format accepts. The sources go between
    // @" and "@, so their text needs no escaping. A null shader leaves its key out altogether,
    // which is how the case with one shader is made.
    std::string text = "{ " + blend;
    if (vertex)
        text += std::string(" \"VertexShader\": @\"") + vertex + "\"@";
    if (fragment)
        text += std::string(" \"FragmentShader\": @\"") + fragment + "\"@";
    return text + " }";
}

// Fills materials with the texts it is given, as files would.
struct TextLoader : cGuiResourceLoader
{
    std::map<std::string, std::string> texts;
    void load(cGuiResource* resource) override
    {
        // A name without a text is left alone, so its resource stays unloaded as with a missing
        // file.
        auto it = texts.find(resource->getName());
        if (it != texts.end())
            resource->load(it->second.data(), it->second.size());
    }
};

class GuiMaterialGlTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test issues GL calls
    // without a context.
    void SetUp() override { ASSERT_TRUE(canvas.ok()) << canvas.error(); }

    cSmartPtr<cGuiShaderGLES20> material(const std::string& text)
    {
        cSmartPtr<cGuiShaderGLES20> m = new cGuiShaderGLES20("test.gmt");
        // The result isn't checked here, as several tests load broken texts on purpose and look at
        // isLoaded() themselves.
        m->load(text.data(), text.size());
        return m;
    }

    GuiCanvas canvas{64, 64, PEXARO_SOURCE_DATA};
};

} // namespace

TEST_F(GuiMaterialGlTest, TheEngineMaterialsBuildWithTheirBlendModes)
{
    struct Case
    {
        const char* name;
        GLenum src, dst;
        // Whether the program has a colour uniform. GL gives location -1 for one that isn't there,
        // and "particle.gmt" has none.
        bool usesColour;
    };
    const Case cases[] = {
        {"default.gmt", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
        {"particle.gmt", GL_SRC_ALPHA, GL_ONE, false},
        {"premul.gmt", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The cast turns a material of another class into null as well, so the one ASSERT below
        // covers both failures.
        auto* m = dynamic_cast<cGuiShaderGLES20*>(canvas.gui().loadMaterial(c.name));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->isLoaded());
        EXPECT_NE(m->getProgram(), 0u);
        EXPECT_TRUE(m->getAlphaBlend());
        EXPECT_EQ(m->getSrcBlend(), c.src);
        EXPECT_EQ(m->getDstBlend(), c.dst);
        EXPECT_GE(m->getTransformLocation(), 0);
        EXPECT_EQ(m->getColorLocation() >= 0, c.usesColour);
        EXPECT_TRUE(log.empty());
    }
}

// What a ".gmt" text gives: blend settings as written (factor names in any case, unknown ones
// zero, blending on only for the literal true), a program only from two shaders that build, and a
// failed load for everything broken.
TEST_F(GuiMaterialGlTest, MaterialTextsLoadAsTheirFormatSays)
{
    const char* badFragment = "precision mediump float; void main() { gl_FragColor = oops; }";
    const char* badVertex = "void main() { gl_Position = nothing; }";
    // Each of the two shaders compiles, but kVertex doesn't write vMissing, so only the link
    // fails. Unlike a compile error, this logs nothing.
    const char* needsVarying =
        "precision mediump float; varying vec4 vMissing; void main() { gl_FragColor = vMissing; }";
    struct Case
    {
        const char* label;
        std::string text;
        // Loaded and having a program are separate: "{}" loads with settings alone and no program,
        // while a single shader fails the load.
        bool loaded, program, blend;
        GLenum src, dst;
        const char* message; // a line that starts so, logged once; null: nothing logged
    };
    // The defaults, with blending on. They hold when the section is missing and also after a
    // failed load. A section that is there but lacks "enabled": true turns blending off, so "only
    // src" expects false where "{}" expects true.
    const GLenum SA = GL_SRC_ALPHA, ISA = GL_ONE_MINUS_SRC_ALPHA;
    const Case cases[] = {
        {"shaders, no blend settings", gmt("", kVertex, kGreen), true, true, true, SA, ISA, nullptr},
        {"only src, in capitals", "{ \"AlphaBlend\": { \"src\": \"ONE\" } }", true, false, false, GL_ONE, ISA, nullptr},
        {"all factors",
         "{ \"AlphaBlend\": { \"enabled\": true, \"src\": \"Dst_Color\", \"dst\": \"one_minus_src_color\" } }", true,
         false, true, GL_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, nullptr},
        {"unknown factor", "{ \"AlphaBlend\": { \"enabled\": true, \"src\": \"bright\", \"dst\": 3 } }", true, false,
         true, GL_ZERO, GL_ZERO, nullptr},
        {"enabled as text", "{ \"AlphaBlend\": { \"enabled\": \"true\" } }", true, false, false, SA, ISA, nullptr},
        {"nothing", "{}", true, false, true, SA, ISA, nullptr},
        {"one shader", gmt("", kVertex, nullptr), false, false, true, SA, ISA, nullptr},
        {"fragment does not compile", gmt("", kVertex, badFragment), false, false, true, SA, ISA,
         "Gui Fragment Shader: "},
        {"vertex does not compile", gmt("", badVertex, kGreen), false, false, true, SA, ISA, "Gui Vertex Shader: "},
        {"does not link", gmt("", kVertex, needsVarying), false, false, true, SA, ISA, nullptr},
        {"not JSON", "{ \"AlphaBlend\": ", false, false, true, SA, ISA, nullptr},
        {"not an object", "[1, 2]", false, false, true, SA, ISA, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        LogCapture log;
        // Loaded while the capture is alive, since compile errors are logged during load().
        cSmartPtr<cGuiShaderGLES20> m = material(c.text);
        EXPECT_EQ(m->isLoaded(), c.loaded);
        EXPECT_EQ(m->getProgram() != 0, c.program);
        EXPECT_EQ(m->getAlphaBlend(), c.blend);
        EXPECT_EQ(m->getSrcBlend(), c.src);
        EXPECT_EQ(m->getDstBlend(), c.dst);
        const auto lines = log.texts();
        if (c.message)
        {
            // Fatal, because the lines below read the first entry.
            ASSERT_EQ(lines.size(), 1u);
            // rfind with start 0 can only match at the very front, so this asks whether the line
            // starts with the message.
            EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
            EXPECT_GT(lines[0].size(), std::string(c.message).size()) << "with the driver's log";
        }
        else
            EXPECT_TRUE(lines.empty()) << lines[0];
    }
}

// A broken material is no loaded one: the GUI manager reports it like a missing file.
TEST_F(GuiMaterialGlTest, ABrokenMaterialIsReportedByTheManager)
{
    auto* loader = new TextLoader();
    loader->texts["broken.gmt"] = gmt("", kVertex, "void main() { gl_FragColor = nothing; }");
    loader->texts["good.gmt"] = gmt("", kVertex, kGreen);
    canvas.gui().setResourceLoader(loader);
    LogCapture log;
    // Can be called on directly, as a failed load still returns the registered object and not
    // null.
    EXPECT_FALSE(canvas.gui().loadMaterial("broken.gmt")->isLoaded());
    EXPECT_TRUE(canvas.gui().loadMaterial("good.gmt")->isLoaded());
    EXPECT_EQ(log.count("Resource(broken.gmt) cannot be loaded."), 1u);
    // The good material goes through the same loader, so a loader that fails altogether can't pass
    // for the expected report.
    EXPECT_EQ(log.count("Resource(good.gmt) cannot be loaded."), 0u);
}

// A material reloaded while widgets use it (its file changed) draws with its new program, though
// the widgets set the same material object without forcing.
TEST_F(GuiMaterialGlTest, AReloadedMaterialDrawsWithItsNewProgram)
{
    const char* red = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    auto* loader = new TextLoader();
    loader->texts["swap.gmt"] = gmt("", kVertex, red);
    canvas.gui().setResourceLoader(loader);
    // A reload fills this same object anew, so the pointer stays valid and the sprites need not be
    // given another material.
    cGuiMaterial* swap = canvas.gui().loadMaterial("swap.gmt");
    auto* sprite = new cSprite(canvas.gui().getWhiteImage());
    sprite->setMaterial(swap);
    // The white image is 4 x 4, so this makes it 16 x 16. The two sprites stay clear of each other
    // on the canvas.
    sprite->setScale(4.0f);
    sprite->setPosition(32.0f, 32.0f);
    canvas.root()->addChild(sprite, 0);
    canvas.render();
    // Confirms that the first program was in use before it is replaced.
    EXPECT_TRUE(canvas.pixelIs(32, 32, {255, 0, 0, 255}));

    // Within one frame: the sprite draws, the file changes, a second sprite of it draws.
    loader->texts["swap.gmt"] = gmt("", kVertex, kGreen);
    struct Reload : cWidget
    {
        // Drawing is used as the moment to reload: at z 1 this widget comes after the first sprite
        // at z 0 and before the second at z 2.
        void draw(cGuiRenderer*) override { cSingleton<cGuiManager>::mSingleton->onFileChanged("swap.gmt"); }
    };
    canvas.root()->addChild(new Reload(), 1);
    auto* second = new cSprite(canvas.gui().getWhiteImage());
    // The same object as the one set last in this frame. A renderer that compared only pointers
    // would skip the switch and go on with the old program.
    second->setMaterial(swap);
    second->setScale(4.0f);
    second->setPosition(10.0f, 10.0f);
    canvas.root()->addChild(second, 2);
    canvas.render();
    // Read where the second sprite is; the first was drawn before the reload in this frame.
    EXPECT_TRUE(canvas.pixelIs(10, 10, {0, 255, 0, 255}));
}

// Programs read the texture of unit 0 through uSampler0 and of unit 1 through uSampler1.
TEST_F(GuiMaterialGlTest, SamplersReadTheirTextureUnits)
{
    // Reads uSampler1 alone, so the picture depends on that sampler being tied to unit 1.
    const char* second = "precision mediump float; uniform sampler2D uSampler1; varying vec2 vTexCoord;"
                         " void main() { gl_FragColor = texture2D(uSampler1, vTexCoord); }";
    cSmartPtr<cGuiShaderGLES20> m = material(gmt("", kVertex, second));
    ASSERT_TRUE(m->isLoaded());
    cSmartPtr<cImage> blue = canvas.gui().getRenderer()->createImage("blue");
    const uint8_t pixel[4] = {0, 0, 255, 255};
    // A single opaque pixel, so whatever texture coordinate is read gives the same blue.
    ASSERT_TRUE(blue->createFromPixels(pixel, 4, 1, 1, 1));
    struct UnitOne : cWidget
    {
        // Borrowed like the image below: the test's smart pointers must hold both until the last
        // render.
        cGuiMaterial* material;
        cImage* image;
        void draw(cGuiRenderer* r) override
        {
            r->setMaterial(material, false);
            // Unit 1 has to be filled by hand here, as the shader looks nowhere else for its
            // colour.
            r->bindTexture(1, image);
            // Four vertices of x, y, u, v in strip order: two at y 0, then two at y 64, which
            // covers the whole canvas. v runs from 1 down to 0 as y goes up.
            const float quad[16] = {0, 0, 0, 1, 64, 0, 1, 1, 0, 64, 0, 0, 64, 64, 1, 0};
            r->draw(eGuiPrimitive::TriangleStrip, quad, 4, eGuiVertexFormat::Position2D | eGuiVertexFormat::TexCoord0);
        }
    };
    auto* widget = new UnitOne();
    widget->material = m.get();
    widget->image = blue.get();
    canvas.root()->addChild(widget, 0);
    canvas.render();
    EXPECT_TRUE(canvas.pixelIs(20, 20, {0, 0, 255, 255}));
    GLint active = 0;
    // glBindTexture acts on the active unit, so with unit 1 left active a later bind meant for
    // unit 0 would land on the wrong one.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << "binding on unit 1 goes back to unit 0";
}
