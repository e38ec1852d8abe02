#pragma once

#include "engine/root/cActor.h"

#include <memory>
#include <string>

namespace Tesk
{

class BulletRigidBody;
class cRenderNodeModel;

// An actor shown by a render model, with a rigid body when it names a physics description. The
// node and the body exist while the actor is in a world; the body moves the node every update.
// Reflective ("cActorMesh": RenderModelFilename, PhysicsFilename, OrientationYPR, Kinematic).
class cActorMesh : public cActor
{
public:
    cActorMesh();
    ~cActorMesh() override;

    static sClassInfo* sClass;
    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cActorMesh(); }
    static void registerClass();

    void setPosition(const float3& position) override;
    void setOrientation(const float4& orientation) override;
    void setScale(float scale) override;
    void update(float dt) override;
    void reset() override;
    cRenderNode* getRenderNode() override;
    bool ownsRenderNode(cRenderNode* node) override;
    void onAddedToWorld(cGameWorld* world) override;
    void onRemovedFromWorld() override;

    virtual BulletRigidBody* getPhysicsBody() { return mBody.get(); }
    // Teleports the body to the actor's position and orientation.
    virtual void syncPhysicsTransform();
    // Sets the node's relative transform from position, orientation and scale.
    virtual void syncRenderTransform();

    std::string getRenderModelFilename() const { return mRenderModelFilename; }
    // In a world the model is loaded now and replaces the node.
    void setRenderModelFilename(const char* name);
    std::string getPhysicsFilename() const { return mPhysicsFilename; }
    // Takes effect at the next onAddedToWorld.
    void setPhysicsFilename(const char* name);
    bool getKinematic() const { return mKinematic; }
    void setKinematic(bool kinematic);
    // Radians about X, Y and Z as the node has them; (0, 0, 0) without a node.
    float3 getOrientationYPR() const;
    // Turns the node (not the body) and takes its orientation back as the actor's.
    void setOrientationYPR(float3 angles);
    // Centre and size of the node's box with an identity relative matrix, or in the world.
    float3 getLocalBoundsCenter() const;
    float3 getLocalBoundsSize() const;
    float3 getWorldBoundsCenter() const;
    float3 getWorldBoundsSize() const;
    void sleepBody();

    cRenderNodeModel* getModelNode() const { return mNode.get(); }

protected:
    // Loads "RenderModelFilename" now and makes the node from it (replacing any).
    void createNode();
    // A node made otherwise (models built in memory), replacing any.
    void setModelNode(std::unique_ptr<cRenderNodeModel> node);

private:
    std::string mRenderModelFilename;
    std::string mPhysicsFilename;
    bool mKinematic = false;
    std::unique_ptr<BulletRigidBody> mBody;
    std::unique_ptr<cRenderNodeModel> mNode;
};

// A local offset and a model node owned with it; the vehicles keep extra models this way.
struct sModelAttachment
{
    float3 offset;
    std::unique_ptr<cRenderNodeModel> node;
};

} // namespace Tesk
