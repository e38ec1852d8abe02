#include "tools/qb_bake/VoxelBake.h"

#include "engine/render/cRenderResources.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace tools
{

namespace
{

// A tile laid end to end along z meets its own first slice after its last: faces between two ends
// that cover each other can never be seen, so they are not made (glass is covered by any block, an
// opaque block only by an opaque one, as within the volume).
void joinEndsAlongZ(cVoxelVolume& volume)
{
    const size_t slice = size_t(volume.getSizeX()) * size_t(volume.getSizeY());
    const size_t last = slice * size_t(volume.getSizeZ() - 1);
    uint32_t* v = volume.getVoxels();
    auto covers = [](uint32_t cell, uint32_t by) {
        const uint32_t c = cell & (kVoxelSolid | kVoxelGlass), b = by & (kVoxelSolid | kVoxelGlass);
        if ((c & kVoxelSolid) == 0)
            return false;
        return c == kVoxelSolid ? b == kVoxelSolid : b != 0;
    };
    for (size_t i = 0; i < slice; ++i)
    {
        const uint32_t first = v[i], end = v[last + i];
        if (covers(first, end))
            v[i] &= ~voxelFaceBit(5);
        if (covers(end, first))
            v[last + i] &= ~voxelFaceBit(4);
    }
}

// The opaque faces reordered so that each chunk of cells x cells across x and z holds a run of them
// (by the face's middle; a merged rectangle is at most 16 cells, so it belongs to the chunk it starts
// in and reaches a little into the next): one mesh per run, which the renderer culls on its own.
// Returns the runs as (first face, face count).
std::vector<std::pair<int32_t, int32_t>> groupIntoChunks(sVoxelMeshData& mesh, float scale, int32_t cells)
{
    const int32_t faces = mesh.opaqueFaces;
    const float size = scale * float(cells);
    auto chunkOf = [&](int32_t face) {
        float x = 0, z = 0;
        const uint32_t from = mesh.faceVertexStart[size_t(face)], to = mesh.faceVertexStart[size_t(face) + 1];
        for (uint32_t v = from; v < to; ++v)
        {
            x += mesh.positions[size_t(v) * 3] / float(to - from);
            z += mesh.positions[size_t(v) * 3 + 2] / float(to - from);
        }
        return std::pair<int32_t, int32_t>(int32_t(std::floor(x / size)), int32_t(std::floor(z / size)));
    };
    std::vector<int32_t> order(static_cast<size_t>(faces));
    std::vector<std::pair<int32_t, int32_t>> chunk(static_cast<size_t>(faces));
    for (int32_t f = 0; f < faces; ++f)
    {
        order[size_t(f)] = f;
        chunk[size_t(f)] = chunkOf(f);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return chunk[size_t(a)] < chunk[size_t(b)]; });
    // The opaque faces' vertices and indices in that order; the glass faces after them as they were.
    const sVoxelMeshData old = mesh;
    auto copyVertices = [&](uint32_t from, uint32_t to) {
        for (uint32_t v = from; v < to; ++v)
        {
            for (size_t c = 0; c < 3; ++c)
            {
                mesh.positions.push_back(old.positions[size_t(v) * 3 + c]);
                mesh.normals.push_back(old.normals[size_t(v) * 3 + c]);
            }
            for (size_t c = 0; c < 2; ++c)
            {
                mesh.texCoords0.push_back(old.texCoords0[size_t(v) * 2 + c]);
                mesh.texCoords1.push_back(old.texCoords1[size_t(v) * 2 + c]);
            }
        }
    };
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.texCoords0.clear();
    mesh.texCoords1.clear();
    mesh.indices.clear();
    mesh.faceVertexStart.assign(1, 0);
    mesh.faceIndexStart.assign(1, 0);
    auto copyFace = [&](int32_t f) {
        const uint32_t from = old.faceVertexStart[size_t(f)], to = old.faceVertexStart[size_t(f) + 1];
        const uint32_t base = uint32_t(mesh.positions.size() / 3);
        copyVertices(from, to);
        for (uint32_t i = old.faceIndexStart[size_t(f)]; i < old.faceIndexStart[size_t(f) + 1]; ++i)
            mesh.indices.push_back(old.indices[i] - from + base);
        mesh.faceVertexStart.push_back(uint32_t(mesh.positions.size() / 3));
        mesh.faceIndexStart.push_back(uint32_t(mesh.indices.size()));
    };
    for (int32_t f : order)
        copyFace(f);
    for (int32_t f = faces; f < old.faceCount(); ++f)
        copyFace(f);
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t i = 0; i < faces; ++i)
    {
        if (i == 0 || chunk[size_t(order[size_t(i)])] != chunk[size_t(order[size_t(i - 1)])])
            runs.emplace_back(i, 0);
        ++runs.back().second;
    }
    return runs;
}

} // namespace

uint32_t bakeDirectionBit(const std::string& name)
{
    static const char* const kNames[6] = {"+x", "-x", "+y", "-y", "+z", "-z"};
    for (uint32_t f = 0; f < 6; ++f)
        if (name == kNames[f])
            return 1u << f;
    return 0;
}

bool bakeVoxelModel(const std::vector<uint8_t>& qb, const std::string& matrix, const std::string& modelName,
                    const std::string& geometryName, float scale, sBakedVoxelModel& out, std::string& error,
                    const sBakeOptions& options)
{
    cVoxelDesc desc;
    std::unique_ptr<cVoxelVolume> volume(desc.readQubicleVolume(
        qb.data(), qb.size(), modelName.c_str(), matrix.empty() ? nullptr : matrix.c_str(), false, false));
    if (!volume)
    {
        error = "not a Qubicle file";
        return false;
    }
    if (volume->getSizeX() == 0)
    {
        error = "no matrix '" + matrix + "'";
        return false;
    }
    if (options.repeatsAlongZ)
        joinEndsAlongZ(*volume);
    if (options.hiddenDirections != 0)
    {
        uint32_t hidden = 0;
        for (int f = 0; f < 6; ++f)
            if (options.hiddenDirections & (1u << f))
                hidden |= voxelFaceBit(f);
        uint32_t* v = volume->getVoxels();
        for (size_t i = 0; i < volume->getVoxelCount(); ++i)
            v[i] &= ~hidden;
    }
    // Baked models are never edited: their faces are merged wherever the picture stays the same.
    const uint32_t meshOptions = kVoxelMeshMerge | (options.open ? kVoxelMeshOpen : 0u);
    sVoxelMeshData mesh;
    if (!buildVoxelBodyMesh(*volume, scale, mesh, meshOptions))
    {
        error = "too many faces to mesh";
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> runs;
    if (options.chunkCells > 0)
        runs = groupIntoChunks(mesh, scale, options.chunkCells);
    else
        runs.emplace_back(0, mesh.opaqueFaces);
    if (mesh.glassFaces > 0)
        runs.emplace_back(mesh.opaqueFaces, mesh.glassFaces);
    // One mesh per run of faces: their indices and the vertices they use.
    std::vector<Tesk::sMeshDesc> meshes;
    for (const auto& [first, count] : runs)
    {
        const uint32_t i0 = mesh.faceIndexStart[size_t(first)], i1 = mesh.faceIndexStart[size_t(first + count)];
        const uint32_t v0 = mesh.faceVertexStart[size_t(first)], v1 = mesh.faceVertexStart[size_t(first + count)];
        meshes.emplace_back(options.meshName, options.material, int(i0), int(i1 - i0), int(v0), int(v1) - 1, 0);
    }
    out.geometry = Tesk::writeBuiltGeometry(int(mesh.positions.size() / 3), int(mesh.indices.size()),
                                            mesh.positions.data(), mesh.indices.data(), mesh.normals.data(),
                                            mesh.texCoords0.data(), mesh.texCoords1.data());
    out.modelText = Tesk::writeBuiltModel(modelName, geometryName.c_str(), meshes.data(), int(meshes.size()));
    out.faces = mesh.faceCount();
    return true;
}

} // namespace tools
