#include "engine/horde3d/Modules.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/extensions/Extensions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/scene/MeshNode.h"
#include "engine/horde3d/scene/ModelResource.h"
#include "engine/horde3d/resources/PipelineResource.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/resources/ResourceTypes.h"
#include "engine/horde3d/scene/SceneGraph.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/TextureResource.h"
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

IShaderBinder& Modules::shaderBinder()
{
    return renderer();
}

ExtensionRegistry& Modules::extensions()
{
    static ExtensionRegistry* module = new ExtensionRegistry();
    return *module;
}

namespace
{
// A built-in texture made in memory: every face filled with one RGBA pattern, held by one engine
// reference so that no purge removes it, and known to the registry without a user reference.
void createDefaultTexture(const char* name, uint32_t size, uint32_t depth, int flags, int faces, const uint8_t rgba[4])
{
    auto* tex = new TextureResource(name, size, size, depth, TextureFormat::RGBA8, flags);
    for (int face = 0; face < faces; ++face)
    {
        auto* pixels = static_cast<uint8_t*>(tex->mapStream(701, face, 707, false, true));
        if (pixels == nullptr)
            break;
        for (uint32_t i = 0; i < 4096; ++i)
            pixels[i] = rgba[i % 4];
        tex->unmapStream();
    }
    tex->addRef();
    if (Modules::resources().addNonExistingResource(*tex, false) == 0)
        delete tex;
}
} // namespace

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
    MeshNode::initLayout();
    renderer().registerRenderFunc(H3DNodeTypes::Mesh, &SceneRenderer::renderMeshes, nullptr);
    // Terrain first, then particles; an extension whose init fails stays installed.
    extensions().install(new Horde3DTerrain::ExtTerrain());
    extensions().install(new Horde3DPyro::ExtPyro());

    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t black[4] = {0, 0, 0, 255};
    createDefaultTexture("$Tex2D", 32, 1, 0x84, 1, white);
    createDefaultTexture("$TexCube", 32, 1, 0x8C, 6, black);
    if (device().getCaps().tex3D)
        createDefaultTexture("$Tex3D", 16, 4, 0x84, 1, white);
    return true;
}

} // namespace Horde3D
