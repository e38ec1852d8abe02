/*
 * Simulates a hanging rope as a soft body and draws it with one ball model per rope node. Entering
 * a world builds the rope from the length and resolution held at that moment, so later changes to
 * them wait for the next entry. Afterwards update copies node positions to the balls, and
 * setPosition and reset put the top node back at the actor. Without a physics world the actor is
 * in the world but has no rope.
 */
#include "game/actors/cActorRope.h"

#include "engine/core/cLogger.h"
#include "engine/physics/BulletSoftBody.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"

using namespace Tesk;

sClassInfo* cActorRope::sClass = nullptr;

void cActorRope::registerClass()
{
    sClass = Tesk::registerClass("cActorRope", "cActor", &newInstance);
    sClass->properties.push_back(new cProperty_float("Length", 0, "", &cActorRope::getLength, &cActorRope::setLength));
    sClass->properties.push_back(
        new cProperty_int("Resolution", 0, "", &cActorRope::getResolution, &cActorRope::setResolution));
}

cActorRope::cActorRope() = default;

// The rope goes before the balls, as on removal.
cActorRope::~cActorRope()
{
    mRope.reset();
    mBalls.clear();
}

void cActorRope::onAddedToWorld(cGameWorld* world)
{
    cActor::onAddedToWorld(world);
    PhysicsWorld* physics = world != nullptr ? world->getPhysicsWorld() : nullptr;
    if (physics == nullptr)
        return;
    if (mResolution < 0)
    {
        logMessage(kLogError, "Rope: resolution %d refused", mResolution);
        return;
    }
    mRope = std::make_unique<BulletSoftBody>(physics);
    const btVector3 from(mPosition.x, mPosition.y, mPosition.z);
    // The far end lies straight below: from (0, 10, 0) with length 4 it is at (0, 6, 0).
    mRope->createRope(from, from - btVector3(0, mLength, 0), mResolution, 1, 5.0f);
    // mRope stays set here although it holds no soft body, which is why update and pinTop test
    // both.
    if (mRope->getSoftBody() == nullptr)
        return;
    cRenderResourceModel ball("models/test/ball.h3d", 0);
    ball.loadNow();
    for (int i = 0; i < mRope->getNodes().size(); ++i)
        mBalls.push_back(std::make_unique<cRenderNodeModel>(world->getRenderWorld(), ball));
}

void cActorRope::onRemovedFromWorld()
{
    mRope.reset();
    mBalls.clear();
}

void cActorRope::update(float dt)
{
    if (!mRope || mRope->getSoftBody() == nullptr)
        return;
    btSoftBody::tNodeArray& nodes = mRope->getNodes();
    for (size_t i = 0; i < mBalls.size() && int(i) < nodes.size(); ++i)
    {
        const btVector3& x = nodes[int(i)].m_x;
        mBalls[i]->setTransform(float(x.x()), float(x.y()), float(x.z()), 0, 0, 0, 0.2f, 0.2f, 0.2f);
    }
}

void cActorRope::pinTop()
{
    if (!mRope || mRope->getSoftBody() == nullptr || mRope->getNodes().size() == 0)
        return;
    btSoftBody::Node& top = mRope->getNodes()[0];
    top.m_x = btVector3(mPosition.x, mPosition.y, mPosition.z);
    // Bullet derives a node's velocity from the distance between m_q and m_x, so both must move
    // together.
    top.m_q = top.m_x;
}

void cActorRope::setPosition(const float3& position)
{
    cActor::setPosition(position);
    pinTop();
}

void cActorRope::reset()
{
    // Only the top node is moved; the others keep their places and follow through the simulation.
    pinTop();
}

bool cActorRope::ownsRenderNode(cRenderNode* node)
{
    if (node == nullptr)
        return false;
    for (const auto& b : mBalls)
        if (b.get() == node)
            return true;
    return false;
}
