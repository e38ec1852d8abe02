#pragma once

#include <BulletSoftBody/btSoftBody.h>

namespace Tesk
{

class PhysicsWorld;

// A rope: Bullet's soft-body rope simulated by a soft-body PhysicsWorld. Created, read and destroyed on
// the main thread; simulated in the physics task. Destroy it before its world.
class BulletSoftBody
{
public:
    explicit BulletSoftBody(PhysicsWorld* world) : mWorld(world) {}
    virtual ~BulletSoftBody();
    BulletSoftBody(const BulletSoftBody&) = delete;
    BulletSoftBody& operator=(const BulletSoftBody&) = delete;

    // segments + 2 nodes evenly from "from" to "to", consecutive ones linked; fixedEnds bit 0 holds the
    // first node, bit 1 the last; the total mass (kg) is spread over the nodes. In a world without soft
    // bodies the rope is built but never moves. Does nothing when a rope exists already.
    void createRope(const btVector3& from, const btVector3& to, int segments, int fixedEnds, float mass);

    // The rope's nodes (count and current positions); only after createRope.
    btSoftBody::tNodeArray& getNodes();
    btSoftBody* getSoftBody() const { return mBody; }

private:
    btSoftBody* mBody = nullptr;
    PhysicsWorld* mWorld;
};

} // namespace Tesk
