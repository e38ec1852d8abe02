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

// How a model is baked.
struct sBakeOptions
{
    std::string material = kDefaultBakeMaterial;
    std::string meshName = kDefaultBakeMeshName;
    // The model is laid end to end along z (the tracks' background tiles): where its two ends meet,
    // no faces are made.
    bool repeatsAlongZ = false;
    // No corner occlusion (for the skydomes, whose shader does not show it), so more faces merge.
    bool open = false;
    // Above 0: the opaque faces are grouped into meshes of this many cells square across x and z, so
    // the renderer culls each group on its own (a background tile is seen only in part).
    int32_t chunkCells = 0;
    // Bit f set: no faces of direction f (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z), for models placed so
    // that no camera ever sees that side.
    uint32_t hiddenDirections = 0;
};

// Meshes one matrix of a Qubicle file (the first for an empty name) as a plain-colour body at
// scale world units per voxel, through the game's own mesher with its faces merged wherever the
// picture stays the same (game/voxel's kVoxelMeshMerge): the model names its geometry geometryName
// and draws with the options' material, its mesh nodes named after the options. False with a
// message when the file or the matrix cannot be read or meshed.
bool bakeVoxelModel(const std::vector<uint8_t>& qb, const std::string& matrix, const std::string& modelName,
                    const std::string& geometryName, float scale, sBakedVoxelModel& out, std::string& error,
                    const sBakeOptions& options = {});

// The direction bit of a face named "+x", "-x", "+y", "-y", "+z" or "-z"; 0 for any other text.
uint32_t bakeDirectionBit(const std::string& name);

} // namespace tools
