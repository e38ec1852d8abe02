#include "engine/core/cObject.h"
#include "engine/core/cLogger.h"

#include <cstring>

namespace Tesk
{

namespace
{

// Records and properties are never freed; keeping the array itself alive as well leaves them
// reachable until the very end, so leak checkers at exit do not report them.
std::vector<sClassInfo*>& registry()
{
    static auto* classes = new std::vector<sClassInfo*>();
    return *classes;
}

} // namespace

cProperty* cObject::findProperty(const char* name) const
{
    const sClassInfo* info = getClass();
    if (!info || !name)
        return nullptr;
    for (cProperty* property : info->properties)
        if (std::strcmp(property->getName().c_str(), name) == 0)
            return property;
    return nullptr;
}

sClassInfo* registerClass(const char* name, const char* baseName, sClassInfo::tFactory factory)
{
    if (!name)
        name = "";
    if (!baseName)
        baseName = "";
    if (findClass(name))
        logMessage(kLogError, "multiple definition of class:%s", name);

    auto* info = new sClassInfo();
    info->name = name;
    info->baseName = baseName;
    info->factory = factory;
    if (sClassInfo* base = findClass(baseName))
        info->properties = base->properties;
    registry().push_back(info);

    for (sClassInfo* record : registry())
    {
        if (record->base)
            continue;
        sClassInfo* base = findClass(record->baseName.c_str());
        if (base != record) // a class named as its own base would loop every walk up the chain
            record->base = base;
    }
    return info;
}

sClassInfo* findClass(const char* name)
{
    if (!name)
        return nullptr;
    const size_t length = std::strlen(name);
    for (sClassInfo* info : registry())
        if (info->name.size() == length && std::memcmp(info->name.data(), name, length) == 0)
            return info;
    return nullptr;
}

cObject* createObject(const char* className)
{
    if (!className)
        return nullptr;
    for (sClassInfo* info : registry())
        if (std::strcmp(info->name.c_str(), className) == 0)
            return info->createInstance();
    return nullptr;
}

} // namespace Tesk
