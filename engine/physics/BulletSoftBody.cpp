/*
 * Builds a Bullet rope, registers it with the soft-body world if there is one, and takes it out
 * again before freeing it.
 */
#include "engine/physics/BulletSoftBody.h"

#include "engine/physics/PhysicsWorld.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>

namespace Tesk
{

BulletSoftBody::~BulletSoftBody()
{
    if (!mBody)
        return;
    // The world keeps a pointer to the rope, so it must let go before the delete below.
    if (btSoftRigidDynamicsWorld* soft = mWorld ? mWorld->getSoftRigidWorld() : nullptr)
        soft->removeSoftBody(mBody);
    delete mBody;
}

void BulletSoftBody::createRope(const btVector3& from, const btVector3& to, int segments, int fixedEnds, float mass)
{
    btSoftBodyWorldInfo* info = mWorld ? mWorld->getSoftBodyWorldInfo() : nullptr;
    if (mBody || !info)
        return;
    // A negative segment count is raised to 0, which still gives two end nodes.
    mBody = btSoftBodyHelpers::CreateRope(*info, from, to, std::max(0, segments), fixedEnds);
    // Without a usable mass the builder's own node masses stay.
    if (mass > 0)
        mBody->setTotalMass(mass);
    if (btSoftRigidDynamicsWorld* soft = mWorld->getSoftRigidWorld())
        soft->addSoftBody(mBody, eCollisionGroup::Default, btBroadphaseProxy::AllFilter);
}

btSoftBody::tNodeArray& BulletSoftBody::getNodes()
{
    // A shared empty array stands in before createRope, so callers can loop without a null check.
    static btSoftBody::tNodeArray none;
    return mBody ? mBody->m_nodes : none;
}

} // namespace Tesk
