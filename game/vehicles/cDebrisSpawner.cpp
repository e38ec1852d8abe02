/*
 * Keeps a list of templates and a list of flying pieces, and turns the first into the second on
 * request. The spawn calls all go through spawnPiece, which builds a mesh actor from the matching
 * template, hands it to the world and records its lifetime. They then differ in collision mask,
 * spin, sleeping and colour. Templates must be added before their type is thrown, and update has
 * to run regularly, since pieces age and leave the world only there or in removeAll.
 */
#include "game/vehicles/cDebrisSpawner.h"

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameWorld.h"

using namespace Tesk;

namespace
{
btVector3 toBullet(const float3& v)
{
    return btVector3(v.x, v.y, v.z);
}
} // namespace

cDebrisSpawner::sTemplate::sTemplate() = default;
cDebrisSpawner::sTemplate::~sTemplate() = default;

cDebrisSpawner::cDebrisSpawner(cGameWorld* world) : mWorld(world) {}

// Live pieces are removed through mWorld here, so the world must outlive the spawner.
cDebrisSpawner::~cDebrisSpawner()
{
    mTemplates.clear();
    removeAll();
}

void cDebrisSpawner::addTemplate(int32_t type, const char* modelFile, const char* physicsFile, float scale)
{
    auto entry = std::make_unique<sTemplate>();
    // Null names become empty strings. An empty model name skips the load, yet the template is
    // still appended and its type can be found.
    entry->modelFile = modelFile != nullptr ? modelFile : "";
    entry->physicsFile = physicsFile != nullptr ? physicsFile : "";
    entry->type = type;
    entry->scale = scale;
    if (cPhysicsMeshManager* meshes = cPhysicsMeshManager::mSingleton; meshes != nullptr && !entry->physicsFile.empty())
        meshes->getPhysicsMesh(entry->physicsFile.c_str(), scale);
    if (!entry->modelFile.empty())
    {
        entry->model = std::make_unique<cRenderResourceModel>(entry->modelFile.c_str(), 0);
        entry->model->loadNow();
    }
    mTemplates.push_back(std::move(entry));
}

cActorMesh* cDebrisSpawner::spawnPiece(int32_t type, const float3& position, float lifetime)
{
    // The first template of a type wins; a later one with the same type is never reached.
    const sTemplate* found = nullptr;
    for (const auto& entry : mTemplates)
        if (entry->type == type)
        {
            found = entry.get();
            break;
        }
    if (found == nullptr || mWorld == nullptr)
        return nullptr;
    // This strong reference lasts only to the end of the function. The record watches the actor
    // weakly, so afterwards the returned pointer relies on the world's hold.
    cSmartPtr<cActorMesh> actor(new cActorMesh());
    actor->setRenderModelFilename(found->modelFile.c_str());
    actor->setPhysicsFilename(found->physicsFile.c_str());
    actor->setScale(found->scale);
    actor->setPosition(position);
    mWorld->addActor(actor.get());
    auto piece = std::make_unique<sPiece>();
    piece->lifetime = lifetime;
    piece->actor = actor.get();
    mPieces.push_back(std::move(piece));
    return actor.get();
}

// Null can also mean that the piece exists but has no body. Such a piece is still recorded and
// expires normally, only without velocity or mask.
BulletRigidBody* cDebrisSpawner::spawnMoving(int32_t type, const float3& position, const float3& velocity,
                                             float lifetime, int mask)
{
    cActorMesh* actor = spawnPiece(type, position, lifetime);
    BulletRigidBody* body = actor != nullptr ? actor->getPhysicsBody() : nullptr;
    if (body == nullptr)
        return nullptr;
    // The masks differ by one bit: 19 is 16 + 2 + 1 and 17 is 16 + 1, so the 2 is what makes plain
    // pieces meet cars.
    body->setCollisionFilter(kGroup, mask);
    body->setLinearVelocity(toBullet(velocity));
    return body;
}

void cDebrisSpawner::spawn(int32_t type, const float3& position, const float3& velocity, float lifetime)
{
    // The mesh actor puts new bodies to sleep, and a sleeping body ignores its velocity.
    if (BulletRigidBody* body = spawnMoving(type, position, velocity, lifetime, kPlainMask))
        body->activate();
}

void cDebrisSpawner::spawnTumbling(int32_t type, const float3& position, const float3& velocity,
                                   const float3& angularVelocity, float lifetime)
{
    if (BulletRigidBody* body = spawnMoving(type, position, velocity, lifetime, kTumblingMask))
    {
        body->setAngularVelocity(toBullet(angularVelocity));
        body->disableDeactivation();
    }
}

void cDebrisSpawner::spawnColored(int32_t type, const float3& position, const float3& velocity,
                                  const float3& angularVelocity, const float3& color, float lifetime)
{
    // spawnTumbling reports nothing back, so a grown list is the sign that a piece was made, and
    // that piece is then the last one.
    const size_t before = mPieces.size();
    spawnTumbling(type, position, velocity, angularVelocity, lifetime);
    if (mPieces.size() == before)
        return;
    cActorMesh* actor = mPieces.back()->actor.get();
    cRenderNodeModel* node = actor != nullptr ? actor->getModelNode() : nullptr;
    if (node == nullptr || node->getNode() == 0)
        return;
    // Every piece gets materials of its own: the model's are shared by all pieces of the type.
    for (H3DNodeId mesh : cRenderNodeModel::collectMeshNodes(node->getNode(), true))
    {
        cRenderResource shared(cRenderNodeModel::getMeshMaterial(mesh));
        if (shared.getHandle() == 0)
            continue;
        // A model made this frame has its materials still queued; a copy of one not loaded yet
        // would be queued as a file of the copy's name.
        shared.loadFromFile();
        cRenderResourceMaterial copy(shared.clone(""));
        copy.setUniform("diffuseColor", false, color.x, color.y, color.z, 1.0f);
        cRenderNodeModel::setMeshMaterial(mesh, copy.getHandle());
    }
}

// Acts only on an actor that still exists, belongs to this world and is fully in it, so a piece
// already leaving is not removed twice.
void cDebrisSpawner::dismiss(const sPiece& piece) const
{
    cActorMesh* actor = piece.actor.get();
    if (actor != nullptr && actor->getWorld() == mWorld && actor->getState() == cActor::eState::InWorld)
        mWorld->removeActor(actor);
}

void cDebrisSpawner::update(float dt)
{
    // Compacts the list in place and keeps its order: with the second of three pieces expired, the
    // third moves to slot 1 and the list shrinks to 2. Until something is dropped, kept equals i
    // and a pointer is moved onto itself, which unique_ptr survives.
    size_t kept = 0;
    for (size_t i = 0; i < mPieces.size(); ++i)
    {
        sPiece& piece = *mPieces[i];
        piece.age += dt;
        if (piece.age >= piece.lifetime)
            dismiss(piece);
        // A piece on its way out, or one the world already destroyed, needs no record any more.
        if (piece.age < piece.lifetime && piece.actor.get() != nullptr)
            mPieces[kept++] = std::move(mPieces[i]);
    }
    mPieces.resize(kept);
}

void cDebrisSpawner::removeAll()
{
    for (const auto& piece : mPieces)
        dismiss(*piece);
    mPieces.clear();
}
