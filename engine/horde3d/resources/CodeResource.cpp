/*
 * Splits shader text into code and a list of included resources with their insertion positions,
 * and joins them again on demand. An include may load later than the code naming it, so load
 * merely links the resources; checkLinkable tells when the whole tree is there, and assembleText
 * then builds the text. These walks and dependsOn recurse through the same include list and share
 * one depth limit.
 */
#include "engine/horde3d/resources/CodeResource.h"

#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/formats/ShaderText.h"

namespace Horde3D
{

namespace
{
// Includes nest at most this deep; the recursive walks also stop here, so a cycle that slipped
// past the load check (there is none known) cannot recurse without end.
const int kMaxIncludeDepth = 32;
} // namespace

CodeResource::CodeResource(const std::string& name, int flags) : Resource(Type, name, flags)
{
    initDefault();
}

CodeResource::~CodeResource()
{
    release();
}

Resource* CodeResource::clone()
{
    auto* copy = new CodeResource(_name, _flags);
    copy->_loaded = _loaded;
    copy->_flagMask = _flagMask;
    copy->_code = _code;
    copy->_includes = _includes;
    return copy;
}

void CodeResource::initDefault()
{
    _flagMask = 0;
    _code.clear();
}

void CodeResource::release()
{
    _includes.clear();
}

bool CodeResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    CodeText text;
    std::string error;
    bool ok = readCodeText(data, size_t(size), Modules::device().getCaps().invariantWorkaround, text, error);
    if (ok)
    {
        _flagMask = text.flagMask;
        _code = std::move(text.code);
        ResourceRegistry& registry = Modules::resources();
        for (const CodeText::Include& inc : text.includes)
        {
            auto* code = static_cast<CodeResource*>(
                registry.resolveResHandle(registry.declareResource(Type, inc.name, 0, false)));
            if (code == nullptr)
                continue;
            // Tested before the include is stored, so a loop is refused before it closes. If A
            // includes B and B then loads naming A, A already depends on B and B's load fails.
            // Code that includes itself is caught as well.
            if (code->dependsOn(*this))
            {
                error = "Cyclic #include of '" + inc.name + "'";
                ok = false;
                break;
            }
            _includes.push_back({code, inc.position});
        }
    }
    if (!ok)
    {
        raiseError(error);
    }
    // Shaders using this code compile again, now or once their other code is there.
    ShaderResource::codeChanged(*this);
    return ok;
}

bool CodeResource::dependsOn(const CodeResource& code) const
{
    return dependsOn(code, 0);
}

bool CodeResource::dependsOn(const CodeResource& code, int depth) const
{
    if (this == &code)
        return true;
    // Too deep counts as dependent, so that load refuses the include rather than relying on an
    // unfinished walk.
    if (depth >= kMaxIncludeDepth)
        return true;
    for (const Include& inc : _includes)
        if (inc.code->dependsOn(code, depth + 1))
            return true;
    return false;
}

bool CodeResource::checkLinkable(uint32_t* flagMask) const
{
    return checkLinkable(flagMask, 0);
}

bool CodeResource::checkLinkable(uint32_t* flagMask, int depth) const
{
    if (!_loaded || depth >= kMaxIncludeDepth)
        return false;
    // Bits are ORed in during the walk, so the caller must initialise the mask, and a false result
    // can leave some bits added.
    if (flagMask != nullptr)
        *flagMask |= _flagMask;
    for (const Include& inc : _includes)
        if (!inc.code->checkLinkable(flagMask, depth + 1))
            return false;
    return true;
}

std::string CodeResource::assembleText() const
{
    return assembleText(0);
}

std::string CodeResource::assembleText(int depth) const
{
    if (!_loaded || depth >= kMaxIncludeDepth)
        return std::string();
    std::string text = _code;
    size_t inserted = 0;
    for (const Include& inc : _includes)
    {
        std::string part = inc.code->assembleText(depth + 1);
        // Positions refer to the code without its includes, so earlier insertions shift later
        // ones: after 10 characters put in at 5, an include at 12 goes in at 22. This needs the
        // includes in ascending position.
        text.insert(inc.position + inserted, part);
        inserted += part.size();
    }
    return text;
}

} // namespace Horde3D
