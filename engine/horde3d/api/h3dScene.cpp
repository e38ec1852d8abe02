/*
 * Gives callers access to the scene graph through node ids: walking, moving and querying nodes,
 * adding lights and cameras, and rendering from a camera. The id is resolved to a node first, and
 * a failure yields a neutral value or leaves the outputs as they were. Bounding boxes and
 * projection matrices depend on the state of the whole graph, so those queries update it before
 * reading. Calls that need a camera or a pipeline ask for that type in the lookup, which justifies
 * the cast that follows.
 */
#include "engine/horde3d/Horde3D.h"

#include "engine/horde3d/api/ApiChecks.h"
#include "engine/horde3d/scene/CameraNode.h"
#include "engine/horde3d/scene/LightNode.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

#include <cstring>
#include <limits>

using namespace Horde3D;

int h3dGetNodeType(H3DNodeId node)
{
    SceneNode* sn = resolveNode(node, __func__);
    return sn ? sn->getType() : 0;
}

H3DNodeId h3dGetNodeChild(H3DNodeId node, int index)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn == nullptr)
        return 0;
    std::vector<SceneNode*>* children = sn->getChildList();
    // The order matters: the list may be null, and a negative index must be refused before the
    // cast to size_t makes it huge. With 3 children, indices 0 to 2 are valid and 3 gives 0.
    if (children == nullptr || index < 0 || size_t(index) >= children->size())
        return 0;
    return (*children)[size_t(index)]->getHandle();
}

void h3dRemoveNode(H3DNodeId node)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        Modules::sceneGraph().removeNode(sn);
}

void h3dGetNodeTransform(H3DNodeId node, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx,
                         float* sy, float* sz)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn == nullptr)
        return;
    Vec3 t, r, s;
    sn->getTransform(t, r, s);
    // Both arrays must keep the same order, as slot i of one is written through slot i of the
    // other. Callers may pass null for components they don't need.
    float* out[9] = {tx, ty, tz, rx, ry, rz, sx, sy, sz};
    const float values[9] = {t.x, t.y, t.z, r.x, r.y, r.z, s.x, s.y, s.z};
    for (int i = 0; i < 9; ++i)
        if (out[i] != nullptr)
            *out[i] = values[i];
}

void h3dSetNodeTransform(H3DNodeId node, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                         float sz)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        sn->setTransform(Vec3(tx, ty, tz), Vec3(rx, ry, rz), Vec3(sx, sy, sz));
}

void h3dGetNodeTransMats(H3DNodeId node, const float** relMat, const float** absMat)
{
    SceneNode* sn = resolveNode(node, __func__);
    // Hands out pointers to matrices, where h3dGetNodeTransform copies values; the caller must
    // treat them as read-only.
    if (sn != nullptr)
        sn->getTransformMatrices(relMat, absMat);
}

void h3dSetNodeTransMat(H3DNodeId node, const float* mat4x4)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn == nullptr)
        return;
    if (mat4x4 == nullptr)
    {
        // The two texts are joined as they stand, hence the trailing blank: the log reads "Invalid
        // pointer in h3dSetNodeTransMat".
        reportApiError("Invalid pointer in ", __func__);
        return;
    }
    sn->setTransformMatrix(mat4x4);
}

int h3dGetNodeParamI(H3DNodeId node, int param)
{
    SceneNode* sn = resolveNode(node, __func__);
    // The bit pattern 0x80000000 is -2147483648, the same failure value that h3dGetResParamI
    // returns.
    return sn ? sn->getParamI(param) : int(0x80000000u);
}

void h3dSetNodeParamI(H3DNodeId node, int param, int value)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        sn->setParamI(param, value);
}

float h3dGetNodeParamF(H3DNodeId node, int param, int compIdx)
{
    SceneNode* sn = resolveNode(node, __func__);
    return sn ? sn->getParamF(param, compIdx) : std::numeric_limits<float>::quiet_NaN();
}

void h3dSetNodeParamF(H3DNodeId node, int param, int compIdx, float value)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        sn->setParamF(param, compIdx, value);
}

const char* h3dGetNodeParamStr(H3DNodeId node, int param)
{
    SceneNode* sn = resolveNode(node, __func__);
    return sn ? sn->getParamStr(param) : "";
}

void h3dSetNodeParamStr(H3DNodeId node, int param, const char* value)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        sn->setParamStr(param, value);
}

int h3dGetNodeFlags(H3DNodeId node)
{
    SceneNode* sn = resolveNode(node, __func__);
    return sn ? sn->getFlags() : 0;
}

void h3dSetNodeFlags(H3DNodeId node, int flags, bool recursive)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn != nullptr)
        sn->setFlags(flags, recursive);
}

void h3dGetNodeAABB(H3DNodeId node, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ)
{
    SceneNode* sn = resolveNode(node, __func__);
    if (sn == nullptr)
        return;
    // Must run before the box is read, or changes made since the last update could be missing from
    // it.
    Modules::sceneGraph().updateNodes();
    BoundingBox box = sn->getAABB();
    float* out[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 6; ++i)
        if (out[i] != nullptr)
            *out[i] = values[i];
}

H3DNodeId h3dAddLightNode(H3DNodeId parent, const char* name, H3DRes materialRes, const char* lightingContext,
                          const char* shadowContext)
{
    (void)name;
    if (!checkRootParent(parent, __func__))
        return 0;
    Resource* material = nullptr;
    // Material id 0 creates a light without a material. A nonzero id that does not resolve stops
    // the call, so a mistyped handle does not silently become a light with none.
    if (materialRes != 0 && (material = resolveResource(materialRes, __func__, H3DResTypes::Material)) == nullptr)
        return 0;
    return Modules::sceneGraph().addNode(new LightNode(material, lightingContext, shadowContext), nullptr);
}

H3DNodeId h3dAddCameraNode(H3DNodeId parent, const char* name, H3DRes pipelineRes)
{
    (void)name;
    if (!checkRootParent(parent, __func__))
        return 0;
    // Unlike the material of a light, the pipeline is required: there is no exception for id 0
    // ahead of the lookup.
    Resource* pipeline = resolveResource(pipelineRes, __func__, H3DResTypes::Pipeline);
    if (pipeline == nullptr)
        return 0;
    return Modules::sceneGraph().addNode(new CameraNode(static_cast<PipelineResource*>(pipeline)), nullptr);
}

void h3dGetCameraProjMat(H3DNodeId cameraNode, float* projMat)
{
    SceneNode* sn = resolveNode(cameraNode, __func__, H3DNodeTypes::Camera);
    if (sn == nullptr)
        return;
    if (projMat == nullptr)
    {
        reportApiError("Invalid pointer in ", __func__);
        return;
    }
    // Brings the graph up to date first, so that the matrix reflects changes made to the camera
    // since the last update.
    Modules::sceneGraph().updateNodes();
    // Copies 16 floats, 64 bytes, so the caller's buffer must hold at least that many.
    std::memcpy(projMat, static_cast<CameraNode*>(sn)->getProjMat().x, 16 * sizeof(float));
}

void h3dRender(H3DNodeId cameraNode)
{
    SceneNode* sn = resolveNode(cameraNode, __func__, H3DNodeTypes::Camera);
    if (sn != nullptr)
        Modules::renderer().render(static_cast<CameraNode*>(sn));
}

void h3dResizePipelineBuffers(H3DRes pipeRes, int width, int height)
{
    Resource* res = resolveResource(pipeRes, __func__, H3DResTypes::Pipeline);
    if (res != nullptr)
        static_cast<PipelineResource*>(res)->resize(width, height);
}
