#pragma once

#include <map>
#include <string>
#include <vector>

namespace Horde3D
{

class Resource;

typedef void (*ResTypeInitializationFunc)();
typedef void (*ResTypeReleaseFunc)();
// Constructs an unloaded resource of the type with the given name and flags.
typedef Resource* (*ResTypeFactoryFunc)(const std::string& name, int flags);

struct ResourceTypeEntry
{
    std::string typeString;
    ResTypeInitializationFunc initializationFunc = nullptr;
    ResTypeReleaseFunc releaseFunc = nullptr;
    ResTypeFactoryFunc factoryFunc = nullptr;
};

// Owns every renderer resource and maps handles (slot index + 1) to them. Freed slots are reused
// lowest first. Resources are deleted only by releaseUnusedResources; deletion never moves the
// others, so handles and pointers of living resources stay valid. Main thread only.
class ResourceRegistry
{
public:
    ResourceRegistry();
    // Deletes the resources still held (the engine itself never destroys its registry).
    ~ResourceRegistry();
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;

    // Stores (or replaces) the entry of a type id and runs its initialisation function at once.
    void registerType(int type, const std::string& typeString, ResTypeInitializationFunc inf, ResTypeReleaseFunc rf,
                      ResTypeFactoryFunc ff);

    // The entry of a type id, or null when the type is not registered.
    ResourceTypeEntry* findTypeEntry(int type);

    // The resource behind a handle, or null for 0, out-of-range and freed handles.
    Resource* resolveResHandle(int handle) const;
    // The first resource in slot order of the type (0 matches nothing) named name, ignoring case.
    Resource* findResource(int type, const std::string& name) const;
    // The first resource of the type (0 = any) after the slot of handle start (0 = from the first).
    Resource* getNextResource(int type, int start) const;

    // Finds the named resource of the type or creates it through the type's factory; a user call
    // adds a user reference. An empty name always creates a new, never-loaded-by-query resource.
    // 0 for an unknown type or a factory that yields nothing.
    int declareResource(int type, const std::string& name, int flags, bool userCall);
    // Inserts a resource the caller made, unless its (non-empty) name is taken by a resource of
    // any type: then 0, and the resource stays the caller's to delete.
    int addNonExistingResource(Resource& resource, bool userCall);
    void addUserRef(Resource& resource);
    // Drops one user reference (user calls only, never below 0); returns the remaining count.
    int removeUserRef(Resource& resource, bool userCall);
    // A clone with one user reference; an empty name gives "<source name>|<handle>". 0 when the
    // name is taken (reported) or the type cannot be cloned.
    int cloneResource(Resource& source, const std::string& name);
    // The handle of the index-th resource (slot order) that is neither loaded nor marked not
    // loadable, or 0.
    int queryUnloadedResource(int index) const;
    // Deletes every unreferenced resource of the type (0 = all), again and again until a pass
    // deletes nothing, since releasing one resource can leave others unreferenced.
    void releaseUnusedResources(int type);

    const std::vector<Resource*>& getResources() const { return _resources; }

private:
    int insertResource(Resource* resource);
    bool nameTaken(const std::string& name) const;

    std::vector<Resource*> _resources;
    std::map<int, ResourceTypeEntry> _registry;
};

} // namespace Horde3D
