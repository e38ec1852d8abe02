#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/gui/cGuiShaderGLES20.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
bool isBlendFactor(uint32_t factor)
{
    switch (factor)
    {
    case GL_ZERO:
    case GL_ONE:
    case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_SRC_COLOR:
    case GL_ONE_MINUS_SRC_COLOR:
        return true;
    default:
        return false;
    }
}
} // namespace

// ".gmt" texts as a mod or a damaged package may bring them: the reader stays inside the text,
// gives only blend factors GL knows, and reads the same text the same way twice (it parses a copy,
// never the caller's bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reading past the end is caught.
    const std::vector<uint8_t> text(data, data + size);
    Tesk::cGuiShaderGLES20::sSettings first, second;
    const bool parsed = Tesk::cGuiShaderGLES20::readSettings(text.data(), text.size(), first);
    if (!isBlendFactor(first.srcBlend) || !isBlendFactor(first.dstBlend))
        __builtin_trap();
    if (Tesk::cGuiShaderGLES20::readSettings(text.data(), text.size(), second) != parsed ||
        second.alphaBlend != first.alphaBlend || second.srcBlend != first.srcBlend ||
        second.dstBlend != first.dstBlend || second.vertexShader != first.vertexShader ||
        second.fragmentShader != first.fragmentShader || second.hasVertexShader != first.hasVertexShader ||
        second.hasFragmentShader != first.hasFragmentShader)
        __builtin_trap();
    if (!std::equal(text.begin(), text.end(), data))
        __builtin_trap();
    return 0;
}
