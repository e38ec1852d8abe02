#pragma once

#include "engine/core/IBaseState.h"
#include "engine/core/cSmartPtr.h"
#include "game/menus/IDock.h"
#include "game/worlds/cGameWorldGarage.h"
#include "game/worlds/cGameWorldRUX.h"

#include <memory>
#include <string>
#include <vector>

namespace Tesk
{
class cDockLayout;
class cWidget;
} // namespace Tesk
class IMenuWindow;
class IStateApplication;
class cTopInfoPanel;

// The four game states, registered by the application as "splash", "ruxgame", "menu" and "intro".
// Constructing one creates no world or window. Each logs its enter and leave. The application
// hands itself to the states that need it; a state made without it (tests) does without.

// "splash": mounts the game package, shows the splash picture, then runs the boot sequence (the
// game's singletons, catalogs, classes, music and sounds) in one frame and moves on to the intro.
class cGSSplash : public Tesk::IBaseState
{
public:
    explicit cGSSplash(IStateApplication* app = nullptr) : mApp(app) {}
    ~cGSSplash() override;
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void leave(const char* next) override;

    void showSplash();
    void goToIntro(float dt = 0.0f);

    bool isSplashShown() const { return mShown; }
    int getStage() const { return mStage; }
    bool hasBooted() const { return mBooted; }
    // The splash picture for a GUI of this aspect (width / height).
    static const char* splashPictureFor(float aspect);
    // The seconds left before the splash may start, shared by every launch of the program.
    static float& launchCountdown();
    // What the game needs and cannot use, after the boot sequence has read it: one line per file,
    // "<file>: <what is wrong>" (catalogs, level library, themes, voxel description, the HUD's fonts
    // and the title screen's pictures). Any line stops the launch: the game cannot be played.
    static std::vector<std::string> findUnusableData();
    // The process exit code of a launch that stopped for want of usable data.
    static constexpr int kExitUnusableData = 3;
    bool wasRefused() const { return mRefused; }

private:
    void boot();
    void onButtonClick(Tesk::cWidget* button);

    IStateApplication* mApp;
    Tesk::cSmartPtr<Tesk::cDockLayout> mLayout;
    int mStage = 0;
    bool mShown = false;
    bool mBooted = false;
    bool mRefused = false;
};

// "intro": five comic panels that appear one after another, then a skip sign. A tap completes the
// pictures at once; the next tap (or the first one once they are complete) leaves through the
// loading window to the menu.
class cGSIntro : public Tesk::IBaseState
{
public:
    static constexpr float kNoDeadline = 1e10f;
    static constexpr float kPagesSeconds = 9.3f;
    static constexpr int32_t kBackdropTag = 999;

    explicit cGSIntro(IStateApplication* app = nullptr) : mApp(app) {}
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void leave(const char* next) override;

    bool onTouch(Tesk::cWidget* widget, Tesk::sGuiEvent& event);
    void finish();

    float getPageTimer() const { return mPageTimer; }
    Tesk::cDockLayout* getLayout() const { return mLayout.get(); }

private:
    void buildPages(bool animated);
    void onLoadingReady();
    void onLoadingDone();
    void leaveLayout();

    IStateApplication* mApp;
    float mPageTimer = kNoDeadline;
    Tesk::cSmartPtr<Tesk::cDockLayout> mLayout;
    bool mLeaving = false;
};

// "menu": the farm hub with its menu windows. It owns the hub's world, the top panel and the one
// current window, opens windows by name for them (IDock) and leaves for races.
class cGSMenu : public Tesk::IBaseState, public IDock
{
public:
    explicit cGSMenu(IStateApplication* app = nullptr);
    ~cGSMenu() override;
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void leave(const char* next) override;

    void openWindow(const char* name, int ignored = 0, int parameter = 0, bool flag = false) override;
    void showCar(int vehicleId) override;
    void setWorldViewVisible(bool visible) override;
    void setTopPanelVisible(bool visible) override;
    void startRace(int mode) override;
    IGarageHub* getGarageWorld() override { return mWorld.get(); }
    cVoxelVolume* getCurrentVoxelModel() override;
    void rebuildGarageWorld() override;
    // The application the state was made with, which its windows and the farm use.
    IMenuApplication* getApplication() override;

    IMenuWindow* getCurrentWindow() const { return mWindow; }
    const std::string& getCurrentWindowName() const { return mWindowName; }
    cTopInfoPanel* getTopPanel() const { return mPanel.get(); }
    int getRaceMode() const { return mRaceMode; }
    cGameWorldGarage* getWorld() const { return mWorld.get(); }

private:
    // The window becomes current: added to the GUI root at its z and shown.
    void makeCurrent(IMenuWindow* window, const char* name, int z);
    void onPanelButton(cTopInfoPanel* panel);
    void onLoadingReady();
    void onLoadingDone();
    void onWorldTapped();
    void openWorld();
    void closeWorld();

    // The farm hub, its 3D view at z 0 of the GUI root, under every window.
    IStateApplication* mApp;
    std::unique_ptr<cGameWorldGarage> mWorld;
    // The current window: the GUI tree owns it; the reference keeps it alive while it is current.
    IMenuWindow* mWindow = nullptr;
    Tesk::cSmartPtr<Tesk::cWidget> mWindowWidget;
    std::string mWindowName;
    Tesk::cSmartPtr<cTopInfoPanel> mPanel;
    int mRaceMode = 0;
};

// "ruxgame": the race. Holds one race world (the story mode, or the challenge mode for the
// parameter "challenge") from enter until the loading window that leaves covers the screen;
// forwards the frame to it and pauses it when another state is pushed on top.
class cGSRuxGame : public Tesk::IBaseState, public cRuxGameCallback
{
public:
    explicit cGSRuxGame(IStateApplication* app = nullptr) : mApp(app) {}
    ~cGSRuxGame() override;
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void leave(const char* next) override;
    void pause(const char* pushed) override;

    void restartRace() override;
    void exitToGarage() override;
    // The application the state was made with, which the race world uses.
    IMenuApplication* getApplication() override;

    const std::string& getParameter() const { return mParameter; }
    cGameWorldRUX* getWorld() const { return mWorld.get(); }

private:
    void onLoadingReady();
    void onExitDone();
    void onRestartDone();
    void refuseRace(bool challenge, std::string why);

    IStateApplication* mApp;
    std::string mParameter;
    std::unique_ptr<cGameWorldRUX> mWorld;
};
