#pragma once

#include <cstdint>
#include <vector>

namespace Horde3D
{

// The renderer's standard uniforms, in location order.
struct StdUniform
{
    enum List
    {
        FrameBufSize,
        ViewMat,
        ViewMatInv,
        ProjMat,
        ViewProjMat,
        ViewProjMatInv,
        ViewerPos,
        WorldMat,
        WorldNormalMat,
        NodeId,
        SkinMatRows,
        LightPos,
        LightDir,
        LightColor,
        ShadowSplitDists,
        ShadowMats,
        ShadowMapSize,
        ShadowBias,
        ParPosArray,
        ParSizeAndRotArray,
        ParColorArray,
        OlayColor,
        Count
    };
};

// One compiled program of a shader context, with the locations of the renderer's standard
// uniforms (-1 when the program lacks one) and the view stamp of its last uniform upload. A
// shader resource's combinations also carry their flag mask and the locations of the shader's
// own samplers and uniforms (in the shader's order).
struct ShaderCombination
{
    uint32_t shaderObj = 0;
    int32_t lastUpdateStamp = 0;
    int32_t uniLocs[StdUniform::Count];
    uint32_t combMask = 0;
    std::vector<int> customSamplers;
    std::vector<int> customUniforms;

    ShaderCombination()
    {
        for (int32_t& loc : uniLocs)
            loc = -1;
    }
};

// What builds, binds and frees the shader resources' combinations: the renderer, which keeps the
// bound one and must forget a combination that goes (Modules::shaderBinder hands it down).
class IShaderBinder
{
public:
    // Compiles and links the program and looks up the standard uniforms; false when it fails.
    virtual bool buildShaderCombination(const char* vertexShader, const char* fragmentShader,
                                        ShaderCombination& sc) = 0;
    // Unbinds the combination if it is bound, then frees its program.
    virtual void releaseShaderCombination(ShaderCombination& sc) = 0;
    // Binds the combination's program (null: none).
    virtual void bindCombination(ShaderCombination* sc) = 0;

protected:
    ~IShaderBinder() = default;
};

} // namespace Horde3D
