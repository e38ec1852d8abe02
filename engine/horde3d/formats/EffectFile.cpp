/*
 * Turns the text of an effect into plain declarations. splitEffectSections cuts it at the [[name]]
 * headers. parseEffectParameters reads samplers and uniforms and assigns texture units, while
 * storeEffectContexts prepares context text that parseEffectContexts reads into render states and
 * indices into the list of section names. The functions pass everything through their arguments
 * and stop at the first error, returning false with a message and a line, or -1 where no line is
 * given. Output lists may then hold what was read so far.
 */
#include "engine/horde3d/formats/EffectFile.h"

#include "engine/horde3d/formats/ShaderText.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Horde3D
{

// A name's position is the value that parseEffectContexts stores in blendMode, so Add gives 2 and
// reordering changes the result. The list must be as long as kBlendModeCount, or the remaining
// entries are null pointers that the search would hand to acceptToken.
const char* const kBlendModeNames[kBlendModeCount] = {"Replace",
                                                      "Blend",
                                                      "Add",
                                                      "AddBlended",
                                                      "Mult",
                                                      "PremultBlend",
                                                      "KeepColorSetAlpha",
                                                      "MulColorWithDestAlphaAndSetAlpha"};

// Text ahead of the first header is dropped, and a NUL byte ends the text even if size is larger.
// [[FX]]abc[[VS]] gives FX with abc and VS with empty content. Null data succeeds without
// sections.
bool splitEffectSections(const char* data, size_t size, std::vector<EffectSection>& sections, EffectError& error)
{
    sections.clear();
    std::string text(data != nullptr ? data : "", data != nullptr ? strnlen(data, size) : 0);
    size_t pos = text.find("[[");
    while (pos != std::string::npos)
    {
        size_t nameStart = pos + 2;
        // The name ends at the first ] and has to be closed by ]] on the same line; meeting a line
        // break or the end of the text first is an error.
        size_t nameEnd = text.find_first_of("]\r\n", nameStart);
        if (nameEnd == std::string::npos || text[nameEnd] != ']' || nameEnd + 1 >= text.size() ||
            text[nameEnd + 1] != ']')
        {
            error = {"Error in section name", -1};
            return false;
        }
        size_t contentStart = nameEnd + 2;
        // The next [[ opens a section wherever it stands, so a shader body cannot contain this
        // pair.
        size_t next = text.find("[[", contentStart);
        size_t contentEnd = next == std::string::npos ? text.size() : next;
        sections.push_back(
            {text.substr(nameStart, nameEnd - nameStart), text.substr(contentStart, contentEnd - contentStart)});
        pos = next;
    }
    return true;
}

namespace
{

// Skips an optional "<" ... ">" annotation; false when it is not closed.
bool skipAnnotation(EffectTokenizer& tok)
{
    if (!tok.acceptToken("<"))
        return true;
    return tok.skipPastToken(">");
}

// Runs after the caller has taken the opening brace and consumes the closing one. Items may come
// in any order or be left out, and a repeated item replaces the earlier value. unitTaken covers
// all samplers of the text: units marked here are kept out of the automatic assignment in
// parseEffectParameters.
bool parseSamplerState(EffectTokenizer& tok, EffectSamplerDecl& sampler, std::vector<bool>& unitTaken,
                       EffectError& error)
{
    auto fail = [&](const char* message) {
        error = {message, tok.line()};
        return false;
    };
    while (!tok.acceptToken("}"))
    {
        if (!tok.hasToken())
            return fail("PARAMETERS: expected '}'");
        if (tok.acceptToken("Texture"))
        {
            if (!tok.acceptToken("="))
                return fail("PARAMETERS: expected '='");
            sampler.texture = tok.takeToken();
            sampler.declareTexture = true;
        }
        else if (tok.acceptToken("TexUnit"))
        {
            if (!tok.acceptToken("="))
                return fail("PARAMETERS: expected '='");
            std::string number = tok.takeToken(kIntChars);
            int unit = std::atoi(number.c_str());
            if (number.empty())
                return fail("PARAMETERS: expected ';'");
            // Valid units run from 0 to kEffectTexUnits - 1. A negative number marks no unit and
            // leaves texUnit at -1, which asks for automatic assignment.
            if (unit >= kEffectTexUnits)
                return fail("PARAMETERS: texUnit exceeds limit");
            if (unit >= 0)
                unitTaken[size_t(unit)] = true;
            sampler.texUnit = unit >= 0 ? unit : -1;
        }
        else if (tok.acceptToken("Address"))
        {
            if (!tok.acceptToken("="))
                return fail("PARAMETERS: expected '='");
            // The old bits are cleared first because the modes are added with |=; otherwise an
            // earlier Address item would mix with the new one. Filter and MaxAnisotropy do the
            // same.
            sampler.samplerState &= ~uint32_t(SS_ADDR_MASK);
            if (tok.acceptToken("Wrap"))
                sampler.samplerState |= SS_ADDRU_WRAP | SS_ADDRV_WRAP | SS_ADDRW_WRAP;
            else if (tok.acceptToken("Clamp"))
                sampler.samplerState |= SS_ADDRU_CLAMP | SS_ADDRV_CLAMP | SS_ADDRW_CLAMP;
            else
                return fail("PARAMETERS: invalid enum value");
        }
        else if (tok.acceptToken("Filter"))
        {
            if (!tok.acceptToken("="))
                return fail("PARAMETERS: expected '='");
            sampler.samplerState &= ~uint32_t(SS_FILTER_MASK);
            if (tok.acceptToken("Trilinear"))
                sampler.samplerState |= SS_FILTER_TRILINEAR;
            else if (tok.acceptToken("Bilinear"))
                sampler.samplerState |= SS_FILTER_BILINEAR;
            else if (tok.acceptToken("None"))
                sampler.samplerState |= SS_FILTER_POINT;
            else
                return fail("PARAMETERS: invalid enum value");
        }
        else if (tok.acceptToken("MaxAnisotropy"))
        {
            if (!tok.acceptToken("="))
                return fail("PARAMETERS: expected '='");
            std::string number = tok.takeToken(kIntChars);
            if (number.empty())
                return fail("PARAMETERS: expected ';'");
            auto aniso = uint32_t(std::atoi(number.c_str()));
            sampler.samplerState &= ~uint32_t(SS_ANISO_MASK);
            // Rounds up to the next step: 3 becomes SS_ANISO4, 5 becomes SS_ANISO8 and 9 becomes
            // SS_ANISO16. 0 and 1 both select SS_ANISO1.
            if (aniso < 2)
                sampler.samplerState |= SS_ANISO1;
            else if (aniso == 2)
                sampler.samplerState |= SS_ANISO2;
            else if (aniso <= 4)
                sampler.samplerState |= SS_ANISO4;
            else if (aniso <= 8)
                sampler.samplerState |= SS_ANISO8;
            else
                sampler.samplerState |= SS_ANISO16;
        }
        else
        {
            return fail("PARAMETERS: unexpected token");
        }
        if (!tok.acceptToken(";"))
            return fail("PARAMETERS: expected ';'");
    }
    return true;
}

} // namespace

// Works in two passes: the first reads the declarations in text order, the second gives units to
// samplers without one. text is taken by value because stripComments edits it in place before the
// tokenizer is built on it.
bool parseEffectParameters(std::string text, std::vector<EffectSamplerDecl>& samplers,
                           std::vector<EffectUniformDecl>& uniforms, EffectError& error)
{
    samplers.clear();
    uniforms.clear();
    if (!stripComments(text))
    {
        error = {"PARAMETERS: Expected */", -1};
        return false;
    }
    std::vector<bool> unitTaken(kEffectTexUnits, false);
    EffectTokenizer tok(text.c_str(), 1, kEffectDelimiters);
    auto fail = [&](const char* message) {
        error = {message, tok.line()};
        return false;
    };
    // The name and optional annotation of a declaration; an error text or null.
    auto declarationHead = [&](std::string& name) -> const char* {
        name = tok.takeToken(kIdentifierChars);
        if (name.empty())
            return "PARAMETERS: Invalid identifier";
        if (!skipAnnotation(tok))
            return "PARAMETERS: expected '>'";
        return nullptr;
    };

    while (tok.hasToken())
    {
        // With true as second argument the token is only looked at; the branch accepts the same
        // word again to tell the types apart.
        if (tok.acceptToken("float", true) || tok.acceptToken("float4", true))
        {
            EffectUniformDecl uniform;
            uniform.size = tok.acceptToken("float4") ? 4 : 1;
            if (uniform.size == 1)
                tok.acceptToken("float");
            if (const char* message = declarationHead(uniform.name))
                return fail(message);
            if (tok.acceptToken("="))
            {
                if (uniform.size == 1)
                {
                    uniform.defaults[0] = float(std::atof(tok.takeToken(kFloatChars).c_str()));
                }
                else
                {
                    if (!tok.acceptToken("{"))
                        return fail("PARAMETERS: expected '{'");
                    // Fewer than four values are accepted: {1, 2} sets the first two, and the
                    // others keep the defaults of EffectUniformDecl. A fifth value fails, as the
                    // closing brace is expected after the fourth.
                    for (int i = 0; i < 4; ++i)
                    {
                        if (i > 0 && !tok.acceptToken(","))
                            break;
                        uniform.defaults[i] = float(std::atof(tok.takeToken(kFloatChars).c_str()));
                    }
                    if (!tok.acceptToken("}"))
                        return fail("PARAMETERS: expected '}'");
                }
            }
            if (!tok.acceptToken(";"))
                return fail("PARAMETERS: expected ';'");
            uniforms.push_back(uniform);
        }
        else if (tok.acceptToken("sampler2D", true) || tok.acceptToken("samplerCube", true) ||
                 tok.acceptToken("sampler3D", true))
        {
            EffectSamplerDecl sampler;
            // Each type brings its own default texture name. A Texture item in sampler_state
            // replaces it and sets declareTexture, which tells the two cases apart.
            if (tok.acceptToken("samplerCube"))
            {
                sampler.target = kTargetCube;
                sampler.texture = "$TexCube";
            }
            else if (tok.acceptToken("sampler3D"))
            {
                sampler.target = kTarget3D;
                sampler.texture = "$Tex3D";
            }
            else
            {
                tok.acceptToken("sampler2D");
                sampler.target = kTarget2D;
                sampler.texture = "$Tex2D";
            }
            if (const char* message = declarationHead(sampler.name))
                return fail(message);
            if (tok.acceptToken("="))
            {
                if (!tok.acceptToken("sampler_state"))
                    return fail("PARAMETERS: expected 'sampler_state'");
                if (!tok.acceptToken("{"))
                    return fail("PARAMETERS: expected '{'");
                if (!parseSamplerState(tok, sampler, unitTaken, error))
                    return false;
            }
            if (!tok.acceptToken(";"))
                return fail("PARAMETERS: expected ';'");
            samplers.push_back(sampler);
        }
        else
        {
            return fail("PARAMETERS: unexpected token");
        }
    }

    // Units are handed out only now, when the explicit ones of all samplers are marked, so an
    // early sampler cannot take a unit that a later one names. With A and C open and B on unit 0,
    // A gets 1 and C gets 2.
    for (EffectSamplerDecl& sampler : samplers)
    {
        if (sampler.texUnit >= 0)
            continue;
        for (int unit = 0; unit < kEffectTexUnits; ++unit)
        {
            if (!unitTaken[size_t(unit)])
            {
                unitTaken[size_t(unit)] = true;
                sampler.texUnit = unit;
                break;
            }
        }
        if (sampler.texUnit < 0)
        {
            error = {"PARAMETERS: Too many samplers (not enough texture units available)", -1};
            return false;
        }
    }
    return true;
}

// Copies the context text to stored without its comments, as parseEffectContexts strips none
// itself. content stays unchanged, since stripComments works on a local copy.
bool storeEffectContexts(const std::string& content, std::string& stored, uint32_t& mask, EffectError& error)
{
    std::string text = content;
    stored.clear();
    mask = 0;
    if (!stripComments(text))
    {
        error = {"CONTEXTS: Expected */", -1};
        return false;
    }
    stored.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        // A nonzero length means that cutFlagName found a flag name at i, and the loop steps over
        // its characters; otherwise one character is copied. Both paths advance i, so the for
        // statement has no increment.
        if (size_t len = cutFlagName(text, i, stored, mask))
        {
            i += len;
            continue;
        }
        stored += text[i++];
    }
    return true;
}

// Appends to contexts without clearing it, unlike the lists of parseEffectParameters. A context is
// added only after its closing brace, once both shader names are resolved against sectionNames.
bool parseEffectContexts(const std::string& text, const std::vector<std::string>& sectionNames,
                         std::vector<EffectContextDecl>& contexts, EffectError& error)
{
    EffectTokenizer tok(text.c_str(), 1, kEffectDelimiters);
    auto fail = [&](const std::string& message, bool withLine = true) {
        error = {message, withLine ? tok.line() : -1};
        return false;
    };
    // Leaves out unchanged when no word fits. Digits are allowed for AlphaToCoverage only.
    auto readBool = [&](bool& out, bool allowDigits) {
        if (tok.acceptToken("true") || (allowDigits && tok.acceptToken("1")))
            out = true;
        else if (tok.acceptToken("false") || (allowDigits && tok.acceptToken("0")))
            out = false;
        else
            return false;
        return true;
    };
    // The search runs to the end, so the last section wins where a name occurs twice: the list VS,
    // FS, VS gives 2 for VS. No match gives -1.
    auto findSection = [&](const std::string& name) {
        int found = -1;
        for (size_t i = 0; i < sectionNames.size(); ++i)
            if (sectionNames[i] == name)
                found = int(i);
        return found;
    };

    while (tok.hasToken())
    {
        if (!tok.acceptToken("context"))
            return fail("CONTEXTS: unexpected token");
        EffectContextDecl context;
        std::string vertexName, pixelName;
        context.name = tok.takeToken(kIdentifierChars);
        if (context.name.empty())
            return fail("CONTEXTS: Invalid identifier");
        if (!skipAnnotation(tok))
            return fail("CONTEXTS: expected '>'");
        if (!tok.acceptToken("{"))
            return fail("CONTEXTS: expected '{'");
        while (!tok.acceptToken("}"))
        {
            if (!tok.hasToken())
                return fail("CONTEXTS: expected '}'");
            if (tok.acceptToken("VertexShader", true) || tok.acceptToken("PixelShader", true))
            {
                bool vertex = tok.acceptToken("VertexShader");
                if (!vertex)
                    tok.acceptToken("PixelShader");
                if (!tok.acceptToken("=") || !tok.acceptToken("compile"))
                    return fail("CONTEXTS: expected '= compile'");
                // Looks at the token before taking it: an empty one or a lone delimiter means that
                // no section name follows compile.
                const std::string& next = tok.token();
                if (next.empty() || (next.size() == 1 && std::strchr(kEffectDelimiters, next[0]) != nullptr))
                    return fail("CONTEXTS: Invalid name");
                std::string name = tok.takeToken();
                (vertex ? vertexName : pixelName) = name;
            }
            else
            {
                // The word is checked against this list by looking ahead and then taken once, so
                // item keeps it for the comparisons below. A new item needs both an entry here and
                // a branch there; with the entry alone, its value would be left unread and fail as
                // a missing semicolon.
                static const char* const kItems[] = {"ZWriteEnable", "ZEnable",   "AlphaToCoverage",
                                                     "ZFunc",        "BlendMode", "CullMode"};
                bool known = false;
                for (const char* name : kItems)
                    known = known || tok.acceptToken(name, true);
                if (!known)
                    return fail("CONTEXTS: unexpected token");
                std::string item = tok.takeToken();
                if (!tok.acceptToken("="))
                    return fail("CONTEXTS: expected '='");
                if (strcasecmp(item.c_str(), "ZWriteEnable") == 0 || strcasecmp(item.c_str(), "ZEnable") == 0)
                {
                    bool& target = strcasecmp(item.c_str(), "ZEnable") == 0 ? context.depthTest : context.writeDepth;
                    if (!readBool(target, false))
                        return fail("CONTEXTS: invalid bool value");
                }
                else if (strcasecmp(item.c_str(), "AlphaToCoverage") == 0)
                {
                    if (!readBool(context.alphaToCoverage, true))
                        return fail("CONTEXTS: invalid bool value");
                }
                else if (strcasecmp(item.c_str(), "ZFunc") == 0)
                {
                    // The index is the stored value: LessEqual gives 0, Greater 3, Always 5. The
                    // loop has to stop at a match, because another acceptToken call would already
                    // test the token after it. Blend and cull modes are found the same way.
                    static const char* const kFuncs[] = {"LessEqual", "Less",         "Equal",
                                                         "Greater",   "GreaterEqual", "Always"};
                    bool found = false;
                    for (uint32_t i = 0; i < 6 && !found; ++i)
                        if ((found = tok.acceptToken(kFuncs[i])))
                            context.depthFunc = i;
                    if (!found)
                        return fail("CONTEXTS: invalid enum value");
                }
                else if (strcasecmp(item.c_str(), "BlendMode") == 0)
                {
                    bool found = false;
                    for (uint32_t i = 0; i < kBlendModeCount && !found; ++i)
                        if ((found = tok.acceptToken(kBlendModeNames[i])))
                            context.blendMode = i;
                    if (!found)
                        return fail("CONTEXTS: invalid enum value");
                }
                else if (strcasecmp(item.c_str(), "CullMode") == 0)
                {
                    static const char* const kCull[] = {"Back", "Front", "None"};
                    bool found = false;
                    for (uint32_t i = 0; i < 3 && !found; ++i)
                        if ((found = tok.acceptToken(kCull[i])))
                            context.cullMode = i;
                    if (!found)
                        return fail("CONTEXTS: invalid enum value");
                }
            }
            if (!tok.acceptToken(";"))
                return fail("CONTEXTS: expected ';'");
        }
        // Resolved after the closing brace, so the shader items may stand anywhere in the context.
        // Both are needed: one left out keeps an empty name, which matches no section with a real
        // name. The message names the context in place of a line.
        context.vertexSection = findSection(vertexName);
        context.fragmentSection = findSection(pixelName);
        if (context.vertexSection < 0)
            return fail("CONTEXTS: Vertex shader referenced by context '" + context.name + "' not found", false);
        if (context.fragmentSection < 0)
            return fail("CONTEXTS: Pixel shader referenced by context '" + context.name + "' not found", false);
        contexts.push_back(context);
    }
    return true;
}

} // namespace Horde3D
