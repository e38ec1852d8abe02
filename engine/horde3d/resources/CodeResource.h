#pragma once

#include "engine/horde3d/resources/Resource.h"

#include <string>
#include <vector>

namespace Horde3D
{

// A piece of GLSL source: a file of the shader folder (declared by the first #include naming it)
// or a code section owned by a shader. Keeps the code without its #include lines, the flags it
// mentions and its includes (each an engine reference). Include cycles are refused when they
// close. Main thread only.
class CodeResource : public Resource
{
public:
    static const int Type = 5;
    static Resource* factoryFunc(const std::string& name, int flags) { return new CodeResource(name, flags); }

    CodeResource(const std::string& name, int flags);
    ~CodeResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;

    // Whether this code is the given one or includes it (directly or not).
    bool dependsOn(const CodeResource& code) const;
    // False when this code or an include is not loaded yet; otherwise ORs every flag mask into
    // flagMask (when given) and answers true.
    bool checkLinkable(uint32_t* flagMask) const;
    // The code with every include's assembled text inserted where its #include stood.
    std::string assembleText() const;

    uint32_t getFlagMask() const { return _flagMask; }
    const std::string& getCode() const { return _code; }

private:
    struct Include
    {
        SmartResPtr<CodeResource> code;
        size_t position;
    };

    bool dependsOn(const CodeResource& code, int depth) const;
    bool checkLinkable(uint32_t* flagMask, int depth) const;
    std::string assembleText(int depth) const;

    uint32_t _flagMask = 0;
    std::string _code;
    std::vector<Include> _includes;
};

} // namespace Horde3D
