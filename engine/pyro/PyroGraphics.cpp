/*
 * Works out how many bytes a vertex format takes and lays out the indices that draw quads as pairs
 * of triangles.
 */
#include "engine/pyro/PyroGraphics.h"

namespace PyroParticles
{
namespace PyroGraphics
{

int32_t IVertexBuffer::GetVertexSize(uint32_t nFormat)
{
    int32_t size = 0;
    // Position, colour and texture coordinates together give 12 + 4 + 8 = 24 bytes.
    size += (nFormat & VF_POSITION) ? 12 : 0;
    size += (nFormat & VF_RHW) ? 4 : 0;
    size += (nFormat & VF_NORMAL) ? 12 : 0;
    size += (nFormat & VF_DIFFUSE) ? 4 : 0;
    size += (nFormat & VF_TEXTURE0) ? 8 : 0;
    return size;
}

void FillQuadIndices(IIndexBuffer& buffer)
{
    buffer.Lock();
    uint16_t* indices = buffer.GetData();
    const int32_t quads = buffer.GetNumIndices() / 6;
    for (int32_t i = 0; i < quads; ++i)
    {
        // Quad 16383 is the last whose corners fit 16 bits: 4 * 16383 + 3 = 65535.
        const uint16_t v = uint16_t(4 * i);
        uint16_t* quad = indices + 6 * i;
        quad[0] = v;
        quad[1] = uint16_t(v + 2);
        quad[2] = uint16_t(v + 3);
        quad[3] = v;
        quad[4] = uint16_t(v + 1);
        quad[5] = uint16_t(v + 2);
    }
    buffer.Unlock();
}

} // namespace PyroGraphics
} // namespace PyroParticles
