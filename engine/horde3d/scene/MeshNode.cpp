/*
 * Implements the nodes that make up a model: a shared base for transforms and tree links, meshes
 * that can be culled and hit by rays, and joints that write skinning matrices. A change of
 * transform marks the node, its ancestors up to the model and its descendants dirty. The update
 * then runs top down: a node computes its absolute transform from its parent's, refreshes its own
 * data and passes on to its children. Attaching finds the owning model, which supplies geometry
 * and skinning rows.
 */
#include "engine/horde3d/scene/MeshNode.h"

#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/scene/ModelNode.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/scene/SceneGraph.h"

#include <algorithm>
#include <cstring>

namespace Horde3D
{

// Stays 0 until initLayout has registered the vertex layout.
uint32_t MeshNode::_vlModel = 0;

ModelPartNode::ModelPartNode(int type, const ModelNodeBaseTpl& tpl)
    : SceneNode(type), _relTrans(composeTransform(tpl.trans, tpl.rot, tpl.scale)), _animName(tpl.name)
{
    // The template's name is held twice: here as the node name and in _animName as the one
    // returned for AnimNameS.
    _name = tpl.name;
}

void ModelPartNode::getTransform(Vec3& trans, Vec3& rot, Vec3& scale)
{
    // A dirty node triggers an update of the scene first, so that the matrix read below is
    // current.
    if (_dirty)
        Modules::sceneGraph().updateNodes();
    decomposeTransform(_relTrans, trans, rot, scale);
}

void ModelPartNode::setTransform(const Vec3& trans, const Vec3& rot, const Vec3& scale)
{
    // Called before the matrix changes; JointNode uses this hook to tell its model that skinning
    // is out of date.
    transformChanging();
    _relTrans = composeTransform(trans, rot, scale);
    markDirty();
}

void ModelPartNode::setTransformMatrix(const float* mat16)
{
    transformChanging();
    // mat16 must point to a full matrix of 16 floats and must not be null.
    std::memcpy(_relTrans.x, mat16, sizeof(_relTrans.x));
    markDirty();
}

// The returned pointers lead into the node itself, so they must not outlive it and their contents
// change with later updates. Either argument may be null.
void ModelPartNode::getTransformMatrices(const float** relMat, const float** absMat)
{
    if (_dirty)
        Modules::sceneGraph().updateNodes();
    if (relMat)
        *relMat = _relTrans.x;
    if (absMat)
        *absMat = _absTrans.x;
}

const char* ModelPartNode::getParamStr(int param)
{
    if (param == MeshNodeParams::AnimNameS)
        return _animName.c_str();
    return SceneNode::getParamStr(param);
}

void ModelPartNode::markDirty()
{
    SceneNode::markDirty();
    // The model updates its whole tree, so every ancestor up to it must be marked.
    for (SceneNode* node = _parent; node != nullptr; node = node->getParent())
    {
        node->setDirtyFlag();
        if (node->getType() == H3DNodeTypes::Model)
            break;
    }
    // Absolute transforms below this node build on its own, so the descendants need recomputing
    // too.
    markDescendantsDirty(*this);
}

void ModelPartNode::onAttach(SceneNode* parent)
{
    if (parent == nullptr)
        return;
    _parent = parent;
    if (std::vector<SceneNode*>* siblings = parent->getChildList())
        siblings->push_back(this);
    SceneNode* node = parent;
    // Climbs through meshes and joints to the model that owns the part: a mesh under two nested
    // joints reaches it on the third step. Another node type on the way ends the search with an
    // error.
    while (node != nullptr && (node->getType() == H3DNodeTypes::Mesh || node->getType() == H3DNodeTypes::Joint))
        node = node->getParent();
    if (node == nullptr || node->getType() != H3DNodeTypes::Model)
    {
        reportApiError("Invalid nodetype in MeshNode::onAttach", nullptr);
        return;
    }
    _parentModel = static_cast<ModelNode*>(node);
    // The model must gather its parts again, as this node has joined its tree.
    _parentModel->setNodeListDirty();
}

void ModelPartNode::onDetach()
{
    if (_parentModel != nullptr)
        _parentModel->setNodeListDirty();
    detachChildren(*this, false);
}

IAnimatableNode* ModelPartNode::getANParent()
{
    // Meshes and joints both derive from ModelPartNode, which makes the cast valid. Directly below
    // the model the answer is null, which ends the chain.
    if (_parent != nullptr && (_parent->getType() == H3DNodeTypes::Mesh || _parent->getType() == H3DNodeTypes::Joint))
        return static_cast<ModelPartNode*>(_parent);
    return nullptr;
}

void ModelPartNode::computeAbsolute()
{
    // The parent's absolute transform must already be current; the updates ensure this by
    // computing their own before visiting the children.
    _absTrans = _parent != nullptr ? Mat4::multiplyAffine(_parent->getAbsTrans(), _relTrans) : _relTrans;
}

void ModelPartNode::updateChildren()
{
    for (SceneNode* child : _children)
        child->updateIfDirty();
}

// A template resource that is not a material is dropped and leaves the mesh without one, as the
// cast would be invalid.
MeshNode::MeshNode(const MeshNodeTpl& tpl)
    : ModelPartNode(H3DNodeTypes::Mesh, tpl), _materialRes(tpl.matRes && tpl.matRes->getType() == H3DResTypes::Material
                                                               ? static_cast<MaterialResource*>(tpl.matRes.get())
                                                               : nullptr),
      _primType(tpl.primType), _batchStart(tpl.batchStart), _batchCount(tpl.batchCount), _vertRStart(tpl.vertRStart),
      _vertREnd(tpl.vertREnd), _lodLevel(tpl.lodLevel)
{}

int MeshNode::getParamI(int param)
{
    switch (param)
    {
    case MeshNodeParams::MatResI:
        return _materialRes ? _materialRes->getHandle() : 0;
    case MeshNodeParams::BatchStartI:
        return _batchStart;
    case MeshNodeParams::BatchCountI:
        return _batchCount;
    case MeshNodeParams::VertRStartI:
        return _vertRStart;
    case MeshNodeParams::VertREndI:
        return _vertREnd;
    case MeshNodeParams::LodLevelI:
        return _lodLevel;
    default:
        return SceneNode::getParamI(param);
    }
}

void MeshNode::setParamI(int param, int value)
{
    switch (param)
    {
    case MeshNodeParams::MatResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Material, "H3DMesh::MatResI", false, res))
            _materialRes = static_cast<MaterialResource*>(res);
        return;
    }
    // Of the mesh's own integers, the material and the LOD level can be set here; the batch and
    // vertex ranges are handled by the getter alone.
    case MeshNodeParams::LodLevelI:
        _lodLevel = value;
        return;
    default:
        SceneNode::setParamI(param, value);
    }
}

bool MeshNode::canAttach(SceneNode& parent)
{
    int t = parent.getType();
    return t == H3DNodeTypes::Model || t == H3DNodeTypes::Mesh || t == H3DNodeTypes::Joint;
}

namespace
{
// Slab test of the segment o .. o + d against the box.
bool segmentMeetsBox(const Vec3& o, const Vec3& d, const BoundingBox& box)
{
    // The interval starts as the whole segment, 0 to 1, and is narrowed by one pair of planes per
    // axis. With o = 0, d = 10 and a box from 2 to 5, that axis leaves 0.2 to 0.5.
    float tEnter = 0.0f, tExit = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A segment parallel to the planes cannot be divided by d; it misses if it starts outside
        // them and otherwise sets no limit.
        if (d[i] == 0)
        {
            if (o[i] < box.min[i] || o[i] > box.max[i])
                return false;
            continue;
        }
        float t0 = (box.min[i] - o[i]) / d[i];
        float t1 = (box.max[i] - o[i]) / d[i];
        // A negative direction meets the max plane first.
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
    }
    return tEnter <= tExit && tExit >= 0;
}

// Moller-Trumbore; the ray parameter of the hit, or a negative value for a miss.
float rayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c)
{
    Vec3 e1 = b - a, e2 = c - a;
    Vec3 p = d.cross(e2);
    float det = e1.dot(p);
    // A determinant near zero means that the ray is parallel to the triangle or the triangle has
    // no area. Both signs pass, so back faces are hit too.
    if (det > -1e-6f && det < 1e-6f)
        return -1;
    float inv = 1.0f / det;
    Vec3 t = o - a;
    float u = t.dot(p) * inv;
    // u and v are barycentric coordinates; the point is inside when both are at least 0 and their
    // sum is at most 1.
    if (u < 0 || u > 1)
        return -1;
    Vec3 q = t.cross(e1);
    float v = d.dot(q) * inv;
    if (v < 0 || u + v > 1)
        return -1;
    return e2.dot(q) * inv;
}
} // namespace

// Finds the nearest hit of the segment rayOrig to rayOrig + rayDir, so the length of rayDir limits
// the reach. Just triangle lists at LOD level 0 take part. On a miss intsPos is left untouched.
bool MeshNode::checkIntersection(const Vec3& rayOrig, const Vec3& rayDir, Vec3& intsPos)
{
    if (_lodLevel != 0 || _primType != int(PrimitiveType::TriangleList))
        return false;
    // The world box is a cheap rejection before the triangles are walked.
    if (!segmentMeetsBox(rayOrig, rayDir, _bBox))
        return false;
    GeometryResource* geo = _parentModel != nullptr ? _parentModel->getGeometry() : nullptr;
    if (geo == nullptr || geo->data().indexData.empty() || geo->data().positions.empty())
        return false;
    const GeometryData& data = geo->data();
    Mat4 inv = inverseOrIdentity(_absTrans);
    Vec3 o = transformPoint(inv, rayOrig);
    // Subtracting two transformed points cancels the translation. The direction is not normalized,
    // so t means the same fraction of the segment in local and world space.
    Vec3 d = transformPoint(inv, rayOrig + rayDir) - o;
    auto index = [&data](size_t i) -> uint32_t {
        if (data.indices16)
            return reinterpret_cast<const uint16_t*>(data.indexData.data())[i];
        return reinterpret_cast<const uint32_t*>(data.indexData.data())[i];
    };
    // The index data is counted in bytes: 12 bytes hold six 16-bit or three 32-bit indices.
    size_t indexCount = data.indexData.size() / (data.indices16 ? 2 : 4);
    bool hit = false;
    float nearest = 0;
    // Whole triangles must fit in both the batch and the buffer. A batch starting at 3 with 7
    // indices gives triangles at 3 and 6; the index left over at 9 is ignored.
    for (size_t i = size_t(_batchStart); i + 2 < size_t(_batchStart) + size_t(_batchCount) && i + 2 < indexCount;
         i += 3)
    {
        uint32_t ia = index(i), ib = index(i + 1), ic = index(i + 2);
        // A triangle that names a vertex beyond the positions is skipped, and the rest are still
        // tested.
        if (ia >= data.positions.size() || ib >= data.positions.size() || ic >= data.positions.size())
            continue;
        auto vec = [&data](uint32_t k) {
            return Vec3(data.positions[k][0], data.positions[k][1], data.positions[k][2]);
        };
        // The hit lies in front of the origin and within the segment's length (t in [0, 1]).
        float t = rayTriangle(o, d, vec(ia), vec(ib), vec(ic));
        if (t < 0 || t > 1)
            continue;
        if (!hit || t < nearest)
        {
            nearest = t;
            hit = true;
        }
    }
    if (hit)
        intsPos = transformPoint(_absTrans, o + d * nearest);
    return hit;
}

void MeshNode::onAttach(SceneNode* parent)
{
    ModelPartNode::onAttach(parent);
    // Without an owning model the mesh is not put in the culling index.
    if (_parentModel != nullptr)
        _cullingSlot = Modules::cullingIndex().addNode(this);
}

void MeshNode::onDetach()
{
    Modules::cullingIndex().removeNode(_cullingSlot);
    _cullingSlot = 0;
    ModelPartNode::onDetach();
}

void MeshNode::onPostUpdate()
{
    computeAbsolute();
    // Starts again from the local box, since transforming the previous world box would accumulate
    // movement and growth.
    _bBox = _localBox;
    _bBox.transform(_absTrans);
    Modules::cullingIndex().updateNode(_cullingSlot, _bBox);
    // Children come last, as they read the _absTrans computed above.
    updateChildren();
}

JointNode::JointNode(const JointNodeTpl& tpl) : ModelPartNode(H3DNodeTypes::Joint, tpl), _jointIndex(tpl.jointIndex) {}

int JointNode::getParamI(int param)
{
    if (param == JointNodeParams::JointIndexI)
        return _jointIndex;
    return SceneNode::getParamI(param);
}

bool JointNode::canAttach(SceneNode& parent)
{
    // Unlike a mesh, a joint cannot hang below a mesh.
    return parent.getType() == H3DNodeTypes::Model || parent.getType() == H3DNodeTypes::Joint;
}

void JointNode::transformChanging()
{
    if (_parentModel != nullptr)
        _parentModel->setSkinningDirty();
}

void JointNode::onPostUpdate()
{
    computeAbsolute();
    if (_parentModel == nullptr || _parentModel->getGeometry() == nullptr)
        return;
    // Chains the transforms up to the topmost joint, leaving out the model's own placement. The
    // parent joint was updated first, so its matrix is ready.
    if (_parent != nullptr && _parent->getType() == H3DNodeTypes::Joint)
        _relModelMat = Mat4::multiply(static_cast<JointNode*>(_parent)->_relModelMat, _relTrans);
    else
        _relModelMat = _relTrans;
    std::vector<std::array<float, 4>>& rows = _parentModel->getSkinningRows();
    const std::vector<Mat4>& invBind = _parentModel->getGeometry()->data().joints;
    // Three rows belong to one joint, so 30 rows serve indices 0 to 9. An index outside the rows
    // or the geometry's joints writes nothing.
    if (_jointIndex >= 0 && size_t(_jointIndex) < rows.size() / 3 && size_t(_jointIndex) < invBind.size())
    {
        Mat4 s = Mat4::multiplyAffine(_relModelMat, invBind[size_t(_jointIndex)]);
        // Turns the column-major matrix into its first three rows, with the translation as the
        // fourth value; the constant last row is left out. Joint 2 fills rows 6 to 8.
        for (size_t k = 0; k < 3; ++k)
            rows[size_t(_jointIndex) * 3 + k] = {s.x[k], s.x[4 + k], s.x[8 + k], s.x[12 + k]};
    }
    updateChildren();
}

void MeshNode::initLayout()
{
    // The attributes in group 2 share one 28-byte vertex: texCoords0 at 0, joints at 8, weights at
    // 12, texCoords1 at 16 and color at 24. These offsets must match the vertex data that is
    // bound.
    VertexLayoutAttrib attribs[8] = {{"vertPos", 0, 3, 0, VertexAttribFormat::Float},
                                     {"normal", 1, 3, 0, VertexAttribFormat::Float},
                                     {"tangent", 1, 4, 12, VertexAttribFormat::Float},
                                     {"joints", 2, 4, 8, VertexAttribFormat::UnsignedByte},
                                     {"weights", 2, 4, 12, VertexAttribFormat::UnsignedByteNormalized},
                                     {"texCoords0", 2, 2, 0, VertexAttribFormat::Float},
                                     {"texCoords1", 2, 2, 16, VertexAttribFormat::Float},
                                     {"color", 2, 4, 24, VertexAttribFormat::UnsignedByteNormalized}};
    // The count passed here must equal the size of the array.
    _vlModel = Modules::device().registerVertexLayout(8, attribs);
}

} // namespace Horde3D
