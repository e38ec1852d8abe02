#pragma once

#include "engine/core/cSingleton.h"
#include "engine/physics/BulletShape.h"

#include <memory>
#include <string>
#include <vector>

namespace Tesk
{

struct sMeshData;

// One cached physics description at one scale. The shape is shared by every body made from it.
struct sPhysicsMesh
{
    std::string name;
    std::unique_ptr<BulletShape> shape;
    float scale = 1;
    bool walkable = false;
    float friction = 0.5f;
    float restitution = 0.1f;
};

// Engine service: reads physics descriptions (XML "Body"/"Shape" with a ".phy" mesh data file of the
// same base name) into shapes and caches them by name (ignoring case) and exact scale. Entries live
// until releaseAll, which the game world calls when it is destroyed: no body made from a cached shape
// may outlive that. Main thread only.
class cPhysicsMeshManager : public cSingleton<cPhysicsMeshManager>
{
public:
    cPhysicsMeshManager();
    ~cPhysicsMeshManager();
    cPhysicsMeshManager(const cPhysicsMeshManager&) = delete;
    cPhysicsMeshManager& operator=(const cPhysicsMeshManager&) = delete;

    // The cached entry, loading it on first request; null when the description is missing or yields no
    // shape (nothing is cached then, so the next request tries again).
    sPhysicsMesh* getPhysicsMesh(const char* fileName, float scale);

    // Reads a description into a new shape owned by the caller, or null. The outs keep the caller's
    // values for attributes the description lacks.
    static BulletShape* loadPhysicsMesh(const char* fileName, float scale, bool& walkable, float& friction,
                                        float& restitution);
    // The same from description bytes and the mesh data already read (null when there is none).
    static BulletShape* loadPhysicsMesh(const uint8_t* xml, size_t size, const sMeshData* mesh, float scale,
                                        bool& walkable, float& friction, float& restitution, const char* fileName = "");

    // Reads a ".phy" file; false when it is missing, empty or malformed (out untouched then).
    static bool readMeshData(const char* fileName, sMeshData& out);

    void releaseAll();
    size_t getEntryCount() const { return mEntries.size(); }

private:
    std::vector<std::unique_ptr<sPhysicsMesh>> mEntries;
};

} // namespace Tesk
