// Physics descriptions, ".phy" mesh data and vehicle definitions from untrusted bytes. The input is
// a text part and a mesh-data part split at the first NUL; the first byte picks the reader.
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsFiles.h"
#include "engine/physics/PhysicsMeshData.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/cPhysicsMeshManager.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Global because serveMesh is called through a plain function pointer; refilled for each input
// before the reader is installed.
std::vector<uint8_t> gMeshBytes;

// Every file name the readers ask for gets the mesh-data part.
bool serveMesh(const char*, std::vector<uint8_t>& bytes, void*)
{
    bytes = gMeshBytes;
    return true;
}

// Built on first use and kept for all later inputs. The body and the vehicle made in it below are
// locals that end with their branch, before the next input arrives.
Tesk::PhysicsWorld& world()
{
    static Tesk::cSmartPtr<Tesk::PhysicsWorld> w = [] {
        Tesk::cSmartPtr<Tesk::PhysicsWorld> made(new Tesk::PhysicsWorld());
        made->init(Tesk::float3{0, -10, 0}, 4, false, false);
        made->addGroundPlane();
        return made;
    }();
    return *w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A first byte of 7 gives 7 % 3 = 1, the description reader.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    // After the mode byte, "AB", NUL, "CD" gives a text of 2 bytes and the mesh data "CD"; without
    // a NUL everything is text and the mesh data is empty.
    const size_t textSize = split ? size_t(split - data) : size;
    gMeshBytes.assign(split ? split + 1 : data + size, data + size);
    Tesk::setPhysicsFileReader(&serveMesh, nullptr);

    if (mode == 0)
    {
        // This mode parses all remaining bytes, NULs included, and ignores the split; what parses
        // is also encoded again.
        Tesk::sMeshData mesh;
        if (Tesk::parseMeshData(data, size, mesh))
            (void)Tesk::encodeMeshData(mesh);
    }
    else if (mode == 1)
    {
        Tesk::sMeshData mesh;
        const bool haveMesh = Tesk::parseMeshData(gMeshBytes.data(), gMeshBytes.size(), mesh);
        bool walkable = false;
        float friction = 0.5f, restitution = 0.1f;
        std::unique_ptr<Tesk::BulletShape> shape(Tesk::cPhysicsMeshManager::loadPhysicsMesh(
            data, textSize, haveMesh ? &mesh : nullptr, 1.0f, walkable, friction, restitution));
        if (shape && shape->getCollisionShape())
        {
            // The inner scope destroys the body before the shape it was made from.
            std::unique_ptr<Tesk::BulletRigidBody> body(
                world().createRigidBody(shape.get(), btTransform::getIdentity()));
            world().step(1, 1.0f / 60.0f);
        }
    }
    else
    {
        Tesk::BulletVehicle vehicle(&world());
        vehicle.loadFromMemory(data, textSize, btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)));
        vehicle.setThrottle(1);
        // The vehicle is driven whatever loading made of the definition, so update also meets
        // half-built ones.
        for (int i = 0; i < 3; ++i)
        {
            world().step(1, 1.0f / 60.0f);
            vehicle.update(1.0f / 60.0f);
        }
    }
    Tesk::setPhysicsFileReader(nullptr, nullptr);
    return 0;
}
