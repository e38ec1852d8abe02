#pragma once

#include "game/menus/IMenuApplication.h"

class IGarageHub;
class cVoxelVolume;

// The menu state's navigation, handed to every window it creates: windows never create each other,
// they open the next one by name and leave for a race through here. The second argument of
// openWindow plays no part; callers pass various values.
class IDock
{
public:
    virtual ~IDock() = default;

    // Opens the window registered under the name (cMenuWindowRegistry.h); an unknown name does nothing.
    virtual void openWindow(const char* name, int ignored = 0, int parameter = 0, bool flag = false) = 0;
    // The farm shows the vehicle in its car spot; nothing without a farm world.
    virtual void showCar(int vehicleId) = 0;
    virtual void setWorldViewVisible(bool visible) = 0;
    virtual void setTopPanelVisible(bool visible) = 0;
    // 0 story, 1 challenge.
    virtual void startRace(int mode) = 0;
    // The farm world (IGarageHub.h), or null while there is none.
    virtual IGarageHub* getGarageWorld() = 0;
    // The voxel body of the car in the farm's car spot, or null when that car has none.
    virtual cVoxelVolume* getCurrentVoxelModel() = 0;
    // A new farm world in place of the old one; windows and panel stay.
    virtual void rebuildGarageWorld() = 0;
    // The application the menu state was made with (IMenuApplication.h), or null (tests, tools).
    virtual IMenuApplication* getApplication() = 0;
};

// The dock's application, or null without a dock or application.
inline IMenuApplication* applicationOf(IDock* dock)
{
    return dock != nullptr ? dock->getApplication() : nullptr;
}

// The central save through the application; nothing without one.
inline void saveAll(IMenuApplication* app)
{
    if (app != nullptr)
        app->saveAll();
}
