/*
 * Serves the particle library's drawing calls from the renderer's own device. The library fills a
 * vertex buffer through SetData, chooses blending and a texture, and then RenderQuads2 draws a
 * range of quads from that buffer with the scene renderer's shared indices. Each vertex buffer
 * enters itself in the list of the CGraphics_H3D that made it and leaves on destruction, so that
 * object must outlive its buffers. RestoreDeviceObjects walks the same list. Creation and range
 * failures are answered with -1 and success with 0.
 */
#include "engine/horde3d/extensions/CGraphics_H3D.h"

#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/renderer/SceneRenderer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace Horde3D;

namespace PyroParticles
{

using namespace PyroGraphics;

namespace
{
// The render device's factor for a blend code, or -1 for codes it cannot express.
int blendFactor(int32_t code)
{
    switch (code)
    {
    case IDevice::ZERO:
        return BlendFunc::Zero;
    case IDevice::ONE:
        return BlendFunc::One;
    case IDevice::DESTCOLOR:
        return BlendFunc::DestColor;
    case IDevice::SRCALPHA:
        return BlendFunc::SrcAlpha;
    case IDevice::INVSRCALPHA:
        return BlendFunc::OneMinusSrcAlpha;
    default:
        // SetBlendFunc tests for a negative result, which relies on the BlendFunc values being
        // zero or above.
        return -1;
    }
}
} // namespace

// The trailing () fills the shadow with zeros, so Restore uploads defined bytes even for ranges
// that SetData never wrote.
CVertexBuffer_H3D::CVertexBuffer_H3D(CGraphics_H3D& device, int32_t nVertices, int32_t nVertexSize, uint32_t nFormat)
    : m_Device(device), m_pShadow(new uint8_t[size_t(nVertices) * size_t(nVertexSize)]()), m_nVertices(nVertices),
      m_nVertexSize(nVertexSize), m_nFormat(nFormat)
{
    m_nBuffer = Modules::device().createVertexBuffer(uint32_t(nVertices * nVertexSize), nullptr, true);
    device.m_VertexBuffers.push_back(this);
}

CVertexBuffer_H3D::~CVertexBuffer_H3D()
{
    Modules::device().destroyBuffer(m_nBuffer);
    // The list holds plain pointers. Leaving this one in would make RestoreDeviceObjects use a
    // deleted buffer.
    std::vector<CVertexBuffer_H3D*>& list = m_Device.m_VertexBuffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int32_t CVertexBuffer_H3D::SetData(const void* pData, int32_t nOffset, int32_t nBytes, bool)
{
    const int64_t size = int64_t(m_nVertices) * m_nVertexSize;
    // The sum is taken in 64 bits so that a large offset plus a large count cannot wrap around and
    // pass. With 100 vertices of 28 bytes the size is 2800: offset 2772 with 28 bytes fits, offset
    // 2773 is refused.
    if (nOffset < 0 || nBytes < 0 || int64_t(nOffset) + nBytes > size)
        return -1;
    // Tested after the range, so a bad offset fails even with no bytes to write. pData is not
    // touched here and may be null.
    if (nBytes == 0)
        return 0;
    std::memcpy(m_pShadow.get() + nOffset, pData, size_t(nBytes));
    Modules::device().updateBufferData(m_nBuffer, uint32_t(nOffset), uint32_t(nBytes), pData);
    return 0;
}

void CVertexBuffer_H3D::Restore()
{
    // The buffer's handle may change here, so callers must ask GetBuffer again rather than keep an
    // old value.
    GpuDevice& device = Modules::device();
    device.destroyBuffer(m_nBuffer);
    m_nBuffer = device.createVertexBuffer(uint32_t(m_nVertices * m_nVertexSize), m_pShadow.get(), m_bClientMemory);
}

CTexture_H3D::~CTexture_H3D()
{
    if (m_nTexture != 0)
        Modules::device().destroyTexture(m_nTexture);
}

CGraphics_H3D::CGraphics_H3D(int32_t nQuadCapacity)
    : m_nSourceFactor(BlendFunc::One), m_nDestFactor(BlendFunc::One),
      m_pQuadIndices(std::make_unique<CIndexBuffer_H3D>(std::max(nQuadCapacity, 0) * 6))
{
    FillQuadIndices(*m_pQuadIndices);
}

CGraphics_H3D::~CGraphics_H3D()
{
    if (m_nWhiteTexture != 0)
        Modules::device().destroyTexture(m_nWhiteTexture);
}

int32_t CGraphics_H3D::SetBlendFunc(int32_t nSrc, int32_t nDst)
{
    // The two factors are handled separately: an unsupported code is reported and leaves its
    // factor at the last value, while the other one still takes effect. The blend mode is set in
    // either case.
    const int src = blendFactor(nSrc), dst = blendFactor(nDst);
    if (src < 0 || dst < 0)
        Modules::messageLog().writeError("H3D_Pyro: unsupported blend function");
    if (src >= 0)
        m_nSourceFactor = src;
    if (dst >= 0)
        m_nDestFactor = dst;
    // Particles never change the frame buffer's alpha.
    Modules::device().setBlendMode(true, BlendFunc::List(m_nSourceFactor), BlendFunc::List(m_nDestFactor),
                                   BlendFunc::Zero, BlendFunc::One);
    return 0;
}

int32_t CGraphics_H3D::CreateVertexBuffer2(IVertexBuffer2** ppBuffer, int32_t nVertices, int32_t nVertexSize,
                                           uint32_t nFormat, uint32_t)
{
    return CreateCheckedVertexBuffer<CVertexBuffer_H3D>(ppBuffer, nVertices, nVertexSize, nFormat, *this);
}

int32_t CGraphics_H3D::CreateIndexBuffer(IIndexBuffer** ppBuffer, int32_t, int32_t nIndices)
{
    return CreateCheckedIndexBuffer<CIndexBuffer_H3D>(ppBuffer, nIndices);
}

int32_t CGraphics_H3D::CreateTexture(ITexture** ppTexture, const CBitmap* pBitmap)
{
    *ppTexture = nullptr;
    GpuDevice& device = Modules::device();
    // The result pointer is already null at this point, so a refused bitmap never leaves the
    // caller with an old texture.
    if (pBitmap == nullptr || pBitmap->nKind != CBitmap::KIND_PIXELS || pBitmap->pData == nullptr ||
        pBitmap->nWidth <= 0 || pBitmap->nHeight <= 0 || pBitmap->nWidth > device.getMaxTextureSize() ||
        pBitmap->nHeight > device.getMaxTextureSize())
        return -1;
    // The format is fixed at four bytes per pixel, so pData must hold width * height * 4 bytes,
    // 8192 for a 64 x 32 bitmap. noMipmaps is read at creation; changing it later does not alter
    // the levels of this texture.
    const uint32_t texture = device.createTexture(TextureTypes::Tex2D, pBitmap->nWidth, pBitmap->nHeight, 1,
                                                  TextureFormat::RGBA8, false, !noMipmaps, false);
    if (texture == 0)
        return -1;
    device.uploadTextureData(texture, 0, 0, pBitmap->pData);
    *ppTexture = new CTexture_H3D(texture);
    return 0;
}

int32_t CGraphics_H3D::SetTexture(int32_t nStage, ITexture* pTexture)
{
    assert(nStage == 0 && "Stage == 0");
    GpuDevice& device = Modules::device();
    // Read again at each call, so a change of noMipmaps also changes the sampling of textures made
    // earlier.
    const uint32_t sampler = SamplerState::AddrWrap | (noMipmaps ? SamplerState::Point : SamplerState::Bilinear);
    m_bNoTexture = pTexture == nullptr;
    if (pTexture != nullptr)
    {
        device.setTexture(0, static_cast<CTexture_H3D*>(pTexture)->GetTexture(), sampler);
        return 0;
    }
    // A layer without a bitmap draws plain quads in its colour; the texture left on the unit would
    // otherwise show through.
    if (m_nWhiteTexture == 0)
    {
        // Made at the first draw without a bitmap and kept until the destructor. A single texel
        // has the same colour everywhere, so nearest sampling loses nothing.
        const uint8_t white[4] = {255, 255, 255, 255};
        m_nWhiteTexture = device.createTexture(TextureTypes::Tex2D, 1, 1, 1, TextureFormat::RGBA8, false, false, false);
        device.uploadTextureData(m_nWhiteTexture, 0, 0, white);
    }
    device.setTexture(0, m_nWhiteTexture, SamplerState::Point);
    return 0;
}

int32_t CGraphics_H3D::RenderQuads2(IVertexBuffer2* pBuffer, int32_t nFirst, int32_t nQuads, uint32_t)
{
    if (nQuads == 0)
        return 0;
    // The cast is unchecked: pBuffer must come from CreateVertexBuffer2 of this class.
    auto* buffer = static_cast<CVertexBuffer_H3D*>(pBuffer);
    assert(buffer->GetFormat() == kVertexFormat && "VF_POSITION | VF_RHW | VF_DIFFUSE | VF_TEXTURE0");
    // The quads must lie in the vertex buffer and in the shared index buffer: client memory is read
    // unchecked.
    const int64_t end = int64_t(nFirst) + nQuads;
    // The format is tested again because the assertion disappears in builds that define NDEBUG. A
    // quad takes four vertices, so first quad 10 with 5 quads ends at 15 and needs a buffer of at
    // least 60 vertices.
    if (buffer->GetFormat() != kVertexFormat || nFirst < 0 || nQuads < 0 || end > SceneRenderer::QuadCount ||
        end * 4 > buffer->GetNumVertices())
        return -1;
    GpuDevice& device = Modules::device();
    device.setIndexBuffer(Modules::renderer().getQuadIndexBuffer(), IndexFormat::U16);
    device.setVertexBuffer(0, buffer->GetBuffer(), 0, uint32_t(buffer->GetVertexSize()));
    // Six indices and four vertices per quad: first quad 10 with 5 quads reads 30 indices from
    // index 60 and uses 20 vertices from vertex 40.
    device.drawIndexed(PrimitiveType::TriangleList, uint32_t(nFirst * 6), uint32_t(nQuads * 6), uint32_t(nFirst * 4),
                       uint32_t(nQuads * 4));
    return 0;
}

void CGraphics_H3D::RestoreDeviceObjects()
{
    for (CVertexBuffer_H3D* buffer : m_VertexBuffers)
        if (!buffer->IsClientMemory())
            buffer->Restore();
}

} // namespace PyroParticles
