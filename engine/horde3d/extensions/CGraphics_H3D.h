#pragma once

#include "engine/pyro/CGraphics_OGL.h"
#include "engine/pyro/PyroGraphics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PyroParticles
{

class CGraphics_H3D;

// Particle vertices: a shadow copy of what was written and a render-device buffer in client memory
// (rewritten every batch, so never a GL buffer).
class CVertexBuffer_H3D : public PyroGraphics::IVertexBuffer2
{
public:
    CVertexBuffer_H3D(CGraphics_H3D& device, int32_t nVertices, int32_t nVertexSize, uint32_t nFormat);
    ~CVertexBuffer_H3D() override;

    int32_t SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool bDiscard) override;

    int32_t GetNumVertices() const { return m_nVertices; }
    int32_t GetVertexSize() const { return m_nVertexSize; }
    uint32_t GetFormat() const { return m_nFormat; }
    uint32_t GetBuffer() const { return m_nBuffer; }
    const uint8_t* GetData() const { return m_pShadow.get(); }
    bool IsClientMemory() const { return m_bClientMemory; }
    // Makes the render-device buffer again from the shadow copy.
    void Restore();

private:
    CGraphics_H3D& m_Device;
    std::unique_ptr<uint8_t[]> m_pShadow;
    int32_t m_nVertices;
    int32_t m_nVertexSize;
    uint32_t m_nFormat;
    uint32_t m_nBuffer = 0;
    bool m_bClientMemory = true;
};

// A render-device texture, deleted with the object.
class CTexture_H3D : public PyroGraphics::ITexture
{
public:
    explicit CTexture_H3D(uint32_t nTexture) : m_nTexture(nTexture) {}
    ~CTexture_H3D() override;

    uint32_t GetTexture() const { return m_nTexture; }

private:
    uint32_t m_nTexture;
};

using CIndexBuffer_H3D = CIndexBuffer_OGL;

// The particle library's device inside the renderer: blend states, textures and buffers go through
// the renderer's render device and its state cache, and quads are drawn over the scene renderer's
// shared quad index buffer with whatever program and vertex layout the caller has bound. Main
// thread only, during a render.
class CGraphics_H3D : public PyroGraphics::IDevice
{
public:
    // The library's vertices: position with RHW, colour, texture coordinates.
    static const uint32_t kVertexFormat =
        PyroGraphics::IVertexBuffer::VF_POSITION | PyroGraphics::IVertexBuffer::VF_RHW |
        PyroGraphics::IVertexBuffer::VF_DIFFUSE | PyroGraphics::IVertexBuffer::VF_TEXTURE0;

    explicit CGraphics_H3D(int32_t nQuadCapacity);
    ~CGraphics_H3D() override;

    int32_t SetBlendFunc(int32_t nSrc, int32_t nDst) override;
    int32_t CreateVertexBuffer2(PyroGraphics::IVertexBuffer2** ppBuffer, int32_t nVertices, int32_t nVertexSize,
                                uint32_t nFormat, uint32_t nFlags) override;
    int32_t CreateIndexBuffer(PyroGraphics::IIndexBuffer** ppBuffer, int32_t nFormat, int32_t nIndices) override;
    int32_t CreateTexture(PyroGraphics::ITexture** ppTexture, const PyroGraphics::CBitmap* pBitmap) override;
    int32_t SetWorldMatrix(const float*) override { return 0; }
    int32_t SetTexture(int32_t nStage, PyroGraphics::ITexture* pTexture) override;
    int32_t RenderQuads2(PyroGraphics::IVertexBuffer2* pBuffer, int32_t nFirst, int32_t nQuads,
                         uint32_t nFlags) override;
    bool UsesRGBAColors() override { return true; }

    // Buffers not held in client memory get their render-device buffers again.
    void RestoreDeviceObjects();

    bool noMipmaps = false;
    bool HasTexture() const { return !m_bNoTexture; }
    size_t GetNumVertexBuffers() const { return m_VertexBuffers.size(); }
    const CVertexBuffer_H3D* GetVertexBuffer(size_t i) const { return m_VertexBuffers[i]; }

private:
    friend class CVertexBuffer_H3D;

    // Blend factors in the render device's numbering.
    int m_nSourceFactor;
    int m_nDestFactor;
    bool m_bNoTexture = true;
    uint32_t m_nWhiteTexture = 0;
    std::unique_ptr<CIndexBuffer_H3D> m_pQuadIndices;
    std::vector<CVertexBuffer_H3D*> m_VertexBuffers;
};

} // namespace PyroParticles
