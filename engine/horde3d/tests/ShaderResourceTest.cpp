/*
 * Loads effect texts and included code as resources, builds programs from them on a real device
 * and checks the messages, the flags and the pixels drawn. Loading a shader splits it into
 * sections and reads its parameters; its contexts are parsed at first use for a given set of
 * flags, and a program is built when a combination is asked for. A combination therefore needs a
 * context first, and all included code must be loaded. The drawing tests share one quad and one
 * vertex layout, so that layout must exist before the first program is built.
 */
#include "engine/horde3d/resources/CodeResource.h"
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/ShaderPrefixes.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/resources/TextureResource.h"

#include "engine/horde3d/tests/ResourceFixture.h"
#include "testing/FileText.h"

#include <cmath>

#include <cstdio>

using namespace Horde3D;
using namespace horde3d_test;

namespace
{

// The mesh vertex layout of the renderer (position, tangent and static buffers). Registered
// before any program of these tests is built, since a program learns the layouts that exist.
uint32_t modelLayout()
{
    // The static makes the registration happen once, on the first call, and later tests get the
    // same number. The device must already exist at that call and must keep its layouts from one
    // test to the next.
    static const uint32_t layout = [] {
        VertexLayoutAttrib a[8];
        // Sizes count components and offsets count bytes. In slot 1 the normal takes bytes 0 to 12
        // and the tangent 12 to 28; in slot 2 the five attributes also fill 28 bytes. Those are
        // the strides drawQuad passes.
        const struct
        {
            const char* name;
            uint32_t slot, size, offset, format;
        } defs[8] = {{"vertPos", 0, 3, 0, VertexAttribFormat::Float},
                     {"normal", 1, 3, 0, VertexAttribFormat::Float},
                     {"tangent", 1, 4, 12, VertexAttribFormat::Float},
                     {"joints", 2, 4, 8, VertexAttribFormat::UnsignedByte},
                     {"weights", 2, 4, 12, VertexAttribFormat::UnsignedByteNormalized},
                     {"texCoords0", 2, 2, 0, VertexAttribFormat::Float},
                     {"texCoords1", 2, 2, 16, VertexAttribFormat::Float},
                     {"color", 2, 4, 24, VertexAttribFormat::UnsignedByteNormalized}};
        for (int i = 0; i < 8; ++i)
        {
            a[i].semanticName = defs[i].name;
            a[i].vbSlot = defs[i].slot;
            a[i].size = defs[i].size;
            a[i].offset = defs[i].offset;
            a[i].format = defs[i].format;
        }
        return Modules::device().registerVertexLayout(8, a);
    }();
    return layout;
}

// A quad over the left half of the target, fully bound to joint 0, with normals and UVs.
GeometryResource* quadGeometry(ResourceTest& test, H3DRes res)
{
    GeometrySource src;
    // These are clip coordinates for shaders that pass positions through: x from -1 to 0 and y
    // from -1 to 1. The indices below cut the quad into two triangles along the diagonal from
    // corner 0 to corner 2.
    src.positions = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
    src.normals.assign(4, {0, 0, 1});
    src.texCoords1 = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    src.jointIndices.assign(4, {0, 0, 0, 0});
    // Weights are normalized bytes, so 255 is a full weight of 1 for the first joint.
    src.weights.assign(4, {255, 0, 0, 0});
    src.indices = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> bytes;
    std::string error;
    // The quad goes through the geometry file format and the normal load call. The checks are
    // EXPECT because ASSERT needs a function that returns void.
    EXPECT_TRUE(writeGeometryFile(src, bytes, error));
    EXPECT_TRUE(h3dLoadResource(res, reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
    (void)test;
    return static_cast<GeometryResource*>(Modules::resources().resolveResHandle(res));
}

// The number in a flag name counts bits from 1: _F02_ is the mask value 2 and _F04_ is 8. One flag
// appears in the contexts and the other in the pixel code, so they can be tested apart. SAME uses
// the same code sections as PLAIN and must share its programs.
const char* kFlagEffect = R"([[PARAMETERS]]
float4 tint = {1, 1, 1, 1};
sampler2D unused;
[[CONTEXTS]]
context PLAIN
{
	VertexShader = compile VS;
	PixelShader = compile FS;
#ifdef _F04_Special
	ZWriteEnable = false;
#endif
}
context SAME { VertexShader = compile VS; PixelShader = compile FS; }
[[VS]]
attribute vec3 vertPos;
void main() { gl_Position = vec4(vertPos, 1.0); }
[[FS]]
precision mediump float;
uniform vec4 tint;
void main()
{
#ifdef _F02_Red
	gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0) * tint;
#else
	gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) * tint;
#endif
}
)";

class ShaderTest : public ResourceTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since registering the layout needs the device.
        ResourceTest::SetUp();
        modelLayout();
    }
    // The result of the load is not passed on, so a test that depends on it checks isLoaded
    // itself.
    ShaderResource* loadShader(const std::string& name, const std::string& text)
    {
        H3DRes res = declare(ShaderResource::Type, name);
        load(res, text);
        return get<ShaderResource>(res);
    }
    // Draws the left-half quad with a combination's program.
    void drawQuad(GeometryResource& geo, const ShaderCombination& comb)
    {
        GpuDevice& device = Modules::device();
        device.bindShader(comb.shaderObj);
        device.setVertexLayout(modelLayout());
        // Slots 0, 1 and 2 are those named in modelLayout: three floats of position make 12 bytes,
        // and the other two buffers have 28 bytes per vertex.
        device.setVertexBuffer(0, geo.getPosVertBuffer(), 0, 12);
        device.setVertexBuffer(1, geo.getTanVertBuffer(), 0, 28);
        device.setVertexBuffer(2, geo.getStaticVertBuffer(), 0, 28);
        device.setIndexBuffer(geo.getIndexBuffer(), IndexFormat::U16);
        device.drawIndexed(PrimitiveType::TriangleList, 0, geo.getIndexCount(), 0, geo.getVertCount());
        // The layout and the program are released again so that they do not carry over into the
        // next draw.
        device.setVertexLayout(0);
        device.bindShader(0);
    }
};

} // namespace

TEST_F(ShaderTest, ParametersBecomeElements)
{
    ShaderResource* shader = loadShader("flags.shader", kFlagEffect);
    ASSERT_TRUE(shader->isLoaded());
    H3DRes res = shader->getHandle();
    EXPECT_EQ(h3dGetResElemCount(res, ShaderResData::UniformElem), 1);
    // The sampler counts although no code samples it: elements come from the parameter text, not
    // from a compiled program.
    EXPECT_EQ(h3dGetResElemCount(res, ShaderResData::SamplerElem), 1);
    EXPECT_STREQ(h3dGetResParamStr(res, 601, 0, ShaderResData::UnifNameStr), "tint");
    EXPECT_EQ(h3dGetResParamI(res, 601, 0, ShaderResData::UnifSizeI), 4);
    EXPECT_STREQ(h3dGetResParamStr(res, 600, 0, ShaderResData::SampNameStr), "unused");
    // Engine start-up made the built-in "$Tex2D", the default texture of 2D samplers.
    EXPECT_EQ(h3dGetResParamI(res, 600, 0, ShaderResData::SampDefTexResI), h3dFindResourceByName(7, "$Tex2D"));
    shader->setElemParamF(601, 0, ShaderResData::UnifDefValueF4, 2, 0.5f);
    EXPECT_EQ(h3dGetResParamF(res, 601, 0, ShaderResData::UnifDefValueF4, 2), 0.5f);
    // The shader has one uniform, so element 3 does not exist and the answer is NaN.
    EXPECT_TRUE(std::isnan(h3dGetResParamF(res, 601, 3, ShaderResData::UnifDefValueF4, 0)));
    EXPECT_EQ(h3dCloneResource(res, "copy"), 0) << "shaders are not cloned";
}

TEST_F(ShaderTest, FlagsSelectCombinationsThatDrawDifferently)
{
    ShaderResource* shader = loadShader("flags.shader", kFlagEffect);
    H3DRes geoRes = declare(GeometryResource::Type, "shaderquad.geo");
    GeometryResource* geo = quadGeometry(*this, geoRes);

    // The CONTEXTS text mentions only _F04_: flags 2 and 0 share a context set.
    ContextSet* plainSet = shader->getContextSet(0);
    ASSERT_NE(plainSet, nullptr);
    EXPECT_EQ(shader->getContextSet(2), plainSet);
    // 8 is the bit of _F04_, the one flag the contexts text tests, so it needs a set of its own.
    ContextSet* specialSet = shader->getContextSet(8);
    ASSERT_NE(specialSet, plainSet);
    EXPECT_FALSE(shader->findContext("PLAIN", 8)->writeDepth);
    EXPECT_TRUE(shader->findContext("PLAIN", 0)->writeDepth);
    EXPECT_EQ(shader->findContext("plain", 0), nullptr) << "context names are exact";

    ShaderContext* plain = shader->findContext("PLAIN", 0);
    ShaderCombination* green = shader->getCombination(*plain, 0);
    // Bit 1 would be a flag _F01_, which this code does not contain. It is masked off, and 2 is
    // what remains.
    ShaderCombination* red = shader->getCombination(*plain, 2 | 1);
    ASSERT_NE(green, nullptr);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(green->shaderObj, 0u);
    ASSERT_NE(red->shaderObj, 0u);
    EXPECT_EQ(red->combMask, 2u) << "flags the code does not mention make no combination";
    EXPECT_EQ(shader->getCombination(*shader->findContext("SAME", 0), 0), green) << "same code, same program";
    // A location below 0 would mean that the program has no such uniform, and the tint set further
    // down would have no effect.
    EXPECT_GE(green->customUniforms[0], 0);

    GpuDevice& device = Modules::device();
    const float tint[4] = {1, 1, 1, 1};
    for (auto [comb, expected] : {std::pair{green, Rgba{0, 255, 0, 255}}, std::pair{red, Rgba{255, 0, 0, 255}}})
    {
        Canvas canvas;
        // Constants go to the program that is bound, so it has to be bound before the tint is set.
        // The value stays with the program when drawQuad binds it again.
        device.bindShader(comb->shaderObj);
        device.setShaderConst(comb->customUniforms[0], ShaderConstType::Float4, tint);
        drawQuad(*geo, *comb);
        canvas.read();
        // Column 4 lies in the left half, which the quad covers, and column 12 in the right half,
        // which must keep the background.
        EXPECT_EQ(canvas.at(4, 8), expected);
        EXPECT_EQ(canvas.at(12, 8), (Rgba{0, 0, 0, 255}));
    }
}

// The graphics level's preambles reach programs built after they are set, also those of a shader
// already drawn with other ones: a changed preamble drops every program, to be built again.
TEST_F(ShaderTest, ChangedPreamblesRebuildThePrograms)
{
    const char* effect = R"([[PARAMETERS]]
[[CONTEXTS]]
context PLAIN { VertexShader = compile VS; PixelShader = compile FS; }
[[VS]]
attribute vec3 vertPos;
void main() { gl_Position = vec4(vertPos, 1.0); }
[[FS]]
precision highp float;
void main()
{
#ifdef LEVEL_TWO
	gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);
#else
	gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";
    ShaderResource* shader = loadShader("levels.shader", effect);
    ASSERT_TRUE(shader->isLoaded());
    ASSERT_NE(shader->findContext("PLAIN", 0), nullptr);
    H3DRes geoRes = declare(GeometryResource::Type, "levelsquad.geo");
    GeometryResource* geo = quadGeometry(*this, geoRes);
    // Asks for the context and the combination anew on every call, because a changed preamble
    // drops the programs. A null combination returns an empty colour, as ASSERT cannot leave a
    // lambda that returns a value.
    auto drawn = [&] {
        ShaderCombination* comb = shader->getCombination(*shader->findContext("PLAIN", 0), 0);
        EXPECT_NE(comb, nullptr);
        if (comb == nullptr)
            return Rgba{};
        Canvas canvas;
        drawQuad(*geo, *comb);
        canvas.read();
        return canvas.at(4, 8);
    };
    EXPECT_EQ(drawn(), (Rgba{0, 255, 0, 255}));
    // The preamble ends in a line break so that its directive does not run into the first line of
    // the code that follows.
    h3dSetShaderPrefixes("", "#define LEVEL_TWO\n", "");
    EXPECT_EQ(drawn(), (Rgba{0, 0, 255, 255}));
    // Kept as a plain number, so the check after the repeated call can tell a kept program from a
    // new one.
    const uint32_t program = shader->getCombination(*shader->findContext("PLAIN", 0), 0)->shaderObj;
    h3dSetShaderPrefixes("", "#define LEVEL_TWO\n", "");
    EXPECT_EQ(shader->getCombination(*shader->findContext("PLAIN", 0), 0)->shaderObj, program)
        << "the same preambles again keep the programs";
    // The preambles belong to the engine and not to this shader. Emptying them tests the way back
    // and keeps them from reaching later tests.
    h3dSetShaderPrefixes("", "", "");
    EXPECT_EQ(drawn(), (Rgba{0, 255, 0, 255}));
}

TEST_F(ShaderTest, LoadErrorsNameTheirCause)
{
    // Two sound pieces; most cases leave one out, double it or damage what stands beside it.
    const std::string params = "[[PARAMETERS]]\nfloat a;\n";
    const std::string contexts = "[[CONTEXTS]]\ncontext C { VertexShader = compile VS; PixelShader = compile FS; }\n";
    struct Case
    {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {contexts + "[[VS]]\nx", "Missing PARAMETERS section"},
        {params + "[[VS]]\nx", "Missing CONTEXTS section"},
        {params + "[[CONTEXTS]\n", "Error in section name"},
        {params + params + contexts, "More than one PARAMETERS section"},
        {params + contexts + contexts, "More than one CONTEXTS section"},
        {"[[PARAMETERS]]\nfloat a;\n\nbogus b;\n" + contexts, "PARAMETERS: unexpected token (line 4)"},
        {"[[PARAMETERS]]\n/* open\n" + contexts, "PARAMETERS: Expected */"},
        {params + "[[CONTEXTS]]\n/* open", "CONTEXTS: Expected */"},
        {params + "[[contexts]]\n", "Missing CONTEXTS section"},
    };
    for (const Case& c : cases)
    {
        H3DRes res = declare(ShaderResource::Type, "broken.shader");
        EXPECT_FALSE(load(res, c.text)) << c.text;
        EXPECT_TRUE(hasMessage(popMessages(), "Shader resource 'broken.shader': " + c.message, 1)) << c.message;
        // A failed load must leave no elements behind, even where the parameters were sound and
        // the fault came in a later section.
        EXPECT_EQ(h3dGetResElemCount(res, ShaderResData::UniformElem), 0);
        // Every round declares the same name, so the resource is unloaded before the next text
        // goes in.
        h3dUnloadResource(res);
    }
}

TEST_F(ShaderTest, ContextErrorsAppearAtFirstUse)
{
    // The contexts are read for a given set of flags, so a fault in them cannot show while the
    // shader loads.
    const std::string text = "[[PARAMETERS]]\nfloat a;\n[[CONTEXTS]]\ncontext GOOD { VertexShader = compile VS; "
                             "PixelShader = compile FS; }\n\ncontext BAD { ZFunc = Sometimes; }\n"
                             "[[VS]]\nattribute vec3 vertPos; void main() { gl_Position = vec4(vertPos, 1.0); }\n"
                             "[[FS]]\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    ShaderResource* shader = loadShader("late.shader", text);
    ASSERT_TRUE(shader->isLoaded());
    // Takes away whatever the load reported, so that the next check sees the messages of the first
    // use alone.
    popMessages();
    // The call that meets the fault answers null even for GOOD, which stands before it and stays
    // in the set.
    EXPECT_EQ(shader->findContext("GOOD", 0), nullptr);
    EXPECT_TRUE(hasMessage(popMessages(), "Shader resource 'late.shader': CONTEXTS: invalid enum value (line 4)", 1));
    ContextSet* set = shader->getContextSet(0);
    ASSERT_NE(set, nullptr) << "the partial set stays";
    EXPECT_EQ(set->contexts.size(), 1u);
    // The partial set is kept and found again, so the text is not parsed a second time and the
    // message is not repeated.
    EXPECT_TRUE(popMessages().empty()) << "reported once";

    const std::string missing = "[[PARAMETERS]]\n[[CONTEXTS]]\ncontext C { VertexShader = compile VS; "
                                "PixelShader = compile NOPE; }\n[[VS]]\nvoid main() {}\n";
    ShaderResource* noCode = loadShader("nocode.shader", missing);
    // A context that names a missing code section leaves no set at all, unlike the bad value
    // above, which leaves a partial one.
    EXPECT_EQ(noCode->getContextSet(0), nullptr);
    EXPECT_TRUE(
        hasMessage(popMessages(),
                   "Shader resource 'nocode.shader': CONTEXTS: Pixel shader referenced by context 'C' not found", 1));
    const std::string badIf = "[[PARAMETERS]]\n[[CONTEXTS]]\n#if 1\n#endif\n";
    EXPECT_EQ(loadShader("badif.shader", badIf)->getContextSet(0), nullptr);
    EXPECT_TRUE(
        hasMessage(popMessages(), "Shader resource 'badif.shader': CONTEXTS preprocess error: invalid #if syntax", 1));
}

TEST_F(ShaderTest, IncludesWaitForTheirCodeAndRecompile)
{
    // The pixel section sets a float precision before the include, because GLSL ES has no default
    // there and the included function uses floats. The vertex stage has a default, so its include
    // can stand first.
    const std::string text =
        "[[PARAMETERS]]\n[[CONTEXTS]]\ncontext C { VertexShader = compile VS; PixelShader = compile FS; }\n"
        "[[VS]]\n#include \"test/colour.glsl\"\nattribute vec3 vertPos;\n"
        "void main() { gl_Position = vec4(vertPos, 1.0); }\n"
        "[[FS]]\nprecision mediump float;\n#include \"test/colour.glsl\"\n"
        "void main() { gl_FragColor = colour(); }\n";
    ShaderResource* shader = loadShader("inc.shader", text);
    ShaderContext* context = shader->findContext("C", 0);
    // Contexts do not depend on included code, so they can be found while the include is still
    // waiting.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(shader->getCombination(*context, 0), nullptr) << "the include is not loaded yet";
    shader->preLoadCombination(0);
    // The request cannot be met yet, so its mask is remembered for when the code arrives.
    EXPECT_EQ(shader->getPreloadSet().count(0u), 1u);

    // Nobody declared this resource: loading the shader created it from the #include line, and it
    // is now offered as waiting for data.
    H3DRes code = h3dFindResourceByName(CodeResource::Type, "test/colour.glsl");
    ASSERT_NE(code, 0);
    EXPECT_EQ(h3dNextUnloadedResource(0), code);
    ASSERT_TRUE(
        load(code, std::string("vec4 colour() { return vec4(0.0, 0.0, 1.0, 1.0); }\n#ifdef _F07_Hidden\n#endif\n")));
    // Uses the context found before the include was loaded, so loading code must leave the
    // shader's contexts in place.
    ShaderCombination* comb = shader->getCombination(*context, 0);
    ASSERT_NE(comb, nullptr);
    EXPECT_NE(comb->shaderObj, 0u);
    // _F07_ is bit 6, or 64. It appears only in the included file and its block is empty, yet it
    // must widen the mask of flags the program depends on.
    EXPECT_EQ(shader->getCompiledContexts()[0].flagMask, 1u << 6) << "include flags count";
}

TEST_F(ShaderTest, IncludeCyclesAreRefused)
{
    H3DRes a = declare(CodeResource::Type, "cycle/a.glsl");
    H3DRes b = declare(CodeResource::Type, "cycle/b.glsl");
    // This load succeeds because b has no text yet. The cycle closes when b's text names a, so b
    // is the one refused.
    ASSERT_TRUE(load(a, std::string("#include \"cycle/b.glsl\"\nfloat a;\n")));
    EXPECT_FALSE(load(b, std::string("#include \"cycle/a.glsl\"\nfloat b;\n")));
    EXPECT_TRUE(hasMessage(popMessages(), "Code resource 'cycle/b.glsl': Cyclic #include of 'cycle/a.glsl'", 1));
    EXPECT_EQ(get<CodeResource>(b)->getCode(), "");
    // The include line is replaced by b's code, which is empty after the refusal. What is left of
    // it is its line break.
    EXPECT_EQ(get<CodeResource>(a)->assembleText(), "\nfloat a;\n");
    // A file that includes itself is the shortest cycle and must be refused too.
    H3DRes self = declare(CodeResource::Type, "cycle/self.glsl");
    EXPECT_FALSE(load(self, std::string("#include \"cycle/self.glsl\"\n")));
    H3DRes bad = declare(CodeResource::Type, "cycle/bad.glsl");
    EXPECT_FALSE(load(bad, std::string("#include <nope>\n")));
    EXPECT_TRUE(hasMessage(popMessages(), "Code resource 'cycle/bad.glsl': Invalid #include syntax", 1));
}

TEST_F(ShaderTest, FailedProgramsAreReportedAndDumped)
{
    const std::string text =
        "[[PARAMETERS]]\n[[CONTEXTS]]\ncontext C { VertexShader = compile VS; PixelShader = compile FS; }\n"
        "[[VS]]\nvoid main() { gl_Position = undefinedThing; }\n"
        "[[FS]]\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    Modules::options().dumpFailedShaders = true;
    ShaderPrefixes::get().vertexShader = "// vertex prefix\n";
    // Removes a dump left by an earlier run, so that the text read below can come only from this
    // compile.
    std::remove("shdDumpVS.txt");
    ShaderResource* shader = loadShader("fails.shader", text);
    ShaderCombination* comb = shader->getCombination(*shader->findContext("C", 0), 0);
    // Both settings are shared by the whole engine. They are put back before the first ASSERT,
    // which would otherwise leave the test with them still changed.
    Modules::options().dumpFailedShaders = false;
    ShaderPrefixes::get().vertexShader.clear();
    ASSERT_NE(comb, nullptr);
    // A failed build still gives a combination, marked by program 0. Null is the answer when
    // included code is still missing.
    EXPECT_EQ(comb->shaderObj, 0u);
    auto messages = popMessages();
    EXPECT_TRUE(
        hasMessage(messages, "Shader resource 'fails.shader': Failed to compile shader program: VS + FS (comb 0)", 1));
    std::string dump = testing_support::readFileText("shdDumpVS.txt");
    // The prefix comes first, then the section's text, which begins with the line break after its
    // header. That is where the empty line comes from.
    EXPECT_EQ(dump, "// vertex prefix\n\nvoid main() { gl_Position = undefinedThing; }\n");
    std::remove("shdDumpVS.txt");
    std::remove("shdDumpFS.txt");
}

// The engine's own shaders compile on this driver for every context and flag mask they declare.
TEST_F(ShaderTest, EngineShadersCompileForEveryContextAndFlag)
{
    const std::string folder = std::string(PEXARO_SOURCE_DIR) + "/data/engine/horde3d/shaders/";
    struct Case
    {
        const char* file;
        std::vector<const char*> contexts;
        std::vector<uint32_t> masks;
    };
    // The masks are flag values: 1 stands for _F01_ and 2 for _F02_.
    const Case cases[] = {{"model.shader", {"AMBIENT", "LIGHTING", "TRANSLUCENT"}, {0, 1}},
                          {"unlit.shader", {"AMBIENT"}, {0, 2}}};
    for (const Case& c : cases)
    {
        ShaderResource* shader =
            loadShader(std::string("engine/") + c.file, testing_support::readFileText(folder + c.file));
        ASSERT_TRUE(shader->isLoaded()) << c.file;
        // Load the included code the way the render root will: every code waiting for data.
        for (H3DRes res; (res = h3dNextUnloadedResource(0)) != 0;)
        {
            std::string text = testing_support::readFileText(folder + h3dGetResName(res));
            // Leaves the test when a file cannot be read; going on without its text could bring
            // the same resource up again and again.
            ASSERT_FALSE(text.empty()) << h3dGetResName(res);
            load(res, text);
        }
        for (uint32_t mask : c.masks)
            for (const char* name : c.contexts)
            {
                ShaderContext* context = shader->findContext(name, mask);
                ASSERT_NE(context, nullptr) << c.file << " " << name;
                ShaderCombination* comb = shader->getCombination(*context, mask);
                ASSERT_NE(comb, nullptr) << c.file << " " << name;
                // An EXPECT, so that one failing program does not hide the results of the masks
                // and contexts after it.
                EXPECT_NE(comb->shaderObj, 0u) << c.file << " " << name << " mask " << mask;
            }
        // A program can be built and still have caused an error on the way, so the messages are
        // looked through as well.
        for (const Message& m : popMessages())
            EXPECT_NE(m.level, 1) << m.text;
    }
}

// The model shader's ambient pass with skinning: joint 0 moves the left-half quad to the right,
// and the default texture's colour comes through.
TEST_F(ShaderTest, SkinnedModelDrawsWhereItsJointPutsIt)
{
    const std::string folder = std::string(PEXARO_SOURCE_DIR) + "/data/engine/horde3d/shaders/";
    ShaderResource* shader = loadShader("engine/model.shader", testing_support::readFileText(folder + "model.shader"));
    for (H3DRes res; (res = h3dNextUnloadedResource(0)) != 0;)
        load(res, testing_support::readFileText(folder + h3dGetResName(res)));
    // The context and the combination are asked for with the same mask, 1, which turns skinning
    // on.
    ShaderCombination* comb = shader->getCombination(*shader->findContext("AMBIENT", 1), 1);
    ASSERT_TRUE(comb != nullptr && comb->shaderObj != 0);
    H3DRes geoRes = declare(GeometryResource::Type, "skinquad.geo");
    GeometryResource* geo = quadGeometry(*this, geoRes);

    GpuDevice& device = Modules::device();
    Canvas canvas;
    // Bound ahead of drawQuad because the constants below are set on the bound program.
    device.bindShader(comb->shaderObj);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float normalMat[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The rows of a 3x4 matrix, each ending in its translation. The first row moves x from the
    // range -1 to 0 into the range 0 to 1.
    const float rows[12] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};                  // joint 0: x + 1
    device.setShaderConst(comb->uniLocs[4], ShaderConstType::Float44, identity);  // viewProjMat
    device.setShaderConst(comb->uniLocs[7], ShaderConstType::Float44, identity);  // worldMat
    device.setShaderConst(comb->uniLocs[8], ShaderConstType::Float33, normalMat); // worldNormalMat
    // A joint takes three vectors of four floats, hence the count of 3.
    device.setShaderConst(comb->uniLocs[10], ShaderConstType::Float4, rows, 3);   // skinMatRows
    const std::vector<ShaderUniform>& uniforms = shader->getUniforms();
    // Locations in customUniforms follow the order of getUniforms, so one index serves both. The
    // ambient colour is made white so that it does not tint the texture; the others keep their
    // defaults.
    for (size_t i = 0; i < uniforms.size(); ++i)
    {
        const float white[4] = {1, 1, 1, 1};
        device.setShaderConst(comb->customUniforms[i], ShaderConstType::Float4,
                              uniforms[i].id == "ambientCol" ? white : uniforms[i].defValues);
    }
    device.setTexture(uint32_t(shader->getSamplers()[0].texUnit), TextureResource::defaultTexture(TextureTypes::Tex2D),
                      SamplerState::Point);
    drawQuad(*geo, *comb);
    // Unbinds the texture so that it does not stay set for the next test.
    device.setTexture(0, 0, 0);
    canvas.read();
    // The left half, where the quad lies without skinning, must now be background.
    EXPECT_EQ(canvas.at(4, 8), (Rgba{0, 0, 0, 255}));
    // Compared with a tolerance, since the colour has passed through the shader's arithmetic and
    // may be off by rounding.
    EXPECT_TRUE(canvas.near(12, 8, {255, 255, 160, 128}));
}
