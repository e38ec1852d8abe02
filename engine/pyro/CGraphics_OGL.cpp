/*
 * Draws particle quads through OpenGL ES 2 from vertices and indices kept in client memory. A
 * caller creates a vertex buffer, fills it with SetData, chooses blending and texture, and then
 * calls RenderQuads2, which derives the attribute layout from the buffer's format flags. One index
 * buffer, filled in the constructor, serves every draw, so its size limits which quads can be
 * drawn. SetTexture and RenderQuads2 share the flag that says whether texture coordinates are
 * supplied.
 */
#include "engine/pyro/CGraphics_OGL.h"

#include <cassert>
#include <cstring>

namespace PyroParticles
{

using namespace PyroGraphics;

namespace
{
// Indexed directly by the device's blend constants, so the order must follow them, with
// SRCALPHASAT last.
const GLenum kBlendFactors[] = {GL_ZERO,
                                GL_ONE,
                                GL_DST_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_ALPHA,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_SRC_ALPHA_SATURATE};
// Four vertices per quad make 16384 * 4 = 65536 vertices, whose highest index, 65535, is the
// largest a 16-bit index can hold.
const int32_t kMaxQuads = 16384;
} // namespace

CVertexBuffer_OGL::CVertexBuffer_OGL(int32_t nVertices, int32_t nVertexSize, uint32_t nFormat)
    : m_pData(new uint8_t[size_t(nVertices) * size_t(nVertexSize)]()), m_nVertices(nVertices),
      m_nVertexSize(nVertexSize), m_nFormat(nFormat)
{}

int32_t CVertexBuffer_OGL::SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool)
{
    const int64_t size = int64_t(m_nVertices) * m_nVertexSize;
    // The sum is taken in 64 bits so that a large offset plus a large size cannot wrap around and
    // pass. On failure nothing is copied.
    if (nOffset < 0 || nBytes < 0 || int64_t(nOffset) + nBytes > size)
        return -1;
    if (nBytes > 0)
        std::memcpy(m_pData.get() + nOffset, pData, size_t(nBytes));
    return 0;
}

// Deleting a name needs the GL context that made it, so Invalidate must come first if that context
// is lost.
CTexture_OGL::~CTexture_OGL()
{
    if (m_nTexture != 0)
        glDeleteTextures(1, &m_nTexture);
}

CGraphics_OGL::CGraphics_OGL(int32_t nQuadCapacity)
{
    assert(nQuadCapacity > 0 && nQuadCapacity <= kMaxQuads);
    // With asserts compiled out the capacity is clamped instead, which keeps the indices within 16
    // bits.
    const int32_t quads = nQuadCapacity < 0 ? 0 : nQuadCapacity > kMaxQuads ? kMaxQuads : nQuadCapacity;
    m_pQuadIndices = std::make_unique<CIndexBuffer_OGL>(quads * 6);
    FillQuadIndices(*m_pQuadIndices);
}

int32_t CGraphics_OGL::SetBlendFunc(int32_t nSrc, int32_t nDst)
{
    // An unknown factor leaves the current blend state as it was and still reports success.
    if (nSrc < 0 || nSrc > SRCALPHASAT || nDst < 0 || nDst > SRCALPHASAT)
        return 0;
    glEnable(GL_BLEND);
    glBlendFunc(kBlendFactors[nSrc], kBlendFactors[nDst]);
    return 0;
}

int32_t CGraphics_OGL::CreateVertexBuffer2(IVertexBuffer2** ppBuffer, int32_t nVertices, int32_t nVertexSize,
                                           uint32_t nFormat, uint32_t)
{
    return CreateCheckedVertexBuffer<CVertexBuffer_OGL>(ppBuffer, nVertices, nVertexSize, nFormat);
}

int32_t CGraphics_OGL::CreateIndexBuffer(IIndexBuffer** ppBuffer, int32_t, int32_t nIndices)
{
    return CreateCheckedIndexBuffer<CIndexBuffer_OGL>(ppBuffer, nIndices);
}

int32_t CGraphics_OGL::CreateTexture(ITexture** ppTexture, const CBitmap* pBitmap)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pBitmap->nWidth, pBitmap->nHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pBitmap->pData);
    // GL's default minifying filter expects mipmaps, and with only level 0 uploaded the texture
    // would count as incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    *ppTexture = new CTexture_OGL(name);
    return 0;
}

// A null texture unbinds nothing in GL; it only makes RenderQuads2 leave out the texture
// coordinates.
int32_t CGraphics_OGL::SetTexture(int32_t nStage, ITexture* pTexture)
{
    assert(nStage == 0);
    if (pTexture)
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<CTexture_OGL*>(pTexture)->GetName());
        m_bNoTexture = false;
    }
    else
        m_bNoTexture = true;
    return 0;
}

int32_t CGraphics_OGL::RenderQuads2(IVertexBuffer2* pBuffer, int32_t nFirst, int32_t nQuads, uint32_t)
{
    if (nQuads == 0)
        return 0;
    auto* buffer = static_cast<CVertexBuffer_OGL*>(pBuffer);
    // The quads must exist in the buffer and in the index buffer: GL reads client memory unchecked.
    const int64_t end = int64_t(nFirst) + nQuads;
    // Quad q takes six indices and four vertices, so quads 10 to 14 (nFirst 10, nQuads 5) need 90
    // indices and 60 vertices.
    if (nFirst < 0 || nQuads < 0 || end * 6 > m_pQuadIndices->GetNumIndices() || end * 4 > buffer->GetNumVertices())
        return -1;

    // Client-side arrays are read only while no buffer object is bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    const uint32_t format = buffer->GetFormat();
    const GLsizei stride = buffer->GetVertexSize();
    // This pointer walks through the fields of the first vertex in the fixed order position, RHW,
    // normal, diffuse, texture. With position, diffuse and texture present the offsets are 0, 12
    // and 16.
    const uint8_t* vertex = buffer->GetData();
    const bool texCoords = (format & IVertexBuffer::VF_TEXTURE0) && !m_bNoTexture;
    if (format & IVertexBuffer::VF_POSITION)
    {
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, vertex);
        glEnableVertexAttribArray(0);
        vertex += 12;
    }
    // RHW has no attribute, but its four bytes must be stepped over to reach the fields behind it.
    if (format & IVertexBuffer::VF_RHW)
        vertex += 4;
    if (format & IVertexBuffer::VF_NORMAL)
    {
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, vertex);
        glEnableVertexAttribArray(1);
        vertex += 12;
    }
    if (format & IVertexBuffer::VF_DIFFUSE)
    {
        // Normalised, so the colour bytes 0 to 255 reach the program as 0.0 to 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, vertex);
        glEnableVertexAttribArray(2);
        vertex += 4;
    }
    if (texCoords)
    {
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, vertex);
        glEnableVertexAttribArray(3);
    }

    glDrawElements(GL_TRIANGLES, 6 * nQuads, GL_UNSIGNED_SHORT, m_pQuadIndices->GetData() + 6 * nFirst);

    if (format & IVertexBuffer::VF_POSITION)
        glDisableVertexAttribArray(0);
    if (format & IVertexBuffer::VF_NORMAL)
        glDisableVertexAttribArray(1);
    if (format & IVertexBuffer::VF_DIFFUSE)
        glDisableVertexAttribArray(2);
    // Tests the format alone, so the array may not have been enabled; disabling it again does no
    // harm.
    if (format & IVertexBuffer::VF_TEXTURE0)
        glDisableVertexAttribArray(3);
    return 0;
}

} // namespace PyroParticles
