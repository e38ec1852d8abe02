#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The parts of an effect (shader) file that need no GPU: the split into [[sections]], the
// PARAMETERS declarations and the CONTEXTS render-pass descriptions. The shader resource turns
// these records into resources and programs.
namespace Horde3D
{

// A parse error: the message and the tokenizer line, or line -1 when the message has no line.
struct EffectError
{
    std::string message;
    int line = -1;
};

struct EffectSection
{
    std::string name;
    std::string content;
};

// Splits the text into its sections (text outside sections is ignored). A header is "[[name]]";
// anything else after "[[" is "Error in section name". The text ends at size bytes or a NUL.
bool splitEffectSections(const char* text, size_t size, std::vector<EffectSection>& sections, EffectError& error);

// Sampler state bits shared with the render device.
enum EffectSamplerBits : uint32_t
{
    SS_FILTER_BILINEAR = 0x0,
    SS_FILTER_TRILINEAR = 0x1,
    SS_FILTER_POINT = 0x2,
    SS_FILTER_MASK = 0x3,
    SS_ANISO1 = 0x0,
    SS_ANISO2 = 0x4,
    SS_ANISO4 = 0x8,
    SS_ANISO8 = 0xC,
    SS_ANISO16 = 0x10,
    SS_ANISO_MASK = 0x1C,
    SS_ADDRU_CLAMP = 0x0,
    SS_ADDRU_WRAP = 0x20,
    SS_ADDRV_CLAMP = 0x0,
    SS_ADDRV_WRAP = 0x80,
    SS_ADDRW_CLAMP = 0x0,
    SS_ADDRW_WRAP = 0x200,
    SS_ADDR_MASK = 0x7E0,
    SS_COMP_LEQUAL = 0x800,
};

// GL texture targets of samplers.
enum : uint32_t
{
    kTarget2D = 0x0DE1,
    kTargetCube = 0x8513,
    kTarget3D = 0x806F,
};

struct EffectSamplerDecl
{
    std::string name;
    uint32_t target = kTarget2D;
    // Default texture: one of the built-in "$Tex2D", "$TexCube", "$Tex3D" (looked up, not
    // declared), or a texture named by the file (declared, so it gets loaded).
    std::string texture;
    bool declareTexture = false;
    int texUnit = -1;
    uint32_t samplerState = SS_FILTER_TRILINEAR | SS_ANISO8 | SS_ADDRU_WRAP | SS_ADDRV_WRAP | SS_ADDRW_WRAP;
};

struct EffectUniformDecl
{
    std::string name;
    float defaults[4] = {0, 0, 0, 0};
    uint8_t size = 1; // 1 float, 4 float4
};

enum : int
{
    kEffectTexUnits = 12,
};

// Parses a PARAMETERS section (comments are stripped here) and assigns free texture units.
bool parseEffectParameters(std::string text, std::vector<EffectSamplerDecl>& samplers,
                           std::vector<EffectUniformDecl>& uniforms, EffectError& error);

// Blend modes by value; the file names them as in kBlendModeNames.
enum : uint32_t
{
    kBlendReplace = 0,
    kBlendModeCount = 8,
};
extern const char* const kBlendModeNames[kBlendModeCount];

struct EffectContextDecl
{
    std::string name;
    uint32_t blendMode = kBlendReplace;
    uint32_t depthFunc = 0; // 0 LessEqual, 1 Less, 2 Equal, 3 Greater, 4 GreaterEqual, 5 Always
    uint32_t cullMode = 0;  // 0 back, 1 front, 2 none
    bool depthTest = true;
    bool writeDepth = true;
    bool alphaToCoverage = false;
    int vertexSection = -1; // index into the section names given to the parse
    int fragmentSection = -1;
};

// The stored CONTEXTS text: comments stripped ("CONTEXTS: Expected */" otherwise) and every flag
// name cut to its stem; mask receives the flags the text mentions.
bool storeEffectContexts(const std::string& content, std::string& stored, uint32_t& mask, EffectError& error);

// Parses a preprocessed CONTEXTS text. Code section names are matched exactly (the last equal name
// wins). On failure the contexts read before the error stay in the list.
bool parseEffectContexts(const std::string& text, const std::vector<std::string>& sectionNames,
                         std::vector<EffectContextDecl>& contexts, EffectError& error);

} // namespace Horde3D
