#pragma once

#include "engine/horde3d/device/TextureFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Horde3D
{

// What the GL driver offers, filled by GpuDevice::init.
struct GpuCaps
{
    bool texDXT = false;
    bool texPVRTCI = false;
    bool texETC1 = false;
    bool texFloat = false; // float textures are never offered
    bool texDepth = false;
    bool texShadowCompare = false;
    bool tex3D = false; // 3D textures need entry points the device does not load
    bool texNPOT = false;
    uint32_t numTexUnits = 0; // at most 16
    bool rtMultisampling = false;
    uint32_t maxColBuffers = 1;
    bool occQuery = false; // recorded only; no query is issued
    bool timerQuery = false;
    bool invariantWorkaround = false; // shader code loading drops `invariant` specifiers
    uint32_t depthFormat = 0;         // storage of depth renderbuffers
};

// Texture targets (the GL enums).
struct TextureTypes
{
    enum List
    {
        Tex2D = 0x0DE1,
        Tex3D = 0x806F,
        TexCube = 0x8513
    };
};

// Index formats (the GL enums).
struct IndexFormat
{
    enum List
    {
        U16 = 0x1403,
        U32 = 0x1405
    };
};

// Primitive kinds for draw and drawIndexed (the GL enums).
struct PrimitiveType
{
    enum List
    {
        Points = 0x0000,
        Lines = 0x0001,
        TriangleList = 0x0004,
        TriangleStrip = 0x0005
    };
};

// Vertex attribute formats of a vertex layout.
struct VertexAttribFormat
{
    enum List
    {
        Float = 0,
        UnsignedByte = 1,
        UnsignedByteNormalized = 2
    };
};

// Sampler state bit field: filter, anisotropy, address modes and depth comparison.
struct SamplerState
{
    enum Flags
    {
        Bilinear = 0x0,
        Trilinear = 0x1,
        Point = 0x2,
        FilterMask = 0x3,
        Aniso1 = 0x0,
        Aniso2 = 0x4,
        Aniso4 = 0x8,
        Aniso8 = 0xC,
        Aniso16 = 0x10,
        AnisoMask = 0x1C,
        AddrUClamp = 0x0,
        AddrUWrap = 0x20,
        AddrUMask = 0x60,
        AddrVClamp = 0x0,
        AddrVWrap = 0x80,
        AddrVMask = 0x180,
        AddrWClamp = 0x0,
        AddrWWrap = 0x200,
        AddrWMask = 0x600,
        AddrClamp = AddrUClamp | AddrVClamp | AddrWClamp,
        AddrWrap = AddrUWrap | AddrVWrap | AddrWWrap,
        CompLEqual = 0x800
    };
};

// Shader constant types for setShaderConst.
struct ShaderConstType
{
    enum List
    {
        Float = 0,
        Float2 = 1,
        Float3 = 2,
        Float4 = 3,
        Float44 = 4,
        Float33 = 5
    };
};

struct CullMode
{
    enum List
    {
        Back = 0,
        Front = 1,
        None = 2
    };
};

struct FillMode
{
    enum List
    {
        Solid = 0,
        Wireframe = 1
    };
};

struct BlendFunc
{
    enum List
    {
        Zero = 0,
        One = 1,
        SrcAlpha = 2,
        OneMinusSrcAlpha = 3,
        DestColor = 4,
        DestAlpha = 5
    };
};

struct DepthFunc
{
    enum List
    {
        LessEqual = 0,
        Less = 1,
        Equal = 2,
        Greater = 3,
        GreaterEqual = 4,
        Always = 5
    };
};

// Flags of clear.
struct ClearFlags
{
    enum Flags
    {
        Color0 = 1,
        Color1 = 2,
        Color2 = 4,
        Color3 = 8,
        Depth = 16
    };
};

// Bits of the state cache's pending mask and of commitStates' filter.
struct PendingMask
{
    enum Flags
    {
        Viewport = 1,
        IndexBuffer = 2,
        VertexLayout = 4,
        Textures = 8,
        Scissor = 16,
        RenderStates = 32,
        All = 0xFFFFFFFF
    };
};

struct VertexLayoutAttrib
{
    std::string semanticName; // the shader attribute it feeds
    uint32_t vbSlot = 0;
    uint32_t size = 0; // component count
    uint32_t offset = 0;
    uint32_t format = VertexAttribFormat::Float;
};

const uint32_t MaxVertexLayouts = 16;
const uint32_t MaxLayoutAttribs = 16;
const uint32_t MaxVertexBufferSlots = 16;
const uint32_t MaxTextureUnits = 16;
const uint32_t MaxColorBuffers = 4;
const uint32_t DepthBufferIndex = 32; // buffer index of a render buffer's depth texture

struct VertexLayout
{
    uint32_t numAttribs = 0;
    VertexLayoutAttrib attribs[MaxLayoutAttribs];
};

struct GpuBuffer
{
    uint32_t type = 0;  // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER
    uint32_t glObj = 0; // 0 for a client-memory buffer
    uint32_t size = 0;
    unsigned char* clientMem = nullptr; // owned
};

struct GpuTexture
{
    uint32_t glObj = 0;
    uint32_t glFmt = 0;
    uint32_t type = 0;
    uint32_t format = 0;
    uint32_t width = 0, height = 0, depth = 0;
    uint64_t memSize = 0;
    uint32_t samplerState = 0; // the state last applied to the GL object
    bool sRGB = false;
    bool hasMips = false;
    bool genMips = false;
};

struct GpuInputLayout
{
    bool valid = false;
    int8_t attribIndices[MaxLayoutAttribs] = {}; // GL attribute location, -1 = not used
};

struct GpuShader
{
    uint32_t glProgram = 0;
    GpuInputLayout inputLayouts[MaxVertexLayouts];
};

struct GpuRenderBuffer
{
    uint32_t fbo = 0;
    uint32_t fboMS = 0; // multisample framebuffer, always 0 on this device
    uint32_t width = 0, height = 0;
    uint32_t samples = 0;
    uint32_t depthTex = 0;
    uint32_t depthBuf = 0;
    uint32_t colTexs[MaxColorBuffers] = {};
    uint32_t depthBufMS = 0;
    uint32_t colBufsMS[MaxColorBuffers] = {};
};

struct GpuVertBufSlot
{
    uint32_t vbObj = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

struct GpuTexSlot
{
    uint32_t texObj = 0;
    uint32_t samplerState = 0;
};

// GPU objects of one kind, addressed by handle = index + 1 (0 names nothing). Freed indices are
// reused, the most recently freed first. A handle that is not live resolves to a zeroed scratch
// record, so a caller's stale handle cannot reach outside the list.
template <class T> class GpuObjectList
{
public:
    uint32_t add(const T& obj)
    {
        if (!_freeList.empty())
        {
            uint32_t index = _freeList.back();
            _freeList.pop_back();
            _objects[index] = obj;
            return index + 1;
        }
        _objects.push_back(obj);
        return uint32_t(_objects.size());
    }

    void remove(uint32_t handle)
    {
        if (handle == 0 || handle > _objects.size())
            return;
        _objects[handle - 1] = T();
        _freeList.push_back(handle - 1);
    }

    T& getRef(uint32_t handle)
    {
        if (handle == 0 || handle > _objects.size())
        {
            _invalid = T();
            return _invalid;
        }
        return _objects[handle - 1];
    }

    // Every slot, live or free (free ones are zeroed), for clean-up.
    std::vector<T>& all() { return _objects; }

private:
    std::vector<T> _objects;
    std::vector<uint32_t> _freeList;
    T _invalid;
};

// The OpenGL ES 2 render device: the only part of the renderer that calls GL. It owns every GPU
// object (buffers, textures, programs, vertex layouts, render buffers) and hands them out as
// small integer handles (0 = none), and it caches the pipeline state: setters only record, and a
// commit before each clear and draw sends to GL what changed, in a fixed order.
//
// One device per process is the current one (Modules::device). It runs on the thread that owns
// the GL context, the main thread; it has no locks. Handles are not checked for being live.
class GpuDevice
{
public:
    // Sets the defaults; no GL call.
    GpuDevice();
    // Frees the GPU objects and client memory still held (GL calls need the context current).
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Probes the driver and fills the capabilities on the current context; false (reported)
    // when OpenGL ES 2.0 is not available.
    bool init();
    // Sets the pixel unpack alignment to 1.
    void initPixelStore();

    // Vertex layouts: 1 to 16, then 0. At most MaxLayoutAttribs attributes; never removed.
    uint32_t registerVertexLayout(uint32_t numAttribs, const VertexLayoutAttrib* attribs);

    // Buffers. A client-memory vertex buffer copies size bytes of data into process memory
    // (for data rewritten every frame); data may be null for GL buffers.
    uint32_t createVertexBuffer(uint32_t size, const void* data, bool clientMemory = false);
    uint32_t createIndexBuffer(uint32_t size, const void* data);
    void destroyBuffer(uint32_t bufObj);
    // The caller keeps offset + size within the buffer.
    void updateBufferData(uint32_t bufObj, uint32_t offset, uint32_t size, const void* data);
    uint32_t getBufferMemory() const { return uint32_t(_bufferMem); }

    // Textures. createTexture allocates no image storage; 0 when the type, format or size is not
    // supported (reported). slice is the cube face 0-5 (0 for 2D textures); pixels may be null to
    // allocate storage only.
    uint32_t createTexture(uint32_t type, int width, int height, int depth, int format, bool hasMips, bool genMips,
                           bool sRGB);
    void uploadTextureData(uint32_t texObj, int slice, int mipLevel, const void* pixels);
    void destroyTexture(uint32_t texObj);
    // Not possible on OpenGL ES 2.0: reported, false.
    bool getTextureData(uint32_t texObj, int slice, int mipLevel, void* buffer);
    uint64_t getTextureMem(uint32_t texObj);
    uint64_t getTextureMemory() const { return uint64_t(_textureMem); }

    // Shaders. createShader gives 0 when compiling or linking fails; the shader log then holds
    // the GL message. A program's attribute table is computed for the vertex layouts registered
    // at its creation.
    uint32_t createShader(const char* vertexShaderSrc, const char* fragmentShaderSrc);
    const std::string& getShaderLog() const { return _shaderLog; }
    void destroyShader(uint32_t shaderId);
    void bindShader(uint32_t shaderId);
    int getShaderConstLoc(uint32_t shaderId, const char* name);
    int getShaderSamplerLoc(uint32_t shaderId, const char* name);
    // Uploads count elements of the type to the bound program.
    void setShaderConst(int loc, int type, const void* values, uint32_t count = 1);
    void setShaderSampler(int loc, uint32_t texUnit);
    static const char* getDefaultVSCode();
    static const char* getDefaultFSCode();

    // Rendering life cycle: beginRendering re-reads the platform's framebuffer binding and resets
    // the state cache; every pipeline run starts with it.
    void resetStates();
    void beginRendering();
    void finishRendering() {}

    // Render buffers: a framebuffer with up to maxColBuffers colour textures and a depth texture
    // (or a depth renderbuffer without depth-texture support). 0 when the format, buffer count
    // or framebuffer is not supported; partial objects are then destroyed.
    uint32_t createRenderBuffer(uint32_t width, uint32_t height, int format, bool depth, uint32_t numColBufs,
                                uint32_t samples);
    void destroyRenderBuffer(uint32_t rbObj);
    // The texture of colour buffer bufIndex, or of the depth texture for DepthBufferIndex; else 0.
    uint32_t getRenderBufferTex(uint32_t rbObj, uint32_t bufIndex);
    // Renders into the buffer from now on (0 = the default framebuffer).
    void setRenderBuffer(uint32_t rbObj);
    uint32_t getCurrentRenderBuffer() const { return _curRendBuf; }
    // The size of what is drawn into: the render buffer's, or for the frame buffer the viewport's
    // far corner (x + width, y + height) as of the last setRenderBuffer.
    uint32_t getFramebufferWidth() const { return _fbWidth; }
    uint32_t getFramebufferHeight() const { return _fbHeight; }
    uint32_t getCurrentShader() const { return _curShaderId; }
    // Handle 0 gives the viewport's size. Either output may be null.
    void getRenderBufferSize(uint32_t rbObj, int* width, int* height);
    // Reads back colour buffer bufIndex (RGBA bytes) or the depth buffer (DepthBufferIndex,
    // floats) of a render buffer, or of the default framebuffer for handle 0 (bufIndex 0 or
    // DepthBufferIndex). Outputs may be null; width, height and component count are written once
    // the buffer is known, also when dataBuffer is too small (under width * height * 4 bytes).
    // True only when GL delivered the pixels. Resets the state cache.
    bool getRenderBufferData(uint32_t rbObj, int bufIndex, int* width, int* height, int* compCount, void* dataBuffer,
                             int bufferSize);

    // Pipeline state: setters record values; GL sees them at the next commit.
    void setViewport(int x, int y, int width, int height);
    // The viewport as last set (pending or applied).
    void getViewport(int& x, int& y, int& width, int& height) const
    {
        x = int(_vpX);
        y = int(_vpY);
        width = int(_vpWidth);
        height = int(_vpHeight);
    }
    void setScissorRect(int x, int y, int width, int height);
    void setIndexBuffer(uint32_t bufObj, IndexFormat::List idxFmt);
    void setVertexBuffer(uint32_t slot, uint32_t vbObj, uint32_t offset, uint32_t stride);
    void setVertexLayout(uint32_t vlObj);
    void setTexture(uint32_t unit, uint32_t texObj, uint32_t samplerState);
    void setCullMode(CullMode::List cullMode);
    void setScissorTest(bool enabled);
    void setColorWriteMask(bool enabled);
    // Recorded only: OpenGL ES has no wireframe fill.
    void setFillMode(FillMode::List fillMode);
    void setBlendMode(bool enabled, BlendFunc::List srcColor = BlendFunc::Zero,
                      BlendFunc::List destColor = BlendFunc::Zero, BlendFunc::List srcAlpha = BlendFunc::Zero,
                      BlendFunc::List destAlpha = BlendFunc::Zero);
    void setAlphaToCoverage(bool enabled);
    void setDepthMask(bool enabled);
    void setDepthTest(bool enabled);
    void setDepthFunc(DepthFunc::List depthFunc);

    // Applies the pending state named by filter (PendingMask bits). False when the vertex layout
    // cannot be fed: no shader bound, a layout the bound program was not built for, or an
    // attribute whose vertex-buffer slot is empty; the layout then stays pending.
    bool commitStates(uint32_t filter = PendingMask::All);
    // flags: ClearFlags; rgba may be null for (0, 0, 0, 0). The depth flag is dropped on a render
    // buffer without depth.
    void clear(uint32_t flags, const float* rgba = nullptr, float depth = 1.f);
    // Lets GL drop the named attachments of the bound framebuffer (needs GL_EXT_discard_framebuffer).
    void discardRenderBuffer(bool color, bool depth, bool stencil);
    // Nothing is drawn when the commit fails.
    void draw(PrimitiveType::List primType, uint32_t firstVert, uint32_t numVerts);
    void drawIndexed(PrimitiveType::List primType, uint32_t firstIndex, uint32_t numIndices, uint32_t firstVert,
                     uint32_t numVerts);

    const GpuCaps& getCaps() const { return _caps; }
    // Lets the renderer switch off depth textures and shadow comparison when its shadow map fails.
    GpuCaps& getCapsRef() { return _caps; }
    int getMaxTextureSize() const { return _maxTexSize; }
    int getMaxCubeMapSize() const { return _maxCubeMapSize; }

private:
    void checkExtensions(const char* extensions);
    void applySamplerState(GpuTexture& tex);
    void applyRenderStates();
    bool applyVertexLayout();
    void rebindTextureSlot0();
    void forgetIndexBuffer();
    // GL buffer of the target (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER), or client memory.
    uint32_t createBuffer(uint32_t type, uint32_t size, const void* data, bool clientMemory);
    void resolveRenderBuffer(uint32_t rbObj);
    uint32_t boundFramebuffer();
    void adoptDefaultFramebuffer();

    GpuCaps _caps;
    std::string _shaderLog;
    // Textures at the size limits (cube maps with mipmaps) reach beyond 4 GiB.
    int64_t _textureMem = 0;
    int32_t _bufferMem = 0;
    int _maxTexSize = 64;
    int _maxCubeMapSize = 16;
    int _versionMajor = 1;
    int _versionMinor = 0;
    uint32_t _defaultFBO = 0;
    uint32_t _numVertexLayouts = 0;
    VertexLayout _vertexLayouts[MaxVertexLayouts];
    GpuObjectList<GpuBuffer> _buffers;
    GpuObjectList<GpuTexture> _textures;
    GpuObjectList<GpuShader> _shaders;

    // Extensions found by the probe (some switched off again for lack of entry points).
    struct Extensions
    {
        bool texture3D = false;
        bool multisampledRenderToTexture = false;
        bool angleFramebufferMultisample = false;
        bool angleFramebufferBlit = false;
        bool occlusionQueryBoolean = false;
        bool rgb8rgba8 = false;
        bool textureFilterAnisotropic = false;
        bool pvrtc = false;
        bool s3tc = false;
        bool dxt1 = false;
        bool angleDxt3 = false;
        bool angleDxt5 = false;
        bool etc1 = false;
        bool shadowSamplers = false;
        bool oesDepthTexture = false;
        bool angleDepthTexture = false;
        bool discardFramebuffer = false;
    } _ext;
    void* _discardFramebuffer = nullptr; // glDiscardFramebufferEXT

    // State cache.
    uint32_t _vpX = 0, _vpY = 0, _vpWidth = 320, _vpHeight = 240;
    uint32_t _scX = 0, _scY = 0, _scWidth = 320, _scHeight = 240;
    uint32_t _fbWidth = 0, _fbHeight = 0;
    uint32_t _curRendBuf = 0;
    GpuObjectList<GpuRenderBuffer> _rendBufs;
    GpuVertBufSlot _vertBufSlots[MaxVertexBufferSlots];
    GpuTexSlot _texSlots[MaxTextureUnits];
    uint32_t _curRasterState = 0, _newRasterState = 0;
    uint32_t _curBlendState = 0, _newBlendState = 0;
    uint32_t _curDepthState = 0, _newDepthState = 0;
    uint32_t _curShaderId = 0;
    uint32_t _newVertLayout = 0;
    uint32_t _curIndexBuf = 1, _newIndexBuf = 0;
    uint32_t _indexFormat = IndexFormat::U16;
    uint32_t _activeVertexAttribsMask = 0;
    uint32_t _pendingMask = 0;
    uint32_t _texUnitMask = 0;
};

} // namespace Horde3D
