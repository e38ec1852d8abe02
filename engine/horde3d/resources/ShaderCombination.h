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

} // namespace Horde3D
