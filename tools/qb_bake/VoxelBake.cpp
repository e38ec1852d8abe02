#include "tools/qb_bake/VoxelBake.h"

#include "engine/render/cRenderResources.h"
#include "game/voxel/VoxelMesh.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <memory>

namespace tools
{

bool bakeVoxelModel(const std::vector<uint8_t>& qb, const std::string& matrix, const std::string& modelName,
                    const std::string& geometryName, float scale, sBakedVoxelModel& out, std::string& error,
                    const std::string& material, const std::string& meshName)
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
