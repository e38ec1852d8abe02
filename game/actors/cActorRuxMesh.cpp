/*
 * Adds level-object rules to the mesh actor: whether it is built at all, when its body stops
 * simulating and when a car makes it sound. Sleeping and sounds need the race world and are left
 * out where raceWorldIn gives null. The sound cool-down lives in the race world per material
 * number, so objects of one material share it.
 */
#include "game/actors/IRaceWorld.h"
#include "game/actors/cActorRuxMesh.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/LevelActors.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cmath>

using namespace Tesk;

sClassInfo* cActorRuxMesh::sClass = nullptr;

void cActorRuxMesh::registerClass()
{
    sClass = Tesk::registerClass("cActorRuxMesh", "cActorMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_int("Detail", 0, "", &cActorRuxMesh::getDetail, &cActorRuxMesh::setDetail));
}

void cActorRuxMesh::onAddedToWorld(cGameWorld* world)
{
    // Below its detail level the actor only joins the world: no node, no body.
    if (detailLevel() < mDetail)
    {
        // The call goes past cActorMesh to skip the building. With Detail 2 the actor stays bare
        // at level 1 and is built at level 2; the other methods cope through their null body
        // tests.
        cActor::onAddedToWorld(world);
        return;
    }
    cActorMesh::onAddedToWorld(world);
    if (BulletRigidBody* body = getPhysicsBody())
        body->setSleepingThresholds(1.5f, 3.4f);
}

void cActorRuxMesh::update(float dt)
{
    cActorMesh::update(dt);
    BulletRigidBody* body = getPhysicsBody();
    IRaceWorld* race = raceWorldIn(getWorld());
    if (body == nullptr || race == nullptr)
        return;
    // Tracks run along +z: what the camera has left far behind stops simulating.
    const float z = float(body->getTransform().getOrigin().z());
    const float viewerZ = race->getViewerPosition().z;
    // With the viewer at z 100, a body at 50 is put to sleep, one at 51 is not, and one at 150 is
    // left alone because it lies ahead.
    if (std::fabs(z - viewerZ) >= 50.0f && !body->isSleeping() && z < viewerZ)
        body->sleep();
}

bool cActorRuxMesh::playMaterialSound(bool breakSound, float volume)
{
    BulletRigidBody* body = getPhysicsBody();
    IRaceWorld* race = raceWorldIn(getWorld());
    if (body == nullptr || race == nullptr || body->getMaterial() < 1)
        return false;
    // Held by reference, so that the write at the end restarts the race world's own counter.
    float& cooldown = race->impactCooldown(body->getMaterial());
    if (cooldown > 0)
        return false;
    const sPhysicsMaterial& material = body->getWorld()->getMaterial(body->getMaterial());
    const std::string& sound = breakSound ? material.breakSound : material.impactSound;
    // Leaving before the cool-down starts keeps a missing sound from silencing the material's
    // other one.
    if (sound.empty())
        return false;
    playSound(sound.c_str(), volume);
    cooldown = 0.5f;
    return true;
}

void cActorRuxMesh::onContact(const btManifoldPoint& contact, cActor* other)
{
    BulletRigidBody* chassis = carChassis(other);
    BulletRigidBody* body = getPhysicsBody();
    if (chassis == nullptr || body == nullptr)
        return;
    // Only a car moving with the object at speed sounds it; a head-on hit gives a negative product.
    const btVector3& p = contact.getPositionWorldOnA();
    // Bullet wants the point relative to the centre of mass, hence the subtraction; the result
    // includes the speed from spinning.
    const btVector3 mine = body->getVelocityInLocalPoint(p - body->getCenterOfMassTransform().getOrigin());
    const btVector3 car = chassis->getVelocityInLocalPoint(p - chassis->getCenterOfMassTransform().getOrigin());
    // Both moving the same way at 9 gives 81 and sounds; at 8 it gives 64 and stays silent. An
    // object at rest gives 0.
    if (mine.dot(car) > 75.0f)
        playMaterialSound(false, 0.7f);
}
