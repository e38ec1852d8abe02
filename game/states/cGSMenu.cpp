/*
 * Runs the farm hub between races. Entering opens the world and the top panel and picks a first
 * window; openWindow then swaps windows by name, and startRace hands over to a loading window
 * whose two events first empty the hub and then change the state. What is shown hangs under the
 * GUI root, while the panel and the current window are also held here, so that leave can take them
 * out again. Taps on the world and the panel's back button go to whichever window is current.
 */
#include "engine/core/cLogger.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cViewport3D.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cMusicPlaylist.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuWindow.h"
#include "game/menus/cMenuWindowRegistry.h"
#include "game/menus/cTopInfoPanel.h"
#include "game/states/IStateApplication.h"
#include "game/states/StateSupport.h"
#include "game/states/cGameStates.h"

#include <cstring>

using states::service;

namespace
{
// Compares the text, not the pointers. A null on either side counts as different, so a state
// entered without a previous name takes the main menu path.
bool same(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}
} // namespace

cGSMenu::cGSMenu(IStateApplication* app) : mApp(app) {}

IMenuApplication* cGSMenu::getApplication()
{
    return mApp;
}

cGSMenu::~cGSMenu()
{
    closeWorld();
}

void cGSMenu::enter(const char* previous, const char* parameter)
{
    states::logEnter("menu", previous);
    openWorld();
    if (cMusicPlaylist::mInstance)
        cMusicPlaylist::mInstance->playMenuTrack();

    Tesk::cWidget* root = states::guiRoot();
    mPanel = new cTopInfoPanel();
    mPanel->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cGSMenu::onPanelButton), this);
    if (root)
        root->addChildWithTag(mPanel.get(), cTopInfoPanel::kPanelZ, cTopInfoPanel::kPanelTag);

    // Back from a race the player lands in the garage; from anywhere else on the title screen.
    sMenuWindowArgs args;
    args.dock = this;
    args.fromMainMenu = true;
    const char* name = same(previous, "ruxgame") ? "garage" : "mainmenu";
    const sMenuWindowKind* kind = findMenuWindowKind(name);
    // An unknown name, or a kind that builds nothing, leaves the window null: the panel is then
    // hidden and nothing becomes current here.
    IMenuWindow* window = kind ? createMenuWindow(*kind, args) : nullptr;
    if (window && same(name, "garage"))
    {
        window->refresh();
        mPanel->showBackButton(true);
    }
    else
    {
        mPanel->showBackButton(false);
        mPanel->setVisible(false);
    }
    mPanel->showCounters(true);
    if (window)
        makeCurrent(window, name, kind->z);
    // A race that could not start sends the player back to the track select it came from.
    if (same(previous, "ruxgame") && parameter && *parameter && findMenuWindowKind(parameter))
        openWindow(parameter, 0, 0, false);

    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        for (const char* image :
             {"images/pointer.png", "images/button_info.png", "images/button.png", "images/progress_bg.png",
              "images/menu_button_bg.png", "images/menu_circle.png", "images/top_panel_bg.png"})
            gui->loadImage(image, true);
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        for (const char* sound : {"sounds/button.wav", "sounds/animals/dog2.wav"})
            audio->getSoundBuffer(sound);
}

void cGSMenu::update(float dt)
{
    IStateApplication* app = mApp;
    if (app)
        app->clearSafeModeMarker();
    if (mWorld)
        mWorld->update(dt);
    // Asked again every frame while a window other than the title screen is current; on "mainmenu"
    // or with no window a reward stays pending.
    if (app && mWindow && mWindowName != "mainmenu")
        app->showPendingReward();
}

void cGSMenu::leave(const char* next)
{
    // Runs on the loading window's ready event before a race and again at the state change.
    const bool wasOpen = mWindow || mPanel || mWorld;
    if (mWindowWidget)
        states::removeWidget(mWindowWidget.get());
    // The raw mWindow may point into an object that this reference is the last to hold, so both
    // are dropped together.
    mWindowWidget.reset();
    mWindow = nullptr;
    mWindowName.clear();
    states::removeWidget(mPanel.get());
    mPanel.reset();
    closeWorld();
    // The flag was read before the resets above, so the second call of a race start, which finds
    // all three empty, adds no second log line.
    if (wasOpen)
        states::logLeave("menu", next);
}

// Builds the new window before hiding the old one, so an unknown name or a failed creation leaves
// the current window in place.
void cGSMenu::openWindow(const char* name, int, int parameter, bool flag)
{
    const sMenuWindowKind* kind = findMenuWindowKind(name);
    if (!kind)
        return;
    sMenuWindowArgs args;
    args.dock = this;
    args.parameter = parameter;
    args.flag = flag;
    // Going from the title screen to the garage passes true; going from the garage to "caredit"
    // passes false.
    args.fromMainMenu = !mWindow || mWindowName == "mainmenu";
    // Before the window is built, which may hide them again (the community browser's top bar).
    if (mPanel)
        mPanel->showCounters(!same(name, "caredit"));
    IMenuWindow* window = createMenuWindow(*kind, args);
    if (!window)
        return;
    // Held until it is in the GUI: hiding the old window may run a GUI update's worth of code.
    Tesk::cSmartPtr<Tesk::cWidget> hold = window->getWidget();
    if (mWindow)
        mWindow->hide(true);
    if (mPanel)
    {
        mPanel->showBackButton(window->hasBackButton());
        mPanel->setVisible(!same(name, "mainmenu"));
    }
    makeCurrent(window, kind->name, kind->z);
    // Showing the window runs its own code, which can reach openWindow again through the dock. The
    // title is set only if this window is still the current one.
    if (mPanel && mWindow == window)
        mPanel->showTitle(window->getTitle().c_str(), true);
}

// Expects a window that is not null. The fields are set before show(), so code run by show()
// already finds this window current.
void cGSMenu::makeCurrent(IMenuWindow* window, const char* name, int z)
{
    Tesk::logMessage(Tesk::kLogInfo, "Menu: window %s", name);
    mWindow = window;
    mWindowWidget = window->getWidget();
    mWindowName = name;
    if (Tesk::cWidget* root = states::guiRoot(); root && mWindowWidget)
        root->addChild(mWindowWidget.get(), z);
    window->show();
}

void cGSMenu::showCar(int vehicleId)
{
    if (mWorld)
        mWorld->showCar(vehicleId, -1, false, true);
}

void cGSMenu::setWorldViewVisible(bool visible)
{
    if (mWorld && mWorld->getViewport())
        mWorld->getViewport()->setVisible(visible);
}

cVoxelVolume* cGSMenu::getCurrentVoxelModel()
{
    return mWorld ? mWorld->getShownVoxelBody() : nullptr;
}

void cGSMenu::setTopPanelVisible(bool visible)
{
    if (mPanel)
        mPanel->setVisible(visible);
}

// The mode is kept in the state because onLoadingDone needs it after leave has emptied the hub.
void cGSMenu::startRace(int mode)
{
    mRaceMode = mode;
    if (cUserData* progress = service<cUserData>())
        progress->mRaceMode = mode;
    states::leaveThroughLoading(this, false, false, &cGSMenu::onLoadingReady, &cGSMenu::onLoadingDone);
}

void cGSMenu::onLoadingReady()
{
    // Lets go of the farm before the race state creates its own world in enter.
    leave("ruxgame");
}

void cGSMenu::onLoadingDone()
{
    // Mode 1 gives "challenge"; 0 or another value gives "race", which the race state runs as the
    // story race.
    states::changeState("ruxgame", mRaceMode == 1 ? "challenge" : "race");
}

void cGSMenu::rebuildGarageWorld()
{
    // The close has to come first: openWorld returns at once while a world exists, so the old farm
    // would stay.
    closeWorld();
    openWorld();
}

void cGSMenu::onWorldTapped()
{
    if (mWindow)
        mWindow->onWorldTapped();
}

void cGSMenu::onPanelButton(cTopInfoPanel* panel)
{
    if (panel && panel->getPressedTag() == cTopInfoPanel::kBackTag && mWindow)
        mWindow->onBack();
}

void cGSMenu::openWorld()
{
    IStateApplication* app = mApp;
    if (!service<Tesk::cGameEngine>() || !app || mWorld)
        return;
    mWorld = std::make_unique<cGameWorldGarage>(this, app);
    mWorld->getEmptyTapEvent().addListener(fastdelegate::MakeDelegate(this, &cGSMenu::onWorldTapped), this);
    Tesk::logMessage(Tesk::kLogInfo, "Menu: farm on %s, detail %d, car %d on the spot", app->getPipelineName().c_str(),
                     mWorld->getDetailLevel(), mWorld->getShownVehicleId());
}

// Does nothing when the world is already gone, as when the destructor follows leave.
void cGSMenu::closeWorld()
{
    // The world takes its view, layouts and nodes with it.
    mWorld.reset();
}
