#pragma once

#include "engine/horde3d/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/Resource.h"
#include "engine/horde3d/ResourceRegistry.h"

namespace Horde3D
{

// The resource behind a call's handle, or null after reporting
// "Invalid resource handle in <call>". With type != 0 a resource of another type counts as
// invalid too.
inline Resource* resolveResource(int handle, const char* callName, int type = 0)
{
    Resource* res = Modules::resources().resolveResHandle(handle);
    if (res == nullptr || (type != 0 && res->getType() != type))
    {
        reportApiError("Invalid resource handle in ", callName);
        return nullptr;
    }
    return res;
}

} // namespace Horde3D
