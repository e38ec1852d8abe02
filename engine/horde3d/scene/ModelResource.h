#pragma once

#include "engine/horde3d/resources/Resource.h"
#include "engine/horde3d/scene/SceneNode.h"
#include "engine/sjson/sjson.h"

#include <map>
#include <memory>
#include <string>

namespace Horde3D
{

struct ModelResElems
{
    enum List
    {
        ModelElem = 100,
        GeometryResI = 101
    };
};

// A model description (resource type 1): a tree of node templates for one model node with its
// meshes and joints, read from XML (data starting with '<') or sjson. Instantiating it creates
// the scene nodes. Main thread only.
class ModelResource : public Resource
{
public:
    ModelResource(const std::string& name, int flags);
    ~ModelResource() override;
    static Resource* factoryFunc(const std::string& name, int flags) { return new ModelResource(name, flags); }

    void initDefault() override;
    void release() override;
    // A text that does not parse leaves the default root; that is not reported.
    bool load(const char* data, int size) override;
    int getElemParamI(int elem, int elemIdx, int param) override;

    // The root template: a model template once loaded, else a template of type 0.
    const ModelNodeBaseTpl& getRootNode() const { return *_rootNode; }

private:
    typedef std::map<std::string, std::string> AttribMap;
    ModelNodeBaseTpl* makeTemplate(const std::string& kind, const std::string& name, const AttribMap& attribs);
    void attach(ModelNodeBaseTpl* tpl, ModelNodeBaseTpl* parent);
    bool loadXml(const char* data, int size);
    bool loadJson(const char* data, int size);

    std::unique_ptr<ModelNodeBaseTpl> _rootNode;
};

// printf-style formatting into a caller's buffer of size bytes (always terminated).
int formatText(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace Horde3D
