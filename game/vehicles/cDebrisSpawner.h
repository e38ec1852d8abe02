#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class BulletRigidBody;
class cActorMesh;
class cGameWorld;
class cRenderResourceModel;
} // namespace Tesk

// Throws short-lived pieces (a car's wheels and blocks, fragments, bridge blocks) into a game
// world. Each piece is a mesh actor of the world built from a template; the spawner keeps only a
// weak reference and takes the piece out of the world when its time is up. Owned by the actor
// that throws the pieces and updated from its update. Main thread only.
class cDebrisSpawner
{
public:
    // Collision of the pieces: debris meets default bodies and static level geometry; plain
    // pieces also hit cars, tumbling and coloured ones pass through them.
    static constexpr int kGroup = 8;
    static constexpr int kPlainMask = 19;
    static constexpr int kTumblingMask = 17;

    struct sTemplate
    {
        std::string modelFile;
        std::string physicsFile;
        int32_t type = 0;
        float scale = 1.0f;
        // Loaded with the template and kept, so that a piece reads no file.
        std::unique_ptr<Tesk::cRenderResourceModel> model;
        sTemplate();
        ~sTemplate();
    };

    struct sPiece
    {
        float lifetime = 0;
        float age = 0;
        Tesk::cWeakPtr<Tesk::cActorMesh> actor;
    };

    explicit cDebrisSpawner(Tesk::cGameWorld* world);
    // Takes every live piece out of the world.
    ~cDebrisSpawner();
    cDebrisSpawner(const cDebrisSpawner&) = delete;
    cDebrisSpawner& operator=(const cDebrisSpawner&) = delete;

    // Appends a template, loads its model and puts its physics description into the cache at the
    // template's scale (the pieces' cache key), so that the first piece reads nothing.
    void addTemplate(int32_t type, const char* modelFile, const char* physicsFile, float scale);

    // A type no template has throws nothing. Plain pieces may fall asleep once they rest.
    void spawn(int32_t type, const Tesk::float3& position, const Tesk::float3& velocity, float lifetime);
    // A piece that never sleeps.
    void spawnTumbling(int32_t type, const Tesk::float3& position, const Tesk::float3& velocity,
                       const Tesk::float3& angularVelocity, float lifetime);
    // A tumbling piece whose meshes take the colour (red, green, blue) through materials of their own.
    void spawnColored(int32_t type, const Tesk::float3& position, const Tesk::float3& velocity,
                      const Tesk::float3& angularVelocity, const Tesk::float3& color, float lifetime);

    // Ages the pieces and asks the world to remove the expired ones; their records go then, so
    // the list holds only the pieces still flying.
    void update(float dt);
    // Takes every live piece out of the world and forgets all pieces.
    void removeAll();

    const std::vector<std::unique_ptr<sTemplate>>& getTemplates() const { return mTemplates; }
    const std::vector<std::unique_ptr<sPiece>>& getPieces() const { return mPieces; }
    Tesk::cGameWorld* getWorld() const { return mWorld; }

private:
    Tesk::cActorMesh* spawnPiece(int32_t type, const Tesk::float3& position, float lifetime);
    // A piece with its collision mask and velocity; its body, or null.
    Tesk::BulletRigidBody* spawnMoving(int32_t type, const Tesk::float3& position, const Tesk::float3& velocity,
                                       float lifetime, int mask);
    // Asks the world to remove a piece that is still in it.
    void dismiss(const sPiece& piece) const;

    std::vector<std::unique_ptr<sPiece>> mPieces;
    std::vector<std::unique_ptr<sTemplate>> mTemplates;
    Tesk::cGameWorld* mWorld;
};
