/*
 * Turns a material's JSON text into blend settings and a linked GL program. Loading first parses
 * the text into a plain settings struct without touching GL, then copies the blend state and
 * builds the program if shaders are given; the loaded flag is set only after all of that
 * succeeded. The program name and the three uniform locations change together: they are set after
 * a successful link and reset whenever the program is deleted or lost with its context.
 */
#include "engine/gui/cGuiShaderGLES20.h"

#include "engine/core/cJson.h"
#include "engine/core/cLogger.h"

#include <GLES2/gl2.h>

#include <strings.h>

#include <string>
#include <vector>

namespace Tesk
{

namespace
{

// Compiles one stage; 0 (logged with the driver's log, when it has one) on failure.
GLuint compileStage(GLenum stage, const char* source, const char* what)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL, so 1 means an empty log.
    if (length > 1)
    {
        std::vector<char> text(size_t(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        logMessage(kLogError, "%s: %s", what, text.data());
    }
    // The caller only gets 0 and could not delete the shader itself.
    glDeleteShader(shader);
    return 0;
}

const char* stringValue(const sJsonNode* node)
{
    // Accepts null, so the result of findChild can be passed straight in; a missing node and a
    // node of another type both give null.
    return node && node->type == sJsonNode::kString ? node->value : nullptr;
}

} // namespace

cGuiShaderGLES20::cGuiShaderGLES20(const char* name)
    : cGuiShader(name), mSrcBlend(GL_SRC_ALPHA), mDstBlend(GL_ONE_MINUS_SRC_ALPHA)
{}

cGuiShaderGLES20::~cGuiShaderGLES20()
{
    deleteProgram();
}

uint32_t cGuiShaderGLES20::blendFactorFromName(const char* name)
{
    static const struct
    {
        const char* name;
        GLenum factor;
    } kFactors[] = {
        {"zero", GL_ZERO},           {"one", GL_ONE},
        {"dst_color", GL_DST_COLOR}, {"one_minus_dst_color", GL_ONE_MINUS_DST_COLOR},
        {"src_alpha", GL_SRC_ALPHA}, {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
        {"src_color", GL_SRC_COLOR}, {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
    };
    // A null name matches nothing and ends as GL_ZERO, so a factor that is present but not a
    // string, such as "src": 5, gives zero and not the default.
    for (const auto& f : kFactors)
        if (name && strcasecmp(name, f.name) == 0)
            return f.factor;
    return GL_ZERO;
}

bool cGuiShaderGLES20::readSettings(const void* data, size_t size, sSettings& settings)
{
    // Reset before parsing, because load copies the blend settings even when this returns false.
    settings = sSettings();
    settings.srcBlend = GL_SRC_ALPHA;
    settings.dstBlend = GL_ONE_MINUS_SRC_ALPHA;
    // The reader parses in place and ends the text at its last byte: parse a copy with a NUL added.
    std::string text(static_cast<const char*>(data), data ? size : 0);
    text.push_back('\0');
    cJsonAllocator allocator;
    allocator.init(1024);
    const sJsonNode* root = parseJson(text.data(), text.size(), nullptr, nullptr, nullptr, allocator);
    if (!root || root->type != sJsonNode::kObject)
        return false;
    if (const sJsonNode* blend = root->findChild("AlphaBlend"))
    {
        const sJsonNode* enabled = blend->findChild("enabled");
        // An "AlphaBlend" object without "enabled" turns blending off, while leaving out the whole
        // object keeps it on.
        settings.alphaBlend = enabled && enabled->type == sJsonNode::kBool && std::string(enabled->value) == "true";
        if (const sJsonNode* src = blend->findChild("src"))
            settings.srcBlend = blendFactorFromName(stringValue(src));
        if (const sJsonNode* dst = blend->findChild("dst"))
            settings.dstBlend = blendFactorFromName(stringValue(dst));
    }
    if (const char* vertex = stringValue(root->findChild("VertexShader")))
    {
        // The flag records that the key was there, so an empty source string still counts as a
        // shader and goes to the compiler.
        settings.hasVertexShader = true;
        settings.vertexShader = vertex;
    }
    if (const char* fragment = stringValue(root->findChild("FragmentShader")))
    {
        settings.hasFragmentShader = true;
        settings.fragmentShader = fragment;
    }
    return true;
}

bool cGuiShaderGLES20::load(const void* data, size_t size)
{
    // A loaded material keeps its program and settings; unload has to come first.
    if (isLoaded())
    {
        logMessage(kLogError, "Already loaded");
        return false;
    }
    // A reload starts from the defaults, not from what the previous text said.
    deleteProgram();
    sSettings settings;
    const bool parsed = readSettings(data, size, settings);
    mAlphaBlend = settings.alphaBlend;
    mSrcBlend = settings.srcBlend;
    mDstBlend = settings.dstBlend;
    if (!parsed)
        return false;
    // No shaders at all is a material that draws nothing; half a pair, or a pair that does not
    // build, is a broken one, and a broken material must not count as loaded.
    if ((settings.hasVertexShader || settings.hasFragmentShader) &&
        !(settings.hasVertexShader && settings.hasFragmentShader &&
          compile(settings.vertexShader.c_str(), settings.fragmentShader.c_str())))
        return false;
    // Reached with both shaders built, or with neither given and the program still 0.
    setLoaded(true);
    return true;
}

bool cGuiShaderGLES20::compile(const char* vertexSource, const char* fragmentSource)
{
    // The old program goes first, so a failed build leaves program 0 and not the previous one.
    deleteProgram();
    GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, "Gui Vertex Shader");
    if (!vertex)
        return false;
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource, "Gui Fragment Shader");
    if (!fragment)
    {
        // Not attached to any program yet, so it has to be deleted here.
        glDeleteShader(vertex);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Flagged for deletion: they go with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // Attribute bindings take effect at the next link, so they must be made before glLinkProgram.
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 2, "aColor");
    glBindAttribLocation(program, 3, "aTexCoord0");
    glBindAttribLocation(program, 4, "aTexCoord1");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        // Deleting the program also detaches both shaders, and being flagged already, they are
        // freed with it.
        glDeleteProgram(program);
        return false;
    }
    mProgram = program;
    // Locations are known only after a successful link; a uniform that is absent or unused in the
    // shaders gives -1.
    mTransformLocation = glGetUniformLocation(program, "uTransform");
    mColorLocation = glGetUniformLocation(program, "uColor");
    mColor2Location = glGetUniformLocation(program, "uColor2");
    // glUniform1i writes to the program in use, so this one is made current to set its samplers.
    // The values stay with the program, so drawing need not set them again.
    glUseProgram(program);
    const GLint sampler0 = glGetUniformLocation(program, "uSampler0");
    if (sampler0 >= 0)
        glUniform1i(sampler0, 0);
    const GLint sampler1 = glGetUniformLocation(program, "uSampler1");
    if (sampler1 >= 0)
        glUniform1i(sampler1, 1);
    // Leaves no program in use, not the one that was current before the call.
    glUseProgram(0);
    return true;
}

bool cGuiShaderGLES20::unload()
{
    deleteProgram();
    // Clearing the flag is what allows a later load, which refuses a loaded material.
    setLoaded(false);
    return true;
}

bool cGuiShaderGLES20::restore()
{
    // The name is dropped without glDeleteProgram, since in the new context the same number may
    // belong to another program. The loaded flag is left alone, so rebuilding through load takes
    // an unload first.
    mProgram = 0;
    mTransformLocation = mColorLocation = mColor2Location = -1;
    return false;
}

void cGuiShaderGLES20::deleteProgram()
{
    if (mProgram)
        glDeleteProgram(mProgram);
    // With the name at 0 a repeated call deletes nothing, as when the destructor follows unload.
    mProgram = 0;
    mTransformLocation = mColorLocation = mColor2Location = -1;
}

} // namespace Tesk
