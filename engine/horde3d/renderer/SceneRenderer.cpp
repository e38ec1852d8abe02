/*
 * Renders one camera at a time by walking the pipeline stages attached to it. render() scans the
 * enabled stages to learn what they need, refreshes the scene graph and its culling results, then
 * lets runCommands() carry out the commands in order; endRendering() returns the device to its
 * defaults on either way out. drawQueue() hands geometry to the render functions registered by
 * node type. The steps share state: _curCamera and _curLight supply uniform values, _curShader
 * mirrors the bound program, and _curShaderUpdateStamp tells when a program's frame uniforms are
 * out of date. init() must have succeeded before anything is drawn.
 */
#include "engine/horde3d/renderer/SceneRenderer.h"

#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Horde3D
{

namespace
{
// The order must match the StdUniform enumerators, because buildShaderCombination() stores the
// location of entry i in uniLocs[i]. Moving a name on one side only would send values to the wrong
// uniform.
const char* const StdUniformNames[StdUniform::Count] = {
    "frameBufSize",   "viewMat",       "viewMatInv", "projMat",        "viewProjMat",
    "viewProjMatInv", "viewerPos",     "worldMat",   "worldNormalMat", "nodeId",
    "skinMatRows[0]", "lightPos",      "lightDir",   "lightColor",     "shadowSplitDists",
    "shadowMats",     "shadowMapSize", "shadowBias", "parPosArray",    "parSizeAndRotArray",
    "parColorArray",  "olayColor"};
} // namespace

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer()
{
    // This is the raw pointer from malloc, not the aligned one that scratchBuffer() hands out, so
    // it is valid to free. Freeing null does nothing.
    std::free(_scratchBuf);
}

// Returns false only when the default shaders fail to build. A missing capability is logged, and a
// shadow buffer that cannot be created switches shadows off, but start-up goes on.
bool SceneRenderer::init()
{
    GpuDevice& device = Modules::device();
    const GpuCaps& caps = device.getCaps();
    MessageLog& log = Modules::messageLog();
    if (!caps.texFloat)
        log.writeWarning("Renderer: No floating point texture support available");
    if (!caps.texNPOT)
        log.writeWarning("Renderer: No non-Power-of-two texture support available");
    if (!caps.rtMultisampling)
        log.writeWarning("Renderer: No multisampling for render targets available");

    VertexLayoutAttrib posOnly[1];
    posOnly[0] = {"vertPos", 0, 3, 0, VertexAttribFormat::Float};
    _vlPosOnly = device.registerVertexLayout(1, posOnly);
    VertexLayoutAttrib overlay[2];
    // The overlay vertex is four floats: two for the position, then two for the texture
    // coordinate, which therefore starts at byte 8.
    overlay[0] = {"vertPos", 0, 2, 0, VertexAttribFormat::Float};
    overlay[1] = {"texCoord", 0, 2, 8, VertexAttribFormat::Float};
    _vlOverlay = device.registerVertexLayout(2, overlay);

    if (!buildShaderCombination(GpuDevice::getDefaultVSCode(), GpuDevice::getDefaultFSCode(), _defColorShader))
    {
        log.writeError("Failed to compile default shaders");
        return false;
    }
    _defColShaderColorLoc = device.getShaderConstLoc(_defColorShader.shaderObj, "color");

    if (caps.texDepth)
    {
        int size = Modules::options().shadowMapSize;
        if (createShadowBuffer(uint32_t(size), uint32_t(size)))
        {
            // The 4 x 4 size has to agree with the 16 texels uploaded below and with the size of 4
            // that bindNeutralShadowMap() reports to shaders.
            _defShadowMap =
                device.createTexture(TextureTypes::Tex2D, 4, 4, 1, TextureFormat::DEPTH, false, false, false);
            // Depth textures upload as 16-bit unsigned values: 0xFFFF is depth 1.0.
            uint16_t ones[16];
            for (uint16_t& v : ones)
                v = 0xFFFF;
            device.uploadTextureData(_defShadowMap, 0, 0, ones);
        }
        else
        {
            log.writeWarning("Failed to create shadow map. disabling depth texture and shadowCompare caps");
            // The light loops test texDepth before they draw shadow maps, so clearing it here
            // makes them take the neutral path from now on.
            device.getCapsRef().texDepth = false;
            device.getCapsRef().texShadowCompare = false;
        }
    }

    _overlayBatches.reserve(64);
    // 32768 bytes give 8192 floats, the same capacity as the vertex buffer on the device.
    _overlayVerts.assign(OverlayVertBytes / sizeof(float), 0.0f);
    createQuadBuffers();
    createVolumes();
    // Allocates 4 MiB up front, so that later requests up to that size reuse the block instead of
    // allocating during a frame.
    scratchBuffer(4194304);
    device.resetStates();
    return true;
}

void SceneRenderer::reinit()
{
    Modules::device().initPixelStore();
}

void SceneRenderer::registerRenderFunc(int nodeType, RenderFunc func, void* extra)
{
    _renderFuncRegs.push_back(RenderFuncReg{nodeType, func, extra});
}

// The block is 15 bytes larger than asked for, which leaves room to move its start up to the next
// multiple of 16. An address ending in 8 gives (16 - 8) % 16 = 8 bytes of padding, and an aligned
// one gives 0. If the allocation fails the result is null.
unsigned char* SceneRenderer::scratchBuffer(uint32_t size)
{
    if (size > _scratchBufSize)
    {
        // The old block goes first, so growing loses its contents and invalidates every pointer
        // handed out earlier.
        std::free(_scratchBuf);
        _scratchBuf = static_cast<unsigned char*>(std::malloc(size_t(size) + 15));
        // Recording 0 after a failure makes the next request try the allocation again.
        _scratchBufSize = _scratchBuf ? size : 0;
    }
    uintptr_t addr = reinterpret_cast<uintptr_t>(_scratchBuf);
    return _scratchBuf + ((16 - addr % 16) % 16);
}

// Leaves sc untouched when the shader cannot be created. On success the locations of uniforms the
// program lacks are negative, and the code that sends uniforms tests for that.
bool SceneRenderer::buildShaderCombination(const char* vertexShader, const char* fragmentShader, ShaderCombination& sc)
{
    GpuDevice& device = Modules::device();
    uint32_t shader = device.createShader(vertexShader, fragmentShader);
    if (shader == 0)
        return false;
    sc.shaderObj = shader;
    // A sampler is set on the bound program, so the new one has to be bound for a moment even
    // while another is in use.
    device.bindShader(shader);
    int loc = device.getShaderSamplerLoc(shader, "shadowMap");
    // The last texture unit is reserved for the shadow map. bindShadowMap() and
    // bindNeutralShadowMap() put their texture there, so this assignment never has to change
    // afterwards.
    if (loc >= 0)
        device.setShaderSampler(loc, device.getCaps().numTexUnits - 1);
    for (int i = 0; i < StdUniform::Count; ++i)
        sc.uniLocs[i] = device.getShaderConstLoc(shader, StdUniformNames[i]);
    // The program stays bound in GL while the cache may think otherwise.
    device.bindShader(_curShader ? _curShader->shaderObj : 0);
    return true;
}

void SceneRenderer::releaseShaderCombination(ShaderCombination& sc)
{
    // Unbinding first keeps _curShader from pointing at a combination whose program is gone.
    if (_curShader == &sc)
        bindCombination(nullptr);
    Modules::device().destroyShader(sc.shaderObj);
    sc.shaderObj = 0;
}

// Compares addresses, so binding the same combination twice costs nothing. It sends no uniforms;
// applyFrameUniforms() does that for whatever is bound.
void SceneRenderer::bindCombination(ShaderCombination* sc)
{
    if (sc == _curShader)
        return;
    Modules::device().bindShader(sc ? sc->shaderObj : 0);
    _curShader = sc;
}

// Besides storing the matrices this marks the frame uniforms of all combinations as stale. The
// light and shadow values depend on the same stamp, so after a change of _curLight, _lightMats or
// _smSize this must be called before the next draw, even if the matrices are the same.
void SceneRenderer::setViewMatrices(const Mat4& viewMat, const Mat4& projMat)
{
    _viewMat = viewMat;
    _viewMatInv = inverseOrIdentity(viewMat);
    _projMat = projMat;
    // The view matrix is applied first, then the projection.
    _viewProjMat = Mat4::multiply(projMat, viewMat);
    _viewProjMatInv = inverseOrIdentity(_viewProjMat);
    ++_curShaderUpdateStamp;
}

// Sends the uniforms that stay the same across nodes, at most once per combination and stamp. If
// the stamp is 7 and the combination last got its values at 7, nothing is sent; after
// setViewMatrices() raises it to 8, the next call sends them again.
void SceneRenderer::applyFrameUniforms()
{
    ShaderCombination* sc = _curShader;
    if (sc == nullptr || sc->lastUpdateStamp == _curShaderUpdateStamp)
        return;
    GpuDevice& device = Modules::device();
    const int32_t* loc = sc->uniLocs;
    if (loc[StdUniform::FrameBufSize] >= 0)
    {
        float size[2] = {float(device.getFramebufferWidth()), float(device.getFramebufferHeight())};
        device.setShaderConst(loc[StdUniform::FrameBufSize], ShaderConstType::Float2, size);
    }
    const std::pair<int, const Mat4*> mats[] = {{StdUniform::ViewMat, &_viewMat},
                                                {StdUniform::ViewMatInv, &_viewMatInv},
                                                {StdUniform::ProjMat, &_projMat},
                                                {StdUniform::ViewProjMat, &_viewProjMat},
                                                {StdUniform::ViewProjMatInv, &_viewProjMatInv}};
    for (const auto& m : mats)
        if (loc[m.first] >= 0)
            device.setShaderConst(loc[m.first], ShaderConstType::Float44, m.second->x);
    // Elements 12 to 14 of the inverse view matrix are its translation, which is the camera's
    // position in the world.
    if (loc[StdUniform::ViewerPos] >= 0)
        device.setShaderConst(loc[StdUniform::ViewerPos], ShaderConstType::Float3, &_viewMatInv.x[12]);

    // Without a current light the program keeps whatever light values it received earlier, as
    // uniforms belong to the program.
    if (_curLight != nullptr)
    {
        const LightNode& light = *_curLight;
        if (loc[StdUniform::LightPos] >= 0)
        {
            float v[4] = {light.getAbsPos().x, light.getAbsPos().y, light.getAbsPos().z, light.getRadius().y};
            device.setShaderConst(loc[StdUniform::LightPos], ShaderConstType::Float4, v);
        }
        if (loc[StdUniform::LightDir] >= 0)
        {
            // The fourth component is the cosine of half the cone angle, converted from degrees: a
            // cone of 90 degrees sends cos 45 = 0.707, and a cone of 0 sends 1.
            float v[4] = {light.getSpotDir().x, light.getSpotDir().y, light.getSpotDir().z,
                          std::cos(light.getConeAngle() * 0.5f * 0.017453292f)};
            device.setShaderConst(loc[StdUniform::LightDir], ShaderConstType::Float4, v);
        }
        if (loc[StdUniform::LightColor] >= 0)
        {
            Vec3 col = light.getColor() * light.getColorMultiplier();
            device.setShaderConst(loc[StdUniform::LightColor], ShaderConstType::Float3, &col.x);
        }
        // Starts at entry 1, so the four values are the far ends of splits 0 to 3. Entry 0, the
        // camera's near distance, is not sent.
        if (loc[StdUniform::ShadowSplitDists] >= 0)
            device.setShaderConst(loc[StdUniform::ShadowSplitDists], ShaderConstType::Float4, &_splitPlanes[1]);
        if (loc[StdUniform::ShadowMats] >= 0)
        {
            // The matrices are copied into one block because the array uniform is uploaded from 64
            // consecutive floats.
            float mats4[64];
            for (int i = 0; i < 4; ++i)
                std::memcpy(&mats4[i * 16], _lightMats[i].x, sizeof(_lightMats[i].x));
            device.setShaderConst(loc[StdUniform::ShadowMats], ShaderConstType::Float44, mats4, 4);
        }
        if (loc[StdUniform::ShadowMapSize] >= 0)
            device.setShaderConst(loc[StdUniform::ShadowMapSize], ShaderConstType::Float, &_smSize);
        if (loc[StdUniform::ShadowBias] >= 0)
        {
            float bias = light.getShadowBias();
            device.setShaderConst(loc[StdUniform::ShadowBias], ShaderConstType::Float, &bias);
        }
    }
    sc->lastUpdateStamp = _curShaderUpdateStamp;
}

// Unlike the frame uniforms these carry no stamp and are sent on each call, so the combination
// must be bound beforehand. Without one the call does nothing.
void SceneRenderer::setNodeUniforms(const Mat4& worldMat, int nodeHandle)
{
    if (_curShader == nullptr)
        return;
    GpuDevice& device = Modules::device();
    const int32_t* loc = _curShader->uniLocs;
    if (loc[StdUniform::WorldMat] >= 0)
        device.setShaderConst(loc[StdUniform::WorldMat], ShaderConstType::Float44, worldMat.x);
    if (loc[StdUniform::WorldNormalMat] >= 0)
    {
        // Taking elements 0, 4, 8 and so on reads the inverse row by row, which transposes it.
        // This keeps normals perpendicular to surfaces under uneven scaling: a scale of (2, 1, 1)
        // gives a normal matrix with the diagonal (0.5, 1, 1).
        Mat4 inv = inverseOrIdentity(worldMat);
        const float normalMat[9] = {inv.x[0], inv.x[4], inv.x[8], inv.x[1], inv.x[5],
                                    inv.x[9], inv.x[2], inv.x[6], inv.x[10]};
        device.setShaderConst(loc[StdUniform::WorldNormalMat], ShaderConstType::Float33, normalMat);
    }
    if (loc[StdUniform::NodeId] >= 0)
    {
        float id = float(nodeHandle);
        device.setShaderConst(loc[StdUniform::NodeId], ShaderConstType::Float, &id);
    }
}

bool SceneRenderer::setMaterial(Resource* material, Resource* overrideMaterial, const std::string& shaderContext)
{
    (void)overrideMaterial;
    (void)shaderContext;
    GpuDevice& device = Modules::device();
    // The reset path returns false like a failure, since no program is left to draw with.
    if (material == nullptr)
    {
        if (_curShader != nullptr)
            bindCombination(nullptr);
        device.setBlendMode(false);
        device.setAlphaToCoverage(false);
        device.setDepthMask(true);
        device.setDepthTest(true);
        device.setDepthFunc(DepthFunc::LessEqual);
        return false;
    }
    // The type checks must come before the casts to MaterialResource below. A null override is
    // allowed and means there is none.
    if (material->getType() != H3DResTypes::Material ||
        (overrideMaterial != nullptr && overrideMaterial->getType() != H3DResTypes::Material))
    {
        bindCombination(nullptr);
        return false;
    }
    return bindMaterial(static_cast<MaterialResource*>(material), static_cast<MaterialResource*>(overrideMaterial),
                        shaderContext);
}

// Cuts the queue into runs of neighbouring nodes of one type and makes one call per run. Types 2,
// 2, 5, 2 give the runs 0 to 1, 2 to 2 and 3 to 3, so the queue's order is kept even where a type
// comes back later. The caller must have filled the queue.
void SceneRenderer::drawQueue(const std::string& shaderContext, const std::string& theClass, bool debugView,
                              const Frustum* frust1, const Frustum* frust2, int order)
{
    std::vector<RenderQueueItem>& queue = Modules::sceneGraph().getRenderQueue();
    if (queue.empty())
        return;
    GpuDevice& device = Modules::device();
    const EngineOptions& options = Modules::options();
    bool wireframe = options.wireframeMode && !options.debugViewMode;
    if (wireframe)
    {
        device.setFillMode(FillMode::Wireframe);
        // With culling on, the edges of faces turned away would be missing from the wireframe.
        device.setCullMode(CullMode::None);
    }
    size_t first = 0;
    while (first < queue.size())
    {
        int type = queue[first].type;
        size_t last = first;
        while (last + 1 < queue.size() && queue[last + 1].type == type)
            ++last;
        // The first registration that matches is used. Nodes of a type without one are skipped.
        for (const RenderFuncReg& reg : _renderFuncRegs)
        {
            if (reg.nodeType == type)
            {
                reg.func(uint32_t(first), uint32_t(last), shaderContext, theClass, debugView, frust1, frust2, order);
                break;
            }
        }
        first = last + 1;
    }
    if (wireframe)
        device.setFillMode(FillMode::Solid);
}

// The index returned is what getQueue() later takes to pick the nodes seen by this frustum.
int SceneRenderer::addCullFrustum(const Frustum& frustum, int32_t tag)
{
    return _frustumSet.add(frustum, tag);
}

// The indices stored in the entries are read by the forward loops. A deferred loop on its own
// passes false, as it draws light volumes and asks for no geometry per light.
void SceneRenderer::addLightFrustums(bool withFrustums)
{
    for (LightQueueEntry& entry : Modules::cullingIndex().getLightQueue())
    {
        _curLight = entry.light;
        if (withFrustums)
            entry.frustumIndex = addCullFrustum(entry.light->getFrustum(), 0);
    }
}

void SceneRenderer::render(CameraNode* camera)
{
    _curCamera = camera;
    if (camera == nullptr)
        return;
    GpuDevice& device = Modules::device();
    int aniso = Modules::options().maxAnisotropy;
    // Rounds the option up to the steps 1, 2, 4, 8 and above, numbered 0, 4, 8, 12 and 16. A
    // setting of 6, for example, falls into the step up to 8 and gives 12.
    _maxAnisoMask = aniso <= 1 ? 0 : aniso == 2 ? 4 : aniso <= 4 ? 8 : aniso <= 8 ? 12 : 16;

    device.beginRendering();
    device.setViewport(camera->getViewportX(), camera->getViewportY(), camera->getViewportWidth(),
                       camera->getViewportHeight());
    PipelineResource* pipeline = camera->getPipeline();
    // The debug view needs no pipeline, so a camera without one still shows something. This path
    // must also pass through endRendering() to close what beginRendering() opened.
    if (Modules::options().debugViewMode || pipeline == nullptr)
    {
        drawDebugView();
        endRendering();
        return;
    }
    Resource* outTex = camera->getOutputTex();
    device.setRenderBuffer(outTex ? outputRenderBuffer(*outTex) : 0);

    bool drawsGeometry = false, forwardLoop = false, deferredLoop = false;
    // Looks ahead through the enabled stages, so that frustums and the light queue are prepared
    // only when some command will use them.
    for (const PipelineStage& stage : pipeline->getStages())
    {
        if (!stage.enabled)
            continue;
        for (const PipelineCommand& cmd : stage.commands)
        {
            drawsGeometry |= cmd.command == PipelineCommandCode::DrawGeometry;
            forwardLoop |= cmd.command == PipelineCommandCode::DoForwardLightLoop ||
                           cmd.command == PipelineCommandCode::DoForwardLightLoop2;
            deferredLoop |= cmd.command == PipelineCommandCode::DoDeferredLightLoop;
        }
    }

    SceneGraph& graph = Modules::sceneGraph();
    // Has to come before the camera and light frustums are read for culling below.
    graph.updateNodes();
    _frustumSet.clear();
    // The camera's frustum must be added first, because DrawGeometry asks for the queue of index
    // 0.
    if (drawsGeometry || forwardLoop)
        addCullFrustum(camera->getFrustum(), -1);
    if (forwardLoop || deferredLoop)
    {
        graph.updateLightQueue(camera->getFrustum(), SceneNodeFlags::NoDraw | SceneNodeFlags::Inactive);
        addLightFrustums(forwardLoop);
    }
    // Runs once all frustums are in the set, since the draw commands pick their nodes from this
    // result by index.
    graph.updateVisibility(_frustumSet);

    for (PipelineStage& stage : pipeline->getStages())
    {
        if (!stage.enabled)
            continue;
        _curStageMatLink = stage.matLink.get();
        runCommands(stage.commands);
    }
    endRendering();
}

// Buffers bound for sampling are dropped first, as one of them may be the new target, and a buffer
// should not be read while it is drawn into. selectTarget() alone keeps the bindings.
void SceneRenderer::switchTarget(RenderTarget* target)
{
    unbindBuffers();
    selectTarget(target);
}

void SceneRenderer::selectTarget(RenderTarget* target)
{
    GpuDevice& device = Modules::device();
    _curRenderTarget = target;
    // A target is drawn over its full size, while the camera's output uses the camera's viewport
    // rectangle.
    if (target != nullptr)
    {
        int w = 0, h = 0;
        device.getRenderBufferSize(target->rendBuf, &w, &h);
        device.setViewport(0, 0, w, h);
        device.setRenderBuffer(target->rendBuf);
        return;
    }
    device.setViewport(_curCamera->getViewportX(), _curCamera->getViewportY(), _curCamera->getViewportWidth(),
                       _curCamera->getViewportHeight());
    Resource* outTex = _curCamera->getOutputTex();
    device.setRenderBuffer(outTex ? outputRenderBuffer(*outTex) : 0);
}

// Parameters are read by position, so the pipeline resource must supply as many, in the same
// order, as each case uses. The enabled stages share the device state: a target or buffer binding
// set by one command holds for the following ones.
void SceneRenderer::runCommands(std::vector<PipelineCommand>& commands)
{
    GpuDevice& device = Modules::device();
    SceneGraph& graph = Modules::sceneGraph();
    CameraNode& camera = *_curCamera;
    for (PipelineCommand& cmd : commands)
    {
        std::vector<PipelineCommandParam>& p = cmd.params;
        switch (cmd.command)
        {
        case PipelineCommandCode::SwitchTarget:
            switchTarget(p[0].getRenderTarget());
            break;
        case PipelineCommandCode::BindBuffer:
            bindBuffer(p[0].getRenderTarget()->rendBuf, p[1].getText(), uint32_t(p[2].getInt()));
            break;
        case PipelineCommandCode::UnbindBuffers:
            unbindBuffers();
            break;
        case PipelineCommandCode::ClearTarget:
            clearTarget(p[0].getBool(), p[1].getBool(), p[2].getBool(), p[3].getBool(), p[4].getBool(), p[5].getFloat(),
                        p[6].getFloat(), p[7].getFloat(), p[8].getFloat());
            break;
        case PipelineCommandCode::DrawGeometry:
            graph.getQueue(0, SceneNodeFlags::NoDraw, camera.getFrustum().getOrigin(), p[2].getInt());
            // Shadow passes leave the light's matrices behind, so the camera's are set again
            // before each geometry pass.
            setViewMatrices(camera.getViewMat(), camera.getProjMat());
            drawQueue(p[0].getText(), p[1].getText(), false, &camera.getFrustum(), nullptr, p[2].getInt());
            break;
        case PipelineCommandCode::DrawOverlays:
            drawOverlays(p[0].getText());
            break;
        case PipelineCommandCode::DrawQuad:
            drawScreenQuad(p[0].getResource(), p[1].getText());
            break;
        case PipelineCommandCode::SetUniform:
            if (p[0].getResource() != nullptr && p[0].getResource()->getType() == H3DResTypes::Material)
                static_cast<MaterialResource*>(p[0].getResource())
                    ->setUniform(p[1].getText(), false, p[2].getFloat(), p[3].getFloat(), p[4].getFloat(),
                                 p[5].getFloat());
            break;
        case PipelineCommandCode::DiscardTarget:
            device.discardRenderBuffer(p[1].getBool(), p[0].getBool(), false);
            break;
        default:
            // The light loops.
            runLightLoop(cmd);
            break;
        }
    }
}

// The shader is unbound through setMaterial() so that _curShader is cleared along with the device
// state. Otherwise the next bindCombination() could take a program for bound that no longer is.
void SceneRenderer::endRendering()
{
    GpuDevice& device = Modules::device();
    device.setRenderBuffer(0);
    setMaterial(nullptr, nullptr, "");
    device.resetStates();
    device.finishRendering();
}

// Belongs once at the end of a frame, not after each camera, because the GPU timer queries are
// tagged with _frameID.
void SceneRenderer::endFrame()
{
    ++_frameID;
    Modules::stats().endFrame();
}

void SceneRenderer::clearTarget(bool depth, bool col0, bool col1, bool col2, bool col3, float r, float g, float b,
                                float a)
{
    GpuDevice& device = Modules::device();
    device.setBlendMode(false);
    // A depth clear obeys the depth write mask, so with writes off it would have no effect.
    device.setDepthMask(true);
    uint32_t mask = (depth ? ClearFlags::Depth : 0) | (col0 ? ClearFlags::Color0 : 0) |
                    (col1 ? ClearFlags::Color1 : 0) | (col2 ? ClearFlags::Color2 : 0) | (col3 ? ClearFlags::Color3 : 0);
    // On the frame buffer only the camera's viewport is cleared.
    if (device.getCurrentRenderBuffer() == 0 && _curCamera != nullptr)
    {
        // A clear ignores the viewport but respects the scissor rectangle, which is why the
        // viewport is repeated here as a scissor.
        device.setScissorRect(_curCamera->getViewportX(), _curCamera->getViewportY(), _curCamera->getViewportWidth(),
                              _curCamera->getViewportHeight());
        device.setScissorTest(true);
    }
    float rgba[4] = {r, g, b, a};
    device.clear(mask, rgba, 1.0f);
    device.setScissorTest(false);
}

// A render buffer of 0 removes all bindings, whatever the name. Otherwise a name already in the
// list gets the new buffer in place, so a sampler is not listed twice.
void SceneRenderer::bindBuffer(uint32_t rbObj, const std::string& samplerName, uint32_t bufIndex)
{
    if (rbObj == 0)
    {
        _pipeBufferBindings.clear();
        return;
    }
    for (PipeBufferBinding& binding : _pipeBufferBindings)
    {
        if (std::strcmp(binding.samplerName, samplerName.c_str()) == 0)
        {
            binding.rbObj = rbObj;
            binding.bufIndex = bufIndex;
            return;
        }
    }
    PipeBufferBinding binding{};
    // Copies at most 63 characters. The binding starts out zeroed, so the name ends in a null even
    // when it is cut.
    std::strncpy(binding.samplerName, samplerName.c_str(), sizeof(binding.samplerName) - 1);
    binding.rbObj = rbObj;
    binding.bufIndex = bufIndex;
    _pipeBufferBindings.push_back(binding);
}

void SceneRenderer::unbindBuffers()
{
    _pipeBufferBindings.clear();
}

// Overwrites _shadowRB, so an existing buffer must go through releaseShadowBuffer() before this is
// called again. After a failure the handle is 0, which the light loops read as no shadows.
bool SceneRenderer::createShadowBuffer(uint32_t width, uint32_t height)
{
    GpuDevice& device = Modules::device();
    if (!device.getCaps().texDepth)
    {
        _shadowRB = 0;
        return false;
    }
    _shadowRB = device.createRenderBuffer(width, height, TextureFormat::RGBA8, true, 0, 0);
    return _shadowRB != 0;
}

// Zeroing the handle makes a second call harmless and sends the light loops to the neutral map.
void SceneRenderer::releaseShadowBuffer()
{
    if (_shadowRB != 0)
        Modules::device().destroyRenderBuffer(_shadowRB);
    _shadowRB = 0;
}

} // namespace Horde3D
