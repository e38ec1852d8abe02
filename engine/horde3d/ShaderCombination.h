#pragma once

#include <cstdint>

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
// uniforms (-1 when the program lacks one) and the view stamp of its last uniform upload.
struct ShaderCombination
{
    uint32_t shaderObj = 0;
    int32_t lastUpdateStamp = 0;
    int32_t uniLocs[StdUniform::Count];

    ShaderCombination()
    {
        for (int32_t& loc : uniLocs)
            loc = -1;
    }
};

} // namespace Horde3D
