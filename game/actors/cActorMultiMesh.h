#pragma once

#include "engine/root/cActor.h"

#include <LinearMath/btTransform.h>

#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class BulletRigidBody;
class cRenderNodeModel;
} // namespace Tesk

// An actor of several render models and bodies, each at a local offset and rotation in the
// actor's frame. The descriptions are added with addSubMesh; the nodes and bodies exist while the
// actor is in a world. Reflective ("cActorMultiMesh", no properties of its own).
class cActorMultiMesh : public Tesk::cActor
{
public:
    cActorMultiMesh();
    ~cActorMultiMesh() override;

    static Tesk::sClassInfo* sClass;
    Tesk::sClassInfo* getClass() const override { return sClass; }
    static Tesk::cObject* newInstance() { return new cActorMultiMesh(); }
    static void registerClass();

    void setPosition(const Tesk::float3& position) override;
    void postPhysicsUpdate(float dt) override {}
    void update(float dt) override;
    void reset() override;
    bool ownsRenderNode(Tesk::cRenderNode* node) override;
    void onAddedToWorld(Tesk::cGameWorld* world) override;
    void onRemovedFromWorld() override;
    // Node i gets actor x sub-mesh i (the scale counts in both).
    virtual void updateRenderNodes();
    // Body i goes to rotation R Ri at P + R Oi and sleeps.
    virtual void updatePhysicsBodies();

    void addSubMesh(const std::string& renderMesh, const std::string& physicsFile, const Tesk::float3& offset,
                    const Tesk::float4& rotation);

    size_t getSubMeshCount() const { return mRenderMeshNames.size(); }
    size_t getNodeCount() const { return mNodes.size(); }
    Tesk::cRenderNodeModel* getNode(size_t i) const { return mNodes[i].get(); }
    Tesk::BulletRigidBody* getBody(size_t i) const { return mBodies[i].get(); }
    const Tesk::float3& getLocalOffset(size_t i) const { return mLocalOffsets[i]; }
    const Tesk::float4& getLocalRotation(size_t i) const { return mLocalRotations[i]; }

protected:
    // The world transform of sub-mesh i from the actor's (no scale).
    btTransform subMeshTransform(size_t i) const;
    // Loads sub-mesh i's model and makes its node; makes its body (group 16, mask 31 when walkable)
    // when it has a physics description that loads, else appends null.
    void buildSubMesh(size_t i);
    // The description lists go too: builders that fill them on entering a world start afresh.
    void clearSubMeshes();

    std::vector<std::unique_ptr<Tesk::cRenderNodeModel>> mNodes;
    std::vector<std::unique_ptr<Tesk::BulletRigidBody>> mBodies;
    std::vector<std::string> mRenderMeshNames;
    std::vector<std::string> mPhysicsFileNames;
    std::vector<Tesk::float3> mLocalOffsets;
    std::vector<Tesk::float4> mLocalRotations;
};
