#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/sGuiTypes.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/IGarageWorld.h"
#include "game/actors/cActorBaseAI.h"
#include "game/actors/cDriverFigures.h"
#include "game/menus/IGarageHub.h"
#include "game/voxel/VoxelEditing.h"
#include "game/worlds/cCameraBlender.h"
#include "game/worlds/sGObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDock;
class IMenuApplication;
class btManifoldPoint;
class cActorAnimal;
class cActorAnimalReward;
class cActorDriver;
class cActorVoxelVehicle;
class IChassisEditorDelegate;
class cVoxelVolume;
struct sRewardInfo;
struct sVehicleInfo;

namespace Tesk
{
class cDockLayout;
class cRenderNodeCamera;
class cRenderNodeLight;
class cRenderNodeModel;
class cRenderResourceMaterial;
class cRenderResourceTexture;
class cSprite;
class cViewport3D;
class cWidget;
struct sGuiEvent;
} // namespace Tesk

// The farm hub: the 3D world behind every menu window. The menu state builds one when it is entered,
// updates it every frame and deletes it when it leaves. It shows the farm (ground, house, hills,
// what rewards added), the player's avatar walking on the farm's cell grid, one car on the car spot
// and a camera that glides between fixed presets; taps in the overview open windows through four
// hot spots (through the dock it was given).
//
// Its definitions are split by topic: cGameWorldGarage.cpp (construction, frame, camera, spots),
// cGameWorldGarage_touch.cpp (touch, mouse and keys), cGameWorldGarage_cars.cpp (the car spot, its
// carousel and car crafting), cGameWorldGarage_rewards.cpp (the farm grown by the rewards: buildings
// that rise, the ground's light, gifts) and cGameWorldGarage_farm.cpp (walk cells, avatar, animals,
// hunger, feeding and pickups). Main thread only; the physics step runs as the base world's frame task.
class cGameWorldGarage : public Tesk::cGameWorld, public IGarageWorld, public IGarageHub
{
public:
    // A hot spot of the overview: a tap whose ray passes within the radius of the centre opens it.
    struct sHotSpot
    {
        Tesk::float3 centre;
        float radius;
        int32_t kind;
    };
    // One entry of the car spot's carousel.
    struct sCarouselEntry
    {
        int32_t vehicleId; // -1 the add-car entry
        int32_t carIndex;  // the player's car, -1 for entries that are none
        bool locked;
        bool special;
    };
    // The fingers on the view: the first moves or pans, a second one makes a pinch.
    struct sTouchTracker
    {
        int32_t firstId = -1;
        Tesk::sGuiVec2 firstStart;
        Tesk::sGuiVec2 firstCurrent;
        bool dragged = false;
        int32_t secondId = -1;
        Tesk::sGuiVec2 secondStart;
        Tesk::sGuiVec2 secondCurrent;
        bool pinch = false;
        float pinchFov = 0.0f;
        Tesk::float3 pinchTarget;
    };

    // Fixed places of the farm (world units).
    static constexpr float kCarSpotX = 1.9f;
    static constexpr float kCarSpotY = 1.0f;
    static constexpr float kCarSpotZ = 4.836f;
    static const Tesk::float3 kCarSpot;
    static const Tesk::float3 kCarRewardTarget;
    static const Tesk::float3 kCarWalkTarget;
    static const Tesk::float3 kTrackBoardTarget;
    static const Tesk::float3 kAvatarSpot;
    static const Tesk::float3 kChallengeBoardTarget;
    static const Tesk::float3 kIntroTarget;
    static const Tesk::float3 kOverviewTarget;
    // Where removed cars and the hidden add-car model are parked.
    static const Tesk::float3 kParking;
    static constexpr int32_t kHotSpotCount = 4;
    static const sHotSpot kHotSpots[kHotSpotCount];
    // The cell table: nine groups of four (animal type, number within its reward), then the avatar's
    // first cell. (0, 0) pairs are unset slots.
    static constexpr int32_t kCellPairCount = 37;
    static constexpr int32_t kAnimalSlots = 4;
    // The square the ground's lightmaps cover: its corner's x and z, its size (world units).
    static constexpr float kLightmapX = -21.24f;
    static constexpr float kLightmapZ = -27.9f;
    static constexpr float kLightmapSize = 48.0f;
    static const int32_t kCellPairs[kCellPairCount][2];
    static const int32_t kAnimalCellKinds[9];
    // The yaw velocities never exceed this (degrees a second) and decay by this a second.
    static constexpr float kMaxYawVelocity = 200.0f;
    static constexpr float kYawDecay = 50.0f;
    // A yaw velocity a held arrow key gives the camera or the car (degrees a second).
    static constexpr float kKeyYawVelocity = 120.0f;
    // The farm's fixed models.
    static constexpr const char* kGroundModel = "models/garage/Ground.h3d";
    static constexpr const char* kBackgroundModel = "models/garage/track_bg.h3d";
    static constexpr const char* kHouseModel = "models/garage/House_Phase_A.h3d";
    static constexpr const char* kShadowReceiverModel = "models/garage/shadow_reciver.h3d";
    static constexpr const char* kAddCarModel = "models/objects/add_car.h3d";
    static constexpr const char* kCursorModel = "vehicles/Common/box.h3d";

    // Builds the whole farm. The dock is where taps open windows; the application gives the graphics
    // detail, the pipeline and the central save. Either may be null (no windows, detail 2, the
    // forward pipeline, no save).
    cGameWorldGarage(IDock* dock, IMenuApplication* app);
    ~cGameWorldGarage() override;

    // The first-visit stage, shared by every farm world of the program's run (not saved).
    static int32_t& firstVisitStage();
    // The camera preset of a focus spot (the overview for anything else) and its glide in seconds.
    static sCameraPose presetPose(int32_t spot, float* seconds = nullptr);
    // The overview's field of view: the GUI's height x 59 / its width (degrees).
    static float overviewFov();

    // --- frame ---
    void update(float dt) override;
    // The blender, the drag inertia, the sway, and the pose onto the camera node.
    void updateCamera(float dt);

    // --- IGarageHub: camera, spots and events ---
    void focusSpot(int32_t spot, bool fromTap) override;
    int32_t getFocusSpot() const override { return mFocusSpot; }
    void setOverviewCamera() override;
    void resetView(bool animate) override;
    void resetCameraAfterFirstVisit() override;
    bool areHotSpotsEnabled() const override { return mHotSpotsEnabled; }
    void setHotSpotsEnabled(bool enabled) override { mHotSpotsEnabled = enabled; }
    int32_t getFirstVisitStage() const override { return firstVisitStage(); }
    void setFirstVisitStage(int32_t stage) override { firstVisitStage() = stage; }
    bool worldToScreen(const Tesk::float3& point, float& x, float& y) const override;
    Tesk::cRenderNodeCamera* getCamera() const { return mCamera.get(); }
    tEvent& getEmptyTapEvent() override { return mEmptyTapEvent; }
    tEvent& getViewReadyEvent() override { return mViewReadyEvent; }
    tEvent& getRewardStagedEvent() override { return mRewardStagedEvent; }

    // --- IGarageHub: the car spot (cGameWorldGarage_cars.cpp) ---
    void rebuildCarList() override;
    void showCar(int32_t vehicleId, int32_t carIndex, bool locked, bool select) override;
    void showUserCar(int32_t vehicleId) override;
    int32_t nextCar() override;
    int32_t previousCar() override;
    void selectLastAvailableCar() override;
    void giveVehicle(int32_t vehicleId) override;
    bool grantShownVehicle() override;
    void selectCarEntry(int32_t carIndex) override;
    bool isCurrentEntryUnavailable() const override;
    bool isCarSpotEmpty() const override;
    int32_t getCurrentCarIndex() const override;
    int32_t getShownVehicleId() const override { return mShownVehicleId; }
    int32_t getCarouselIndex() const override { return mCarouselIndex; }
    int32_t getCarouselSize() const override { return int32_t(mCarousel.size()); }
    bool getAddCarReturn() const override { return mAddCarReturn; }
    void setAddCarReturn(bool set) override { mAddCarReturn = set; }
    void previousChassis() override;
    void nextChassis() override;
    void showCraftChassis() override;
    void previousBody() override;
    void nextBody() override;
    void startBodySelection() override;
    void showCraftBody() override;
    void buildCraftedCar() override;
    int32_t getCraftChassisIndex() const override { return mCraftChassisIndex; }
    int32_t getCraftBodyIndex() const override { return mCraftBodyIndex; }

    // --- the car actor on the spot ---
    // Per frame and after each spawn: the chassis on the spot, turned by the car yaw.
    void placeCar();
    void removeCarActor();
    // A new car of the vehicle at the spot, not yet in the world; false without its catalogue record.
    bool createCarActor(int32_t vehicleId);
    // The created car into the world, parked as a show car: braked, wheels locked, engine off,
    // kinematic, with the player's tuning.
    void spawnCarActor(int32_t vehicleId);
    void showCarActor(int32_t vehicleId, int32_t carIndex, bool locked);
    void setBodyFromCarousel(bool locked);
    void hideAddCarModel(bool force);
    // The crafted name of a vehicle: the first "<name>NN" (NN = 01, 02, ...) no car of the player
    // has, at most kMaxCraftedName bytes; "Unnamed" without a record.
    static constexpr size_t kMaxCraftedName = 99;
    static std::string craftedCarName(const sVehicleInfo* vehicle, const std::vector<std::string>& takenNames);

    const std::vector<sCarouselEntry>& getCarousel() const { return mCarousel; }
    const std::vector<int32_t>& getOwnedVehicleIds() const { return mOwnedVehicleIds; }
    cActorVoxelVehicle* getCarActor() const { return mCar; }
    Tesk::cRenderNodeModel* getAddCarModel() const { return mAddCarModel.get(); }

    // --- IGarageHub: the avatar (cGameWorldGarage_farm.cpp) ---
    void setAvatarWalking(bool walk) override;
    void placeAvatarAtSpot() override;
    void setPlayerSkin(int32_t skin, int32_t part) override;
    void setPlayerSkins() override;

    // --- IGarageHub: the car editor (cGameWorldGarage_editing.cpp) ---
    void setEditingTool(int32_t tool) override { mEditTool = tool; }
    int32_t getEditingTool() const override { return mEditTool; }
    void setEditorDelegate(IChassisEditorDelegate* delegate, Tesk::cWeakPtrBase* owner) override
    {
        mEditorDelegate = delegate;
        mEditorOwner = owner;
    }
    IChassisEditorDelegate* getEditorDelegate() const override { return mEditorOwner ? mEditorDelegate : nullptr; }
    void setBrushColor(uint32_t value, float red, float green, float blue) override;
    void undoEdit() override;
    void resetCarBody() override;
    const cVoxelUndoStack& getEditUndo() const override { return mUndo; }
    uint32_t getBrushValue() const { return mBrushValue; }
    // The voxel under a GUI point (touch down in the editor): the hit's volume (eVoxelHitVolume) and,
    // for add block, the cursor box on the cell the block would go to.
    void findVoxelUnder(const Tesk::sGuiVec2& point);
    int32_t getHitVolume() const { return mHitVolume; }
    const sVoxelRayHit& getHit() const { return mHit; }
    // World units a voxel of the car on the spot measures.
    float voxelSize() const;
    // The car's chassis on the spot as a column-major matrix; false without a car.
    bool carMatrix(Tesk::float4x4& m) const;

    // --- IGarageHub: car thumbnails (cGameWorldGarage_thumbnail.cpp) ---
    // One request, from requestCarThumbnail to its shot; held by the engine's main queue and by the
    // world, which drops it when it goes.
    struct sCreateThumbnailParams : Tesk::cSmartPtrBase
    {
        int32_t width = 0, height = 0;
        tThumbnailDelegate delegate;
        float startYaw = 0.0f; // degrees in [0, 360)
        float elapsed = 0.0f;  // seconds, counted twice a frame during the turn
        sCameraPose pose;
        // The queue's entry is bound to the request itself, so that taking one request's entry off
        // the queue never takes another's.
        cGameWorldGarage* world = nullptr;
        void onFrame(float dt, Tesk::cSmartPtrBase*) { world->onThumbnailFrame(dt, this); }
        fastdelegate::FastDelegate2<float, Tesk::cSmartPtrBase*> frameDelegate()
        {
            return fastdelegate::MakeDelegate(this, &sCreateThumbnailParams::onFrame);
        }
    };
    void requestCarThumbnail(int32_t width, int32_t height, const tThumbnailDelegate& delegate) override;
    void onThumbnailFrame(float dt, Tesk::cSmartPtrBase* param);
    size_t getPendingThumbnails() const { return mThumbnailRequests.size(); }
    // The shot's camera: orbit of (1.57, 0.67, 4.9) at 5, yaw 135, pitch 30, field of view 47.
    static sCameraPose thumbnailPose();
    // The car's yaw `elapsed` seconds into the turn from startYaw (in [0, 360)) to the side view:
    // the shorter way, to -90 from below 90, else to 270, and 270 from 0.4 s on.
    static float thumbnailYaw(float startYaw, float elapsed);
    // Halves a picture of 2 width x 2 height RGBA pixels (rows bottom first) with a 2 x 2 box filter
    // into width x height pixels with the top row first; every row that changed place is opaque.
    static void reduceThumbnail(const uint8_t* source, int32_t width, int32_t height, uint8_t* out);

    // --- the farm grown by the rewards (cGameWorldGarage_rewards.cpp) ---
    // The farm's models in the state every presented reward has given it, without animation; the
    // animals of the presented rewards, wandering; the skins of the presented rewards, owned.
    void buildFarm();
    // IGarageHub: stages the reward with its animation and moves the camera to it.
    bool presentReward(int32_t index) override;
    // The reward's own staging; whether it staged anything.
    bool stageReward(int32_t index);
    void applyRewardMeshes(const sRewardInfo& reward, bool animated);
    // A farm model at the origin: static, or rising into place when animated. Nothing when the file
    // cannot be loaded.
    void addGarageObject(const std::string& name, bool animated);
    void registerGarageObject(const std::string& name, std::unique_ptr<Tesk::cRenderNodeModel> node, bool animated);
    // The first static object of the name goes (its model too); rising ones are not searched.
    void removeGarageObject(const std::string& name);
    // The model of the first static object of the name, or null; with take the object leaves the
    // list and the caller owns the model.
    Tesk::cRenderNodeModel* findGarageObjectModel(const std::string& name, bool take);
    void onRiseFinished(sGObject* object);
    // The ground's lightmap cross-fade, once a frame while it runs.
    void onLightmapFade(float dt);
    void spawnGiftParticles(const sRewardInfo& reward);
    void onSpawnGiftParticles(float dt);
    // The animals a presentation staged start wandering.
    void activateNewAnimals();
    // The farm cell kind of an animal type (the pug's for types outside 0 .. 8).
    static int32_t animalCellKind(int32_t type);
    // The camera of the staged reward: its target ((-1, -1, -1) when none), distance, yaw and pitch.
    const Tesk::float3& getRewardTarget() const { return mRewardTarget; }
    float getRewardDistance() const { return mRewardDistance; }
    float getRewardYaw() const { return mRewardYaw; }
    float getRewardPitch() const { return mRewardPitch; }
    bool isRewardStaged() const { return mStaged; }
    // The farm's static models, in the order they were added (they are hidden for car pictures).
    const std::vector<Tesk::cSmartPtr<sGObject>>& getFarmObjects() const { return mStaticObjects; }
    const std::vector<Tesk::cSmartPtr<sGObject>>& getRisingObjects() const { return mAnimatingObjects; }
    const std::vector<int32_t>& getNewAnimalIds() const { return mNewAnimalIds; }
    const std::vector<Tesk::float3>& getPendingGifts() const { return mPendingGifts; }

    // --- walk cells, avatar, animals and pickups (cGameWorldGarage_farm.cpp) ---
    // The walk cells and the grid read from the walk map; a missing or unreadable map leaves none.
    void loadWalkMap();
    // Reads a walk map's RGB pixels (3 bytes each, rows from the top) into the cells and the grid:
    // only whole 8 x 8 blocks, only cells of the grid.
    void readWalkMap(const uint8_t* rgb, int32_t width, int32_t height);
    void createPlayerAvatar();
    // The avatar walks in from a free cell near the reward (or next to the car) towards it.
    void walkAvatarTo(bool toCar);
    // The first free walk cell (neither blocked nor taken) whose distance d to the point in the x-z
    // plane is above r1 (when r1 > 0) and below r2 (when r2 > 0), or (-1, -1).
    void findFreeWalkCell(const Tesk::float3& point, float r1, float r2, int32_t& cellX, int32_t& cellY) const;
    // The first walk cell whose square holds the point, or (-1, -1).
    void findWalkCellAt(const Tesk::float3& point, int32_t& cellX, int32_t& cellY) const;
    // An animal of the farm cell kind (6, 8 .. 15) on the walk cell; settled animals wander at once,
    // others wait for activateNewAnimals. Whether one was made (not without such a walk cell).
    bool spawnFarmCell(int32_t cellX, int32_t cellY, int32_t kind, bool settled, int32_t number, bool playSound);
    // The cell of animal `number` (0 .. 3) of an animal reward of the type (0 .. 8), or (-1, -1) when
    // the table has none for it.
    void animalCell(int32_t type, int32_t number, int32_t& cellX, int32_t& cellY) const;
    // From the frame: animals turn hungry by the progress's clocks; the feeding finger.
    void checkAnimalHunger(float dt);
    // Taps on the farm's life: a pickup's coins, a hungry animal fed for one corn.
    void collectPickup(cActorAnimalReward* pickup);
    void feedAnimal(cActorAnimal* animal);
    // The coins of a pickup of the kind (a fresh rand() for the kinds that vary).
    static int32_t pickupCoins(int32_t kind);
    Tesk::cSprite* getTutorialFinger() const { return mTutorialFinger.get(); }
    // Where a farm point lies on the effects layout (design units); false behind the camera.
    bool effectsPoint(const Tesk::float3& point, Tesk::sGuiVec2& out) const;

    // --- IGarageWorld (the walkers) ---
    // A trailing return type: gcc does not take "override" after an array reference's declarator.
    auto getOccupancy() -> int32_t (&)[kGarageGridSize][kGarageGridSize] override { return mGrid; }
    const std::vector<sGarageCell>& getCells() const override { return mWalkCells; }
    Tesk::float3 getCameraPosition() const override;
    void spawnEmote(int32_t rewardType, const Tesk::float3& position) override;
    // Every walker the farm takes, the car's driver figures among them, is handed the farm.
    void onActorAdding(Tesk::cActor& actor) override { handGarageWorld(actor, this); }

    // --- touch, mouse and keys (cGameWorldGarage_touch.cpp) ---
    // The view's handler: every event that reaches the view is consumed.
    bool onViewportTouch(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    void onOverviewTouch(const Tesk::sGuiEvent& event);
    // The hot spot a tap at the GUI point opens (its kind), or 0 for none, with the early stop of the
    // spots not unlocked yet.
    int32_t pickHotSpot(const Tesk::float3& origin, const Tesk::float3& direction) const;
    // The ray from the camera through a GUI point, direction normalised; false without a camera.
    bool rayThrough(const Tesk::sGuiVec2& point, Tesk::float3& origin, Tesk::float3& direction) const;
    // The overview's pan limits on the camera target.
    void clampOverviewTarget();

    // --- accessors (tests, windows of this library, the menu state) ---
    cCameraBlender& getCameraBlender() { return mBlender; }
    Tesk::cViewport3D* getViewport() const { return mViewport.get(); }
    Tesk::cDockLayout* getEffectsLayout() const { return mEffectsLayout.get(); }
    Tesk::cDockLayout* getMeasuringLayout() const { return mMeasuringLayout.get(); }
    Tesk::cRenderNodeLight* getSunLight() const { return mSunLight.get(); }
    Tesk::cRenderNodeModel* getShadowReceiver() const { return mShadowReceiver.get(); }
    Tesk::cRenderNodeModel* getSkydome() const { return mSkydome.get(); }
    Tesk::cRenderNodeModel* getCursorBox() const { return mCursorBox.get(); }
    cActorDriver* getAvatar() const;
    const sTouchTracker& getTouches() const { return mTouches; }
    bool isTouching() const { return mTouching; }
    bool isCameraSettled() const;
    float getCarYaw() const { return mCarYaw; }
    void setCarYaw(float yaw) { mCarYaw = yaw; }
    float getCarYawVelocity() const { return mCarYawVelocity; }
    void setCarYawVelocity(float velocity) { mCarYawVelocity = velocity; }
    float getCameraYawVelocity() const { return mCameraYawVelocity; }
    void setCameraYawVelocity(float velocity) { mCameraYawVelocity = velocity; }
    float getSwayTime() const { return mSwayTime; }
    float getGlobalTime() const { return mGlobalTime; }
    int32_t getDetailLevel() const { return mDetailLevel; }
    // The voxel body of the car on the spot, or null.
    cVoxelVolume* getShownVoxelBody() const;
    std::vector<Tesk::cWeakPtr<cActorAnimal>>& getAnimals() { return mAnimals; }
    std::vector<Tesk::cWeakPtr<cActorAnimalReward>>& getPickups() { return mPickups; }

private:
    // The sky dome's own material, drawn inside the far plane.
    void fitSkyInsideFarPlane();
    // One entry on (1) or back (-1) with wrap-around; the entry's state.
    int32_t stepCarousel(int32_t step);
    // The preset's glide (or nothing for the reward view).
    void startPreset(int32_t spot);
    void openWindow(const char* name, int32_t parameter);
    void fireViewReady(float dt);
    // The staged reward's camera: the orbit around the target; the staged flag set.
    void setRewardCamera(const Tesk::float3& target, float distance, float yaw, float pitch);
    // Rising objects, a step each frame.
    void updateRisingObjects(float dt);
    // The additions and removals a presentation kept back until its buildings stood, then the
    // reward-staged event.
    void settlePendingObjects();
    // The ground's meshes, and the world's own copy of a ground mesh's material.
    std::vector<H3DNodeId> groundMeshes() const;
    Tesk::cRenderResourceMaterial* groundMaterial(H3DNodeId mesh);
    // The ground shows the lightmap: at once, or cross-fading from the one before in 1 s.
    void setGroundLightmap(const std::string& name, bool animated);
    // The car editor's block editing (focus spot 3, the camera settled).
    void onEditTouch(const Tesk::sGuiEvent& event);
    void pinchEditCamera(int32_t id, const Tesk::sGuiVec2& point);
    void turnWithRightButton(const Tesk::sGuiEvent& event);
    // The camera's right and up axes (the first two columns of its world matrix); false without.
    bool cameraAxes(Tesk::float3& right, Tesk::float3& up) const;
    // How much closer the two fingers of a pinch came since it began, in density units.
    float pinchChange() const;
    // The camera target stays near the car while the editor is open.
    void clampEditTarget();
    // The tool on the voxel found at touch-down (the finger lifted without moving).
    void applyEditTool();
    void pushUndo(sVoxelUndoEntry entry);
    void logEdit(const char* what, const cVoxelVolume& body, const sVoxelUndoEntry& entry);
    // After an edit changed the words of the cells in `changed` (none: only the colour table): the
    // face bits around them, the body in the progress and the body model.
    void storeEditedBody(const sVoxelCellBox& changed);
    void hideCursor();
    void dropThumbnailRequests();
    // The picture of the request: width x height RGBA pixels, top row first; empty when the render
    // target could not be read.
    std::vector<uint8_t> shootThumbnail(const sCreateThumbnailParams& request);

protected:
    // Reads the shot's render target into the buffer (2 w x 2 h RGBA pixels, rows bottom first);
    // a test may fail it.
    virtual bool readThumbnailTarget(Tesk::cRenderResourceTexture& texture, int& width, int& height, int& components,
                                     std::vector<uint8_t>& buffer);

private:
    // The GUI's DPI, 160 when it reports none.
    float density() const;

    IDock* mDock;
    IMenuApplication* mApp;
    int32_t mDetailLevel = 2;

    Tesk::cSmartPtr<Tesk::cViewport3D> mViewport;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
    std::unique_ptr<Tesk::cRenderNodeLight> mSunLight;
    std::unique_ptr<Tesk::cRenderNodeModel> mSkydome;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mSkyMaterial;
    // The maker of the car's driver figures, handed to the car; declared before the car's hold so it
    // outlives it.
    cDriverFigures mDriverFigures;
    // The car on the spot, from its creation until it is removed (the world's actor list holds it too
    // once it is spawned).
    cActorVoxelVehicle* mCar = nullptr;
    Tesk::cSmartPtr<cActorVoxelVehicle> mCarHold;
    float mCarHeight = 1.0f;
    int32_t mShownVehicleId = kAddCarEntry;
    Tesk::cSmartPtr<Tesk::cDockLayout> mMeasuringLayout;
    Tesk::cSmartPtr<Tesk::cDockLayout> mEffectsLayout;
    float mCarYaw = 190.0f;
    float mPreviousCarYaw = 190.0f;
    float mCarYawVelocity = 0.0f;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mGlobalMaterial;
    float mGlobalTime = 0.0f;
    cCameraBlender mBlender;
    float mCameraYawVelocity = 0.0f;
    float mSwayTime = 0.0f;
    float mPreviousCameraYaw = 0.0f;
    // Arrow keys held: -1, 0 or +1.
    int32_t mKeyTurn = 0;
    btRigidBody* mGroundBody = nullptr;
    tEvent mEmptyTapEvent;
    std::vector<sCarouselEntry> mCarousel;
    std::vector<int32_t> mOwnedVehicleIds;
    tEvent mViewReadyEvent;
    tEvent mRewardStagedEvent;
    int32_t mGrid[kGarageGridSize][kGarageGridSize] = {};
    bool mTouching = false;
    Tesk::sGuiVec2 mLastTouch;
    Tesk::cWeakPtr<cActorDriver> mAvatar;
    int32_t mFocusSpot = -1;
    // Animals a presentation staged, waiting to wander (their actor ids).
    std::vector<int32_t> mNewAnimalIds;
    int32_t mSkinSlots[3] = {0, 0, 0};
    Tesk::float3 mRewardTarget{-1.0f, -1.0f, -1.0f};
    bool mStaged = false;
    bool mHotSpotsEnabled = true;
    float mRewardDistance = 0.0f;
    float mRewardYaw = 0.0f;
    float mRewardPitch = 0.0f;
    std::vector<sGarageCell> mWalkCells;
    std::vector<Tesk::cSmartPtr<sGObject>> mStaticObjects;
    std::vector<Tesk::cSmartPtr<sGObject>> mAnimatingObjects;
    std::vector<std::string> mPendingRemovals;
    std::vector<std::string> mPendingAnimatedRemovals;
    std::vector<std::string> mPendingAdditions;
    std::vector<std::unique_ptr<Tesk::cRenderResourceMaterial>> mGroundMaterials;
    std::vector<Tesk::float3> mPendingGifts;
    std::unique_ptr<Tesk::cRenderNodeModel> mAddCarModel;
    int32_t mCarouselIndex = 0;
    int32_t mCraftChassisIndex = 0;
    int32_t mCraftBodyIndex = -1;
    bool mAddCarReturn = false;
    sTouchTracker mTouches;
    std::unique_ptr<Tesk::cRenderNodeModel> mCursorBox;
    std::unique_ptr<Tesk::cRenderNodeModel> mShadowReceiver;
    std::vector<Tesk::cWeakPtr<cActorAnimal>> mAnimals;
    std::vector<Tesk::cWeakPtr<cActorAnimalReward>> mPickups;
    // The car editor: tool, undo stack, the hit found at touch-down, the brush, the window that
    // listens, the right mouse button's drag and the cursor box's own material.
    int32_t mEditTool = eVoxelTool::AddBlock;
    cVoxelUndoStack mUndo;
    // Whether the edited body went whole into the progress since the editor opened: later edits
    // store only the cells they changed.
    bool mEditStoredWhole = false;
    int32_t mHitVolume = eVoxelHitVolume::None;
    sVoxelRayHit mHit;
    Tesk::float3 mBrushColor{1.0f, 1.0f, 1.0f};
    uint32_t mBrushValue = 0;
    IChassisEditorDelegate* mEditorDelegate = nullptr;
    Tesk::cWeakPtr<Tesk::cWeakPtrBase> mEditorOwner;
    bool mRightButtonDown = false;
    Tesk::sGuiVec2 mRightButtonLast;
    std::unique_ptr<Tesk::cRenderResourceMaterial> mCursorMaterial;
    std::string mPipelineName;
    std::vector<Tesk::cSmartPtr<sCreateThumbnailParams>> mThumbnailRequests;
    float mHungerCountdown = 0.1f;
    float mHungerPeriod = 0.0001f;
    Tesk::cSmartPtr<Tesk::cSprite> mTutorialFinger;
};

// The contact handler the farm installs in the physics layer: each actor hears of the other.
void garageContactCallback(Tesk::cActor* actorA, Tesk::cActor* actorB, const btVector3& positionOnA,
                           const btVector3& normalOnB);
