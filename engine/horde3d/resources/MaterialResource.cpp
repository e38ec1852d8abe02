/*
 * Fills a material's shader, flags, samplers, uniforms and link from XML or from an already parsed
 * JSON object, and lets them be changed afterwards. Both loaders run Resource::load first and get
 * the resources they name from the registry. Collected flag names become _combMask, which has to
 * be current before prepareShader hands it to the shader. Later changes come through the named
 * setters or through the element accessors, which work by index and pass whatever they do not
 * recognise on to Resource. A new link from XML or setElemParamI is stored only after
 * linkWouldCycle has cleared it.
 */
#include "engine/horde3d/resources/MaterialResource.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/ShaderResource.h"
#include "engine/horde3d/resources/TextureResource.h"
#include "engine/horde3d/resources/XmlDocument.h"
#include "engine/horde3d/formats/ShaderText.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace Horde3D
{

namespace
{

// Only "false" in any letter case and exactly "0" count as false. Everything else, such as "no" or
// an empty string, counts as true.
bool isFalse(const char* v)
{
    return strcasecmp(v, "false") == 0 || std::strcmp(v, "0") == 0;
}

// Links are followed at most this far when checking for cycles; a longer chain counts as one.
const int kMaxLinkDepth = 64;

// The named resource of T's type, declared when missing; null when the registry yields another type.
template <class T> T* declareAs(const std::string& name, int flags = 0)
{
    ResourceRegistry& registry = Modules::resources();
    Resource* res = registry.resolveResHandle(registry.declareResource(T::Type, name, flags, false));
    return res != nullptr && res->getType() == T::Type ? static_cast<T*>(res) : nullptr;
}

// The entry named name; a missing one is appended when addWhenMissing, else null.
template <class T> T* findOrAdd(std::vector<T>& list, const std::string& name, bool addWhenMissing)
{
    // Names must match exactly, including letter case, and the first match wins when a list holds
    // duplicates.
    for (T& entry : list)
        if (entry.name == name)
            return &entry;
    if (!addWhenMissing)
        return nullptr;
    list.emplace_back();
    list.back().name = name;
    // The pointer leads into the vector, so it holds only until the next append. Callers write
    // through it at once and do not keep it.
    return &list.back();
}

} // namespace

MaterialResource::MaterialResource(const std::string& name, int flags) : Resource(Type, name, flags)
{
    initDefault();
}

MaterialResource::~MaterialResource()
{
    // Called here because the base destructor can no longer reach this class's override.
    release();
}

// The copy gets its own sampler, uniform and flag lists, so changing them leaves the original
// alone, while shader, textures and link refer to the same resources. The link needs no cycle
// check, since nothing can link to a material that was just created.
Resource* MaterialResource::clone()
{
    auto* copy = new MaterialResource(_name, _flags);
    copy->_loaded = _loaded;
    copy->_shaderRes = _shaderRes;
    copy->_combMask = _combMask;
    copy->_samplers = _samplers;
    copy->_uniforms = _uniforms;
    copy->_shaderFlags = _shaderFlags;
    copy->_matLink = _matLink;
    return copy;
}

void MaterialResource::initDefault()
{
    // The lists are not touched here: they start out empty, and release() clears them.
    _shaderRes = nullptr;
    _combMask = 0;
    _matLink = nullptr;
}

void MaterialResource::release()
{
    _shaderRes = nullptr;
    _matLink = nullptr;
    _samplers.clear();
    _uniforms.clear();
    _shaderFlags.clear();
}

// Walks the links from target onwards and looks for this material. If A already links to B and B
// now asks for A, the walk visits A, then B, and finds itself. Only links that are already set can
// be followed, so a loop is caught when its last link is added. A null target gives false.
bool MaterialResource::linkWouldCycle(const MaterialResource* target) const
{
    int depth = 0;
    for (const MaterialResource* m = target; m != nullptr; m = m->_matLink.get())
    {
        // The target itself counts as the first step, so a chain of 64 materials passes and the
        // 65th makes the answer true. The limit also ends the walk if it enters a loop that does
        // not contain this material.
        if (m == this || ++depth > kMaxLinkDepth)
            return true;
    }
    return false;
}

// Builds the flags that a texture is declared with. With textures switched on, mipmaps wanted and
// no sRGB, the result is 0.
int MaterialResource::textureFlags(bool mipmaps, bool sRGB) const
{
    int flags = Modules::options().loadTextures ? 0 : 1; // not loadable while textures are off
    if (!mipmaps)
        flags |= TextureFlags::NoTexMipmaps;
    if (sRGB)
        flags |= TextureFlags::TexSRGB;
    return flags;
}

// Uses _combMask as it stands, so callers must recompute the mask first. Without a shader there is
// nothing to do.
void MaterialResource::prepareShader()
{
    if (_shaderRes)
        _shaderRes->preLoadCombination(_combMask);
}

bool MaterialResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    const char* p = data;
    const char* end = data + size;
    // Skips leading white space by hand so that text which cannot be XML is turned away before the
    // parser sees it. Empty or blank data ends with p == end and fails too.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    if (p == end || *p != '<')
        return raiseError("XML parsing error");
    XmlDocument doc(data, size);
    if (doc.root() == nullptr)
        return raiseError("XML parsing error");
    rapidxml::xml_node<>* root = doc.root();
    if (std::strcmp(root->name(), "Material") != 0)
        return raiseError("Not a material resource file");

    const char* link = xmlAttr(root, "link", "");
    if (link[0] != '\0')
    {
        auto* target = declareAs<MaterialResource>(link);
        // linkWouldCycle would also catch this on its first step; the separate test only gives a
        // clearer message.
        if (target == this)
            return raiseError("Illegal self link in material, causing infinite link loop");
        // The link is stored only after this check, because code that follows links relies on the
        // chain coming to an end.
        if (linkWouldCycle(target))
            return raiseError("Illegal link cycle in material, causing infinite link loop");
        _matLink = target;
    }

    // All flags are gathered before the Shader element is handled, so their place in the XML does
    // not matter and the mask below covers every one of them.
    for (auto* node = root->first_node("ShaderFlag"); node != nullptr; node = node->next_sibling("ShaderFlag"))
        _shaderFlags.push_back(xmlAttr(node, "name", ""));

    if (auto* shader = root->first_node("Shader"))
    {
        _shaderRes = declareAs<ShaderResource>(xmlAttr(shader, "source", ""));
        _combMask = flagMaskFromNames(_shaderFlags);
        prepareShader();
    }

    for (auto* node = root->first_node("Sampler"); node != nullptr; node = node->next_sibling("Sampler"))
    {
        MatSampler sampler;
        sampler.name = xmlAttr(node, "name", "");
        // A missing minLOD gives -1, the same as the default in MatSampler.
        sampler.minLod = std::atoi(xmlAttr(node, "minLOD", "-1"));
        bool mipmaps = !isFalse(xmlAttr(node, "mipmaps", "true"));
        bool sRGB = xmlSwitch(node, "sRGB");
        // A sampler without a map is still added, with no texture, so setSampler can later fill it
        // by name without having to add it.
        if (const char* map = xmlAttr(node, "map", nullptr))
            sampler.texRes = declareAs<TextureResource>(map, textureFlags(mipmaps, sRGB));
        _samplers.push_back(sampler);
    }
    for (auto* node = root->first_node("Uniform"); node != nullptr; node = node->next_sibling("Uniform"))
    {
        MatUniform uniform;
        uniform.name = xmlAttr(node, "name", "");
        // The attributes a to d fill values[0] to values[3], and a missing one becomes 0.
        const char* comps[4] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i)
            uniform.values[i] = float(std::atof(xmlAttr(node, comps[i], "0")));
        _uniforms.push_back(uniform);
    }
    return true;
}

// Each entry's key says what kind of setting it is, and its id carries the name of the flag,
// sampler or uniform. Unknown keys are skipped, while a known key with a missing id or a wrong
// value type fails the load, apart from the lenient cases noted below.
bool MaterialResource::loadFromJson(JsonValue material)
{
    // The JSON is already parsed, so there is no file data to pass on. One dummy byte stands in
    // for it so that the base class still does its part of loading.
    static const char kOneByte = 1;
    if (!Resource::load(&kOneByte, 1))
        return false;
    // A value that is not an object yields no entries, and the load still succeeds with a mask
    // built from the flag list as it is.
    bool isObject = material.getTag() == JSON_OBJECT;
    for (JsonNode* node = isObject ? toNode(material) : nullptr; node != nullptr; node = node->next)
    {
        const std::string key = node->key != nullptr ? node->key : "";
        const JsonValue value = node->value;
        if (key == "Shader")
        {
            if (value.getTag() != JSON_STRING)
                return raiseError("Invalid Shader value");
            _shaderRes = declareAs<ShaderResource>(value.toString());
        }
        else if (key == "ShaderFlag")
        {
            if (node->id == nullptr)
                return raiseError("Missing ShaderFlag id");
            // Only a literal true switches the flag on; any other value leaves it out without an
            // error.
            if (value.getTag() == JSON_TRUE)
                _shaderFlags.push_back(node->id);
        }
        else if (key == "Sampler")
        {
            if (node->id == nullptr)
                return raiseError("Missing Sampler id");
            if (value.getTag() != JSON_OBJECT)
                return raiseError("Invalid Sampler value");
            MatSampler sampler;
            sampler.name = node->id;
            // A null minLOD keeps the default of -1, and a fractional number is cut towards zero,
            // so 2.7 becomes 2.
            JsonValue minLod = jsonFindMember(value, "minLOD");
            if (minLod.getTag() == JSON_NUMBER)
                sampler.minLod = int(toNumber(minLod));
            else if (!minLod.isNull())
                return raiseError("Invalid minLOD value");
            JsonValue mipmaps = jsonFindMember(value, "mipmaps");
            // Mipmaps are on for null or true and off for any other value, whereas sRGB has to be
            // literally true.
            bool mips = mipmaps.isNull() || mipmaps.getTag() == JSON_TRUE;
            bool sRGB = jsonFindMember(value, "sRGB").getTag() == JSON_TRUE;
            JsonValue map = jsonFindMember(value, "map");
            if (map.getTag() == JSON_STRING)
                sampler.texRes = declareAs<TextureResource>(map.toString(), textureFlags(mips, sRGB));
            else if (!map.isNull())
                return raiseError("Invalid map value");
            _samplers.push_back(sampler);
        }
        else if (key == "float4")
        {
            if (node->id == nullptr)
                return raiseError("Missing float4 id");
            MatUniform uniform;
            uniform.name = node->id;
            // Any value other than an array still adds the uniform, with all four components at 0.
            if (value.getTag() == JSON_ARRAY)
            {
                int i = 0;
                // Elements past the fourth are ignored and missing ones stay 0. A null element
                // also keeps its 0 but uses up its position: [1, null, 3] gives 1, 0, 3, 0.
                for (JsonNode* e = toNode(value); e != nullptr && i < 4; e = e->next, ++i)
                {
                    if (e->value.getTag() == JSON_NUMBER)
                        uniform.values[i] = float(toNumber(e->value));
                    else if (!e->value.isNull())
                        return raiseError("Invalid float4 value");
                }
            }
            _uniforms.push_back(uniform);
        }
    }
    // Done after the loop because Shader and ShaderFlag entries can come in either order.
    _combMask = flagMaskFromNames(_shaderFlags);
    prepareShader();
    return true;
}

// Returns false, with nothing changed, only when the name is unknown and addWhenMissing is off.
bool MaterialResource::setUniform(const std::string& name, bool addWhenMissing, float a, float b, float c, float d)
{
    MatUniform* u = findOrAdd(_uniforms, name, addWhenMissing);
    if (u == nullptr)
        return false;
    u->values[0] = a;
    u->values[1] = b;
    u->values[2] = c;
    u->values[3] = d;
    return true;
}

bool MaterialResource::setSampler(const std::string& name, TextureResource* texture, int minLod, bool addWhenMissing)
{
    // Tested before the lookup so that a refused call does not leave a new, empty sampler behind.
    if (texture == nullptr)
        return false;
    MatSampler* s = findOrAdd(_samplers, name, addWhenMissing);
    if (s == nullptr)
        return false;
    s->texRes = texture;
    s->minLod = minLod;
    return true;
}

// Keeps the name list and _combMask in step: the list is edited and the mask is then rebuilt from
// it. Returns false only for a name that has no bit.
bool MaterialResource::setShaderFlag(const std::string& name, bool enable)
{
    uint32_t bit = flagBitFromName(name.c_str());
    if (bit == 0)
        return false;
    if (enable)
    {
        // Already on: returning here avoids a second list entry and another shader preload.
        if (_combMask & bit)
            return true;
        _shaderFlags.push_back(name);
    }
    else
    {
        if ((_combMask & bit) == 0)
            return true;
        for (size_t i = 0; i < _shaderFlags.size(); ++i)
        {
            // Compares bits instead of text, because the mask only knows bits and the stored
            // spelling may differ from name.
            if (flagBitFromName(_shaderFlags[i].c_str()) == bit)
            {
                _shaderFlags.erase(_shaderFlags.begin() + long(i));
                // Erasing shifts the later entries down by one, so the index must not be used
                // further.
                break;
            }
        }
    }
    _combMask = flagMaskFromNames(_shaderFlags);
    prepareShader();
    return true;
}

int MaterialResource::getElemCount(int elem)
{
    switch (elem)
    {
    case MaterialResData::MaterialElem:
        return 1;
    case MaterialResData::SamplerElem:
        return int(_samplers.size());
    case MaterialResData::UniformElem:
        return int(_uniforms.size());
    default:
        return Resource::getElemCount(elem);
    }
}

// A handle of 0 means that no texture, shader or link is set. A sampler index out of range falls
// through to the base class.
int MaterialResource::getElemParamI(int elem, int elemIdx, int param)
{
    if (elem == MaterialResData::SamplerElem && param == MaterialResData::SampTexResI && elemIdx >= 0 &&
        size_t(elemIdx) < _samplers.size())
        return _samplers[size_t(elemIdx)].texRes ? _samplers[size_t(elemIdx)].texRes->getHandle() : 0;
    if (elem == MaterialResData::MaterialElem && param == MaterialResData::MatShaderI)
        return _shaderRes ? _shaderRes->getHandle() : 0;
    if (elem == MaterialResData::MaterialElem && param == MaterialResData::MatLinkI)
        return _matLink ? _matLink->getHandle() : 0;
    return Resource::getElemParamI(elem, elemIdx, param);
}

void MaterialResource::setElemParamI(int elem, int elemIdx, int param, int value)
{
    // Resolved once for all the branches below. Each branch checks the type before its
    // static_cast, since a caller can pass the handle of any resource.
    Resource* res = Modules::resources().resolveResHandle(value);
    if (elem == MaterialResData::SamplerElem && param == MaterialResData::SampTexResI && elemIdx >= 0 &&
        size_t(elemIdx) < _samplers.size())
    {
        if (res == nullptr || res->getType() != TextureResource::Type)
            reportApiError("Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI");
        else
            _samplers[size_t(elemIdx)].texRes = static_cast<TextureResource*>(res);
        return;
    }
    if (elem == MaterialResData::MaterialElem && param == MaterialResData::MatShaderI)
    {
        // Zero clears the shader on purpose, so it is tested before a null res is reported as an
        // error. The link below works the same way.
        if (value == 0)
            _shaderRes = nullptr;
        else if (res == nullptr || res->getType() != ShaderResource::Type)
            reportApiError("Invalid handle in h3dSetResParamI for H3DMatRes::MatShaderI");
        else
            _shaderRes = static_cast<ShaderResource*>(res);
        return;
    }
    if (elem == MaterialResData::MaterialElem && param == MaterialResData::MatLinkI)
    {
        if (value == 0)
            _matLink = nullptr;
        else if (res == nullptr || res->getType() != Type)
            reportApiError("Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI");
        else if (linkWouldCycle(static_cast<MaterialResource*>(res)))
            reportApiError("Material link cycle refused in h3dSetResParamI for H3DMatRes::MatLinkI");
        else
            _matLink = static_cast<MaterialResource*>(res);
        return;
    }
    Resource::setElemParamI(elem, elemIdx, param, value);
}

float MaterialResource::getElemParamF(int elem, int elemIdx, int param, int compIdx)
{
    // Both the uniform index and the component index (0 to 3) are checked before the array is
    // read; anything else goes to the base class.
    if (elem == MaterialResData::UniformElem && param == MaterialResData::UnifValueF4 && elemIdx >= 0 &&
        size_t(elemIdx) < _uniforms.size() && compIdx >= 0 && compIdx < 4)
        return _uniforms[size_t(elemIdx)].values[compIdx];
    return Resource::getElemParamF(elem, elemIdx, param, compIdx);
}

void MaterialResource::setElemParamF(int elem, int elemIdx, int param, int compIdx, float value)
{
    if (elem == MaterialResData::UniformElem && param == MaterialResData::UnifValueF4 && elemIdx >= 0 &&
        size_t(elemIdx) < _uniforms.size() && compIdx >= 0 && compIdx < 4)
    {
        _uniforms[size_t(elemIdx)].values[compIdx] = value;
        return;
    }
    Resource::setElemParamF(elem, elemIdx, param, compIdx, value);
}

// The returned text belongs to the entry's string, so callers must not keep it across changes to
// the sampler or uniform lists.
const char* MaterialResource::getElemParamStr(int elem, int elemIdx, int param)
{
    if (elem == MaterialResData::SamplerElem && param == MaterialResData::SampNameStr && elemIdx >= 0 &&
        size_t(elemIdx) < _samplers.size())
        return _samplers[size_t(elemIdx)].name.c_str();
    if (elem == MaterialResData::UniformElem && param == MaterialResData::UnifNameStr && elemIdx >= 0 &&
        size_t(elemIdx) < _uniforms.size())
        return _uniforms[size_t(elemIdx)].name.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

} // namespace Horde3D
