#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/levels/sEnvironment.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuApplication.h"
#include "game/vehicles/cActorVoxelVehicle.h"

#include <algorithm>
#include <cmath>

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

constexpr float kDefaultFov = 60.0f;
constexpr float kNear = 1.0f;
constexpr float kFar = 430.0f;
// The tracks' sky dome (0.15 units a model unit; its farthest corner, where the wall meets the roof,
// about 985 units out) inside the farm's far plane: 0.4 of that.
constexpr float kSkyShrink = 0.4f;

// Moves the velocity toward 0 by step, never past it.
float decay(float velocity, float step)
{
    if (velocity > 0.0f)
        return std::max(velocity - step, 0.0f);
    return std::min(velocity + step, 0.0f);
}

// 0.7 of the old velocity and 0.3 of the one the last frame's turn shows; a frame without time
// shows none and keeps the velocity (the turn / dt would be infinite or not a number).
float smoothedYawVelocity(float velocity, float turned, float dt)
{
    if (!(dt > 0.0f))
        return velocity;
    return std::clamp(0.7f * velocity + 0.3f * turned / dt, -cGameWorldGarage::kMaxYawVelocity,
                      cGameWorldGarage::kMaxYawVelocity);
}
} // namespace

const Tesk::float3 cGameWorldGarage::kCarSpot{1.9f, 1.0f, 4.836f};
const Tesk::float3 cGameWorldGarage::kCarRewardTarget{2.28f, 0.57f, 5.415f};
const Tesk::float3 cGameWorldGarage::kCarWalkTarget{3.99f, 0.57f, 1.425f};
const Tesk::float3 cGameWorldGarage::kTrackBoardTarget{10.83f, 1.14f, -14.535f};
const Tesk::float3 cGameWorldGarage::kAvatarSpot{7.98f, 1.2f, -6.555f};
const Tesk::float3 cGameWorldGarage::kChallengeBoardTarget{-8.55f, 1.14f, 9.12f};
const Tesk::float3 cGameWorldGarage::kIntroTarget{6.84f, 1.2f, -5.415f};
const Tesk::float3 cGameWorldGarage::kOverviewTarget{3.135f, 0.0f, -1.824f};
const Tesk::float3 cGameWorldGarage::kParking{100000.0f, 100.0f, 0.0f};

const cGameWorldGarage::sHotSpot cGameWorldGarage::kHotSpots[kHotSpotCount] = {
    {{2.85f, 1.71f, 7.98f}, 5.7f, kSpotCarSelect},
    {{11.97f, 1.71f, -15.39f}, 5.7f, kSpotTrackBoard},
    {{11.97f, 1.71f, -3.99f}, 5.7f, kSpotAvatar},
    {{-7.98f, 1.71f, 10.26f}, 5.7f, kSpotChallengeBoard},
};

const int32_t cGameWorldGarage::kCellPairs[kCellPairCount][2] = {
    {13, 12}, {22, 15}, {24, 14}, {26, 16}, // pug
    {20, 16}, {23, 12}, {24, 15}, {23, 14}, // pig
    {20, 14}, {22, 17}, {15, 8},  {25, 14}, // chicken
    {18, 10}, {17, 13}, {18, 10}, {20, 12}, // cow
    {15, 12}, {0, 0},   {0, 0},   {0, 0},   // yeti
    {20, 14}, {22, 17}, {15, 24}, {0, 0},   // penguin
    {21, 17}, {22, 12}, {22, 18}, {20, 14}, // goat
    {21, 14}, {23, 17}, {15, 12}, {25, 16}, // pony
    {15, 14}, {10, 14}, {18, 12}, {20, 14}, // turkey
    {14, 15},                               // the avatar's first cell
};

int32_t& cGameWorldGarage::firstVisitStage()
{
    static int32_t stage = 0;
    return stage;
}

float cGameWorldGarage::overviewFov()
{
    const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    const float width = gui ? gui->getSize().x : 0.0f;
    const float height = gui ? gui->getSize().y : 0.0f;
    // A GUI without width (none yet) keeps the design's 960 x 640.
    return width > 0.0f ? height * 59.0f / width : 640.0f * 59.0f / 960.0f;
}

sCameraPose cGameWorldGarage::presetPose(int32_t spot, float* seconds)
{
    sCameraPose pose;
    float glide = 1.0f;
    pose.fov = kDefaultFov;
    switch (spot)
    {
    case kSpotCarSelect:
        pose.setOrbit(kCarSpot.x, kCarSpot.y, kCarSpot.z, 6.0f, 135.0f, 18.0f);
        break;
    case kSpotTrackBoard:
        pose.setOrbit(kTrackBoardTarget.x, kTrackBoardTarget.y, kTrackBoardTarget.z, 10.0f, 110.0f, 14.0f);
        break;
    case kSpotCarEditor:
        pose.setOrbit(kCarSpot.x, kCarSpot.y, kCarSpot.z, 5.0f, 135.0f, 18.0f);
        glide = 0.5f;
        break;
    case kSpotAvatar:
        pose.setOrbit(kAvatarSpot.x, kAvatarSpot.y - 0.3f, kAvatarSpot.z, 2.0f, 110.0f, 14.0f);
        break;
    case kSpotChallengeBoard:
        pose.setOrbit(kChallengeBoardTarget.x, kChallengeBoardTarget.y, kChallengeBoardTarget.z, 10.0f, 160.0f, 14.0f);
        break;
    default:
        pose.setOrbit(kOverviewTarget.x, kOverviewTarget.y, kOverviewTarget.z, 39.615f, 130.0f, 18.4f);
        pose.fov = overviewFov();
        break;
    }
    if (seconds)
        *seconds = glide;
    return pose;
}

void garageContactCallback(Tesk::cActor*, Tesk::cActor*, const btVector3&, const btVector3&)
{
    // Runs inside the physics step, on a worker: the farm hands its contacts to the actors on the
    // main thread instead (cGameWorld::dispatchContacts in the world's update).
}

cGameWorldGarage::cGameWorldGarage(IDock* dock, IMenuApplication* app)
    : Tesk::cGameWorld(false, false, true), mDock(dock), mApp(app)
{
    // 1. The base world; every list empty.
    mPipelineName = "forward.pipeline";
    if (mApp)
    {
        mDetailLevel = mApp->getDetailLevel();
        if (!mApp->getPipelineName().empty())
            mPipelineName = mApp->getPipelineName();
    }

    // 2. The layouts: one to measure screen points in design units, one for the world's 2D effects.
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    Tesk::cWidget* root = gui ? gui->getRootWidget() : nullptr;
    mMeasuringLayout = new Tesk::cDockLayout(Tesk::eDockMode::FitWidth, Tesk::sGuiVec2(960.0f, 640.0f), true);
    mEffectsLayout = new Tesk::cDockLayout(Tesk::eDockMode::FitWidth, Tesk::sGuiVec2(960.0f, 640.0f), false);
    if (root)
    {
        root->addChild(mMeasuringLayout.get(), 5);
        root->addChild(mEffectsLayout.get(), 1);
    }

    // 3. The overview at once.
    mBlender.setPose(presetPose(kSpotOverview));
    mCameraYawVelocity = 0.0f;
    mSwayTime = 0.0f;
    mPreviousCameraYaw = mBlender.getCurrent().yaw;
    mCarYaw = 190.0f;
    mPreviousCarYaw = mCarYaw;
    mCarYawVelocity = 0.0f;

    // 4. The camera.
    Tesk::cRenderResourcePipeline pipeline(mPipelineName.c_str(), 0);
    pipeline.loadFromFile();
    mCamera = std::make_unique<Tesk::cRenderNodeCamera>(getRenderWorld(), pipeline.getHandle(),
                                                        Tesk::cRenderNodeCamera::kRelativeViewport |
                                                            Tesk::cRenderNodeCamera::kAspectFromViewport |
                                                            Tesk::cRenderNodeCamera::kResizePipeline);
    mCamera->setProjection(mBlender.getCurrent().fov, 1.5f, kNear, kFar, 0.0f, 0.0f);
    mCamera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    mBlender.getCurrent().applyToNode(*mCamera);

    // 5. The car editor's cursor, hidden until it has a voxel to mark.
    {
        Tesk::cRenderResourceModel box(kCursorModel, 0);
        box.loadNow();
        if (box.isLoaded())
        {
            mCursorBox = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), box);
            mCursorBox->setFlags(15, true);
            // The box's material is every plain voxel model's: the cursor tints a copy of its own.
            for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(mCursorBox->getNode(), false))
            {
                if (!mCursorMaterial)
                {
                    Tesk::cRenderResourceMaterial shared(Tesk::cRenderNodeModel::getMeshMaterial(mesh));
                    const H3DRes copy = shared.clone("");
                    if (copy == 0)
                        break;
                    mCursorMaterial = std::make_unique<Tesk::cRenderResourceMaterial>(copy);
                }
                Tesk::cRenderNodeModel::setMeshMaterial(mesh, mCursorMaterial->getHandle());
            }
        }
    }

    // 6. The light and mood of the farm; no sun at the lower details.
    cThemeTable::get();
    if (cLevelLibrary* library = service<cLevelLibrary>())
        if (const sEnvironment* environment = library->getEnvironment("garage"))
        {
            mSunLight.reset(environment->apply(getRenderWorld()));
            if (mDetailLevel <= 1)
                mSunLight.reset();
            // The sky over the hills, as a track's environment has it.
            if (!environment->skydomeMesh.empty())
            {
                Tesk::cRenderResourceModel sky(environment->skydomeMesh.c_str(), 0);
                sky.loadNow();
                if (sky.isLoaded())
                {
                    mSkydome = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), sky);
                    fitSkyInsideFarPlane();
                }
            }
        }

    // 7. The clock of the shaders that animate.
    mGlobalMaterial = std::make_unique<Tesk::cRenderResourceMaterial>("renderWorldGlobal.material", 0);
    mGlobalMaterial->loadFromFile();
    mGlobalTime = 0.0f;

    // 8. What catches the car's shadow where the sun casts shadows.
    if (mDetailLevel >= 2)
    {
        Tesk::cRenderResourceModel receiver(kShadowReceiverModel, 0);
        receiver.loadNow();
        if (receiver.isLoaded())
        {
            mShadowReceiver = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), receiver);
            mShadowReceiver->setTransform(kCarSpotX, 0.01f, kCarSpotZ, 0, 0, 0, 1, 1, 1);
        }
    }

    // 9. The view, under every window.
    mTouching = false;
    mViewport = new Tesk::cViewport3D(mCamera.get());
    mViewport->setActive(true);
    mViewport->setEventHandler(fastdelegate::MakeDelegate(this, &cGameWorldGarage::onViewportTouch), this);
    if (root)
        root->addChild(mViewport.get(), 0);

    // 10, 11. The car spot empty, the ground, the contacts.
    mCar = nullptr;
    mShownVehicleId = kAddCarEntry;
    mCarouselIndex = 0;
    mCraftBodyIndex = -1;
    if (Tesk::PhysicsWorld* physics = getPhysicsWorld())
        mGroundBody = physics->addGroundPlane();
    Tesk::PhysicsWorld::installContactCallback(&garageContactCallback);

    // 12, 13. Spots, walk map and avatar in the player's clothes.
    mHotSpotsEnabled = true;
    mFocusSpot = -1;
    loadWalkMap();
    createPlayerAvatar();
    if (const cUserData* progress = service<cUserData>())
        for (int32_t part = 0; part < 3; ++part)
        {
            mSkinSlots[part] = progress->getDriverSkin(part);
            setPlayerSkin(mSkinSlots[part], part);
        }

    // 14. The player's car on the spot.
    rebuildCarList();
    if (const cUserData* progress = service<cUserData>())
    {
        const int32_t current = progress->getCurrentCar();
        if (progress->isCarVehicleLocked(current))
            selectLastAvailableCar();
        else
            showCar(progress->getCarVehicle(current), current, false, true);
    }

    // 15, 16. The farm as the presented rewards left it.
    mAddCarReturn = false;
    buildFarm();

    // 18. The first visit of the run starts close by the avatar.
    if (firstVisitStage() == 0)
    {
        sCameraPose intro;
        intro.setOrbit(kIntroTarget.x, kIntroTarget.y - 0.3f, kIntroTarget.z, 2.0f, 110.0f, 14.0f);
        intro.fov = kDefaultFov;
        mBlender.startTransition(intro, 0.05f);
        placeAvatarAtSpot();
        firstVisitStage() = 1;
    }

    // 19.
    if (cAchievementManager* achievements = service<cAchievementManager>())
        achievements->reportCompleted();
}

cGameWorldGarage::~cGameWorldGarage()
{
    // A thumbnail still to be shot goes with the world, its delegate never called.
    dropThumbnailRequests();
    // The view draws through the camera: out of the GUI first.
    if (mViewport && mViewport->getParent())
        mViewport->removeFromParent();
    mViewport.reset();
    for (Tesk::cSmartPtr<Tesk::cDockLayout>* layout : {&mMeasuringLayout, &mEffectsLayout})
    {
        if (*layout && (*layout)->getParent())
            (*layout)->removeFromParent();
        layout->reset();
    }
    mGlobalMaterial.reset();
    mAnimals.clear();
    mPickups.clear();
    mCar = nullptr;
    // Nodes before the render world the base destructor deletes; buildings still rising go with them.
    for (auto* objects : {&mStaticObjects, &mAnimatingObjects})
    {
        for (const Tesk::cSmartPtr<sGObject>& object : *objects)
            object->node.reset();
        objects->clear();
    }
    if (mTutorialFinger && mTutorialFinger->getParent())
        mTutorialFinger->removeFromParent();
    mTutorialFinger.reset();
    mAddCarModel.reset();
    mCursorBox.reset();
    mCursorMaterial.reset();
    mShadowReceiver.reset();
    mSkydome.reset();
    mSkyMaterial.reset();
    mSunLight.reset();
    mCamera.reset();
}

void cGameWorldGarage::fitSkyInsideFarPlane()
{
    // The dome is drawn around the eye at its material's scale, which the tracks set for a far plane
    // of 1000: the farm's own copy shrinks it inside 430 (the tracks keep theirs).
    for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(mSkydome->getNode(), true))
    {
        Tesk::cRenderResourceMaterial shared(Tesk::cRenderNodeModel::getMeshMaterial(mesh));
        if (!shared.isLoaded())
            shared.loadFromFile();
        float scale = 0.0f;
        if (!shared.getUniform("skyScale", &scale, nullptr, nullptr, nullptr))
            continue;
        if (!mSkyMaterial)
        {
            const H3DRes copy = shared.clone("");
            if (copy == 0)
                return;
            mSkyMaterial = std::make_unique<Tesk::cRenderResourceMaterial>(copy);
            mSkyMaterial->setUniform("skyScale", false, scale * kSkyShrink, 0.0f, 0.0f, 0.0f);
        }
        Tesk::cRenderNodeModel::setMeshMaterial(mesh, mSkyMaterial->getHandle());
    }
}

bool cGameWorldGarage::isCameraSettled() const
{
    return mBlender.getElapsed() >= mBlender.getDuration();
}

float cGameWorldGarage::density() const
{
    const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    const int dpi = gui ? gui->getDpi() : 0;
    return dpi > 0 ? float(dpi) : 160.0f;
}

cActorDriver* cGameWorldGarage::getAvatar() const
{
    return mAvatar.get();
}

cVoxelVolume* cGameWorldGarage::getShownVoxelBody() const
{
    return mCar ? mCar->getVoxelBody() : nullptr;
}

bool cGameWorldGarage::worldToScreen(const Tesk::float3& point, float& x, float& y) const
{
    x = y = 0.0f;
    return mCamera && mCamera->worldToScreen(point, x, y);
}

Tesk::float3 cGameWorldGarage::getCameraPosition() const
{
    if (!mCamera)
        return {};
    const float* absolute = nullptr;
    mCamera->getTransformMatrices(nullptr, &absolute);
    if (!absolute)
        return {};
    return {absolute[12], absolute[13], absolute[14]};
}

void cGameWorldGarage::update(float dt)
{
    // 1.
    Tesk::cGameWorld::update(dt);
    dispatchContacts();
    updateRisingObjects(dt);
    // 2.
    if (mSunLight && mCar)
        mSunLight->setShadowParams(1, true, 24.0f, 0.001f);
    // 3.
    updateCamera(dt);
    // 4.
    mGlobalTime += dt;
    if (mGlobalMaterial)
        mGlobalMaterial->setUniform("globalTime", false, mGlobalTime, 0.0f, 0.0f, 0.0f);
    // 5.
    placeCar();
    checkAnimalHunger(dt);
}

void cGameWorldGarage::updateCamera(float dt)
{
    mBlender.advance(dt);
    const bool settled = isCameraSettled();
    sCameraPose& pose = mBlender.getCurrent();
    if (mKeyTurn != 0 && !mTouching)
    {
        // A held arrow key turns the car in car select, the camera elsewhere.
        if (mFocusSpot == kSpotCarSelect)
            mCarYawVelocity = float(mKeyTurn) * kKeyYawVelocity;
        else if (settled)
            mCameraYawVelocity = float(mKeyTurn) * kKeyYawVelocity;
    }
    if (mTouching)
    {
        mCarYawVelocity = smoothedYawVelocity(mCarYawVelocity, mCarYaw - mPreviousCarYaw, dt);
        if (settled)
            mCameraYawVelocity = smoothedYawVelocity(mCameraYawVelocity, pose.yaw - mPreviousCameraYaw, dt);
    }
    else
    {
        if (settled)
        {
            pose.yaw += mCameraYawVelocity * dt;
            mCameraYawVelocity = decay(mCameraYawVelocity, kYawDecay * dt);
        }
        mCarYaw += mCarYawVelocity * dt;
        mCarYawVelocity = decay(mCarYawVelocity, kYawDecay * dt);
    }
    mPreviousCarYaw = mCarYaw;
    if (!settled)
        mCameraYawVelocity = 0.0f;
    mPreviousCameraYaw = pose.yaw;

    // The sway moves a copy: the blender's pose stays exact.
    sCameraPose shown = pose;
    if (shown.mode == sCameraPose::kOrbit)
    {
        shown.yaw += 0.5f * std::sin(3.0f * mSwayTime);
        shown.pitch += 0.5f * std::sin(1.5f * mSwayTime);
        mSwayTime += 0.2f * dt;
    }
    if (mCamera)
        shown.applyToNode(*mCamera);
}

void cGameWorldGarage::startPreset(int32_t spot)
{
    float seconds = 1.0f;
    const sCameraPose pose = presetPose(spot, &seconds);
    mBlender.startTransition(pose, seconds);
}

void cGameWorldGarage::openWindow(const char* name, int32_t parameter)
{
    if (mDock)
        mDock->openWindow(name, 1, parameter, false);
}

void cGameWorldGarage::focusSpot(int32_t spot, bool fromTap)
{
    if (spot == mFocusSpot)
        return;
    mFocusSpot = spot;
    // The editor's undo stack belongs to its visit; the cursor and a pending edit go with it.
    mUndo.clear();
    mEditStoredWhole = false;
    hideCursor();
    mHitVolume = eVoxelHitVolume::None;
    switch (spot)
    {
    case kSpotCarSelect:
        openWindow("carselect", fromTap ? 0 : 1);
        startPreset(spot);
        if (mCar)
            mCar->detachDriver();
        break;
    case kSpotTrackBoard:
        openWindow("mapselect", 0);
        startPreset(spot);
        break;
    case kSpotCarEditor:
        startPreset(spot);
        if (mCar)
        {
            mCar->attachDriver("models/driver/test_driver.h3d", false);
            // The body model laid out for local rebuilds now, while the camera moves, not at the
            // first edit.
            mCar->updateBodyModel(sVoxelCellBox());
        }
        placeAvatarAtSpot();
        break;
    case kSpotAvatar:
        openWindow("customizeplayer", 0);
        startPreset(spot);
        mShownVehicleId = kAvatarCloseUp;
        placeAvatarAtSpot();
        break;
    case kSpotReward:
        break;
    case kSpotChallengeBoard:
        openWindow("protrackselect", 0);
        startPreset(spot);
        break;
    default:
        activateNewAnimals();
        startPreset(kSpotOverview);
        break;
    }
}

void cGameWorldGarage::setOverviewCamera()
{
    startPreset(kSpotOverview);
}

void cGameWorldGarage::resetView(bool animate)
{
    if (animate)
        setOverviewCamera();
    getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGameWorldGarage::fireViewReady), this, 1,
                             animate ? 1.0f : 0.01f);
}

void cGameWorldGarage::fireViewReady(float)
{
    mViewReadyEvent.fire();
}

void cGameWorldGarage::resetCameraAfterFirstVisit()
{
    if (firstVisitStage() > 1)
        focusSpot(-1, true);
}
