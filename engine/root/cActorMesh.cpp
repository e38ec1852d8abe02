/*
 * Draws an actor through a render node and, when a physics description is named, moves it with a
 * rigid body. Entering a world builds the node first and then the body; leaving it drops the body
 * before the node. The setters push the actor's own position, orientation and scale outward, while
 * update copies the body's transform into the node only. The stored position and orientation
 * therefore keep the last values set, not the simulated ones.
 */
#include "engine/root/cActorMesh.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/core/cFileManager.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"

#include <utility>

namespace Tesk
{

namespace
{
// Bullet's transform carries rotation and position but no scale. The scale reaches the body
// through its shape, which onAddedToWorld requests with mScale.
btTransform bodyTransform(const float3& p, const float4& q)
{
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
}

// Centre and size of the node's box with an identity relative matrix (local) or in the world;
// zeros without a node.
std::pair<float3, float3> boundsOf(const cRenderNodeModel* node, bool local)
{
    float3 lo, hi;
    if (node != nullptr && local)
        node->getLocalAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
    else if (node != nullptr)
        node->getWorldAABB(&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z);
    // For corners (-1, 0, -2) and (3, 2, 2) this gives the centre (1, 1, 0) and the size (4, 2,
    // 4).
    return {(lo + hi) * 0.5f, hi - lo};
}
} // namespace

sClassInfo* cActorMesh::sClass = nullptr;

void cActorMesh::registerClass()
{
    sClass = Tesk::registerClass("cActorMesh", "cActor", &newInstance);
    sClass->properties.push_back(new cProperty_string(
        "RenderModelFilename", 0,
        "Group:ActorMesh;Desc:Render mesh filename;editorType:FileOpenDialog;editorTypeInfo:Model files(*.h3d)|*.h3d",
        &cActorMesh::getRenderModelFilename, &cActorMesh::setRenderModelFilename));
    sClass->properties.push_back(new cProperty_string("PhysicsFilename", 0, "Group:ActorMesh;Desc:Physics file",
                                                      &cActorMesh::getPhysicsFilename,
                                                      &cActorMesh::setPhysicsFilename));
    sClass->properties.push_back(new cProperty_ypr("OrientationYPR", 6,
                                                   "Group:ActorMesh;Desc: Orientation yaw/pitch/roll",
                                                   &cActorMesh::getOrientationYPR, &cActorMesh::setOrientationYPR));
    sClass->properties.push_back(
        new cProperty_bool("Kinematic", 0, "", &cActorMesh::getKinematic, &cActorMesh::setKinematic));
}

cActorMesh::cActorMesh() = default;

// The body goes before the node; both normally went with onRemovedFromWorld already.
cActorMesh::~cActorMesh()
{
    mBody.reset();
    mNode.reset();
}

void cActorMesh::setPosition(const float3& position)
{
    // Both syncs read the actor's stored transform, so the base class call has to come first.
    cActor::setPosition(position);
    syncRenderTransform();
    syncPhysicsTransform();
}

void cActorMesh::setOrientation(const float4& orientation)
{
    cActor::setOrientation(orientation);
    if (mNode)
        syncRenderTransform();
    syncPhysicsTransform();
}

void cActorMesh::setScale(float scale)
{
    // The body is left alone: its shape was requested with the scale the actor had on entering the
    // world, so a later change shows in the drawing only.
    cActor::setScale(scale);
    if (mNode)
        syncRenderTransform();
}

void cActorMesh::syncRenderTransform()
{
    if (mNode)
        mNode->setTransformComponents(mPosition.x, mPosition.y, mPosition.z, mOrientation.x, mOrientation.y,
                                      mOrientation.z, mOrientation.w, mScale, mScale, mScale);
}

void cActorMesh::syncPhysicsTransform()
{
    if (mBody)
        mBody->setTransform(bodyTransform(mPosition, mOrientation));
}

void cActorMesh::createNode()
{
    // An actor without a model (a ghost with no stored run yet) has nothing to draw: no file to look
    // for and no node.
    if (mRenderModelFilename.empty())
    {
        mNode.reset();
        return;
    }
    cGameWorld* world = getWorld();
    cRenderResourceModel model(mRenderModelFilename.c_str(), 0);
    model.loadNow();
    // The old node goes before its replacement is made, so the two never exist side by side.
    mNode.reset();
    mNode = std::make_unique<cRenderNodeModel>(world ? world->getRenderWorld() : nullptr, model);
}

void cActorMesh::setModelNode(std::unique_ptr<cRenderNodeModel> node)
{
    // The node is taken over as it is. Its transform is not set here, so syncRenderTransform has
    // to follow if the node should stand at the actor.
    mNode = std::move(node);
}

void cActorMesh::setRenderModelFilename(const char* name)
{
    mRenderModelFilename = name != nullptr ? name : "";
    // Outside a world only the name is kept, and onAddedToWorld builds the node from it. The state
    // becomes InWorld only after that hook returns, so a call made from inside the hook also just
    // stores the name.
    if (getState() != eState::InWorld)
        return;
    createNode();
    // createNode does not place the new node, so the actor's transform has to be applied
    // afterwards.
    syncRenderTransform();
}

void cActorMesh::setPhysicsFilename(const char* name)
{
    mPhysicsFilename = name != nullptr ? name : "";
}

void cActorMesh::setKinematic(bool kinematic)
{
    // The flag is read only while onAddedToWorld makes the body; a body that already exists keeps
    // its mode.
    mKinematic = kinematic;
}

void cActorMesh::onAddedToWorld(cGameWorld* world)
{
    // createNode takes the render world from getWorld(), so the base class has to learn of the
    // world first.
    cActor::onAddedToWorld(world);
    createNode();

    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    // Without a usable description the actor is still drawn, but has no body. update then leaves
    // the node where the last sync put it.
    if (!mPhysicsFilename.empty() && physics != nullptr)
    {
        cPhysicsMeshManager* meshes = cPhysicsMeshManager::mSingleton;
        sPhysicsMesh* desc = meshes ? meshes->getPhysicsMesh(mPhysicsFilename.c_str(), mScale) : nullptr;
        if (desc != nullptr && desc->shape)
        {
            // The body gets a bare pointer to the shape, so the shape must outlive it. The world's
            // destructor keeps to this by dropping the simulation before it releases the mesh
            // manager's descriptions.
            mBody.reset(physics->createRigidBody(desc->shape.get(), bodyTransform(mPosition, mOrientation)));
            mBody->setFriction(desc->friction);
            mBody->setActor(this);
            if (mKinematic)
                mBody->setKinematic();
            if (desc->walkable)
                mBody->setCollisionFilter(16, 31);
            mBody->sleep();
        }
        else if (cFileManager* files = cFileManager::mSingleton; files && files->openFile(mPhysicsFilename)->isLoaded())
            logMessage(kLogWarning, "Physics description %s: damaged (no shape can be made from it)",
                       mPhysicsFilename.c_str());
        else
            logMessage(kLogWarning, "File not found: %s", mPhysicsFilename.c_str());
    }
    syncRenderTransform();
}

void cActorMesh::onRemovedFromWorld()
{
    // The filenames and the transform stay, so adding the actor to a world again rebuilds both
    // objects from them.
    mBody.reset();
    mNode.reset();
}

void cActorMesh::update(float dt)
{
    if (!mBody || !mNode)
        return;
    const btTransform t = mBody->getTransform();
    const btMatrix3x3& basis = t.getBasis();
    // The height also decides whether the body is put to sleep at the end: with a lower world
    // bound of y = -20, that happens below -170.
    const btVector3& origin = t.getOrigin();
    // The matrix is laid out column by column, with the translation in elements 12 to 14. Row 0 of
    // column 1, for example, lands in m[4]. Each rotation column is multiplied by mScale because
    // the body's transform has no scale; an unrotated actor of scale 2 gets 2 in m[0], m[5] and
    // m[10].
    float m[16] = {};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[c * 4 + r] = float(basis[r][c]) * mScale;
    m[12] = float(origin.x());
    m[13] = float(origin.y());
    m[14] = float(origin.z());
    m[15] = 1;
    mNode->setTransformMatrix(m);
    // A body that fell out of the world stops simulating.
    if (cGameWorld* world = getWorld(); world != nullptr && origin.y() < world->getBoundsMin().y - 150)
        mBody->sleep();
}

void cActorMesh::reset()
{
    // The body is halted where it is; no earlier position is restored here.
    if (mBody)
    {
        mBody->stop();
        mBody->sleep();
    }
    if (mNode)
        mNode->setFlags(0, true);
}

cRenderNode* cActorMesh::getRenderNode()
{
    return mNode.get();
}

bool cActorMesh::ownsRenderNode(cRenderNode* node)
{
    // Without the null test, a null argument would match an actor that has no node.
    return node != nullptr && node == mNode.get();
}

float3 cActorMesh::getOrientationYPR() const
{
    float3 angles;
    // The angles come from the node, which update moves with the body, so they can differ from
    // mOrientation.
    if (mNode)
        mNode->getTransform(nullptr, nullptr, nullptr, &angles.x, &angles.y, &angles.z, nullptr, nullptr, nullptr);
    return angles;
}

void cActorMesh::setOrientationYPR(float3 angles)
{
    if (!mNode)
        return;
    // The node does the conversion from angles to a quaternion: it is set with the actor's own
    // position and scale, then its quaternion is read back into mOrientation. The body is not
    // turned, so for an actor with a body the next update gives the node the body's orientation
    // again.
    mNode->setTransform(mPosition.x, mPosition.y, mPosition.z, angles.x, angles.y, angles.z, mScale, mScale, mScale);
    mNode->getTransformComponents(nullptr, nullptr, nullptr, &mOrientation.x, &mOrientation.y, &mOrientation.z,
                                  &mOrientation.w, nullptr, nullptr, nullptr);
}

float3 cActorMesh::getLocalBoundsCenter() const
{
    return boundsOf(mNode.get(), true).first;
}

float3 cActorMesh::getLocalBoundsSize() const
{
    return boundsOf(mNode.get(), true).second;
}

float3 cActorMesh::getWorldBoundsCenter() const
{
    return boundsOf(mNode.get(), false).first;
}

float3 cActorMesh::getWorldBoundsSize() const
{
    return boundsOf(mNode.get(), false).second;
}

void cActorMesh::sleepBody()
{
    if (mBody)
        mBody->sleep();
}

} // namespace Tesk
