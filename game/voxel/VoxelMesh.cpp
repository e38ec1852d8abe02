#include "game/voxel/VoxelMesh.h"

#include "engine/core/cLogger.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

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

// Occupancy of a box of a volume's cells padded by three cells on every side (the volume's own
// where they lie inside it, empty beyond), so the kernel around any corner point of the box reads
// without bounds checks. The eight octant sums of a lattice point serve every face that meets
// there (a face uses the four in front of it), so each is computed once and kept, for boxes up to
// kMaxCachedPoints lattice points.
class cOcclusionGrid
{
public:
    explicit cOcclusionGrid(const cVoxelVolume& volume)
        : cOcclusionGrid(volume, {0, 0, 0}, {volume.getSizeX(), volume.getSizeY(), volume.getSizeZ()})
    {}
    // The box of local cells lo .. lo + size - 1 (inside the volume).
    cOcclusionGrid(const cVoxelVolume& volume, const std::array<int32_t, 3>& lo, const std::array<int32_t, 3>& size)
        : mX(size[0] + 6), mY(size[1] + 6), mZ(size[2] + 6), mCells(size_t(mX) * size_t(mY) * size_t(mZ), 0),
          mScale(volume.getPaletteOwner() != nullptr ? 0.5f : 1.0f), mLo(lo), mLX(size[0] + 1), mLY(size[1] + 1)
    {
        const int32_t full[3] = {volume.getSizeX(), volume.getSizeY(), volume.getSizeZ()};
        const int32_t x0 = std::max(lo[0] - 3, 0), x1 = std::min(lo[0] + size[0] + 3, full[0]);
        const uint32_t* v = volume.getVoxels();
        for (int32_t z = std::max(lo[2] - 3, 0); z < std::min(lo[2] + size[2] + 3, full[2]); ++z)
            for (int32_t y = std::max(lo[1] - 3, 0); y < std::min(lo[1] + size[1] + 3, full[1]); ++y)
            {
                const uint32_t* from = v + size_t(x0) + size_t(full[0]) * (size_t(y) + size_t(full[1]) * size_t(z));
                uint8_t* row = &mCells[index(x0 - lo[0] + 3, y - lo[1] + 3, z - lo[2] + 3)];
                for (int32_t x = x0; x < x1; ++x)
                    *row++ = *from++ != 0 ? 1 : 0;
            }
        const size_t points = size_t(mLX) * size_t(mLY) * size_t(size[2] + 1);
        if (points <= kMaxCachedPoints)
        {
            mDone.assign(points, 0);
            mOctants.resize(points);
        }
    }

    // Corner point (px, py, pz) in the volume's local lattice, within the box's (lo .. lo + size).
    float ao(int32_t px, int32_t py, int32_t pz, int face)
    {
        px -= mLo[0];
        py -= mLo[1];
        pz -= mLo[2];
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
    std::array<int32_t, 3> mLo;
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
    out.faceVertexStart.resize(size_t(faces) + 1);
    out.faceIndexStart.resize(size_t(faces) + 1);
    for (uint32_t f = 0; f <= uint32_t(faces); ++f)
    {
        out.faceVertexStart[f] = f * 4;
        out.faceIndexStart[f] = f * 6;
    }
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

namespace
{
// One quad of a body mesh: a face of one cell, or a rectangle of faces merged across cells
// (cells lo..hi inclusive, in the volume's local lattice), with the data its corners carry.
struct sBodyQuad
{
    int32_t lo[3], hi[3];
    int face;
    bool glass;
    float data0[2], data1;
    float ao[4];
};

// Appends the quads of the visible faces (by the face flags) of the local cells lo .. hi - 1, in
// storage order, each cell's faces in face order; grid covers those cells.
void collectBodyQuads(const cVoxelVolume& volume, cOcclusionGrid& grid, const int32_t lo[3], const int32_t hi[3],
                      bool occlusion, std::vector<sBodyQuad>& quads)
{
    const bool table = volume.getColorTable() != nullptr;
    const uint32_t* words = volume.getVoxels();
    const size_t sx = size_t(volume.getSizeX()), sy = size_t(volume.getSizeY());
    for (int32_t z = lo[2]; z < hi[2]; ++z)
        for (int32_t y = lo[1]; y < hi[1]; ++y)
        {
            size_t i = size_t(lo[0]) + sx * (size_t(y) + sy * size_t(z));
            for (int32_t x = lo[0]; x < hi[0]; ++x, ++i)
            {
                const uint32_t w = words[i];
                const uint32_t t = w & (kVoxelSolid | kVoxelGlass);
                if (t != kVoxelSolid && t != (kVoxelSolid | kVoxelGlass))
                    continue;
                // The integer part of texture coordinates 0 tells the shader the corner, the
                // fraction carries the colour data.
                sBodyQuad q{{x, y, z}, {x, y, z}, 0, t != kVoxelSolid, {0, 0}, 0, {0, 0, 0, 0}};
                if (table)
                {
                    q.data0[0] = float((w >> 20) & 0xF) / 16.0f;
                    q.data0[1] = float(int32_t((w >> 16) & 0xF) - 1) / 8.0f;
                    q.data1 = (float(w & kVoxelTableIndexBits) + 0.5f) / 1024.0f;
                }
                else
                {
                    q.data0[0] = float(w & 0xFF) / 256.0f;
                    q.data0[1] = float((w >> 8) & 0xFF) / 256.0f;
                    q.data1 = float((w >> 16) & 0xFF) / 256.0f;
                }
                for (int f = 0; f < 6; ++f)
                {
                    if ((w & voxelFaceBit(f)) == 0)
                        continue;
                    q.face = f;
                    for (int k = 0; k < 4; ++k)
                    {
                        const int8_t* c = kCorners[f][k];
                        q.ao[k] = occlusion ? grid.ao(x + c[0], y + c[1], z + c[2], f) : 1.0f;
                    }
                    quads.push_back(q);
                }
            }
        }
}

// A merged rectangle spans at most this many cells a side: its texture coordinates stay small
// enough for medium precision, and its long edges meet few neighbours' corners.
const int32_t kMaxMergeRun = 16;

bool sameSurface(const sBodyQuad& a, const sBodyQuad& b)
{
    return a.glass == b.glass && a.data0[0] == b.data0[0] && a.data0[1] == b.data0[1] && a.data1 == b.data1 &&
           a.ao[0] == b.ao[0] && a.ao[1] == b.ao[1] && a.ao[2] == b.ao[2] && a.ao[3] == b.ao[3];
}

// Whether a face's occlusion is the same along texture coordinate u (corners 0 and 1, 3 and 2
// agree) or along v (corners 0 and 3, 1 and 2): faces of equal occlusion then merge along that axis
// into a rectangle whose two triangles interpolate it exactly as each face's did.
bool evenAlongU(const sBodyQuad& q)
{
    return q.ao[0] == q.ao[1] && q.ao[3] == q.ao[2];
}

bool evenAlongV(const sBodyQuad& q)
{
    return q.ao[0] == q.ao[3] && q.ao[1] == q.ao[2];
}

// The axis along which texture coordinate u (which 0, v which 1) grows on a face: where corner 1
// (corner 3) differs from corner 0.
int faceAxis(int face, int which)
{
    const int8_t* c0 = kCorners[face][0];
    const int8_t* c = kCorners[face][which == 0 ? 1 : 3];
    for (int a = 0; a < 3; ++a)
        if (c[a] != c0[a])
            return a;
    return 0;
}

// Merges the faces of each direction and slice that show the same colour and occlusion into
// rectangles, greedily: along u first, then row by row along v, each only along an axis on which
// the occlusion does not change (a step's edge, an open plain), so the picture is the same.
std::vector<sBodyQuad> mergeBodyQuads(const std::vector<sBodyQuad>& faces, const int32_t size[3])
{
    std::vector<sBodyQuad> out;
    out.reserve(faces.size() / 2);
    std::vector<int32_t> at(size_t(size[0]) * size_t(size[1]) * size_t(size[2]));
    std::vector<uint8_t> used(faces.size(), 0);
    for (int f = 0; f < 6; ++f)
    {
        std::fill(at.begin(), at.end(), -1);
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i].face == f)
                at[size_t(faces[i].lo[0]) +
                   size_t(size[0]) * (size_t(faces[i].lo[1]) + size_t(size[1]) * size_t(faces[i].lo[2]))] = int32_t(i);
        const int a = f / 2, ua = faceAxis(f, 0), va = faceAxis(f, 1);
        auto faceAt = [&](int32_t s, int32_t u, int32_t v) {
            int32_t c[3];
            c[a] = s;
            c[ua] = u;
            c[va] = v;
            return at[size_t(c[0]) + size_t(size[0]) * (size_t(c[1]) + size_t(size[1]) * size_t(c[2]))];
        };
        for (int32_t s = 0; s < size[a]; ++s)
            for (int32_t v = 0; v < size[va]; ++v)
                for (int32_t u = 0; u < size[ua]; ++u)
                {
                    const int32_t seed = faceAt(s, u, v);
                    if (seed < 0 || used[size_t(seed)])
                        continue;
                    used[size_t(seed)] = 1;
                    sBodyQuad q = faces[size_t(seed)];
                    auto joins = [&](int32_t uu, int32_t vv) {
                        const int32_t j = faceAt(s, uu, vv);
                        return j >= 0 && !used[size_t(j)] && sameSurface(faces[size_t(j)], q);
                    };
                    int32_t w = 1, h = 1;
                    while (evenAlongU(q) && u + w < size[ua] && w < kMaxMergeRun && joins(u + w, v))
                        ++w;
                    for (; evenAlongV(q) && v + h < size[va] && h < kMaxMergeRun; ++h)
                    {
                        bool row = true;
                        for (int32_t k = 0; k < w && row; ++k)
                            row = joins(u + k, v + h);
                        if (!row)
                            break;
                    }
                    for (int32_t dv = 0; dv < h; ++dv)
                        for (int32_t du = 0; du < w; ++du)
                            used[size_t(faceAt(s, u + du, v + dv))] = 1;
                    q.hi[ua] = u + w - 1;
                    q.hi[va] = v + h - 1;
                    out.push_back(q);
                }
    }
    return out;
}

// The lattice point (in the volume's local lattice) of corner k of a quad: at the low or high side
// of its rectangle along each axis of the face's plane, as the face's own corner is.
std::array<int32_t, 3> quadCorner(const sBodyQuad& q, int k)
{
    const int a = q.face / 2;
    const int8_t* c = kCorners[q.face][k];
    std::array<int32_t, 3> p{};
    for (int axis = 0; axis < 3; ++axis)
        p[size_t(axis)] = axis == a ? q.lo[axis] + c[axis] : (c[axis] != 0 ? q.hi[axis] + 1 : q.lo[axis]);
    return p;
}

uint64_t latticeKey(const std::array<int32_t, 3>& p)
{
    return (uint64_t(uint32_t(p[0]) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(p[1]) & 0x1FFFFF) << 21) |
           uint64_t(uint32_t(p[2]) & 0x1FFFFF);
}

// Appends a quad: four vertices and two triangles, or, when corners of other faces (in `corners`)
// lie inside its edges, those points too, the rim cut into triangles between its points. Every vertex
// lies on the lattice, so texture coordinates 0 count whole cells in their integer part (the block's
// pattern repeats across a rectangle) and carry the colour data in their fraction; the occlusion is
// interpolated between the corners, along the one axis it may change on.
void appendBodyQuad(sVoxelMeshData& out, const sBodyQuad& q, const int32_t origin[3], float scale,
                    const std::unordered_set<uint64_t>* corners)
{
    const int ua = faceAxis(q.face, 0), va = faceAxis(q.face, 1);
    const float extent[2] = {float(q.hi[ua] - q.lo[ua] + 1), float(q.hi[va] - q.lo[va] + 1)};
    const std::array<int32_t, 3> c0 = quadCorner(q, 0);
    const uint32_t first = uint32_t(out.positions.size() / 3);
    auto vertex = [&](const std::array<float, 3>& p) {
        // Cells from corner 0 along u and v.
        const float u = std::fabs(p[size_t(ua)] - float(c0[size_t(ua)]));
        const float v = std::fabs(p[size_t(va)] - float(c0[size_t(va)]));
        const float s = u / extent[0], t = v / extent[1];
        for (int axis = 0; axis < 3; ++axis)
        {
            out.positions.push_back((p[size_t(axis)] + float(origin[axis])) * scale);
            out.normals.push_back(kNormals[q.face][axis]);
        }
        out.texCoords0.push_back(q.data0[0] + u);
        out.texCoords0.push_back(q.data0[1] + v);
        out.texCoords1.push_back(q.data1);
        out.texCoords1.push_back((1 - s) * (1 - t) * q.ao[0] + s * (1 - t) * q.ao[1] + s * t * q.ao[2] +
                                 (1 - s) * t * q.ao[3]);
    };
    // The rim: the corners in order, each followed by the other faces' corners inside its edge.
    std::vector<std::array<int32_t, 3>> rim;
    for (int k = 0; k < 4; ++k)
    {
        const std::array<int32_t, 3> from = quadCorner(q, k), to = quadCorner(q, (k + 1) % 4);
        rim.push_back(from);
        if (corners == nullptr)
            continue;
        int axis = 0;
        while (axis < 2 && from[size_t(axis)] == to[size_t(axis)])
            ++axis;
        const int32_t step = to[size_t(axis)] > from[size_t(axis)] ? 1 : -1;
        std::array<int32_t, 3> p = from;
        for (p[size_t(axis)] += step; p[size_t(axis)] != to[size_t(axis)]; p[size_t(axis)] += step)
            if (corners->count(latticeKey(p)) != 0)
                rim.push_back(p);
    }
    if (rim.size() == 4)
    {
        for (const auto& p : rim)
            vertex({float(p[0]), float(p[1]), float(p[2])});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            out.indices.push_back(first + i);
    }
    else
    {
        // Triangles whose corners are all lattice points, none with a rim point inside an edge:
        // around a lattice point inside the rectangle, or, for a strip one cell wide (whose short
        // edges hold no points), zigzag between its two long edges.
        std::vector<std::array<int32_t, 3>> points = rim;
        std::vector<std::array<uint32_t, 3>> triangles;
        const std::array<int32_t, 3> c1 = quadCorner(q, 1), c3 = quadCorner(q, 3);
        const int32_t du = c1[size_t(ua)] > c0[size_t(ua)] ? 1 : -1, dv = c3[size_t(va)] > c0[size_t(va)] ? 1 : -1;
        const int32_t eu = int32_t(extent[0]), ev = int32_t(extent[1]);
        if (eu >= 2 && ev >= 2)
        {
            std::array<int32_t, 3> inside = c0;
            inside[size_t(ua)] += du * (eu / 2);
            inside[size_t(va)] += dv * (ev / 2);
            points.push_back(inside);
            const uint32_t n = uint32_t(rim.size());
            for (uint32_t i = 0; i < n; ++i)
                triangles.push_back({n, i, (i + 1) % n});
        }
        else
        {
            // The two long edges as chains from the end at corner 0, by their distance along it.
            const int along = eu == 1 ? va : ua;
            const std::array<int32_t, 3> c2 = quadCorner(q, 2);
            auto onLine = [&](const std::array<int32_t, 3>& from, const std::array<int32_t, 3>& to) {
                std::vector<uint32_t> chain;
                for (uint32_t i = 0; i < rim.size(); ++i)
                {
                    bool on = true;
                    for (int a = 0; a < 3; ++a)
                        if (a != along && (rim[i][size_t(a)] != from[size_t(a)] || from[size_t(a)] != to[size_t(a)]))
                            on = false;
                    if (on)
                        chain.push_back(i);
                }
                const int32_t sign = to[size_t(along)] > from[size_t(along)] ? 1 : -1;
                std::sort(chain.begin(), chain.end(), [&](uint32_t x, uint32_t y) {
                    return sign * rim[x][size_t(along)] < sign * rim[y][size_t(along)];
                });
                return chain;
            };
            // Along u (a strip one cell tall) the long edges are 0 (c0 to c1) and 2 (c3 to c2);
            // along v, 3 (c0 to c3) and 1 (c1 to c2).
            const std::vector<uint32_t> a = eu == 1 ? onLine(c0, c3) : onLine(c0, c1);
            const std::vector<uint32_t> b = eu == 1 ? onLine(c1, c2) : onLine(c3, c2);
            const int32_t sign = eu == 1 ? dv : du;
            auto distance = [&](uint32_t i) { return sign * rim[i][size_t(along)]; };
            size_t i = 0, j = 0;
            while (i + 1 < a.size() || j + 1 < b.size())
            {
                if (j + 1 == b.size() || (i + 1 < a.size() && distance(a[i + 1]) <= distance(b[j + 1])))
                {
                    triangles.push_back({a[i], a[i + 1], b[j]});
                    ++i;
                }
                else
                {
                    triangles.push_back({a[i], b[j + 1], b[j]});
                    ++j;
                }
            }
        }
        for (const auto& p : points)
            vertex({float(p[0]), float(p[1]), float(p[2])});
        // Each turned to face the face's way.
        const int a = q.face / 2;
        const int32_t outward = (q.face & 1) == 0 ? 1 : -1;
        for (auto& t : triangles)
        {
            const std::array<int32_t, 3>&p0 = points[t[0]], &p1 = points[t[1]], &p2 = points[t[2]];
            const int32_t b = (a + 1) % 3, c = (a + 2) % 3;
            const int64_t cross = int64_t(p1[size_t(b)] - p0[size_t(b)]) * (p2[size_t(c)] - p0[size_t(c)]) -
                                  int64_t(p1[size_t(c)] - p0[size_t(c)]) * (p2[size_t(b)] - p0[size_t(b)]);
            if (cross * outward < 0)
                std::swap(t[1], t[2]);
            for (uint32_t k : t)
                out.indices.push_back(first + k);
        }
    }
    out.faceVertexStart.push_back(uint32_t(out.positions.size() / 3));
    out.faceIndexStart.push_back(uint32_t(out.indices.size()));
}
// The opaque and glass faces a body shows; false (logged) when there are more than a mesh takes.
bool countBodyFaces(const cVoxelVolume& volume, int64_t& opaque, int64_t& glass)
{
    const uint32_t* words = volume.getVoxels();
    const size_t cells = volume.getVoxelCount();
    opaque = glass = 0;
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
    return true;
}

// Face slots an editable chunk gets for the faces it shows now: room for edits that add faces
// before the whole mesh has to be laid out again (a block added on a flat surface shows four more).
uint32_t slotRoom(uint32_t faces, bool glass)
{
    return faces + faces / 4 + (glass ? 4u : 8u);
}

// Writes the quads of one kind (glass or opaque) of a chunk into its `room` face slots from face
// `first` on, degenerate faces at `rest` after them; false, nothing written, when they do not fit.
bool fillSlots(sVoxelMeshData& mesh, const std::vector<sBodyQuad>& quads, bool glass, uint32_t first, uint32_t room,
               const int32_t origin[3], float scale, const float rest[3])
{
    const auto count =
        std::count_if(quads.begin(), quads.end(), [glass](const sBodyQuad& q) { return q.glass == glass; });
    if (size_t(count) > size_t(room))
        return false;
    sVoxelMeshData part;
    for (const sBodyQuad& q : quads)
        if (q.glass == glass)
            appendBodyQuad(part, q, origin, scale, nullptr);
    const size_t v0 = size_t(first) * 4, written = part.positions.size() / 3, end = v0 + size_t(room) * 4;
    std::copy(part.positions.begin(), part.positions.end(), mesh.positions.begin() + std::ptrdiff_t(v0 * 3));
    std::copy(part.normals.begin(), part.normals.end(), mesh.normals.begin() + std::ptrdiff_t(v0 * 3));
    std::copy(part.texCoords0.begin(), part.texCoords0.end(), mesh.texCoords0.begin() + std::ptrdiff_t(v0 * 2));
    std::copy(part.texCoords1.begin(), part.texCoords1.end(), mesh.texCoords1.begin() + std::ptrdiff_t(v0 * 2));
    for (size_t v = v0 + written; v < end; ++v)
    {
        for (size_t a = 0; a < 3; ++a)
        {
            mesh.positions[v * 3 + a] = rest[a];
            mesh.normals[v * 3 + a] = 0;
        }
        for (size_t a = 0; a < 2; ++a)
            mesh.texCoords0[v * 2 + a] = mesh.texCoords1[v * 2 + a] = 0.0f;
    }
    return true;
}
} // namespace

bool buildVoxelBodyMesh(const cVoxelVolume& volume, float scale, sVoxelMeshData& out, uint32_t options)
{
    if (volume.getPaletteOwner() != nullptr)
        return false;
    int64_t opaque = 0, glass = 0;
    if (!countBodyFaces(volume, opaque, glass))
        return false;

    const bool occlusion = (options & kVoxelMeshOpen) == 0;
    cOcclusionGrid grid(volume);
    std::vector<sBodyQuad> quads;
    quads.reserve(size_t(opaque + glass));
    const int32_t lo[3] = {0, 0, 0}, hi[3] = {volume.getSizeX(), volume.getSizeY(), volume.getSizeZ()};
    collectBodyQuads(volume, grid, lo, hi, occlusion, quads);
    if (options & kVoxelMeshMerge)
    {
        const int32_t size[3] = {volume.getSizeX(), volume.getSizeY(), volume.getSizeZ()};
        quads = mergeBodyQuads(quads, size);
    }

    // The geometry is never empty: one face of all-zero data stands in.
    if (quads.empty())
    {
        out.opaqueFaces = 1;
        out.glassFaces = 0;
        resizeFor(out, 1);
        return true;
    }
    // Opaque quads first, then glass. Merged, every quad also takes the corners of the others that
    // lie on its edges.
    std::stable_partition(quads.begin(), quads.end(), [](const sBodyQuad& q) { return !q.glass; });
    std::unordered_set<uint64_t> corners;
    if (options & kVoxelMeshMerge)
        for (const sBodyQuad& q : quads)
            for (int k = 0; k < 4; ++k)
                corners.insert(latticeKey(quadCorner(q, k)));
    out = sVoxelMeshData();
    out.positions.reserve(quads.size() * 12);
    out.normals.reserve(quads.size() * 12);
    out.texCoords0.reserve(quads.size() * 8);
    out.texCoords1.reserve(quads.size() * 8);
    out.indices.reserve(quads.size() * 6);
    out.faceVertexStart.reserve(quads.size() + 1);
    out.faceIndexStart.reserve(quads.size() + 1);
    out.faceVertexStart.push_back(0);
    out.faceIndexStart.push_back(0);
    const int32_t origin[3] = {volume.getOriginX(), volume.getOriginY(), volume.getOriginZ()};
    for (const sBodyQuad& q : quads)
    {
        (q.glass ? out.glassFaces : out.opaqueFaces)++;
        appendBodyQuad(out, q, origin, scale, (options & kVoxelMeshMerge) ? &corners : nullptr);
    }
    return true;
}

bool cVoxelEditMesh::build(const cVoxelVolume& body, float scale)
{
    mBuilt = false;
    int64_t opaque = 0, glass = 0;
    if (body.getPaletteOwner() != nullptr || !countBodyFaces(body, opaque, glass))
        return false;
    mOrigin[0] = body.getOriginX();
    mOrigin[1] = body.getOriginY();
    mOrigin[2] = body.getOriginZ();
    mSize[0] = body.getSizeX();
    mSize[1] = body.getSizeY();
    mSize[2] = body.getSizeZ();
    mScale = scale;
    for (int a = 0; a < 3; ++a)
        mChunkCount[a] = (mSize[a] + kChunkCells - 1) / kChunkCells;
    const size_t chunks = size_t(mChunkCount[0]) * size_t(mChunkCount[1]) * size_t(mChunkCount[2]);
    mChunks.assign(chunks, sChunkSlots());

    // Every chunk's quads first, for their counts.
    cOcclusionGrid grid(body);
    std::vector<sBodyQuad> quads;
    quads.reserve(size_t(opaque + glass));
    std::vector<size_t> quadStart(chunks + 1, 0);
    size_t chunk = 0;
    for (int32_t cz = 0; cz < mChunkCount[2]; ++cz)
        for (int32_t cy = 0; cy < mChunkCount[1]; ++cy)
            for (int32_t cx = 0; cx < mChunkCount[0]; ++cx, ++chunk)
            {
                const int32_t lo[3] = {cx * kChunkCells, cy * kChunkCells, cz * kChunkCells};
                const int32_t hi[3] = {std::min(lo[0] + kChunkCells, mSize[0]), std::min(lo[1] + kChunkCells, mSize[1]),
                                       std::min(lo[2] + kChunkCells, mSize[2])};
                collectBodyQuads(body, grid, lo, hi, true, quads);
                quadStart[chunk + 1] = quads.size();
            }
    // Slot 0 of each part is its bounds face; the opaque part comes first.
    uint32_t opaqueSlots = 1, glassSlots = 1;
    for (size_t c = 0; c < chunks; ++c)
    {
        uint32_t glassFaces = 0;
        for (size_t q = quadStart[c]; q < quadStart[c + 1]; ++q)
            glassFaces += quads[q].glass ? 1u : 0u;
        const uint32_t opaqueFaces = uint32_t(quadStart[c + 1] - quadStart[c]) - glassFaces;
        sChunkSlots& slots = mChunks[c];
        slots.opaqueFirst = opaqueSlots;
        slots.opaqueCount = slotRoom(opaqueFaces, false);
        opaqueSlots += slots.opaqueCount;
        slots.glassFirst = glassSlots;
        slots.glassCount = slotRoom(glassFaces, true);
        glassSlots += slots.glassCount;
    }
    for (sChunkSlots& slots : mChunks)
        slots.glassFirst += opaqueSlots;
    mMesh = sVoxelMeshData();
    resizeFor(mMesh, int32_t(opaqueSlots + glassSlots));
    mMesh.opaqueFaces = int32_t(opaqueSlots);
    mMesh.glassFaces = int32_t(glassSlots);

    const float low[3] = {float(mOrigin[0]) * scale, float(mOrigin[1]) * scale, float(mOrigin[2]) * scale};
    const float high[3] = {float(mOrigin[0] + mSize[0]) * scale, float(mOrigin[1] + mSize[1]) * scale,
                           float(mOrigin[2] + mSize[2]) * scale};
    for (uint32_t face : {0u, opaqueSlots})
        for (size_t k = 0; k < 4; ++k)
            for (size_t a = 0; a < 3; ++a)
                mMesh.positions[(size_t(face) * 4 + k) * 3 + a] = k < 2 ? low[a] : high[a];
    std::vector<sBodyQuad> part;
    for (size_t c = 0; c < chunks; ++c)
    {
        part.assign(quads.begin() + std::ptrdiff_t(quadStart[c]), quads.begin() + std::ptrdiff_t(quadStart[c + 1]));
        const sChunkSlots& slots = mChunks[c];
        fillSlots(mMesh, part, false, slots.opaqueFirst, slots.opaqueCount, mOrigin, scale, low);
        fillSlots(mMesh, part, true, slots.glassFirst, slots.glassCount, mOrigin, scale, low);
    }
    mBuilt = true;
    return true;
}

bool cVoxelEditMesh::fits(const cVoxelVolume& body, float scale) const
{
    return mBuilt && scale == mScale && body.getOriginX() == mOrigin[0] && body.getOriginY() == mOrigin[1] &&
           body.getOriginZ() == mOrigin[2] && body.getSizeX() == mSize[0] && body.getSizeY() == mSize[1] &&
           body.getSizeZ() == mSize[2];
}

bool cVoxelEditMesh::update(const cVoxelVolume& body, const sVoxelCellBox& changed,
                            std::vector<sVoxelVertexRange>& ranges)
{
    if (!fits(body, mScale))
        return false;
    if (changed.empty())
        return true;
    // The chunks within three cells of the change, in local cells.
    int32_t c0[3], c1[3];
    for (int a = 0; a < 3; ++a)
    {
        const int64_t lo = std::max<int64_t>(int64_t(changed.lo[a]) - mOrigin[a] - 3, 0);
        const int64_t hi = std::min<int64_t>(int64_t(changed.hi[a]) - mOrigin[a] + 3, int64_t(mSize[a]) - 1);
        if (hi < lo)
            return true;
        c0[a] = int32_t(lo / kChunkCells);
        c1[a] = int32_t(hi / kChunkCells);
    }
    const std::array<int32_t, 3> gridLo = {c0[0] * kChunkCells, c0[1] * kChunkCells, c0[2] * kChunkCells};
    std::array<int32_t, 3> gridSize{};
    for (size_t a = 0; a < 3; ++a)
        gridSize[a] = std::min((c1[a] + 1) * kChunkCells, mSize[a]) - gridLo[a];
    cOcclusionGrid grid(body, gridLo, gridSize);
    const float low[3] = {float(mOrigin[0]) * mScale, float(mOrigin[1]) * mScale, float(mOrigin[2]) * mScale};
    std::vector<sBodyQuad> quads;
    for (int32_t cz = c0[2]; cz <= c1[2]; ++cz)
        for (int32_t cy = c0[1]; cy <= c1[1]; ++cy)
            for (int32_t cx = c0[0]; cx <= c1[0]; ++cx)
            {
                const int32_t lo[3] = {cx * kChunkCells, cy * kChunkCells, cz * kChunkCells};
                const int32_t hi[3] = {std::min(lo[0] + kChunkCells, mSize[0]), std::min(lo[1] + kChunkCells, mSize[1]),
                                       std::min(lo[2] + kChunkCells, mSize[2])};
                quads.clear();
                collectBodyQuads(body, grid, lo, hi, true, quads);
                const sChunkSlots& slots =
                    mChunks[size_t(cx) + size_t(mChunkCount[0]) * (size_t(cy) + size_t(mChunkCount[1]) * size_t(cz))];
                if (!fillSlots(mMesh, quads, false, slots.opaqueFirst, slots.opaqueCount, mOrigin, mScale, low) ||
                    !fillSlots(mMesh, quads, true, slots.glassFirst, slots.glassCount, mOrigin, mScale, low))
                {
                    mBuilt = false;
                    return false;
                }
                ranges.push_back({slots.opaqueFirst * 4, slots.opaqueCount * 4});
                ranges.push_back({slots.glassFirst * 4, slots.glassCount * 4});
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
