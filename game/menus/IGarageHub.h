#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/VectorMath.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>

class IChassisEditorDelegate;
class cVoxelUndoStack;

// The farm hub as the menu windows see it: the world behind every window, which the menu state owns
// and hands out through IDock::getGarageWorld (null while there is none). The world's camera glides
// between spots, its car spot shows one carousel entry at a time, and its taps open windows through
// the dock. Main thread only.
class IGarageHub
{
public:
    using tEvent = Tesk::cEvent<fastdelegate::FastDelegate0<void>>;
    // A car thumbnail: width, height and pixels (RGBA bytes, rows top first; (0, 0, null) when the
    // picture could not be read). The pixels are the world's and go right after the call.
    using tThumbnailDelegate = fastdelegate::FastDelegate3<int32_t, int32_t, const uint8_t*>;

    // Focus spots: below 1 the overview; the hot spots and views.
    enum : int32_t
    {
        kSpotOverview = 0,
        kSpotCarSelect = 1,
        kSpotTrackBoard = 2,
        kSpotCarEditor = 3,
        kSpotAvatar = 4,
        kSpotReward = 5,
        kSpotChallengeBoard = 6,
    };
    // Shown vehicle ids below 0.
    enum : int32_t
    {
        kAddCarEntry = -1,
        kAvatarCloseUp = -2,
        kCarRewardOnShow = -999,
    };
    // What nextCar and previousCar report of the entry they move to.
    enum : int32_t
    {
        kEntryLocked = -1,
        kEntryAddCar = 0,
        kEntryCar = 1,
    };

    virtual ~IGarageHub() = default;

    // --- camera, spots and events ---
    // Glides to the spot's camera and opens its window (spots 1, 2, 4 and 6); nothing when the spot
    // is already the focus. fromTap tells car select it was opened from the farm.
    virtual void focusSpot(int32_t spot, bool fromTap) = 0;
    virtual int32_t getFocusSpot() const = 0;
    // The overview camera (1 s) without changing the focus spot.
    virtual void setOverviewCamera() = 0;
    // With animate the overview camera; the view-ready event 1 s later (0.01 s without).
    virtual void resetView(bool animate) = 0;
    // Back to the overview after the first visit of the program's run (main menu).
    virtual void resetCameraAfterFirstVisit() = 0;
    // Taps on the hot spots, animals and pickups are taken only while enabled.
    virtual bool areHotSpotsEnabled() const = 0;
    virtual void setHotSpotsEnabled(bool enabled) = 0;
    // 0 before the first visit of the program's run, 1 after it, 2 once the garage window has let
    // the avatar walk and moved the camera to the overview.
    virtual int32_t getFirstVisitStage() const = 0;
    virtual void setFirstVisitStage(int32_t stage) = 0;
    // Where a farm point lies on the screen through the world's camera: x and y in 0..1 from the
    // bottom left (times the GUI size for GUI units); false when it is behind the camera.
    virtual bool worldToScreen(const Tesk::float3& point, float& x, float& y) const = 0;
    // A tap in the overview that hit nothing.
    virtual tEvent& getEmptyTapEvent() = 0;
    // resetView's delayed call.
    virtual tEvent& getViewReadyEvent() = 0;
    // A reward's staging has ended.
    virtual tEvent& getRewardStagedEvent() = 0;

    // --- the car spot and its carousel ---
    // The carousel anew from the player's cars, the garage unlock and the catalogue; the index and the
    // shown car stay.
    virtual void rebuildCarList() = 0;
    // Puts an entry on the spot: a vehicle (its car's body when carIndex is 0 or more), the add-car
    // model (-1) or nothing (other negative ids); with select the carousel index follows.
    virtual void showCar(int32_t vehicleId, int32_t carIndex, bool locked, bool select) = 0;
    // showCar with the player's current car index.
    virtual void showUserCar(int32_t vehicleId) = 0;
    // One entry on, with wrap-around; a car entry becomes the current car. kEntry* of the entry, 0
    // with an empty carousel.
    virtual int32_t nextCar() = 0;
    virtual int32_t previousCar() = 0;
    // The last entry, going back, that the player can drive.
    virtual void selectLastAvailableCar() = 0;
    // A vehicle granted from outside (a reward, the bonus car): owned with a stock car, which becomes
    // current and shown.
    virtual void giveVehicle(int32_t vehicleId) = 0;
    // Owns the shown catalogue vehicle with a stock car of it; false when there is nothing to grant.
    virtual bool grantShownVehicle() = 0;
    virtual void selectCarEntry(int32_t carIndex) = 0;
    // The add-car entry or a locked vehicle is on the spot.
    virtual bool isCurrentEntryUnavailable() const = 0;
    // Nothing usable on the spot.
    virtual bool isCarSpotEmpty() const = 0;
    // The player's car of the shown entry, -1 when it is none.
    virtual int32_t getCurrentCarIndex() const = 0;
    // The entry on the spot: a vehicle id, or kAddCarEntry, kAvatarCloseUp, kCarRewardOnShow.
    virtual int32_t getShownVehicleId() const = 0;
    virtual int32_t getCarouselIndex() const = 0;
    virtual int32_t getCarouselSize() const = 0;
    // Set by windows when the player comes back from car crafting or the community browser: car
    // select then shows the add-car entry.
    virtual bool getAddCarReturn() const = 0;
    virtual void setAddCarReturn(bool set) = 0;

    // --- car crafting: the owned vehicles (chassis) with their catalogue bodies ---
    virtual void previousChassis() = 0;
    virtual void nextChassis() = 0;
    virtual void showCraftChassis() = 0;
    virtual void previousBody() = 0;
    virtual void nextBody() = 0;
    // Body 1 first (or the empty body for a vehicle with one body file).
    virtual void startBodySelection() = 0;
    virtual void showCraftBody() = 0;
    // The shown chassis and body as a new custom car of the player, named, stored, current and saved.
    virtual void buildCraftedCar() = 0;
    virtual int32_t getCraftChassisIndex() const = 0;
    // -1 the empty body, else the vehicle's chassis mesh file number.
    virtual int32_t getCraftBodyIndex() const = 0;

    // --- rewards ---
    // Stages the farm reward of the catalogue index with its animation (buildings rise, animals walk
    // in, a car drives onto the spot, clothes are tried on) and moves the camera to it; the
    // reward-staged event fires when the staging is over. Whether anything was staged.
    virtual bool presentReward(int32_t index) = 0;

    // --- the avatar ---
    // Walks four cells on, or stops.
    virtual void setAvatarWalking(bool walk) = 0;
    // The avatar to its home spot by the house.
    virtual void placeAvatarAtSpot() = 0;
    // Dresses the avatar: part 0 head, 1 body and arms, 2 legs.
    virtual void setPlayerSkin(int32_t skin, int32_t part) = 0;
    // The three skin slots the world copied (a skin reward restores them).
    virtual void setPlayerSkins() = 0;

    // --- the car editor (focus spot 3) ---
    // The tool a lifted finger applies to the current car's body (eVoxelTool of
    // game/voxel/VoxelEditing.h: 0 add block, 1 eraser, 2 brush, 3 paint, 4 picker).
    virtual void setEditingTool(int32_t tool) = 0;
    virtual int32_t getEditingTool() const = 0;
    // Who hears the picker and the undo stack; null for none. The world calls it only while its
    // owner lives (the window, which may go after the world or before it).
    virtual void setEditorDelegate(IChassisEditorDelegate* delegate, Tesk::cWeakPtrBase* owner) = 0;
    virtual IChassisEditorDelegate* getEditorDelegate() const = 0;
    // The voxel word add block, brush and paint write (without the solid and face bits) and the
    // colour the cursor box shows (0..1).
    virtual void setBrushColor(uint32_t value, float red, float green, float blue) = 0;
    // Takes the newest edit back; nothing with an empty stack.
    virtual void undoEdit() = 0;
    // The current car's body anew from its catalogue file; the undo stack emptied.
    virtual void resetCarBody() = 0;
    // The edits undo can take back (the palette clean-up keeps their colours).
    virtual const cVoxelUndoStack& getEditUndo() const = 0;

    // --- car thumbnails ---
    // Turns the car to a side view and, about 0.3 s of frames later, calls the delegate once with a
    // picture of width x height; a world deleted meanwhile drops the request without a call.
    virtual void requestCarThumbnail(int32_t width, int32_t height, const tThumbnailDelegate& delegate) = 0;
};
