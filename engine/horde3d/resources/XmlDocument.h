#pragma once

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Horde3D
{

// The XML document of the pipeline, model and material loaders: the text parsed in place from a
// zero-terminated copy of the data. The first root element is null when the text does not parse
// or has none.
class XmlDocument
{
public:
    XmlDocument(const char* data, int size);
    rapidxml::xml_node<>* root() const { return _root; }

private:
    std::vector<char> _buffer;
    rapidxml::xml_document<> _doc;
    rapidxml::xml_node<>* _root = nullptr;
};

// The attribute's value, or def when absent.
const char* xmlAttr(const rapidxml::xml_node<>* node, const char* name, const char* def = "");
// "true" or "1" in any letter case.
bool xmlSwitch(const rapidxml::xml_node<>* node, const char* name);

} // namespace Horde3D
