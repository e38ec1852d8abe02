#pragma once

#include "engine/pyro/CGraphics_OGL.h"

namespace pyro_test
{

// The OpenGL ES 2 device for what needs no GL context (bitmaps and vertex buffers live in memory),
// with failures on demand and a count of the vertex buffers that are alive.
class FakeDevice : public PyroParticles::CGraphics_OGL
{
public:
    FakeDevice() : CGraphics_OGL(16) {}

    int32_t failBitmaps = 0;    // the result CreateBitmap gives when not 0
    int32_t failBuffers = 0;    // the result CreateVertexBuffer2 gives when not 0
    int32_t failBufferData = 0; // the result SetData of new buffers gives when not 0
    int buffersCreated = 0;
    static inline int buffersAlive = 0;

    int32_t CreateBitmap(PyroParticles::PyroGraphics::CBitmap** ppBitmap, void* pData, int32_t nWidth, int32_t nHeight,
                         int32_t nKind) override
    {
        if (failBitmaps)
        {
            *ppBitmap = nullptr;
            return failBitmaps;
        }
        return CGraphics_OGL::CreateBitmap(ppBitmap, pData, nWidth, nHeight, nKind);
    }

    int32_t CreateVertexBuffer2(PyroParticles::PyroGraphics::IVertexBuffer2** ppBuffer, int32_t nVertices,
                                int32_t nVertexSize, uint32_t nFormat, uint32_t) override
    {
        if (failBuffers)
        {
            *ppBuffer = nullptr;
            return failBuffers;
        }
        *ppBuffer = new Buffer(nVertices, nVertexSize, nFormat, failBufferData);
        ++buffersCreated;
        return 0;
    }

    class Buffer : public PyroParticles::CVertexBuffer_OGL
    {
    public:
        Buffer(int32_t vertices, int32_t size, uint32_t format, int32_t failData)
            : CVertexBuffer_OGL(vertices, size, format), mFailData(failData)
        {
            ++buffersAlive;
        }
        ~Buffer() override { --buffersAlive; }
        int32_t SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool bDiscard) override
        {
            return mFailData ? mFailData : CVertexBuffer_OGL::SetData(pData, nOffset, nBytes, bDiscard);
        }

    private:
        int32_t mFailData;
    };
};

} // namespace pyro_test
