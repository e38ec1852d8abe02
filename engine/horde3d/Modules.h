#pragma once

namespace Horde3D
{

class MessageLog;
class EngineOptions;
class ResourceRegistry;
class GpuDevice;
class FrameStats;
class SceneGraph;
class CullingIndex;
class SceneRenderer;
class IShaderBinder;
class ExtensionRegistry;

// The renderer's process-wide modules. Each is created on first use and lives until the process
// ends (the engine has no shutdown), so calls made before h3dInit find empty modules instead of
// crashing. Main thread only.
class Modules
{
public:
    // Engine start-up, run by the first h3dInit: makes sure every module exists, starts the
    // frame timer and initialises the render device on the current GL context.
    static bool init();

    static MessageLog& messageLog();
    static EngineOptions& options();
    static ResourceRegistry& resources();
    // The current render device, the only object that talks to GL.
    static GpuDevice& device();
    static FrameStats& stats();
    static SceneGraph& sceneGraph();
    static CullingIndex& cullingIndex();
    static SceneRenderer& renderer();
    // The renderer as the resources see it: what binds and frees their shader combinations.
    static IShaderBinder& shaderBinder();
    static ExtensionRegistry& extensions();
};

} // namespace Horde3D
