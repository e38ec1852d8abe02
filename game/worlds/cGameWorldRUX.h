#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/sGuiTypes.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/ActorSupport.h"
#include "game/actors/IRaceWorld.h"
#include "game/actors/cRaceWorldUser.h"
#include "game/actors/cDriverFigures.h"
#include "game/worlds/cAirtimeTracker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class btGeneric6DofConstraint;
class btVector3;
class cActorExplosion;
class cActorIgnot;
class cActorReplayObject;
class cActorVoxelVehicle;
class cAirtimeWidget;
class cCarUpgradeWindow;
class cLevelComponent_Heightmap;
class cNode;
class cTutorialLayer;
struct sTrackRecord;

namespace Tesk
{
class BulletRigidBody;
class BulletShapeBox;
class BulletShapePlane;
class cButton;
class cDockLayout;
class cGuiResource;
class cRenderNodeCamera;
class cRenderResource;
class cRenderResourceMaterial;
class cSoundBuffer;
class cViewport3D;
class cWidget;
struct sGuiEvent;
} // namespace Tesk

class IMenuApplication;

// What the race world asks of the game state that holds it.
class cRuxGameCallback
{
public:
    virtual ~cRuxGameCallback() = default;
    // A new race of the same state, through the loading window.
    virtual void restartRace() = 0;
    // Back to the farm, through the loading window.
    virtual void exitToGarage() = 0;
    // The application the state was made with (graphics detail and pipeline, saves, pending
    // rewards), or null; asked once, when the world is made.
    virtual IMenuApplication* getApplication() = 0;
};

// One side-scrolling run of the player's car along a track: builds the level, the car, the camera
// and the HUD, steps them every frame and streams level nodes and voxel ground around the car. The
// track runs along +z, the car drives in the plane x = 0 and the camera looks from -x. The story
// and challenge modes derive from it and fill the hooks (the pure ones at least).
//
// The definitions are split by concern: cGameWorldRUX.cpp (start-up, frame, camera, streaming),
// cGameWorldRUX_controls.cpp (pedals, buttons, pause), cGameWorldRUX_contacts.cpp (contacts,
// pickups, crash, air time), cGameWorldRUX_end.cpp (end of a run, panels, chest rewards, restart)
// and cGameWorldRUX_ghost.cpp (the ghost car and the replay).
class cGameWorldRUX : public Tesk::cGameWorld, public IRaceWorld
{
public:
    // End reasons.
    enum : int32_t
    {
        kEndCrashed = 0,
        kEndOutOfFuel = 1,
        kEndFinished = 2,
    };
    // Race phases.
    enum : int32_t
    {
        kPhaseReady = 1,
        kPhaseRacing = 2,
        kPhaseFinished = 3,
        kPhaseCrashed = 6,
    };

    explicit cGameWorldRUX(cRuxGameCallback* callback);
    ~cGameWorldRUX() override;

    // --- game world slots ---
    void update(float dt) override;
    void onActorContact(Tesk::cActor* actor, Tesk::cActor* other) override;
    virtual void setupMaterialSounds();
    virtual void updateSoundCooldowns(float dt);

    // --- race world slots, in order; the modes override the hooks ---
    virtual void start();
    virtual bool onGuiEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    virtual void restart();
    // The level, ghost and replay of the track raceTrack names.
    virtual void loadLevel();
    virtual void loadGhost();
    virtual void saveReplay();
    virtual void updateGhost(float dt) {}
    virtual void finishRace(int32_t reason);
    virtual void fillResults(Tesk::cWidget* panel, int32_t reason) {}
    virtual void checkRaceEnd();
    virtual void beginRace();
    virtual void onRaceEnd(int32_t reason);
    virtual void buildHud();
    // The theme of the track raceTrack names, "green" without one.
    virtual const char* getTheme() const;
    virtual void buildProgress();
    virtual void updateProgress();
    virtual void buildCounters() {}
    virtual void updateCounters() {}

    // --- IRaceWorld ---
    cLevel* getLevel() const override { return mLevel.get(); }
    Tesk::float3 getViewerPosition() const override { return mListenerPosition; }
    float& impactCooldown(int material) override;
    int32_t takeChestSlot() override { return mChestCounter++; }
    void applyLiftImpulse(float x, float y, float z, float force, float zMin, float zMax) override;
    // Every actor the race takes is handed the race world when it asks for it.
    void onActorAdding(Tesk::cActor& actor) override { handRaceWorld(actor, this); }

    // --- core ---
    void loadGhostReplay(const char* fileName, int32_t replayId);
    // Metres driven from the start (front of the chassis), 0 without a car.
    float getCarDistance() const;
    // z of the chassis front, 0 without a car.
    float getCarFront() const;
    // Track profile height at the distance, 0 without a level.
    float getGroundHeight(float z) const;
    // Upgrade categories of the current car whose next level the coins reach, at the upgrade shop's prices.
    int32_t countAffordableUpgrades() const;
    bool storeBestDistance(float distance);
    float getBestDistance() const;
    void setTimeScaleFor(float duration, float scale);
    void applyLiftImpulse(float force, float zMin, float zMax);
    void buildTrackBounds();
    void placeCarAtStart();
    void updateBackWall();
    void updateCameraAndStreaming(float dt);
    void updateGhostOpacity();

    // --- controls, HUD buttons and pause ---
    void onPedalTouch(bool down, int32_t touchId, float x);
    // A pedal pressed by key or controller button: starts a ready run, holds the pedal while racing.
    void pressPedal(bool gas);
    // Presses a pedal whose key or button is held (the GUI manager's record), gas first.
    void takeHeldPedal();
    void onButton(Tesk::cWidget* button);
    void pause();
    void resume();
    void showControlsHelp();
    void showControllerHelp();
    void removeHelpPopup();
    void buildPedals();
    void buildPauseAndInfoButtons();
    void updatePedalSprites(float dt);
    void onUpgradeWindowClosed(cCarUpgradeWindow* window);

    // --- contacts, pickups and crash ---
    // The base world's contact dispatch, then the car's wheels.
    void dispatchContacts();
    void checkWheelHazards();
    // The physics contact-added handler installed by start.
    static void onPhysicsContactAdded(Tesk::cActor* actorA, Tesk::cActor* actorB, const btVector3& positionOnA,
                                      const btVector3& normalOnB);
    void attachPlaneConstraint();
    void removePlaneConstraint();
    void updateAirLean(float dt);
    void updateAirTime(float dt);
    void crashCar();
    void startSlowMotion(float dt);
    void endSlowMotion(float dt);
    // The car stands square on the ground: the first grounded wheel's normal within about 7.25 deg of
    // the chassis' own up axis (on any slope).
    bool isPerfectLanding() const;

    // --- race end, panels, chest rewards ---
    void commitCollectedChests();
    void showCrashedBanner();
    void showPausePanel();
    void showResultPanel(int32_t reason);
    void showChestRewardPanel();
    void revealReward(bool next);
    void placeChestMarkers();

    // --- accessors ---
    cActorVoxelVehicle* getCar() const { return mCar; }
    cRuxGameCallback* getCallback() const { return mCallback; }
    Tesk::cDockLayout* getHudRoot() const { return mHudRoot.get(); }
    Tesk::cViewport3D* getViewport() const { return mViewport.get(); }
    Tesk::cRenderNodeCamera* getCamera() const { return mCamera.get(); }
    int32_t getRacePhase() const { return mRacePhase; }
    bool isPaused() const { return mPaused; }
    float getTrackLength() const { return mTrackLength; }
    float getFuel() const { return mFuel; }
    void setFuel(float fuel) { mFuel = fuel; }
    int32_t getRunCoins() const { return mRunCoins; }
    float getFarthestDistance() const { return mFarthestDistance; }
    const Tesk::float3& getStartPosition() const { return mStartPosition; }
    const Tesk::float3& getFinishPosition() const { return mFinishPosition; }
    int32_t getEndReason() const { return mEndReason; }
    int32_t getRaceKind() const { return mRaceKind; }
    void setRaceKind(int32_t kind) { mRaceKind = kind; }
    float getGlobalTime() const { return mGlobalTime; }
    float getTimeScaleRequest() const { return mTimeScaleRequest; }
    float getCameraYaw() const { return mCameraYaw; }
    float getCameraSideDistance() const { return mCameraSide; }
    cActorReplayObject* getGhost() const { return mGhost; }
    Tesk::cWidget* getTrophyMarker() const { return mTrophyMarker; }
    Tesk::BulletRigidBody* getBackWallBody() const { return mBackWallBody.get(); }
    const std::vector<std::pair<cNode*, float>>& getNodeStream() const { return mNodeStream; }
    int32_t getLastLoadedNode() const { return mLastLoadedNode; }
    int32_t getFirstLoadedNode() const { return mFirstLoadedNode; }
    int32_t getNextGroundSegment() const { return mNextGroundSegment; }
    int32_t getFirstGroundSegment() const { return mFirstGroundSegment; }
    cLevelComponent_Heightmap* getHeightmap() const;
    // The HUD root's safe-area edges in its own units (the design's 0, 960, 640 and 0 without a HUD).
    float hudLeft() const;
    float hudRight() const;
    float hudTop() const;
    float hudBottom() const;

    // The camera's render pipeline: the application's, "forward.pipeline" without one; set before start.
    void setPipelineName(const std::string& name) { mPipelineName = name; }

    // Why this race cannot be run: the file that is missing or damaged and what is wrong with it.
    // Empty while it can; start stops at the first such fault, and the race state takes the player
    // back to the track select.
    const std::string& getRefusal() const { return mRefusal; }
    bool isRefused() const { return !mRefusal.empty(); }

protected:
    // The track a mode races: its catalog record (null when the catalog has none), its id, the kind
    // of its replay file (0 story, 1 challenge) and the level file without a record.
    struct sRaceTrack
    {
        const sTrackRecord* record = nullptr;
        int32_t id = 0;
        int32_t replayKind = 0;
        const char* defaultLevel = "levels/tracks/level1.lvl";
    };
    virtual sRaceTrack raceTrack() const { return {}; }
    // Records the first reason the race cannot be run and logs it.
    void refuse(const std::string& why);

    static constexpr int32_t kAirtimeBadgeZ = 3;
    static constexpr int32_t kChestLabelZ = 4;

    // The plane constraint against a given ground body (attachPlaneConstraint passes the level's).
    void attachPlaneConstraintTo(Tesk::BulletRigidBody* ground);
    void collectPickup(cActorIgnot& ignot);
    void collectChest(cActorIgnot& chest);
    // The coins a chest paid, shown for 0.5 s where the camera sees the chest.
    void showCoinLabel(const Tesk::float3& position, int32_t coins);
    void addPickedCopy(const cActorIgnot& pickup, const char* model);

    // The loaded nodes destroyed, then the stream from the start up to the first node beyond 200 m
    // (start and restart).
    void loadNodeStreamFromStart();
    // Every node beyond the first stretch made once and taken away again while the file manager
    // holds what they read (prefab and coin-cloud files, physics, models), so that streaming them
    // in during the run reads nothing from disk. Held until the race goes.
    void preloadStreamedNodes();
    // Voxel-ground segments 0 to 3 shown, the rest hidden (start and restart).
    void showFirstGroundSegments();
    // Race end: the panel container and the tutorial layer go; rewards still pending pay their
    // coins (a run left from its chest panel keeps them).
    void removePanel();
    // The tutorial layer over the result panel, its text on a band below the panel's lower edge
    // `below` (HUD units); `width` and `scale` are the text's wrap width and scale.
    void showTutorial(const std::vector<Tesk::cWidget*>& targets, const char* text, float below, float width,
                      float scale);
    void removeTutorial();
    void settleRewards();
    // One node and one ground segment in and out per frame around the chassis centre z.
    void streamAround(float zc);
    void preload();
    void placeStartAndFinish();
    void createCar();
    void updateCountersEvent(float dt);
    void resetTimeScale(float dt);

    // Preloaded for the race's lifetime, so nothing is read from disk during a run.
    std::vector<Tesk::cSmartPtr<Tesk::cGuiResource>> mPreloadedGui;
    std::vector<std::unique_ptr<Tesk::cRenderResource>> mPreloadedRender;
    std::vector<Tesk::cSmartPtr<Tesk::cSoundBuffer>> mPreloadedSounds;
    std::string mPipelineName = "forward.pipeline";

    Tesk::cSmartPtr<Tesk::cDockLayout> mHudRoot;
    Tesk::cWidget* mPanelContainer = nullptr;
    Tesk::cWidget* mOverlayLayer = nullptr;
    Tesk::cSmartPtr<Tesk::cViewport3D> mViewport;
    std::unique_ptr<Tesk::cRenderNodeCamera> mCamera;
    // The maker of the car's driver figures, handed to the car.
    cDriverFigures mDriverFigures;
    cActorVoxelVehicle* mCar = nullptr;
    cActorExplosion* mExplosion = nullptr;
    cActorExplosion* mMineExplosion = nullptr;
    cActorReplayObject* mGhost = nullptr;
    std::unique_ptr<cLevel> mLevel;

    // Placed nodes with their distance along the track, nearest first.
    std::vector<std::pair<cNode*, float>> mNodeStream;
    int32_t mLastLoadedNode = -1;
    int32_t mFirstLoadedNode = 0;
    int32_t mNextGroundSegment = 0;
    int32_t mFirstGroundSegment = 0;

    std::unique_ptr<Tesk::BulletShapePlane> mSidePlaneShape;
    std::unique_ptr<Tesk::BulletShapeBox> mWallShape;
    std::unique_ptr<Tesk::BulletRigidBody> mSidePlaneBody;
    std::unique_ptr<Tesk::BulletRigidBody> mStartWallBody;
    std::unique_ptr<Tesk::BulletRigidBody> mEndWallBody;
    std::unique_ptr<btGeneric6DofConstraint> mPlaneConstraint;

    float mShakeAmplitude = 0.0f;
    float mShakeDecay = 0.0f;
    int32_t mDetailLevel = 2;
    Tesk::float3 mStartPosition{0.0f, 0.0f, 0.0f};
    Tesk::float3 mFinishPosition{0.0f, 0.0f, 0.0f};
    cRuxGameCallback* mCallback = nullptr;
    // From the callback when the world is made; null without one.
    IMenuApplication* mApp = nullptr;
    float mCameraSideTarget = -8.0f;
    float mCameraSide = -8.0f;
    float mCameraYawTarget = -10.0f;
    float mCameraYaw = -10.0f;
    int32_t mRacePhase = kPhaseReady;
    int32_t mControlMethod = 1;
    Tesk::sGuiVec2 mGasPedalPosition{0.0f, 0.0f};
    Tesk::sGuiVec2 mBrakePedalPosition{0.0f, 0.0f};
    std::unique_ptr<Tesk::cRenderResourceMaterial> mGlobalMaterial;
    float mGlobalTime = 0.0f;
    int32_t mGasInput = -1;
    int32_t mBrakeInput = -1;
    bool mPaused = false;
    float mTrackLength = 100.0f;
    float mFuel = 100.0f;
    Tesk::cWidget* mProgressContainer = nullptr;
    Tesk::cWidget* mCarMarker = nullptr;
    Tesk::cWidget* mTrophyMarker = nullptr;
    int32_t mRunCoins = 0;
    int32_t mStoryInt = 0; // the story mode's own counter
    int32_t mChestCounter = 0;
    std::vector<int32_t> mPickedChests;
    std::vector<int32_t> mPendingRewards;
    float mTimeScaleRequest = 1.0f;
    cAirtimeTracker mAirtimeTracker;
    cAirtimeWidget* mAirtimeBadge = nullptr;
    Tesk::cWeakPtr<Tesk::cActor> mParatrooper;
    Tesk::cButton* mInfoButton = nullptr;
    bool mAirborne = false;
    float mAirborneTime = 0.0f;
    Tesk::cWidget* mHelpPopup = nullptr;
    cTutorialLayer* mTutorialLayer = nullptr;
    int32_t mEndReason = kEndCrashed;
    std::unique_ptr<Tesk::BulletShapeBox> mBackWallShape;
    std::unique_ptr<Tesk::BulletRigidBody> mBackWallBody;
    float mFarthestDistance = 0.0f;
    int32_t mRaceKind = 3;
    std::string mRefusal;

    // Not in the base world: the camera position for sounds, and the six impact-sound cool-downs.
    Tesk::float3 mListenerPosition{0.0f, 0.0f, 0.0f};
    float mSoundCooldowns[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
