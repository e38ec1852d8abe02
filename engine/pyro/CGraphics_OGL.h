#pragma once

#include "engine/pyro/PyroGraphics.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

namespace PyroParticles
{

// Vertices in client memory, drawn as client-side arrays.
class CVertexBuffer_OGL : public PyroGraphics::IVertexBuffer2
{
public:
    CVertexBuffer_OGL(int32_t nVertices, int32_t nVertexSize, uint32_t nFormat);

    int32_t SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool bDiscard) override;

    const uint8_t* GetData() const { return m_pData.get(); }
    int32_t GetNumVertices() const { return m_nVertices; }
    int32_t GetVertexSize() const { return m_nVertexSize; }
    uint32_t GetFormat() const { return m_nFormat; }

private:
    std::unique_ptr<uint8_t[]> m_pData;
    int32_t m_nVertices;
    int32_t m_nVertexSize;
    uint32_t m_nFormat;
};

class CIndexBuffer_OGL : public PyroGraphics::IIndexBuffer
{
public:
    explicit CIndexBuffer_OGL(int32_t nIndices) : m_pData(new uint16_t[size_t(nIndices)]()), m_nIndices(nIndices) {}

    int32_t Lock() override { return 0; }
    int32_t Unlock() override { return 0; }
    uint16_t* GetData() override { return m_pData.get(); }
    int32_t GetNumIndices() const override { return m_nIndices; }

private:
    std::unique_ptr<uint16_t[]> m_pData;
    int32_t m_nIndices;
};

// A GL texture; deleted with the object unless Invalidate forgot it (the context that held it is
// gone, and its name may already belong to something else).
class CTexture_OGL : public PyroGraphics::ITexture
{
public:
    explicit CTexture_OGL(GLuint nTexture) : m_nTexture(nTexture) {}
    ~CTexture_OGL() override;

    int32_t Invalidate() override
    {
        m_nTexture = 0;
        return 0;
    }
    GLuint GetName() const { return m_nTexture; }

private:
    GLuint m_nTexture;
};

// The OpenGL ES 2 device of the GUI's particles. It binds no program: the caller's program reads the
// position from attribute 0, the normal from 1, the colour from 2 and the texture coordinates from 3.
// Textures are RGBA8 with nearest filtering, repeat wrapping and no mipmaps. Main thread only, with
// the GL context current.
class CGraphics_OGL : public PyroGraphics::IDevice
{
public:
    // nQuadCapacity quads fit the shared quad index buffer (at most 16384: the indices are 16-bit).
    explicit CGraphics_OGL(int32_t nQuadCapacity);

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

    CIndexBuffer_OGL& GetQuadIndices() { return *m_pQuadIndices; }

private:
    bool m_bNoTexture = true;
    std::unique_ptr<CIndexBuffer_OGL> m_pQuadIndices;
};

} // namespace PyroParticles
