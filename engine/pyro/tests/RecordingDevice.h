/*
 * Stands in for a graphics device in tests and logs the calls made to it. Set calls store the
 * current blend function and texture, and RenderQuads2 combines these with a copy of the buffer
 * bytes into one Draw entry. Tests then read the public counters and lists, or decode the drawn
 * bytes with vertices(). Textures and buffers refer back to the device, so it has to outlive them.
 */
#pragma once

#include "engine/pyro/PyroGraphics.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pyro_test
{

// A device that keeps everything in memory and records what the library asks of it: blend
// functions, textures, buffer writes and the quads drawn with a copy of their vertices.
class RecordingDevice : public PyroParticles::PyroGraphics::IDevice
{
public:
    // Keeps only the size and a count of Invalidate calls; its lifetime is tracked through
    // texturesAlive.
    struct Texture : PyroParticles::PyroGraphics::ITexture
    {
        Texture(RecordingDevice& owner, int width, int height) : device(owner), w(width), h(height)
        {
            ++device.texturesAlive;
        }
        ~Texture() override { --device.texturesAlive; }
        int32_t Invalidate() override
        {
            ++invalidated;
            return 0;
        }
        RecordingDevice& device;
        int w, h;
        int invalidated = 0;
    };

    // Vertex storage in plain memory, zero-filled at creation and sized as vertex count times
    // vertex size.
    struct Buffer : PyroParticles::PyroGraphics::IVertexBuffer2
    {
        Buffer(RecordingDevice& owner, int32_t vertices, int32_t size, uint32_t fmt)
            : device(owner), data(size_t(vertices) * size_t(size)), vertexSize(size), format(fmt)
        {}
        int32_t SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool bDiscard) override
        {
            // Logged before the checks, so a write that fails is still counted.
            device.writes.push_back({nOffset, nBytes, bDiscard});
            if (device.failData)
                return device.failData;
            // Negative values are refused before the casts, which would turn them into huge sizes;
            // adding as size_t avoids int32_t overflow.
            if (nOffset < 0 || nBytes < 0 || size_t(nOffset) + size_t(nBytes) > data.size())
                return -1;
            // An empty write skips memcpy, so pData may be null then.
            if (nBytes > 0)
                std::memcpy(data.data() + nOffset, pData, size_t(nBytes));
            return 0;
        }
        RecordingDevice& device;
        std::vector<uint8_t> data;
        int32_t vertexSize;
        uint32_t format;
    };

    struct Write
    {
        int32_t offset, bytes;
        bool discard;
    };
    struct Draw
    {
        // Counted in quads of four vertices, not in vertices or bytes.
        int32_t first, quads;
        int32_t src, dst;
        // Not owned, so it is good for comparing identity but may outlive the texture.
        const PyroParticles::PyroGraphics::ITexture* texture;
        std::vector<uint8_t> vertices; // the quads' vertices as drawn
    };

    int32_t SetBlendFunc(int32_t nSrc, int32_t nDst) override
    {
        src = nSrc;
        dst = nDst;
        return 0;
    }
    int32_t CreateVertexBuffer2(PyroParticles::PyroGraphics::IVertexBuffer2** ppBuffer, int32_t nVertices,
                                int32_t nVertexSize, uint32_t nFormat, uint32_t) override
    {
        *ppBuffer = nullptr;
        // The output is already null here, so a forced failure leaves the caller without a buffer.
        if (failBuffer)
            return failBuffer;
        *ppBuffer = new Buffer(*this, nVertices, nVertexSize, nFormat);
        return 0;
    }
    int32_t CreateIndexBuffer(PyroParticles::PyroGraphics::IIndexBuffer** ppBuffer, int32_t, int32_t) override
    {
        *ppBuffer = nullptr;
        // Index buffers are always refused, with a null output.
        return -1;
    }
    int32_t CreateTexture(PyroParticles::PyroGraphics::ITexture** ppTexture,
                          const PyroParticles::PyroGraphics::CBitmap* pBitmap) override
    {
        *ppTexture = nullptr;
        if (failTexture)
            return failTexture;
        *ppTexture = new Texture(*this, pBitmap->nWidth, pBitmap->nHeight);
        // Counts successful creations and never falls, unlike texturesAlive.
        ++texturesCreated;
        return 0;
    }
    int32_t CreateBitmap(PyroParticles::PyroGraphics::CBitmap** ppBitmap, void* pData, int32_t nWidth, int32_t nHeight,
                         int32_t nKind) override
    {
        *ppBitmap = new PyroParticles::PyroGraphics::CBitmap{pData, nWidth, nHeight, nKind};
        return 0;
    }
    int32_t SetWorldMatrix(const float* pMatrix34) override
    {
        // Copies 12 floats, three rows of four, so the caller may reuse its array.
        worldMatrices.emplace_back(pMatrix34, pMatrix34 + 12);
        return 0;
    }
    int32_t SetTexture(int32_t, PyroParticles::PyroGraphics::ITexture* pTexture) override
    {
        texture = pTexture;
        // Counts each call, even when the same texture is set again.
        ++textureChanges;
        return 0;
    }
    int32_t RenderQuads2(PyroParticles::PyroGraphics::IVertexBuffer2* pBuffer, int32_t nFirst, int32_t nQuads,
                         uint32_t) override
    {
        auto* buffer = static_cast<Buffer*>(pBuffer);
        // With 28-byte vertices a quad takes 112 bytes, so nFirst = 3 starts at byte 336. The
        // requested quads must lie within the buffer.
        const size_t quadBytes = size_t(buffer->vertexSize) * 4;
        const uint8_t* begin = buffer->data.data() + size_t(nFirst) * quadBytes;
        // The bytes are copied now because the buffer may be overwritten before a test looks at
        // them.
        draws.push_back({nFirst, nQuads, src, dst, texture, std::vector<uint8_t>(begin, begin + nQuads * quadBytes)});
        return 0;
    }
    bool UsesRGBAColors() override { return rgba; }

    // The quads of all draws, vertex by vertex.
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    // One stride applies to all recorded draws, so it must match the vertex size they were drawn
    // with.
    std::vector<Vertex> vertices(int vertexSize = 28) const
    {
        std::vector<Vertex> out;
        for (const Draw& d : draws)
            for (size_t at = 0; at + size_t(vertexSize) <= d.vertices.size(); at += size_t(vertexSize))
            {
                Vertex v;
                const uint8_t* p = d.vertices.data() + at;
                // Fills x, y and z in one copy, relying on them being adjacent floats; u and v are
                // filled the same way.
                std::memcpy(&v.x, p, 12);
                // In 28-byte vertices four bytes between position and colour are skipped; other
                // sizes have the colour right after the position.
                const int colorAt = vertexSize == 28 ? 16 : 12;
                std::memcpy(&v.color, p + colorAt, 4);
                std::memcpy(&v.u, p + colorAt + 4, 8);
                out.push_back(v);
            }
        return out;
    }

    // Draws made before any SetBlendFunc call record -1 for both factors.
    int32_t src = -1, dst = -1;
    PyroParticles::PyroGraphics::ITexture* texture = nullptr;
    int textureChanges = 0;
    int texturesCreated = 0;
    int texturesAlive = 0;
    // A nonzero value makes the matching call return it as its error; 0 lets the call go through.
    int32_t failBuffer = 0, failData = 0, failTexture = 0;
    bool rgba = true;
    std::vector<Write> writes;
    std::vector<Draw> draws;
    std::vector<std::vector<float>> worldMatrices;
};

} // namespace pyro_test
