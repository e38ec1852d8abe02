/*
 * Passes control along a chain of states: the splash creates the game data and goes to the intro,
 * the intro goes straight on to the menu, and the menu shows a 3D sample scene. The next state is
 * asked for by name from the engine's state manager. Data objects are shared through singletons,
 * while the menu owns its world, scene and viewport and takes them down in the reverse order of
 * their creation.
 */
#include "game/states/cGameStates.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cViewport3D.h"
#include "engine/render/cRenderSampleScene.h"
#include "engine/root/cGameEngine.h"
#include "engine/root/cGameWorld.h"
#include "game/app/cApplication.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cCloudStore.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/online/cOnlineServices.h"

namespace
{
// Without a settings object the answer is empty text, so the cloud folder falls back to the one in
// user storage and the cloud counts as available.
std::string setting(const char* key)
{
    Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    return settings ? settings->getString(key) : std::string();
}

// The cloud of this platform: a folder (the setting "cloud_folder", else "cloud" in user storage),
// unavailable when the setting "cloud_available" is 0.
std::unique_ptr<Tesk::cCloudDatabase> makeCloudDatabase()
{
    std::string folder = setting("cloud_folder");
    if (folder.empty())
    {
        Tesk::cFileManager* files = cSingleton<Tesk::cFileManager>::mSingleton;
        const std::string user = files ? files->getUserStorage().getFolder() : Tesk::cUserStorage::defaultFolder();
        folder = user + "/cloud";
    }
    return std::make_unique<Tesk::cCloudDatabase>(folder, setting("cloud_available") != "0");
}

void changeState(const char* name)
{
    // Without an engine the request does nothing and the calling state is not told.
    if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
        engine->getStateManager().changeState(name, "", 0, 0.0f);
}
} // namespace

void cGameStateBase::enter(const char* previous, const char* parameter)
{
    // A null name is logged as empty text, because %s must not be given a null pointer.
    Tesk::logMessage(Tesk::kLogInfo, "State %s: enter from %s", mName.c_str(), previous ? previous : "");
}

void cGameStateBase::leave(const char* next)
{
    Tesk::logMessage(Tesk::kLogInfo, "State %s: leave to %s", mName.c_str(), next ? next : "");
}

void cGSSplash::enter(const char* previous, const char* parameter)
{
    cGameStateBase::enter(previous, parameter);
    mLeaving = false;
    // The progress object stands for the whole set: if it exists, nothing in createGameData is
    // made again.
    if (!cSingleton<cUserData>::mSingleton)
        createGameData();
}

// Makes its objects without testing for existing ones, so the caller has to do that first, as
// enter does. They are not stored here; other code finds them through their singletons.
void cGSSplash::createGameData()
{
    // Progress exists, loaded, before the cloud store can answer into it.
    cApplication* app = cSingleton<cApplication>::mSingleton;
    auto* data = new cGameData();
    auto* progress = new cUserData();
    if (app)
        progress->setSaveAllHandler(fastdelegate::MakeDelegate(app, &cApplication::saveAll));
    progress->load();
    new cCloudStore(setting("cloud_salt"), setting("cloud_salt2"), makeCloudDatabase());
    progress->loadFromCloud();

    data->loadVehicles("vehicles/vehicles.xml");
    data->loadTracks("levels/tracks.json");
    data->loadProTracks("levels/pro_tracks.json");
    data->loadRewards("levels/garage.json");
    data->loadSkins("models/driver/skins.json");

    // Game Center before the achievements, which listen for its player.
    auto* social = new cSocialGaming();
    if (app)
    {
        // This listener and the next belong together: a pause without the matching resume would
        // leave the updates stopped after the dashboard closes.
        social->getDashboardWillAppearEvent().addListener(fastdelegate::MakeDelegate(app, &cApplication::pauseUpdates),
                                                          app);
        social->getDashboardDidDisappearEvent().addListener(
            fastdelegate::MakeDelegate(app, &cApplication::resumeUpdates), app);
        social->getUserChangedEvent().addListener(fastdelegate::MakeDelegate(app, &cApplication::onSocialEvent), app);
    }
    auto* achievements = new cAchievementManager();
    achievements->createAchievements();
}

void cGSSplash::update(float dt)
{
    // The splash waits for the launch's settings before it goes on.
    cApplication* app = cSingleton<cApplication>::mSingleton;
    if (mLeaving || (app && !app->areSettingsApplied()))
        return;
    // Set before the change is asked for, so a further frame in this state does not ask again.
    mLeaving = true;
    changeState("intro");
}

// Asks for the menu on the first frame; the flag holds back later ones.
void cGSIntro::update(float dt)
{
    if (mLeaving)
        return;
    mLeaving = true;
    changeState("menu");
}

cGSMenu::cGSMenu() : cGameStateBase("menu") {}

cGSMenu::~cGSMenu()
{
    closeWorld();
}

void cGSMenu::enter(const char* previous, const char* parameter)
{
    cGameStateBase::enter(previous, parameter);
    cApplication* app = cSingleton<cApplication>::mSingleton;
    if (app)
        app->clearSafeModeMarker();
    Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton;
    // A world that is still there is kept, so a second entry without leave builds nothing twice.
    if (!engine || !app || mWorld)
        return;
    mWorld = std::make_unique<Tesk::cGameWorld>(false, false, true);
    // The scene is built inside the world's render world, so the world must exist first and
    // outlive it.
    mScene = std::make_unique<Tesk::cRenderSampleScene>(mWorld->getRenderWorld(), app->getPipelineName().c_str());
    Tesk::logMessage(Tesk::kLogInfo, "Menu: sample scene on %s%s", app->getPipelineName().c_str(),
                     mScene->isValid() ? "" : " (not loaded)");
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    if (gui && gui->getRootWidget())
    {
        // Made even when the scene did not load, which only the log line above reports.
        mViewport = new Tesk::cViewport3D(&mScene->getCamera());
        gui->getRootWidget()->addChild(mViewport.get(), 0);
    }
}

void cGSMenu::update(float dt)
{
    if (mWorld)
        mWorld->update(dt);
}

void cGSMenu::leave(const char* next)
{
    closeWorld();
    cGameStateBase::leave(next);
}

// May run more than once: after leave the pointers are empty and the call from the destructor
// changes nothing.
void cGSMenu::closeWorld()
{
    // The viewport points at the scene's camera: it leaves the tree (and draws no more) first.
    if (mViewport)
        mViewport->removeFromParent();
    mViewport.reset();
    // The scene's nodes before their world.
    mScene.reset();
    mWorld.reset();
}
