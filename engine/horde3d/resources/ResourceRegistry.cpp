/*
 * Keeps the resources in a vector of slots and hands out slot index + 1 as the handle, so that 0
 * can mean none. Resources enter through declareResource, addNonExistingResource or cloneResource,
 * which settle the name and the user count before insertResource assigns the slot. They leave
 * through releaseUnusedResources, which empties the slot but never shrinks the vector. Lookups
 * walk the slots in order and have to skip the empty ones.
 */
#include "engine/horde3d/resources/ResourceRegistry.h"

#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"

#include <strings.h>

namespace Horde3D
{

namespace
{
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

ResourceRegistry::ResourceRegistry()
{
    _resources.reserve(100);
}

ResourceRegistry::~ResourceRegistry()
{
    // Two passes, because resources hold references on each other. Releasing them all first drops
    // those references while their targets still exist; a delete in the same pass could leave a
    // later release counting down on freed memory.
    for (Resource* res : _resources)
    {
        if (res != nullptr)
            res->release();
    }
    for (Resource*& res : _resources)
    {
        delete res;
        res = nullptr;
    }
}

void ResourceRegistry::registerType(int type, const std::string& typeString, ResTypeInitializationFunc inf,
                                    ResTypeReleaseFunc rf, ResTypeFactoryFunc ff)
{
    ResourceTypeEntry& entry = _registry[type];
    entry.typeString = typeString;
    entry.initializationFunc = inf;
    entry.releaseFunc = rf;
    entry.factoryFunc = ff;
    if (inf != nullptr)
        inf();
}

ResourceTypeEntry* ResourceRegistry::findTypeEntry(int type)
{
    auto it = _registry.find(type);
    return it != _registry.end() ? &it->second : nullptr;
}

Resource* ResourceRegistry::resolveResHandle(int handle) const
{
    if (handle <= 0 || size_t(handle) > _resources.size())
        return nullptr;
    return _resources[size_t(handle) - 1];
}

Resource* ResourceRegistry::findResource(int type, const std::string& name) const
{
    for (Resource* res : _resources)
    {
        if (res != nullptr && res->getType() == type && sameName(res->getName(), name))
            return res;
    }
    return nullptr;
}

Resource* ResourceRegistry::getNextResource(int type, int start) const
{
    // A handle is one more than its slot index, so used as an index it already names the following
    // slot: start 3 is slot 2, and the search begins at slot 3. Passing each result's handle back
    // in walks the whole list.
    for (size_t i = start > 0 ? size_t(start) : 0; i < _resources.size(); ++i)
    {
        Resource* res = _resources[i];
        if (res != nullptr && (type == 0 || res->getType() == type))
            return res;
    }
    return nullptr;
}

bool ResourceRegistry::nameTaken(const std::string& name) const
{
    for (Resource* res : _resources)
    {
        if (res != nullptr && sameName(res->getName(), name))
            return true;
    }
    return false;
}

int ResourceRegistry::insertResource(Resource* resource)
{
    // Filling the first gap means that a freed handle is given out again, so a handle kept past
    // its resource's deletion may later resolve to a different one.
    for (size_t i = 0; i < _resources.size(); ++i)
    {
        if (_resources[i] == nullptr)
        {
            _resources[i] = resource;
            resource->_handle = int(i) + 1;
            return resource->_handle;
        }
    }
    _resources.push_back(resource);
    resource->_handle = int(_resources.size());
    return resource->_handle;
}

int ResourceRegistry::declareResource(int type, const std::string& name, int flags, bool userCall)
{
    if (!name.empty())
    {
        // An existing resource is returned as it is; the flags passed in are ignored.
        if (Resource* res = findResource(type, name))
        {
            if (userCall)
                ++res->_userRefCount;
            return res->_handle;
        }
    }

    auto entry = _registry.find(type);
    if (entry == _registry.end() || entry->second.factoryFunc == nullptr)
        return 0;
    Resource* res = entry->second.factoryFunc(name, flags);
    if (res == nullptr)
        return 0;
    if (userCall)
        res->_userRefCount = 1;
    // With no name there is no file to look for, so queryUnloadedResource must pass over it.
    if (name.empty())
        res->_noQuery = true;
    return insertResource(res);
}

int ResourceRegistry::addNonExistingResource(Resource& resource, bool userCall)
{
    // Names are checked across all types here, while declareResource compares within one type
    // only.
    if (!resource.getName().empty() && nameTaken(resource.getName()))
        return 0;
    if (userCall)
        ++resource._userRefCount;
    return insertResource(&resource);
}

void ResourceRegistry::addUserRef(Resource& resource)
{
    ++resource._userRefCount;
}

int ResourceRegistry::removeUserRef(Resource& resource, bool userCall)
{
    if (userCall && resource._userRefCount > 0)
        --resource._userRefCount;
    return int(resource._userRefCount);
}

int ResourceRegistry::cloneResource(Resource& source, const std::string& name)
{
    if (!name.empty() && nameTaken(name))
    {
        Modules::messageLog().writeError("Name '%s' used for h3dCloneResource already exists", name.c_str());
        return 0;
    }
    Resource* copy = source.clone();
    if (copy == nullptr)
        return 0;
    // The final name contains the handle, which is known only after insertion, so a placeholder
    // stands in until then. A clone of "wood" that lands in slot 11 becomes "wood|12".
    copy->_name = name.empty() ? "|tmp|" : name;
    copy->_refCount = 0;
    copy->_userRefCount = 1;
    int handle = insertResource(copy);
    if (name.empty())
        copy->_name = source.getName() + "|" + std::to_string(handle);
    return handle;
}

int ResourceRegistry::queryUnloadedResource(int index) const
{
    int found = 0;
    for (Resource* res : _resources)
    {
        if (res != nullptr && !res->_loaded && !res->_noQuery)
        {
            if (found == index)
                return res->_handle;
            ++found;
        }
    }
    return 0;
}

void ResourceRegistry::releaseUnusedResources(int type)
{
    bool removedAny = true;
    // A resource released in a late slot may free one in an earlier slot that the walk has already
    // passed. Another pass picks that one up, and the loop ends with the first pass that finds
    // nothing.
    while (removedAny)
    {
        std::vector<size_t> unused;
        for (size_t i = 0; i < _resources.size(); ++i)
        {
            Resource* res = _resources[i];
            if (res == nullptr || res->_refCount != 0 || res->_userRefCount != 0)
                continue;
            if (type != 0 && res->_type != type)
                continue;
            unused.push_back(i);
            // Released during the walk: a material dropping its texture lets a texture in a later
            // slot go in this same pass.
            res->release();
        }
        // Deleted only after the walk, so that each release above still finds the resources it
        // refers to alive.
        for (size_t i : unused)
        {
            Modules::messageLog().writeInfo("Removed resource '%s'", _resources[i]->getName().c_str());
            delete _resources[i];
            _resources[i] = nullptr;
        }
        removedAny = !unused.empty();
    }
}

} // namespace Horde3D
