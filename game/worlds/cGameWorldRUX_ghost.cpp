#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "game/data/cGameData.h"
#include "game/vehicles/cActorReplayObject.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/worlds/RaceModeHud.h"
#include "game/worlds/cGameWorldRUX.h"

#include <algorithm>
#include <cmath>

// The ghost car of the race: the stored best run of the track, driven again beside the player.

void cGameWorldRUX::loadGhost()
{
    const sRaceTrack track = raceTrack();
    loadGhostReplay(replayFileName(track.replayKind, track.id).c_str(), track.id);
}

void cGameWorldRUX::saveReplay()
{
    const sRaceTrack track = raceTrack();
    if (mCar)
        mCar->saveReplay(replayFileName(track.replayKind, track.id).c_str(), track.id);
}

void cGameWorldRUX::loadGhostReplay(const char* fileName, int32_t replayId)
{
    if (mGhost != nullptr)
        removeActor(mGhost);
    mGhost = nullptr;
    Tesk::cSmartPtr<cActorReplayObject> ghost(new cActorReplayObject());
    ghost->setPosition(mCar != nullptr ? mCar->getChassisPosition() : Tesk::float3{});
    // A missing or rejected file leaves an empty ghost that stays hidden: beginRace shows only a
    // ghost with frames.
    if (ghost->loadReplay(fileName, replayId))
    {
        const cGameData* catalog = cSingleton<cGameData>::mSingleton;
        const sVehicleInfo* vehicle = catalog ? catalog->getVehicle(ghost->getReplay()->mVehicleId) : nullptr;
        if (vehicle != nullptr && !vehicle->ghostName.empty())
            ghost->setRenderModelFilename("vehicles/ghosts/ghost.h3d");
    }
    if (ghost->getFrameCount() > 0)
        Tesk::logMessage(Tesk::kLogInfo, "Race: ghost loaded from %s (%d frames)", fileName,
                         int(ghost->getFrameCount()));
    else
        Tesk::logMessage(Tesk::kLogInfo, "Race: no ghost (%s is missing or not a valid replay)", fileName);
    addActor(ghost.get());
    ghost->setHidden(true);
    mGhost = ghost.get();
}

void cGameWorldRUX::updateGhostOpacity()
{
    if (mGhost == nullptr || mCar == nullptr)
        return;
    // Faint beside the car, clearer further off; beyond 8 m it keeps the last value.
    const float gap = std::fabs(mGhost->getPose().z - mCar->getChassisPosition().z);
    if (gap <= 8.0f)
        mGhost->setOpacity(std::clamp(gap * 0.125f, 0.3f, 0.8f));
}
