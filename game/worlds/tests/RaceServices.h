#pragma once

#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/LevelActors.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/vehicles/cActorVoxelVehicle.h"
#include "game/voxel/cVoxelDesc.h"

#include <cstdint>
#include <memory>
#include <string>

namespace race_test
{

// What a story or challenge race reaches besides the race itself, as the game sets it up: the
// engine over a data folder with the renderer's own resource folders and a root for the GUI, the
// level actors' and the car's classes, the voxel description, the level library, the game's
// catalogs, a player's progress on one story track (challenge track 0 current) and the
// achievements. Shared by the race tests and the race benchmark. Main thread; the GL context must
// be current; the race that uses these goes before `closeServices`.
class cRaceServices
{
public:
    // False when a catalog did not load (the log names it); what did start stays until `closeServices`.
    bool openServices(const std::string& dataFolder, const std::string& userFolder, int32_t storyTrack)
    {
        Tesk::sEngineSetup setup;
        setup.dataFolder = dataFolder;
        setup.userFolder = userFolder;
        mEngine = std::make_unique<Tesk::cGameEngine>(false, setup);
        cSingleton<Tesk::cRenderRoot>::mSingleton->addEngineResourceFolders();
        // The application gives the GUI its root.
        cSingleton<Tesk::cGuiManager>::mSingleton->setRootWidget(new Tesk::cDockLayout());
        registerLevelActorClasses();
        cActorVoxelVehicle::registerClass();
        cLevelComponent::registerClass();
        cLevelComponent_Heightmap::registerClass();
        mDesc = std::make_unique<cVoxelDesc>();
        mLibrary = std::make_unique<cLevelLibrary>("levels/project.json");
        mData = std::make_unique<cGameData>();
        const bool loaded = mData->loadVehicles("vehicles/vehicles.xml") && mData->loadTracks("levels/tracks.json") &&
                            mData->loadProTracks("levels/pro_tracks.json") && mData->loadRewards("levels/garage.json");
        mUserData = std::make_unique<cUserData>();
        mUserData->addTrack(storyTrack);
        mUserData->setCurrentTrack(storyTrack);
        mUserData->setCurrentProTrack(0);
        mAchievements = std::make_unique<cAchievementManager>();
        mAchievements->createAchievements();
        return loaded;
    }
    void closeServices()
    {
        mAchievements.reset();
        mUserData.reset();
        mData.reset();
        mLibrary.reset();
        mDesc.reset();
        mEngine.reset();
        h3dPurgeUnusedResources(0);
    }

    std::unique_ptr<Tesk::cGameEngine> mEngine;
    std::unique_ptr<cVoxelDesc> mDesc;
    std::unique_ptr<cLevelLibrary> mLibrary;
    std::unique_ptr<cGameData> mData;
    std::unique_ptr<cUserData> mUserData;
    std::unique_ptr<cAchievementManager> mAchievements;
};

} // namespace race_test
