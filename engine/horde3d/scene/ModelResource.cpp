/*
 * Turns the text of a model description into a tree of node templates. load picks a reader by the
 * first byte, and both readers walk the text depth first: they gather an element's non-transform
 * attributes as strings, let makeTemplate build the matching template, set its translation,
 * rotation and scale, and attach it before going down to its children. Passing everything through
 * one string map lets XML and JSON share makeTemplate. The JSON reader also loads materials
 * embedded in the same text. _rootNode holds the tree, with a plain template of type 0 standing in
 * until a model is read.
 */
#include "engine/horde3d/scene/ModelResource.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/MaterialResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/XmlDocument.h"
#include "engine/sjson/sjson.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <strings.h>
#include <vector>

namespace Horde3D
{

// Returns the length the whole text needs, as vsnprintf does, so a result of size or more means
// the text was cut.
int formatText(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

ModelResource::ModelResource(const std::string& name, int flags) : Resource(H3DResTypes::Model, name, flags)
{
    // getRootNode dereferences _rootNode, so a root has to exist from construction on.
    initDefault();
}

ModelResource::~ModelResource() = default;

void ModelResource::initDefault()
{
    _rootNode = std::make_unique<ModelNodeBaseTpl>(0, _name);
}

void ModelResource::release()
{
    // Leaves no root at all: initDefault or a load that attaches one must come before getRootNode
    // or getElemParamI is called again.
    _rootNode.reset();
}

namespace
{
// Registers the name and resolves the handle to a pointer. Naming a resource here does not mean
// that its content is loaded, and loadJson checks the result for null.
Resource* declare(int type, const std::string& name)
{
    ResourceRegistry& registry = Modules::resources();
    return registry.resolveResHandle(registry.declareResource(type, name, 0, false));
}

// The pointer leads into the map and is valid only as long as attribs lives. Null tells a missing
// attribute from one that is present but empty.
const std::string* findAttrib(const std::map<std::string, std::string>& attribs, const char* name)
{
    auto it = attribs.find(name);
    return it != attribs.end() ? &it->second : nullptr;
}

// These keys are read from the element as numbers by the two readers, so they are kept out of the
// attribute map.
bool isTransformKey(const char* key)
{
    static const char* const keys[] = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};
    for (const char* k : keys)
        if (std::strcmp(key, k) == 0)
            return true;
    return false;
}
} // namespace

// Null means an unknown kind or a missing required attribute, and the readers then drop the
// element with all its children. Required attributes are checked before the template is allocated,
// so an early return has nothing to free. The caller has to hand the new template to attach.
ModelNodeBaseTpl* ModelResource::makeTemplate(const std::string& kind, const std::string& name,
                                              const AttribMap& attribs)
{
    if (kind == "Model")
    {
        const std::string* geo = findAttrib(attribs, "geometry");
        if (geo == nullptr)
            return nullptr;
        auto* tpl = new ModelNodeTpl(name, declare(H3DResTypes::Geometry, *geo));
        if (const std::string* sw = findAttrib(attribs, "softwareSkinning"))
            tpl->softwareSkinning = strcasecmp(sw->c_str(), "true") == 0 || *sw == "1";
        const char* lodNames[4] = {"lodDist1", "lodDist2", "lodDist3", "lodDist4"};
        // A distance that is not named keeps the template's own default.
        for (int i = 0; i < 4; ++i)
            if (const std::string* d = findAttrib(attribs, lodNames[i]))
                tpl->lodDist[i] = float(std::atof(d->c_str()));
        return tpl;
    }
    if (kind == "Mesh")
    {
        const std::string* mat = findAttrib(attribs, "material");
        const std::string* range[4] = {findAttrib(attribs, "batchStart"), findAttrib(attribs, "batchCount"),
                                       findAttrib(attribs, "vertRStart"), findAttrib(attribs, "vertREnd")};
        if (mat == nullptr || !range[0] || !range[1] || !range[2] || !range[3])
            return nullptr;
        // An absent primType or "0" gives 4, "1" gives 5 and other numbers give 1. Text that is no
        // number reads as 0 and so gives 4 too.
        int primType = 4;
        if (const std::string* p = findAttrib(attribs, "primType"))
        {
            int v = std::atoi(p->c_str());
            primType = v == 0 ? 4 : (v == 1 ? 5 : 1);
        }
        // atoi stops at the decimal point, so a JSON count of 36, which arrives as "36.000000",
        // still reads as 36.
        auto* tpl =
            new MeshNodeTpl(name, declare(H3DResTypes::Material, *mat), primType, std::atoi(range[0]->c_str()),
                            std::atoi(range[1]->c_str()), std::atoi(range[2]->c_str()), std::atoi(range[3]->c_str()));
        if (const std::string* lod = findAttrib(attribs, "lodLevel"))
            tpl->lodLevel = std::atoi(lod->c_str());
        return tpl;
    }
    if (kind == "Joint")
    {
        const std::string* index = findAttrib(attribs, "jointIndex");
        if (index == nullptr)
            return nullptr;
        return new JointNodeTpl(name, std::atoi(index->c_str()));
    }
    return nullptr;
}

// Without a parent the template becomes the root, and reset deletes the former one. This is how a
// load replaces the default root.
void ModelResource::attach(ModelNodeBaseTpl* tpl, ModelNodeBaseTpl* parent)
{
    if (parent != nullptr)
        parent->children.push_back(tpl);
    else
        _rootNode.reset(tpl);
}

namespace
{
typedef rapidxml::xml_node<> XmlNode;

// The children of an element that yields no template are skipped with it: attaching them
// elsewhere would build a tree the file does not describe.
void readXmlElement(XmlNode* node, ModelNodeBaseTpl* parent,
                    const std::function<ModelNodeBaseTpl*(XmlNode*, ModelNodeBaseTpl*)>& make)
{
    ModelNodeBaseTpl* tpl = make(node, parent);
    if (tpl == nullptr)
        return;
    // first_node without a name also yields text nodes. Their name is empty, which matches no
    // kind, so they end in the null case above.
    for (XmlNode* child = node->first_node(); child; child = child->next_sibling())
        readXmlElement(child, tpl, make);
}
} // namespace

// True says only that the text parsed. If the root element yields no template, nothing is attached
// and the earlier root stays.
bool ModelResource::loadXml(const char* data, int size)
{
    XmlDocument doc(data, size);
    if (doc.root() == nullptr)
        return false;
    auto make = [this](XmlNode* node, ModelNodeBaseTpl* parent) -> ModelNodeBaseTpl* {
        AttribMap attribs;
        for (rapidxml::xml_attribute<>* a = node->first_attribute(); a; a = a->next_attribute())
            if (std::strcmp(a->name(), "name") != 0 && !isTransformKey(a->name()))
                attribs[a->name()] = a->value();
        ModelNodeBaseTpl* tpl = makeTemplate(node->name(), xmlAttr(node, "name"), attribs);
        if (tpl == nullptr)
            return nullptr;
        tpl->trans = Vec3(float(std::atof(xmlAttr(node, "tx", "0"))), float(std::atof(xmlAttr(node, "ty", "0"))),
                          float(std::atof(xmlAttr(node, "tz", "0"))));
        tpl->rot = Vec3(float(std::atof(xmlAttr(node, "rx", "0"))), float(std::atof(xmlAttr(node, "ry", "0"))),
                        float(std::atof(xmlAttr(node, "rz", "0"))));
        tpl->scale = Vec3(float(std::atof(xmlAttr(node, "sx", "1"))), float(std::atof(xmlAttr(node, "sy", "1"))),
                          float(std::atof(xmlAttr(node, "sz", "1"))));
        attach(tpl, parent);
        return tpl;
    };
    readXmlElement(doc.root(), nullptr, make);
    return true;
}

namespace
{
// A transform member: its number, def for null or a value of another kind.
float jsonNumber(JsonValue obj, const char* name, float def)
{
    JsonValue v = jsonFindMember(obj, name);
    return v.getTag() == JSON_NUMBER ? float(toNumber(v)) : def;
}
} // namespace

bool ModelResource::loadJson(const char* data, int size)
{
    // The copy gives the parser a writable text that ends in a zero; the size passed on counts
    // that zero.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    JsonDocument doc;
    JsonValue root = doc.parse(text.data(), int32_t(text.size()));
    if (root.isNull())
        return false;

    // Goes over the members twice: first the plain values, which makeTemplate needs together, then
    // the nested objects, which need the finished template as their parent. Attributes may
    // therefore follow child nodes in the text. It is a std::function so that it can call itself.
    std::function<void(JsonNode*, ModelNodeBaseTpl*)> readMember = [&](JsonNode* member, ModelNodeBaseTpl* parent) {
        AttribMap attribs;
        for (JsonNode* m = toNode(member->value); m; m = m->next)
        {
            if (m->key == nullptr || std::strcmp(m->key, "name") == 0 || isTransformKey(m->key) ||
                m->value.getTag() == JSON_OBJECT)
                continue;
            char buffer[64];
            switch (m->value.getTag())
            {
            case JSON_TRUE:
                attribs[m->key] = "true";
                break;
            case JSON_FALSE:
                attribs[m->key] = "false";
                break;
            case JSON_NUMBER:
                // Written as text because makeTemplate reads strings: 3 becomes "3.000000". Only
                // six decimals survive. The largest float takes 39 digits, a point and those
                // decimals, so the buffer holds any finite value.
                formatText(buffer, sizeof(buffer), "%f", double(float(toNumber(m->value))));
                attribs[m->key] = buffer;
                break;
            case JSON_STRING:
            {
                const char* s = m->value.toString();
                // In a model named "m", "#skin" becomes "m#skin", the name under which the loop
                // over "Materials" declares the embedded material.
                attribs[m->key] = s[0] == '#' ? _name + s : std::string(s);
                break;
            }
            // Arrays and null keep their key with empty text, so findAttrib still reports the
            // attribute as present.
            default:
                attribs[m->key] = "";
                break;
            }
        }
        // A member without an id has no name to give its template.
        if (member->key == nullptr || member->id == nullptr)
            return;
        ModelNodeBaseTpl* tpl = makeTemplate(member->key, member->id, attribs);
        if (tpl == nullptr)
            return;
        JsonValue obj = member->value;
        tpl->trans = Vec3(jsonNumber(obj, "tx", 0), jsonNumber(obj, "ty", 0), jsonNumber(obj, "tz", 0));
        tpl->rot = Vec3(jsonNumber(obj, "rx", 0), jsonNumber(obj, "ry", 0), jsonNumber(obj, "rz", 0));
        tpl->scale = Vec3(jsonNumber(obj, "sx", 1), jsonNumber(obj, "sy", 1), jsonNumber(obj, "sz", 1));
        attach(tpl, parent);
        for (JsonNode* m = toNode(member->value); m; m = m->next)
            if (m->value.getTag() == JSON_OBJECT)
                readMember(m, tpl);
    };

    JsonNode* first = toNode(root);
    // Only the first member can describe the model; the members after it are looked at just for
    // "Materials".
    if (first != nullptr && first->value.getTag() == JSON_OBJECT)
        readMember(first, nullptr);

    // Embedded materials are declared under "<model name>#<id>", so the model's "#id" references
    // find them; the material kind reads their content.
    for (JsonNode* m = toNode(root); m; m = m->next)
    {
        if (m->key == nullptr || std::strcmp(m->key, "Materials") != 0)
            continue;
        for (JsonNode* mat = toNode(m->value); mat; mat = mat->next)
        {
            if (mat->id == nullptr)
                continue;
            Resource* material = declare(H3DResTypes::Material, _name + "#" + mat->id);
            // A material that already has content keeps it, so loading a second time does not
            // overwrite it. The type is compared first because the static_cast does no check of
            // its own.
            if (material != nullptr && !material->isLoaded() && material->getType() == MaterialResource::Type)
                static_cast<MaterialResource*>(material)->loadFromJson(mat->value);
        }
    }
    return true;
}

bool ModelResource::load(const char* data, int size)
{
    if (!Resource::load(data, size))
        return false;
    // Only the very first byte decides, so XML text must begin with '<' with nothing in front of
    // it.
    bool ok = data[0] == '<' ? loadXml(data, size) : loadJson(data, size);
    // Drops whatever root an earlier load left, so that a failed load does not go on showing the
    // old model.
    if (!ok)
        initDefault();
    return ok;
}

// The type test guards the downcast, since the default root is no ModelNodeTpl. A model without a
// geometry answers 0, and other queries go to the base class.
int ModelResource::getElemParamI(int elem, int elemIdx, int param)
{
    if (elem == ModelResElems::ModelElem && elemIdx == 0 && param == ModelResElems::GeometryResI &&
        _rootNode->type == H3DNodeTypes::Model)
    {
        Resource* geo = static_cast<ModelNodeTpl*>(_rootNode.get())->geoRes.get();
        return geo ? geo->getHandle() : 0;
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

} // namespace Horde3D
