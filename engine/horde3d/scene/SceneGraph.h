#pragma once

#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/scene/Primitives.h"

#include <cstdint>
#include <vector>

namespace Horde3D
{

class SceneNode;
class ModelNodeBaseTpl;

struct RenderQueueItem
{
    SceneNode* node;
    int32_t type;
    uint32_t sortKey;
};

// Render orders of the pipeline's drawing commands.
struct RenderingOrder
{
    enum List
    {
        None = 0,
        FrontToBack = 1,
        BackToFront = 2,
        BackToFrontCenter = 3,
        BackToFrontPivot = 4,
        StateChanges = 5 // by material
    };
};

// Every scene node by handle (slot index + 1; slot 0 is never used, so handle 1 names the root
// level), the root-level nodes, the lazy transform update and the render queue built from the
// culling index. Owns its nodes. One instance per process; main thread only.
class SceneGraph
{
public:
    SceneGraph();
    ~SceneGraph();
    SceneGraph(const SceneGraph&) = delete;
    SceneGraph& operator=(const SceneGraph&) = delete;

    // Takes ownership. 0 (and the node deleted) when the parent refuses it; 0 for null.
    int addNode(SceneNode* node, SceneNode* parent);
    // Takes a node and its subtree out of the scene; root-level nodes are deleted here, meshes
    // and joints delete themselves in their detach hook.
    void removeNode(SceneNode* node);
    // Deletes a node and frees its slot (the detach hook of meshes and joints).
    void freeNodeSlot(SceneNode* node);
    void updateNodes();
    // Creates the nodes of a template tree; 0 when its root cannot be created.
    int instantiate(const ModelNodeBaseTpl& tpl, SceneNode* parent);

    // The node behind a handle, or null (handle 1 and free slots included).
    SceneNode* resolveNodeHandle(int handle) const;
    void setNodesDirty() { _nodesDirty = true; }
    const std::vector<SceneNode*>& getRootNodes() const { return _rootNodes; }

    // Queue building: timed as culling time while time statistics are gathered.
    void updateVisibility(const FrustumSet& frustums);
    void updateLightQueue(const Frustum& frustum, int filterMask);
    // Culls every renderable directly against one frustum (and a second one when given).
    void updateQueues(const Frustum& frustum, const Frustum* frustum2, int order, int filterMask);
    // The queue of frustum k of the last visibility pass; repeated requests with the same key
    // (camera position within 1e-6) keep the previous queue.
    void getQueue(int frustumIndex, int filterMask, const Vec3& camPos, int order);
    std::vector<RenderQueueItem>& getRenderQueue() { return _renderQueue; }

private:
    uint32_t sortKey(SceneNode* node, const BoundingBox& box, const Vec3& camPos, int order) const;
    void sortQueue(int order);
    void startTimer();
    void stopTimer();

    std::vector<SceneNode*> _nodes;
    std::vector<uint32_t> _freeSlots;
    std::vector<SceneNode*> _rootNodes;
    bool _nodesDirty = false;
    std::vector<RenderQueueItem> _renderQueue;

    struct QueueCache
    {
        int32_t frustumIndex = -1;
        int32_t filterMask = 0;
        Vec3 camPos;
        int32_t order = 0;
    } _cache;
};

} // namespace Horde3D
