#pragma once

#include <cstdint>

namespace Tesk
{

// One graphics level: the render pipeline file it draws with and the shader preamble that switches
// its effects on (given to the vertex and fragment shaders alike).
struct sGraphicsLevel
{
    const char* pipelineName;
    const char* shaderDefines;
};

// The game's graphics levels, cheapest first: plain forward lighting; colour grading, vignette and
// bloom; and those with the sun's shadow map.
inline constexpr sGraphicsLevel kGraphicsLevels[3] = {
    {"forward.pipeline", ""},
    {"forward_bloom.pipeline", "#define _FLAG_COLORING_AND_VIGNETTE\n"},
    {"forward_shadow_bloom.pipeline", "#define _FLAG_SHADOWMAP\n#define _FLAG_COLORING_AND_VIGNETTE\n"},
};

// The level a detail setting draws at: 0 and 1 their own, every other value the highest.
inline constexpr const sGraphicsLevel& graphicsLevelForDetail(int32_t detail)
{
    return kGraphicsLevels[detail == 0 ? 0 : detail == 1 ? 1 : 2];
}

} // namespace Tesk
