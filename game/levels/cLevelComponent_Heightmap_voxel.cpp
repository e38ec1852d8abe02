// The voxel ground of the heightmap component: segments of the theme's ground models bent over the
// track's profile slice by slice, built once, shown and hidden as the car passes.
#include "game/levels/cLevelComponent_Heightmap.h"

#include "engine/core/cLogger.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/levels/LevelData.h"
#include "game/levels/cThemeTable.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{

// The height a segment may climb within its length (in blocks): past this the volume would be
// mostly empty and its size unbounded.
const int32_t kMaxSegmentRise = 1024;

std::string groundModelName(uint32_t segment)
{
    char name[32];
    std::snprintf(name, sizeof(name), "VoxelGround:%d", int(segment));
    return name;
}

// Clears `face` on the cells of a column of slice z at y <= top - 4, below the highest cell of the
// column (from the top down to y = 1) that shows it: the end faces of a segment stay open only
// near the surface, where the next segment may not cover them.
void capSlice(cVoxelVolume& volume, int32_t z, uint32_t faceBit)
{
    const int32_t ox = volume.getOriginX(), oy = volume.getOriginY();
    uint32_t* words = volume.getVoxels();
    for (int32_t x = 0; x < volume.getSizeX(); ++x)
    {
        int32_t top = -1;
        for (int32_t y = volume.getSizeY() - 1; y >= 1; --y)
            if (words[volume.indexOf(ox + x, oy + y, volume.getOriginZ() + z)] & faceBit)
            {
                top = y;
                break;
            }
        if (top < 0)
            continue;
        for (int32_t y = 0; y <= top - 4; ++y)
            words[volume.indexOf(ox + x, oy + y, volume.getOriginZ() + z)] &= ~faceBit;
    }
}

} // namespace

void cLevelComponent_Heightmap::buildVoxelGround()
{
    cVoxelDesc* desc = cVoxelDesc::mSingleton;
    const sTheme* theme = findTheme();
    Tesk::cRenderWorld* renderWorld = getRenderWorld();
    if (desc == nullptr || theme == nullptr || renderWorld == nullptr || !mHeightfield)
        return;
    const uint32_t n = mHeightfield->getStepCount();
    if (n == 0)
        return;

    // The lowest ground over each unit step, in whole blocks (0.1 below a block counts as it).
    std::vector<int32_t> profile(n);
    for (uint32_t d = 0; d < n; ++d)
    {
        float low = mHeightfield->getHeight(float(d));
        for (int k = 1; k <= 10; ++k)
            low = std::min(low, mHeightfield->getHeight(float(d) + 0.1f * float(k)));
        profile[d] = int32_t(std::floor(low + 0.1f));
    }

    std::map<int32_t, const cVoxelVolume*> templates;
    for (const auto& [id, file] : theme->groundModels)
    {
        const std::string path = theme->path + file;
        const cVoxelVolume* model =
            isDataRelativePath(path, "Ground model") ? desc->loadQubicle(path.c_str(), nullptr, true, false) : nullptr;
        if (model == nullptr)
        {
            Tesk::logMessage(Tesk::kLogWarning, "Ground model %s could not be read", path.c_str());
            return; // the track keeps its road
        }
        // A model without depth would never move the segments on.
        if (model->getSizeX() <= 0 || model->getSizeY() <= 0 || model->getSizeZ() <= 0)
        {
            Tesk::logMessage(Tesk::kLogWarning, "Ground model %s is empty", path.c_str());
            return;
        }
        templates[id] = model;
    }
    if (templates.empty())
        return;

    for (uint32_t b = 0, k = 0; b < n; ++k)
    {
        const int32_t id = k < mGroundIds.size() ? mGroundIds[k] : 0;
        const auto found = templates.find(id);
        const cVoxelVolume& T = *(found != templates.end() ? found->second : templates.begin()->second);
        const int32_t depth = T.getSizeZ();

        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int32_t z = 0; z < depth; ++z)
        {
            const int32_t h = profile[std::min<uint64_t>(uint64_t(b) + uint64_t(z), n - 1)];
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        const uint64_t cells = uint64_t(T.getSizeX()) * uint64_t(T.getSizeY() + hi - lo) * uint64_t(depth);
        if (hi - lo > kMaxSegmentRise || cells > kMaxVoxelVolumeCells)
        {
            Tesk::logMessage(Tesk::kLogWarning, "Voxel ground stops at segment %u: the ground rises %d blocks in it", k,
                             hi - lo);
            return;
        }

        cVoxelVolume V(T.getOriginX(), T.getOriginY() + lo, T.getOriginZ(), T.getSizeX(), T.getSizeY() + hi - lo,
                       depth);
        V.setPaletteOwner(T.getPaletteOwner());
        const int32_t sizeX = V.getSizeX(), sizeY = V.getSizeY();
        uint32_t* out = V.getVoxels();
        const uint32_t* in = T.getVoxels();
        // Drape: each slice of the model raised by its profile height.
        for (int32_t z = 0; z < depth; ++z)
        {
            const int32_t h = profile[std::min<uint64_t>(uint64_t(b) + uint64_t(z), n - 1)];
            for (int32_t y = 0; y < sizeY; ++y)
            {
                const int32_t ty = y + lo - h;
                if (ty < 0 || ty >= T.getSizeY())
                    continue;
                const size_t from = size_t(T.getSizeX()) * (size_t(ty) + size_t(T.getSizeY()) * size_t(z));
                const size_t to = size_t(sizeX) * (size_t(y) + size_t(sizeY) * size_t(z));
                std::copy_n(in + from, sizeX, out + to);
            }
        }
        // Fill down: the lowest block of each column reaches the bottom.
        for (int32_t z = 0; z < depth; ++z)
            for (int32_t x = 0; x < sizeX; ++x)
            {
                const size_t column = size_t(x) + size_t(sizeX) * size_t(sizeY) * size_t(z);
                int32_t lowest = 0;
                while (lowest < sizeY && out[column + size_t(sizeX) * size_t(lowest)] == 0)
                    ++lowest;
                if (lowest >= sizeY)
                    continue;
                const uint32_t word = out[column + size_t(sizeX) * size_t(lowest)];
                for (int32_t y = 0; y < lowest; ++y)
                    out[column + size_t(sizeX) * size_t(y)] = word;
            }
        V.updateFaceFlags();
        V.clearFaceFlags(2); // +x: the far side nobody sees
        capSlice(V, 0, voxelFaceBit(5));
        capSlice(V, depth - 1, voxelFaceBit(4));
        for (int32_t z = 0; z < depth; ++z)
            for (int32_t x = 0; x < sizeX; ++x)
                out[size_t(x) + size_t(sizeX) * size_t(sizeY) * size_t(z)] &= ~voxelFaceBit(3);
        // The road's trench, world x from -2 to 1: the cells stay (their neighbours keep those faces
        // hidden), they are no longer drawn.
        for (int32_t worldX = -2; worldX <= 1; ++worldX)
        {
            const int32_t x = worldX - V.getOriginX();
            if (x < 0 || x >= sizeX)
                continue;
            for (int32_t z = 0; z < depth; ++z)
                for (int32_t y = 0; y < sizeY; ++y)
                    out[size_t(x) + size_t(sizeX) * (size_t(y) + size_t(sizeY) * size_t(z))] &= ~kVoxelFlagBits;
        }

        sGroundSegment segment;
        segment.start = float(b);
        segment.faces.reset(buildVoxelFaceList(&V));
        if (mBuildMode == kBuildAll)
        {
            Tesk::cRenderResourceModel model =
                desc->createTerrainModel(segment.faces.get(), groundModelName(k).c_str(), 1.0f);
            segment.faces.reset();
            segment.node = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, model);
            segment.node->setTransform(0.0f, 0.0f, float(b), 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        }
        mSegments.push_back(std::move(segment));
        b += uint32_t(depth);
    }
}

void cLevelComponent_Heightmap::showVoxelGround(uint32_t i)
{
    cVoxelDesc* desc = cVoxelDesc::mSingleton;
    Tesk::cRenderWorld* renderWorld = getRenderWorld();
    if (i >= mSegments.size() || mSegments[i].node || desc == nullptr || renderWorld == nullptr)
        return;
    sGroundSegment& segment = mSegments[i];
    Tesk::cRenderResourceModel model = desc->createTerrainModel(segment.faces.get(), groundModelName(i).c_str(), 1.0f);
    segment.node = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, model);
    segment.node->setTransform(0.0f, 0.0f, segment.start, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

void cLevelComponent_Heightmap::hideVoxelGround(uint32_t i)
{
    if (i < mSegments.size())
        mSegments[i].node.reset();
}
