#pragma once

#include "game/vehicles/IDriverFigures.h"

// The cars' driver figures are cActorDriver walkers. It holds nothing: the worlds that own cars keep
// one and hand it to their car (cActorVehicle::setDriverFigures).
class cDriverFigures : public IDriverFigures
{
public:
    Tesk::cSmartPtr<Tesk::cActorMesh> create(int32_t aiMode, const char* modelFile) override;
    void setHeadRates(Tesk::cActorMesh& figure, float turnRate, float returnRate) override;
    void setLook(Tesk::cActorMesh& figure, const Tesk::float3& target, bool active) override;
    void showEmote(Tesk::cActorMesh& figure, int32_t emote, float seconds) override;
    void applyPlayerSkins(Tesk::cActorMesh& figure) override;
    void setVehicle(Tesk::cActorMesh* figure, Tesk::cActor* car) override;
};
