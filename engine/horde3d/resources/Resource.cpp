/*
 * Gives resource types their shared behaviour: the loaded state, error logging, the return to
 * defaults and the fallback answers of the element interface. A subclass's load calls the base
 * load first, which decides whether there is anything to parse; a parse error then goes through
 * raiseError, whose virtual calls reach the subclass's own release and initDefault. The element
 * methods here are the end of the chain for ids that a subclass does not handle.
 */
#include "engine/horde3d/resources/Resource.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"

#include <cstring>
#include <limits>

namespace Horde3D
{

Resource::Resource(int type, const std::string& name, int flags)
    : _type(type), _name(name), _flags(flags), _noQuery((flags & H3DResFlags::NoQuery) != 0)
{}

Resource::~Resource() = default;

Resource* Resource::clone()
{
    Modules::messageLog().writeError("Resource cloning not implemented for type %i", _type);
    return nullptr;
}

void Resource::initDefault() {}

void Resource::release() {}

bool Resource::load(const char* data, int size)
{
    if (_loaded)
        return false;
    if (data != nullptr && size > 0)
    {
        // Set before the subclass has parsed anything, and raiseError does not clear it. A file
        // that fails to parse therefore counts as loaded, with default content, and
        // queryUnloadedResource passes over it until unload is called.
        _loaded = true;
        return true;
    }
    Modules::messageLog().writeWarning("Resource '%s' of type %i: No data loaded (file not found?)", _name.c_str(),
                                       _type);
    // Not offered again: a missing file would otherwise be looked up every frame.
    _noQuery = true;
    return false;
}

void Resource::logError(const std::string& message, int line) const
{
    const ResourceTypeEntry* entry = Modules::resources().findTypeEntry(_type);
    const char* typeName = entry != nullptr ? entry->typeString.c_str() : "Unregistered";
    if (line < 0)
        Modules::messageLog().writeError("%s resource '%s': %s", typeName, _name.c_str(), message.c_str());
    else
        Modules::messageLog().writeError("%s resource '%s': %s (line %i)", typeName, _name.c_str(), message.c_str(),
                                         line);
}

bool Resource::raiseError(const std::string& message, int line)
{
    release();
    initDefault();
    logError(message, line);
    return false;
}

void Resource::unload()
{
    // The handle, the name and both reference counts are left alone, so holders keep a valid but
    // empty resource.
    release();
    initDefault();
    _loaded = false;
}

int Resource::findElem(int elem, int param, const char* value)
{
    // A null value is searched for as the empty string. The comparison is case-sensitive, unlike
    // that of resource names, and an element id nobody knows gives a count of 0 and so -1.
    if (value == nullptr)
        value = "";
    int count = getElemCount(elem);
    for (int i = 0; i < count; ++i)
    {
        const char* text = getElemParamStr(elem, i, param);
        if (text != nullptr && std::strcmp(text, value) == 0)
            return i;
    }
    return -1;
}

int Resource::getElemCount(int /*elem*/)
{
    reportApiError("Invalid elem in h3dGetResElemCount");
    return 0;
}

int Resource::getElemParamI(int /*elem*/, int /*elemIdx*/, int /*param*/)
{
    reportApiError("Invalid elem or param in h3dGetResParamI");
    return std::numeric_limits<int>::min();
}

void Resource::setElemParamI(int /*elem*/, int /*elemIdx*/, int /*param*/, int /*value*/)
{
    reportApiError("Invalid elem or param in h3dSetResParamI");
}

float Resource::getElemParamF(int /*elem*/, int /*elemIdx*/, int /*param*/, int /*compIdx*/)
{
    reportApiError("Invalid elem, param or component in h3dGetResParamF");
    // NaN compares unequal even to itself, so a caller has to test for it with isnan and not with
    // ==.
    return std::numeric_limits<float>::quiet_NaN();
}

void Resource::setElemParamF(int /*elem*/, int /*elemIdx*/, int /*param*/, int /*compIdx*/, float /*value*/)
{
    reportApiError("Invalid elem, param or component in h3dSetResParamF");
}

const char* Resource::getElemParamStr(int /*elem*/, int /*elemIdx*/, int /*param*/)
{
    reportApiError("Invalid elem or param in h3dGetResParamStr");
    return "";
}

void Resource::setElemParamStr(int /*elem*/, int /*elemIdx*/, int /*param*/, const char* /*value*/)
{
    reportApiError("Invalid elem or param in h3dSetResParamStr");
}

void* Resource::mapStream(int /*elem*/, int /*elemIdx*/, int /*stream*/, bool /*read*/, bool /*write*/)
{
    reportApiError("Invalid operation in h3dMapResStream");
    return nullptr;
}

void Resource::unmapStream()
{
    reportApiError("Invalid operation by h3dUnmapResStream");
}

} // namespace Horde3D
