/*
 * Keeps the scene's nodes in a slot table addressed by handle, and fills the render queue from the
 * culling index. A handle is the slot index plus one, 0 means no node, and freed slots are used
 * again. Queries first call updateNodes, so that culling works on current transforms. The normal
 * path is updateVisibility, then getQueue once per frustum; updateQueues instead tests the
 * renderables directly. Both fill the one _renderQueue, and _cache records which getQueue request
 * it holds, with a frustum index of -1 once that no longer applies.
 */
#include "engine/horde3d/scene/SceneGraph.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/horde3d/scene/SceneNodeFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Horde3D
{

SceneGraph::SceneGraph()
{
    // A null takes the first slot, so handle 1 resolves to null and the first node added gets
    // handle 2.
    _nodes.push_back(nullptr);
    _renderQueue.reserve(500);
}

SceneGraph::~SceneGraph()
{
    // Relies on removeNode taking the node out of _rootNodes.
    while (!_rootNodes.empty())
        removeNode(_rootNodes.back());
}

// Takes over the node: if the parent refuses it, the node is deleted here, and a caller that gets
// 0 must not touch it again. Without a parent it joins the roots and canAttach is not asked.
int SceneGraph::addNode(SceneNode* node, SceneNode* parent)
{
    if (node == nullptr)
        return 0;
    if (parent == nullptr)
        _rootNodes.push_back(node);
    else if (!node->canAttach(*parent))
    {
        Modules::messageLog().writeDebug("Can't attach node to parent");
        delete node;
        return 0;
    }
    // The slot comes first so that attach hooks can already see the node's handle.
    int handle;
    if (_freeSlots.empty())
    {
        _nodes.push_back(node);
        handle = int(_nodes.size());
    }
    else
    {
        // The slot freed last is used first. Freeing index 6 makes handle 7 available again, so an
        // old handle can later name a different node.
        uint32_t index = _freeSlots.back();
        _freeSlots.pop_back();
        _nodes[index] = node;
        handle = int(index) + 1;
    }
    node->_handle = handle;
    node->onAttach(parent);
    node->markDirty();
    return handle;
}

void SceneGraph::removeNode(SceneNode* node)
{
    if (node == nullptr)
        return;
    // Type and parent have to be read before onDetach, because a mesh or joint no longer exists
    // after it.
    int type = node->getType();
    SceneNode* parent = (type == H3DNodeTypes::Mesh || type == H3DNodeTypes::Joint) ? node->getParent() : nullptr;
    node->onDetach();
    if (type == H3DNodeTypes::Mesh || type == H3DNodeTypes::Joint)
    {
        // The node has deleted itself; only its address is compared below.
        if (parent != nullptr)
        {
            std::vector<SceneNode*>* siblings = parent->getChildList();
            if (siblings != nullptr)
            {
                auto it = std::find(siblings->begin(), siblings->end(), node);
                if (it != siblings->end())
                    siblings->erase(it);
            }
            parent->markDirty();
        }
        return;
    }
    auto it = std::find(_rootNodes.begin(), _rootNodes.end(), node);
    if (it != _rootNodes.end())
        _rootNodes.erase(it);
    _nodesDirty = true;
    if (node->getHandle() != H3DRootNode)
        freeNodeSlot(node);
}

void SceneGraph::freeNodeSlot(SceneNode* node)
{
    if (node == nullptr || node->getHandle() == H3DRootNode)
        return;
    // The handle is copied before the delete because the slot index is derived from it. The
    // cleared slot makes resolveNodeHandle answer null until it is used again.
    int handle = node->getHandle();
    delete node;
    if (handle > 0 && size_t(handle) <= _nodes.size())
    {
        _nodes[size_t(handle) - 1] = nullptr;
        _freeSlots.push_back(uint32_t(handle - 1));
    }
}

void SceneGraph::updateNodes()
{
    if (!_nodesDirty)
        return;
    for (SceneNode* node : _rootNodes)
        node->updateIfDirty();
    // Cleared after the walk, so a mark set by the updates themselves does not cause another pass.
    _nodesDirty = false;
}

// Builds the node, then its children beneath it. A child that cannot be created or attached is
// left out with its whole subtree, while its siblings go on; the result speaks only for the top
// node.
int SceneGraph::instantiate(const ModelNodeBaseTpl& tpl, SceneNode* parent)
{
    SceneNode* node = createNodeFromTemplate(tpl);
    if (node == nullptr)
        return 0;
    int handle = addNode(node, parent);
    if (handle == 0)
        return 0;
    for (const ModelNodeBaseTpl* child : tpl.children)
        instantiate(*child, node);
    return handle;
}

SceneNode* SceneGraph::resolveNodeHandle(int handle) const
{
    if (handle <= 0 || size_t(handle) > _nodes.size())
        return nullptr;
    return _nodes[size_t(handle) - 1];
}

void SceneGraph::startTimer()
{
    if (Modules::options().gatherTimeStats)
        Modules::stats().getTimer(H3DStats::CullingTime)->start();
}

void SceneGraph::stopTimer()
{
    if (Modules::options().gatherTimeStats)
        Modules::stats().getTimer(H3DStats::CullingTime)->stop();
}

void SceneGraph::updateVisibility(const FrustumSet& frustums)
{
    startTimer();
    // The nodes must be current before the culling index tests their boxes.
    updateNodes();
    Modules::cullingIndex().buildRenderQueue(frustums);
    // The visibility bits have been rebuilt, so the next getQueue must not reuse the old queue.
    _cache.frustumIndex = -1;
    stopTimer();
}

void SceneGraph::updateLightQueue(const Frustum& frustum, int filterMask)
{
    startTimer();
    updateNodes();
    Modules::cullingIndex().buildLightQueue(frustum, filterMask);
    stopTimer();
}

namespace
{
// For floats that are not negative, the bit patterns sort like the values: 1.0 is 0x3f800000 and
// 2.0 is 0x40000000. Distances can thus serve as integer keys.
uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
} // namespace

// Smaller keys come first in the queue. Inverting the bits of a distance reverses the order, which
// puts the farthest node first.
uint32_t SceneGraph::sortKey(SceneNode* node, const BoundingBox& box, const Vec3& camPos, int order) const
{
    switch (order)
    {
    case RenderingOrder::FrontToBack:
    case RenderingOrder::BackToFront:
    {
        Vec3 d;
        for (int i = 0; i < 3; ++i)
        {
            float centre = (box.min[i] + box.max[i]) * 0.5f;
            float half = (box.max[i] - box.min[i]) * 0.5f;
            // Distance to the box along one axis, zero within its range. With the camera at 5 and
            // a box from 1 to 3, the centre is 2 and the half size 1, which leaves 2.
            d[i] = std::max(0.0f, std::fabs(camPos[i] - centre) - half);
        }
        uint32_t key = floatBits(d.length());
        return order == RenderingOrder::FrontToBack ? key : ~key;
    }
    case RenderingOrder::BackToFrontCenter:
        return ~floatBits((camPos - (box.min + box.max) * 0.5f).length());
    case RenderingOrder::BackToFrontPivot:
    {
        // Measures to the node's own position, whatever the extent of its box.
        const float* m = node->getAbsTrans().x;
        return ~floatBits((camPos - Vec3(m[12], m[13], m[14])).length());
    }
    case RenderingOrder::StateChanges:
        return node->getMaterialSortKey();
    default:
        return 0;
    }
}

void SceneGraph::sortQueue(int order)
{
    if (order == RenderingOrder::None)
        return;
    // Stable: nodes at one distance (all those the camera stands in) keep the culling index's order,
    // so translucent ones blend the same way whatever else comes into view.
    std::stable_sort(_renderQueue.begin(), _renderQueue.end(),
                     [](const RenderQueueItem& a, const RenderQueueItem& b) { return a.sortKey < b.sortKey; });
}

// Tests each renderable itself instead of using the visibility bits, so the frustum need not be
// part of the last updateVisibility. With a second frustum a node must pass both. A node with any
// flag of filterMask is left out, and distances count from the first frustum's origin.
void SceneGraph::updateQueues(const Frustum& frustum, const Frustum* frustum2, int order, int filterMask)
{
    startTimer();
    updateNodes();
    // The queue no longer holds what the cache describes.
    _cache.frustumIndex = -1;
    _renderQueue.clear();
    for (const RenderableEntry& entry : Modules::cullingIndex().getRenderables())
    {
        if (entry.node == nullptr || (entry.node->getFlags() & filterMask) != 0)
            continue;
        if (frustum.cullBox(entry.box) || (frustum2 != nullptr && frustum2->cullBox(entry.box)))
            continue;
        _renderQueue.push_back(RenderQueueItem{entry.node, entry.node->getType(),
                                               sortKey(entry.node, entry.box, frustum.getOrigin(), order)});
    }
    sortQueue(order);
    stopTimer();
}

// Picks the nodes that the last updateVisibility found in one frustum. A repeated request with the
// same filter and order, and a camera within 1e-6, keeps the queue as it is.
void SceneGraph::getQueue(int frustumIndex, int filterMask, const Vec3& camPos, int order)
{
    if (_cache.frustumIndex == frustumIndex && _cache.filterMask == filterMask && _cache.order == order &&
        _cache.camPos.nearlyEquals(camPos))
        return;
    startTimer();
    updateNodes();
    _cache.frustumIndex = frustumIndex;
    _cache.filterMask = filterMask;
    _cache.camPos = camPos;
    _cache.order = order;
    const std::vector<VisibilityEntry>& visibility = Modules::cullingIndex().getVisibility();
    _renderQueue.reserve(visibility.size());
    _renderQueue.clear();
    // Index 3 gives the bit 8. An index outside 0 to 31 gives no bit, which matches no entry and
    // leaves the queue empty.
    int32_t bit = (frustumIndex >= 0 && frustumIndex < 32) ? int32_t(1u << frustumIndex) : 0;
    for (const VisibilityEntry& vis : visibility)
    {
        SceneNode* node = vis.entry->node;
        if ((vis.bits & bit) == 0 || node == nullptr || (node->getFlags() & filterMask) != 0)
            continue;
        _renderQueue.push_back(RenderQueueItem{node, node->getType(), sortKey(node, vis.entry->box, camPos, order)});
    }
    sortQueue(order);
    stopTimer();
}

} // namespace Horde3D
