/*
 * Builds a car's starting body by cloning the vehicle's chassis model, so that clearing it for a
 * custom car, or editing it later, changes the clone alone.
 */
#include "game/data/CatalogBody.h"

#include "engine/core/cSingleton.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/voxel/cVoxelVolume.h"

#include <algorithm>

std::unique_ptr<cVoxelVolume> makeCatalogBody(const sVehicleInfo& vehicle, int32_t kind)
{
    cVoxelDesc* desc = cSingleton<cVoxelDesc>::mSingleton;
    if (desc == nullptr)
        return nullptr;
    // A custom car's kind is negative, so it borrows mesh 0 for the size of its box.
    const std::string& file = vehicle.getChassisMeshFilename(std::max(kind, 0));
    const cVoxelVolume* loaded = file.empty() ? nullptr : desc->loadQubicle(file.c_str(), "chassis", false, true);
    // A file without the matrix loads as an empty volume.
    if (loaded == nullptr || loaded->getVoxelCount() == 0)
        return nullptr;
    std::unique_ptr<cVoxelVolume> body(loaded->clone());
    if (kind == eCarKind::Custom)
        std::fill(body->getVoxels(), body->getVoxels() + body->getVoxelCount(), 0u);
    return body;
}
