#pragma once

// The game's three graphics levels as the benchmarks draw them: the pipeline of each and the shader
// preamble that turns its effects on.
namespace testing_support
{

struct sGraphicsLevel
{
    const char* pipeline;
    const char* defines;
};

inline const sGraphicsLevel kGraphicsLevels[3] = {
    {"forward.pipeline", ""},
    {"forward_bloom.pipeline", "#define _FLAG_COLORING_AND_VIGNETTE\n"},
    {"forward_shadow_bloom.pipeline", "#define _FLAG_SHADOWMAP\n#define _FLAG_COLORING_AND_VIGNETTE\n"},
};

} // namespace testing_support
