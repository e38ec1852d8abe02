#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>

namespace Tesk
{
class cActor;
class cActorMesh;
} // namespace Tesk

// The driver figures a car seats, as the car sees them. The walking characters live above the
// cars: the world that owns a car hands it their maker (cActorVehicle::setDriverFigures) and the
// car only calls through this. Main thread only.
class IDriverFigures
{
public:
    virtual ~IDriverFigures() = default;

    // A new figure (AI mode 3 for one on a body, 0 for one without) showing the model, not yet in a
    // world.
    virtual Tesk::cSmartPtr<Tesk::cActorMesh> create(int32_t aiMode, const char* modelFile) = 0;
    virtual void setHeadRates(Tesk::cActorMesh& figure, float turnRate, float returnRate) = 0;
    virtual void setLook(Tesk::cActorMesh& figure, const Tesk::float3& target, bool active) = 0;
    virtual void showEmote(Tesk::cActorMesh& figure, int32_t emote, float seconds) = 0;
    // Dresses the figure in the player's chosen skins (head, body, legs).
    virtual void applyPlayerSkins(Tesk::cActorMesh& figure) = 0;
    // The car the figure sits in (null: none).
    virtual void setVehicle(Tesk::cActorMesh* figure, Tesk::cActor* car) = 0;
};
