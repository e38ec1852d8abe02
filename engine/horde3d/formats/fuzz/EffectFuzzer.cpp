/*
 * Pushes fuzzer bytes through the effect text functions in the order their outputs depend on each
 * other. Parse results and error texts are dropped and the return value is 0 on every path, so
 * only a crash or a sanitizer report counts as a finding.
 */
#include "engine/horde3d/formats/EffectFile.h"
#include "engine/horde3d/formats/ShaderText.h"

// Runs an arbitrary effect text through the section split, the PARAMETERS parser, the CONTEXTS
// store, preprocessor and parser, and the code reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Horde3D;
    std::vector<EffectSection> sections;
    EffectError error;
    if (!splitEffectSections(reinterpret_cast<const char*>(data), size, sections, error))
        return 0;
    // Names are gathered before any section is parsed, because a CONTEXTS section is given the
    // names of all sections, including later ones.
    std::vector<std::string> names;
    for (const EffectSection& s : sections)
        names.push_back(s.name);
    for (const EffectSection& s : sections)
    {
        if (s.name == "PARAMETERS")
        {
            std::vector<EffectSamplerDecl> samplers;
            std::vector<EffectUniformDecl> uniforms;
            parseEffectParameters(s.content, samplers, uniforms, error);
        }
        else if (s.name == "CONTEXTS")
        {
            std::string stored, perr;
            uint32_t mask = 0;
            if (!storeEffectContexts(s.content, stored, mask, error))
                continue;
            // The defines go in front so that the conditionals in the stored text see the flags of
            // mask as set.
            std::string text = flagDefines(mask) + stored;
            if (!runConditionals(text, perr))
                continue;
            std::vector<EffectContextDecl> contexts;
            parseEffectContexts(text, names, contexts, error);
        }
        else
        {
            CodeText code;
            std::string cerr;
            readCodeText(s.content.data(), s.content.size(), true, code, cerr);
        }
    }
    return 0;
}
