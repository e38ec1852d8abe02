#include "engine/horde3d/SceneRenderer.h"

#include "engine/horde3d/PipelineResource.h"

namespace Horde3D
{

// Until the material, shader and texture resource kinds are registered nothing can bind: a
// material draws nothing, a camera renders into the frame buffer, and the light loops (which
// need lit materials) have nothing to draw.
bool SceneRenderer::bindMaterial(Resource* material, Resource* overrideMaterial, const std::string& shaderContext)
{
    (void)material;
    (void)overrideMaterial;
    (void)shaderContext;
    bindCombination(nullptr);
    return false;
}

uint32_t SceneRenderer::outputRenderBuffer(Resource& texture)
{
    (void)texture;
    return 0;
}

void SceneRenderer::setMaterialUniform(Resource& material, const char* name, float a, float b, float c, float d)
{
    (void)material;
    (void)name;
    (void)a;
    (void)b;
    (void)c;
    (void)d;
}

void SceneRenderer::runLightLoop(PipelineCommand& command)
{
    (void)command;
}

} // namespace Horde3D
