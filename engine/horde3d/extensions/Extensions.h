#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Horde3D
{

// An engine extension: adds resource types, node render functions and vertex layouts at
// start-up. Installed extensions live until the process ends.
class IExtension
{
public:
    virtual ~IExtension() = default;
    virtual const char* getName() = 0;
    virtual bool init() = 0;
    virtual void release() = 0;
    // Recreates the extension's GPU objects.
    virtual void restoreDeviceObjects() = 0;
};

// The installed extensions in installation order; owns them. Main thread only.
class ExtensionRegistry
{
public:
    // Appends the extension (it stays installed when its init fails) and answers init's result.
    bool install(IExtension* extension);
    // The first extension whose name equals name exactly (case-sensitive), or null.
    IExtension* findExtension(const std::string& name) const;
    size_t count() const { return _extensions.size(); }

private:
    std::vector<std::unique_ptr<IExtension>> _extensions;
};

} // namespace Horde3D
