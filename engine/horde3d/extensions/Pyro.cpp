#include "engine/horde3d/extensions/Pyro.h"

#include "engine/horde3d/scene/CullingIndex.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/api/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

using namespace Horde3D;

namespace Horde3DPyro
{

uint32_t ExtPyro::_vertexLayout = 0;

namespace
{
const int PyroType = 101;
} // namespace

bool ExtPyro::init()
{
    Modules::resources().registerType(PyroType, "Pyro", nullptr, nullptr, &PyroResource::factoryFunc);
    Modules::renderer().registerRenderFunc(PyroType, &renderPyroNodes, nullptr);
    VertexLayoutAttrib attribs[3];
    attribs[0] = {"vertPos", 0, 3, 0, VertexAttribFormat::Float};
    attribs[1] = {"color", 0, 4, 12, VertexAttribFormat::UnsignedByteNormalized};
    attribs[2] = {"texCoords0", 0, 2, 16, VertexAttribFormat::Float};
    _vertexLayout = Modules::device().registerVertexLayout(3, attribs);
    return true;
}

PyroNode::PyroNode(const std::string& name, Resource* effect, const std::string& emitterName, Resource* material)
    : SceneNode(PyroType), _effect(effect), _material(material), _emitterName(emitterName)
{
    _name = name;
}

int PyroNode::getParamI(int param)
{
    switch (param)
    {
    case PyroNodeParams::MatResI:
        return _material ? _material->getHandle() : 0;
    case PyroNodeParams::EmittingI:
        return _emitting ? 1 : 0;
    case PyroNodeParams::ActiveI:
    case PyroNodeParams::HasParticlesI:
        return 0; // no emitter plays yet
    default:
        return SceneNode::getParamI(param);
    }
}

void PyroNode::setParamI(int param, int value)
{
    switch (param)
    {
    case PyroNodeParams::MatResI:
    {
        Resource* res = nullptr;
        if (resourceParam(value, H3DResTypes::Material, "H3DEXTPyro::MatResI", false, res))
            _material = res;
        return;
    }
    case PyroNodeParams::EmittingI:
        _emitting = value != 0;
        return;
    default:
        SceneNode::setParamI(param, value);
    }
}

float PyroNode::getParamF(int param, int compIdx)
{
    switch (param)
    {
    case PyroNodeParams::EmitterFactorF:
        return _emitterFactor / 0.01f;
    case PyroNodeParams::EmitterDirF:
        if (compIdx >= 0 && compIdx < 3)
            return _emitterDir[compIdx];
        break;
    case PyroNodeParams::AirVectorF:
        if (compIdx >= 0 && compIdx < 3)
            return _airVector[compIdx];
        break;
    default:
        break;
    }
    return SceneNode::getParamF(param, compIdx);
}

void PyroNode::setParamF(int param, int compIdx, float value)
{
    switch (param)
    {
    case PyroNodeParams::EmitterFactorF:
        _emitterFactor = value * 0.01f;
        return;
    case PyroNodeParams::EmitterDirF:
        if (compIdx >= 0 && compIdx < 3)
        {
            _emitterDir[compIdx] = value;
            return;
        }
        break;
    case PyroNodeParams::AirVectorF:
        if (compIdx >= 0 && compIdx < 3)
        {
            _airVector[compIdx] = value;
            return;
        }
        break;
    default:
        break;
    }
    SceneNode::setParamF(param, compIdx, value);
}

void PyroNode::onAttach(SceneNode* parent)
{
    (void)parent;
    _cullingSlot = Modules::cullingIndex().addNode(this);
}

void PyroNode::onDetach()
{
    Modules::cullingIndex().removeNode(_cullingSlot);
    _cullingSlot = 0;
}

void PyroNode::onPostUpdate()
{
    _worldBox = _localBox;
    _worldBox.transform(_absTrans);
    Modules::cullingIndex().updateNode(_cullingSlot, _worldBox);
}

void renderPyroNodes(uint32_t first, uint32_t last, const std::string& shaderContext, const std::string& theClass,
                     bool debugView, const Frustum* frust1, const Frustum* frust2, int order)
{
    // Only nodes whose emitter has particles draw, and no emitter plays yet.
    (void)first;
    (void)last;
    (void)shaderContext;
    (void)theClass;
    (void)debugView;
    (void)frust1;
    (void)frust2;
    (void)order;
}

} // namespace Horde3DPyro

using namespace Horde3DPyro;

void h3dSetPyroNoMipmaps(bool noMipmaps)
{
    auto* ext = static_cast<ExtPyro*>(Modules::extensions().findExtension("Pyro"));
    if (ext != nullptr)
        ext->noMipmaps = noMipmaps;
}

int h3dAddPyroNode(int parent, const char* name, int effectRes, const char* emitterName, int materialRes)
{
    ResourceRegistry& registry = Modules::resources();
    Resource* effect = registry.resolveResHandle(effectRes);
    Resource* material = registry.resolveResHandle(materialRes);
    if (parent != H3DRootNode || effect == nullptr || effect->getType() != PyroType || material == nullptr ||
        material->getType() != H3DResTypes::Material)
        return 0;
    std::string nodeName = name ? name : "";
    Modules::messageLog().writeInfo("Adding Pyro node '%s'", nodeName.c_str());
    return Modules::sceneGraph().addNode(new PyroNode(nodeName, effect, emitterName ? emitterName : "", material),
                                         nullptr);
}

void h3dAdvancePyroTime(int node, float seconds)
{
    SceneNode* sn = Modules::sceneGraph().resolveNodeHandle(node);
    if (sn != nullptr && sn->getType() == PyroType)
        static_cast<PyroNode*>(sn)->advanceTime(seconds);
}
