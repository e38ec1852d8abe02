/*
 * Keeps renderables and lights in slot arrays and tests them against frustums to fill the
 * visibility list and the light queue. Freed slots are reused, so a slot stays valid until its
 * owner removes it. Node boxes must be updated before buildRenderQueue, which tests the stored
 * copies.
 */
#include "engine/horde3d/scene/CullingIndex.h"

#include "engine/horde3d/scene/LightNode.h"

namespace Horde3D
{

void CullingIndex::clear()
{
    _renderables.clear();
    _freeRenderables.clear();
    _visibility.clear();
    _lights.clear();
    _freeLights.clear();
    _lightQueue.clear();
}

int CullingIndex::addNode(SceneNode* node)
{
    // The visibility list points into the renderables, which may move now.
    _visibility.clear();
    if (!_freeRenderables.empty())
    {
        uint32_t index = _freeRenderables.back();
        _freeRenderables.pop_back();
        _renderables[index] = RenderableEntry{node, BoundingBox()};
        return int(index) + 1;
    }
    _renderables.push_back(RenderableEntry{node, BoundingBox()});
    return int(_renderables.size());
}

void CullingIndex::removeNode(int slot)
{
    // Rejects slot 0 (not registered) and an entry already freed, which would otherwise enter the
    // free list twice and be given to two nodes.
    if (slot <= 0 || size_t(slot) > _renderables.size() || _renderables[size_t(slot) - 1].node == nullptr)
        return;
    _visibility.clear();
    _renderables[size_t(slot) - 1].node = nullptr;
    _freeRenderables.push_back(uint32_t(slot - 1));
}

void CullingIndex::updateNode(int slot, const BoundingBox& box)
{
    if (slot <= 0 || size_t(slot) > _renderables.size())
        return;
    _renderables[size_t(slot) - 1].box = box;
}

int CullingIndex::addLight(LightNode* light)
{
    if (!_freeLights.empty())
    {
        uint32_t index = _freeLights.back();
        _freeLights.pop_back();
        _lights[index] = light;
        return int(index) + 1;
    }
    _lights.push_back(light);
    return int(_lights.size());
}

void CullingIndex::removeLight(int slot)
{
    if (slot <= 0 || size_t(slot) > _lights.size() || _lights[size_t(slot) - 1] == nullptr)
        return;
    // The queue may still point to the light that is leaving.
    _lightQueue.clear();
    _lights[size_t(slot) - 1] = nullptr;
    _freeLights.push_back(uint32_t(slot - 1));
}

void CullingIndex::buildRenderQueue(const FrustumSet& set)
{
    _visibility.clear();
    size_t count = set.frustums.size();
    if (count == 0)
        return;
    for (RenderableEntry& entry : _renderables)
    {
        if (entry.node == nullptr)
            continue;
        int32_t bits = set.frustums[0]->cullBox(entry.box) ? 0 : 1;
        // The mask has 32 bits, so frustums from index 32 on are not tested.
        for (size_t j = 1; j < count && j < 32; ++j)
        {
            // With tags -1, 0, -1 and a node seen by frustum 2 alone, frustum 1 is skipped because
            // bits is still 0, and the result is 4. Order in the set therefore matters.
            if (bits != 0 || set.tags[j] < 0)
            {
                if (!set.frustums[j]->cullBox(entry.box))
                    bits |= int32_t(1u << j);
            }
        }
        if (bits != 0)
            _visibility.push_back(VisibilityEntry{bits, &entry});
    }
}

void CullingIndex::buildLightQueue(const Frustum& frustum, int filterMask)
{
    _lightQueue.clear();
    for (LightNode* light : _lights)
    {
        // One flag shared with the mask is enough to leave a light out.
        if (light == nullptr || (light->getFlags() & filterMask) != 0)
            continue;
        if (!frustum.cullFrustum(light->getFrustum()))
            _lightQueue.push_back(LightQueueEntry{light, -1});
    }
}

} // namespace Horde3D
