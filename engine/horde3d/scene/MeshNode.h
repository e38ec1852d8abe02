#pragma once

#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/scene/ModelAnimator.h"
#include "engine/horde3d/scene/SceneNode.h"

#include <string>
#include <vector>

namespace Horde3D
{

class ModelNode;

struct MeshNodeParams
{
    enum List
    {
        AnimNameS = 1,
        MatResI = 300,
        BatchStartI = 301,
        BatchCountI = 302,
        VertRStartI = 303,
        VertREndI = 304,
        LodLevelI = 305
    };
};

struct JointNodeParams
{
    enum List
    {
        JointIndexI = 400
    };
};

// What mesh and joint nodes share: a parent (model, mesh or joint), children, a relative
// transform the animation controller may overwrite, and the model at the top of the chain.
class ModelPartNode : public SceneNode, public IAnimatableNode
{
public:
    ModelPartNode(int type, const ModelNodeBaseTpl& tpl);

    void getTransform(Vec3& trans, Vec3& rot, Vec3& scale) override;
    void setTransform(const Vec3& trans, const Vec3& rot, const Vec3& scale) override;
    void setTransformMatrix(const float* mat16) override;
    void getTransformMatrices(const float** relMat, const float** absMat) override;
    const char* getParamStr(int param) override;
    void markDirty() override;
    void onAttach(SceneNode* parent) override;
    void onDetach() override;
    std::vector<SceneNode*>* getChildList() override { return &_children; }
    SceneNode* getParent() override { return _parent; }

    const std::string& getANName() override { return _animName; }
    IAnimatableNode* getANParent() override;
    Mat4& getANRelTransRef() override { return _relTrans; }

    ModelNode* getModel() const { return _parentModel; }
    const Mat4& getRelTrans() const { return _relTrans; }

protected:
    // The joint's setters make the model's skinning dirty first.
    virtual void transformChanging() {}
    void computeAbsolute();
    void updateChildren();

    Mat4 _relTrans;
    std::vector<SceneNode*> _children;
    SceneNode* _parent = nullptr;
    std::string _animName;
    ModelNode* _parentModel = nullptr;
};

// One index range of the model's geometry drawn with one material (node type 2).
class MeshNode : public ModelPartNode
{
public:
    explicit MeshNode(const MeshNodeTpl& tpl);

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    BoundingBox getAABB() override { return _bBox; }
    bool canAttach(SceneNode& parent) override;
    // The nearest hit of the segment rayOrig .. rayOrig + rayDir with the mesh's triangles (LOD 0
    // triangle lists only), in world space.
    bool checkIntersection(const Vec3& rayOrig, const Vec3& rayDir, Vec3& intsPos) override;
    void onAttach(SceneNode* parent) override;
    void onDetach() override;
    void onPostUpdate() override;
    uint32_t getMaterialSortKey() override { return _materialRes ? uint32_t(_materialRes->getHandle()) : 0; }

    // The registration of the vertex layout mesh nodes are drawn with, and that layout.
    static void initLayout();
    static uint32_t getVertexLayout() { return _vlModel; }

    MaterialResource* getMaterial() const { return _materialRes.get(); }
    int getBatchStart() const { return _batchStart; }
    int getBatchCount() const { return _batchCount; }
    int getVertRStart() const { return _vertRStart; }
    int getVertREnd() const { return _vertREnd; }
    int getLodLevel() const { return _lodLevel; }
    int getPrimType() const { return _primType; }
    BoundingBox& localBox() { return _localBox; }
    // The world box after the model widened it for its joints.
    void setWorldBox(const BoundingBox& box) { _bBox = box; }

private:
    SmartResPtr<MaterialResource> _materialRes;
    int _primType;
    int _batchStart, _batchCount, _vertRStart, _vertREnd;
    int _lodLevel;
    int _cullingSlot = 0;
    BoundingBox _localBox;
    BoundingBox _bBox;
    static uint32_t _vlModel;
};

// One bone of the model's skeleton (node type 3): writes its three skinning rows into the model.
class JointNode : public ModelPartNode
{
public:
    explicit JointNode(const JointNodeTpl& tpl);

    int getParamI(int param) override;
    bool canAttach(SceneNode& parent) override;
    void onPostUpdate() override;

    const Mat4& getRelModelMat() const { return _relModelMat; }

protected:
    void transformChanging() override;

private:
    int _jointIndex;
    Mat4 _relModelMat;
};

} // namespace Horde3D
