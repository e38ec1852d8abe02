/*
 * Wraps one Horde3D scene node for the length of the wrapper's life. The constructor enters the
 * wrapper in its render world, setCreatedNode later supplies the node handle, and the destructor
 * gives up both. In between, the methods turn radians, quaternions and scales into the degrees and
 * matrices that Horde3D takes, and back. Matrix reads go through static helpers that take a bare
 * handle, where 0 stands for no node.
 */
#include "engine/render/cRenderNode.h"

#include "engine/core/cLogger.h"
#include "engine/render/RenderNodeParams.h"
#include "engine/render/cRenderWorld.h"

namespace Tesk
{

using namespace render_node;

cRenderNode::cRenderNode(cRenderWorld* world) : mWorld(world)
{
    if (mWorld != nullptr)
        mWorld->addNode(this);
}

cRenderNode::~cRenderNode()
{
    // Horde3D removes the children along with the node, so their handles end here too.
    if (mNode != 0)
        h3dRemoveNode(mNode);
    // The world is called once more here, so a world that was passed in must still exist at this
    // point.
    if (mWorld != nullptr)
        mWorld->removeNode(this);
}

H3DNodeId cRenderNode::parentNode() const
{
    return mWorld != nullptr ? mWorld->getRoot() : H3DRootNode;
}

void cRenderNode::setCreatedNode(H3DNodeId node)
{
    // A handle of 0 is stored as well as logged; the destructor then has no node to remove.
    mNode = node;
    if (node == 0)
        logMessage(kLogError, "Invalid h3dNode id: %d", node);
}

void cRenderNode::setFlags(int flags, bool recursive)
{
    h3dSetNodeFlags(mNode, flags, recursive);
}

void cRenderNode::getTransform(float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx, float* sy,
                               float* sz) const
{
    // Horde3D reports degrees, so the angles pass through locals before conversion: 90 comes out
    // as about 1.5708. This also lets the caller pass null for any angle.
    float r[3] = {0, 0, 0};
    h3dGetNodeTransform(mNode, tx, ty, tz, &r[0], &r[1], &r[2], sx, sy, sz);
    setOutput(rx, r[0] * kDegToRad);
    setOutput(ry, r[1] * kDegToRad);
    setOutput(rz, r[2] * kDegToRad);
}

void cRenderNode::setTransform(float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy, float sz)
{
    h3dSetNodeTransform(mNode, tx, ty, tz, rx * kRadToDeg, ry * kRadToDeg, rz * kRadToDeg, sx, sy, sz);
}

void cRenderNode::getTransformComponents(float* px, float* py, float* pz, float* qx, float* qy, float* qz, float* qw,
                                         float* sx, float* sy, float* sz) const
{
    const float* absolute = nullptr;
    // These are the absolute values, with the parents' transforms included, while
    // setTransformComponents sets the matrix relative to the parent. The two mirror each other
    // only under a parent without a transform of its own.
    getTransformMatrices(nullptr, &absolute);
    // Without a node the outputs keep whatever the caller had in them.
    if (absolute == nullptr)
        return;
    float4 q{0, 0, 0, 1};
    float3 p, s;
    decomposeMatrix(toMatrix(absolute), q, p, s);
    setOutput(px, p.x);
    setOutput(py, p.y);
    setOutput(pz, p.z);
    setOutput(qx, q.x);
    setOutput(qy, q.y);
    setOutput(qz, q.z);
    setOutput(qw, q.w);
    setOutput(sx, s.x);
    setOutput(sy, s.y);
    setOutput(sz, s.z);
}

void cRenderNode::setTransformComponents(float px, float py, float pz, float qx, float qy, float qz, float qw, float sx,
                                         float sy, float sz)
{
    float4 q{qx, qy, qz, qw};
    // Only a unit quaternion gives a pure rotation, so that the scale comes from sx, sy and sz
    // alone: (0, 0, 0, 2) becomes (0, 0, 0, 1).
    quatNormalize(q);
    const float4x4 m = composeMatrix(q, float3{px, py, pz}, float3{sx, sy, sz});
    h3dSetNodeTransMat(mNode, m.m);
}

void cRenderNode::getTransformMatrices(const float** relative, const float** absolute) const
{
    cRenderNodeModel::getNodeTransformMatrices(mNode, relative, absolute);
}

void cRenderNode::setTransformMatrix(const float* matrix)
{
    h3dSetNodeTransMat(mNode, matrix);
}

void cRenderNode::getWorldAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const
{
    h3dGetNodeAABB(mNode, minX, minY, minZ, maxX, maxY, maxZ);
}

void cRenderNode::getLocalAABB(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const
{
    cRenderNodeModel::getNodeLocalAABB(mNode, minX, minY, minZ, maxX, maxY, maxZ);
}

// The handle helpers of the model wrapper work on any node.
void cRenderNodeModel::getNodeTransformMatrices(H3DNodeId node, const float** relative, const float** absolute)
{
    // Both outputs are cleared first, so that callers can recognise a handle of 0 by the null they
    // get back.
    if (relative != nullptr)
        *relative = nullptr;
    if (absolute != nullptr)
        *absolute = nullptr;
    if (node != 0)
        h3dGetNodeTransMats(node, relative, absolute);
}

void cRenderNodeModel::setNodeTransformMatrix(H3DNodeId node, const float* matrix)
{
    h3dSetNodeTransMat(node, matrix);
}

// Measures the box with the node's own transform taken out for a moment. Horde3D measures in world
// space, so the transforms of the parents still count. Without a node the outputs stay untouched.
void cRenderNodeModel::getNodeLocalAABB(H3DNodeId node, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                                        float* maxZ)
{
    const float* relative = nullptr;
    getNodeTransformMatrices(node, &relative, nullptr);
    if (relative == nullptr)
        return;
    // The pointer leads to the node's own matrix, which is about to be overwritten, so the values
    // are copied first.
    const float4x4 saved = toMatrix(relative);
    const float4x4 identity;
    h3dSetNodeTransMat(node, identity.m);
    h3dGetNodeAABB(node, minX, minY, minZ, maxX, maxY, maxZ);
    // Without this the node would stay at its parent's origin, unrotated and unscaled.
    h3dSetNodeTransMat(node, saved.m);
}

} // namespace Tesk
