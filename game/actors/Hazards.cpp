/*
 * Level objects that answer physics contacts, plus the explosion effect they share. Breakable and
 * exploding objects follow one path: onContact compares the applied impulse with a threshold, sets
 * a flag so later contacts are ignored, starts the effect at the body's position and then moves
 * the object far below the track instead of removing it. Their reset() clears that flag. Mines
 * keep no such state and pass contacts on to the world, while lava adds nothing beyond its class
 * registration. Debris spawners, explosions and copied materials are made in onAddedToWorld and
 * given up in onRemovedFromWorld.
 */
#include "game/actors/Hazards.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/IRaceWorld.h"
#include "game/vehicles/cDebrisSpawner.h"

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <cmath>

using namespace Tesk;

float4 explosionOrientation()
{
    return quatFromAxisAngle(float3{0, 1, 0}, -1.57f);
}

// ---- cActorBreakable

sClassInfo* cActorBreakable::sClass = nullptr;

void cActorBreakable::registerClass()
{
    sClass = Tesk::registerClass("cActorBreakable", "cActorRuxMesh", &newInstance);
    sClass->properties.push_back(
        new cProperty_string("DebrisType1", 0, "", &cActorBreakable::getDebrisType1, &cActorBreakable::setDebrisType1));
    sClass->properties.push_back(
        new cProperty_string("DebrisType2", 0, "", &cActorBreakable::getDebrisType2, &cActorBreakable::setDebrisType2));
    sClass->properties.push_back(
        new cProperty_string("DebrisType3", 0, "", &cActorBreakable::getDebrisType3, &cActorBreakable::setDebrisType3));
}

cActorBreakable::cActorBreakable() = default;
cActorBreakable::~cActorBreakable() = default;

void cActorBreakable::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    mDebris = std::make_unique<cDebrisSpawner>(world);
    // The spawner above is new each time the actor enters a world, so template numbers must start
    // again from 0 with it.
    mTemplateCount = 0;
    static const char* const kNames[3] = {"DebrisType1", "DebrisType2", "DebrisType3"};
    for (int i = 0; i < 3; ++i)
    {
        // Skipped names use up no template number, so the numbers stay dense. With DebrisType2
        // empty and the others valid, DebrisType1 becomes template 0, DebrisType3 becomes template
        // 1 and the count is 2.
        if (mDebrisTypes[i].empty() || dataFileName(mDebrisTypes[i], kNames[i]).empty())
            continue;
        mDebris->addTemplate(mTemplateCount++, (mDebrisTypes[i] + ".h3d").c_str(), (mDebrisTypes[i] + ".xml").c_str(),
                             1.0f);
    }
}

void cActorBreakable::onRemovedFromWorld()
{
    cActorRuxMesh::onRemovedFromWorld();
    mDebris.reset();
}

void cActorBreakable::update(float dt)
{
    // Calls cActorMesh directly, so any update that cActorRuxMesh may have of its own does not run
    // here. The same holds for reset() below.
    cActorMesh::update(dt);
    if (mDebris)
        mDebris->update(dt);
}

void cActorBreakable::reset()
{
    cActorMesh::reset();
    mBroken = false;
}

void cActorBreakable::onContact(const btManifoldPoint& contact, cActor*)
{
    // Exactly 10 does not break the object. Written as a negated "greater than", the test also
    // turns away a NaN impulse.
    if (mBroken || !(contact.getAppliedImpulse() > 10.0f))
        return;
    // Set before breaking, because a touching body can report many contacts and only the first may
    // throw debris.
    mBroken = true;
    breakApart();
}

namespace
{
// A random direction with a forward-up bias (b from 5 to 10) times a speed from 3 to 10; four
// draws in order.
float3 randomThrow()
{
    const float a = 20.0f * randomUnit() - 10.0f;
    const float b = 5.0f * randomUnit() + 5.0f;
    const float c = 20.0f * randomUnit() - 10.0f;
    const float s = 7.0f * randomUnit() + 3.0f;
    const float3 v{a, b, c};
    // b is at least 5, so the length cannot be zero. For example {0, 6, 8} has length 10, and with
    // s = 5 it becomes {0, 3, 4}, which has length 5.
    return v * (s / length(v));
}
} // namespace

void cActorBreakable::breakApart()
{
    BulletRigidBody* body = getPhysicsBody();
    if (body == nullptr || mTemplateCount == 0 || !mDebris)
        return;
    // The origin has to be read before setPosition moves the object away, since the pieces start
    // from the old place.
    const btVector3 o = body->getTransform().getOrigin();
    const float3 p{float(o.x()), float(o.y()), float(o.z())};
    // Only y changes. The actor stays in its world, so its spawner can go on being updated through
    // update().
    setPosition(float3{p.x, -5000.0f, p.z});
    sleepBody();
    for (int i = 0; i < 3; ++i)
    {
        // Separate statements fix the order of the random draws, which the arguments of a single
        // call would not guarantee. Each offset goes from 0 towards +0.5, not to both sides.
        float3 at;
        at.x = p.x + 0.5f * randomUnit();
        at.y = p.y + 0.5f * randomUnit();
        at.z = p.z + 0.5f * randomUnit();
        const float3 velocity = randomThrow();
        const float3 spin = randomThrow();
        // Three pieces are thrown however few templates loaded, with template 0 filling the gaps:
        // two templates give 0, 1, 0 and one gives 0, 0, 0.
        mDebris->spawnTumbling(i < mTemplateCount ? i : 0, at, velocity, spin, 1.5f);
    }
    playMaterialSound(true, 1.0f);
}

// ---- cActorExplosion

cActorExplosion::cActorExplosion()
{
    setRenderModelFilename("models/effects/explosion.h3d");
}

cActorExplosion::~cActorExplosion() = default;

void cActorExplosion::onAddedToWorld(cGameWorld* world)
{
    cActorMesh::onAddedToWorld(world);
    cRenderNodeModel* node = getModelNode();
    if (node == nullptr)
        return;
    // Same flags as in stop(), so the explosion stays hidden until play() is called.
    node->setFlags(15, true);
    // Each explosion animates a copy of its material of its own.
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), true);
    if (meshes.empty())
        return;
    cRenderResource shared(cRenderNodeModel::getMeshMaterial(meshes[0]));
    shared.loadFromFile(); // its tile grid is read at the first play
    const H3DRes copy = shared.clone("");
    if (copy == 0)
        return;
    mMaterial = std::make_unique<cRenderResourceMaterial>(copy);
    // Only the first mesh gets the copy. Setting tileIndex on it therefore leaves other explosions
    // that use the shared material alone.
    cRenderNodeModel::setMeshMaterial(meshes[0], copy);
}

void cActorExplosion::onRemovedFromWorld()
{
    cActorMesh::onRemovedFromWorld();
    mMaterial.reset();
}

void cActorExplosion::play()
{
    mElapsed = 0;
    if (cRenderNodeModel* node = getModelNode())
        node->setFlags(16, true);
    if (!mMaterial)
        return;
    // The duration is the tile count over 24 a second: a 4 x 4 grid gives 16 / 24, about 0.67 s.
    float tx = 0, ty = 0, unused = 0;
    // A material without a tile grid shows its one picture for one tile's time.
    if (mMaterial->getUniform("Tile", &tx, &ty, &unused, &unused))
        mDuration = tx * ty / 24.0f;
    else
        mDuration = 1.0f / 24.0f;
    // Goes back to the first tile at once; otherwise the last tile of an earlier play would remain
    // until the next update.
    mMaterial->setUniform("tileIndex", false, 0, 0, 0, 0);
}

void cActorExplosion::stop()
{
    mElapsed = 0;
    if (cRenderNodeModel* node = getModelNode())
        node->setFlags(15, true);
}

void cActorExplosion::update(float dt)
{
    cActorMesh::update(dt);
    cRenderNodeModel* node = getModelNode();
    // Before the first play both times are 0, so this returns. After a finished play mElapsed
    // stays at or above mDuration and the node is left alone.
    if (mElapsed >= mDuration || !mMaterial || node == nullptr)
        return;
    mElapsed += dt;
    // The index is passed as a fraction, not rounded here: 0.25 s gives 6.0 and 0.26 s gives 6.24.
    if (mElapsed < mDuration)
        mMaterial->setUniform("tileIndex", false, 24.0f * mElapsed, 0, 0, 0);
    else
        node->setFlags(15, true);
}

// ---- cActorExplodingObject

sClassInfo* cActorExplodingObject::sClass = nullptr;

void cActorExplodingObject::registerClass()
{
    sClass = Tesk::registerClass("cActorExplodingObject", "cActorRuxMesh", &newInstance);
}

void cActorExplodingObject::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    // A separate actor with its own place in the world, so it can stay at the blast while the
    // object itself is moved away.
    mExplosion = new cActorExplosion();
    mExplosion->setScale(0.5f);
    if (world != nullptr)
        world->addActor(mExplosion.get());
}

void cActorExplodingObject::onRemovedFromWorld()
{
    cActorRuxMesh::onRemovedFromWorld();
    // The explosion goes with its object: a re-made object would leave one more hidden behind.
    if (mExplosion && mExplosion->getState() == cActor::eState::InWorld)
        mExplosion->removeFromWorld();
    mExplosion.reset();
}

void cActorExplodingObject::update(float dt)
{
    cActorMesh::update(dt);
}

void cActorExplodingObject::reset()
{
    cActorMesh::reset();
    mExploded = false;
    if (mExplosion)
        mExplosion->stop();
}

void cActorExplodingObject::onContact(const btManifoldPoint& contact, cActor*)
{
    // Exactly 30 is not enough, and once mExploded is set further contacts do nothing until
    // reset().
    if (mExploded || !(contact.getAppliedImpulse() > 30.0f))
        return;
    mExploded = true;
    BulletRigidBody* body = getPhysicsBody();
    if (body == nullptr || !mExplosion)
        return;
    const btVector3 p = body->getTransform().getOrigin();
    mExplosion->setPosition(float3{float(p.x()) + 0.5f, float(p.y()), float(p.z())});
    mExplosion->setOrientation(explosionOrientation());
    mExplosion->play();
    // Only distance along z counts, and outside a race world there is no sound. A viewer at z =
    // 100 hears an object at z = 139 but not one at z = 140.
    if (IRaceWorld* race = raceWorldIn(getWorld());
        race != nullptr && std::fabs(race->getViewerPosition().z - p.z()) < 40)
        playSound("sounds/explode2.wav", 0.75f);
    setPosition(float3{float(p.x()), -5000.0f, float(p.z())});
    sleepBody();
}

// ---- cActorLava

sClassInfo* cActorLava::sClass = nullptr;

void cActorLava::registerClass()
{
    sClass = Tesk::registerClass("cActorLava", "cActorMesh", &newInstance);
}

// ---- cActorMine

namespace Tesk
{

sClassInfo* cActorMine::sClass = nullptr;

void cActorMine::registerClass()
{
    sClass = Tesk::registerClass("cActorMine", "cActorRuxMesh", &newInstance);
}

void cActorMine::onAddedToWorld(cGameWorld* world)
{
    cActorRuxMesh::onAddedToWorld(world);
    if (BulletRigidBody* body = getPhysicsBody())
        body->setCollisionFilter(1, 2); // meets cars only
}

void cActorMine::update(float dt)
{
    cActorMesh::update(dt);
}

void cActorMine::onContact(const btManifoldPoint&, cActor* other)
{
    // There is no impulse threshold and no flag here, so even a light touch is reported and one
    // mine can report repeatedly.
    if (cGameWorld* world = getWorld())
        world->onActorContact(this, other);
}

} // namespace Tesk
