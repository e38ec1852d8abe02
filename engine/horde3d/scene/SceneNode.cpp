/*
 * Gives scene nodes their shared default behaviour: one world matrix, a dirty mark, a name, and
 * parameter accessors that report an error for whatever they do not know. Setters write the matrix
 * and mark both the node and the graph dirty, while getters run the graph's update first when the
 * node is dirty, so a caller sees current values. The template classes here carry the data a node
 * is built from and delete their children with themselves.
 */
#include "engine/horde3d/scene/SceneNode.h"

#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/scene/SceneGraph.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Horde3D
{

ModelNodeBaseTpl::~ModelNodeBaseTpl()
{
    // Each child deletes its own children in turn, so a template must come from new and stand in
    // one parent's list only.
    for (ModelNodeBaseTpl* child : children)
        delete child;
}

ModelNodeTpl::ModelNodeTpl(const std::string& nodeName, Resource* geometry)
    : ModelNodeBaseTpl(1, nodeName), geoRes(geometry)
{
    // The array has no initializer of its own. The largest float is a distance that no finite
    // distance exceeds.
    for (float& d : lodDist)
        d = std::numeric_limits<float>::max();
}

MeshNodeTpl::MeshNodeTpl(const std::string& nodeName, Resource* material, int mode, int first, int count, int firstVert,
                         int lastVert)
    : ModelNodeBaseTpl(2, nodeName), matRes(material), primType(mode), batchStart(first), batchCount(count),
      vertRStart(firstVert), vertREnd(lastVert)
{}

JointNodeTpl::JointNodeTpl(const std::string& nodeName, int index) : ModelNodeBaseTpl(3, nodeName), jointIndex(index) {}

void SceneNode::getTransform(Vec3& trans, Vec3& rot, Vec3& scale)
{
    if (_dirty)
        Modules::sceneGraph().updateNodes();
    decomposeTransform(_absTrans, trans, rot, scale);
}

void SceneNode::setTransform(const Vec3& trans, const Vec3& rot, const Vec3& scale)
{
    _absTrans = composeTransform(trans, rot, scale);
    markDirty();
}

void SceneNode::setTransformMatrix(const float* mat16)
{
    // Copies the full size of the matrix array, so mat16 must point to that many floats.
    std::memcpy(_absTrans.x, mat16, sizeof(_absTrans.x));
    markDirty();
}

void SceneNode::getTransformMatrices(const float** relMat, const float** absMat)
{
    if (_dirty)
        Modules::sceneGraph().updateNodes();
    // Both outputs get the same address inside the node, so the values behind them change with the
    // next update or set.
    if (relMat)
        *relMat = _absTrans.x;
    if (absMat)
        *absMat = _absTrans.x;
}

void SceneNode::setFlags(int flags, bool recursive)
{
    // The flags are replaced, not merged: setting 1 on a node that had 8 leaves 1.
    _flags = flags;
    std::vector<SceneNode*>* children = recursive ? getChildList() : nullptr;
    if (children != nullptr)
        for (SceneNode* child : *children)
            child->setFlags(flags, true);
}

int SceneNode::getParamI(int param)
{
    (void)param;
    reportApiError("Invalid param in ", "h3dGetNodeParamI");
    return int(0x80000000u);
}

void SceneNode::setParamI(int param, int value)
{
    (void)param;
    (void)value;
    reportApiError("Invalid param in ", "h3dSetNodeParamI");
}

bool SceneNode::resourceParam(int handle, int type, const char* paramName, bool allowNone, Resource*& res)
{
    res = Modules::resources().resolveResHandle(handle);
    // With allowNone, a handle that resolves to nothing counts as "none"; a resource of the wrong
    // type is refused either way.
    if ((res == nullptr && allowNone) || (res != nullptr && res->getType() == type))
        return true;
    res = nullptr;
    reportApiError("Invalid handle in h3dSetNodeParamI for ", paramName);
    return false;
}

float SceneNode::getParamF(int param, int compIdx)
{
    (void)param;
    (void)compIdx;
    reportApiError("Invalid param in ", "h3dGetNodeParamF");
    return std::numeric_limits<float>::quiet_NaN();
}

void SceneNode::setParamF(int param, int compIdx, float value)
{
    (void)param;
    (void)compIdx;
    (void)value;
    reportApiError("Invalid param in ", "h3dSetNodeParamF");
}

const char* SceneNode::getParamStr(int param)
{
    if (param == 2)
        return _name.c_str();
    reportApiError("Invalid param in ", "h3dGetNodeParamStr");
    return "";
}

void SceneNode::setParamStr(int param, const char* value)
{
    if (param == 2)
    {
        // A std::string must not be built from null, so null becomes the empty name.
        _name = value ? value : "";
        return;
    }
    reportApiError("Invalid param in ", "h3dSetNodeParamStr");
}

BoundingBox SceneNode::getAABB()
{
    return BoundingBox();
}

bool SceneNode::canAttach(SceneNode& parent)
{
    (void)parent;
    return false;
}

void SceneNode::markDirty()
{
    _dirty = true;
    Modules::sceneGraph().setNodesDirty();
}

bool SceneNode::checkIntersection(const Vec3& rayOrig, const Vec3& rayDir, Vec3& intsPos)
{
    (void)rayOrig;
    (void)rayDir;
    (void)intsPos;
    return false;
}

void SceneNode::updateIfDirty()
{
    if (!_dirty)
        return;
    onPostUpdate();
    // Cleared after the hook, so marking this node dirty inside onPostUpdate does not last.
    _dirty = false;
}

bool SceneNode::matchesClass(const char* filter) const
{
    return matchesClass(_name, filter);
}

bool SceneNode::matchesClass(const std::string& name, const char* filter)
{
    if (filter == nullptr || filter[0] == '\0')
        return true;
    bool negate = filter[0] == '~';
    const char* cls = negate ? filter + 1 : filter;
    size_t len = std::strlen(cls);
    // "Wood" accepts "Wood" and "Wood.Oak" but not "Woodland". The prefix test comes first, so
    // name[len] is read only when the name is longer than the filter.
    bool match = name.compare(0, len, cls) == 0 && (name.size() == len || name[len] == '.');
    return match != negate;
}

} // namespace Horde3D
