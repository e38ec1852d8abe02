/*
 * Creates model and mesh nodes and drives the animation of model nodes on behalf of the public
 * calls. Ids from the caller are first turned into objects by the shared checks; a failed check
 * ends the call with node id 0, or without effect where nothing is returned. The type passed to
 * those checks is what makes the later static_cast valid, so the two must be changed together.
 */
#include "engine/horde3d/Horde3D.h"

#include "engine/horde3d/resources/AnimationResource.h"
#include "engine/horde3d/api/ApiChecks.h"
#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/scene/ModelNode.h"
#include "engine/horde3d/scene/ModelResource.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/scene/SceneGraph.h"

using namespace Horde3D;

H3DNodeId h3dAddModel(H3DNodeId parent, H3DRes modelRes)
{
    // The parent id serves this check alone; the new node is then added with a null parent, as in
    // h3dAddModelNode.
    if (!checkRootParent(parent, __func__))
        return 0;
    Resource* res = resolveResource(modelRes, __func__, H3DResTypes::Model);
    if (res == nullptr)
        return 0;
    // The node tree to instantiate comes from the resource itself, so one that is not loaded is
    // refused with id 0.
    if (!res->isLoaded())
    {
        Modules::messageLog().writeDebug("Unloaded Model resource passed to h3dAddModel");
        return 0;
    }
    return Modules::sceneGraph().instantiate(static_cast<ModelResource*>(res)->getRootNode(), nullptr);
}

H3DNodeId h3dAddModelNode(H3DNodeId parent, const char* name, H3DRes geometryRes)
{
    if (!checkRootParent(parent, __func__))
        return 0;
    Resource* geo = resolveResource(geometryRes, __func__, H3DResTypes::Geometry);
    if (geo == nullptr)
        return 0;
    ModelNodeTpl tpl(name ? name : "", geo);
    return Modules::sceneGraph().addNode(new ModelNode(tpl), nullptr);
}

H3DNodeId h3dAddMeshNode(H3DNodeId parent, const char* name, H3DRes materialRes, int primType, int batchStart,
                         int batchCount, int vertRStart, int vertREnd)
{
    // Unlike a model, a mesh takes the node behind the id as its real parent, so there is no root
    // check here.
    SceneNode* parentNode = resolveNode(parent, __func__);
    if (parentNode == nullptr)
        return 0;
    Resource* material = resolveResource(materialRes, __func__, H3DResTypes::Material);
    if (material == nullptr)
        return 0;
    // 0 maps to 4 and 1 to 5; other values, such as 2 or -1, fall through to 1 instead of failing.
    int mode = primType == 0 ? 4 : (primType == 1 ? 5 : 1);
    MeshNodeTpl tpl(name ? name : "", material, mode, batchStart, batchCount, vertRStart, vertREnd);
    return Modules::sceneGraph().addNode(new MeshNode(tpl), parentNode);
}

void h3dSetupModelAnimStage(H3DNodeId modelNode, int stage, H3DRes animationRes, int layer, const char* startNode,
                            bool additive)
{
    SceneNode* sn = resolveNode(modelNode, __func__, H3DNodeTypes::Model);
    if (sn == nullptr)
        return;
    Resource* anim = nullptr;
    // Animation id 0 is legal and hands a null animation to the stage. The && keeps that id from
    // being looked up, while a nonzero id that does not resolve leaves the stage unchanged.
    if (animationRes != 0 && (anim = resolveResource(animationRes, __func__, H3DResTypes::Animation)) == nullptr)
        return;
    static_cast<ModelNode*>(sn)->setupAnimStage(stage, static_cast<AnimationResource*>(anim), layer,
                                                startNode ? startNode : "", additive);
}

void h3dSetModelAnimParams(H3DNodeId modelNode, int stage, float time, float weight)
{
    SceneNode* sn = resolveNode(modelNode, __func__, H3DNodeTypes::Model);
    if (sn != nullptr)
        static_cast<ModelNode*>(sn)->setAnimParams(stage, time, weight);
}

void h3dUpdateModel(H3DNodeId modelNode, int flags)
{
    SceneNode* sn = resolveNode(modelNode, __func__, H3DNodeTypes::Model);
    if (sn != nullptr)
        static_cast<ModelNode*>(sn)->update(flags);
}
