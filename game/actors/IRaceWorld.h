#pragma once

#include "engine/core/VectorMath.h"

#include <cstdint>

class cLevel;

// What level actors ask of the race world. The race world implements it beside Tesk::cGameWorld
// and hands it to every actor it takes (cRaceWorldUser.h); in any other world these services are
// simply absent.
class IRaceWorld
{
public:
    virtual ~IRaceWorld() = default;
    // The track being raced, or null.
    virtual cLevel* getLevel() const = 0;
    // Where the camera is; stored by the race world every frame.
    virtual Tesk::float3 getViewerPosition() const = 0;
    // Seconds until an impact or break sound of the material (id 0-5) may play again.
    virtual float& impactCooldown(int material) = 0;
    // The next chest slot of the level: the running count, then incremented.
    virtual int32_t takeChestSlot() = 0;
    // Lifts the player's car by its mass x force when its body overlaps [zMin, zMax].
    virtual void applyLiftImpulse(float x, float y, float z, float force, float zMin, float zMax) = 0;
};
