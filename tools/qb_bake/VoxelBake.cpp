#include "tools/qb_bake/VoxelBake.h"

#include "engine/render/cRenderResources.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <memory>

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

} // namespace

bool bakeVoxelModel(const std::vector<uint8_t>& qb, const std::string& matrix, const std::string& modelName,
                    const std::string& geometryName, float scale, sBakedVoxelModel& out, std::string& error,
                    const std::string& material, const std::string& meshName, bool repeatsAlongZ)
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
    if (repeatsAlongZ)
        joinEndsAlongZ(*volume);
    sVoxelMeshData mesh;
    if (!buildVoxelBodyMesh(*volume, scale, mesh))
    {
        error = "too many faces to mesh";
        return false;
    }
    const int32_t o = mesh.opaqueFaces, g = mesh.glassFaces;
    std::vector<Tesk::sMeshDesc> meshes;
    meshes.emplace_back(meshName, material, 0, 6 * o, 0, 4 * o - 1, 0);
    if (g > 0)
        meshes.emplace_back(meshName, material, 6 * o, 6 * g, 4 * o, 4 * (o + g) - 1, 0);
    out.geometry = Tesk::writeBuiltGeometry(int(mesh.positions.size() / 3), int(mesh.indices.size()),
                                            mesh.positions.data(), mesh.indices.data(), mesh.normals.data(),
                                            mesh.texCoords0.data(), mesh.texCoords1.data());
    out.modelText = Tesk::writeBuiltModel(modelName, geometryName.c_str(), meshes.data(), int(meshes.size()));
    out.faces = mesh.faceCount();
    return true;
}

} // namespace tools
