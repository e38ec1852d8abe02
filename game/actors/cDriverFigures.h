#pragma once

#include "game/vehicles/IDriverFigures.h"

// The cars' driver figures are cActorDriver walkers; cActorDriver::registerClass installs this
// maker once for the program's life.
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

// Makes cDriverFigures the cars' figure maker (later calls do nothing).
void installDriverFigures();
