#pragma once

#include "tools/qb_bake/VoxelBake.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tools
{

// A scene of voxel sources placed in one world frame and baked into one model: a farm's ground with
// its fences, trees and props, each part meshed at its own scale, turned about the vertical axis and
// moved to its place, its faces merged wherever the picture stays the same (kVoxelMeshMerge). The
// scene text, one command a line ("#" starts a comment):
//
//   material MAT                       what the parts after it draw with (default
//                                      voxel_scenery.material): a mesh per material
//   source NAME FILE                   names a voxel source (qb_writer's text), FILE relative to the scene
//   part NAME[:MATRIX] S X Y Z [YAW] [solid] [onground] [hidden]
//                                      the source's matrix (the first without a name) at S world
//                                      units a voxel, its origin at (X, Y, Z), turned YAW degrees
//                                      about +y (right-handed: 90 turns +x to -z); solid parts block the
//                                      walk map's cells under them; parts on the ground lose the
//                                      downward faces of their lowest blocks (nobody sees them);
//                                      hidden parts are not meshed (a footprint only)
//   block X0 Z0 X1 Z1                  the walk cells whose centres lie in the rectangle are blocked
//   footprints SCENE                   the solid parts of another scene (beside this one, with its
//                                      sources) block cells here too, meshed by that scene alone
//   walkmap FILE OX OZ CELL [soften D] also write the walk map: a 256 x 256 picture of 8 x 8 blocks,
//                                      black where a cell is blocked, for a grid whose cell (cx, cy)
//                                      has its centre at (OX - CELL cx, OZ + CELL cy); softened, each
//                                      pixel is the mean of the sharp picture read (bilinearly) at nine
//                                      points D world units apart around it (a lightmap's shade)
//
// Errors name the line ("line 4: unknown source 'tree'").
struct sBakedScene
{
    sBakedVoxelModel model;
    // Empty without a walkmap line.
    std::string walkMapFile;
    std::vector<uint8_t> walkMapPng;
    // Blocked cells, [cell y][cell x] of a 32 x 32 grid.
    std::vector<std::vector<uint8_t>> blocked;
    // The faces each source's matrix gave (all its parts together), by "source:matrix".
    std::vector<std::pair<std::string, int32_t>> facesBySource;
};

// The renderer draws with 16-bit indices: a model has at most 65536 vertices.
constexpr size_t kMaxSceneVertices = 65536;

// Reads a source's text by the file name the scene gives; false when it cannot.
using tReadSource = std::function<bool(const std::string& file, std::string& text)>;

// Bakes the scene into the model modelName over the geometry geometryName; a scene of more than
// kMaxSceneVertices vertices is refused (the error names the faces of each source).
bool bakeVoxelScene(const std::string& sceneText, const tReadSource& readSource, const std::string& modelName,
                    const std::string& geometryName, sBakedScene& out, std::string& error);

// Only parts whose blocks lie below this height (world units) block walk cells: a tree's crown
// overhangs the path, its trunk does not.
constexpr float kWalkBlockHeight = 1.6f;

} // namespace tools
