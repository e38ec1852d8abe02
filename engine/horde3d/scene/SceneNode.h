#pragma once

#include "engine/horde3d/scene/Primitives.h"
#include "engine/horde3d/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Horde3D
{

// Node flag bits (h3dSetNodeFlags). The game sets 15 to hide a node and 0 to show it.
struct SceneNodeFlags
{
    enum Flags
    {
        NoDraw = 1,          // left out of every render queue
        NoCastShadow = 2,    // left out of the shadow-map queues
        NoRayQuery = 4,      // no reader in the engine
        Inactive = 8,        // left out of the light loops' queues; a light with it is not queued
        UnboundedMeshes = 16 // on a model: its meshes pass every frustum test
    };
};

// A node before it exists: what a model resource holds and instantiation reads. Owns its
// children.
class ModelNodeBaseTpl
{
public:
    ModelNodeBaseTpl(int nodeType, const std::string& nodeName) : type(nodeType), name(nodeName) {}
    virtual ~ModelNodeBaseTpl();
    ModelNodeBaseTpl(const ModelNodeBaseTpl&) = delete;
    ModelNodeBaseTpl& operator=(const ModelNodeBaseTpl&) = delete;

    int type;
    std::string name;
    Vec3 trans;
    Vec3 rot; // degrees
    Vec3 scale{1, 1, 1};
    std::vector<ModelNodeBaseTpl*> children;
};

class ModelNodeTpl : public ModelNodeBaseTpl
{
public:
    ModelNodeTpl(const std::string& nodeName, Resource* geometry);

    PResource geoRes; // held as an engine reference while the template lives
    float lodDist[4];
    bool softwareSkinning = false;
};

class MeshNodeTpl : public ModelNodeBaseTpl
{
public:
    MeshNodeTpl(const std::string& nodeName, Resource* material, int mode, int first, int count, int firstVert,
                int lastVert);

    PResource matRes;
    int primType; // GL mode: 4 triangles, 5 triangle strip, 1 lines
    int batchStart, batchCount;
    int vertRStart, vertREnd;
    int lodLevel = 0;
};

class JointNodeTpl : public ModelNodeBaseTpl
{
public:
    JointNodeTpl(const std::string& nodeName, int index);

    int jointIndex;
};

// Base of every scene node. A node lives in the scene graph from addNode until it is removed;
// the graph owns it. Root-level nodes (model, light, camera, particle) keep their one matrix as
// relative and absolute transform; mesh and joint nodes keep their relative matrix themselves
// and hold the absolute one here. Main thread only.
class SceneNode
{
public:
    explicit SceneNode(int type) : _type(type) {}
    virtual ~SceneNode() = default;
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Rotation in degrees. Getting brings the node up to date first.
    virtual void getTransform(Vec3& trans, Vec3& rot, Vec3& scale);
    virtual void setTransform(const Vec3& trans, const Vec3& rot, const Vec3& scale);
    virtual void setTransformMatrix(const float* mat16);
    // Either output may be null; the pointers stay valid while the node lives.
    virtual void getTransformMatrices(const float** relMat, const float** absMat);
    // With recursive, the whole subtree below the node takes the flags as well.
    void setFlags(int flags, bool recursive);

    virtual int getParamI(int param);
    virtual void setParamI(int param, int value);
    virtual float getParamF(int param, int compIdx);
    virtual void setParamF(int param, int compIdx, float value);
    virtual const char* getParamStr(int param);
    virtual void setParamStr(int param, const char* value);

    // World box as of the last update.
    virtual BoundingBox getAABB();
    virtual bool canAttach(SceneNode& parent);
    virtual void markDirty();
    virtual bool checkIntersection(const Vec3& rayOrig, const Vec3& rayDir, Vec3& intsPos);
    virtual void onDetach() {}
    virtual void onPostUpdate() {}
    // parent is null for root-level nodes.
    virtual void onAttach(SceneNode* parent) { (void)parent; }

    // Children and parent of nodes that have them (models, meshes, joints); null otherwise.
    virtual std::vector<SceneNode*>* getChildList() { return nullptr; }
    virtual SceneNode* getParent() { return nullptr; }
    // The render order "by material" groups meshes by this; 0 for other kinds.
    virtual uint32_t getMaterialSortKey() { return 0; }

    // Runs onPostUpdate and clears the dirty mark when the node is dirty.
    void updateIfDirty();
    // Only the mark: for the dirty walks over a model's tree.
    void setDirtyFlag() { _dirty = true; }
    // The pipeline's class filter: "" accepts all, "X" accepts X and X.<anything>, "~X" the rest.
    bool matchesClass(const char* filter) const;
    static bool matchesClass(const std::string& name, const char* filter);

    int getType() const { return _type; }
    int getHandle() const { return _handle; }
    int getFlags() const { return _flags; }
    bool isDirty() const { return _dirty; }
    const std::string& getName() const { return _name; }
    const Mat4& getAbsTrans() const { return _absTrans; }

protected:
    // The resource a handle given to h3dSetNodeParamI names: true with res set when it is a
    // resource of the type, or (with allowNone) when it names no resource, res then null; false
    // after reporting "Invalid handle in h3dSetNodeParamI for <paramName>".
    static bool resourceParam(int handle, int type, const char* paramName, bool allowNone, Resource*& res);

    Mat4 _absTrans;
    int _type;
    int _handle = 0;
    int _flags = 0;
    bool _dirty = true;
    std::string _name;

    friend class SceneGraph;
};

} // namespace Horde3D
