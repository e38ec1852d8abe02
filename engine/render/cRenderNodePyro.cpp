/*
 * Wraps a particle node: the constructor creates it from an effect and an emitter name, advance
 * moves its time on, and the setters and queries go straight to node parameters. No playing state
 * is kept in the object, so the queries reflect what the renderer holds at that moment.
 */
#include "engine/render/cRenderNode.h"

#include "engine/horde3d/extensions/Pyro.h"
#include "engine/render/RenderNodeParams.h"

namespace Tesk
{

using namespace render_node;

cRenderNodePyro::cRenderNodePyro(cRenderWorld* world, H3DRes effect, const char* emitterName, H3DRes material)
    : cRenderNode(world)
{
    setCreatedNode(h3dAddPyroNode(parentNode(), kNodeName, effect, emitterName, material));
}

void cRenderNodePyro::advance(float seconds)
{
    h3dAdvancePyroTime(mNode, seconds);
}

void cRenderNodePyro::setEmitting(bool emitting)
{
    h3dSetNodeParamI(mNode, kPyroEmittingI, emitting ? 1 : 0);
}

void cRenderNodePyro::setEmitterFactor(float percent)
{
    h3dSetNodeParamF(mNode, kPyroEmitterFactorF, 0, percent);
}

bool cRenderNodePyro::isActive() const
{
    // An endless effect counts as active even with no live particles, so code that waits for this
    // to turn false will not see it end.
    return hasParticles() || isEndless();
}

bool cRenderNodePyro::hasParticles() const
{
    return h3dGetNodeParamI(mNode, kPyroHasParticlesI) != 0;
}

bool cRenderNodePyro::isEndless() const
{
    return h3dGetNodeParamI(mNode, kPyroEndlessI) != 0;
}

void cRenderNodePyro::setEmitterDirection(float x, float y, float z)
{
    h3dSetNodeParamF(mNode, kPyroEmitterDirF3, 0, x);
    h3dSetNodeParamF(mNode, kPyroEmitterDirF3, 1, y);
    h3dSetNodeParamF(mNode, kPyroEmitterDirF3, 2, z);
}

void cRenderNodePyro::setAirVector(float x, float y, float z)
{
    h3dSetNodeParamF(mNode, kPyroAirVectorF3, 0, x);
    h3dSetNodeParamF(mNode, kPyroAirVectorF3, 1, y);
    h3dSetNodeParamF(mNode, kPyroAirVectorF3, 2, z);
}

} // namespace Tesk
