#pragma once

#include "engine/core/VectorMath.h"

#include <cstdint>
#include <vector>

// The farm's walking grid: 32 x 32 square cells of 1.5 units. Cell (cx, cy) has its centre at
// x = 24.51 - 1.5 cx, z = 1.5 cy - 25.65; heights never come from the grid.
constexpr int32_t kGarageGridSize = 32;
constexpr float kGarageCellSize = 1.5f;

inline Tesk::float3 garageCellCentre(float cx, float cy, float height)
{
    return {24.51f - kGarageCellSize * cx, height, kGarageCellSize * cy - 25.65f};
}

inline bool isGarageCell(int32_t x, int32_t y)
{
    return x >= 0 && x < kGarageGridSize && y >= 0 && y < kGarageGridSize;
}

// One cell of the farm's walk map.
struct sGarageCell
{
    Tesk::float3 position;
    int32_t blocked = 0; // ground that cannot be walked
    int32_t cellX = 0;
    int32_t cellY = 0;
    int32_t reserved = 0; // taken by something of the farm; not entered on the way to another cell
};

// What the farm world gives its walkers. The farm world derives from Tesk::cGameWorld and from this
// interface and hands it to every walker it takes (handGarageWorld, cActorBaseAI.h); walkers do
// nothing grid-related in other worlds. Main thread only.
class IGarageWorld
{
public:
    virtual ~IGarageWorld() = default;

    // 32 x 32 values indexed [cell y][cell x]: 0 free, a walker's mark where it stands (the farm
    // writes -1 into the avatar's start cell).
    virtual int32_t (&getOccupancy())[kGarageGridSize][kGarageGridSize] = 0;
    // One record per cell of the walk map, in any order, covering the grid.
    virtual const std::vector<sGarageCell>& getCells() const = 0;
    // Where the farm camera stands; drivers look at it.
    virtual Tesk::float3 getCameraPosition() const = 0;
    // Throws a reward item of the type up from the position (animals' rewards).
    virtual void spawnEmote(int32_t rewardType, const Tesk::float3& position) = 0;
};
