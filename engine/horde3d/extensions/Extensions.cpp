/*
 * Keeps the engine's extensions, starting each one as it is added and finding them by a walk over
 * their names.
 */
#include "engine/horde3d/extensions/Extensions.h"

namespace Horde3D
{

bool ExtensionRegistry::install(IExtension* extension)
{
    if (extension == nullptr)
        return false;
    // Stored before init runs, so an extension can already be found during its own init.
    _extensions.emplace_back(extension);
    return extension->init();
}

IExtension* ExtensionRegistry::findExtension(const std::string& name) const
{
    for (const std::unique_ptr<IExtension>& ext : _extensions)
        if (name == ext->getName())
            return ext.get();
    return nullptr;
}

} // namespace Horde3D
