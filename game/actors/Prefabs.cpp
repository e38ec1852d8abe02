/*
 * Provides two level objects: one that assembles itself from the parts listed in an XML file, and
 * one that a car's touch turns into a rocket. The prefab fills its sub-mesh list just before its
 * base class enters the world and empties it after leaving. The rocket is a small state machine: a
 * contact ignites it, the physics step pushes the body and runs down the burn time, and the frame
 * update only makes the flame follow that state. Once burnt out it ignores contacts until reset.
 */
#include "game/actors/Prefabs.h"

#include "engine/core/cFileManager.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"

#include <pugixml.hpp>

using namespace Tesk;

// ---- cActorPrefab

sClassInfo* cActorPrefab::sClass = nullptr;

void cActorPrefab::registerClass()
{
    sClass = Tesk::registerClass("cActorPrefab", "cActorMultiMesh", &newInstance);
    sClass->properties.push_back(new cProperty_string("PrefabFileName", 0, "", &cActorPrefab::getPrefabFileName,
                                                      &cActorPrefab::setPrefabFileName));
}

void cActorPrefab::loadPrefab(const std::string& fileName)
{
    std::vector<char> text;
    if (readLevelFile(fileName, "PrefabFileName", text))
        parsePrefab(text.data(), text.size(), fileName);
}

void cActorPrefab::parsePrefab(const char* text, size_t size, const std::string& name)
{
    pugi::xml_document doc;
    if (!parseLevelXml(text, size, "PREFAB", "Prefab", name, doc))
        return;
    // Nodes are appended to whatever is already there, so parsing twice adds the parts twice.
    // pugixml hands back zeros for a missing LOCALPOS or LOCALORI, which leaves such a part at the
    // actor's origin without an offset.
    for (pugi::xml_node node : doc.child("PREFAB").children("NODE"))
    {
        const pugi::xml_node pos = node.child("LOCALPOS");
        const pugi::xml_node ori = node.child("LOCALORI");
        const float3 offset{pos.attribute("x").as_float(), pos.attribute("y").as_float(),
                            pos.attribute("z").as_float()};
        const float4 rotation =
            quatFromEuler(ori.attribute("x").as_float(), ori.attribute("y").as_float(), ori.attribute("z").as_float());
        addSubMesh(node.attribute("rendermesh").as_string(), node.attribute("physicsfilename").as_string(), offset,
                   rotation);
    }
}

void cActorPrefab::onAddedToWorld(cGameWorld* world)
{
    // The sub-meshes have to be in the list before the base class takes the actor into the world.
    loadPrefab(mFileName);
    cActorMultiMesh::onAddedToWorld(world);
}

void cActorPrefab::onRemovedFromWorld()
{
    cActorMultiMesh::onRemovedFromWorld();
    // The file is read again on the next entry.
    clearSubMeshes();
}

// ---- cActorRocketed

sClassInfo* cActorRocketed::sClass = nullptr;

void cActorRocketed::registerClass()
{
    sClass = Tesk::registerClass("cActorRocketed", "cActorMesh", &newInstance);
    sClass->properties.push_back(new cProperty_float("PropulsionForce", 0, "", &cActorRocketed::getPropulsionForce,
                                                     &cActorRocketed::setPropulsionForce));
    sClass->properties.push_back(
        new cProperty_float("Life", 0, "", &cActorRocketed::getLife, &cActorRocketed::setLife));
}

cActorRocketed::cActorRocketed() = default;

cActorRocketed::~cActorRocketed()
{
    // The flame was built from the handles of mEffect and mFlameMaterial, so it goes before them.
    mFlame.reset();
}

void cActorRocketed::onAddedToWorld(cGameWorld* world)
{
    cActorMesh::onAddedToWorld(world);
    mEffect = std::make_unique<cRenderResourcePyro>("particles/nitro.pyro", 0);
    mEffect->loadFromFile();
    mFlameMaterial = std::make_unique<cRenderResourceMaterial>("particle.material", 0);
    mFlameMaterial->loadFromFile();
    mFlame = std::make_unique<cRenderNodePyro>(world != nullptr ? world->getRenderWorld() : nullptr,
                                               mEffect->getHandle(), "", mFlameMaterial->getHandle());
    mFlame->setEmitting(false);
}

void cActorRocketed::onRemovedFromWorld()
{
    cActorMesh::onRemovedFromWorld();
    // The flame was created in this world's render world, so it does not outlive the stay. The two
    // resources remain until the next entry replaces them, by which time no flame uses them.
    mFlame.reset();
}

void cActorRocketed::onContact(const btManifoldPoint&, cActor* other)
{
    // A touch during the burn does not refill mTimeLeft, and one after it does not start a second
    // burn.
    if (mIgnited || other == nullptr || mBurntOut)
        return;
    if (isCar(other))
    {
        mIgnited = true;
        mTimeLeft = mLife;
    }
}

void cActorRocketed::postPhysicsUpdate(float dt)
{
    BulletRigidBody* body = getPhysicsBody();
    if (!mIgnited || body == nullptr)
        return;
    // Column 1 of the basis is the body's own up axis in world space, so a tilted rocket flies
    // where it points. Force times dt keeps the push independent of the step length: at force 100
    // a step of 0.02 s gives an impulse of 2, and the default 2 s burn about 200 in all. The zero
    // offset applies it at the centre of mass, without turning the body.
    const btVector3 up = body->getTransform().getBasis().getColumn(1);
    body->applyImpulse(up * (mForce * dt), btVector3(0, 0, 0));
    mTimeLeft -= dt;
    if (mTimeLeft <= 0)
    {
        mIgnited = false;
        mBurntOut = true;
    }
}

void cActorRocketed::update(float dt)
{
    cActorMesh::update(dt);
    if (!mFlame)
        return;
    // Advanced even when not burning, so particles already in the air can finish after emission
    // stops.
    mFlame->advance(dt);
    mFlame->setEmitting(mIgnited);
    if (BulletRigidBody* body = getPhysicsBody())
    {
        const btVector3 p = body->getTransform().getOrigin();
        mFlame->setTransform(float(p.x()), float(p.y()), float(p.z()), 0, 0, 0, 1, 1, 1);
    }
}

void cActorRocketed::reset()
{
    mTimeLeft = mLife;
    mIgnited = false;
    mBurntOut = false;
    cActorMesh::reset();
    // The body is moved back after the base reset and then put to sleep, so it rests at its start
    // until something disturbs it.
    syncPhysicsTransform();
    sleepBody();
}
