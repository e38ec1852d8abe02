/*
 * Makes the driver figures for cars and passes the cars' requests on to them. Figures leave create
 * as plain mesh actors and are cast back to cActorDriver by the other calls without a check, so
 * only figures from create may be passed in.
 */
#include "game/actors/cDriverFigures.h"

#include "game/actors/cActorDriver.h"
#include "game/data/cUserData.h"

using namespace Tesk;

namespace
{
// Every figure a car seats was made by create.
cActorDriver& asDriver(cActorMesh& figure)
{
    return static_cast<cActorDriver&>(figure);
}
} // namespace

cSmartPtr<cActorMesh> cDriverFigures::create(int32_t aiMode, const char* modelFile)
{
    cSmartPtr<cActorMesh> figure(new cActorDriver(aiMode));
    figure->setRenderModelFilename(modelFile);
    return figure;
}

void cDriverFigures::setHeadRates(cActorMesh& figure, float turnRate, float returnRate)
{
    asDriver(figure).setHeadTurnRate(turnRate);
    asDriver(figure).setHeadReturnRate(returnRate);
}

void cDriverFigures::setLook(cActorMesh& figure, const float3& target, bool active)
{
    // Switching the look off leaves the last target in place, whatever target came with the call.
    if (active)
        asDriver(figure).setLookTarget(target);
    asDriver(figure).setLookAtActive(active);
}

void cDriverFigures::showEmote(cActorMesh& figure, int32_t emote, float seconds)
{
    asDriver(figure).showEmote(emote, seconds);
}

void cDriverFigures::applyPlayerSkins(cActorMesh& figure)
{
    const cUserData* user = cUserData::mSingleton;
    // Without user data each of the three parts gets skin 0.
    for (int32_t part = 0; part < 3; ++part)
        applyDriverSkin(&figure, user != nullptr ? user->getDriverSkin(part) : 0, part);
}

void cDriverFigures::setVehicle(cActorMesh* figure, cActor* car)
{
    // A null figure is ignored, unlike in the other calls, which take a reference.
    if (figure != nullptr)
        asDriver(*figure).setVehicle(car);
}
