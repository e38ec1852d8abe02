/*
 * Publishes the instance through cSingleton; the destructor clears that pointer only while it
 * still names this object.
 */
#include "engine/core/cMemory.h"
#include "engine/core/cSingleton.h"

namespace Tesk
{

cMemory::cMemory()
{
    cSingleton<cMemory>::mSingleton = this;
}

cMemory::~cMemory()
{
    if (cSingleton<cMemory>::mSingleton == this)
        cSingleton<cMemory>::mSingleton = nullptr;
}

void cMemory::checkpoint(const char* /*stateName*/) {}

} // namespace Tesk
