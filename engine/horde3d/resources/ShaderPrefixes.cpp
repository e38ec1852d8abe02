/*
 * Provides one shared set of prefixes, created on first use and never deleted.
 */
#include "engine/horde3d/resources/ShaderPrefixes.h"

namespace Horde3D
{

ShaderPrefixes& ShaderPrefixes::get()
{
    static ShaderPrefixes* prefixes = new ShaderPrefixes();
    return *prefixes;
}

} // namespace Horde3D
