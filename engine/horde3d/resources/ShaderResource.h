#pragma once

#include "engine/horde3d/resources/CodeResource.h"
#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/resources/ShaderCombination.h"
#include "engine/horde3d/formats/EffectFile.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Horde3D
{

struct ShaderResData
{
    enum List
    {
        SamplerElem = 600,
        UniformElem = 601,
        SampNameStr = 602,
        SampDefTexResI = 603,
        UnifNameStr = 604,
        UnifSizeI = 605,
        UnifDefValueF4 = 606
    };
};

class TextureResource;

struct ShaderSampler
{
    std::string id;
    uint32_t type = 0; // GL texture target
    SmartResPtr<Resource> defTex;
    int texUnit = -1;
    uint32_t sampState = 0;
};

struct ShaderUniform
{
    std::string id;
    float defValues[4] = {0, 0, 0, 0};
    uint8_t size = 1;
};

struct ShaderContext
{
    std::string id;
    uint32_t blendMode = 0;
    uint32_t depthFunc = 0;
    uint32_t cullMode = 0;
    bool depthTest = true;
    bool writeDepth = true;
    bool alphaToCoverage = false;
    int compiledContextIdx = -1;
};

struct CompiledContext
{
    uint32_t flagMask = 0;
    std::vector<std::unique_ptr<ShaderCombination>> shaderCombs;
    int vertCodeIdx = -1, fragCodeIdx = -1;
    bool compiled = false;
};

struct ContextSet
{
    uint32_t key = 0;
    std::vector<ShaderContext> contexts;
};

// One effect file: PARAMETERS (samplers and uniforms), CONTEXTS (render passes, parsed per set of
// flags on first use) and GLSL code sections, compiled lazily into one program per context and
// flag combination. Pointers to contexts and combinations stay valid until the shader is
// released. Main thread only.
class ShaderResource : public Resource
{
public:
    static const int Type = 6;
    static Resource* factoryFunc(const std::string& name, int flags) { return new ShaderResource(name, flags); }

    ShaderResource(const std::string& name, int flags);
    ~ShaderResource() override;

    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    int getElemCount(int elem) override;
    int getElemParamI(int elem, int elemIdx, int param) override;
    float getElemParamF(int elem, int elemIdx, int param, int compIdx) override;
    void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) override;
    const char* getElemParamStr(int elem, int elemIdx, int param) override;

    // Makes sure the combinations for the flags exist (or are made once the code is there).
    void preLoadCombination(uint32_t combMask);
    ContextSet* getContextSet(uint32_t flags);
    ShaderContext* findContext(const std::string& name, uint32_t flags);
    ShaderCombination* getCombination(ShaderContext& context, uint32_t flags);
    void compileContexts();

    // Every shader recompiles the contexts whose code depends on the code that changed.
    static void codeChanged(const CodeResource& code);
    // Releases every compiled program of every shader resource; each combination is built again
    // (with the preambles of the time) when a material next asks for it.
    static void dropCombinations();

    const std::vector<ShaderSampler>& getSamplers() const { return _samplers; }
    const std::vector<ShaderUniform>& getUniforms() const { return _uniforms; }
    const std::vector<CompiledContext>& getCompiledContexts() const { return _compiledContexts; }
    CodeResource* getCode(int index)
    {
        return index >= 0 && size_t(index) < _codeSections.size() ? _codeSections[size_t(index)].get() : nullptr;
    }
    const std::set<uint32_t>& getPreloadSet() const { return _preloadList; }

private:
    bool parseContexts(ContextSet& set);
    void compileCombination(CompiledContext& context, ShaderCombination& comb);

    std::vector<ShaderSampler> _samplers;
    std::vector<ShaderUniform> _uniforms;
    std::vector<std::unique_ptr<CodeResource>> _codeSections;
    std::string _contextsText;
    uint32_t _contextsFlagMask = 0;
    std::vector<std::unique_ptr<ContextSet>> _contextSets;
    std::vector<CompiledContext> _compiledContexts;
    std::set<uint32_t> _preloadList;
};

} // namespace Horde3D
