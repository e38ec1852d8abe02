/*
 * Runs a model as one unit: it holds the geometry, gathers the mesh and joint nodes below it,
 * drives their animation, keeps bounding boxes and can skin vertices on the CPU. update() is the
 * main path: animation changes relative transforms, the dirty nodes are updated, and
 * updateGeometry() then deforms a private copy of the geometry with the rows in _skinMatRows.
 * Three flags defer the work: _nodeListDirty for the gathered lists, _bBoxDirty for the boxes and
 * _skinningDirty for the vertices. The lists hold plain pointers to nodes, so they are cleared or
 * rebuilt when the tree changes.
 */
#include "engine/horde3d/scene/ModelNode.h"

#include "engine/horde3d/resources/AnimationResource.h"
#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/scene/SceneGraph.h"

#include <algorithm>
#include <limits>

namespace Horde3D
{

namespace
{
const float MaxFloat = std::numeric_limits<float>::max();
} // namespace

// Marks the whole subtree below the node. A child that is already dirty is taken to have a marked
// subtree and is not descended into, so code that sets the flag on a node must also mark the nodes
// below it.
void markDescendantsDirty(SceneNode& node)
{
    std::vector<SceneNode*>* children = node.getChildList();
    if (children == nullptr)
        return;
    for (SceneNode* child : *children)
    {
        if (child->isDirty())
            continue;
        child->setDirtyFlag();
        markDescendantsDirty(*child);
    }
}

// Detaches the subtree first and frees the node's own slot last. With keep set, the slot is left
// to the caller.
void detachChildren(SceneNode& node, bool keep)
{
    std::vector<SceneNode*>* children = node.getChildList();
    if (children != nullptr)
    {
        // Each child frees itself; work on a copy since the list goes with its owner.
        std::vector<SceneNode*> copy = *children;
        children->clear();
        for (SceneNode* child : copy)
            child->onDetach();
    }
    if (!keep)
        Modules::sceneGraph().freeNodeSlot(&node);
}

ModelNode::ModelNode(const ModelNodeTpl& tpl) : SceneNode(H3DNodeTypes::Model)
{
    _name = tpl.name;
    for (int i = 0; i < 4; ++i)
        _lodDist[i] = tpl.lodDist[i];
    // The largest float in the first distance stands for no LOD distances being set; setParamF
    // keeps the flag in step with the same test.
    _lodSet = _lodDist[0] != MaxFloat;
    _softwareSkinning = tpl.softwareSkinning;
    // This comes last because setGeometry() reads _softwareSkinning to decide whether a private
    // copy is needed.
    if (tpl.geoRes)
        setParamI(ModelNodeParams::GeoResI, tpl.geoRes->getHandle());
}

ModelNode::~ModelNode() = default;

int ModelNode::getParamI(int param)
{
    switch (param)
    {
    case ModelNodeParams::GeoResI:
        return _geoRes ? _geoRes->getHandle() : 0;
    case ModelNodeParams::SoftwareSkinningI:
        return _softwareSkinning ? 1 : 0;
    case ModelNodeParams::OverrideMatResI:
        return _matRes ? _matRes->getHandle() : 0;
    default:
        return SceneNode::getParamI(param);
    }
}

void ModelNode::setParamI(int param, int value)
{
    switch (param)
    {
    case ModelNodeParams::GeoResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Geometry, "H3DModel::GeoResI", false, res))
            setGeometry(static_cast<GeometryResource*>(res));
        return;
    }
    case ModelNodeParams::SoftwareSkinningI:
        _softwareSkinning = value != 0;
        // Switching on assigns the current geometry again, so that setGeometry() makes the copy to
        // deform. Switching off returns to the source geometry, unless morphers still need the
        // copy. The flag has to change before either call, since setGeometry() reads it.
        if (_softwareSkinning)
        {
            _skinningDirty = true;
            if (!_baseGeoRes && _geoRes)
                setParamI(ModelNodeParams::GeoResI, _geoRes->getHandle());
        }
        else if (_morphers.empty() && _baseGeoRes)
            setParamI(ModelNodeParams::GeoResI, _baseGeoRes->getHandle());
        return;
    case ModelNodeParams::OverrideMatResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Material, "H3DMesh::MatResI", true, res))
            _matRes = static_cast<MaterialResource*>(res);
        return;
    }
    default:
        SceneNode::setParamI(param, value);
    }
}

float ModelNode::getParamF(int param, int compIdx)
{
    if (param >= ModelNodeParams::LodDist1F && param <= ModelNodeParams::LodDist4F)
        return _lodDist[param - ModelNodeParams::LodDist1F];
    return SceneNode::getParamF(param, compIdx);
}

void ModelNode::setParamF(int param, int compIdx, float value)
{
    if (param >= ModelNodeParams::LodDist1F && param <= ModelNodeParams::LodDist4F)
    {
        _lodDist[param - ModelNodeParams::LodDist1F] = value;
        if (param == ModelNodeParams::LodDist1F)
            _lodSet = value != MaxFloat;
        return;
    }
    SceneNode::setParamF(param, compIdx, value);
}

// Resets everything derived from the geometry: skinning rows, morphers and mesh boxes. The model
// then draws either the given resource itself, with _baseGeoRes null, or a clone whose undeformed
// source stays in _baseGeoRes. If cloning fails it falls back to the shared resource, and
// updateGeometry() then does nothing.
void ModelNode::setGeometry(GeometryResource* geometry)
{
    const GeometryData& data = geometry->data();
    // Three rows per joint form a 3x4 matrix, and row k gets its 1 in column k. This identity
    // leaves vertices in place until the joints write their own rows.
    _skinMatRows.assign(data.joints.size() * 3, {0, 0, 0, 0});
    for (size_t j = 0; j < data.joints.size(); ++j)
        for (size_t k = 0; k < 3; ++k)
            _skinMatRows[j * 3 + k][k] = 1.0f;
    _morphers.clear();
    for (size_t i = 0; i < data.morphTargets.size(); ++i)
        _morphers.push_back(Morpher{data.morphTargets[i].name, int(i), 0.0f});

    if (!data.morphTargets.empty() || _softwareSkinning)
    {
        // A private copy to deform; it holds no user reference, so it goes with the model.
        ResourceRegistry& registry = Modules::resources();
        Resource* copy = registry.resolveResHandle(registry.cloneResource(*geometry, ""));
        if (copy != nullptr)
        {
            registry.removeUserRef(*copy, true);
            _baseGeoRes = geometry;
            _geoRes = static_cast<GeometryResource*>(copy);
        }
        else
        {
            _baseGeoRes = nullptr;
            _geoRes = geometry;
        }
    }
    else
    {
        _baseGeoRes = nullptr;
        _geoRes = geometry;
    }
    _skinningDirty = true;
    updateMeshBoxes();
}

// Gathers joints and meshes depth first, each parent before its children. A node of another type
// ends the descent, so nothing below it joins this model's lists.
void ModelNode::collect(SceneNode* node)
{
    if (node->getType() == H3DNodeTypes::Joint)
    {
        auto* joint = static_cast<JointNode*>(node);
        _jointNodes.push_back(joint);
        _animCtrl.addNode(joint);
    }
    else if (node->getType() == H3DNodeTypes::Mesh)
    {
        auto* mesh = static_cast<MeshNode*>(node);
        _meshNodes.push_back(mesh);
        _animCtrl.addNode(mesh);
    }
    else
        return;
    for (SceneNode* child : *node->getChildList())
        collect(child);
}

void ModelNode::rebuildNodeLists()
{
    _meshNodes.clear();
    _jointNodes.clear();
    _animCtrl.clearNodes();
    for (SceneNode* child : _children)
        collect(child);
    // Newly gathered meshes need their local boxes computed from the current geometry.
    updateMeshBoxes();
    _nodeListDirty = false;
}

void ModelNode::updateMeshBoxes()
{
    if (!_geoRes)
        return;
    _bBoxDirty = true;
    const GeometryData& data = _geoRes->data();
    for (MeshNode* mesh : _meshNodes)
    {
        BoundingBox& box = mesh->localBox();
        if ((_flags & SceneNodeFlags::UnboundedMeshes) != 0)
        {
            box.min = Vec3(-MaxFloat, -MaxFloat, -MaxFloat);
            box.max = Vec3(MaxFloat, MaxFloat, MaxFloat);
            continue;
        }
        int start = mesh->getVertRStart(), end = mesh->getVertREnd();
        // The end index is inclusive. Testing the signs first means end is not negative when it is
        // cast to an unsigned type.
        if (start < 0 || start > end || size_t(end) >= data.positions.size() || uint32_t(end) >= data.vertexCount)
        {
            box.clear();
            continue;
        }
        const auto& first = data.positions[size_t(start)];
        box.min = box.max = Vec3(first[0], first[1], first[2]);
        for (int v = start + 1; v <= end; ++v)
        {
            const auto& p = data.positions[size_t(v)];
            for (int i = 0; i < 3; ++i)
            {
                box.min[i] = std::min(box.min[i], p[size_t(i)]);
                box.max[i] = std::max(box.max[i], p[size_t(i)]);
            }
        }
        // A flat mesh would have a box without volume. A plane at y = 0 gets a y range of 0 to
        // 0.000001.
        for (int i = 0; i < 3; ++i)
            if (box.max[i] - box.min[i] == 0)
                box.max[i] += 1e-6f;
    }
}

// Returns the cached box unless something marked it dirty. While skinning is pending, the mesh
// boxes are first widened by how far the joints reach beyond the joint box stored with the
// geometry.
BoundingBox ModelNode::getAABB()
{
    if (!_bBoxDirty)
        return _bBox;
    _bBoxDirty = false;
    if (_skinningDirty && !_jointNodes.empty() && _geoRes)
    {
        BoundingBox joints;
        bool first = true;
        for (JointNode* joint : _jointNodes)
        {
            const float* m = joint->getRelModelMat().x;
            // Elements 12 to 14 hold the translation, which is the joint's position in model
            // space.
            Vec3 p(m[12], m[13], m[14]);
            if (first)
                joints.min = joints.max = p;
            for (int i = 0; i < 3; ++i)
            {
                joints.min[i] = std::min(joints.min[i], p[i]);
                joints.max[i] = std::max(joints.max[i], p[i]);
            }
            first = false;
        }
        const GeometryData& data = _geoRes->data();
        for (MeshNode* mesh : _meshNodes)
        {
            BoundingBox box = mesh->localBox();
            for (int i = 0; i < 3; ++i)
            {
                // Boxes grow but do not shrink here. If the stored joint minimum is -1 and the
                // joints now reach -1.5, box.min moves by -0.5; if they reach just -0.8, the
                // difference is clamped to 0.
                box.min[i] += std::min(joints.min[i] - data.jointBoxMin[i], 0.0f);
                box.max[i] += std::max(joints.max[i] - data.jointBoxMax[i], 0.0f);
            }
            box.transform(mesh->getAbsTrans());
            mesh->setWorldBox(box);
        }
    }
    _bBox.clear();
    for (MeshNode* mesh : _meshNodes)
        _bBox.makeUnion(mesh->getAABB());
    return _bBox;
}

void ModelNode::markDirty()
{
    _bBoxDirty = true;
    SceneNode::markDirty();
    markDescendantsDirty(*this);
}

void ModelNode::onDetach()
{
    // Children go first, while the model keeps its own slot. The lists cleared next would
    // otherwise point at detached nodes.
    detachChildren(*this, true);
    _meshNodes.clear();
    _jointNodes.clear();
    _animCtrl.clearNodes();
}

void ModelNode::onPostUpdate()
{
    // Rebuilding comes before the children update, so the local mesh boxes are current by then.
    if (_nodeListDirty)
        rebuildNodeLists();
    for (SceneNode* child : _children)
        child->updateIfDirty();
}

// Bit 1 of flags applies animation and bit 2 skins the geometry. Nodes are updated before
// updateGeometry() because the joints write the skinning rows during their update.
void ModelNode::update(int flags)
{
    if ((flags & 1) != 0 && _animCtrl.animate())
    {
        _skinningDirty = true;
        markDirty();
        updateIfDirty();
    }
    if ((flags & 2) != 0)
    {
        updateIfDirty();
        updateGeometry();
    }
}

void ModelNode::setupAnimStage(int stage, AnimationResource* anim, int layer, const std::string& startNode,
                               bool additive)
{
    // setupStage() walks the animator's node entries, so a stale list has to be replaced before it
    // runs.
    if (_nodeListDirty)
        rebuildNodeLists();
    if (_animCtrl.setupStage(stage, anim, layer, startNode, additive))
        markDirty();
}

void ModelNode::setAnimParams(int stage, float time, float weight)
{
    if (_animCtrl.setStageParams(stage, time, weight))
        markDirty();
}

bool ModelNode::updateGeometry()
{
    // Without software skinning the pending flag is dropped here. When it is on but the buffers do
    // not fit, the early returns below leave the flag set and a later call tries again.
    bool run = _skinningDirty && _softwareSkinning;
    _skinningDirty = run;
    if (!run)
        return false;
    if (!_baseGeoRes || !_geoRes)
        return false;
    const GeometryData& base = _baseGeoRes->data();
    uint32_t count = _geoRes->getVertCount();
    // The loop below indexes these arrays without checks, so each must cover the full vertex
    // count.
    if (base.positions.size() < count || base.tangents.size() < count || base.statics.size() < count ||
        _geoRes->positions().size() < count || _geoRes->tangents().size() < count)
        return false;
    bool timed = Modules::options().gatherTimeStats;
    if (timed)
        Modules::stats().getTimer(H3DStats::GeoUpdateTime)->start();

    std::vector<std::array<float, 3>>& positions = _geoRes->positions();
    std::vector<VertexTangent>& tangents = _geoRes->tangents();
    size_t jointCount = _skinMatRows.size() / 3;
    for (uint32_t v = 0; v < count; ++v)
    {
        const VertexStatic& st = base.statics[v];
        float rows[3][4] = {};
        for (int i = 0; i < 4; ++i)
        {
            // An influence naming a joint the geometry does not have is left out.
            size_t j = st.jointVec[i];
            // Weights are stored as bytes, with 255 meaning full influence. Weights of 204 and 51
            // become 0.8 and 0.2.
            float w = st.weightVec[i] / 255.0f;
            if (j >= jointCount || w == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 4; ++c)
                    rows[k][c] += w * _skinMatRows[j * 3 + size_t(k)][size_t(c)];
        }
        const auto& p = base.positions[v];
        const VertexTangent& t = base.tangents[v];
        VertexTangent out = t;
        for (int k = 0; k < 3; ++k)
        {
            // Reading from the base geometry keeps deformation from piling up between calls. The
            // fourth column, the translation, applies to positions and not to the direction
            // vectors below.
            positions[v][size_t(k)] = rows[k][0] * p[0] + rows[k][1] * p[1] + rows[k][2] * p[2] + rows[k][3];
            out.normal[k] = rows[k][0] * t.normal[0] + rows[k][1] * t.normal[1] + rows[k][2] * t.normal[2];
            out.tangent[k] = rows[k][0] * t.tangent[0] + rows[k][1] * t.tangent[1] + rows[k][2] * t.tangent[2];
        }
        tangents[v] = out;
    }
    _skinningDirty = false;
    _geoRes->uploadDeformedData();
    if (timed)
        Modules::stats().getTimer(H3DStats::GeoUpdateTime)->stop();
    return true;
}

} // namespace Horde3D
