#pragma once

#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"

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

#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/scene/SceneNode.h"

namespace Horde3D
{

// The node behind a call's handle, or null after reporting "Invalid node handle in <call>".
// With type != 0 a node of another type counts as invalid too.
inline SceneNode* resolveNode(int handle, const char* callName, int type = 0)
{
    SceneNode* node = Modules::sceneGraph().resolveNodeHandle(handle);
    if (node == nullptr || (type != 0 && node->getType() != type))
    {
        reportApiError("Invalid node handle in ", callName);
        return nullptr;
    }
    return node;
}

// Creating calls of root-level nodes accept only the root handle as parent.
inline bool checkRootParent(int parent, const char* callName)
{
    if (parent != 1)
    {
        reportApiError("Invalid handle, only RootHandle is allowed", callName);
        return false;
    }
    return true;
}

} // namespace Horde3D
