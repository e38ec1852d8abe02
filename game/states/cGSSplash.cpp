/*
 * Starts the game: mounts the data package, waits out a countdown, shows the splash picture and
 * then, in one frame, creates the singletons, reads the catalogs and checks that the needed data
 * can be used. The per-frame update drives this; it shows the picture once, counts frames after
 * that and then calls boot. The order inside boot matters, because later steps find the objects of
 * earlier ones through their singletons. A launch ends either in a requested exit, with the
 * unusable files named, or in a delayed change to the intro.
 */
#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cMusicPlaylist.h"
#include "engine/platform/audio/cSoundSource.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/cActorMovableAI.h"
#include "game/data/cAchievementManager.h"
#include "game/data/cCloudStore.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/actors/LevelActors.h"
#include "game/levels/cLevelLibrary.h"
#include "game/levels/cThemeTable.h"
#include "game/menus/cGameCenterScreens.h"
#include "game/online/cOnlineServices.h"
#include "game/online/cShareSheet.h"
#include "game/states/IStateApplication.h"
#include "game/states/StateSupport.h"
#include "game/states/cGameStates.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/voxel/cVoxelDesc.h"
#include "game/worlds/cHints.h"

#include <cstdio>
#include <memory>

using states::service;

namespace
{
// With 1.5 the launch screen is dismissed after about one second, when less than 0.5 is left, and
// the splash may start after one and a half.
constexpr float kLaunchSeconds = 1.5f;
// Under this tag boot finds the picture again to fade it out, since showSplash keeps no pointer to
// it.
constexpr int32_t kPictureTag = 1;

// Every frame, after it was drawn: Game Center's queued reports go out as one batch, and a waiting
// turn event to a listener that has come meanwhile.
void gameCenterFrame(float, Tesk::cSmartPtrBase*)
{
    // Looked up on every call, so a frame without the service does nothing.
    if (cSocialGaming* social = cSingleton<cSocialGaming>::mSingleton)
    {
        social->sendPending();
        social->deliverPendingTurnEvent();
    }
}

// The cloud of this platform: a folder (the setting "cloud_folder", else "cloud" in user storage),
// unavailable when the setting "cloud_available" is 0.
std::unique_ptr<Tesk::cCloudDatabase> makeCloudDatabase()
{
    std::string folder = states::setting("cloud_folder");
    if (folder.empty())
    {
        Tesk::cFileManager* files = service<Tesk::cFileManager>();
        const std::string user = files ? files->getUserStorage().getFolder() : Tesk::cUserStorage::defaultFolder();
        // With no setting and a user folder of "/home/save" the result is "/home/save/cloud".
        folder = user + "/cloud";
    }
    // Only the exact text "0" makes the cloud unavailable; an empty or other value leaves it
    // available.
    return std::make_unique<Tesk::cCloudDatabase>(folder, states::setting("cloud_available") != "0");
}

// The classes level files and node templates create by name, in the order they are registered.
// Classes of the level actors join this list as they are written.
void registerGameClasses()
{
    cActorVehicle::registerClass();
    cActorMovableAI::registerClass();
    cActorDriver::registerClass();
    cLevelComponent::registerClass();
    cLevelComponent_Heightmap::registerClass();
    // The actors the tracks place.
    registerLevelActorClasses();
}
} // namespace

// Returns a reference to a static, so update counts it down in place. A second splash in the same
// process finds it already used up and does not wait again.
float& cGSSplash::launchCountdown()
{
    static float seconds = kLaunchSeconds;
    return seconds;
}

const char* cGSSplash::splashPictureFor(float aspect)
{
    // A GUI of 1920 x 1080 has the aspect 1.78 and gets the wide picture; 960 x 640 has 1.5 and
    // gets the other, as does the 0 that showSplash passes for a GUI without height.
    return aspect > 1.55f ? "images/splash/splash_wide.jpg" : "images/splash/splash.jpg";
}

cGSSplash::~cGSSplash()
{
    // The layout also hangs in the GUI tree, so dropping the reference alone would leave it there
    // when the state is destroyed without leave.
    states::removeWidget(mLayout.get());
}

void cGSSplash::enter(const char* previous, const char* parameter)
{
    states::logEnter("splash", previous);
    // Makes update show the picture again on a new entry; the frame count is reset at the end of
    // showSplash.
    mShown = false;
    // The game's data comes from its package; loose files of the data folder stay the fallback.
    if (Tesk::cFileManager* files = service<Tesk::cFileManager>())
    {
        Tesk::cPackage* package = files->mountPackage("data.tpk", Tesk::ePackageMode::HeaderInMemory);
        // A failed mount is only logged here. If the loose folder cannot supply the data either,
        // the check at the end of the loading in boot stops the launch.
        if (!package || package->getEntries().empty())
            Tesk::logMessage(Tesk::kLogWarning, "Splash: no game package data.tpk (%s); reading the loose data folder",
                             package && !package->getProblem().empty() ? package->getProblem().c_str() : "empty");
    }
}

// Passes its waits in a fixed order: the countdown, the packages, the applied settings, then a
// count of frames. The frame that shows the picture returns early, and boot runs on the third call
// after it that gets past the settings, with mStage going 1, 2, 3. This gives the picture frames
// to appear in before boot holds up the loop. The count goes on past 3, so boot does not run
// again.
void cGSSplash::update(float dt)
{
    float& countdown = launchCountdown();
    countdown -= dt;
    // True on each later frame too, and showSplash makes the same call, so dismissLaunchScreen has
    // to accept being called repeatedly.
    if (countdown < 0.5f)
        if (mApp)
            mApp->dismissLaunchScreen();
    if (countdown > 0.0f)
        return;
    if (!mShown)
    {
        Tesk::cFileManager* files = service<Tesk::cFileManager>();
        // Tried again each frame until the packages are ready, as the picture may come out of one.
        // The shown flag is set even if showSplash found no GUI, so such a launch still reaches
        // boot.
        if (files && files->arePackagesReady())
        {
            showSplash();
            mShown = true;
        }
        return;
    }
    IStateApplication* app = mApp;
    if (app && !app->areSettingsApplied())
        return;
    if (++mStage == 3)
        boot();
}

void cGSSplash::leave(const char* next)
{
    states::removeWidget(mLayout.get());
    mLayout.reset();
    states::logLeave("splash", next);
}

void cGSSplash::showSplash()
{
    if (mApp)
        mApp->dismissLaunchScreen();
    // These defaults are set ahead of the widgets made below, which would otherwise be built under
    // the previous ones.
    Tesk::cWidget::setDefaultMaterialFilename("default.gmt");
    Tesk::cImage::setDefaultFilter(1, 0);
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    Tesk::cWidget* root = states::guiRoot();
    if (!gui || !root)
        return;
    // Takes away the layout of an earlier showing, so that two calls do not stack two pictures.
    states::removeWidget(mLayout.get());
    mLayout = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, Tesk::sGuiVec2(960.0f, 640.0f), true);
    root->addChildWithTag(mLayout.get(), 100, 0);

    Tesk::cSprite* backdrop = states::makeBlackBackdrop();
    // At z -1 the black lies behind the picture and shows through while that fades in and out.
    mLayout->addChildWithTag(backdrop, -1, 999);

    const Tesk::sGuiVec2& size = gui->getSize();
    auto* picture = new Tesk::cSprite(splashPictureFor(size.y > 0.0f ? size.x / size.y : 0.0f));
    picture->setAnchorPoint(Tesk::sGuiVec2(0.5f, 1.0f));
    const Tesk::sGuiVec2& low = mLayout->getScreenBottomLeft();
    const Tesk::sGuiVec2& high = mLayout->getScreenTopRight();
    const float width = picture->getContentSize().x;
    // Fits the picture to the width between the corners and keeps its shape: corners at x -90 and
    // 1050 with a picture 2280 wide give 1140 / 2280 = 0.5. A width of zero is skipped, as it
    // cannot be divided by.
    if (width > 0.0f)
        picture->setScale((high.x - low.x) / width);
    // With the anchor at top centre the picture hangs from the upper edge, so any difference in
    // height falls at the bottom.
    picture->setPosition((low.x + high.x) * 0.5f, high.y);
    picture->setOpacity(0.0f);
    picture->runAction(
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f, Tesk::eGuiEase::Linear, 0.5f, 1.0f));
    mLayout->addChildWithTag(picture, 0, kPictureTag);
    // Restarts the frame count of update, so boot waits for this picture.
    mStage = 0;
}

void cGSSplash::boot()
{
    // Stays true for a refused launch as well; mRefused tells the two apart.
    mBooted = true;
    IStateApplication* app = mApp;
    // Run again over the same singletons (a second launch in one process), nothing is made twice.
    if (!service<cLevelLibrary>())
        new cLevelLibrary("levels/project.json");
    cGameData* data = service<cGameData>();
    if (!data)
        data = new cGameData();
    // Progress exists, loaded, before the cloud store can answer into it.
    if (!service<cUserData>())
    {
        auto* progress = new cUserData();
        if (app)
            progress->setSaveAllHandler(fastdelegate::MakeDelegate(app, &IStateApplication::saveAll));
        progress->load();
        new cCloudStore(states::setting("cloud_salt"), states::setting("cloud_salt2"), makeCloudDatabase());
        progress->loadFromCloud();
    }
    if (!service<cVoxelDesc>())
        new cVoxelDesc();
    if (!service<cHints>())
        new cHints();

    // Unlike the singletons around them, the catalogs are read on every launch, even into a
    // cGameData that already existed. Results are not tested here; findUnusableData collects the
    // problems afterwards.
    data->loadVehicles("vehicles/vehicles.xml");
    data->loadTracks("levels/tracks.json");
    data->loadProTracks("levels/pro_tracks.json");
    data->loadRewards("levels/garage.json");
    data->loadSkins("models/driver/skins.json");

    if (!cMusicPlaylist::mInstance)
    {
        auto* playlist = new cMusicPlaylist();
        for (const char* track : {"music/country_track1.mp3", "music/country_track2.mp3", "music/country_track3.mp3",
                                  "music/country_track4.mp3"})
            playlist->addTrack(track);
        playlist->setMenuTrack("music/menu.mp3");
        // Comes after the tracks are added, since the pick needs a filled list.
        playlist->pickRandom();
    }

    registerGameClasses();
    Tesk::cWidget::setDefaultFontFilename("fonts/font_small.fnt");

    // A game without its data would show empty screens, a track without ground: it stops here,
    // naming every file it cannot use.
    const std::vector<std::string> unusable = findUnusableData();
    if (!unusable.empty())
    {
        mRefused = true;
        for (const std::string& line : unusable)
        {
            Tesk::logMessage(Tesk::kLogError, "Start refused: %s", line.c_str());
            std::fprintf(stderr, "pexaro: cannot start: %s\n", line.c_str());
        }
        cocos2d::CCDirectorCaller::sharedDirectorCaller()->requestExit(kExitUnusableData);
        // The exit is only requested, so boot must stop by itself; going on would start the
        // services and schedule the intro.
        return;
    }
    // The listener list belongs to the button class, not to one button, so the click sound also
    // covers buttons of later screens.
    Tesk::cButton::clickListeners.addListener(fastdelegate::MakeDelegate(this, &cGSSplash::onButtonClick), this);

    if (app)
        if (cDeviceAndSystem* device = app->getDeviceAndSystem())
            device->registerNotifications();

    // Game Center before the achievements, which listen for its player.
    if (!service<cSocialGaming>())
    {
        auto* social = new cSocialGaming();
        social->setView(std::make_unique<cGameCenterScreens>());
        // Queued only where the service is created, so a second launch over the same service does
        // not queue the function twice.
        Tesk::postFunctionToLateQueue(&gameCenterFrame, 0, 0.0f);
        if (app)
            app->listenToSocialGaming(*social);
    }
    if (!service<cAchievementManager>())
        (new cAchievementManager())->createAchievements();
    if (!service<cShareSheet>())
        if (Tesk::cFileManager* files = service<Tesk::cFileManager>())
            new cShareSheet(files->getUserStorage());
    // The request quotas of the community services, kept in the configuration.
    if (cContentManager* content = service<cContentManager>())
        content->loadQuotas();

    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        for (const char* sound :
             {"sounds/explode.wav", "sounds/hit0.wav", "sounds/hit1.wav", "sounds/hit2.wav",
              "sounds/rolling_tarmac.wav", "sounds/suspsoft0.wav", "sounds/suspsoft1.wav", "sounds/suspsoft2.wav"})
            audio->getSoundBuffer(sound);

    // A launch that ended while the game was in front (killed, crashed) may have been the current
    // car's fault: start with the first car.
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
    {
        // The old value must be read before it is overwritten with 1 for this run. A missing entry
        // counts as 0 and leaves the chosen car alone.
        if (config->getIntOr("AppIsActive", 0) == 1)
            if (cUserData* progress = service<cUserData>())
                progress->setCurrentCar(0);
        config->setInt("AppIsActive", 1);
    }
    if (app)
        app->saveAll();

    // The picture stays for 2.0 seconds and fades for 0.4, which adds up to the 2.4 after which
    // the event below moves on to the intro.
    if (mLayout)
        if (Tesk::cWidget* picture = mLayout->getChildByTag(kPictureTag))
            picture->runAction(
                new Tesk::cGuiSequence(new Tesk::cGuiDelay(2.0f),
                                       Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f,
                                                                  Tesk::eGuiEase::Linear, 0.4f, 1.0f),
                                       new Tesk::cGuiRemove()));
    // Without a GUI manager there is no event queue to wait on, so the change is asked for
    // directly.
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGSSplash::goToIntro), this,
                                      Tesk::eEventFlags::OneShot, 2.4f);
    else
        goToIntro();
}

// Gathers every problem it finds instead of stopping at the first, so one start names them
// together. Singletons that do not exist are passed over without a line, so an empty result means
// something only after boot has created and loaded them.
std::vector<std::string> cGSSplash::findUnusableData()
{
    std::vector<std::string> unusable;
    auto add = [&unusable](const std::vector<std::string>& lines) {
        unusable.insert(unusable.end(), lines.begin(), lines.end());
    };
    if (const cLevelLibrary* library = service<cLevelLibrary>())
        add(library->getProblems());
    if (const cGameData* data = service<cGameData>())
        add(data->getProblems());
    if (const std::string& themes = cThemeTable::get().getProblem(); !themes.empty())
        unusable.push_back(themes);
    if (const cVoxelDesc* voxels = service<cVoxelDesc>(); voxels && !voxels->getProblem().empty())
        unusable.push_back(voxels->getProblem());

    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    // Fonts and pictures cannot be checked without these two; the problems found so far are still
    // returned.
    if (gui == nullptr || files == nullptr)
        return unusable;
    // The fonts every screen and the HUD write with, and what the title screen needs to offer PLAY.
    auto check = [&](Tesk::cGuiResource* resource, int type, const char* name) {
        // A resource that loaded passes. Otherwise the same path is opened as a plain file to tell
        // the cases apart: if that works the content is damaged, if not the file is missing.
        if (resource && resource->isLoaded())
            return;
        const std::string path = gui->getResourceFolder(type) + name;
        unusable.push_back(path +
                           (files->openFile(path)->isLoaded() ? ": damaged (it cannot be decoded)" : ": missing"));
    };
    for (const char* font : {"fonts/font.fnt", "fonts/font_small.fnt", "fonts/numbers.fnt"})
        check(gui->loadFont(font, false), Tesk::eGuiResourceType::BitmapFont, font);
    for (const char* picture : {"images/title.png", "images/button_play.png"})
        check(gui->loadImage(picture, false), Tesk::eGuiResourceType::Image, picture);
    return unusable;
}

// The time argument is not read; it lets the method fit the event queue's delegate.
void cGSSplash::goToIntro(float)
{
    states::changeState("intro");
}

void cGSSplash::onButtonClick(Tesk::cWidget*)
{
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        if (Tesk::cSmartPtr<Tesk::cSoundSource> sound = audio->createSound("sounds/button.wav", 0))
            sound->setVolume(0.4f);
}
