/*
 * Turns an effect file into GPU programs, in stages and mostly on demand. load splits the text
 * into samplers, uniforms, code sections and the raw CONTEXTS text. getContextSet preprocesses
 * that text once for each distinct set of relevant flags, and parseContexts maps every context to
 * a CompiledContext, a vertex and fragment section pair that contexts can share. getCombination
 * then yields the program of such a pair for given flags, compiling it when first asked.
 * compileContexts handles pairs whose code has become linkable or has changed, and
 * compileCombination does the actual build.
 */
#include "engine/horde3d/resources/ShaderResource.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/ShaderPrefixes.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/formats/ShaderText.h"

#include <cstdio>
#include <limits>

namespace Horde3D
{

ShaderResource::ShaderResource(const std::string& name, int flags) : Resource(Type, name, flags)
{
    initDefault();
}

ShaderResource::~ShaderResource()
{
    // The base destructor can no longer reach this class's release, so it is called here. The
    // registry releases a resource before deleting it, which makes this a second call that finds
    // the lists already empty.
    release();
}

void ShaderResource::initDefault()
{
    _contextsFlagMask = 0;
}

void ShaderResource::release()
{
    // A combination does not free its program when destroyed, so the programs go back through the
    // binder before the lists are cleared. The preload list is kept, so requested masks still
    // apply after a reload.
    for (CompiledContext& cc : _compiledContexts)
        for (auto& comb : cc.shaderCombs)
            if (comb->shaderObj != 0)
                Modules::shaderBinder().releaseShaderCombination(*comb);
    _contextSets.clear();
    _contextsText.clear();
    _compiledContexts.clear();
    _samplers.clear();
    _uniforms.clear();
    _codeSections.clear();
}

bool ShaderResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    std::vector<EffectSection> sections;
    EffectError error;
    // From here on every error goes through raiseError, which throws away the sections read so
    // far, so a shader is never left half filled.
    if (!splitEffectSections(data, size_t(size), sections, error))
        return raiseError(error.message, error.line);

    bool haveParameters = false, haveContexts = false;
    ResourceRegistry& registry = Modules::resources();
    for (EffectSection& section : sections)
    {
        if (section.name == "PARAMETERS")
        {
            if (haveParameters)
                return raiseError("More than one PARAMETERS section");
            haveParameters = true;
            std::vector<EffectSamplerDecl> samplers;
            std::vector<EffectUniformDecl> uniforms;
            if (!parseEffectParameters(section.content, samplers, uniforms, error))
                return raiseError(error.message, error.line);
            for (const EffectSamplerDecl& s : samplers)
            {
                ShaderSampler sampler;
                sampler.id = s.name;
                sampler.type = s.target;
                sampler.texUnit = s.texUnit;
                sampler.sampState = s.samplerState;
                // Built-in default textures are looked up; textures the file names are declared.
                if (s.declareTexture)
                    sampler.defTex =
                        registry.resolveResHandle(registry.declareResource(TextureResource::Type, s.texture, 0, false));
                else
                    sampler.defTex = registry.findResource(TextureResource::Type, s.texture);
                _samplers.push_back(sampler);
            }
            for (const EffectUniformDecl& u : uniforms)
            {
                ShaderUniform uniform;
                uniform.id = u.name;
                uniform.size = u.size;
                std::copy(std::begin(u.defaults), std::end(u.defaults), uniform.defValues);
                _uniforms.push_back(uniform);
            }
        }
        else if (section.name == "CONTEXTS")
        {
            if (haveContexts)
                return raiseError("More than one CONTEXTS section");
            haveContexts = true;
            if (!storeEffectContexts(section.content, _contextsText, _contextsFlagMask, error))
                return raiseError(error.message, error.line);
        }
        else
        {
            // Any other section is shader code. Its resource is owned by this shader alone and
            // never enters the registry, so it has no handle and cannot be found by name there.
            // Contexts refer to it by its position in _codeSections.
            auto code = std::make_unique<CodeResource>(section.name, 0);
            _codeSections.push_back(std::move(code));
            _codeSections.back()->load(section.content.data(), int(section.content.size()));
        }
    }
    // Both sections are required, but they may stand anywhere in the file, so this can be checked
    // only after the loop.
    if (!haveParameters)
        return raiseError("Missing PARAMETERS section");
    if (!haveContexts)
        return raiseError("Missing CONTEXTS section");
    compileContexts();
    return true;
}

ContextSet* ShaderResource::getContextSet(uint32_t flags)
{
    if (!_loaded)
        return nullptr;
    // Only flags that the CONTEXTS text depends on take part in the key. With a mask of binary
    // 0101, the flags 0111 and 1101 both give key 0101 and share one set.
    uint32_t key = flags & _contextsFlagMask;
    for (auto& set : _contextSets)
        if (set->key == key)
            return set.get();
    // Sets are held by pointer, so a ContextSet already handed out stays valid when the vector
    // grows.
    _contextSets.push_back(std::make_unique<ContextSet>());
    ContextSet& set = *_contextSets.back();
    set.key = key;
    return parseContexts(set) ? &set : nullptr;
}

bool ShaderResource::parseContexts(ContextSet& set)
{
    // The flag defines must stand before the stored text for its conditionals to see them. The
    // stored text itself stays unprocessed, because each key needs its own pass over it.
    std::string text = ShaderPrefixes::get().effect + flagDefines(set.key) + _contextsText;
    std::string preprocessError;
    if (!runConditionals(text, preprocessError))
    {
        logError("CONTEXTS preprocess error: " + preprocessError);
        return false;
    }
    // Listed in the order of _codeSections, so the section numbers in the parsed declarations can
    // be used directly as indices for getCode.
    std::vector<std::string> names;
    for (const auto& code : _codeSections)
        names.push_back(code->getName());
    std::vector<EffectContextDecl> decls;
    EffectError error;
    bool ok = parseEffectContexts(text, names, decls, error);
    // Runs even when parsing failed, so the contexts declared before the error are kept in the
    // set.
    for (const EffectContextDecl& d : decls)
    {
        ShaderContext context;
        context.id = d.name;
        context.blendMode = d.blendMode;
        context.depthFunc = d.depthFunc;
        context.cullMode = d.cullMode;
        context.depthTest = d.depthTest;
        context.writeDepth = d.writeDepth;
        context.alphaToCoverage = d.alphaToCoverage;
        // Contexts that differ only in render state share one compiled pair, and so its programs.
        // The pair is remembered by index and not by address, since _compiledContexts may move its
        // elements when it grows.
        for (size_t i = 0; i < _compiledContexts.size() && context.compiledContextIdx < 0; ++i)
            if (_compiledContexts[i].vertCodeIdx == d.vertexSection &&
                _compiledContexts[i].fragCodeIdx == d.fragmentSection)
                context.compiledContextIdx = int(i);
        if (context.compiledContextIdx < 0)
        {
            CompiledContext cc;
            cc.vertCodeIdx = d.vertexSection;
            cc.fragCodeIdx = d.fragmentSection;
            _compiledContexts.push_back(std::move(cc));
            context.compiledContextIdx = int(_compiledContexts.size() - 1);
        }
        set.contexts.push_back(context);
    }
    if (!ok)
    {
        // The set stays (empty or partial); later requests for the key get it without a message.
        logError(error.message, error.line);
        return false;
    }
    // Compiles the pairs added above if their code is linkable already; the others wait for
    // codeChanged.
    compileContexts();
    return true;
}

ShaderContext* ShaderResource::findContext(const std::string& name, uint32_t flags)
{
    // May parse the contexts for these flags on the first request. The returned pointer leads into
    // the set and is valid until release.
    ContextSet* set = getContextSet(flags);
    if (set == nullptr)
        return nullptr;
    for (ShaderContext& context : set->contexts)
        if (context.id == name)
            return &context;
    return nullptr;
}

ShaderCombination* ShaderResource::getCombination(ShaderContext& context, uint32_t flags)
{
    if (context.compiledContextIdx < 0 || size_t(context.compiledContextIdx) >= _compiledContexts.size())
        return nullptr;
    CompiledContext& cc = _compiledContexts[size_t(context.compiledContextIdx)];
    // Null here means that the code is not linkable yet, so the caller may ask again later.
    if (!cc.compiled)
        return nullptr;
    // Flags that neither program looks at are dropped, so they do not multiply programs: with a
    // flagMask of binary 0011, the flags 0101 and 1001 both reduce to 0001 and use the same
    // combination.
    uint32_t mask = flags & cc.flagMask;
    for (auto& comb : cc.shaderCombs)
        if (comb->combMask == mask)
            return comb.get();
    // The entry is added before the build and stays whatever the outcome, so a combination that
    // fails to compile is not tried again at each request.
    cc.shaderCombs.push_back(std::make_unique<ShaderCombination>());
    ShaderCombination& comb = *cc.shaderCombs.back();
    comb.combMask = mask;
    compileCombination(cc, comb);
    return &comb;
}

void ShaderResource::preLoadCombination(uint32_t combMask)
{
    if (!_loaded)
    {
        // Nothing can be compiled yet; compileContexts reads the list once the pairs exist.
        _preloadList.insert(combMask);
        return;
    }
    ContextSet* set = getContextSet(combMask);
    if (set == nullptr)
        return;
    // getCombination compiles what it can straight away. A null result means that the pair still
    // waits for code, so the mask is remembered for the time it becomes linkable.
    for (ShaderContext& context : set->contexts)
        if (getCombination(context, combMask) == nullptr)
            _preloadList.insert(combMask);
}

void ShaderResource::compileContexts()
{
    for (CompiledContext& cc : _compiledContexts)
    {
        if (cc.compiled)
            continue;
        CodeResource* vs = getCode(cc.vertCodeIdx);
        CodeResource* fs = getCode(cc.fragCodeIdx);
        // One mask is passed through the checks of both programs and becomes the pair's flagMask,
        // which decides the flags that tell its combinations apart.
        uint32_t mask = 0;
        if (vs == nullptr || fs == nullptr || !vs->checkLinkable(&mask) || !fs->checkLinkable(&mask))
            continue; // waits for its code
        cc.flagMask = mask;
        for (uint32_t preload : _preloadList)
        {
            // Different preload masks can reduce to the same combination. With a flagMask of
            // binary 01, the masks 01 and 11 both become 01, and the check below keeps the second
            // from adding a duplicate.
            uint32_t comb = preload & cc.flagMask;
            bool exists = false;
            for (auto& c : cc.shaderCombs)
                exists = exists || c->combMask == comb;
            if (!exists)
            {
                cc.shaderCombs.push_back(std::make_unique<ShaderCombination>());
                cc.shaderCombs.back()->combMask = comb;
            }
        }
        // After a code change this also rebuilds the combinations that existed before, in place,
        // so pointers to them stay valid.
        for (auto& comb : cc.shaderCombs)
            compileCombination(cc, *comb);
        cc.compiled = true;
    }
}

void ShaderResource::compileCombination(CompiledContext& cc, ShaderCombination& comb)
{
    GpuDevice& device = Modules::device();
    MessageLog& log = Modules::messageLog();
    CodeResource* vs = getCode(cc.vertCodeIdx);
    CodeResource* fs = getCode(cc.fragCodeIdx);
    if (vs == nullptr || fs == nullptr)
        return;
    const std::string defines = flagDefines(comb.combMask);
    // Both programs get the same defines, placed after the prefix and ahead of the code, so that
    // conditionals in the code can test them.
    std::string vertexText = ShaderPrefixes::get().vertexShader + defines + vs->assembleText();
    std::string fragmentText = ShaderPrefixes::get().fragmentShader + defines + fs->assembleText();
    log.writeInfo("---- COMPILING SHADER %s@%s+%s[%i] ----", _name.c_str(), vs->getName().c_str(),
                  fs->getName().c_str(), int(comb.combMask));
    // On a rebuild the old program goes first, since the build below writes the new one into the
    // same combination.
    if (comb.shaderObj != 0)
    {
        Modules::shaderBinder().releaseShaderCombination(comb);
        comb.shaderObj = 0;
    }
    if (Modules::shaderBinder().buildShaderCombination(vertexText.c_str(), fragmentText.c_str(), comb))
    {
        // setShaderSampler takes no program, only a location, so the new program has to be bound
        // before the units are assigned.
        device.bindShader(comb.shaderObj);
        comb.customSamplers.clear();
        for (const ShaderSampler& s : _samplers)
        {
            int loc = device.getShaderSamplerLoc(comb.shaderObj, s.id.c_str());
            // Stored even when negative: entry i of customSamplers has to belong to entry i of
            // _samplers, and the same holds for the uniforms below.
            comb.customSamplers.push_back(loc);
            if (loc >= 0)
                device.setShaderSampler(loc, uint32_t(s.texUnit));
        }
        comb.customUniforms.clear();
        for (const ShaderUniform& u : _uniforms)
            comb.customUniforms.push_back(device.getShaderConstLoc(comb.shaderObj, u.id.c_str()));
        if (!device.getShaderLog().empty())
            log.writeInfo("Shader resource '%s': ShaderLog: %s", _name.c_str(), device.getShaderLog().c_str());
    }
    else
    {
        log.writeError("Shader resource '%s': Failed to compile shader program: %s + %s (comb %i)", _name.c_str(),
                       vs->getName().c_str(), fs->getName().c_str(), int(comb.combMask));
        if (Modules::options().dumpFailedShaders)
        {
            // The names are fixed and the files are overwritten, so they hold the texts of the
            // latest failure only, complete with prefix and defines.
            for (auto [file, text] :
                 {std::pair{"shdDumpVS.txt", &vertexText}, std::pair{"shdDumpFS.txt", &fragmentText}})
                if (FILE* f = std::fopen(file, "wb"))
                {
                    std::fwrite(text->data(), 1, text->size(), f);
                    std::fclose(f);
                }
        }
        if (!device.getShaderLog().empty())
            log.writeError("Shader resource '%s': ShaderLog: %s", _name.c_str(), device.getShaderLog().c_str());
    }
    // No program stays bound on the device after a build, whether it worked or not, so the caller
    // has to bind the one it wants to draw with.
    device.bindShader(0);
}

void ShaderResource::codeChanged(const CodeResource& code)
{
    // Walks the registry's own vector, so nothing called in this loop may declare a resource: an
    // insertion could reallocate the vector under the iteration.
    for (Resource* res : Modules::resources().getResources())
    {
        if (res == nullptr || res->getType() != Type)
            continue;
        auto* shader = static_cast<ShaderResource*>(res);
        bool any = false;
        for (CompiledContext& cc : shader->_compiledContexts)
        {
            CodeResource* vs = shader->getCode(cc.vertCodeIdx);
            CodeResource* fs = shader->getCode(cc.fragCodeIdx);
            if ((vs != nullptr && vs->dependsOn(code)) || (fs != nullptr && fs->dependsOn(code)))
            {
                // Marks only the pairs that use the changed code, directly or through what it
                // depends on. While a pair is marked and its code not linkable, getCombination
                // returns null for it.
                cc.compiled = false;
                any = true;
            }
        }
        if (any)
            shader->compileContexts();
    }
}

void ShaderResource::dropCombinations()
{
    // The renderer's bound combination is among those dropped.
    Modules::shaderBinder().bindCombination(nullptr);
    for (Resource* res : Modules::resources().getResources())
    {
        if (res == nullptr || res->getType() != Type)
            continue;
        for (CompiledContext& cc : static_cast<ShaderResource*>(res)->_compiledContexts)
        {
            for (auto& comb : cc.shaderCombs)
                if (comb->shaderObj != 0)
                    Modules::shaderBinder().releaseShaderCombination(*comb);
            // The pairs keep their compiled mark, so getCombination builds each program anew when
            // it is next requested. Pointers to the old combinations are invalid from here on.
            cc.shaderCombs.clear();
        }
    }
}

int ShaderResource::getElemCount(int elem)
{
    if (elem == ShaderResData::SamplerElem)
        return int(_samplers.size());
    if (elem == ShaderResData::UniformElem)
        return int(_uniforms.size());
    return Resource::getElemCount(elem);
}

int ShaderResource::getElemParamI(int elem, int elemIdx, int param)
{
    // A wrong index or parameter falls through to the base method, which reports it and returns
    // the smallest int. A sampler without a default texture is a valid query and gives 0.
    if (elem == ShaderResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < _samplers.size() &&
        param == ShaderResData::SampDefTexResI)
        return _samplers[size_t(elemIdx)].defTex ? _samplers[size_t(elemIdx)].defTex->getHandle() : 0;
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < _uniforms.size() &&
        param == ShaderResData::UnifSizeI)
        return _uniforms[size_t(elemIdx)].size;
    return Resource::getElemParamI(elem, elemIdx, param);
}

float ShaderResource::getElemParamF(int elem, int elemIdx, int param, int compIdx)
{
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < _uniforms.size() &&
        param == ShaderResData::UnifDefValueF4 && compIdx >= 0 && compIdx < 4)
        return _uniforms[size_t(elemIdx)].defValues[compIdx];
    return Resource::getElemParamF(elem, elemIdx, param, compIdx);
}

void ShaderResource::setElemParamF(int elem, int elemIdx, int param, int compIdx, float value)
{
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < _uniforms.size() &&
        param == ShaderResData::UnifDefValueF4 && compIdx >= 0 && compIdx < 4)
    {
        // Changes the default for this loaded shader only; release discards it and a reload takes
        // the value from the file again.
        _uniforms[size_t(elemIdx)].defValues[compIdx] = value;
        return;
    }
    Resource::setElemParamF(elem, elemIdx, param, compIdx, value);
}

const char* ShaderResource::getElemParamStr(int elem, int elemIdx, int param)
{
    if (elem == ShaderResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < _samplers.size() &&
        param == ShaderResData::SampNameStr)
        return _samplers[size_t(elemIdx)].id.c_str();
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < _uniforms.size() &&
        param == ShaderResData::UnifNameStr)
        return _uniforms[size_t(elemIdx)].id.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

} // namespace Horde3D
