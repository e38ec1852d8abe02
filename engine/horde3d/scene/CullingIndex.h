#pragma once

#include "engine/horde3d/scene/Primitives.h"

#include <cstdint>
#include <vector>

namespace Horde3D
{

class SceneNode;
class LightNode;

struct RenderableEntry
{
    SceneNode* node = nullptr; // null marks a free entry
    BoundingBox box;
};

struct VisibilityEntry
{
    int32_t bits; // bit j: visible in frustum j of the last frustum set
    RenderableEntry* entry;
};

struct LightQueueEntry
{
    LightNode* light;
    int32_t frustumIndex; // -1 until the renderer gives the light's frustum a place in its set
};

// The frustums of one visibility pass. A negative tag tests the frustum for every node; a tag of
// 0 or more only for nodes that an earlier frustum of the set already sees.
struct FrustumSet
{
    std::vector<const Frustum*> frustums;
    std::vector<int32_t> tags;

    void clear()
    {
        frustums.clear();
        tags.clear();
    }
    int add(const Frustum& frustum, int32_t tag)
    {
        frustums.push_back(&frustum);
        tags.push_back(tag);
        return int(frustums.size()) - 1;
    }
};

// Flat lists of every renderable node with its world box and of every light. Renderables and
// lights register from their attach hooks and keep their slot (index + 1); the visibility pass
// tests several frustums in one walk and records bit masks that later queue requests filter.
// One instance per process; main thread only.
class CullingIndex
{
public:
    void clear();

    int addNode(SceneNode* node);
    void removeNode(int slot);
    void updateNode(int slot, const BoundingBox& box);
    int addLight(LightNode* light);
    void removeLight(int slot);

    void buildRenderQueue(const FrustumSet& frustums);
    void buildLightQueue(const Frustum& frustum, int filterMask);

    const std::vector<RenderableEntry>& getRenderables() const { return _renderables; }
    const std::vector<VisibilityEntry>& getVisibility() const { return _visibility; }
    std::vector<LightQueueEntry>& getLightQueue() { return _lightQueue; }
    const std::vector<LightNode*>& getLights() const { return _lights; }

private:
    std::vector<RenderableEntry> _renderables;
    std::vector<uint32_t> _freeRenderables;
    std::vector<VisibilityEntry> _visibility;
    std::vector<LightNode*> _lights;
    std::vector<uint32_t> _freeLights;
    std::vector<LightQueueEntry> _lightQueue;
};

} // namespace Horde3D
