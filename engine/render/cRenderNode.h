#pragma once

#include "engine/core/VectorMath.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/render/cRenderResource.h"

#include <string>
#include <vector>

namespace Tesk
{

class cRenderWorld;
class cRenderResourceModel;
class cRenderResourceGeometry;
class cRenderResourceTexture;

// An engine wrapper of one renderer scene node, created under its world's root and removed with
// its subtree when the wrapper is destroyed. Owned by whoever made it (usually an actor); the
// world deletes the wrappers still alive when it goes. Angles are radians here, degrees in the
// renderer. Main thread only.
class cRenderNode
{
public:
    // Joins the world's node list (world may be null).
    explicit cRenderNode(cRenderWorld* world);
    virtual ~cRenderNode();
    cRenderNode(const cRenderNode&) = delete;
    cRenderNode& operator=(const cRenderNode&) = delete;

    H3DNodeId getNode() const { return mNode; }
    cRenderWorld* getWorld() const { return mWorld; }

    void setFlags(int flags, bool recursive);
    // The relative transform; rotations in radians. Outputs may be null.
    void getTransform(float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx, float* sy,
                      float* sz) const;
    void setTransform(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy, float sz);
    // Position, orientation (quaternion x, y, z, w) and scale of the absolute (world) matrix.
    void getTransformComponents(float* px, float* py, float* pz, float* qx, float* qy, float* qz, float* qw, float* sx,
                                float* sy, float* sz) const;
    // Sets the relative matrix from position, normalised quaternion and scale.
    void setTransformComponents(float px, float py, float pz, float qx, float qy, float qz, float qw, float sx,
                                float sy, float sz);
    // The renderer's relative and absolute matrices (16 floats, column-major); null for handle 0.
    void getTransformMatrices(const float** relative, const float** absolute) const;
    void setTransformMatrix(const float* matrix);
    void getWorldAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const;
    // The box the node would have with an identity relative matrix (in its parent's space).
    void getLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const;

protected:
    // The node under which new nodes go: the world's root, or the renderer's root level.
    H3DNodeId parentNode() const;
    // Stores the created handle; 0 is reported ("Invalid h3dNode id: %d").
    void setCreatedNode(H3DNodeId node);

    cRenderWorld* mWorld = nullptr;
    H3DNodeId mNode = 0;
};

// A camera with a pipeline. Flags: kRelativeViewport keeps the viewport as fractions of the
// screen and re-applies it on every screen resize; kAspectFromViewport makes the aspect ratio
// follow the viewport; kResizePipeline resizes the pipeline's render targets to the viewport.
class cRenderNodeCamera : public cRenderNode
{
public:
    enum : int32_t
    {
        kRelativeViewport = 2,
        kAspectFromViewport = 4,
        kResizePipeline = 8,
    };

    cRenderNodeCamera(cRenderWorld* world, H3DRes pipeline, int32_t flags);
    ~cRenderNodeCamera() override;

    // Degrees; the aspect is ignored while kAspectFromViewport is set. Shifts move the frustum by
    // fractions of its half extent.
    void setProjection(float fovDegrees, float aspect, float nearPlane, float farPlane, float shiftX, float shiftY);
    void setFov(float fovDegrees);
    // Fractions of the screen with kRelativeViewport, else pixels.
    void setViewport(float x, float y, float width, float height);
    void onScreenResize();
    void updateFrustum();
    // Draws the scene through this camera's pipeline.
    void render();
    // Render into the texture (or, with null, onto the screen).
    void setOutputTexture(const cRenderResourceTexture* texture);
    // Screen coordinates in [0, 1] (0 at the left and bottom); false behind the camera or in
    // front of the near plane. The outputs are 0 for points at or behind the camera.
    bool worldToScreen(const float3& point, float& screenX, float& screenY) const;
    // The ray through a screen point: origin and the (unnormalised) near-to-far direction.
    void screenToRay(float screenX, float screenY, float& ox, float& oy, float& oz, float& dx, float& dy,
                     float& dz) const;

    float getFov() const { return mFov; }
    float getAspect() const { return mAspect; }
    int32_t getFlags() const { return mFlags; }

private:
    float mFov = 90.0f;
    float mAspect = 4.0f / 3.0f;
    float mNear = 1.0f;
    float mFar = 1000.0f;
    float mShiftX = 0.0f;
    float mShiftY = 0.0f;
    float mViewport[4] = {0, 0, 0, 0};
    int32_t mFlags = 0;
};

// The camera placement helpers: an orbit around a target (yaw and pitch in degrees) and a
// look-at matrix; both give the camera's world matrix.
float4x4 makeOrbitMatrix(float targetX, float targetY, float targetZ, float distance, float yawDegrees,
                         float pitchDegrees);
float4x4 makeLookAtMatrix(const float3& eye, const float3& target, const float3& up);

// A light with its material, lit through the "LIGHTING" context and shadowed through "SHADOWMAP".
class cRenderNodeLight : public cRenderNode
{
public:
    cRenderNodeLight(cRenderWorld* world, H3DRes material);
    ~cRenderNodeLight() override;

    void setColor(float r, float g, float b);
    // The light's range and its material's "attenuation" uniform.
    void setRadius(float inner, float outer);
    void setFov(float degrees);
    void setShadowParams(int mapCount, bool stable, float splitLambda, float bias);

private:
    cRenderResource mMaterial;
    float mInnerRadius = 1.0f;
    float mOuterRadius = 10.0f;
};

// A model: instantiated from a loaded model resource, or made empty over a geometry.
class cRenderNodeModel : public cRenderNode
{
public:
    // Handle 0 when the model is not loaded.
    cRenderNodeModel(cRenderWorld* world, const cRenderResourceModel& model);
    cRenderNodeModel(cRenderWorld* world, const cRenderResourceGeometry& geometry);

    H3DNodeId addMesh(const char* name, H3DRes material, int primType, int batchStart, int batchCount, int firstVertex,
                      int lastVertex);
    void setupAnimStage(int stage, cRenderResource& animation, int layer, const char* startNode, bool additive);
    void setAnimParams(int stage, float time, float weight);
    void updateAnimation(int flags);
    void setGeometry(const cRenderResourceGeometry& geometry);

    // Helpers on any node handle.
    // Mesh children in child order, each followed by its own meshes when recursive.
    static std::vector<H3DNodeId> collectMeshNodes(H3DNodeId node, bool recursive);
    static H3DRes getMeshMaterial(H3DNodeId mesh);
    static void setMeshMaterial(H3DNodeId mesh, H3DRes material);
    static std::string getNodeName(H3DNodeId node);
    static void getNodeTransformMatrices(H3DNodeId node, const float** relative, const float** absolute);
    static void setNodeTransformMatrix(H3DNodeId node, const float* matrix);
    static void getNodeLocalAABB(H3DNodeId node, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                 float* maxZ);
};

// A particle effect node of the particle extension, playing the named emitter (the file's first
// for an empty name). Its node is named in the class "Translucent", which the pipelines draw after
// the opaque geometry.
class cRenderNodePyro : public cRenderNode
{
public:
    static constexpr const char* kNodeName = "Translucent.particles";

    cRenderNodePyro(cRenderWorld* world, H3DRes effect, const char* emitterName, H3DRes material);

    void advance(float seconds);
    void setEmitting(bool emitting);
    // The effect's scale in percent: 1 plays it at its own size (an effect unit is a hundredth of
    // the scene's), 2 at twice that.
    void setEmitterFactor(float percent);
    // Still playing: it has live particles, or its particles never die.
    bool isActive() const;
    bool hasParticles() const;
    bool isEndless() const;
    void setEmitterDirection(float x, float y, float z);
    void setAirVector(float x, float y, float z);
};

} // namespace Tesk
