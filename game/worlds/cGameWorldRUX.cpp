/*
 * Runs a car race along a track that stretches in +z: it sets up the run, then steps it frame by
 * frame. start() builds the HUD, camera, level, ground, gates and car in that order, because later
 * steps use the track length, node stream and start position that earlier ones fill in. When the
 * level or the car fails, refuse() records why and start() returns early. update() turns the held
 * pedals into throttle and brake, moves the wall behind the car, and calls the camera step, which
 * also streams nodes and ground around the chassis. Progress is measured from the car's nose.
 */
#include "game/worlds/cGameWorldRUX.h"

#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cMusicPlaylist.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorMesh.h"
#include "game/actors/Hazards.h"
#include "game/actors/Markers.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cHeightfield.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cNode.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cSprite9Patch.h"
#include "game/vehicles/cActorVoxelVehicle.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{

// Gives null while the service does not exist, so the callers here test the pointer and fall back
// to a default.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Nodes and ground segments are created this far ahead of the car, and taken away this far behind.
constexpr float kStreamAhead = 100.0f;
constexpr float kNodesBehind = 75.0f;
constexpr float kGroundBehind = 100.0f;
// At start the stream is loaded up to the first node beyond this distance.
constexpr float kInitialStream = 200.0f;
// Voxel-ground segments shown at start.
constexpr int32_t kInitialSegments = 4;
// Stands for the start of a segment that does not exist. It is larger than any z on a track, so
// both "starts before" tests in streamAround() fail for it and nothing is shown or hidden.
constexpr float kNoSegment = 1e30f;
// The last stretch of track where the camera turns to show the finish.
constexpr float kFinishStretch = 25.0f;
// The back wall stays where it was created until the farthest distance exceeds this; from then on
// its z is that distance minus this gap, so 100 gives 70.
constexpr float kBackWallGap = 30.0f;
constexpr float kTurned = 3.14f; // half a turn, as the level data stores it

// Images that preload() loads before the run. One used during a race but left out here would be
// read from disk at its first use.
const char* const kPreloadImages[] = {
    "images/pedal.png",
    "images/pedal_pushed.png",
    "images/ingame_pause.png",
    "images/button_share.png",
    "images/popup_results.png",
    "images/button.png",
    "images/minimap_bg.png",
    "images/minimap_yourcar.png",
    "images/minimap_trophy.png",
    "images/minimap_chest.png",
    "images/minimap_cash.png",
    "images/reward_question_mark.png",
    "images/rewards.png",
    "images/anim_nextframe.png",
    "images/badge.png",
    "images/coin.png",
    "images/air_time.png",
    "images/new_best.png",
    // Shown during a run too: the info button, the crash banner, the help popups.
    "images/button_info.png",
    "images/crashed.png",
    "images/popup_controller.png",
    "images/tutorial/tutorial_brake.png",
    "images/tutorial/tutorial_fuel.png",
    "images/tutorial/tutorial_accelerate.png",
    "images/tutorial/tutorial_text_bg.png",
};

const char* const kPreloadModels[] = {
    "models/Resources/coin_1.h3d",
    "models/Resources/coin_5.h3d",
    "models/Resources/coin_20.h3d",
    "models/platforms/bridge.h3d",
    "models/Resources/emotes.h3d",
    "models/objects/block_weak.h3d",
    "models/Resources/cash.h3d",
    "models/driver/parashute.h3d",
    // The paratrooper thrown out at a crash, the gates and road blocks placed at start.
    "models/driver/player.h3d",
    "models/test/gate.h3d",
    "models/objects/road_closed.h3d",
    // The ghost of a new best, made at the run's end.
    "vehicles/ghosts/ghost.h3d",
};

// The fonts of the HUD and the race's panels.
const char* const kPreloadFonts[] = {"fonts/font.fnt", "fonts/font_small.fnt", "fonts/numbers.fnt"};

const char* const kPreloadEffects[] = {
    "particles/collide.pyro",
    // The car's explosion at a crash.
    "particles/carexplode.pyro",
};

const char* const kPreloadSounds[] = {
    "sounds/materials/metal.wav",
    "sounds/materials/wood.wav",
    "sounds/materials/carmetal.wav",
    "sounds/ovation.wav",
    "sounds/button.wav",
    "sounds/cash.wav",
    "sounds/explode.wav",
    "sounds/explode2.wav",
    "sounds/fuelgulp.wav",
    "sounds/gift.wav",
    "sounds/hit0.wav",
    "sounds/hit1.wav",
    "sounds/hit2.wav",
    "sounds/pop.wav",
    "sounds/rocks.wav",
    "sounds/rocksfall.wav",
    "sounds/outoffuel.wav",
    // A challenge's star falling as the clock passes its time.
    "sounds/staroff.wav",
    "sounds/star.wav",
    "sounds/accel0.wav",
    "sounds/rolling_tarmac.wav",
    "sounds/suspsoft0.wav",
    "sounds/suspsoft1.wav",
    "sounds/suspsoft2.wav",
    "sounds/common/nitroloop.wav",
    "sounds/common/nitrostart.wav",
    "sounds/common/nitroend.wav",
    // The contact sounds of the materials that the list above leaves out.
    "sounds/materials/woodbrake.wav",
    "sounds/materials/stone.wav",
};

// A transform at the given point, turned by yaw radians about the vertical axis.
btTransform placed(float x, float y, float z, float yaw)
{
    return btTransform(btQuaternion(btVector3(0, 1, 0), yaw), btVector3(x, y, z));
}

// Cars drive along z, so the z size is the length from tail to nose.
float chassisLength(const cActorVehicle& car)
{
    return car.mChassisSize.z;
}

} // namespace

// Both the callback and its application may be null; the detail level and pipeline name then keep
// their defaults. An empty pipeline name from the application also leaves the default in place.
cGameWorldRUX::cGameWorldRUX(cRuxGameCallback* callback)
    : Tesk::cGameWorld(false, false, true), mCallback(callback),
      mApp(callback != nullptr ? callback->getApplication() : nullptr)
{
    if (Tesk::PhysicsWorld* physics = getPhysicsWorld())
        physics->setGravity(btVector3(0.0f, -11.81f, 0.0f));
    if (const IMenuApplication* app = mApp)
    {
        mDetailLevel = app->getDetailLevel();
        if (!app->getPipelineName().empty())
            mPipelineName = app->getPipelineName();
    }
    cocos2d::CCDirector::sharedDirector()->getPauseEvent().addListener(
        fastdelegate::MakeDelegate(this, &cGameWorldRUX::pause), this);
}

// Takes things down by dependence: widgets leave the GUI tree first, the plane constraint goes
// before the level, and the rigid bodies go before their shapes, because a Bullet body holds a
// plain pointer to its shape. Resetting a shape first would leave its body pointing at freed
// memory.
cGameWorldRUX::~cGameWorldRUX()
{
    if (mHudRoot && mHudRoot->getParent())
        mHudRoot->removeFromParent();
    if (mViewport && mViewport->getParent())
        mViewport->removeFromParent();
    removePlaneConstraint();
    mLevel.reset();
    mSidePlaneBody.reset();
    mStartWallBody.reset();
    mEndWallBody.reset();
    mBackWallBody.reset();
    mSidePlaneShape.reset();
    mWallShape.reset();
    mBackWallShape.reset();
    if (cAchievementManager* achievements = service<cAchievementManager>())
        achievements->resetRaceProgress();
    mGlobalMaterial.reset();
    mPreloadedRender.clear();
    mPreloadedGui.clear();
    if (Tesk::cFileManager* files = service<Tesk::cFileManager>())
        files->releaseHeldFiles();
    mCar = nullptr;
    // The base destructor removes the actors; the camera node goes before its render world.
    mCamera.reset();
}

// Null when there is no level or the level has no heightmap component, so callers must test the
// result.
cLevelComponent_Heightmap* cGameWorldRUX::getHeightmap() const
{
    return mLevel ? static_cast<cLevelComponent_Heightmap*>(mLevel->findComponent(cLevelComponent_Heightmap::sClass))
                  : nullptr;
}

// Returns a reference, so the caller can both read the remaining time and start a new one.
// Materials outside 0 to 5 share slot 0 instead of indexing past the array.
float& cGameWorldRUX::impactCooldown(int material)
{
    return mSoundCooldowns[material >= 0 && material < 6 ? material : 0];
}

// Counts running cooldowns down. A value may end slightly below zero and then stays there, so
// "ready" has to be tested as not greater than zero.
void cGameWorldRUX::updateSoundCooldowns(float dt)
{
    for (float& cooldown : mSoundCooldowns)
        if (cooldown > 0.0f)
            cooldown -= dt;
}

// Loads what the race can show or play and keeps a reference to each item in the preload members;
// the render and GUI items are released in the destructor. Images, fonts and sounds that fail to
// load are skipped without stopping the start.
void cGameWorldRUX::preload()
{
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
    {
        for (const char* name : kPreloadImages)
            if (Tesk::cImage* image = gui->loadImage(name, true))
                mPreloadedGui.emplace_back(image);
        for (const char* name : kPreloadFonts)
            if (Tesk::cFont* font = gui->loadFont(name))
                mPreloadedGui.emplace_back(font);
    }

    // Loads the model at once and keeps its resource object. The empty-name test matters because
    // the names come from node templates, and a template may not name a model.
    auto keepModel = [this](const std::string& name) {
        if (name.empty())
            return;
        auto model = std::make_unique<Tesk::cRenderResourceModel>(name.c_str(), 0);
        model->loadNow();
        mPreloadedRender.push_back(std::move(model));
    };
    const char* theme = getTheme();
    // Themes other than winter and sahara, unknown ones included, use the green package.
    const char* themePackage = std::string(theme) == "winter"   ? "winter"
                               : std::string(theme) == "sahara" ? "sahara"
                                                                : "green";
    for (const char* packageName : {"main", themePackage})
    {
        const cNodeTemplatePackage* package = findNodeTemplatePackage(packageName);
        if (package == nullptr)
            continue;
        for (const auto& entry : package->getTemplates())
        {
            if (const auto* actor = dynamic_cast<const cNodeTemplate_Actor*>(entry.get()))
                keepModel(actor->getProperty("RenderModelFilename"));
            else if (const auto* mesh = dynamic_cast<const cNodeTemplate_Mesh*>(entry.get()))
                keepModel(mesh->getModelFilename());
        }
    }
    for (const char* name : kPreloadModels)
        keepModel(name);
    for (const char* name : kPreloadEffects)
    {
        auto effect = std::make_unique<Tesk::cRenderResourcePyro>(name, 0);
        effect->loadFromFile();
        mPreloadedRender.push_back(std::move(effect));
    }
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        for (const char* name : kPreloadSounds)
            if (Tesk::cSmartPtr<Tesk::cSoundBuffer> buffer = audio->getSoundBuffer(name))
                mPreloadedSounds.push_back(buffer);
}

// Keeps the first reason and ignores later ones, since a first failure often causes the next: a
// level that fails to load would also be reported as having no ground. start() clears the reason,
// so each start is judged anew.
void cGameWorldRUX::refuse(const std::string& why)
{
    if (!mRefusal.empty())
        return;
    mRefusal = why;
    Tesk::logMessage(Tesk::kLogError, "Race refused: %s", why.c_str());
}

// Takes the level file from the track's record, or the default level when there is no record, and
// lets chooseLevelFile() settle the name. Without a cLevel object it neither loads nor refuses, so
// start() creates that object first.
void cGameWorldRUX::loadLevel()
{
    const sRaceTrack track = raceTrack();
    const char* file = cLevel::chooseLevelFile(track.record ? track.record->levelFile.c_str() : track.defaultLevel);
    if (mLevel && !mLevel->load(file))
        refuse(std::string("level ") + file + ": " + mLevel->getLoadError());
}

const char* cGameWorldRUX::getTheme() const
{
    const sTrackRecord* record = raceTrack().record;
    return record ? record->theme.c_str() : "green";
}

// Prepares a whole run. The order of the steps matters: the track bounds give the track length
// that the finish needs, and the start position must be known before the car is placed. Check
// isRefused() afterwards, because the method returns early when the level or the car cannot be
// used.
void cGameWorldRUX::start()
{
    mRefusal.clear();
    // 1. Run state.
    mGasInput = -1;
    // -1 means that nothing holds the pedal; update() treats any other value as held.
    mBrakeInput = -1;
    mLevel.reset();
    mRunCoins = 0;
    mStoryInt = 0;
    mChestCounter = 0;
    mShakeAmplitude = 0.0f;
    mShakeDecay = 0.0f;
    Tesk::PhysicsWorld* physics = getPhysicsWorld();
    if (physics == nullptr)
        Tesk::logMessage(Tesk::kLogError, "shared_ptr: NULL pointer exception");
    else
    {
        physics->setContinuousCollision(false);
        physics->setSolverIterations(4);
    }

    // 2. Everything the race can show, so that nothing is read during a run.
    preload();

    // 3. HUD root.
    Tesk::cWidget* guiRoot = nullptr;
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        guiRoot = gui->getRootWidget();
    mHudRoot = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentredX, Tesk::sGuiVec2(960.0f, 640.0f), true);
    if (guiRoot)
        guiRoot->addChild(mHudRoot.get(), 5);

    // 4. Camera and its view.
    Tesk::cRenderResourcePipeline pipeline(mPipelineName.c_str(), 0);
    pipeline.loadFromFile();
    mCamera = std::make_unique<Tesk::cRenderNodeCamera>(getRenderWorld(), pipeline.getHandle(),
                                                        Tesk::cRenderNodeCamera::kRelativeViewport |
                                                            Tesk::cRenderNodeCamera::kResizePipeline);
    mCamera->setProjection(50.0f, 1.5f, 1.0f, 1000.0f, 0.0f, 0.0f);
    mCamera->setViewport(0.0f, 0.0f, 1.0f, 1.0f);
    mViewport = new Tesk::cViewport3D(mCamera.get());
    mViewport->setActive(true);
    mViewport->setEventHandler(fastdelegate::MakeDelegate(this, &cGameWorldRUX::onGuiEvent), this);
    if (guiRoot)
        guiRoot->addChild(mViewport.get(), 0);

    // 5, 6.
    buildHud();
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
        mControlMethod = config->getIntOr("ControlMethod", 1);
    else
        mControlMethod = 1;

    // 7. Level. A race without a whole level or without ground is not run: the car would fall for
    // ever.
    mLevel = std::make_unique<cLevel>(this);
    loadLevel();
    if (const cLevelComponent_Heightmap* heightmap = getHeightmap();
        heightmap == nullptr || heightmap->getHeightfield() == nullptr || heightmap->getHeightfield()->getCount() < 2)
        refuse("the level has no ground");
    // The camera, view and HUD already exist here, but no car has been made by this start. The
    // per-frame steps that need a car test mCar and do nothing.
    if (isRefused())
        return;
    // Must come before placeStartAndFinish() and the progress bar, which both work from the
    // mTrackLength set here.
    buildTrackBounds();
    mLevel->applyEnvironment();
    if (mDetailLevel < 2)
        mLevel->destroySunLight();

    // 8. Node stream, nearest first.
    mNodeStream.clear();
    for (const auto& node : mLevel->getNodes())
        mNodeStream.emplace_back(node.get(), node->getPosition().z);
    // Streaming walks this list with two indices and stops at the first node too far away, so it
    // must be sorted by z. The stable sort keeps nodes with the same z in the level's own order.
    std::stable_sort(mNodeStream.begin(), mNodeStream.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    loadNodeStreamFromStart();
    // Has to follow loadNodeStreamFromStart(), because it begins at the node after mLastLoadedNode
    // and must not create and destroy those already standing.
    preloadStreamedNodes();

    // 9. Ground.
    if (cLevelComponent_Heightmap* ground = getHeightmap())
        ground->setBuildMode(cLevelComponent_Heightmap::kBuildRace);
    for (const auto& component : mLevel->getComponents())
        component->build();
    showFirstGroundSegments();

    // 10. The clock of the shaders that animate.
    mGlobalMaterial = std::make_unique<Tesk::cRenderResourceMaterial>("renderWorldGlobal.material", 0);
    mGlobalMaterial->loadFromFile();
    mGlobalTime = 0.0f;

    // 11, 12. Start, finish, gates and road blocks.
    placeStartAndFinish();

    // 13. The car.
    createCar();
    // createCar() has already recorded the reason. Returning here skips the ghost, the pedals and
    // the counters of a race that will not run.
    if (mCar == nullptr)
        return;

    // 14.
    Tesk::PhysicsWorld::installContactCallback(&cGameWorldRUX::onPhysicsContactAdded);
    mGhost = nullptr;
    loadGhost();

    // 15 - 17.
    buildPedals();
    mExplosion = new cActorExplosion();
    addActor(mExplosion);
    mMineExplosion = new cActorExplosion();
    addActor(mMineExplosion);
    buildPauseAndInfoButtons();

    // 18.
    buildProgress();
    buildCounters();
    // Not flagged OneShot, unlike the event in setTimeScaleFor(): the counters are refreshed once
    // a second. The direct call below fills them in for the time before the first event.
    getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGameWorldRUX::updateCountersEvent), this, 0, 1.0f);
    updateCounters();

    // 19, 20.
    if (cMusicPlaylist::mInstance)
        cMusicPlaylist::mInstance->playNext();
    mBackWallShape = std::make_unique<Tesk::BulletShapeBox>();
    const float backWall[3] = {3.0f, 30.0f, 0.4f};
    mBackWallShape->create(btTransform::getIdentity(), backWall, 0.0f);
    // Created at the origin, behind the start wall at z = 18, so it does not touch the car at the
    // start. updateBackWall() moves it once the car has gone far enough.
    mBackWallBody = std::make_unique<Tesk::BulletRigidBody>(physics);
    if (physics)
        mBackWallBody->create(mBackWallShape.get(), btTransform::getIdentity(), Tesk::eCollisionGroup::Static,
                              Tesk::eCollisionGroup::All);

    // 21. The first story track explains its controls.
    const cUserData* user = service<cUserData>();
    if (user && user->getCurrentTrack() == 0 && mRaceKind == 2)
    {
        const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
        if (gui && !gui->getControllers().empty())
            showControllerHelp();
        else
            showControlsHelp();
    }
}

// The event queue passes a float to its handlers; this only adapts updateCounters() to that
// signature.
void cGameWorldRUX::updateCountersEvent(float)
{
    updateCounters();
}

// Sets default positions first, 25 units in from each end, so a track of 1000 finishes at 975.
// Gates found in the level then replace them, and a gate model is added only for an end where the
// level places none.
void cGameWorldRUX::placeStartAndFinish()
{
    mStartPosition = Tesk::float3{0.0f, getGroundHeight(25.0f), 25.0f};
    const float finish = mTrackLength - kFinishStretch;
    mFinishPosition = Tesk::float3{0.0f, getGroundHeight(finish), finish};
    // The gates the level places, created or not yet (an end gate lies far beyond the nodes made at
    // start); the last of each kind counts.
    bool startGate = false;
    bool endGate = false;
    if (mLevel)
        for (const auto& node : mLevel->getNodes())
        {
            const auto* actor = dynamic_cast<const cNodeTemplate_Actor*>(node->getTemplate());
            if (actor == nullptr)
                continue;
            if (actor->getClassName() == "cActorStartGate")
            {
                mStartPosition = node->getPosition();
                startGate = true;
            }
            else if (actor->getClassName() == "cActorEndGate")
            {
                mFinishPosition = node->getPosition();
                endGate = true;
            }
        }
    auto addMesh = [this](const char* model, const Tesk::float3& at, float yaw) {
        auto* mesh = new Tesk::cActorMesh();
        mesh->setRenderModelFilename(model);
        mesh->setPosition(at);
        const btQuaternion q(btVector3(0, 1, 0), yaw);
        mesh->setOrientation(Tesk::float4{float(q.x()), float(q.y()), float(q.z()), float(q.w())});
        addActor(mesh);
    };
    if (!startGate)
        addMesh("models/test/gate.h3d", mStartPosition + Tesk::float3{0.0f, 0.0f, 2.0f}, kTurned);
    if (!endGate)
        addMesh("models/test/gate.h3d", mFinishPosition, 0.0f);
    addMesh("models/objects/road_closed.h3d", Tesk::float3{0.0f, getGroundHeight(13.0f), 18.0f}, 0.0f);
    // The same z as the end wall in buildTrackBounds(), so the visible road block and the body
    // that stops the car coincide. Change both together.
    const float blockZ = mTrackLength - 8.25f;
    addMesh("models/objects/road_closed.h3d", Tesk::float3{0.0f, getGroundHeight(blockZ), blockZ}, kTurned);
}

// Builds the player's current car and sets mCar only after the world has taken it and its model
// exists. Each failure goes to refuse() and returns with mCar not set by this call, which start()
// checks.
void cGameWorldRUX::createCar()
{
    cUserData* user = service<cUserData>();
    const cGameData* data = service<cGameData>();
    const int32_t current = user ? user->getCurrentCar() : 0;
    const int32_t vehicleId = user ? user->getCarVehicle(current) : 0;
    const sVehicleInfo* info = data ? data->getVehicle(vehicleId) : nullptr;
    if (info == nullptr)
    {
        refuse("vehicle " + std::to_string(vehicleId) + " is not in the catalog \"vehicles/vehicles.xml\"");
        return;
    }
    setupMaterialSounds();
    // The smart pointer keeps the car alive through the checks below, even if the world does not
    // take it or removes it again.
    Tesk::cSmartPtr<cActorVoxelVehicle> car(new cActorVoxelVehicle());
    // A first position for building only: placeCarAtStart() moves the car again using its real
    // chassis length.
    car->setPosition(Tesk::float3{mStartPosition.x, mStartPosition.y + info->height, mStartPosition.z - 1.5f});
    if (user)
        car->setVoxelBody(user->getCarBody(current));
    car->setVehicleInfo(info);
    car->mDetailLevel = mDetailLevel;
    car->mLowDetailSmoke = mDetailLevel < 1 ? 1 : 0;
    car->setDriverFigures(&mDriverFigures);
    addActor(car.get());
    // Adding an actor reports no result, so success is read from the car itself: it must belong to
    // this world and have a physics model.
    if (car->getWorld() != this || car->getCarModel() == nullptr)
    {
        refuse("the car " + info->name + " could not be built from \"" + car->getPhysicsFilename() + "\"" +
               (car->getBuildError().empty() ? "" : ": " + car->getBuildError()));
        if (car->getWorld() == this)
            removeActor(car.get());
        return;
    }
    mCar = car.get();
    mCar->attachDriver(nullptr, true);
    mCar->getCarModel()->setEngineRunning(false);
    mCar->setWheelsLocked(true);
    placeCarAtStart();
    mCar->applyTuning(*info);
    Tesk::logMessage(Tesk::kLogInfo, "Race: car %d (vehicle %d) at the start", current, vehicleId);
    // The air-time tracker follows mCar from the car it reads each frame.
}

// Derives the track length from the heightfield as spacing times number of heights, for example
// 0.5 * 2000 = 1000, and sets the world's bounds from it. It then builds the static bodies that
// keep the car on the road; without physics only the length and bounds are set.
void cGameWorldRUX::buildTrackBounds()
{
    const cLevelComponent_Heightmap* ground = getHeightmap();
    const cHeightfield* field = ground ? ground->getHeightfield() : nullptr;
    float low = 0.0f;
    float high = 0.0f;
    if (field)
    {
        mTrackLength = field->getSpacing() * float(field->getCount());
        field->getRange(low, high);
    }
    setBounds(Tesk::float3{-1.5f, low, 0.0f}, Tesk::float3{1.5f, high, mTrackLength});

    Tesk::PhysicsWorld* physics = getPhysicsWorld();
    if (physics == nullptr)
        return;
    // The far side of the road: the plane x = 2.25 facing -x.
    mSidePlaneShape = std::make_unique<Tesk::BulletShapePlane>();
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    mSidePlaneShape->create(btTransform::getIdentity(), plane, 0.0f);
    mSidePlaneBody = std::make_unique<Tesk::BulletRigidBody>(physics);
    mSidePlaneBody->create(mSidePlaneShape.get(), placed(2.25f, 0.0f, 0.0f, 0.0f), Tesk::eCollisionGroup::Static,
                           Tesk::eCollisionGroup::All);

    // One shape serves both the start and the end wall, so it must outlive both bodies.
    mWallShape = std::make_unique<Tesk::BulletShapeBox>();
    const float wall[3] = {3.0f, 40.0f, 0.4f};
    mWallShape->create(btTransform::getIdentity(), wall, 0.0f);
    mStartWallBody = std::make_unique<Tesk::BulletRigidBody>(physics);
    mStartWallBody->create(mWallShape.get(), placed(0.0f, getGroundHeight(10.0f) + 20.0f, 18.0f, 0.0f),
                           Tesk::eCollisionGroup::Static, Tesk::eCollisionGroup::All);
    const float endZ = mTrackLength - 8.25f;
    mEndWallBody = std::make_unique<Tesk::BulletRigidBody>(physics);
    mEndWallBody->create(mWallShape.get(), placed(0.0f, getGroundHeight(endZ) + 1.25f, endZ, 0.0f),
                         Tesk::eCollisionGroup::Static, Tesk::eCollisionGroup::All);
}

// Creates and at once destroys each node not yet loaded, while the file manager holds on to what
// is read. When streamAround() creates the node during the run, its files need not be read again.
void cGameWorldRUX::preloadStreamedNodes()
{
    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    if (files != nullptr)
        files->holdReadFiles(true);
    // The nodes take their chest slots again when they stream in.
    const int32_t chests = mChestCounter;
    for (size_t i = size_t(mLastLoadedNode + 1); i < mNodeStream.size(); ++i)
    {
        mNodeStream[i].first->create();
        mNodeStream[i].first->destroyInstance();
    }
    // Creating nodes advances the chest counter. Without putting it back, the chests would get
    // other slots when they stream in for real.
    mChestCounter = chests;
    if (files != nullptr)
        files->holdReadFiles(false);
}

// Removes the nodes now loaded and starts the window again at the first one. The node that passes
// the limit is still created: with nodes at 50, 180, 210 and 300 the first three are made and
// mLastLoadedNode becomes 2.
void cGameWorldRUX::loadNodeStreamFromStart()
{
    for (int32_t i = std::max(mFirstLoadedNode, 0); i <= mLastLoadedNode && i < int32_t(mNodeStream.size()); ++i)
        mNodeStream[size_t(i)].first->destroyInstance();
    mLastLoadedNode = -1;
    mFirstLoadedNode = 0;
    for (size_t i = 0; i < mNodeStream.size(); ++i)
    {
        mNodeStream[i].first->create();
        mLastLoadedNode = int32_t(i);
        if (mNodeStream[i].second > kInitialStream)
            break;
    }
}

void cGameWorldRUX::showFirstGroundSegments()
{
    cLevelComponent_Heightmap* ground = getHeightmap();
    if (ground == nullptr)
        return;
    const uint32_t count = uint32_t(ground->getSegmentCount());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i < uint32_t(kInitialSegments))
            ground->showVoxelGround(i);
        else
            ground->hideVoxelGround(i);
    }
    // Despite its name this is the last segment shown, and streamAround() looks at the one after
    // it. On a track with fewer than four segments it points past the end, which segmentStart()
    // answers with kNoSegment.
    mNextGroundSegment = kInitialSegments - 1;
    mFirstGroundSegment = 0;
}

// Puts the car at the start with the brake on and the wheels locked. The driver is taken off
// before the move and attached again at the end, and the plane constraint is made anew after the
// car has its new place.
void cGameWorldRUX::placeCarAtStart()
{
    if (mCar == nullptr)
        return;
    mCar->detachDriver();
    const sVehicleInfo* info = nullptr;
    if (const cGameData* data = service<cGameData>())
        info = data->getVehicle(mCar->mVehicleId);
    const float spawn = info ? info->height : 1.1f;
    // Half the length is subtracted so that the nose, not the centre, stands on the start
    // position. With the start at z = 25 and a chassis 4 long, the centre goes to 23,
    // getCarFront() gives 25 and the distance begins at 0.
    mCar->placeAt(
        Tesk::float3{mStartPosition.x, mStartPosition.y + spawn, mStartPosition.z - 0.5f * chassisLength(*mCar)},
        btQuaternion::getIdentity());
    mCar->setBrake(1.0f);
    mCar->setThrottle(0.0f);
    mCar->setWheelsLocked(true);
    mCar->wakeUp();
    mCar->reset();
    removePlaneConstraint();
    attachPlaneConstraint();
    mCar->attachDriver(nullptr, true);
}

// Follows the farthest distance, not the car, so the wall does not retreat when the car rolls back
// during a run.
void cGameWorldRUX::updateBackWall()
{
    if (mBackWallBody == nullptr || mBackWallBody->getBody() == nullptr || mFarthestDistance <= kBackWallGap)
        return;
    const float z = mFarthestDistance - kBackWallGap;
    mBackWallBody->setTransform(placed(0.0f, getGroundHeight(z) + 15.0f, z, 0.0f));
}

// One frame of the race. Pending rewards are shown even while paused; everything else waits.
// Pedals, ghost and back wall act only in the racing phase, while camera, streaming and progress
// also run before and after it.
void cGameWorldRUX::update(float dt)
{
    if (mApp != nullptr)
        mApp->showPendingReward();
    if (mPaused)
        return;
    // A pedal held when the race becomes ready starts the run as a press would: the press itself may
    // have gone to the loading screen, which covers the race until it has faded out.
    if (mRacePhase == kPhaseReady)
        takeHeldPedal();
    dispatchContacts();
    checkWheelHazards();
    Tesk::cGameWorld::update(dt);

    // Refills the durability until the run begins, so knocks while the car settles at the start
    // cost nothing.
    if (mCar && (mRacePhase == 0 || mRacePhase == kPhaseReady))
        mCar->mDurability = mCar->mMaxDurability;
    if (mCar && mRacePhase == kPhaseRacing)
    {
        // Gas wins when both pedals are held: throttle 1, brake 0. With the brake alone it is
        // throttle 0, brake 1, and the two tests below clear whatever is not held, so with neither
        // both are 0.
        if (mGasInput != -1)
        {
            mCar->setThrottle(1.0f);
            mCar->setBrake(0.0f);
        }
        else if (mBrakeInput != -1)
        {
            mCar->setThrottle(0.0f);
            mCar->setBrake(1.0f);
        }
        if (mGasInput == -1)
            mCar->setThrottle(0.0f);
        if (mBrakeInput == -1)
            mCar->setBrake(0.0f);
        updateAirLean(dt);
        updateGhost(dt);
        mFarthestDistance = std::max({mFarthestDistance, getCarDistance(), 0.0f});
        updateBackWall();
    }

    updateCameraAndStreaming(dt);
    updateSoundCooldowns(dt);
    updateGhostOpacity();
    // checkRaceEnd() can end the run, which is why the phase is tested again below instead of
    // sharing one block.
    if (mRacePhase == kPhaseRacing)
        checkRaceEnd();
    // A wreck thrown up by its crash flies, but it earns no air time.
    if (mRacePhase == kPhaseRacing)
        updateAirTime(dt);
    updatePedalSprites(dt);
    updateProgress();

    mGlobalTime += dt;
    if (mGlobalMaterial)
        mGlobalMaterial->setUniform("globalTime", false, mGlobalTime, 0.0f, 0.0f, 0.0f);
    // The scale is applied once a frame from the request, so a request made outside update() takes
    // effect at the end of the next unpaused frame.
    setTimeScale(mTimeScaleRequest);
    if (mCar)
        mCar->mTouched = false;
}

// Works out the eye from the chassis position, the speed and the shake, streams the track around
// the chassis, then places the camera, the listener and the driver's gaze. Without a car it does
// nothing, so streaming stands still too.
void cGameWorldRUX::updateCameraAndStreaming(float dt)
{
    if (mCar == nullptr || mCar->getCarModel() == nullptr)
        return;
    // 1. Shake.
    Tesk::float3 offset{0.0f, 0.0f, 0.0f};
    if (mShakeAmplitude > 0.0f)
    {
        // A random direction scaled to the current amplitude; the length test avoids dividing by
        // zero. The amplitude falls linearly, so 1 with a decay of 2 lasts half a second, and the
        // shake stops once it is no longer positive.
        Tesk::float3 r{randomUnit() * 2.0f - 1.0f, randomUnit() * 2.0f - 1.0f, randomUnit() * 2.0f - 1.0f};
        const float l = Tesk::length(r);
        if (l > 0.0f)
            offset = r * (mShakeAmplitude / l);
        mShakeAmplitude -= mShakeDecay * dt;
    }

    // 2. Side distance and yaw follow the speed; the finish is shown from the front.
    const Tesk::float3 chassis = mCar->getChassisPosition();
    const float front = getCarFront();
    const float speed = std::fabs(float(mCar->getCarModel()->getChassis()->getLinearVelocity().z()));
    if (front > mTrackLength - kFinishStretch)
    {
        mCameraSideTarget = -6.0f;
        mCameraYawTarget = -11.0f;
    }
    else
    {
        // The faster the car, the further back the camera and the more it looks ahead: speed 10
        // gives a side distance of -17 and a yaw of 15. The yaw reaches its limit of 20 at speed
        // 12.
        mCameraSideTarget = -9.0f - 0.8f * speed;
        mCameraYawTarget = std::min(2.5f * speed - 10.0f, 20.0f);
    }
    // Closes a share dt of the gap each frame, which eases the camera towards its target. Gaps up
    // to 0.1 are left alone, so it comes to rest instead of creeping.
    if (std::fabs(mCameraSideTarget - mCameraSide) > 0.1f)
        mCameraSide += (mCameraSideTarget - mCameraSide) * dt;
    if (std::fabs(mCameraYawTarget - mCameraYaw) > 0.1f)
        mCameraYaw += (mCameraYawTarget - mCameraYaw) * dt;

    // 3.
    const Tesk::float3 eye = offset + Tesk::float3{mCameraSide, chassis.y + 3.0f, chassis.z + 1.5f};

    // 4. Streaming around the chassis.
    if (cLevelComponent_Heightmap* ground = getHeightmap())
    {
        ground->updateFrame(eye.x);
        streamAround(chassis.z);
    }

    // 5.
    if (mCamera)
        mCamera->setTransform(eye.x, eye.y - 0.8f, eye.z, 0.0f, (-90.0f - mCameraYaw) * float(M_PI) / 180.0f, 0.0f,
                              1.0f, 1.0f, 1.0f);
    mListenerPosition = eye;
    mCar->setDriverLookTarget(eye);
}

// Moves the loaded window forward with the car at z = zc. A call makes at most one segment and one
// node and removes at most one of each, which spreads the cost over frames. At zc = 500, a node
// before 600 is created, a node before 425 destroyed and a segment starting before 400 hidden. The
// window does not move back, so what was removed is not restored here.
void cGameWorldRUX::streamAround(float zc)
{
    cLevelComponent_Heightmap* ground = getHeightmap();
    if (ground)
    {
        const int32_t count = int32_t(ground->getSegmentCount());
        auto segmentStart = [&](int32_t i) {
            return i >= 0 && i < count ? ground->getSegment(size_t(i)).start : kNoSegment;
        };
        if (segmentStart(mNextGroundSegment + 1) < zc + kStreamAhead)
        {
            ++mNextGroundSegment;
            ground->showVoxelGround(uint32_t(mNextGroundSegment));
        }
        if (segmentStart(mFirstGroundSegment) < zc - kGroundBehind)
        {
            ground->hideVoxelGround(uint32_t(mFirstGroundSegment));
            ++mFirstGroundSegment;
        }
    }
    const int32_t nodes = int32_t(mNodeStream.size());
    if (mLastLoadedNode + 1 < nodes && mNodeStream[size_t(mLastLoadedNode + 1)].second < zc + kStreamAhead)
    {
        ++mLastLoadedNode;
        mNodeStream[size_t(mLastLoadedNode)].first->create();
    }
    // The first test keeps the window from passing its own end: once the last created node is
    // gone, mFirstLoadedNode is one past mLastLoadedNode and waits until another is created.
    if (mFirstLoadedNode <= mLastLoadedNode && mNodeStream[size_t(mFirstLoadedNode)].second < zc - kNodesBehind)
    {
        mNodeStream[size_t(mFirstLoadedNode)].first->destroyInstance();
        ++mFirstLoadedNode;
    }
}

float cGameWorldRUX::getCarFront() const
{
    if (mCar == nullptr)
        return 0.0f;
    return mCar->getChassisPosition().z + 0.5f * chassisLength(*mCar);
}

// Measured from the start position to the nose, so it is negative while the nose is behind the
// start; update() limits the farthest distance to 0 or more.
float cGameWorldRUX::getCarDistance() const
{
    return mCar ? getCarFront() - mStartPosition.z : 0.0f;
}

float cGameWorldRUX::getGroundHeight(float z) const
{
    const cLevelComponent_Heightmap* ground = getHeightmap();
    const cHeightfield* field = ground ? ground->getHeightfield() : nullptr;
    return field ? field->getHeight(z) : 0.0f;
}

int32_t cGameWorldRUX::countAffordableUpgrades() const
{
    // The shop's own prices, so the badge and the tutorial never promise what the shop will not sell.
    return cCarUpgradeWindow::countAffordableUpgrades();
}

// False without user data; otherwise the answer of setTrackBestDistance() for the current track.
bool cGameWorldRUX::storeBestDistance(float distance)
{
    cUserData* user = service<cUserData>();
    return user && user->setTrackBestDistance(user->getCurrentTrack(), distance);
}

float cGameWorldRUX::getBestDistance() const
{
    const cUserData* user = service<cUserData>();
    return user ? user->getTrackBestDistance(user->getCurrentTrack()) : 0.0f;
}

void cGameWorldRUX::resetTimeScale(float)
{
    mTimeScaleRequest = 1.0f;
}

void cGameWorldRUX::setTimeScaleFor(float duration, float scale)
{
    const auto reset = fastdelegate::MakeDelegate(this, &cGameWorldRUX::resetTimeScale);
    getEventQueue().removeEvent(reset);
    getEventQueue().addEvent(reset, this, Tesk::eEventFlags::OneShot, duration);
    mTimeScaleRequest = scale;
}

// Throws the car upwards if any part of its length lies in zMin to zMax. A car at z = 50 with
// length 4 covers 48 to 52, so a zone starting at exactly 52 still counts.
void cGameWorldRUX::applyLiftImpulse(float force, float zMin, float zMax)
{
    if (mCar == nullptr || mCar->getCarModel() == nullptr)
        return;
    Tesk::BulletRigidBody* chassis = mCar->getCarModel()->getChassis();
    if (chassis == nullptr)
        return;
    const float z = float(chassis->getCenterOfMassTransform().getOrigin().z());
    const float half = 0.5f * chassisLength(*mCar);
    if (z + half < zMin || z - half > zMax)
        return;
    // Bullet does not wake a sleeping body for an impulse, hence activate(). Multiplying by the
    // mass makes force the gain in upward speed whatever the car weighs: mass 800 and force 3 give
    // an impulse of 2400 and 3 units per second.
    chassis->activate();
    chassis->applyImpulse(btVector3(0.0f, chassis->getMass() * force, 0.0f), btVector3(0.0f, 0.0f, 0.0f));
}

void cGameWorldRUX::applyLiftImpulse(float, float, float, float force, float zMin, float zMax)
{
    applyLiftImpulse(force, zMin, zMax);
}

// Removes an overlay layer left from an earlier call before making a new one. Order 10 places it
// above the progress bar, which is added at 3.
void cGameWorldRUX::buildHud()
{
    if (!mHudRoot)
        return;
    if (mOverlayLayer)
        mOverlayLayer->removeFromParent();
    mOverlayLayer = new Tesk::cWidget();
    mHudRoot->addChild(mOverlayLayer, 10);
}

// Rebuilds the progress bar from scratch, dropping the old container with its markers. The orders
// 0, 1 and 2 put the bar at the bottom and the car over the trophy where they meet.
void cGameWorldRUX::buildProgress()
{
    if (!mHudRoot)
        return;
    if (mProgressContainer)
        mProgressContainer->removeFromParent();
    mProgressContainer = new Tesk::cWidget();
    mHudRoot->addChild(mProgressContainer, 3);
    const float left = hudLeft();
    const float top = hudTop();
    // Left-anchored: the bar spans the HUD width, a marker 16 units left of its point is centred on it.
    const Tesk::sGuiVec2 leftMiddle(0.0f, 0.5f);
    auto* bar = new cSprite9Patch("images/minimap_bg.png", Tesk::sGuiVec2(hudRight() - left, 32.0f));
    bar->setAnchorPoint(leftMiddle);
    bar->setPosition(left, top - 16.0f);
    mProgressContainer->addChild(bar, 0);
    auto* car = new Tesk::cSprite("images/minimap_yourcar.png");
    car->setAnchorPoint(leftMiddle);
    car->setPosition(left, top - 16.0f);
    mProgressContainer->addChild(car, 2);
    mCarMarker = car;
    auto* trophy = new Tesk::cSprite("images/minimap_trophy.png");
    trophy->setAnchorPoint(leftMiddle);
    trophy->setPosition(left, top - 16.0f);
    mProgressContainer->addChild(trophy, 1);
    mTrophyMarker = trophy;
    placeChestMarkers();
}

// Maps the nose's z onto the bar in proportion to the track length. With a bar from 0 to 960 and a
// track of 1000, a nose at 250 gives 240, less 16 to centre the marker: 224. The length test also
// guards the division.
void cGameWorldRUX::updateProgress()
{
    if (mCarMarker == nullptr || mTrackLength <= 0.0f)
        return;
    const float left = hudLeft();
    mCarMarker->setPosition(left + (hudRight() - left) * getCarFront() / mTrackLength - 16.0f, hudTop() - 16.0f);
}
