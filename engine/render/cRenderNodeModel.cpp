/*
 * Places a model in the scene, either from a loaded model resource or as an empty node that
 * addMesh fills, and forwards animation stages and geometry changes to the renderer. The static
 * helpers take plain node handles, so they also work on nodes that have no wrapper.
 */
#include "engine/render/cRenderNode.h"

#include "engine/core/cLogger.h"
#include "engine/render/RenderNodeParams.h"
#include "engine/render/cRenderResources.h"

namespace Tesk
{

using namespace render_node;

cRenderNodeModel::cRenderNodeModel(cRenderWorld* world, const cRenderResourceModel& model) : cRenderNode(world)
{
    // Returning here leaves mNode at 0, so callers have to check getNode() after construction.
    if (!model.isLoaded())
        return;
    mNode = h3dAddModel(parentNode(), model.getHandle());
    if (h3dGetNodeType(mNode) != H3DNodeTypes::Model)
        logMessage(kLogError, "Invalid Model resource");
}

cRenderNodeModel::cRenderNodeModel(cRenderWorld* world, const cRenderResourceGeometry& geometry) : cRenderNode(world)
{
    setCreatedNode(h3dAddModelNode(parentNode(), "", geometry.getHandle()));
}

H3DNodeId cRenderNodeModel::addMesh(const char* name, H3DRes material, int primType, int batchStart, int batchCount,
                                    int firstVertex, int lastVertex)
{
    return h3dAddMeshNode(mNode, name, material, primType, batchStart, batchCount, firstVertex, lastVertex);
}

void cRenderNodeModel::setupAnimStage(int stage, cRenderResource& animation, int layer, const char* startNode,
                                      bool additive)
{
    // The animation is loaded on demand, before its handle is given to the stage.
    if (!animation.isLoaded())
        animation.loadFromFile();
    h3dSetupModelAnimStage(mNode, stage, animation.getHandle(), layer, startNode, additive);
}

void cRenderNodeModel::setAnimParams(int stage, float time, float weight)
{
    h3dSetModelAnimParams(mNode, stage, time, weight);
}

void cRenderNodeModel::updateAnimation(int flags)
{
    h3dUpdateModel(mNode, flags);
}

void cRenderNodeModel::setGeometry(const cRenderResourceGeometry& geometry)
{
    h3dSetNodeParamI(mNode, kModelGeoResI, geometry.getHandle());
    // Setting the matrix again brings the node's box up to date with the new geometry.
    const float* relative = nullptr;
    getTransformMatrices(&relative, nullptr);
    if (relative != nullptr)
    {
        // The pointer leads into the renderer's own matrix, so the values are copied out before
        // they are handed back to the call that writes it.
        const float4x4 copy = toMatrix(relative);
        h3dSetNodeTransMat(mNode, copy.m);
    }
}

// Walks the tree depth first and leaves out the starting node itself. If child A is a mesh with a
// mesh A1 below it and B follows, the recursive result is A, A1, B.
std::vector<H3DNodeId> cRenderNodeModel::collectMeshNodes(H3DNodeId node, bool recursive)
{
    std::vector<H3DNodeId> meshes;
    for (int i = 0;; ++i)
    {
        const H3DNodeId child = h3dGetNodeChild(node, i);
        if (child == 0)
            break;
        if (h3dGetNodeType(child) == H3DNodeTypes::Mesh)
            meshes.push_back(child);
        // Children of other types are searched too, so meshes below a joint or group are still
        // found.
        if (recursive)
        {
            std::vector<H3DNodeId> below = collectMeshNodes(child, true);
            meshes.insert(meshes.end(), below.begin(), below.end());
        }
    }
    return meshes;
}

H3DRes cRenderNodeModel::getMeshMaterial(H3DNodeId mesh)
{
    return h3dGetNodeParamI(mesh, kMeshMatResI);
}

void cRenderNodeModel::setMeshMaterial(H3DNodeId mesh, H3DRes material)
{
    h3dSetNodeParamI(mesh, kMeshMatResI, material);
}

std::string cRenderNodeModel::getNodeName(H3DNodeId node)
{
    // The name is copied into a string, so the result does not depend on the renderer's storage; a
    // null name becomes an empty string.
    const char* name = h3dGetNodeParamStr(node, kNodeNameStr);
    return name != nullptr ? std::string(name) : std::string();
}

} // namespace Tesk
