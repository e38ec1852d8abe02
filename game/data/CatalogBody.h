#pragma once

#include <cstdint>
#include <memory>

class cVoxelVolume;
struct sVehicleInfo;

// The voxel body a car of the vehicle starts from: the matrix "chassis" of the vehicle's chassis
// mesh file number max(kind, 0), with a colour table, as a new volume of the caller's; with kind -1
// (a custom car begun empty) the same box with every voxel cleared. Null when the file or the matrix
// cannot be loaded, or without the voxel description. The loaded model stays unchanged in the
// description's cache. Main thread only.
std::unique_ptr<cVoxelVolume> makeCatalogBody(const sVehicleInfo& vehicle, int32_t kind);
