/*
 * Keeps several render models and rigid bodies under one actor. Parallel description lists, filled
 * through addSubMesh, are turned into one node and one body slot per sub-mesh when the actor
 * enters a world, with index i meaning the same sub-mesh everywhere. From then on update copies
 * the simulated bodies to their nodes, while setPosition and reset go the other way and place both
 * from the actor's own pose. Leaving the world frees nodes and bodies but keeps the descriptions,
 * so entering again rebuilds them.
 */
#include "game/actors/cActorMultiMesh.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"

using namespace Tesk;

sClassInfo* cActorMultiMesh::sClass = nullptr;

void cActorMultiMesh::registerClass()
{
    sClass = Tesk::registerClass("cActorMultiMesh", "cActor", &newInstance);
}

cActorMultiMesh::cActorMultiMesh() = default;

// Bodies go before nodes; both normally went with onRemovedFromWorld already.
cActorMultiMesh::~cActorMultiMesh()
{
    mBodies.clear();
    mNodes.clear();
}

void cActorMultiMesh::addSubMesh(const std::string& renderMesh, const std::string& physicsFile, const float3& offset,
                                 const float4& rotation)
{
    // Every list gets an entry on each call, even for an empty physics name, which keeps the
    // indices aligned. A sub-mesh added while the actor is in a world is not built until the next
    // onAddedToWorld.
    mRenderMeshNames.push_back(renderMesh);
    mPhysicsFileNames.push_back(physicsFile);
    mLocalOffsets.push_back(offset);
    mLocalRotations.push_back(rotation);
}

void cActorMultiMesh::clearSubMeshes()
{
    mRenderMeshNames.clear();
    mPhysicsFileNames.clear();
    mLocalOffsets.clear();
    mLocalRotations.clear();
}

btTransform cActorMultiMesh::subMeshTransform(size_t i) const
{
    return toTransform(mPosition, mOrientation) * toTransform(mLocalOffsets[i], mLocalRotations[i]);
}

void cActorMultiMesh::buildSubMesh(size_t i)
{
    cGameWorld* world = getWorld();
    cRenderResourceModel model(mRenderMeshNames[i].c_str(), 0);
    model.loadNow();
    auto node = std::make_unique<cRenderNodeModel>(world ? world->getRenderWorld() : nullptr, model);

    std::unique_ptr<BulletRigidBody> body;
    PhysicsWorld* physics = world ? world->getPhysicsWorld() : nullptr;
    // An empty physics name means a sub-mesh that is only drawn, and passes without a warning. The
    // warning below is for a name that yields no shape.
    if (!mPhysicsFileNames[i].empty() && physics != nullptr)
    {
        cPhysicsMeshManager* meshes = cPhysicsMeshManager::mSingleton;
        sPhysicsMesh* desc = meshes ? meshes->getPhysicsMesh(mPhysicsFileNames[i].c_str(), mScale) : nullptr;
        if (desc != nullptr && desc->shape)
        {
            body.reset(physics->createRigidBody(desc->shape.get(), subMeshTransform(i)));
            body->setFriction(desc->friction);
            body->setActor(this);
            if (desc->walkable)
                body->setCollisionFilter(16, 31);
            body->sleep();
        }
        else
            logMessage(kLogWarning, "File not found: %s", mPhysicsFileNames[i].c_str());
    }
    // A null body is pushed too: update reads mBodies[i] with a node's index, so skipping the slot
    // would pair later nodes with the wrong bodies.
    mBodies.push_back(std::move(body));
    mNodes.push_back(std::move(node));
}

void cActorMultiMesh::onAddedToWorld(cGameWorld* world)
{
    cActor::onAddedToWorld(world);
    for (size_t i = 0; i < mRenderMeshNames.size(); ++i)
        buildSubMesh(i);
}

void cActorMultiMesh::onRemovedFromWorld()
{
    mBodies.clear();
    mNodes.clear();
}

void cActorMultiMesh::update(float dt)
{
    for (size_t i = 0; i < mNodes.size(); ++i)
    {
        // A sub-mesh without a body is not moved here; its node changes only through
        // updateRenderNodes.
        if (!mBodies[i] || !mNodes[i])
            continue;
        float m[16];
        toNodeMatrix(mBodies[i]->getTransform(), mScale, m);
        mNodes[i]->setTransformMatrix(m);
        const float* absolute = nullptr;
        mNodes[i]->getTransformMatrices(nullptr, &absolute);
        cGameWorld* world = getWorld();
        // Element 13 is the height. A body more than 150 below the world's lower bound is put to
        // sleep so that it does not fall for ever: with a bound of -10, that is below -160.
        if (world != nullptr && absolute != nullptr && absolute[13] < world->getBoundsMin().y - 150)
            mBodies[i]->sleep();
    }
}

void cActorMultiMesh::setPosition(const float3& position)
{
    cActor::setPosition(position);
    updateRenderNodes();
    updatePhysicsBodies();
}

void cActorMultiMesh::reset()
{
    // The simulation's movement is never written back to mPosition or mOrientation by update, so
    // this returns every sub-mesh to its place around the actor.
    updateRenderNodes();
    updatePhysicsBodies();
}

bool cActorMultiMesh::ownsRenderNode(cRenderNode* node)
{
    if (node == nullptr)
        return false;
    for (const auto& n : mNodes)
        if (n.get() == node)
            return true;
    return false;
}

void cActorMultiMesh::updateRenderNodes()
{
    const float3 s{mScale, mScale, mScale};
    const float4x4 actor = composeMatrix(mOrientation, mPosition, s);
    for (size_t i = 0; i < mNodes.size(); ++i)
    {
        if (!mNodes[i])
            continue;
        const float4x4 m = actor * composeMatrix(mLocalRotations[i], mLocalOffsets[i], s);
        mNodes[i]->setTransformMatrix(m.m);
    }
}

void cActorMultiMesh::updatePhysicsBodies()
{
    for (size_t i = 0; i < mBodies.size(); ++i)
    {
        if (!mBodies[i])
            continue;
        mBodies[i]->setTransform(subMeshTransform(i));
        mBodies[i]->sleep();
    }
}
