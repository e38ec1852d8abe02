/*
 * Stands between the renderer and the GL driver: it defines functions with the names of GL calls,
 * writes each call down as text and passes it on to the real function. A Recording object switches
 * the list on for its lifetime and offers searches over it, while a StringOverride replaces what
 * glGetString answers. The wrappers and both classes share the globals below. The discard
 * extension is fetched at run time instead of linked, so it is caught in eglGetProcAddress.
 */
#include "engine/horde3d/tests/GlRecorder.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <dlfcn.h>

#include <cstring>
#include <map>

namespace gl_recorder
{

namespace
{
// Shared by the wrappers without a lock, so GL calls and Recording objects belong on one thread.
bool gRecording = false;
std::vector<std::string> gCalls;
// Keyed by the glGetString name. Map entries keep their address when others are added or removed,
// so a text handed out stays valid until its own override changes or ends.
std::map<unsigned, std::string> gStrings;

// RTLD_NEXT searches the libraries after the one holding this code. An ordinary lookup could find
// the wrapper of the same name and make it call itself without end. The name must be exported by a
// library later in the search order.
template <class F> F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

void record(std::string text)
{
    // Callers build the text before this check, so outside a Recording it is simply dropped.
    if (gRecording)
        gCalls.push_back(std::move(text));
}

// Starts from an empty list. Only one Recording should exist at a time: a second one would clear
// the first one's calls and, when it ends, switch recording off for both.
Recording::Recording()
{
    gCalls.clear();
    gRecording = true;
}

// The list is emptied as well, so a reference from calls() has nothing left to show afterwards;
// copy what is needed before this point.
Recording::~Recording()
{
    gRecording = false;
    gCalls.clear();
}

// Returns the live list, not a snapshot. Further GL calls append to it and may move its elements,
// so do not hold iterators or element references across rendering.
const std::vector<std::string>& Recording::calls() const
{
    return gCalls;
}

// Compares only the start of each text, so a name that begins another name counts both:
// "glBlendFunc" also matches glBlendFuncSeparate, and "glClear" matches glClearColor and
// glClearDepthf. An empty prefix counts all calls.
size_t Recording::count(const std::string& prefix) const
{
    size_t n = 0;
    for (const std::string& c : gCalls)
        n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
}

// Gives the position of the first match, or -1 if there is none. Comparing two positions shows
// which call came first, but check for -1 beforehand, as it is smaller than any real position.
int Recording::indexOf(const std::string& prefix) const
{
    for (size_t i = 0; i < gCalls.size(); ++i)
    {
        if (gCalls[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    }
    return -1;
}

// Recording stays on, so a test can drop the calls made during its preparation and look only at
// what follows.
void Recording::clear()
{
    gCalls.clear();
}

// Affects glGetString calls made from now on. Code that reads a string once at start-up needs the
// override in place before that. A second override of the same name replaces the first text.
StringOverride::StringOverride(unsigned name, std::string text) : mName(name)
{
    gStrings[name] = std::move(text);
}

StringOverride::~StringOverride()
{
    // Removes the entry whichever override set it, so after two overlapping ones for the same name
    // the driver's own text returns as soon as either ends.
    gStrings.erase(mName);
}

// Asks the driver directly, so it gives the real text even while an override is active. A null
// answer becomes an empty string.
std::string driverString(unsigned name)
{
    static auto fn = real<decltype(&glGetString)>("glGetString");
    const GLubyte* text = fn(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace gl_recorder

using gl_recorder::call;
using gl_recorder::real;
using gl_recorder::record;

// Each wrapper records its call and forwards it; data pointers are left out of the text.
#define FORWARD(name, ...)                                                                                             \
    static auto fn = real<decltype(&name)>(#name);                                                                     \
    fn(__VA_ARGS__)

// C linkage keeps the plain GL names, which is what lets calls from the renderer bind to these
// functions. In each wrapper the static pointer in FORWARD is looked up on the first call and
// reused afterwards.
extern "C"
{

    // Unlike the other wrappers this one records nothing. An overridden name is answered without
    // asking the driver, and the pointer is valid only while that override lasts.
    const GLubyte* GL_APIENTRY glGetString(GLenum name)
    {
        auto it = gl_recorder::gStrings.find(name);
        if (it != gl_recorder::gStrings.end())
            return reinterpret_cast<const GLubyte*>(it->second.c_str());
        static auto fn = real<decltype(&glGetString)>("glGetString");
        return fn(name);
    }

    void GL_APIENTRY glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        // Recorded before it is forwarded, as in the wrappers below, so the list follows the order
        // in which the renderer made its calls.
        record(call("glViewport", x, y, w, h));
        FORWARD(glViewport, x, y, w, h);
    }

    void GL_APIENTRY glScissor(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        record(call("glScissor", x, y, w, h));
        FORWARD(glScissor, x, y, w, h);
    }

    void GL_APIENTRY glEnable(GLenum cap)
    {
        record(call("glEnable", cap));
        FORWARD(glEnable, cap);
    }

    void GL_APIENTRY glDisable(GLenum cap)
    {
        record(call("glDisable", cap));
        FORWARD(glDisable, cap);
    }

    void GL_APIENTRY glCullFace(GLenum mode)
    {
        record(call("glCullFace", mode));
        FORWARD(glCullFace, mode);
    }

    void GL_APIENTRY glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a)
    {
        record(call("glColorMask", r, g, b, a));
        FORWARD(glColorMask, r, g, b, a);
    }

    void GL_APIENTRY glBlendFunc(GLenum src, GLenum dst)
    {
        record(call("glBlendFunc", src, dst));
        FORWARD(glBlendFunc, src, dst);
    }

    void GL_APIENTRY glBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha)
    {
        record(call("glBlendFuncSeparate", srcRGB, dstRGB, srcAlpha, dstAlpha));
        FORWARD(glBlendFuncSeparate, srcRGB, dstRGB, srcAlpha, dstAlpha);
    }

    void GL_APIENTRY glDepthMask(GLboolean flag)
    {
        record(call("glDepthMask", flag));
        FORWARD(glDepthMask, flag);
    }

    void GL_APIENTRY glDepthFunc(GLenum func)
    {
        record(call("glDepthFunc", func));
        FORWARD(glDepthFunc, func);
    }

    void GL_APIENTRY glBindBuffer(GLenum target, GLuint buffer)
    {
        record(call("glBindBuffer", target, buffer));
        FORWARD(glBindBuffer, target, buffer);
    }

    void GL_APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
    {
        // Size and usage are kept but not the contents: a test can tell how much was uploaded, not
        // what.
        record(call("glBufferData", target, size, usage));
        FORWARD(glBufferData, target, size, data, usage);
    }

    void GL_APIENTRY glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
    {
        // Offset and size tell an update of part of a buffer from one of the whole.
        record(call("glBufferSubData", target, offset, size));
        FORWARD(glBufferSubData, target, offset, size, data);
    }

    void GL_APIENTRY glActiveTexture(GLenum texture)
    {
        record(call("glActiveTexture", texture));
        FORWARD(glActiveTexture, texture);
    }

    void GL_APIENTRY glBindTexture(GLenum target, GLuint texture)
    {
        record(call("glBindTexture", target, texture));
        FORWARD(glBindTexture, target, texture);
    }

    void GL_APIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param)
    {
        record(call("glTexParameteri", target, pname, param));
        FORWARD(glTexParameteri, target, pname, param);
    }

    void GL_APIENTRY glTexParameterf(GLenum target, GLenum pname, GLfloat param)
    {
        record(call("glTexParameterf", target, pname, param));
        FORWARD(glTexParameterf, target, pname, param);
    }

    void GL_APIENTRY glGenerateMipmap(GLenum target)
    {
        record(call("glGenerateMipmap", target));
        FORWARD(glGenerateMipmap, target);
    }

    void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* pixels)
    {
        record(call("glTexImage2D", target, level, internalformat, width, height, border, format, type));
        FORWARD(glTexImage2D, target, level, internalformat, width, height, border, format, type, pixels);
    }

    void GL_APIENTRY glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                            GLsizei height, GLint border, GLsizei imageSize, const void* data)
    {
        record(call("glCompressedTexImage2D", target, level, internalformat, width, height, border, imageSize));
        FORWARD(glCompressedTexImage2D, target, level, internalformat, width, height, border, imageSize, data);
    }

    void GL_APIENTRY glEnableVertexAttribArray(GLuint index)
    {
        record(call("glEnableVertexAttribArray", index));
        FORWARD(glEnableVertexAttribArray, index);
    }

    void GL_APIENTRY glDisableVertexAttribArray(GLuint index)
    {
        record(call("glDisableVertexAttribArray", index));
        FORWARD(glDisableVertexAttribArray, index);
    }

    void GL_APIENTRY glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                           const void* pointer)
    {
        // The pointer argument is left out, so two calls that differ only in their attribute
        // offset give the same text.
        record(call("glVertexAttribPointer", index, size, type, normalized, stride));
        FORWARD(glVertexAttribPointer, index, size, type, normalized, stride, pointer);
    }

    void GL_APIENTRY glBindFramebuffer(GLenum target, GLuint framebuffer)
    {
        record(call("glBindFramebuffer", target, framebuffer));
        FORWARD(glBindFramebuffer, target, framebuffer);
    }

    void GL_APIENTRY glClear(GLbitfield mask)
    {
        record(call("glClear", mask));
        FORWARD(glClear, mask);
    }

    void GL_APIENTRY glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
    {
        record(call("glClearColor", r, g, b, a));
        FORWARD(glClearColor, r, g, b, a);
    }

    void GL_APIENTRY glClearDepthf(GLfloat depth)
    {
        record(call("glClearDepthf", depth));
        FORWARD(glClearDepthf, depth);
    }

    void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        record(call("glDrawArrays", mode, first, count));
        FORWARD(glDrawArrays, mode, first, count);
    }

    void GL_APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        // Here the pointer is recorded, because with an index buffer bound it is a byte offset
        // into that buffer and tells where the draw starts.
        record(call("glDrawElements", mode, count, type, indices));
        FORWARD(glDrawElements, mode, count, type, indices);
    }

    // The first vector's values are kept, so a test can tell which value was uploaded.
    void GL_APIENTRY glUniform4fv(GLint location, GLsizei count, const GLfloat* value)
    {
        // Reads four floats whatever count says, so value must point to at least one full vector.
        // With a count of 3, only the first 4 of the 12 floats appear in the text.
        record(call("glUniform4fv", location, count, value[0], value[1], value[2], value[3]));
        FORWARD(glUniform4fv, location, count, value);
    }

    void GL_APIENTRY glUseProgram(GLuint program)
    {
        record(call("glUseProgram", program));
        FORWARD(glUseProgram, program);
    }

    void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                  void* pixels)
    {
        record(call("glReadPixels", x, y, width, height, format, type));
        FORWARD(glReadPixels, x, y, width, height, format, type, pixels);
    }

    // The driver's function, stored by eglGetProcAddress before it hands out the wrapper below, so
    // it is set by the time the wrapper is called.
    static PFNGLDISCARDFRAMEBUFFEREXTPROC gDiscardFramebuffer = nullptr;

    static void GL_APIENTRY recordDiscardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments)
    {
        std::string text = call("glDiscardFramebufferEXT", target, count);
        // The attachments are written out one by one, since the array's address would say nothing
        // about which buffers were discarded.
        for (GLsizei i = 0; i < count; ++i)
            text += " " + std::to_string(attachments[i]);
        record(text);
        gDiscardFramebuffer(target, count, attachments);
    }

    __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* procname)
    {
        static auto fn = real<decltype(&eglGetProcAddress)>("eglGetProcAddress");
        __eglMustCastToProperFunctionPointerType proc = fn(procname);
        // A null result is passed on unchanged, so an extension function the driver does not
        // provide still looks absent to the renderer. Functions with other names are returned as
        // they are, and calls through them are not recorded.
        if (proc != nullptr && std::strcmp(procname, "glDiscardFramebufferEXT") == 0)
        {
            gDiscardFramebuffer = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(proc);
            return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(&recordDiscardFramebuffer);
        }
        return proc;
    }

} // extern "C"
