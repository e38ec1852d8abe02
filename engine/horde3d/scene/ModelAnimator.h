#pragma once

#include "engine/horde3d/resources/AnimationResource.h"

#include <string>
#include <vector>

namespace Horde3D
{

// What the animation controller needs of a mesh or joint node (their second base).
class IAnimatableNode
{
public:
    virtual ~IAnimatableNode() = default;
    virtual const std::string& getANName() = 0;
    // The parent when it is a mesh or joint node, else null.
    virtual IAnimatableNode* getANParent() = 0;
    // The node's relative transform, which the controller overwrites.
    virtual Mat4& getANRelTransRef() = 0;
};

// Blends up to 16 animation stages into the relative transforms of a model's animatable nodes.
// Owned by a model node, which rebuilds the node list whenever its nodes or the animations
// change (the entries point at nodes and entities owned elsewhere). Main thread only.
class ModelAnimator
{
public:
    static const int MaxStages = 16;

    ModelAnimator() = default;
    ModelAnimator(const ModelAnimator&) = delete;
    ModelAnimator& operator=(const ModelAnimator&) = delete;

    void clearNodes() { _nodes.clear(); }
    void addNode(IAnimatableNode* node);
    void mapNode(size_t nodeIndex, int stage);

    // Stage numbers of 16 or more are refused with "Invalid stage in h3dSetupModelAnimStage".
    bool setupStage(int stage, AnimationResource* anim, int layer, const std::string& startNode, bool additive);
    // Refused for stage numbers of 16 or more ("Invalid stage in h3dSetModelAnimParams") and for
    // stages without animation.
    bool setStageParams(int stage, float time, float weight);
    // Applies the stages when something changed; false when there was nothing to do.
    bool animate();

    bool isDirty() const { return _dirty; }
    const std::vector<int>& getStageOrder() const { return _order; }

private:
    struct Stage
    {
        SmartResPtr<AnimationResource> anim;
        int layer = 0;
        uint32_t startNodeHash = 0;
        float time = 0;
        float weight = 0;
        bool additive = false;
    };
    struct NodeEntry
    {
        IAnimatableNode* node;
        const AnimEntity* entities[MaxStages];
    };

    void rebuildOrder();

    Stage _stages[MaxStages];
    std::vector<int> _order;
    std::vector<NodeEntry> _nodes;
    bool _dirty = false;
};

} // namespace Horde3D
