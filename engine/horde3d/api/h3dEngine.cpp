#include "engine/horde3d/Horde3D.h"

#include "engine/horde3d/api/EngineOptions.h"
#include "engine/horde3d/api/FrameStats.h"
#include "engine/horde3d/api/MessageLog.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/renderer/SceneRenderer.h"
#include "engine/horde3d/resources/ShaderPrefixes.h"
#include "engine/horde3d/resources/ShaderResource.h"

#include <string>

using namespace Horde3D;

namespace
{
bool gInitialized = false;
std::string gPoppedMessage;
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
    return Modules::options().setOption(option, value);
}

float h3dGetStat(int param, bool reset)
{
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
