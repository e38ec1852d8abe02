#include "game/voxel/cVoxelVolume.h"

#include "game/voxel/VoxelColorTable.h"
#include "game/voxel/cVoxelDesc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
Tesk::float3 colorToFloat3(uint32_t color)
{
    return {float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float((color >> 16) & 0xFF) / 255.0f};
}
} // namespace

cVoxelVolume::cVoxelVolume(int32_t originX, int32_t originY, int32_t originZ, int32_t sizeX, int32_t sizeY,
                           int32_t sizeZ)
{
    assign(originX, originY, originZ, sizeX, sizeY, sizeZ, {});
}

cVoxelVolume::~cVoxelVolume() = default;

void cVoxelVolume::assign(int32_t originX, int32_t originY, int32_t originZ, int32_t sizeX, int32_t sizeY,
                          int32_t sizeZ, std::vector<uint32_t> words)
{
    mOriginX = originX;
    mOriginY = originY;
    mOriginZ = originZ;
    mSizeX = std::max(sizeX, 0);
    mSizeY = std::max(sizeY, 0);
    mSizeZ = std::max(sizeZ, 0);
    mVoxels = std::move(words);
    // A new volume is all empty cells, whatever its creator writes afterwards.
    mVoxels.resize(size_t(mSizeX) * size_t(mSizeY) * size_t(mSizeZ), 0u);
}

void cVoxelVolume::setColorTable(const uint32_t* table)
{
    if (table == nullptr)
        return;
    if (!mColorTable)
        mColorTable = std::make_unique<uint32_t[]>(kColorTableWords);
    std::memcpy(mColorTable.get(), table, sizeof(uint32_t) * kColorTableWords);
}

bool cVoxelVolume::getVoxel(int32_t x, int32_t y, int32_t z, uint32_t& word) const
{
    if (!contains(x, y, z))
        return false;
    const uint32_t w = mVoxels[indexOf(x, y, z)];
    if (w == 0)
        return false;
    word = w;
    return true;
}

bool cVoxelVolume::getColor(int32_t x, int32_t y, int32_t z, Tesk::float3& rgb) const
{
    uint32_t word = 0;
    if (!getVoxel(x, y, z, word))
        return false;
    uint32_t color = word;
    if (mPaletteOwner != nullptr)
    {
        const std::vector<sVoxelPaletteEntry>& palette = mPaletteOwner->getPalette();
        const size_t index = word & 0xFF;
        color = index < palette.size() ? palette[index].color : 0;
    }
    rgb = colorToFloat3(color);
    return true;
}

bool cVoxelVolume::setVoxel(int32_t x, int32_t y, int32_t z, uint32_t word)
{
    if (!contains(x, y, z))
        return false;
    mVoxels[indexOf(x, y, z)] = word;
    return true;
}

cVoxelVolume* cVoxelVolume::clone() const
{
    auto* copy = new cVoxelVolume();
    copy->mName = mName;
    copy->mOriginX = mOriginX;
    copy->mOriginY = mOriginY;
    copy->mOriginZ = mOriginZ;
    copy->mSizeX = mSizeX;
    copy->mSizeY = mSizeY;
    copy->mSizeZ = mSizeZ;
    copy->mVoxels = mVoxels;
    copy->mPaletteOwner = mPaletteOwner;
    copy->setColorTable(mColorTable.get());
    return copy;
}

void sVoxelCellBox::add(int32_t x, int32_t y, int32_t z)
{
    const int32_t c[3] = {x, y, z};
    const bool first = empty();
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = first ? c[a] : std::min(lo[a], c[a]);
        hi[a] = first ? c[a] : std::max(hi[a], c[a]);
    }
}

sVoxelCellBox sVoxelCellBox::grown(int32_t n) const
{
    sVoxelCellBox out = *this;
    if (empty())
        return out;
    for (int a = 0; a < 3; ++a)
    {
        out.lo[a] = int32_t(std::max<int64_t>(int64_t(lo[a]) - n, INT32_MIN));
        out.hi[a] = int32_t(std::min<int64_t>(int64_t(hi[a]) + n, INT32_MAX));
    }
    return out;
}

sVoxelCellBox cVoxelVolume::cellBox() const
{
    sVoxelCellBox box;
    if (mVoxels.empty())
        return box;
    box.lo[0] = mOriginX;
    box.lo[1] = mOriginY;
    box.lo[2] = mOriginZ;
    box.hi[0] = int32_t(int64_t(mOriginX) + mSizeX - 1);
    box.hi[1] = int32_t(int64_t(mOriginY) + mSizeY - 1);
    box.hi[2] = int32_t(int64_t(mOriginZ) + mSizeZ - 1);
    return box;
}

void cVoxelVolume::updateFaceFlags()
{
    updateFaceFlags(cellBox());
}

void cVoxelVolume::updateFaceFlags(const sVoxelCellBox& cells)
{
    // The box in local cells, clipped.
    const int32_t origin[3] = {mOriginX, mOriginY, mOriginZ}, size[3] = {mSizeX, mSizeY, mSizeZ};
    int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = int32_t(std::max<int64_t>(int64_t(cells.lo[a]) - origin[a], 0));
        hi[a] = int32_t(std::min<int64_t>(int64_t(cells.hi[a]) - origin[a], int64_t(size[a]) - 1));
        if (hi[a] < lo[a])
            return;
    }
    const size_t strideY = size_t(mSizeX);
    const size_t strideZ = size_t(mSizeX) * size_t(mSizeY);
    uint32_t* v = mVoxels.data();
    for (int32_t z = lo[2]; z <= hi[2]; ++z)
    {
        for (int32_t y = lo[1]; y <= hi[1]; ++y)
        {
            size_t i = size_t(lo[0]) + strideY * size_t(y) + strideZ * size_t(z);
            for (int32_t x = lo[0]; x <= hi[0]; ++x, ++i)
            {
                const uint32_t w = v[i];
                const uint32_t t = w & (kVoxelSolid | kVoxelGlass);
                if (t != kVoxelSolid && t != (kVoxelSolid | kVoxelGlass))
                    continue;
                const bool glass = t != kVoxelSolid;
                // Glass is covered by any block; an opaque block only by another opaque one.
                auto covers = [&](size_t n) {
                    const uint32_t u = v[n] & (kVoxelSolid | kVoxelGlass);
                    return glass ? u != 0 : u == kVoxelSolid;
                };
                uint32_t top = glass ? 0x81u : 0x01u;
                if (x + 1 == mSizeX || !covers(i + 1))
                    top |= 1u << 1;
                if (x == 0 || !covers(i - 1))
                    top |= 1u << 2;
                if (y + 1 == mSizeY || !covers(i + strideY))
                    top |= 1u << 3;
                if (y == 0 || !covers(i - strideY))
                    top |= 1u << 4;
                if (z + 1 == mSizeZ || !covers(i + strideZ))
                    top |= 1u << 5;
                if (z == 0 || !covers(i - strideZ))
                    top |= 1u << 6;
                v[i] = (w & kVoxelColorBits) | (top << 24);
            }
        }
    }
}

void cVoxelVolume::clearFaceFlags(uint32_t mask)
{
    const uint32_t clear = (mask & 0xFFu) << 24;
    for (uint32_t& w : mVoxels)
        if (w & kVoxelFlagBits)
            w &= ~clear;
}

bool cVoxelVolume::pickRandomColors(std::vector<Tesk::float3>& colors, int32_t count) const
{
    if (!mColorTable)
        return false;
    std::vector<int32_t> uses(kColorTableEntries, 0);
    int32_t total = 0;
    for (uint32_t w : mVoxels)
    {
        // Indices run to 4095 in stored bodies; those past the table name no colour.
        if ((w & kVoxelFaceBits) == 0 || (w & kVoxelTableIndexBits) >= uint32_t(kColorTableEntries))
            continue;
        ++uses[w & kVoxelTableIndexBits];
        ++total;
    }
    const Tesk::float3 grey{0.1f, 0.1f, 0.1f};
    for (int32_t n = 0; n < count; ++n)
    {
        if (total == 0)
        {
            colors.push_back(grey);
            continue;
        }
        int32_t r = std::rand() % total;
        int32_t chosen = -1;
        for (int32_t e = 0; e < kColorTableEntries && chosen < 0; ++e)
        {
            r -= uses[size_t(e)];
            if (r < 0)
                chosen = e;
        }
        colors.push_back(chosen >= 0 ? colorToFloat3(mColorTable[size_t(chosen) * kColorTableFrames]) : grey);
    }
    return true;
}

bool cVoxelVolume::rayCast(const Tesk::float3& origin, const Tesk::float3& direction, sVoxelRayHit& hit,
                           float maxDistance) const
{
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const int32_t lo[3] = {mOriginX, mOriginY, mOriginZ};
    const int32_t size[3] = {mSizeX, mSizeY, mSizeZ};
    // A direction of nothing (or not a number) would never leave the box.
    if (!(std::fabs(d[0]) > 0.0f || std::fabs(d[1]) > 0.0f || std::fabs(d[2]) > 0.0f) ||
        !(std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2])))
        return false;

    hit.distance = 0.0f;
    float q[3] = {o[0], o[1], o[2]};
    auto advance = [&](float t) {
        for (int k = 0; k < 3; ++k)
            q[k] += t * d[k];
        hit.distance += t;
    };
    // Move the start onto the box grown by one cell, one axis after the other.
    for (int a = 0; a < 3; ++a)
    {
        const float low = float(lo[a]) - 1.000001f;
        const float high = float(lo[a]) + float(size[a]) + 1.0f + 1e-6f;
        if (o[a] < low)
        {
            if (d[a] <= 1e-6f)
                return false;
            advance((low - q[a]) / d[a]);
        }
        else if (o[a] > high)
        {
            // Also a miss for a direction of (nearly) 0 on this axis, which would divide by 0.
            if (d[a] > -1e-6f)
                return false;
            advance((high - q[a]) / d[a]);
        }
    }
    if (hit.distance > maxDistance)
        return false;
    // Far starts on an axis that was not moved could not be turned into cells.
    for (float v : q)
        if (!(std::fabs(v) < 1e9f))
            return false;

    int32_t c[3], step[3];
    float inv[3], tau[3];
    for (int a = 0; a < 3; ++a)
    {
        c[a] = int32_t(std::floor(q[a]));
        step[a] = d[a] > 0.0f ? 1 : (d[a] < 0.0f ? -1 : 0);
        inv[a] = std::fabs(d[a]) > 1e-6f ? 1.0f / std::fabs(d[a]) : FLT_MAX;
        tau[a] = hit.distance + inv[a] * (d[a] > 0.0f ? float(c[a]) + 1.0f - q[a] : q[a] - float(c[a]));
    }
    int32_t normal[3] = {hit.normalX, hit.normalY, hit.normalZ};
    for (;;)
    {
        for (int a = 0; a < 3; ++a)
        {
            const bool passed = d[a] > 0.0f ? int64_t(c[a]) >= int64_t(lo[a]) + size[a] : c[a] < lo[a];
            if (passed)
                return false;
        }
        uint32_t word = 0;
        if (getVoxel(c[0], c[1], c[2], word))
        {
            hit.cellX = c[0];
            hit.cellY = c[1];
            hit.cellZ = c[2];
            hit.normalX = normal[0];
            hit.normalY = normal[1];
            hit.normalZ = normal[2];
            hit.distance = std::min(tau[0], std::min(tau[1], tau[2]));
            return true;
        }
        int a = 2;
        if (tau[0] < tau[1] && tau[0] < tau[2])
            a = 0;
        else if (tau[1] < tau[2])
            a = 1;
        if (!(tau[a] <= maxDistance))
            return false;
        c[a] += step[a];
        tau[a] += inv[a];
        normal[0] = normal[1] = normal[2] = 0;
        normal[a] = -step[a];
    }
}

size_t cVoxelVolume::floodFill(int32_t x, int32_t y, int32_t z, uint32_t value, std::vector<uint32_t>* painted)
{
    if (!contains(x, y, z))
        return 0;
    const uint32_t keep = kVoxelGlass | kVoxelColorBits;
    const uint32_t target = mVoxels[indexOf(x, y, z)] & keep;
    // Compared without the solid and face bits that every filled cell keeps: a value that differs
    // only there would leave each filled cell matching and the fill would never end.
    if ((value & keep) == target)
        return 0;
    auto matches = [&](uint32_t w) { return (w & kVoxelFlagBits) != 0 && (w & keep) == target; };
    if (!matches(mVoxels[indexOf(x, y, z)]))
        return 0;

    // Runs along x, a scanline fill: a popped seed grows into the whole matching run of its row,
    // which is painted; then every row next to it is scanned for matching runs that touch it, and
    // each such run is pushed by its first cell there. The visited set holds every cell ever
    // pushed, so no cell enters the stack twice and the stack never holds more entries than the
    // box has cells; a seed whose run another seed has painted meanwhile (a painted cell no longer
    // matches) is skipped. Rows one step away on y or on z touch the run from one cell before its
    // start to one cell after its end (faces, and edges along x); rows one step away on both only
    // along the run itself (edges along x are corners there).
    struct sSeed
    {
        int32_t x, y, z; // local to the box
    };
    static const int8_t kRows[8][3] = {{1, 0, 1}, {-1, 0, 1}, {0, 1, 1},  {0, -1, 1},
                                       {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    const size_t sx = size_t(mSizeX);
    auto rowStart = [&](int32_t ly, int32_t lz) { return size_t(ly) * sx + size_t(lz) * sx * size_t(mSizeY); };
    size_t count = 0;
    std::vector<bool> visited(mVoxels.size(), false);
    visited[indexOf(x, y, z)] = true;
    std::vector<sSeed> stack{{x - mOriginX, y - mOriginY, z - mOriginZ}};
    while (!stack.empty())
    {
        const sSeed seed = stack.back();
        stack.pop_back();
        uint32_t* row = mVoxels.data() + rowStart(seed.y, seed.z);
        if (!matches(row[seed.x]))
            continue;
        int32_t x0 = seed.x, x1 = seed.x;
        while (x0 > 0 && matches(row[x0 - 1]))
            --x0;
        while (x1 + 1 < mSizeX && matches(row[x1 + 1]))
            ++x1;
        for (int32_t i = x0; i <= x1; ++i)
        {
            row[i] = (value & ~(kVoxelSolid | kVoxelFaceBits)) | (row[i] & (kVoxelSolid | kVoxelFaceBits));
            if (painted)
                painted->push_back(uint32_t(rowStart(seed.y, seed.z) + size_t(i)));
        }
        count += size_t(x1 - x0 + 1);
        for (const auto& r : kRows)
        {
            const int32_t ny = seed.y + r[0], nz = seed.z + r[1];
            if (ny < 0 || nz < 0 || ny >= mSizeY || nz >= mSizeZ)
                continue;
            const size_t start = rowStart(ny, nz);
            const uint32_t* next = mVoxels.data() + start;
            const int32_t from = std::max(x0 - r[2], 0), to = std::min(x1 + r[2], mSizeX - 1);
            for (int32_t i = from; i <= to; ++i)
                if (matches(next[i]) && (i == from || !matches(next[i - 1])) && !visited[start + size_t(i)])
                {
                    visited[start + size_t(i)] = true;
                    stack.push_back({i, ny, nz});
                }
        }
    }
    return count;
}

int32_t rayCastVoxelVolumes(const std::vector<cVoxelVolume*>& volumes, const Tesk::float3& origin,
                            const Tesk::float3& direction, sVoxelRayHit& hit, float maxDistance)
{
    hit.distance = maxDistance + 1.0f;
    int32_t result = -1;
    sVoxelRayHit scratch;
    for (size_t i = 0; i < volumes.size(); ++i)
    {
        if (volumes[i] == nullptr)
            continue;
        if (volumes[i]->rayCast(origin, direction, scratch, maxDistance) && hit.distance > scratch.distance)
        {
            hit = scratch;
            result = int32_t(i);
        }
    }
    return result;
}
