#include "engine/horde3d/resources/XmlDocument.h"

#include <cstring>
#include <strings.h>

namespace Horde3D
{

XmlDocument::XmlDocument(const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    _buffer.assign(data, data + size);
    _buffer.push_back('\0');
    // The parser reports malformed text only by throwing; that is caught here and turned into
    // "no root element".
    try
    {
        _doc.parse<0>(_buffer.data());
        _root = _doc.first_node();
    }
    catch (const rapidxml::parse_error&)
    {
        _root = nullptr;
    }
}

const char* xmlAttr(const rapidxml::xml_node<>* node, const char* name, const char* def)
{
    const rapidxml::xml_attribute<>* attr = node->first_attribute(name);
    return attr != nullptr ? attr->value() : def;
}

bool xmlSwitch(const rapidxml::xml_node<>* node, const char* name)
{
    const char* value = xmlAttr(node, name, "");
    return strcasecmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
}

} // namespace Horde3D
