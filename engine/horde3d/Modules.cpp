#include "engine/horde3d/Modules.h"

#include "engine/horde3d/EngineOptions.h"
#include "engine/horde3d/Extensions.h"
#include "engine/horde3d/FrameStats.h"
#include "engine/horde3d/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/MessageLog.h"
#include "engine/horde3d/ModelResource.h"
#include "engine/horde3d/PipelineResource.h"
#include "engine/horde3d/ResourceRegistry.h"
#include "engine/horde3d/ResourceTypes.h"
#include "engine/horde3d/SceneGraph.h"
#include "engine/horde3d/SceneRenderer.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/horde3d/extensions/Terrain.h"

namespace Horde3D
{

// Never deleted: the modules outlive every caller, and a device torn down at exit would talk to
// a GL context that may be gone already.
MessageLog& Modules::messageLog()
{
    static MessageLog* module = new MessageLog();
    return *module;
}

EngineOptions& Modules::options()
{
    static EngineOptions* module = new EngineOptions();
    return *module;
}

ResourceRegistry& Modules::resources()
{
    static ResourceRegistry* module = new ResourceRegistry();
    return *module;
}

GpuDevice& Modules::device()
{
    static GpuDevice* module = new GpuDevice();
    return *module;
}

FrameStats& Modules::stats()
{
    static FrameStats* module = new FrameStats();
    return *module;
}

SceneGraph& Modules::sceneGraph()
{
    static SceneGraph* module = new SceneGraph();
    return *module;
}

CullingIndex& Modules::cullingIndex()
{
    static CullingIndex* module = new CullingIndex();
    return *module;
}

SceneRenderer& Modules::renderer()
{
    static SceneRenderer* module = new SceneRenderer();
    return *module;
}

ExtensionRegistry& Modules::extensions()
{
    static ExtensionRegistry* module = new ExtensionRegistry();
    return *module;
}

bool Modules::init()
{
    // Created in the engine's start-up order; the message queue first, so every later step can
    // report.
    extensions();
    messageLog();
    options();
    sceneGraph();
    cullingIndex().clear();
    resources();
    device();
    renderer();
    stats();

    if (!device().init() || !renderer().init())
        return false;
    // The resource types' static initialisation makes GPU objects, so it follows the device.
    registerResourceTypes();
    stats().getTimer(H3DStats::FrameTime)->start();
    resources().registerType(H3DResTypes::Model, "Model", nullptr, nullptr, &ModelResource::factoryFunc);
    resources().registerType(H3DResTypes::Pipeline, "Pipeline", nullptr, nullptr, &PipelineResource::factoryFunc);
    // Terrain first, then particles; an extension whose init fails stays installed.
    extensions().install(new Horde3DTerrain::ExtTerrain());
    extensions().install(new Horde3DPyro::ExtPyro());
    return true;
}

} // namespace Horde3D
