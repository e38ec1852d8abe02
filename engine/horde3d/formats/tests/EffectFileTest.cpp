/*
 * Checks the stages that turn effect text into data: splitting it into named sections, reading
 * uniforms and samplers from the parameter section, and storing and parsing the context section.
 * The stages are called separately on literal text, so a failure points at one of them. Failures
 * are compared by exact message and by line, where lines count from 1 and -1 stands for an error
 * without a line. Changing the wording of a parser message therefore means changing the tables
 * here too.
 */
#include "engine/horde3d/formats/EffectFile.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Horde3D;

TEST(EffectSections, SplitsAtDoubleBrackets)
{
    // The text before the first [[ belongs to no section and is dropped. A section's content runs
    // from its ]] to the next [[, with line breaks kept, and the header at the very end still
    // yields a section with empty content. Names keep their case, so the first and last spellings
    // of the contexts header stay distinct.
    const std::string text = "ignored [[PARAMETERS]]\nfloat a;\n[[CONTEXTS]]ctx[[VS]]\nvoid main(){}\n[[contexts]]";
    std::vector<EffectSection> sections;
    EffectError error;
    ASSERT_TRUE(splitEffectSections(text.data(), text.size(), sections, error));
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].name, "PARAMETERS");
    EXPECT_EQ(sections[0].content, "\nfloat a;\n");
    EXPECT_EQ(sections[1].name, "CONTEXTS");
    EXPECT_EQ(sections[1].content, "ctx");
    EXPECT_EQ(sections[2].name, "VS");
    EXPECT_EQ(sections[3].name, "contexts");
    EXPECT_EQ(sections[3].content, "");

    // A name has to be closed by ]] on the line where it opened. The four inputs end with a single
    // bracket, end with no bracket, break the line inside the name, and place a lone bracket
    // within it.
    for (const char* bad : {"[[CONTEXTS]\n", "[[CONTEXTS", "[[CON\nTEXTS]]", "[[A]x]"})
    {
        EXPECT_FALSE(splitEffectSections(bad, std::strlen(bad), sections, error)) << bad;
        EXPECT_EQ(error.message, "Error in section name");
        EXPECT_EQ(error.line, -1);
    }
}

TEST(EffectParameters, DeclarationsAndDefaults)
{
    // The samplers are arranged so that the one with an explicit unit comes third, which shows
    // that named units are set aside before the automatic ones are handed out. SAMPLER3D in
    // capitals shows that type names are matched without regard to case.
    const std::string text = "// comment\n"
                             "float shininess <hint> = 0.5;\n"
                             "float4 tint = {1, 0.5};\n"
                             "float4 plain;\n"
                             "sampler2D albedo = sampler_state { Texture = \"tex/a.png\"; Address = Clamp;\n"
                             "   Filter = None; MaxAnisotropy = 3; };\n"
                             "samplerCube env;\n"
                             "SAMPLER3D vol = sampler_state { TexUnit = 0; MaxAnisotropy = -1; Filter = Bilinear; };\n"
                             "sampler2D last = sampler_state { MaxAnisotropy = 1; };\n";
    std::vector<EffectSamplerDecl> samplers;
    std::vector<EffectUniformDecl> uniforms;
    EffectError error;
    ASSERT_TRUE(parseEffectParameters(text, samplers, uniforms, error)) << error.message << " " << error.line;
    ASSERT_EQ(uniforms.size(), 3u);
    EXPECT_EQ(uniforms[0].name, "shininess");
    EXPECT_EQ(uniforms[0].size, 1);
    EXPECT_FLOAT_EQ(uniforms[0].defaults[0], 0.5f);
    EXPECT_EQ(uniforms[1].size, 4);
    EXPECT_FLOAT_EQ(uniforms[1].defaults[0], 1.0f);
    EXPECT_FLOAT_EQ(uniforms[1].defaults[1], 0.5f);
    // The initialiser gives two of four components; the rest are filled with zero instead of being
    // an error.
    EXPECT_FLOAT_EQ(uniforms[1].defaults[2], 0.0f);
    EXPECT_FLOAT_EQ(uniforms[2].defaults[3], 0.0f);

    ASSERT_EQ(samplers.size(), 4u);
    EXPECT_EQ(samplers[0].texture, "tex/a.png");
    EXPECT_TRUE(samplers[0].declareTexture);
    // The requested anisotropy of 3 is rounded up to the next supported step, 4. The comparison
    // covers the whole state word, so it also shows that clamping sets no wrap bits.
    EXPECT_EQ(samplers[0].samplerState, uint32_t(SS_FILTER_POINT | SS_ANISO4));
    EXPECT_EQ(samplers[1].target, uint32_t(kTargetCube));
    EXPECT_EQ(samplers[1].texture, "$TexCube");
    // A sampler without a Texture entry falls back to a built-in name for its target, and
    // declareTexture tells that fallback apart from a texture named in the effect.
    EXPECT_FALSE(samplers[1].declareTexture);
    EXPECT_EQ(samplers[1].samplerState,
              uint32_t(SS_FILTER_TRILINEAR | SS_ANISO8 | SS_ADDRU_WRAP | SS_ADDRV_WRAP | SS_ADDRW_WRAP));
    EXPECT_EQ(samplers[2].target, uint32_t(kTarget3D));
    // The source asks for -1, which ends up at the highest step and not the lowest.
    EXPECT_EQ(samplers[2].samplerState & SS_ANISO_MASK, uint32_t(SS_ANISO16));
    EXPECT_EQ(samplers[2].samplerState & SS_FILTER_MASK, uint32_t(SS_FILTER_BILINEAR));
    EXPECT_EQ(samplers[3].samplerState & SS_ANISO_MASK, uint32_t(SS_ANISO1));
    // Unit 0 is named explicitly; the others take the lowest free units in order.
    EXPECT_EQ(samplers[0].texUnit, 1);
    EXPECT_EQ(samplers[1].texUnit, 2);
    EXPECT_EQ(samplers[2].texUnit, 0);
    EXPECT_EQ(samplers[3].texUnit, 3);
}

TEST(EffectParameters, TexUnitsRunOutAfterTwelve)
{
    // Automatic units run from 0 to 11, so the twelfth sampler gets 11 and a thirteenth finds
    // nothing free.
    std::string twelve, thirteen;
    for (int i = 0; i < 12; ++i)
        twelve += "sampler2D s" + std::to_string(i) + ";\n";
    thirteen = twelve + "sampler2D extra;\n";
    std::vector<EffectSamplerDecl> samplers;
    std::vector<EffectUniformDecl> uniforms;
    EffectError error;
    EXPECT_TRUE(parseEffectParameters(twelve, samplers, uniforms, error));
    EXPECT_EQ(samplers.back().texUnit, 11);
    EXPECT_FALSE(parseEffectParameters(thirteen, samplers, uniforms, error));
    EXPECT_EQ(error.message, "PARAMETERS: Too many samplers (not enough texture units available)");
    EXPECT_EQ(error.line, -1);
    // A unit named by several samplers is shared.
    EXPECT_TRUE(parseEffectParameters("sampler2D a = sampler_state { TexUnit = 5; };\n"
                                      "sampler2D b = sampler_state { TexUnit = 5; };",
                                      samplers, uniforms, error));
    // The same vectors served the earlier calls, so index 0 has the new sampler only because the
    // parser replaces old contents and does not append.
    EXPECT_EQ(samplers[0].texUnit, 5);
    EXPECT_EQ(samplers[1].texUnit, 5);
}

TEST(EffectParameters, ErrorsCarryTheirLine)
{
    struct Case
    {
        const char* text;
        const char* message;
        int line;
    };
    // Each text breaks one rule, and two of them put the fault after a line break to prove that
    // lines are counted. An unclosed comment is reported without a line. TexUnit = 12 is the first
    // value past the last unit, 11.
    const Case cases[] = {
        {"/* open", "PARAMETERS: Expected */", -1},
        {"\nint a;", "PARAMETERS: unexpected token", 2},
        {"float a.b;", "PARAMETERS: Invalid identifier", 1},
        {"float a <x", "PARAMETERS: expected '>'", 1},
        {"float a = x;", "PARAMETERS: expected ';'", 1},
        {"float4 a = 1;", "PARAMETERS: expected '{'", 1},
        {"float4 a = {1 2};", "PARAMETERS: expected '}'", 1},
        {"sampler2D s = foo;", "PARAMETERS: expected 'sampler_state'", 1},
        {"sampler2D s = sampler_state Texture", "PARAMETERS: expected '{'", 1},
        {"sampler2D s = sampler_state {\n Bogus = 1; };", "PARAMETERS: unexpected token", 2},
        {"sampler2D s = sampler_state { Texture x; };", "PARAMETERS: expected '='", 1},
        {"sampler2D s = sampler_state { Texture = x };", "PARAMETERS: expected ';'", 1},
        {"sampler2D s = sampler_state { TexUnit = 12; };", "PARAMETERS: texUnit exceeds limit", 1},
        {"sampler2D s = sampler_state { Address = Mirror; };", "PARAMETERS: invalid enum value", 1},
        {"sampler2D s = sampler_state { Filter = Cubic; };", "PARAMETERS: invalid enum value", 1},
        {"sampler2D s = sampler_state { Filter = None;", "PARAMETERS: expected '}'", 1},
    };
    for (const Case& c : cases)
    {
        std::vector<EffectSamplerDecl> samplers;
        std::vector<EffectUniformDecl> uniforms;
        EffectError error;
        EXPECT_FALSE(parseEffectParameters(c.text, samplers, uniforms, error)) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
    }
}

TEST(EffectContexts, StoredTextCutsFlagNames)
{
    std::string stored;
    uint32_t mask = 0;
    EffectError error;
    // Flag number n sets bit n - 1, so _F02_ and _F05_ give bits 1 and 4. _F07_ sets nothing
    // because comments are blanked before flags are collected.
    ASSERT_TRUE(storeEffectContexts("#ifdef _F02_Skin /* _F07_ */\nctx(_F05_Alpha)", stored, mask, error));
    EXPECT_EQ(mask, (1u << 1) | (1u << 4));
    // The name after a flag's closing underscore is cut. The 12 spaces are the one before the
    // comment plus 11 that replace its characters.
    EXPECT_EQ(stored, "#ifdef _F02_" + std::string(12, ' ') + "\nctx(_F05_)");
    EXPECT_FALSE(storeEffectContexts("/* open", stored, mask, error));
    EXPECT_EQ(error.message, "CONTEXTS: Expected */");
}

TEST(EffectContexts, ParsesRenderStatesAndCodeNames)
{
    // Keywords for values are matched without regard to case, as FALSE shows, and 1 counts as
    // true. The second context sets no render states, so it exposes the defaults.
    const std::string text = "context AMBIENT <x> {\n"
                             "  VertexShader = compile VS;\n"
                             "  PixelShader = compile FS;\n"
                             "  ZWriteEnable = false; ZEnable = FALSE; ZFunc = GreaterEqual;\n"
                             "  BlendMode = AddBlended; CullMode = None; AlphaToCoverage = 1;\n"
                             "}\n"
                             "context SHADOW { VertexShader = compile VS; PixelShader = compile FS; }";
    std::vector<EffectContextDecl> contexts;
    EffectError error;
    // The list holds the names of the code sections in order; the parser turns a compile target
    // into an index into it.
    ASSERT_TRUE(parseEffectContexts(text, {"VS", "FS", "VS"}, contexts, error)) << error.message;
    ASSERT_EQ(contexts.size(), 2u);
    const EffectContextDecl& a = contexts[0];
    EXPECT_EQ(a.name, "AMBIENT");
    EXPECT_FALSE(a.writeDepth);
    EXPECT_FALSE(a.depthTest);
    EXPECT_EQ(a.depthFunc, 4u);
    EXPECT_EQ(a.blendMode, 3u);
    EXPECT_EQ(a.cullMode, 2u);
    EXPECT_TRUE(a.alphaToCoverage);
    EXPECT_EQ(a.vertexSection, 2); // the last section of that name
    EXPECT_EQ(a.fragmentSection, 1);
    const EffectContextDecl& b = contexts[1];
    // Depth writing and depth testing are on unless a context turns them off, while the enumerated
    // states start at 0.
    EXPECT_TRUE(b.writeDepth && b.depthTest && !b.alphaToCoverage);
    EXPECT_EQ(b.blendMode, 0u);
    EXPECT_EQ(b.depthFunc, 0u);
    EXPECT_EQ(b.cullMode, 0u);
}

TEST(EffectContexts, ErrorsNameTheirCause)
{
    const char* head = "context C { VertexShader = compile VS; PixelShader = compile FS;\n";
    struct Case
    {
        std::string text;
        std::string message;
        int line;
    };
    // Unknown shader names are reported without a line, unlike the syntax errors. A context that
    // leaves out its pixel shader gets the same message as one naming a missing section, so both
    // shaders are mandatory.
    const Case cases[] = {
        {"pass C {}", "CONTEXTS: unexpected token", 1},
        {"context C.x {}", "CONTEXTS: Invalid identifier", 1},
        {"context C <x", "CONTEXTS: expected '>'", 1},
        {"context C ;", "CONTEXTS: expected '{'", 1},
        {std::string(head) + "ZEnable = yes; }", "CONTEXTS: invalid bool value", 2},
        {std::string(head) + "AlphaToCoverage = yes; }", "CONTEXTS: invalid bool value", 2},
        {std::string(head) + "ZFunc = Never; }", "CONTEXTS: invalid enum value", 2},
        {std::string(head) + "BlendMode = Screen; }", "CONTEXTS: invalid enum value", 2},
        {std::string(head) + "ZWriteEnable true; }", "CONTEXTS: expected '='", 2},
        {std::string(head) + "ZWriteEnable = true }", "CONTEXTS: expected ';'", 2},
        {std::string(head) + "Colour = 1; }", "CONTEXTS: unexpected token", 2},
        {std::string(head), "CONTEXTS: expected '}'", 2},
        {"context C { VertexShader = VS; }", "CONTEXTS: expected '= compile'", 1},
        {"context C { VertexShader = compile ; }", "CONTEXTS: Invalid name", 1},
        {"context C { VertexShader = compile MISSING; PixelShader = compile FS; }",
         "CONTEXTS: Vertex shader referenced by context 'C' not found", -1},
        {"context C { VertexShader = compile VS; }", "CONTEXTS: Pixel shader referenced by context 'C' not found", -1},
    };
    for (const Case& c : cases)
    {
        std::vector<EffectContextDecl> contexts;
        EffectError error;
        EXPECT_FALSE(parseEffectContexts(c.text, {"VS", "FS"}, contexts, error)) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
    }
}
