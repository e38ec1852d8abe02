#pragma once

#include "engine/horde3d/resources/GeometryResource.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/scene/ModelAnimator.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <array>
#include <string>
#include <vector>

namespace Horde3D
{

class MeshNode;
class JointNode;
class AnimationResource;

struct ModelNodeParams
{
    enum List
    {
        GeoResI = 200,
        SoftwareSkinningI = 201,
        LodDist1F = 202,
        LodDist2F = 203,
        LodDist3F = 204,
        LodDist4F = 205,
        OverrideMatResI = 206
    };
};

// One instance of a model at the root level: the geometry its meshes draw (shared, or a private
// copy that morphing or software skinning deforms), the lists of its meshes and joints, the
// animation controller and the skinning rows the joints write. Holds one engine reference on each
// of its geometry, base geometry and override material. Main thread only.
class ModelNode : public SceneNode
{
public:
    explicit ModelNode(const ModelNodeTpl& tpl);
    ~ModelNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    BoundingBox getAABB() override;
    void markDirty() override;
    void onDetach() override;
    void onPostUpdate() override;
    std::vector<SceneNode*>* getChildList() override { return &_children; }

    void setGeometry(GeometryResource* geometry);
    // flags bit 1: animation, bit 2: geometry (software skinning).
    void update(int flags);
    void setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode, bool additive);
    void setAnimParams(int stage, float time, float weight);
    bool updateGeometry();

    GeometryResource* getGeometry() const { return _geoRes.get(); }
    MaterialResource* getOverrideMaterial() const { return _matRes.get(); }
    std::vector<std::array<float, 4>>& getSkinningRows() { return _skinMatRows; }
    const std::vector<MeshNode*>& getMeshes() const { return _meshNodes; }
    const std::vector<JointNode*>& getJoints() const { return _jointNodes; }
    void setNodeListDirty() { _nodeListDirty = true; }
    void setSkinningDirty() { _skinningDirty = true; }

private:
    void rebuildNodeLists();
    void updateMeshBoxes();
    void collect(SceneNode* node);

    SmartResPtr<GeometryResource> _geoRes;
    SmartResPtr<GeometryResource> _baseGeoRes;
    SmartResPtr<MaterialResource> _matRes;
    float _lodDist[4];
    bool _lodSet = false;
    BoundingBox _bBox;
    bool _bBoxDirty = true;
    std::vector<SceneNode*> _children;
    std::vector<MeshNode*> _meshNodes;
    std::vector<JointNode*> _jointNodes;
    std::vector<std::array<float, 4>> _skinMatRows;
    ModelAnimator _animCtrl;
    struct Morpher
    {
        std::string name;
        int index;
        float weight;
    };
    std::vector<Morpher> _morphers;
    bool _softwareSkinning = false;
    bool _skinningDirty = false;
    bool _nodeListDirty = false;
};

// Marks the node's descendants dirty, skipping subtrees that are dirty already.
void markDescendantsDirty(SceneNode& node);

// Runs every child's detach hook; without keep the node itself is deleted and its slot freed.
void detachChildren(SceneNode& node, bool keep);

} // namespace Horde3D
