#include "game/voxel/VoxelMesh.h"

#include "engine/core/cLogger.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Corner offsets of each face, counter-clockwise seen from outside, and the face normals.
const int8_t kCorners[6][4][3] = {
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
const int16_t kNormals[6][3] = {{32767, 0, 0},  {-32768, 0, 0}, {0, 32767, 0},
                                {0, -32768, 0}, {0, 0, 32767},  {0, 0, -32768}};
// (u, v) of corners 0-3 in the body's texture coordinates 0.
const float kCornerUV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Weight of the cell at offset (dx, dy, dz), each -3..2, from a corner point: ceil(0.5 / (r²)^1.4
// x 100) with r² the squared distance to the cell's centre. w[dx][dy][dz], and the same table x
// fastest (byX[dz][dy][dx]) for the kernel's rows.
struct sWeights
{
    int32_t w[6][6][6];
    int32_t byX[6][6][6];
    sWeights()
    {
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y)
                for (int z = 0; z < 6; ++z)
                {
                    const double dx = x - 3 + 0.5, dy = y - 3 + 0.5, dz = z - 3 + 0.5;
                    const double r2 = dx * dx + dy * dy + dz * dz;
                    w[x][y][z] = int32_t(std::ceil(0.5 / std::pow(r2, 1.4) * 100.0));
                    byX[z][y][x] = w[x][y][z];
                }
    }
};
const sWeights& weights()
{
    static const sWeights table;
    return table;
}

float aoFromSum(int32_t s, float m)
{
    return m * std::clamp((1.0f - 0.2f - 0.0025f * float(s)) / 0.6f, 0.0f, 1.0f);
}

// Occupancy of a volume padded by three empty cells on every side, so the kernel around any
// corner point of the box reads without bounds checks. The eight octant sums of a lattice point
// serve every face that meets there (a face uses the four in front of it), so each is computed
// once and kept, for volumes up to kMaxCachedPoints lattice points.
class cOcclusionGrid
{
public:
    explicit cOcclusionGrid(const cVoxelVolume& volume)
        : mX(volume.getSizeX() + 6), mY(volume.getSizeY() + 6), mZ(volume.getSizeZ() + 6),
          mCells(size_t(mX) * size_t(mY) * size_t(mZ), 0), mScale(volume.getPaletteOwner() != nullptr ? 0.5f : 1.0f),
          mLX(volume.getSizeX() + 1), mLY(volume.getSizeY() + 1)
    {
        const uint32_t* v = volume.getVoxels();
        for (int32_t z = 0; z < volume.getSizeZ(); ++z)
            for (int32_t y = 0; y < volume.getSizeY(); ++y)
            {
                uint8_t* row = &mCells[index(3, y + 3, z + 3)];
                for (int32_t x = 0; x < volume.getSizeX(); ++x, ++v)
                    row[x] = *v != 0 ? 1 : 0;
            }
        const size_t points = size_t(mLX) * size_t(mLY) * size_t(volume.getSizeZ() + 1);
        if (points <= kMaxCachedPoints)
        {
            mDone.assign(points, 0);
            mOctants.resize(points);
        }
    }

    // Corner point (px, py, pz) in the volume's local lattice (0..size).
    float ao(int32_t px, int32_t py, int32_t pz, int face)
    {
        const int axis = face / 2;
        const int front = (face & 1) == 0 ? 1 : 0;
        int32_t s = 0;
        if (mDone.empty())
        {
            for (int o = 0; o < 8; ++o)
                if (((o >> axis) & 1) == front)
                    s += std::min(octant(px, py, pz, o), 100);
            return aoFromSum(s, mScale);
        }
        const size_t point = size_t(px) + size_t(mLX) * (size_t(py) + size_t(mLY) * size_t(pz));
        uint8_t& done = mDone[point];
        std::array<int16_t, 8>& sums = mOctants[point];
        for (int o = 0; o < 8; ++o)
        {
            if (((o >> axis) & 1) != front)
                continue;
            if ((done & (1 << o)) == 0)
            {
                sums[size_t(o)] = int16_t(std::min(octant(px, py, pz, o), 100));
                done = uint8_t(done | (1 << o));
            }
            s += sums[size_t(o)];
        }
        return aoFromSum(s, mScale);
    }

private:
    static const size_t kMaxCachedPoints = 1 << 20;

    size_t index(int32_t x, int32_t y, int32_t z) const
    {
        return size_t(x) + size_t(mX) * (size_t(y) + size_t(mY) * size_t(z));
    }
    // The weighted blocks of one octant around a lattice point: bit 0, 1, 2 of o set for the
    // non-negative side of x, y, z.
    int32_t octant(int32_t px, int32_t py, int32_t pz, int o) const
    {
        const int32_t(&w)[6][6][6] = weights().byX;
        const int x0 = (o & 1) ? 0 : -3, y0 = (o & 2) ? 0 : -3, z0 = (o & 4) ? 0 : -3;
        int32_t sum = 0;
        for (int dz = z0; dz < z0 + 3; ++dz)
            for (int dy = y0; dy < y0 + 3; ++dy)
            {
                const uint8_t* row = &mCells[index(px + 3 + x0, py + 3 + dy, pz + 3 + dz)];
                const int32_t* weight = &w[dz + 3][dy + 3][x0 + 3];
                sum += row[0] * weight[0] + row[1] * weight[1] + row[2] * weight[2];
            }
        return sum;
    }

    int32_t mX, mY, mZ;
    std::vector<uint8_t> mCells;
    float mScale;
    int32_t mLX, mLY;
    std::vector<uint8_t> mDone;
    std::vector<std::array<int16_t, 8>> mOctants;
};

int faceFlagCount(uint32_t word)
{
    return __builtin_popcount(word & kVoxelFaceBits);
}

void resizeFor(sVoxelMeshData& out, int32_t faces)
{
    const size_t v = size_t(faces) * 4;
    out.positions.assign(v * 3, 0.0f);
    out.normals.assign(v * 3, 0);
    out.texCoords0.assign(v * 2, 0.0f);
    out.texCoords1.assign(v * 2, 0.0f);
    out.indices.resize(size_t(faces) * 6);
    for (uint32_t f = 0; f < uint32_t(faces); ++f)
    {
        const uint32_t b = f * 4;
        uint32_t* i = &out.indices[size_t(f) * 6];
        i[0] = b;
        i[1] = b + 1;
        i[2] = b + 2;
        i[3] = b;
        i[4] = b + 2;
        i[5] = b + 3;
    }
}

// Position and normal of the four vertices of face slot `slot`.
void writeFaceGeometry(sVoxelMeshData& out, int32_t slot, int32_t x, int32_t y, int32_t z, int face, float scale)
{
    for (int k = 0; k < 4; ++k)
    {
        const size_t v = size_t(slot) * 4 + size_t(k);
        const int8_t* c = kCorners[face][k];
        out.positions[v * 3] = float(x + c[0]) * scale;
        out.positions[v * 3 + 1] = float(y + c[1]) * scale;
        out.positions[v * 3 + 2] = float(z + c[2]) * scale;
        for (int a = 0; a < 3; ++a)
            out.normals[v * 3 + size_t(a)] = kNormals[face][a];
    }
}
} // namespace

float computeVoxelAO(const cVoxelVolume* volume, int32_t x, int32_t y, int32_t z, int32_t face, int32_t corner)
{
    if (volume == nullptr || face < 0 || face > 5 || corner < 0 || corner > 3)
        return 0.0f;
    const int8_t* c = kCorners[face][corner];
    const int32_t p[3] = {x + c[0], y + c[1], z + c[2]};
    const int axis = face / 2;
    const bool positive = (face & 1) == 0;
    const int32_t(&w)[6][6][6] = weights().w;
    int32_t octants[8] = {};
    for (int dx = -3; dx <= 2; ++dx)
        for (int dy = -3; dy <= 2; ++dy)
            for (int dz = -3; dz <= 2; ++dz)
            {
                const int d[3] = {dx, dy, dz};
                if (positive ? d[axis] < 0 : d[axis] >= 0)
                    continue;
                uint32_t word = 0;
                if (!volume->getVoxel(p[0] + dx, p[1] + dy, p[2] + dz, word))
                    continue;
                octants[(dx >= 0 ? 1 : 0) | (dy >= 0 ? 2 : 0) | (dz >= 0 ? 4 : 0)] += w[dx + 3][dy + 3][dz + 3];
            }
    // The back octants hold nothing (they were not examined), so all eight can be summed.
    int32_t s = 0;
    for (int32_t o : octants)
        s += std::min(o, 100);
    return aoFromSum(s, volume->getPaletteOwner() != nullptr ? 0.5f : 1.0f);
}

sVoxelFaceList* buildVoxelFaceList(const cVoxelVolume* volume)
{
    if (volume == nullptr)
        return nullptr;
    const uint32_t* v = volume->getVoxels();
    const size_t cells = volume->getVoxelCount();
    int64_t count = 0;
    for (size_t i = 0; i < cells; ++i)
        if (v[i] >= kVoxelSolid)
            count += faceFlagCount(v[i]);
    if (count > kMaxVoxelMeshFaces)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Too many voxel faces: %lld", (long long)count);
        return nullptr;
    }
    auto* list = new sVoxelFaceList();
    list->paletteOwner = volume->getPaletteOwner();
    list->count = int32_t(count);
    list->faces = std::make_unique<sVoxelFace[]>(size_t(count));
    cOcclusionGrid grid(*volume);
    int32_t n = 0;
    for (int32_t z = 0; z < volume->getSizeZ(); ++z)
        for (int32_t y = 0; y < volume->getSizeY(); ++y)
            for (int32_t x = 0; x < volume->getSizeX(); ++x, ++v)
            {
                if (*v < kVoxelSolid)
                    continue;
                for (int f = 0; f < 6; ++f)
                {
                    if ((*v & voxelFaceBit(f)) == 0)
                        continue;
                    sVoxelFace& face = list->faces[size_t(n++)];
                    face.x = int16_t(x + volume->getOriginX());
                    face.y = int16_t(y + volume->getOriginY());
                    face.z = int16_t(z + volume->getOriginZ());
                    face.face = int16_t(f);
                    face.word = *v;
                    for (int k = 0; k < 4; ++k)
                    {
                        const int8_t* c = kCorners[f][k];
                        face.ao[k] = grid.ao(x + c[0], y + c[1], z + c[2], f);
                    }
                }
            }
    return list;
}

bool buildVoxelBodyMesh(const cVoxelVolume& volume, float scale, sVoxelMeshData& out)
{
    if (volume.getPaletteOwner() != nullptr)
        return false;
    const uint32_t* words = volume.getVoxels();
    const size_t cells = volume.getVoxelCount();
    int64_t opaque = 0, glass = 0;
    for (size_t i = 0; i < cells; ++i)
    {
        const uint32_t t = words[i] & (kVoxelSolid | kVoxelGlass);
        if (t == kVoxelSolid)
            opaque += faceFlagCount(words[i]);
        else if (t == (kVoxelSolid | kVoxelGlass))
            glass += faceFlagCount(words[i]);
    }
    if (opaque + glass > kMaxVoxelMeshFaces)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Too many voxel faces: %lld", (long long)(opaque + glass));
        return false;
    }
    // The geometry is never empty: one face of all-zero data stands in.
    if (opaque + glass == 0)
        opaque = 1;
    out.opaqueFaces = int32_t(opaque);
    out.glassFaces = int32_t(glass);
    resizeFor(out, out.faceCount());

    const bool table = volume.getColorTable() != nullptr;
    cOcclusionGrid grid(volume);
    int32_t nextOpaque = 0, nextGlass = out.opaqueFaces;
    size_t i = 0;
    for (int32_t z = 0; z < volume.getSizeZ(); ++z)
        for (int32_t y = 0; y < volume.getSizeY(); ++y)
            for (int32_t x = 0; x < volume.getSizeX(); ++x, ++i)
            {
                const uint32_t w = words[i];
                const uint32_t t = w & (kVoxelSolid | kVoxelGlass);
                if (t != kVoxelSolid && t != (kVoxelSolid | kVoxelGlass))
                    continue;
                // The integer part of texture coordinates 0 tells the shader the corner, the
                // fraction carries the colour data.
                float data0[2], data1;
                if (table)
                {
                    data0[0] = float((w >> 20) & 0xF) / 16.0f;
                    data0[1] = float(int32_t((w >> 16) & 0xF) - 1) / 8.0f;
                    data1 = (float(w & kVoxelTableIndexBits) + 0.5f) / 1024.0f;
                }
                else
                {
                    data0[0] = float(w & 0xFF) / 256.0f;
                    data0[1] = float((w >> 8) & 0xFF) / 256.0f;
                    data1 = float((w >> 16) & 0xFF) / 256.0f;
                }
                for (int f = 0; f < 6; ++f)
                {
                    if ((w & voxelFaceBit(f)) == 0)
                        continue;
                    const int32_t slot = t == kVoxelSolid ? nextOpaque++ : nextGlass++;
                    writeFaceGeometry(out, slot, x + volume.getOriginX(), y + volume.getOriginY(),
                                      z + volume.getOriginZ(), f, scale);
                    for (int k = 0; k < 4; ++k)
                    {
                        const size_t v = size_t(slot) * 4 + size_t(k);
                        const int8_t* c = kCorners[f][k];
                        out.texCoords0[v * 2] = data0[0] + kCornerUV[k][0];
                        out.texCoords0[v * 2 + 1] = data0[1] + kCornerUV[k][1];
                        out.texCoords1[v * 2] = data1;
                        out.texCoords1[v * 2 + 1] = grid.ao(x + c[0], y + c[1], z + c[2], f);
                    }
                }
            }
    return true;
}

void buildVoxelTerrainMesh(const sVoxelFaceList& list, const cVoxelDesc& desc, float scale, sVoxelMeshData& out)
{
    out.opaqueFaces = std::max(list.count, 0);
    out.glassFaces = 0;
    resizeFor(out, out.opaqueFaces);

    const float du = float(desc.getTileSize()) / float(std::max(desc.getAtlasWidth(), 1));
    const float dv = float(desc.getTileSize()) / float(std::max(desc.getAtlasHeight(), 1));
    // The inset keeps filtering inside the tile; tiles of one or two texels have no inside.
    const float e = desc.getTileSize() > 2 ? 1.0f / float(desc.getTileSize() - 2) : 0.0f;
    const int32_t perRow = std::max(desc.getTilesPerRow(), 1);
    auto corner = [&](int32_t tile) {
        return std::array<float, 2>{du * float(tile % perRow), (1.0f - dv) - dv * float(tile / perRow)};
    };
    const std::vector<sVoxelPaletteEntry>& palette = desc.getPalette();
    const float inset[4][2] = {{e, e}, {1 - e, e}, {1 - e, 1 - e}, {e, 1 - e}};
    for (int32_t i = 0; i < out.opaqueFaces; ++i)
    {
        const sVoxelFace& face = list.faces[size_t(i)];
        const int f = std::clamp<int>(face.face, 0, 5);
        const size_t entryIndex = face.word & 0xFF;
        int32_t tile = 0;
        if (entryIndex < palette.size())
        {
            const sVoxelPaletteEntry& entry = palette[entryIndex];
            if (f == 2)
                tile = entry.topTile;
            else if (f == 3)
                tile = entry.sideTile;
            else
                tile = (face.word & voxelFaceBit(2)) ? entry.side2Tile : entry.sideTile;
        }
        const std::array<float, 2> uv0 = corner(tile);
        writeFaceGeometry(out, i, face.x, face.y, face.z, f, scale);
        for (int k = 0; k < 4; ++k)
        {
            const size_t v = size_t(i) * 4 + size_t(k);
            out.texCoords0[v * 2] = uv0[0] + du * inset[k][0];
            out.texCoords0[v * 2 + 1] = uv0[1] + dv * inset[k][1];
            out.texCoords1[v * 2] = face.ao[k];
            out.texCoords1[v * 2 + 1] = 0.0f;
        }
    }
}
