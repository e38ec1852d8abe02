#pragma once

#include "engine/core/cProperty.h"
#include "engine/core/cSmartPtr.h"

#include <string>
#include <vector>

namespace Tesk
{

struct sClassInfo;

// Root of the reflective classes: objects created by class name and configured by property name.
// A registered class overrides getClass to return the record its registration stored; cObject itself
// is not registered and has none.
class cObject : public cSmartPtrBase
{
public:
    virtual sClassInfo* getClass() const { return nullptr; }

    // The first property of the object's class (inherited ones first) with that name, or null.
    cProperty* findProperty(const char* name) const;
};

// One registered class. Created by registerClass and never freed, like its properties.
struct sClassInfo
{
    using tFactory = cObject* (*)();

    std::string name;           // e.g. "cActorMesh"
    std::string baseName;       // as given at registration, e.g. "cActor"
    sClassInfo* base = nullptr; // the base's record; null while no class of that name is registered
    tFactory factory = nullptr; // the class's newInstance
    // The base's properties (as they were when this class registered) first, then the class's own.
    std::vector<cProperty*> properties;

    // A new object of the class, reference count 0; null without a factory.
    cObject* createInstance() const { return factory ? factory() : nullptr; }
};

// Registers a class. The base's current properties are copied to the front of the new record's list;
// records registered before their base get the base linked now, without its properties. A name
// registered before is logged ("multiple definition of class:%s") and shadowed by the first record.
// The caller stores the record where its getClass finds it, then appends its own properties.
// Main thread, at start-up.
sClassInfo* registerClass(const char* name, const char* baseName, sClassInfo::tFactory factory);
// The first record of that name, or null.
sClassInfo* findClass(const char* name);
// A new object of the first class of that name (reference count 0), or null.
cObject* createObject(const char* className);

} // namespace Tesk
