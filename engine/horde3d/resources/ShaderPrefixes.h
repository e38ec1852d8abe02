#pragma once

#include <string>

namespace Horde3D
{

// The preambles of h3dSetShaderPrefixes: the shader resource prepends the first two to every
// vertex and fragment program it compiles, and the third to an effect's text before its
// sections are preprocessed. Empty until set. Main thread only.
struct ShaderPrefixes
{
    std::string vertexShader;
    std::string fragmentShader;
    std::string effect;

    static ShaderPrefixes& get();
};

} // namespace Horde3D
