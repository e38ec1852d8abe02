#include "engine/horde3d/Horde3D.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/FrameStats.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/ShaderPrefixes.h"
#include "engine/horde3d/resources/ShaderResource.h"

#include <string>

using namespace Horde3D;

namespace
{
bool gInitialized = false;
std::string gPoppedMessage;

// The option record takes the size; the device must have depth textures, and a running renderer
// rebuilds its shadow map at the new size or keeps the old one.
bool setShadowMapSize(float value)
{
    EngineOptions& options = Modules::options();
    const int old = options.shadowMapSize;
    if (!options.setOption(H3DOptions::ShadowMapSize, value))
        return false;
    const int size = options.shadowMapSize;
    if (size == old)
        return true;
    if (!Modules::device().getCaps().texDepth)
    {
        Modules::messageLog().writeWarning("Failed to create shadow map: depth textures not supported");
        return false;
    }
    SceneRenderer& renderer = Modules::renderer();
    if (renderer.getShadowBuffer() != 0)
    {
        renderer.releaseShadowBuffer();
        if (!renderer.createShadowBuffer(uint32_t(size), uint32_t(size)))
        {
            Modules::messageLog().writeWarning("Failed to create shadow map");
            renderer.createShadowBuffer(uint32_t(old), uint32_t(old));
            options.shadowMapSize = old;
            return false;
        }
    }
    return true;
}
} // namespace

bool h3dInit()
{
    if (gInitialized)
    {
        Modules::renderer().reinit();
        return true;
    }
    // Marked before start-up: a failed start is not retried.
    gInitialized = true;
    return Modules::init();
}

void h3dEndFrame()
{
    Modules::renderer().endFrame();
}

const char* h3dPopMessage(int* level, float* time)
{
    LogMessage msg;
    if (!Modules::messageLog().popMessage(msg))
        return "";
    gPoppedMessage = std::move(msg.text);
    if (level)
        *level = msg.level;
    if (time)
        *time = msg.time;
    return gPoppedMessage.c_str();
}

float h3dGetOption(int option)
{
    return Modules::options().getOption(option);
}

bool h3dSetOption(int option, float value)
{
    if (option == H3DOptions::ShadowMapSize)
        return setShadowMapSize(value);
    return Modules::options().setOption(option, value);
}

float h3dGetStat(int param, bool reset)
{
    // The device counts its own memory; the record below it holds the rest.
    if (param == H3DStats::TextureVMem)
        return float(Modules::device().getTextureMemory() / 1024) / 1024.f;
    if (param == H3DStats::GeometryVMem)
        return float(Modules::device().getBufferMemory() / 1024) / 1024.f;
    return Modules::stats().getStat(param, reset);
}

void h3dSetShaderPrefixes(const char* vertexShaderPrefix, const char* fragmentShaderPrefix, const char* effectPrefix)
{
    ShaderPrefixes& prefixes = ShaderPrefixes::get();
    const std::string vertex = vertexShaderPrefix ? vertexShaderPrefix : "";
    const std::string fragment = fragmentShaderPrefix ? fragmentShaderPrefix : "";
    const bool changed = vertex != prefixes.vertexShader || fragment != prefixes.fragmentShader;
    prefixes.vertexShader = vertex;
    prefixes.fragmentShader = fragment;
    prefixes.effect = effectPrefix ? effectPrefix : "";
    // Programs built with the old preambles (another graphics level) would go on drawing that
    // level: they are dropped and built again, with the new ones, when next used.
    if (changed && gInitialized)
        ShaderResource::dropCombinations();
}
