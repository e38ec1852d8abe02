#pragma once

#include <cstdint>
#include <utility>

// The particle library never draws by itself: textures, buffers, blend states and draw calls go
// through a device that its caller provides. Results are 0 for success and negative for failure.
// Objects a device makes are plain heap objects that the library deletes; a device and its objects
// belong to the thread that owns the graphics context.

namespace PyroParticles
{
namespace PyroGraphics
{

class IDeviceObject
{
public:
    virtual ~IDeviceObject() = default;
    // The device object is gone with its graphics context: forget it without releasing it.
    virtual int32_t Invalidate() { return 0; }
};

// Vertex format flags; a vertex holds the components that are present in this order: position,
// RHW, normal, colour, texture coordinates.
struct IVertexBuffer
{
    enum
    {
        VF_POSITION = 0x1,    // x, y, z: 3 floats
        VF_RHW = 0x4,         // 1 float
        VF_DIFFUSE = 0x8,     // colour: 4 bytes, red first (UsesRGBAColors)
        VF_NORMAL = 0x10,     // 3 floats
        VF_TEXTURE0 = 0x10000 // u, v: 2 floats
    };
    // Bytes of one vertex of the format.
    static int32_t GetVertexSize(uint32_t nFormat);
};

class IVertexBuffer2 : public IDeviceObject
{
public:
    // Copies nBytes to byte nOffset of the buffer; negative when the range is outside the buffer.
    virtual int32_t SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool bDiscard) = 0;
};

// 16-bit indices.
class IIndexBuffer : public IDeviceObject
{
public:
    virtual int32_t Lock() = 0;
    virtual int32_t Unlock() = 0;
    virtual uint16_t* GetData() = 0;
    virtual int32_t GetNumIndices() const = 0;
};

class ITexture : public IDeviceObject
{
public:
    // Both devices report nothing: the outputs stay as they are.
    virtual void GetMemoryUsage(int32_t* pA, int32_t* pB) {}
};

// A device bitmap: RGBA pixels (kind 0: 4 bytes a pixel, red first, rows top-down) or an undecoded
// image file (kind 1: nWidth holds its byte count). It does not own pData (FreeDeviceBitmap).
struct CBitmap
{
    enum
    {
        KIND_PIXELS = 0,
        KIND_FILE = 1
    };

    void* pData;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nKind;
};

class IDevice
{
public:
    // Blend codes of SetBlendFunc.
    enum
    {
        ZERO = 0,
        ONE = 1,
        DESTCOLOR = 2,
        INVDESTCOLOR = 3,
        SRCALPHA = 4,
        INVSRCALPHA = 5,
        DESTALPHA = 6,
        INVDESTALPHA = 7,
        SRCALPHASAT = 8
    };

    virtual ~IDevice() = default;

    virtual int32_t SetBlendFunc(int32_t nSrc, int32_t nDst) = 0;
    // nVertices of nVertexSize bytes in the format nFormat (IVertexBuffer flags).
    virtual int32_t CreateVertexBuffer2(IVertexBuffer2** ppBuffer, int32_t nVertices, int32_t nVertexSize,
                                        uint32_t nFormat, uint32_t nFlags) = 0;
    virtual int32_t CreateIndexBuffer(IIndexBuffer** ppBuffer, int32_t nFormat, int32_t nIndices) = 0;
    virtual int32_t CreateTexture(ITexture** ppTexture, const CBitmap* pBitmap) = 0;
    // The same for every device: a plain bitmap record over the caller's data.
    virtual int32_t CreateBitmap(CBitmap** ppBitmap, void* pData, int32_t nWidth, int32_t nHeight, int32_t nKind)
    {
        *ppBitmap = new CBitmap{pData, nWidth, nHeight, nKind};
        return 0;
    }
    // The world transform of mesh particles (3 rows of 4 floats).
    virtual int32_t SetWorldMatrix(const float* pMatrix34) = 0;
    // The texture of stage 0; null draws without texture coordinates.
    virtual int32_t SetTexture(int32_t nStage, ITexture* pTexture) = 0;
    // Draws nQuads quads of 4 vertices from quad nFirst of the buffer over the quad index buffer.
    virtual int32_t RenderQuads2(IVertexBuffer2* pBuffer, int32_t nFirst, int32_t nQuads, uint32_t nFlags) = 0;
    // True: vertex colours are packed red | green << 8 | blue << 16 | alpha << 24.
    virtual bool UsesRGBAColors() = 0;
};

// The argument checks of every device's CreateVertexBuffer2 and CreateIndexBuffer, then the device's
// own buffer made from its leading arguments and the counts: a vertex must hold every component of
// its format (the draw reads them all) and the bytes must fit an int; counts are not negative. A
// refused buffer is null with -1.
template <class Buffer, class... Args>
int32_t CreateCheckedVertexBuffer(IVertexBuffer2** ppBuffer, int32_t nVertices, int32_t nVertexSize, uint32_t nFormat,
                                  Args&&... args)
{
    *ppBuffer = nullptr;
    if (nVertices < 0 || nVertexSize < IVertexBuffer::GetVertexSize(nFormat) ||
        int64_t(nVertices) * nVertexSize > INT32_MAX)
        return -1;
    *ppBuffer = new Buffer(std::forward<Args>(args)..., nVertices, nVertexSize, nFormat);
    return 0;
}
template <class Buffer> int32_t CreateCheckedIndexBuffer(IIndexBuffer** ppBuffer, int32_t nIndices)
{
    *ppBuffer = nullptr;
    if (nIndices < 0)
        return -1;
    *ppBuffer = new Buffer(nIndices);
    return 0;
}

// Fills a quad index buffer: quad i is the triangles (4i, 4i + 2, 4i + 3) and (4i, 4i + 1, 4i + 2).
void FillQuadIndices(IIndexBuffer& buffer);

} // namespace PyroGraphics
} // namespace PyroParticles
