#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// A baked voxel model: the renderer's model text and its geometry file.
struct sBakedVoxelModel
{
    std::string modelText;
    std::vector<uint8_t> geometry;
    int32_t faces = 0;
};

// The material baked models draw with unless told otherwise.
const char* const kDefaultBakeMaterial = "voxel_diff_ao.material";
// The name of the baked mesh nodes unless told otherwise. The renderer draws a node by the class its
// name starts with: "Translucent." puts it in the pipelines' translucent stage.
const char* const kDefaultBakeMeshName = "voxel_mesh";

// Meshes one matrix of a Qubicle file (the first for an empty name) as a plain-colour body at
// scale world units per voxel, through the game's own mesher: the model names its geometry
// geometryName and draws with the material, its mesh nodes named meshName. False with a message
// when the file or the matrix cannot be read or meshed. A model that repeatsAlongZ is laid end to
// end (the tracks' background tiles): where its two ends meet, no faces are made.
bool bakeVoxelModel(const std::vector<uint8_t>& qb, const std::string& matrix, const std::string& modelName,
                    const std::string& geometryName, float scale, sBakedVoxelModel& out, std::string& error,
                    const std::string& material = kDefaultBakeMaterial,
                    const std::string& meshName = kDefaultBakeMeshName, bool repeatsAlongZ = false);

} // namespace tools
