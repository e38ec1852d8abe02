/*
 * Gives the physics tests their common ground: files served from memory, a ready world, boxes,
 * plain positions and a look into the broadphase. A test usually makes a world and shapes first
 * and bodies last, so that reverse destruction removes the bodies before what they use.
 */
#pragma once

#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/PhysicsFiles.h"
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

// Readable vectors in failure messages.
inline void PrintTo(const btVector3& v, std::ostream* os)
{
    *os << "(" << v.x() << ", " << v.y() << ", " << v.z() << ")";
}

namespace physics_test
{

// Serves physics files from memory while it exists.
class MemoryFiles
{
public:
    // The reader is handed this object's address, which is why copying is deleted. The destructor
    // withdraws it, so no read can reach a dead object.
    MemoryFiles() { Tesk::setPhysicsFileReader(&MemoryFiles::read, this); }
    ~MemoryFiles() { Tesk::setPhysicsFileReader(nullptr, nullptr); }
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void add(const std::string& name, const std::string& text) { mFiles[name].assign(text.begin(), text.end()); }
    void add(const std::string& name, std::vector<uint8_t> bytes) { mFiles[name] = std::move(bytes); }
    std::vector<std::string> requested;

private:
    // Names match exactly, case included. Each request is recorded before the lookup, so failed
    // ones show up too, and a miss leaves bytes untouched.
    static bool read(const char* name, std::vector<uint8_t>& bytes, void* user)
    {
        auto* self = static_cast<MemoryFiles*>(user);
        self->requested.push_back(name);
        auto it = self->mFiles.find(name);
        if (it == self->mFiles.end())
            return false;
        bytes = it->second;
        return true;
    }
    std::map<std::string, std::vector<uint8_t>> mFiles;
};

// A world with gravity (0, -10, 0) and the engine's usual 10 iterations.
inline Tesk::cSmartPtr<Tesk::PhysicsWorld> makeWorld(bool softBodies = false)
{
    Tesk::cSmartPtr<Tesk::PhysicsWorld> world(new Tesk::PhysicsWorld());
    world->init(Tesk::float3{0, -10, 0}, 10, false, softBodies);
    return world;
}

inline std::unique_ptr<Tesk::BulletShapeBox> makeBox(btVector3 size, float mass)
{
    auto box = std::make_unique<Tesk::BulletShapeBox>();
    // These are full edge lengths: {2, 4, 6} gives half extents of 1, 2 and 3.
    const float params[3] = {size.x(), size.y(), size.z()};
    box->create(btTransform::getIdentity(), params, mass);
    return box;
}

inline btTransform at(float x, float y, float z)
{
    return btTransform(btQuaternion::getIdentity(), btVector3(x, y, z));
}

// Whether the broadphase holds a pair of the two bodies.
inline bool hasPair(Tesk::PhysicsWorld& world, const Tesk::BulletRigidBody& a, const Tesk::BulletRigidBody& b)
{
    // Both bodies must be in the world to have a handle. A pair means overlapping bounds that
    // passed the filter, not necessarily contact.
    btOverlappingPairCache* cache = world.getDynamicsWorld()->getBroadphase()->getOverlappingPairCache();
    return cache->findPair(a.getBody()->getBroadphaseHandle(), b.getBody()->getBroadphaseHandle()) != nullptr;
}

} // namespace physics_test
