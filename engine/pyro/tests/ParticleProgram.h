#pragma once

#include <GLES2/gl2.h>

namespace pyro_test
{

// Compiles and links a program for what the OpenGL ES 2 particle device draws: its attributes are
// bound where the device puts them (position 0, colour 2, texture coordinates 3) under the names
// aPosition, aColor and aTexCoord. 0 when it does not link.
inline GLuint linkParticleProgram(const char* vertexShader, const char* fragmentShader)
{
    GLuint program = glCreateProgram();
    for (auto [type, source] :
         {std::pair{GLenum(GL_VERTEX_SHADER), vertexShader}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragmentShader}})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 2, "aColor");
    glBindAttribLocation(program, 3, "aTexCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace pyro_test
