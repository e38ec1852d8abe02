/*
 * Turns a material and a shader context name into device state for the draws that follow. The
 * shader combination is chosen and bound first, since the render states come from its context and
 * the samplers and uniforms are matched against its location tables. Values are then searched for
 * by name through one ordered list of materials, where an earlier entry beats a later one and the
 * shader's own defaults stand in when nothing matches. Pipeline buffers bound by name come last
 * and replace a material's texture on the same unit.
 */
#include "engine/horde3d/renderer/SceneRenderer.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/resources/TextureResource.h"

#include <cstring>
#include <vector>

namespace Horde3D
{

namespace
{
// Reused by every bind; setMaterial is never re-entered.
std::vector<MaterialResource*> gMaterialList;

// Indexed by a context's blend mode; the four entries of a row go to setBlendMode in this order.
// Row 0 is passed with blending switched off, so its factors are only placeholders.
const BlendFunc::List BlendFactors[8][4] = {
    {BlendFunc::Zero, BlendFunc::Zero, BlendFunc::Zero, BlendFunc::Zero},
    {BlendFunc::SrcAlpha, BlendFunc::OneMinusSrcAlpha, BlendFunc::SrcAlpha, BlendFunc::OneMinusSrcAlpha},
    {BlendFunc::One, BlendFunc::One, BlendFunc::One, BlendFunc::One},
    {BlendFunc::SrcAlpha, BlendFunc::One, BlendFunc::Zero, BlendFunc::One},
    {BlendFunc::DestColor, BlendFunc::Zero, BlendFunc::DestColor, BlendFunc::Zero},
    {BlendFunc::One, BlendFunc::OneMinusSrcAlpha, BlendFunc::One, BlendFunc::OneMinusSrcAlpha},
    {BlendFunc::Zero, BlendFunc::One, BlendFunc::One, BlendFunc::Zero},
    {BlendFunc::Zero, BlendFunc::DestAlpha, BlendFunc::One, BlendFunc::Zero}};
} // namespace

// Returns true once states, textures and constants are set, and false when no usable combination
// exists, in which case the caller must not draw with this material. The material is dereferenced
// at once and must not be null, while the override may be.
bool SceneRenderer::bindMaterial(MaterialResource* material, MaterialResource* overrideMaterial,
                                 const std::string& shaderContext)
{
    GpuDevice& device = Modules::device();
    const EngineOptions& options = Modules::options();
    ShaderResource* shader = material->getShader();
    ShaderContext* context = (shader != nullptr && shader->isLoaded())
                                 ? shader->findContext(shaderContext, material->getCombMask())
                                 : nullptr;
    ShaderCombination* comb = context != nullptr ? shader->getCombination(*context, material->getCombMask()) : nullptr;
    // A null combination covers a missing or unloaded shader, an unknown context and a combination
    // mask without a match. It is caught here, before any render state is touched.
    if (comb == nullptr)
    {
        bindCombination(nullptr);
        return false;
    }
    bindCombination(comb);
    if (comb->shaderObj == 0)
    {
        bindCombination(nullptr);
        return false;
    }
    applyFrameUniforms();

    device.setDepthMask(context->writeDepth);
    device.setDepthTest(context->depthTest);
    device.setDepthFunc(DepthFunc::List(context->depthFunc));
    // Wireframe mode leaves the cull mode as it was instead of taking the context's.
    if (!options.wireframeMode)
        device.setCullMode(CullMode::List(context->cullMode));
    // The table has eight rows, so a mode of 8 or more falls back to 0, which turns blending off
    // and keeps the index in bounds.
    uint32_t blend = context->blendMode < 8 ? context->blendMode : 0;
    const BlendFunc::List* f = BlendFactors[blend];
    device.setBlendMode(blend != 0, f[0], f[1], f[2], f[3]);
    device.setAlphaToCoverage(context->alphaToCoverage && options.sampleCount > 0);

    // The order of insertion is the order of precedence: override, the material, its chain of
    // links, the current light's material, then the stage's link. The lookups below stop at the
    // first hit, so moving an entry changes which value wins.
    gMaterialList.clear();
    if (overrideMaterial != nullptr)
        gMaterialList.push_back(overrideMaterial);
    gMaterialList.push_back(material);
    // Links cannot form a cycle (the material refuses such links), so the walk ends.
    for (MaterialResource* link = material->getLink(); link != nullptr; link = link->getLink())
        gMaterialList.push_back(link);
    // The type is tested before the downcast, and a light that uses this same material is skipped
    // because the list already holds it.
    if (_curLight != nullptr && _curLight->getMaterial() != nullptr && _curLight->getMaterial() != material &&
        _curLight->getMaterial()->getType() == H3DResTypes::Material)
        gMaterialList.push_back(static_cast<MaterialResource*>(_curLight->getMaterial()));
    if (_curStageMatLink != nullptr && _curStageMatLink != material &&
        _curStageMatLink->getType() == H3DResTypes::Material)
        gMaterialList.push_back(static_cast<MaterialResource*>(_curStageMatLink));

    const std::vector<ShaderSampler>& samplers = shader->getSamplers();
    // Samplers and their locations are parallel arrays joined by index, so the loop stops at the
    // shorter one. A negative location means that this combination does not use the sampler.
    for (size_t i = 0; i < samplers.size() && i < comb->customSamplers.size(); ++i)
    {
        if (comb->customSamplers[i] < 0)
            continue;
        const ShaderSampler& sampler = samplers[i];
        uint32_t state = sampler.sampState;
        if ((state & SamplerState::FilterMask) == SamplerState::Trilinear && !options.trilinearFiltering)
            state &= ~uint32_t(SamplerState::FilterMask);
        // Caps the sampler's anisotropy bits at the renderer's maximum and leaves the other state
        // bits alone.
        if ((state & SamplerState::AnisoMask) > _maxAnisoMask)
            state = (state & ~uint32_t(SamplerState::AnisoMask)) | _maxAnisoMask;

        TextureResource* texture = static_cast<TextureResource*>(sampler.defTex.get());
        int lod = -1;
        bool found = false;
        for (MaterialResource* mat : gMaterialList)
        {
            for (const MatSampler& ms : mat->getSamplers())
            {
                if (ms.name != sampler.id)
                    continue;
                // The first minLod other than -1 is kept even if its entry has no texture, so
                // detail level and texture can come from different materials. With minLod 2 and no
                // texture in the override, and a cube texture in the material, that texture is
                // bound through getLodTexture(2).
                if (lod == -1 && ms.minLod != -1)
                    lod = ms.minLod;
                // An entry with a texture ends the search even while that texture is unloaded; the
                // sampler's default is then used rather than a texture from a lower-ranked
                // material.
                if (ms.texRes)
                {
                    if (ms.texRes->isLoaded())
                        texture = ms.texRes.get();
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }

        if (texture != nullptr)
        {
            // A texture of another kind than the sampler ends the sampler binding here.
            if (texture->getTexType() != sampler.type)
                break;
            uint32_t texObj;
            uint32_t texState = state;
            if (texture->getTexType() == TextureTypes::Tex2D)
            {
                // Zero means an ordinary texture with its own object. Otherwise the texture is
                // backed by a render buffer, and its buffer 0 is what gets sampled.
                if (texture->getRBObject() == 0)
                    texObj = texture->getTexObject();
                else if (texture->getRBObject() == device.getCurrentRenderBuffer())
                {
                    // Sampling the target being drawn into is undefined: the neutral texture instead.
                    texObj = TextureResource::defaultTexture(TextureTypes::Tex2D);
                    texState = 0;
                }
                else
                    texObj = device.getRenderBufferTex(texture->getRBObject(), 0);
            }
            else
                texObj = lod < 1 ? texture->getTexObject() : texture->getLodTexture(lod);
            device.setTexture(uint32_t(sampler.texUnit), texObj, texState);
        }

        // Runs after the material's texture and sets the same unit, so a pipeline buffer with the
        // sampler's name wins. It also serves samplers for which no texture was found. The first
        // matching binding is taken.
        for (const PipeBufferBinding& binding : _pipeBufferBindings)
        {
            if (sampler.id == binding.samplerName)
            {
                device.setTexture(uint32_t(sampler.texUnit), device.getRenderBufferTex(binding.rbObj, binding.bufIndex),
                                  state);
                break;
            }
        }
    }

    const std::vector<ShaderUniform>& uniforms = shader->getUniforms();
    for (size_t i = 0; i < uniforms.size() && i < comb->customUniforms.size(); ++i)
    {
        int loc = comb->customUniforms[i];
        if (loc < 0)
            continue;
        const ShaderUniform& uniform = uniforms[i];
        // The shader's default stays in place unless a material in the list names this uniform;
        // the first that does supplies the values.
        const float* values = uniform.defValues;
        bool found = false;
        for (MaterialResource* mat : gMaterialList)
        {
            for (const MatUniform& mu : mat->getUniforms())
            {
                if (mu.name == uniform.id)
                {
                    values = mu.values;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
        // Only sizes 4 and 1 are uploaded; a uniform of another size is passed over.
        if (uniform.size == 4)
            device.setShaderConst(loc, ShaderConstType::Float4, values);
        else if (uniform.size == 1)
            device.setShaderConst(loc, ShaderConstType::Float, values);
    }
    return true;
}

// Gives the render buffer behind a texture resource, or 0 if the resource is of another type. The
// type check has to come before the cast. A texture without a render buffer yields 0 as well, the
// same value bindMaterial reads as an ordinary texture.
uint32_t SceneRenderer::outputRenderBuffer(Resource& texture)
{
    if (texture.getType() != H3DResTypes::Texture)
        return 0;
    return static_cast<TextureResource&>(texture).getRBObject();
}

} // namespace Horde3D
