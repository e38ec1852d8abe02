/*
 * Creates a renderer light node and passes colour, range, cone and shadow settings to it.
 * setRadius also writes to the material, so lights built on the same material share the last
 * attenuation set.
 */
#include "engine/render/cRenderNode.h"

#include "engine/render/RenderNodeParams.h"

namespace Tesk
{

using namespace render_node;

cRenderNodeLight::cRenderNodeLight(cRenderWorld* world, H3DRes material) : cRenderNode(world), mMaterial(material)
{
    setCreatedNode(h3dAddLightNode(parentNode(), "", material, "LIGHTING", "SHADOWMAP"));
    // The same range as mOuterRadius starts with; the material's uniform is left alone until
    // setRadius is called.
    h3dSetNodeParamF(mNode, kLightRadiusF, 0, 10.0f);
    h3dSetNodeParamF(mNode, kLightFovF, 0, 360.0f);
}

cRenderNodeLight::~cRenderNodeLight() = default;

void cRenderNodeLight::setColor(float r, float g, float b)
{
    if (mNode == 0)
        return;
    h3dSetNodeParamF(mNode, kLightColorF3, 0, r);
    h3dSetNodeParamF(mNode, kLightColorF3, 1, g);
    h3dSetNodeParamF(mNode, kLightColorF3, 2, b);
}

void cRenderNodeLight::setRadius(float inner, float outer)
{
    mInnerRadius = inner;
    mOuterRadius = outer;
    h3dSetNodeParamF(mNode, kLightRadiusF, 0, outer);
    if (mMaterial.getHandle() != 0)
    {
        // The uniform holds a line's slope and offset: inner 2 and outer 10 give -0.125 and 1.25,
        // which is 1 at distance 2 and 0 at distance 10. The radii must differ, as their
        // difference is the divisor.
        const float range = outer - inner;
        h3dSetMaterialUniform(mMaterial.getHandle(), "attenuation", -1.0f / range, outer / range, 0, 0, false);
    }
}

void cRenderNodeLight::setFov(float degrees)
{
    h3dSetNodeParamF(mNode, kLightFovF, 0, degrees);
}

void cRenderNodeLight::setShadowParams(int mapCount, bool stable, float splitLambda, float bias)
{
    if (mNode == 0)
        return;
    h3dSetNodeParamI(mNode, kLightShadowMapCountI, mapCount);
    h3dSetNodeParamF(mNode, kLightShadowMapBiasF, 0, bias);
    h3dSetNodeParamI(mNode, kLightSnapShadowI, stable ? 1 : 0);
    h3dSetNodeParamF(mNode, kLightShadowSplitLambdaF, 0, splitLambda);
}

} // namespace Tesk
