#pragma once

#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/resources/ShaderCombination.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Horde3D
{

class CameraNode;
class LightNode;
class Resource;
class MaterialResource;
struct RenderTarget;

// Draws a run [first, last] (inclusive indices into the scene graph's render queue) of nodes of
// one type. frustum2 may be null.
typedef void (*RenderFunc)(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                           bool debugView, const Frustum* frust1, const Frustum* frust2, int order);

// Positions and 16-bit triangle indices of one of the renderer's built-in volumes.
struct VolumeMesh
{
    std::vector<Vec3> vertices;
    std::vector<uint16_t> indices;
};

// The unit sphere of point-light volumes: an octahedron (0.707 components, not exactly unit
// length) subdivided twice, 126 vertices and 128 triangles facing outwards.
VolumeMesh buildSphereVolume();
// The spot-light cone: apex at the origin, 12 base points on the unit circle at z = -1, 22
// triangles facing outwards.
VolumeMesh buildConeVolume();

struct RenderFuncReg
{
    int nodeType;
    RenderFunc func;
    void* extra;
};

// A render-buffer texture bound to a sampler by name (pipeline command BindBuffer).
struct PipeBufferBinding
{
    char samplerName[64];
    uint32_t rbObj;
    uint32_t bufIndex; // 32 = the depth buffer
};

struct OverlayBatch
{
    Resource* material;
    uint32_t firstVert;
    uint32_t vertCount;
    float colRGBA[4];
};

// Turns the scene graph into pixels for one camera at a time: runs the stages of the camera's
// pipeline, binds materials and standard uniforms, hands runs of the render queue to the render
// function registered for their node type, and owns the built-in meshes, the shadow buffer and
// the debug view. One instance per process, created by engine start-up; main thread, GL thread.
class SceneRenderer final : public IShaderBinder
{
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool init();
    void reinit();

    // The first registration of a type wins.
    void registerRenderFunc(int nodeType, RenderFunc func, void* extra);
    // The render function of mesh nodes (node type 2).
    static void renderMeshes(uint32_t first, uint32_t last, const std::string& shaderContext,
                             const std::string& theClass, bool debugView, const Frustum* frust1, const Frustum* frust2,
                             int order);
    // At least size bytes, 16-byte aligned; the buffer grows only and keeps no contents.
    unsigned char* scratchBuffer(uint32_t size);

    bool buildShaderCombination(const char* vertexShader, const char* fragmentShader, ShaderCombination& sc) override;
    void releaseShaderCombination(ShaderCombination& sc) override;
    void bindCombination(ShaderCombination* sc) override;
    void setViewMatrices(const Mat4& viewMat, const Mat4& projMat);
    void applyFrameUniforms();
    // The per-node uniforms of the current combination that it has: "worldMat", "worldNormalMat"
    // (the transposed inverse's upper 3x3) and "nodeId" (the handle as a float).
    void setNodeUniforms(const Mat4& worldMat, int nodeHandle);
    // Binds a material for a shader context with its states, samplers and uniforms; false when
    // nothing can be drawn with it. Null unbinds and resets the states.
    bool setMaterial(Resource* material, Resource* overrideMaterial, const std::string& shaderContext);

    void drawQueue(const std::string& shaderContext, const std::string& theClass, bool debugView, const Frustum* frust1,
                   const Frustum* frust2, int order);
    void render(CameraNode* camera);
    void endRendering();
    void endFrame();

    void clearTarget(bool depth, bool col0, bool col1, bool col2, bool col3, float r, float g, float b, float a);
    void bindBuffer(uint32_t rbObj, const std::string& samplerName, uint32_t bufIndex);
    void unbindBuffers();

    void drawScreenQuad(Resource* material, const std::string& shaderContext);
    void drawOverlays(const std::string& shaderContext);
    void drawDebugView();
    void drawBox(const Vec3& min, const Vec3& max);
    void drawSphere(const Vec3& centre, float radius);
    void drawCone(const Mat4& transform, float height, float radius);
    // The light's cone (below 180 degrees) or sphere, as far as its range.
    void drawLightVolume(const LightNode& light);

    // Shadows and light loops. renderShadowMaps draws the current light's shadow maps into the
    // shadow buffer and sets the split distances and shadow matrices; with restore the render
    // buffer and viewport in use before come back.
    void renderShadowMaps(bool restore);
    // The crop of a light's projection to the casters and the split; false when no caster lies
    // in the split (nothing to draw).
    bool cropMatrix(const Frustum& slice, const Vec3& lightPos, const Mat4& lightViewProj, Mat4& crop);
    // The shadow buffer's depth on the last texture unit, or the neutral map (depth 1.0) when
    // forced or when the current light has no shadow maps.
    void bindShadowMap(bool forceNeutral);
    void bindNeutralShadowMap();
    void doForwardLightLoop(const std::string& context, const std::string& theClass, bool noShadows, int order);
    void doForwardLightLoop2(struct PipelineCommand& command);
    void doDeferredLightLoop(const std::string& context, bool noShadows);
    // Split distances (5) and the shadow matrices (4) of the last shadow pass; the shadow-map size
    // value sent as "shadowMapSize".
    const float* getSplitDistances() const { return _splitPlanes; }
    const Mat4& getShadowMatrix(int index) const { return _lightMats[index & 3]; }
    float getShadowMapSizeValue() const { return _smSize; }
    uint32_t getNeutralShadowMap() const { return _defShadowMap; }
    // 16-bit indices of QuadCount quads: quad q is the triangles (4q, 4q+1, 4q+2) and (4q+2, 4q+3, 4q).
    static constexpr uint32_t QuadCount = 2048;
    uint32_t getQuadIndexBuffer() const { return _quadIdxBuf; }

    bool createShadowBuffer(uint32_t width, uint32_t height);
    void releaseShadowBuffer();

    CameraNode* getCurCamera() const { return _curCamera; }
    LightNode* getCurLight() const { return _curLight; }
    ShaderCombination* getCurCombination() const { return _curShader; }
    ShaderCombination& getDefaultCombination() { return _defColorShader; }
    int getDefaultColorLoc() const { return _defColShaderColorLoc; }
    uint32_t getShadowBuffer() const { return _shadowRB; }
    const std::vector<PipeBufferBinding>& getPipeBufferBindings() const { return _pipeBufferBindings; }
    const Mat4& getViewMat() const { return _viewMat; }
    const Mat4& getProjMat() const { return _projMat; }

private:
    // The overlay vertex buffer's size; the CPU-side copy has the same.
    static constexpr uint32_t OverlayVertBytes = 32768;

    void createQuadBuffers();
    void createVolumes();
    int addCullFrustum(const Frustum& frustum, int32_t tag);
    void addLightFrustums(bool withFrustums);
    void runCommands(std::vector<struct PipelineCommand>& commands);
    void switchTarget(RenderTarget* target);
    // Draws into the target from now on; null is the camera's output (its texture or the frame buffer).
    void selectTarget(RenderTarget* target);
    void drawMesh(uint32_t vb, uint32_t ib, const Mat4& world, uint32_t numIndices, uint32_t numVerts);
    // The parts that go through the material and texture resources.
    bool bindMaterial(MaterialResource* material, MaterialResource* overrideMaterial, const std::string& shaderContext);
    uint32_t outputRenderBuffer(Resource& texture);
    // The light loops come with the shadow maps.
    void runLightLoop(struct PipelineCommand& command);
    void setLightScissor();
    void prepareLightShadows(bool skipShadows, bool restore);
    void prepareLightShadowsBinding(bool skipShadows);

    std::vector<RenderFuncReg> _renderFuncRegs;
    unsigned char* _scratchBuf = nullptr;
    uint32_t _scratchBufSize = 0;
    Mat4 _viewMat, _viewMatInv, _projMat, _viewProjMat, _viewProjMatInv;
    std::vector<PipeBufferBinding> _pipeBufferBindings;
    std::vector<OverlayBatch> _overlayBatches;
    std::vector<float> _overlayVerts;
    uint32_t _overlayVB = 0;
    uint32_t _shadowRB = 0;
    uint32_t _frameID = 1;
    uint32_t _defShadowMap = 0;
    uint32_t _quadIdxBuf = 0;
    Resource* _curStageMatLink = nullptr;
    CameraNode* _curCamera = nullptr;
    LightNode* _curLight = nullptr;
    ShaderCombination* _curShader = nullptr;
    RenderTarget* _curRenderTarget = nullptr;
    int32_t _curShaderUpdateStamp = 1;
    uint32_t _maxAnisoMask = 0;
    float _smSize = 0;
    float _splitPlanes[5] = {};
    Mat4 _lightMats[4];
    uint32_t _vlPosOnly = 0;
    uint32_t _vlOverlay = 0;
    ShaderCombination _defColorShader;
    int _defColShaderColorLoc = -1;
    uint32_t _vbCube = 0, _ibCube = 0, _vbSphere = 0, _ibSphere = 0, _vbCone = 0, _ibCone = 0, _vbFSPoly = 0;
    FrustumSet _frustumSet;
};

} // namespace Horde3D
