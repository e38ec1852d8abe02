/*
 * Brings up the OpenGL ES 2 device and creates, fills and frees its buffers, textures and shader
 * programs. init comes first, with the GL context current: it turns the driver's strings and
 * limits into _ext and _caps, and createTexture and applySamplerState decide by these. Objects are
 * kept in handle lists, with running byte totals for buffers and textures. Creating or updating an
 * object borrows a GL binding the state cache also tracks, so these methods end by rebinding
 * texture slot 0 or marking the index buffer pending. Vertex layouts must be registered before the
 * programs that draw with them, because createShader matches attributes against the layouts known
 * at that moment.
 */
#include "engine/horde3d/device/GpuDevice.h"

#include "engine/horde3d/base/EngineOptions.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Horde3D
{

// The header spells these enums as plain numbers and includes no GL header, so the build has to
// stop if one ever differs. Texture types go to glBindTexture unconverted.
static_assert(TextureTypes::Tex2D == GL_TEXTURE_2D && TextureTypes::Tex3D == GL_TEXTURE_3D_OES &&
              TextureTypes::TexCube == GL_TEXTURE_CUBE_MAP);
static_assert(IndexFormat::U16 == GL_UNSIGNED_SHORT && IndexFormat::U32 == GL_UNSIGNED_INT);
static_assert(PrimitiveType::Points == GL_POINTS && PrimitiveType::Lines == GL_LINES &&
              PrimitiveType::TriangleList == GL_TRIANGLES && PrimitiveType::TriangleStrip == GL_TRIANGLE_STRIP);

namespace
{

// vertPos has to appear as a semanticName in a vertex layout, otherwise createShader marks that
// layout as unusable with this program.
const char* defaultVSCode = "uniform mat4 viewProjMat;\n"
                            "uniform mat4 worldMat;\n"
                            "attribute vec3 vertPos;\n"
                            "void main() {\n"
                            "\tgl_Position = viewProjMat * worldMat * vec4( vertPos, 1.0 );\n"
                            "}\n";

// The precision qualifier is required: GLSL ES has no default float precision in fragment shaders,
// and the uniform would not compile without it.
const char* defaultFSCode = "uniform mediump vec4 color;\n"
                            "void main() {\n"
                            "\tgl_FragColor = color;\n"
                            "}\n";

const char* glText(GLenum name)
{
    // glGetString gives null on an error, for example without a current context. The replacement
    // keeps null away from strstr and the %s arguments in init.
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// An extension is present when its exact name is one of the blank-separated entries; a longer
// name that merely starts with it (GL_OES_depth_texture_cube_map) does not count.
bool hasExtension(const char* extensions, const char* name)
{
    size_t length = std::strlen(name);
    // The search resumes one character after a failed hit, so an exact entry behind a longer one
    // is still found. In "GL_OES_depth_texture_cube_map GL_OES_depth_texture" the hit at 0 is
    // followed by '_' and fails, the hit at 30 has a blank before it and the terminator after it.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // at[-1] is read only when the hit is not at the very start of the text.
        bool startsEntry = at == extensions || at[-1] == ' ';
        bool endsEntry = at[length] == ' ' || at[length] == '\0';
        if (startsEntry && endsEntry)
            return true;
    }
    return false;
}

// "OpenGL ES 3.2 Mesa 22.3.6": the number before the first '.' counts from the last blank before
// it. A text without '.' leaves the version as it was.
void parseVersion(const char* version, int& major, int& minor)
{
    const char* dot = std::strchr(version, '.');
    if (dot == nullptr)
        return;
    // For "OpenGL ES 3.2 Mesa 22.3.6" the walk back from the first '.' stops at the '3'. atoi ends
    // at the first non-digit, so "3.2 Mesa..." gives 3 and "2 Mesa..." gives 2.
    const char* start = dot;
    while (start > version && start[-1] != ' ')
        --start;
    major = std::atoi(start);
    minor = std::atoi(dot + 1);
}

// Decides between glCompressedTexImage2D and glTexImage2D in uploadTextureData. The range tests
// rely on the order of the TextureFormat values, so a new format must not land inside a range it
// does not belong to.
bool isCompressed(int format)
{
    return (format >= TextureFormat::DXT1 && format <= TextureFormat::DXT5) ||
           (format >= TextureFormat::PVRTCI_RGB_2BPP && format <= TextureFormat::ETC1);
}

// The GL view of a TextureFormat. Compressed formats leave both upload fields 0, because
// glCompressedTexImage2D takes neither.
struct GlFormat
{
    GLenum internalFormat;
    GLenum uploadFormat;
    GLenum uploadType;
};

// Uncompressed formats repeat the same value as internal and upload format, since OpenGL ES 2
// requires the two to match in glTexImage2D.
GlFormat glFormatOf(int format)
{
    switch (format)
    {
    case TextureFormat::RGBA8:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::DXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
    case TextureFormat::DXT3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
    case TextureFormat::DXT5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
    case TextureFormat::RGBA16F:
    case TextureFormat::RGBA32F:
        return {GL_RGBA, GL_RGBA, GL_FLOAT};
    case TextureFormat::DEPTH:
        // Depth texels are uploaded as 16-bit unsigned integers.
        return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case TextureFormat::PVRTCI_RGB_2BPP:
        return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTCI_RGBA_2BPP:
        return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTCI_RGB_4BPP:
        return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0};
    case TextureFormat::PVRTCI_RGBA_4BPP:
        return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0};
    case TextureFormat::ETC1:
        return {GL_ETC1_RGB8_OES, 0, 0};
    default:
        return {0, 0, 0};
    }
}

// Subtracting 1 flips the lowest set bit and the zeros below it, so only a single-bit value leaves
// nothing: 64 & 63 is 0, while 96 & 95 is 64.
bool isPowerOfTwo(int value)
{
    // 0 counts as a power of two.
    return (value & (value - 1)) == 0;
}

} // namespace

GpuDevice::GpuDevice()
{
    _caps.maxColBuffers = 1;
}

GpuDevice::~GpuDevice()
{
    // Handles are index + 1, hence i + 1. Render buffers go first, while the texture list they
    // hold handles into is still intact.
    for (uint32_t i = 0; i < _rendBufs.all().size(); ++i)
    {
        if (_rendBufs.all()[i].fbo != 0)
            destroyRenderBuffer(i + 1);
    }
    // Slots already freed were reset to a default record, so glObj is 0 and clientMem null here;
    // delete[] on null does nothing.
    for (GpuBuffer& buf : _buffers.all())
    {
        if (buf.glObj != 0)
            glDeleteBuffers(1, &buf.glObj);
        delete[] buf.clientMem;
    }
    for (GpuTexture& tex : _textures.all())
    {
        if (tex.glObj != 0)
            glDeleteTextures(1, &tex.glObj);
    }
    for (GpuShader& shader : _shaders.all())
    {
        if (shader.glProgram != 0)
            glDeleteProgram(shader.glProgram);
    }
}

void GpuDevice::checkExtensions(const char* extensions)
{
    // Starts from a cleared record, so a repeated probe keeps no flag from an earlier one.
    _ext = Extensions();

    // 3D textures and the multisample extensions need entry points the device does not load:
    // found or not, they end up off.
    _ext.texture3D = false;
    _ext.multisampledRenderToTexture = false;
    if (hasExtension(extensions, "GL_ANGLE_framebuffer_multisample"))
        _ext.angleFramebufferBlit = hasExtension(extensions, "GL_ANGLE_framebuffer_blit");
    _ext.angleFramebufferMultisample = false;

    _ext.occlusionQueryBoolean = hasExtension(extensions, "GL_EXT_occlusion_query_boolean");
    _ext.rgb8rgba8 = hasExtension(extensions, "GL_OES_rgb8_rgba8");
    _ext.textureFilterAnisotropic = hasExtension(extensions, "GL_EXT_texture_filter_anisotropic");
    _ext.pvrtc = hasExtension(extensions, "GL_IMG_texture_compression_pvrtc");
    _ext.s3tc = hasExtension(extensions, "GL_EXT_texture_compression_s3tc");
    _ext.dxt1 = hasExtension(extensions, "GL_EXT_texture_compression_dxt1");
    _ext.angleDxt3 = hasExtension(extensions, "GL_ANGLE_texture_compression_dxt3");
    _ext.angleDxt5 = hasExtension(extensions, "GL_ANGLE_texture_compression_dxt5");
    _ext.etc1 = hasExtension(extensions, "GL_OES_compressed_ETC1_RGB8_texture");
    _ext.shadowSamplers = hasExtension(extensions, "GL_EXT_shadow_samplers");
    _ext.oesDepthTexture = hasExtension(extensions, "GL_OES_depth_texture");
    _ext.angleDepthTexture = hasExtension(extensions, "GL_ANGLE_depth_texture");

    // The one extension entry point the device uses; without it discarding stays a no-op.
    _discardFramebuffer = nullptr;
    // The extension string is checked first because eglGetProcAddress may return a non-null
    // pointer even for a function the driver does not support.
    if (hasExtension(extensions, "GL_EXT_discard_framebuffer"))
        _discardFramebuffer = reinterpret_cast<void*>(eglGetProcAddress("glDiscardFramebufferEXT"));
    // The flag follows the pointer, not the string: an advertised extension whose entry point
    // cannot be loaded counts as absent.
    _ext.discardFramebuffer = _discardFramebuffer != nullptr;
}

// Reads the driver strings, parses version and extensions, and gives up before querying any limit
// if the version is too low. Only the version can fail the call; a missing extension just leaves
// its capability off.
bool GpuDevice::init()
{
    MessageLog& log = Modules::messageLog();
    bool failed = false;

    const char* vendor = glText(GL_VENDOR);
    const char* renderer = glText(GL_RENDERER);
    const char* version = glText(GL_VERSION);
    const char* extensions = glText(GL_EXTENSIONS);

    log.writeInfo("Initializing GLES2 backend using OpenGL ES driver '%s' by '%s' on '%s'", version, vendor, renderer);
    log.writeInfo("extensions: %s", extensions);

    // parseVersion leaves these untouched when the text has no '.', so an unreadable version stays
    // 1.0 and fails the check below.
    _versionMajor = 1;
    _versionMinor = 0;
    parseVersion(version, _versionMajor, _versionMinor);
    checkExtensions(extensions);

    // Major and minor are folded into one number: 3.2 gives 32 and passes, 1.1 gives 11 and fails.
    if (_versionMajor * 10 + _versionMinor < 20)
    {
        log.writeError("OpenGL 2.0 not available");
        failed = true;
    }
    if (!_ext.textureFilterAnisotropic)
        log.writeWarning("Extension EXT_texture_filter_anisotropic not supported");
    else if (std::strstr(renderer, "llvmpipe") != nullptr || std::strstr(renderer, "softpipe") != nullptr)
    {
        // Mesa's software rasterisers filter anisotropically texel by texel: it made a race frame four
        // to five times slower, for a difference hardly visible on the blocky voxel textures.
        _ext.textureFilterAnisotropic = false;
        log.writeInfo("Software rasteriser: anisotropic filtering off");
    }

    if (failed)
    {
        log.writeError("Failed to init renderer backend, debug info following");
        log.writeInfo("Supported extensions: '%s'", extensions);
        return false;
    }

    // Starts at 0, and glGetIntegerv leaves its output alone on an error.
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    _maxTexSize = value;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &value);
    _maxCubeMapSize = value;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    // _texSlots has MaxTextureUnits entries, so a driver offering more units, say 96, is cut to
    // 16.
    _caps.numTexUnits = uint32_t(std::clamp(value, 0, int(MaxTextureUnits)));
    // The platform's framebuffer need not be object 0, so whatever is bound at this point is
    // remembered as the default target.
    _defaultFBO = boundFramebuffer();

    // One flag stands for DXT1, DXT3 and DXT5 together in createTexture. It therefore needs either
    // the extension covering all of them or the three separate ones at once.
    _caps.texDXT = _ext.s3tc || (_ext.dxt1 && _ext.angleDxt3 && _ext.angleDxt5);
    _caps.texPVRTCI = _ext.pvrtc;
    _caps.texETC1 = _ext.etc1;
    _caps.texFloat = false;
    _caps.texDepth = _ext.oesDepthTexture || _ext.angleDepthTexture;
    _caps.texShadowCompare = _ext.shadowSamplers;
    _caps.tex3D = _ext.texture3D;
    // Stays off whatever the version, so createTexture warns about mipmapped textures whose sides
    // are not powers of two even on an ES 3 driver.
    _caps.texNPOT = false;
    _caps.rtMultisampling = _ext.angleFramebufferBlit || _ext.multisampledRenderToTexture;
    // Core OpenGL ES 2 has a single colour attachment per framebuffer.
    _caps.maxColBuffers = 1;
    _caps.occQuery = _ext.occlusionQueryBoolean;
    _caps.timerQuery = false;

    // The vendor must match exactly, the renderer only has to contain the text, so "Adreno (TM)
    // 430" matches as well as "Adreno (TM) 418".
    _caps.invariantWorkaround =
        std::strcmp(vendor, "Qualcomm") == 0 && std::strstr(renderer, "Adreno (TM) 4") != nullptr;
    // Queued as an error although nothing failed, since level 1 is what gets copied into the
    // engine log.
    if (_caps.invariantWorkaround)
        log.writeError("Workaround enabled: invariant specifiers are removed from shaders");

    // The 16-bit depth format is one that OpenGL ES 2 guarantees for renderbuffers.
    _caps.depthFormat = GL_DEPTH_COMPONENT16;
    initPixelStore();
    resetStates();
    return true;
}

void GpuDevice::initPixelStore()
{
    // GL's default alignment of 4 expects padded rows. A 16-bit depth image 3 texels wide has 6
    // bytes per row, but GL would step 8 and read the later rows shifted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

uint32_t GpuDevice::boundFramebuffer()
{
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return uint32_t(fbo);
}

// Returns index + 1, so the first layout sits at index 0 and gets handle 1.
// GpuShader::inputLayouts uses the same index. Attributes beyond MaxLayoutAttribs are dropped
// without a message.
uint32_t GpuDevice::registerVertexLayout(uint32_t numAttribs, const VertexLayoutAttrib* attribs)
{
    if (_numVertexLayouts == MaxVertexLayouts)
        return 0;
    VertexLayout& layout = _vertexLayouts[_numVertexLayouts];
    layout = VertexLayout();
    layout.numAttribs = std::min(numAttribs, MaxLayoutAttribs);
    for (uint32_t i = 0; i < layout.numAttribs; ++i)
        layout.attribs[i] = attribs[i];
    return ++_numVertexLayouts;
}

uint32_t GpuDevice::createVertexBuffer(uint32_t size, const void* data, bool clientMemory)
{
    return createBuffer(GL_ARRAY_BUFFER, size, data, clientMemory);
}

uint32_t GpuDevice::createIndexBuffer(uint32_t size, const void* data)
{
    uint32_t handle = createBuffer(GL_ELEMENT_ARRAY_BUFFER, size, data, false);
    // createBuffer ends with no index buffer bound in GL, which the state cache has to learn.
    forgetIndexBuffer();
    return handle;
}

uint32_t GpuDevice::createBuffer(uint32_t type, uint32_t size, const void* data, bool clientMemory)
{
    GpuBuffer buf;
    buf.type = type;
    buf.size = size;
    if (clientMemory)
    {
        // At least one byte is allocated even for size 0, because a non-null clientMem is how
        // updateBufferData recognises such a buffer. The trailing () zeroes the memory, so it has
        // defined contents when data is null.
        buf.clientMem = new unsigned char[size > 0 ? size : 1]();
        if (data != nullptr)
            std::memcpy(buf.clientMem, data, size);
    }
    else
    {
        glGenBuffers(1, &buf.glObj);
        glBindBuffer(type, buf.glObj);
        // With null data this only reserves storage, and the contents are undefined until
        // updateBufferData writes them.
        glBufferData(type, GLsizeiptr(size), data, GL_DYNAMIC_DRAW);
        glBindBuffer(type, 0);
    }
    _bufferMem += int32_t(size);
    // The list stores a copy of the record, which from then on owns clientMem.
    return _buffers.add(buf);
}

void GpuDevice::destroyBuffer(uint32_t bufObj)
{
    if (bufObj == 0)
        return;
    GpuBuffer& buf = _buffers.getRef(bufObj);
    if (buf.glObj != 0)
        glDeleteBuffers(1, &buf.glObj);
    delete[] buf.clientMem;
    // The size has to be taken off before remove, which resets the record that buf refers to.
    _bufferMem -= int32_t(buf.size);
    _buffers.remove(bufObj);
}

void GpuDevice::updateBufferData(uint32_t bufObj, uint32_t offset, uint32_t size, const void* data)
{
    GpuBuffer& buf = _buffers.getRef(bufObj);
    // Client memory is written directly, without touching any GL binding, so the index buffer
    // cache stays valid.
    if (buf.clientMem != nullptr)
    {
        std::memcpy(buf.clientMem + offset, data, size);
        return;
    }
    if (buf.glObj == 0)
        return;
    glBindBuffer(buf.type, buf.glObj);
    // Replacing the whole store lets the driver hand out fresh memory instead of waiting for draws
    // that still read the old contents. A partial write must keep the rest and uses
    // glBufferSubData.
    if (offset == 0 && size == buf.size)
        glBufferData(buf.type, GLsizeiptr(size), data, GL_DYNAMIC_DRAW);
    else
        glBufferSubData(buf.type, GLintptr(offset), GLsizeiptr(size), data);
    glBindBuffer(buf.type, 0);
    // The unbind above also removed the index buffer the cache believes is bound.
    if (buf.type == GL_ELEMENT_ARRAY_BUFFER)
        forgetIndexBuffer();
}

void GpuDevice::forgetIndexBuffer()
{
    // GL has no index buffer bound any more: say so in the cache, so the next commit binds the
    // requested one again.
    _curIndexBuf = 0;
    _pendingMask |= PendingMask::IndexBuffer;
}

// Works on the texture currently bound to tex.type on the active unit, so the caller binds tex
// first. Each field of samplerState is masked, shifted down and used as a table index; the tables
// cover every value a field can hold, including combinations without a name.
void GpuDevice::applySamplerState(GpuTexture& tex)
{
    // Indexed by the filter bits: 0 bilinear, 1 trilinear, 2 point, and the unnamed 3 acts like
    // point.
    static const GLint magFilters[] = {GL_LINEAR, GL_LINEAR, GL_NEAREST, GL_NEAREST};
    static const GLint mipFilters[] = {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                       GL_NEAREST_MIPMAP_NEAREST};
    // Three bits wide: Aniso4 is 0x8, shifted by 2 gives index 2 and 4.f. Aniso16 is index 4, and
    // the unnamed values 5 to 7 also give 16.
    static const float anisotropy[] = {1.f, 2.f, 4.f, 8.f, 16.f, 16.f, 16.f, 16.f};
    static const GLint wrapModes[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};

    uint32_t state = tex.samplerState;
    GLenum target = tex.type;
    uint32_t filter = state & SamplerState::FilterMask;
    // A depth comparison the driver cannot make is left to the shader's own taps, and those must
    // read whole texels: a filtered depth is the depth of no surface.
    const bool compareInDriver = _ext.shadowSamplers && !Modules::options().noDepthCompare;
    if ((state & SamplerState::CompLEqual) && !compareInDriver)
        filter = SamplerState::Point;

    // A mipmap filter on a texture without its mip chain makes it incomplete in GL, and it would
    // sample as black. hasMips therefore chooses the table.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, tex.hasMips ? mipFilters[filter] : magFilters[filter]);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilters[filter]);
    if (_ext.textureFilterAnisotropic)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy[(state & SamplerState::AnisoMask) >> 2]);
    // AddrUWrap is 0x20, shifted by 5 gives 1, GL_REPEAT. The V and W fields have the same two-bit
    // layout, 2 and 4 bits higher.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapModes[(state & SamplerState::AddrUMask) >> 5]);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapModes[(state & SamplerState::AddrVMask) >> 7]);
    if (_caps.tex3D)
        glTexParameteri(target, GL_TEXTURE_WRAP_R_OES, wrapModes[(state & SamplerState::AddrWMask) >> 9]);

    if (_ext.shadowSamplers && !Modules::options().noDepthCompare)
    {
        if (state & SamplerState::CompLEqual)
        {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
        else
        {
            // The compare mode is stored in the texture object, so it must be cleared when the
            // same texture is later used without comparison.
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE_EXT, GL_NONE);
        }
    }
}

// createTexture and uploadTextureData borrow unit 0 for their own binding. The cache still counts
// slot 0's texture as bound there, so it is put back. Unit 0 must be the active one; an empty slot
// is left with nothing bound.
void GpuDevice::rebindTextureSlot0()
{
    if (_texSlots[0].texObj != 0)
    {
        GpuTexture& tex = _textures.getRef(_texSlots[0].texObj);
        glBindTexture(tex.type, tex.glObj);
    }
}

// All refusals come before the first GL call, so a result of 0 leaves no GL object and no memory
// count behind. Only the object and its sampler state are set up; uploadTextureData later defines
// the images.
uint32_t GpuDevice::createTexture(uint32_t type, int width, int height, int depth, int format, bool hasMips,
                                  bool genMips, bool sRGB)
{
    MessageLog& log = Modules::messageLog();
    if (type != TextureTypes::Tex2D && type != TextureTypes::TexCube && type != TextureTypes::Tex3D)
    {
        log.writeWarning("Unsupported texture type: 0x%x", type);
        return 0;
    }
    if (type == TextureTypes::Tex3D && !_caps.tex3D)
    {
        log.writeWarning("3D textures are not supported on the GPU");
        return 0;
    }
    if (format < TextureFormat::RGBA8 || format > TextureFormat::ETC1)
    {
        log.writeWarning("Unsupported texture format: %d", format);
        return 0;
    }
    if (format >= TextureFormat::DXT1 && format <= TextureFormat::DXT5 && !_caps.texDXT)
    {
        log.writeWarning("Unsupported texture formats: DXT1,3,5");
        return 0;
    }
    if ((format == TextureFormat::RGBA16F || format == TextureFormat::RGBA32F) && !_caps.texFloat)
    {
        log.writeWarning("Unsupported texture formats: RGBA16F and RGBA32F");
        return 0;
    }
    if (format == TextureFormat::DEPTH && !_caps.texDepth)
    {
        log.writeWarning("Depth texture format is unsupported");
        return 0;
    }
    if (format >= TextureFormat::PVRTCI_RGB_2BPP && format <= TextureFormat::PVRTCI_RGBA_4BPP && !_caps.texPVRTCI)
    {
        log.writeWarning("Unsupported texture format: PVRTCI");
        return 0;
    }
    if (format == TextureFormat::ETC1 && !_caps.texETC1)
    {
        log.writeWarning("Unsupported texture format: ETC1");
        return 0;
    }
    // A size of 0 passes; only negative values are refused, before they are converted to unsigned.
    if (width < 0 || height < 0 || depth < 0)
    {
        log.writeWarning("Invalid texture size %d x %d x %d", width, height, depth);
        return 0;
    }
    // Cube maps have their own, often lower, limit in GL. uploadTextureData relies on this check
    // and does not repeat it.
    const int maxSide = type == TextureTypes::TexCube ? _maxCubeMapSize : _maxTexSize;
    if (width > maxSide || height > maxSide || depth > maxSide)
    {
        log.writeWarning("Texture size %d x %d x %d exceeds the GPU's maximum of %d", width, height, depth, maxSide);
        return 0;
    }

    // Only a warning: the texture is still created. OpenGL ES 2 does not support mipmaps on sizes
    // that are not powers of two.
    if (!_caps.texNPOT && (hasMips || genMips) && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        log.writeWarning("Texture has non-power-of-two dimensions although NPOT is not supported by GPU");

    GpuTexture tex;
    tex.type = type;
    tex.format = uint32_t(format);
    tex.width = uint32_t(width);
    tex.height = uint32_t(height);
    tex.depth = uint32_t(depth);
    // The request takes effect only while the engine option is on, so a later change of the option
    // does not reach existing textures.
    tex.sRGB = sRGB && Modules::options().sRGBLinearization;
    tex.genMips = genMips;
    tex.hasMips = hasMips;
    tex.glFmt = glFormatOf(format).internalFormat;
    // State 0 means bilinear, no anisotropy, clamped and no comparison. It is applied below so
    // that the record and the GL object agree from the start.
    tex.samplerState = 0;

    glGenTextures(1, &tex.glObj);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(tex.type, tex.glObj);
    applySamplerState(tex);
    glBindTexture(tex.type, 0);
    rebindTextureSlot0();

    // A third more for the mip chain, to the nearest byte.
    uint64_t size = textureDataSize(format, tex.width, tex.height, tex.depth);
    // A base level of 262144 bytes adds 262145 / 3 = 87381, giving 349525. For a cube map this is
    // then counted six times, 2097150.
    if (hasMips || genMips)
        size += (size + 1) / 3;
    tex.memSize = type == TextureTypes::TexCube ? size * 6 : size;
    _textureMem += int64_t(tex.memSize);

    return _textures.add(tex);
}

void GpuDevice::uploadTextureData(uint32_t texObj, int slice, int mipLevel, const void* pixels)
{
    GpuTexture& tex = _textures.getRef(texObj);
    // The level limit keeps the shifts below defined, as shifting a 32-bit value by 32 or more is
    // not. The slice limit keeps the face target within the six cube faces.
    if (tex.glObj == 0 || mipLevel < 0 || mipLevel > 31 || slice < 0 || slice > 5)
        return;
    int format = int(tex.format);
    GlFormat gl = glFormatOf(format);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(tex.type, tex.glObj);

    // Textures beyond the driver's limits were refused when they were created.
    int width = std::max(int(tex.width >> mipLevel), 1);
    // Each level halves the size but never goes below 1: a 256 x 64 texture at level 7 is 2 wide,
    // and 64 >> 7 = 0 becomes 1 high.
    int height = std::max(int(tex.height >> mipLevel), 1);
    if (tex.type != TextureTypes::Tex3D)
    {
        GLenum target =
            tex.type == TextureTypes::TexCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice) : GLenum(GL_TEXTURE_2D);
        // GL_ANGLE_depth_texture only accepts null pixels, so the call just allocates storage.
        if (format == TextureFormat::DEPTH && _ext.angleDepthTexture)
            pixels = nullptr;
        if (isCompressed(format))
            glCompressedTexImage2D(target, mipLevel, tex.glFmt, width, height, 0,
                                   GLsizei(textureDataSize(format, uint32_t(width), uint32_t(height), 1)), pixels);
        else
            glTexImage2D(target, mipLevel, GLint(tex.glFmt), width, height, 0, gl.uploadFormat, gl.uploadType, pixels);

        // Mipmaps of a cube map need all six faces defined, so they are generated after face 5.
        // Callers have to upload that face last.
        if (tex.genMips && (tex.type != TextureTypes::TexCube || slice == 5))
            glGenerateMipmap(tex.type);
    }

    glBindTexture(tex.type, 0);
    rebindTextureSlot0();
}

void GpuDevice::destroyTexture(uint32_t texObj)
{
    if (texObj == 0)
        return;
    GpuTexture& tex = _textures.getRef(texObj);
    if (tex.glObj != 0)
        glDeleteTextures(1, &tex.glObj);
    // memSize is read before remove resets the record, and it is the same amount createTexture
    // added, so the total balances.
    _textureMem -= int64_t(tex.memSize);
    _textures.remove(texObj);
}

bool GpuDevice::getTextureData(uint32_t /*texObj*/, int /*slice*/, int /*mipLevel*/, void* /*buffer*/)
{
    Modules::messageLog().writeWarning("getTextureData is not supported with OpenGL ES 2.0 renderer");
    return false;
}

uint64_t GpuDevice::getTextureMem(uint32_t texObj)
{
    return texObj == 0 ? 0 : _textures.getRef(texObj).memSize;
}

namespace
{
// Compiles one stage; 0 on failure, with the info log in log after the heading.
GLuint compileShader(GLenum stage, const char* source, const char* heading, std::string& log)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator, so 1 means an empty log.
    if (length > 1)
    {
        std::string info(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, info.data());
        // Cuts the string at the first terminator, so no trailing null characters end up in the
        // log.
        info.resize(std::strlen(info.c_str()));
        log = heading + info;
    }
    glDeleteShader(shader);
    return 0;
}
} // namespace

// Compiles both stages, links them and then works out, for each registered vertex layout, which
// attribute goes to which location. Each failure path deletes what was created so far. A null
// source is compiled as empty text.
uint32_t GpuDevice::createShader(const char* vertexShaderSrc, const char* fragmentShaderSrc)
{
    _shaderLog.clear();
    GLuint vs =
        compileShader(GL_VERTEX_SHADER, vertexShaderSrc ? vertexShaderSrc : "", "[Vertex Shader]\n", _shaderLog);
    if (vs == 0)
        return 0;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSrc ? fragmentShaderSrc : "", "[Fragment Shader]\n",
                              _shaderLog);
    if (fs == 0)
    {
        glDeleteShader(vs);
        return 0;
    }

    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // GL keeps them alive while they are attached.
    glDeleteShader(vs);
    glDeleteShader(fs);

    _shaderLog.clear();
    glLinkProgram(program);
    GLint length = 0;
    // Read before the link status is checked, so warnings from a successful link also end up in
    // the shader log.
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1)
    {
        std::string info(size_t(length), '\0');
        glGetProgramInfoLog(program, length, nullptr, info.data());
        info.resize(std::strlen(info.c_str()));
        _shaderLog = "[Linking]\n" + info;
    }
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE)
    {
        glDeleteProgram(program);
        return 0;
    }

    GpuShader shader;
    shader.glProgram = program;

    GLint attribCount = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attribCount);
    // Layouts registered later keep the default valid = false in this program, and the layout
    // commit refuses them.
    for (uint32_t l = 0; l < _numVertexLayouts; ++l)
    {
        const VertexLayout& layout = _vertexLayouts[l];
        GpuInputLayout& input = shader.inputLayouts[l];
        std::fill(std::begin(input.attribIndices), std::end(input.attribIndices), int8_t(-1));
        input.valid = true;
        // Goes over the attributes the program really reads. With the default vertex shader, a
        // layout of vertPos and a normal stays valid with the normal at -1, while a layout without
        // vertPos becomes invalid. A program without attributes accepts every layout.
        for (GLint a = 0; a < attribCount; ++a)
        {
            char name[32] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program, GLuint(a), sizeof(name), nullptr, &size, &type, name);
            bool fed = false;
            for (uint32_t i = 0; i < layout.numAttribs; ++i)
            {
                if (layout.attribs[i].semanticName == name)
                {
                    // The location is asked for by name because the index a of an active attribute
                    // is not its location.
                    input.attribIndices[i] = int8_t(glGetAttribLocation(program, name));
                    fed = true;
                }
            }
            if (!fed)
            {
                // A program input this layout cannot feed: the program cannot draw with it.
                input.valid = false;
                break;
            }
        }
    }
    return _shaders.add(shader);
}

void GpuDevice::destroyShader(uint32_t shaderId)
{
    if (shaderId == 0)
        return;
    GpuShader& shader = _shaders.getRef(shaderId);
    if (shader.glProgram != 0)
        glDeleteProgram(shader.glProgram);
    _shaders.remove(shaderId);
}

void GpuDevice::bindShader(uint32_t shaderId)
{
    // Handle 0 unbinds the program.
    glUseProgram(shaderId != 0 ? _shaders.getRef(shaderId).glProgram : 0);
    _curShaderId = shaderId;
    // The new program may read other attribute locations.
    _pendingMask |= PendingMask::VertexLayout;
}

int GpuDevice::getShaderConstLoc(uint32_t shaderId, const char* name)
{
    // GL gives -1 for a name that is not an active uniform, including one the compiler removed as
    // unused. The glUniform calls silently ignore location -1.
    return glGetUniformLocation(_shaders.getRef(shaderId).glProgram, name);
}

int GpuDevice::getShaderSamplerLoc(uint32_t shaderId, const char* name)
{
    return glGetUniformLocation(_shaders.getRef(shaderId).glProgram, name);
}

// Writes to whichever program is bound, so bindShader has to come first and loc must belong to
// that program. The values are read as floats for every type, and count is in elements, so two
// Float44 take 32 floats. An unknown type is ignored.
void GpuDevice::setShaderConst(int loc, int type, const void* values, uint32_t count)
{
    const GLfloat* data = static_cast<const GLfloat*>(values);
    switch (type)
    {
    case ShaderConstType::Float:
        glUniform1fv(loc, GLsizei(count), data);
        break;
    case ShaderConstType::Float2:
        glUniform2fv(loc, GLsizei(count), data);
        break;
    case ShaderConstType::Float3:
        glUniform3fv(loc, GLsizei(count), data);
        break;
    case ShaderConstType::Float4:
        glUniform4fv(loc, GLsizei(count), data);
        break;
    case ShaderConstType::Float44:
        // OpenGL ES 2 only accepts GL_FALSE for transposing, so matrices must arrive in
        // column-major order.
        glUniformMatrix4fv(loc, GLsizei(count), GL_FALSE, data);
        break;
    case ShaderConstType::Float33:
        glUniformMatrix3fv(loc, GLsizei(count), GL_FALSE, data);
        break;
    default:
        break;
    }
}

void GpuDevice::setShaderSampler(int loc, uint32_t texUnit)
{
    // A sampler uniform takes the plain unit index, 0 for the first unit, not the GL_TEXTURE0
    // enum.
    glUniform1i(loc, GLint(texUnit));
}

const char* GpuDevice::getDefaultVSCode()
{
    return defaultVSCode;
}

const char* GpuDevice::getDefaultFSCode()
{
    return defaultFSCode;
}

} // namespace Horde3D
