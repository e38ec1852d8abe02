#pragma once

#include "engine/gui/cGuiResource.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tesk
{

// A GUI material of the OpenGL ES 2 renderer: a shader program and its blend mode, read from a
// ".gmt" file, a JSON object (the engine's reader: comments and @"verbatim"@ strings allowed):
//
//   "AlphaBlend": { "enabled": true, "src": "src_alpha", "dst": "one_minus_src_alpha" }
//   "VertexShader": GLSL ES source,  "FragmentShader": GLSL ES source
//
// Without "AlphaBlend" blending stays on with source alpha, one minus source alpha. Inside it,
// blending is on only for the literal true; factor names ("zero", "one", "dst_color",
// "one_minus_dst_color", "src_alpha", "one_minus_src_alpha", "src_color", "one_minus_src_color",
// any case) default to those two, and any other name means zero. The program binds aPosition 0,
// aColor 2, aTexCoord0 3, aTexCoord1 4 and gets uSampler0 = unit 0, uSampler1 = unit 1.
//
// A text that does not parse, a single shader key, or shaders that do not compile or link fail the
// load: the material stays unloaded (with program 0) and the GUI manager reports it. A file without
// shader keys loads as a material with program 0, which draws nothing. Main thread only, with the
// GL context current.
class cGuiShaderGLES20 : public cGuiShader
{
public:
    explicit cGuiShaderGLES20(const char* name);
    ~cGuiShaderGLES20() override;

    bool load(const void* data, size_t size) override;
    // Deletes the program.
    bool unload() override;
    // The program died with the old context: forgets its name and returns false, so the material
    // is not rebuilt here.
    bool restore() override;
    // Builds the program from the two sources (any previous one is deleted). Compile errors log
    // "Gui Vertex Shader: %s" or "Gui Fragment Shader: %s" with the driver's log.
    bool compile(const char* vertexSource, const char* fragmentSource);

    bool getAlphaBlend() const { return mAlphaBlend; }
    // GL blend factors.
    uint32_t getSrcBlend() const { return mSrcBlend; }
    uint32_t getDstBlend() const { return mDstBlend; }
    // GL program name, 0 when none.
    uint32_t getProgram() const { return mProgram; }
    // Uniform locations, negative when the program lacks them.
    int32_t getTransformLocation() const { return mTransformLocation; }
    int32_t getColorLocation() const { return mColorLocation; }
    int32_t getColor2Location() const { return mColor2Location; }

    // The GL factor of a blend factor name; zero for an unknown one.
    static uint32_t blendFactorFromName(const char* name);

    // What a ".gmt" text says, before anything is built from it.
    struct sSettings
    {
        bool alphaBlend = true;
        uint32_t srcBlend = 0;
        uint32_t dstBlend = 0;
        bool hasVertexShader = false;
        bool hasFragmentShader = false;
        std::string vertexShader;
        std::string fragmentShader;
    };
    // Reads a ".gmt" text without touching GL; false when it is no JSON object. Factors missing from
    // the text keep the defaults.
    static bool readSettings(const void* data, size_t size, sSettings& settings);

private:
    void deleteProgram();

    bool mAlphaBlend = true;
    uint32_t mSrcBlend;
    uint32_t mDstBlend;
    uint32_t mProgram = 0;
    int32_t mTransformLocation = -1;
    int32_t mColorLocation = -1;
    int32_t mColor2Location = -1;
};

} // namespace Tesk
