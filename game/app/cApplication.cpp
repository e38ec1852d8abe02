/*
 * Brings the game up at launch, drives it frame by frame and takes it down again. The launch
 * builds on itself: the engine comes first, then the safe-mode marker, the configuration, the GUI
 * and renderer, the game states and the online clients, with later steps finding earlier ones
 * through their singletons. Settings fix the detail level, and the detail level picks the render
 * pipeline. From then on a single flag decides whether a frame updates the engine, and going to
 * the background, returning and the social dashboard switch it. Progress, achievements and
 * configuration reach storage together through one central save.
 */
#include "game/app/cApplication.h"

#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/core/cTaskManager.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cWidget.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/physics/cPhysicsMeshManager.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cSoundSource.h"
#include "engine/platform/net/cCloudDatabase.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "engine/platform/net/cNews.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCEGLView.h"
#include "engine/render/GraphicsLevels.h"
#include "engine/render/cRenderRoot.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cCloudStore.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/cMessageBox.h"
#include "game/online/cAppRater.h"
#include "game/online/cOnlineServices.h"
#include "game/online/cSecrets.h"
#include "game/online/cShareSheet.h"
#include "game/states/cGameStates.h"
#include "game/worlds/cHints.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Gives null until the service has been created and after it is gone, which is why callers test
// the result before using it.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// The fallback is returned when there is no settings object at all, too. It must not be null,
// since a std::string is built from it.
std::string setting(const char* key, const char* fallback = "")
{
    Tesk::cSettings* settings = service<Tesk::cSettings>();
    return settings ? settings->getString(key, fallback) : std::string(fallback);
}

constexpr const char* kSafeModeKey = "safemode";
// The longest a run at a fixed frame time waits for the cloud's answers in a frame.
constexpr float kCloudWaitSeconds = 10.0f;
} // namespace

// Copies the setup and registers the singleton; the engine and the services wait for
// applicationDidFinishLaunching. The detail level starts as the device's and may be replaced by
// the stored one in applySettings.
cApplication::cApplication(const sAppSetup& setup)
    : mDetailLevel(setup.detailLevel), mParallelTasks(setup.parallelTasks), mSetup(setup)
{
    cSingleton<cApplication>::mSingleton = this;
}

// Order matters here: objects that call back into this one go while it is still whole, and the
// singleton pointer is cleared last. Services that were never created are null, and deleting null
// does nothing. The game states are unique_ptr members, so they are destroyed after this body and
// outlive the engine whose state manager was given their raw pointers.
cApplication::~cApplication()
{
    // The director is shared and not destroyed here, so delegates left in it would keep a raw
    // pointer to the audio engine. They are taken out before the engine is deleted.
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
    {
        cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
        director->getPauseEvent().removeListener(
            fastdelegate::MakeDelegate(audio, &Tesk::cAudioEngine::applicationWillResignActive));
        director->getResumeEvent().removeListener(
            fastdelegate::MakeDelegate(audio, &Tesk::cAudioEngine::applicationDidBecomeActive));
    }
    // Its save handler is bound to saveAll of this object, so it goes before the engine and the
    // data that saveAll works on.
    delete service<cContentManager>();
    delete mEngine;
    mEngine = nullptr;
    delete service<Tesk::cPhysicsMeshManager>();
    // The game singletons in reverse order of their creation by the splash. A cloud answer that
    // arrives while the store finishes its requests must not reach this half-destroyed application.
    if (cUserData* progress = service<cUserData>())
        progress->setSaveAllHandler({});
    delete service<cHints>();
    delete service<cShareSheet>();
    delete service<cAchievementManager>();
    delete service<cSocialGaming>();
    delete service<cCloudStore>();
    delete service<cUserData>();
    delete service<cGameData>();
    // Not among the engine's services, but created by this launch.
    delete service<cDropboxClient>();
    delete service<cContentDbClient>();
    delete service<cAppRater>();
    delete service<Tesk::cConfig>();
    cSingleton<cApplication>::mSingleton = nullptr;
}

// The order of the steps is part of the contract: each block relies on what the blocks above it
// created or decided. Lookups of engine services are checked for null, so a missing one skips its
// block and the launch goes on.
bool cApplication::applicationDidFinishLaunching()
{
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    director->setGLView(&cocos2d::CCEGLView::sharedView());
    // The wall clock, pinned in runs at a fixed frame time so that they repeat themselves.
    std::srand(unsigned(Tesk::getUnixTime()));
    // Replaces the 960x640 defaults with the real frame size, which the GUI and the renderer are
    // given further down.
    mScreenWidth = int32_t(cocos2d::CCEGLView::sharedView().getFrameSize().width);
    mScreenHeight = int32_t(cocos2d::CCEGLView::sharedView().getFrameSize().height);
    director->setAccelerometerEnabled(false);

    Tesk::sEngineSetup engineSetup;
    engineSetup.dataFolder = mSetup.dataFolder;
    engineSetup.userFolder = mSetup.userFolder;
    // Without the entry, the engine setup keeps its own default key.
    if (Tesk::cSettings* settings = service<Tesk::cSettings>(); settings && settings->has("package_key"))
        settings->getU32("package_key", engineSetup.packageKey);
    mEngine = new Tesk::cGameEngine(mParallelTasks, engineSetup);

    // Sound follows the window's focus.
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
    {
        director->getPauseEvent().addListener(
            fastdelegate::MakeDelegate(audio, &Tesk::cAudioEngine::applicationWillResignActive), this);
        director->getResumeEvent().addListener(
            fastdelegate::MakeDelegate(audio, &Tesk::cAudioEngine::applicationDidBecomeActive), this);
    }

    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    // A run killed in the middle of a save leaves its temporary file; nothing else would remove it.
    if (files)
        files->getUserStorage().removeStaleTemporaries();
    // The check has to come before the marker is written. The other way round, each start would
    // find the marker it had just set and run in safe mode.
    checkSafeModeMarker();
    setSafeModeMarker();

    // Nothing here keeps the pointer for later: applySettings reaches the configuration through
    // its singleton, and the destructor deletes it there. Without a file manager it gets a storage
    // of its own on the same user folder setting.
    auto* config = new Tesk::cConfig("config.dat", setting("config_salt"), setting("config_salt2"),
                                     files ? files->getUserStorage() : Tesk::cUserStorage(mSetup.userFolder));
    applySettings(config->load());
    // After the load, which replaces the configuration's content: the rater counts into it.
    new cAppRater(setting("store_id").c_str());

    // The insets handed over are those stored before the launch, or zeros.
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
    {
        gui->setResourceLoader(new Tesk::cGuiResourceLoader_cFile(false));
        gui->setScreenSize({float(mScreenWidth), float(mScreenHeight)}, mInsets, cocos2d::getScreenDPI());
        gui->setRootWidget(new Tesk::cDockLayout());
    }
    if (Tesk::cRenderRoot* renderRoot = service<Tesk::cRenderRoot>())
        renderRoot->setScreenSize(mScreenWidth, mScreenHeight);
    // Needs both earlier results: mSafeMode from the marker check and mDetailLevel from
    // applySettings. Passing false lets safe mode lower the level.
    applyRenderPipeline(false);
    // Particle textures are used without generated mipmaps.
    h3dSetPyroNoMipmaps(true);
    mDeviceAndSystem = std::make_unique<cDeviceAndSystem>();
    mNews = std::make_unique<cNews>(fastdelegate::MakeDelegate(this, &cApplication::saveAll));
    checkNews();

    Tesk::cGameStateManager& states = mEngine->getStateManager();
    // The state manager is given raw pointers while the unique_ptr members keep ownership. All
    // four states are registered before the change to "splash", so that any of them can be found
    // by name once states start to change.
    mSplash = std::make_unique<cGSSplash>(this);
    mRuxGame = std::make_unique<cGSRuxGame>(this);
    mMenu = std::make_unique<cGSMenu>(this);
    mIntro = std::make_unique<cGSIntro>(this);
    states.registerState("splash", mSplash.get());
    states.registerState("ruxgame", mRuxGame.get());
    states.registerState("menu", mMenu.get());
    states.registerState("intro", mIntro.get());
    states.changeState("splash", "", 0, 0.0f);
    // From here on step joins the frame tasks and updates the engine; until now it would just have
    // passed input on.
    mUpdatesRunning = true;

    // An empty userFolder stands for the default location, so it is resolved to a real path before
    // the secrets and the Dropbox setup are looked up with it.
    const std::string user = mSetup.userFolder.empty() ? Tesk::cUserStorage::defaultFolder() : mSetup.userFolder;
    const std::string password = readSecret("PEXARO_DB_PASSWORD", "db_password", user);
    new cContentDbClient(setting("db_host").c_str(), setting("db_name").c_str(), setting("db_user").c_str(),
                         password.c_str(), std::atoi(setting("db_port", "27017").c_str()), setting("db_tls") == "1");
    const std::string appKey = readSecret("PEXARO_DROPBOX_APP_KEY", "dropbox_app_key", user);
    const std::string appSecret = readSecret("PEXARO_DROPBOX_APP_SECRET", "dropbox_app_secret", user);
    new cDropboxClient(appKey.c_str(), appSecret.c_str(), sDropboxSetup::fromSettings(user));
    (new cContentManager())->setSaveAllHandler(fastdelegate::MakeDelegate(this, &cApplication::saveAll));
    Tesk::logMessage(Tesk::kLogInfo, "Application: launched (%dx%d, detail %d, %s%s)", mScreenWidth, mScreenHeight,
                     mDetailLevel, mPipelineName.c_str(), mSafeMode ? ", safe mode" : "");
    return true;
}

// `found` tells whether a stored configuration was loaded; if not, defaults are written and saved
// first, so the reads below work the same way in both cases. The applied flag is set even when
// there is no configuration to read.
void cApplication::applySettings(bool found)
{
    mSettingsApplied = true;
    Tesk::cConfig* config = service<Tesk::cConfig>();
    if (!config)
        return;
    // These defaults differ from the fallbacks used below: a first run starts with music at 0.5,
    // while a stored configuration that lacks "MusicVolume" plays it at 1.0.
    if (!found)
    {
        config->setFloat("FxVolume", 1.0f);
        config->setFloat("MusicVolume", 0.5f);
        config->setInt("ControlMethod", 1);
        config->setInt("LevelOfDetail", mDetailLevel);
        config->save();
    }
    Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>();
    if (audio)
    {
        audio->setSoundVolume(config->getFloatOr("FxVolume", 1.0f));
        audio->setMusicVolume(config->getFloatOr("MusicVolume", 1.0f));
    }
    Tesk::logMessage(Tesk::kLogInfo, "detail: load Detail : %d", mDetailLevel);
    config->getInt("LevelOfDetail", mDetailLevel);
    Tesk::logMessage(Tesk::kLogInfo, "detail: load Detail : %d", mDetailLevel);
    // A stored value is not trusted to be in range: 250 becomes 100 and -3 becomes 0.
    mDetailLevel = std::clamp(mDetailLevel, 0, 100);
    Tesk::logMessage(Tesk::kLogInfo, "detail: load Detail : %d", mDetailLevel);
    // Any non-zero "PowerSaveMode" halves the rate to 30 frames a second; a missing entry counts
    // as 0 and gives 60.
    cocos2d::CCDirector::sharedDirector()->setAnimationInterval(config->getIntOr("PowerSaveMode", 0) != 0 ? 1.0 / 30.0
                                                                                                          : 1.0 / 60.0);
    if (audio)
        audio->applyPendingVolume();
    Tesk::logMessage(Tesk::kLogInfo, "Application: sound volume %.2f, music volume %.2f, power save %d",
                     double(config->getFloatOr("FxVolume", 1.0f)), double(config->getFloatOr("MusicVolume", 1.0f)),
                     int(config->getIntOr("PowerSaveMode", 0)));
    // Moves the waiting reward to "REW_C", where showPendingReward looks for it, and zeroes the
    // source so that the next launch does not take the same reward again.
    config->setInt("REW_C", config->getIntOr("REW", 0));
    config->setInt("REW", 0);
}

// Safe mode overwrites mDetailLevel itself, not a local copy: with level 2 stored, an unforced
// call leaves 0, and getDetailLevel and saveAll then see 0 as well. A forced call keeps the level
// as chosen even in safe mode.
void cApplication::applyRenderPipeline(bool force)
{
    if (!force && mSafeMode)
        mDetailLevel = 0;
    const Tesk::sGraphicsLevel& level = Tesk::graphicsLevelForDetail(mDetailLevel);
    mPipelineName = level.pipelineName;
    mShaderDefines = level.shaderDefines;
    if (Tesk::cRenderRoot* renderRoot = service<Tesk::cRenderRoot>())
    {
        renderRoot->setShaderPreambles(mShaderDefines.c_str(), mShaderDefines.c_str(), "");
        renderRoot->setOption(H3DOptions::SkipTopMipLevels, 0);
    }
}

// The marker is written at each launch and removed by clearSafeModeMarker, so finding one means
// that the previous run ended before it got that far. The content is not read; an entry with at
// least one byte counts, an empty or unloadable one does not.
void cApplication::checkSafeModeMarker()
{
    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    if (!files)
        return;
    Tesk::cSmartPtr<Tesk::cFile> marker = files->loadUserData(kSafeModeKey);
    if (marker && marker->isLoaded() && marker->getSize() > 0)
    {
        mSafeMode = true;
        Tesk::logMessage(Tesk::kLogWarning, "Application: the last start never reached the menu; safe mode");
    }
}

// Stores a four-byte 1. mMarkerSet becomes true without looking at the result of the save, so a
// later clear tries the delete in any case.
void cApplication::setSafeModeMarker()
{
    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    const int32_t one = 1;
    if (files)
        files->saveUserData(kSafeModeKey, &one, sizeof(one));
    mMarkerSet = true;
}

// Repeated calls return at once. Leaving safe mode does not bring the detail level back: the
// pipeline stays as it is until applyRenderPipeline runs again.
void cApplication::clearSafeModeMarker()
{
    if (!mMarkerSet)
        return;
    if (Tesk::cFileManager* files = service<Tesk::cFileManager>())
        files->deleteUserData(kSafeModeKey);
    mSafeMode = false;
    mMarkerSet = false;
}

// Last frame's tasks are joined before input is dispatched, so GUI handlers do not run beside
// them. It returns true on each path, even before the launch has created the engine.
bool cApplication::step(float dt)
{
    if (!mEngine)
        return true;
    // A call from another thread is just reported; the frame still runs.
    if (Tesk::cTaskManager::getThreadIndex() != 0)
        Tesk::logMessage(Tesk::kLogError, "cApplication::step can be called only on main thread");
    if (mUpdatesRunning)
        mEngine->waitForFrameTasks();
    // A run at a fixed frame time repeats itself: the cloud's answers (read by a worker) arrive in
    // the frame after their request, not whenever the worker got to them.
    if (cocos2d::CCDirector::sharedDirector()->getFixedFrameTime() > 0.0)
        Tesk::cCloudDatabase::finishAllPending(kCloudWaitSeconds);
    // The queue is emptied even while updates are stopped, so input from a pause does not pile up
    // and arrive in one burst afterwards.
    cocos2d::sInputEvent record;
    while (cocos2d::CCDirector::sharedDirector()->popInputEvent(record))
        Tesk::dispatchPlatformEvent(record);
    // The flag is read a second time because a handler run by the dispatch above may have paused
    // or resumed the updates.
    if (mUpdatesRunning)
        mEngine->update(dt);
    return true;
}

// Does nothing at all, not even for the configuration, until both progress and achievements exist.
void cApplication::saveAll()
{
    cUserData* progress = service<cUserData>();
    cAchievementManager* achievements = service<cAchievementManager>();
    if (!progress || !achievements)
        return;
    Tesk::cConfig* config = service<Tesk::cConfig>();
    if (config)
        config->setInt("LevelOfDetail", mDetailLevel);
    // Achievements and progress go first because they write into the configuration; saving it
    // earlier would store their previous values.
    achievements->save();
    progress->save(true);
    if (config)
        config->save();
}

// "AppIsActive" is set to 0 before saveAll so that the stored configuration already carries it.
// applicationWillEnterForeground looks for that 0.
void cApplication::applicationDidEnterBackground()
{
    cocos2d::CCDirector::sharedDirector()->pause();
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        audio->onEnterBackground();
    mUpdatesRunning = false;
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
        config->setInt("AppIsActive", 0);
    saveAll();
    // Saves the quotas, then everything again.
    if (cContentManager* content = service<cContentManager>())
        content->saveQuotas();
    Tesk::logMessage(Tesk::kLogInfo, "Application: entered the background");
}

// Mirrors applicationDidEnterBackground, with updates switched back on as the last step.
void cApplication::applicationWillEnterForeground()
{
    cocos2d::CCDirector::sharedDirector()->resume();
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        audio->onEnterForeground();
    checkNews();
    if (cAppRater* rater = service<cAppRater>())
        rater->getDelegate().applicationWillEnterForeground();
    Tesk::cConfig* config = service<Tesk::cConfig>();
    const char* current = mEngine ? mEngine->getStateManager().getCurrentStateName() : nullptr;
    // The flag is turned back and saved when it is exactly 0. A missing entry reads as -1 and is
    // left alone, and so is the flag during the splash. Having no current state counts as not
    // being in the splash.
    if (config && !(current && std::string(current) == "splash") && config->getIntOr("AppIsActive", -1) == 0)
    {
        config->setInt("AppIsActive", 1);
        saveAll();
    }
    mUpdatesRunning = true;
    Tesk::logMessage(Tesk::kLogInfo, "Application: back in the foreground");
}

// Just stores the values, in the order left, right, top, bottom. The GUI receives them during the
// launch, so they have to be set before it to reach the layout there.
void cApplication::setSafeAreaInsets(float left, float right, float top, float bottom)
{
    mInsets[0] = left;
    mInsets[1] = right;
    mInsets[2] = top;
    mInsets[3] = bottom;
}

// The reward is one packed number: the amount in the low 16 bits, the kind of currency above them.
// For example 50 is 50 of kind 0 and shows character code 1, while 65586 (0x10032) is 50 of kind 1
// and shows code 2. Zero means that nothing is waiting.
void cApplication::showPendingReward()
{
    Tesk::cConfig* config = service<Tesk::cConfig>();
    const int32_t value = config ? config->getIntOr("REW_C", 0) : 0;
    if (value == 0)
        return;
    const Tesk::sGuiText text = Tesk::formatGuiText("YOU RECEIVED %c%d.", value < 0x10000 ? 1 : 2, int(value & 0xffff));
    // Held here until the GUI root takes it (or freed when there is no root).
    Tesk::cSmartPtr<cMessageBox> box = new cMessageBox("CONGRATULATIONS", text, 1, false, 0.0f);
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cApplication::onRewardButton), this);
    box->show();
    // Kept in the member because the entry is cleared at once, while the payment waits for the
    // button. Clearing it stops a second call from showing the box again. The configuration cannot
    // be null here, as a missing one gave 0 above.
    mPendingReward = value;
    config->setInt("REW_C", 0);
}

// Unpacks what showPendingReward stored: 0x10032 adds 50 to currency 1. The kind is cut to four
// bits, so 0 to 15.
void cApplication::onRewardButton(cMessageBox* box)
{
    if (cUserData* progress = service<cUserData>())
        progress->addCurrency((mPendingReward >> 16) & 0xf, mPendingReward & 0xffff);
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        audio->createSound("sounds/cash.wav", 0)->setVolume(0.75f);
}

MyApplication::MyApplication(const sAppSetup& setup) : mApplication(new cApplication(setup)) {}

// MyApplication owns the application object, so this delete runs the whole shutdown.
MyApplication::~MyApplication()
{
    delete mApplication;
}

bool MyApplication::applicationDidFinishLaunching()
{
    return mApplication->applicationDidFinishLaunching();
}

void MyApplication::applicationDidEnterBackground()
{
    mApplication->applicationDidEnterBackground();
}

void MyApplication::applicationWillEnterForeground()
{
    mApplication->applicationWillEnterForeground();
}

bool MyApplication::step(float dt)
{
    return mApplication->step(dt);
}

// Does nothing before the launch has created mNews.
void cApplication::checkNews()
{
    if (mNews)
        mNews->checkNews();
}

int cApplication::getUnseenNewsCount() const
{
    return mNews ? mNews->getUnseenNewsCount() : 0;
}

void cApplication::openNewsPage()
{
    if (mNews)
        mNews->openNewsPage();
}

// Queues the event instead of ending the program here, so the code that asked can finish first.
// SDL returns a negative number on failure and 0 when an event filter dropped the event; just the
// former is logged.
void cApplication::requestQuit()
{
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0)
        Tesk::logMessage(Tesk::kLogError, "Application: quitting was not queued: %s", SDL_GetError());
}

// False before the launch has created the news object; otherwise its own answer. Progress comes
// back through onStorePageProgress.
bool cApplication::openDeveloperStorePage()
{
    return mNews && mNews->openDeveloperStorePage(fastdelegate::MakeDelegate(this, &cApplication::onStorePageProgress));
}

// While the dashboard is up step skips the engine update but still dispatches input; its closing
// turns updates on again.
void cApplication::listenToSocialGaming(cSocialGaming& social)
{
    social.getDashboardWillAppearEvent().addListener(fastdelegate::MakeDelegate(this, &cApplication::pauseUpdates),
                                                     this);
    social.getDashboardDidDisappearEvent().addListener(fastdelegate::MakeDelegate(this, &cApplication::resumeUpdates),
                                                       this);
    social.getUserChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cApplication::onSocialEvent), this);
}

// Taking the overlay away goes by its tag, so no pointer to it has to be kept, and a GUI root that
// has since gone is harmless.
void cApplication::onStorePageProgress(bool loading)
{
    if (loading)
    {
        showBusyOverlay(kStoreBusyTag);
        return;
    }
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    if (gui && gui->getRootWidget())
        gui->getRootWidget()->removeChildByTag(kStoreBusyTag);
}

// Without a GUI root nothing is created, so no widget is left without an owner. The layout works
// in a 480x320 space fitted into the screen.
void cApplication::showBusyOverlay(int32_t tag)
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    if (!gui || !gui->getRootWidget())
        return;
    auto* layout = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {480.0f, 320.0f}, true);
    layout->setEventHandler(&Tesk::cWidget::swallowAllEvents);
    gui->getRootWidget()->addChildWithTag(layout, Tesk::cWidget::kTopZ, tag);

    // A white image tinted black at half opacity, scaled far beyond the layout so that it also
    // darkens the margins left by the fitted 480x320 area.
    auto* dimmer = new Tesk::cSprite(gui->getWhiteImage());
    dimmer->setScale(1000.0f);
    dimmer->setColor({0.0f, 0.0f, 0.0f});
    dimmer->setOpacity(0.5f);
    dimmer->setPosition(160.0f, 240.0f);
    layout->addChildWithTag(dimmer, 0, 999);

    auto* indicator = new Tesk::cSprite("images/progress_indicator.png");
    // The middle of the 480x320 layout.
    indicator->setPosition(240.0f, 160.0f);
    indicator->setScale(0.7f);
    indicator->runAction(new Tesk::cGuiRepeatForever(
        Tesk::cGuiLinearBy::create(Tesk::cWidget::getPropertyRotation(), 3.14159f, 0, 0.3f, 1.0f)));
    layout->addChild(indicator, 1001);
}
