#pragma once

#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/platform/shell/CCApplication.h"
#include "game/states/IStateApplication.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tesk
{
class cGameEngine;
} // namespace Tesk
class cGSSplash;
class cGSRuxGame;
class cGSMenu;
class cGSIntro;
class cMessageBox;
class cNews;

// What the launch needs from outside: the folders and the device.
struct sAppSetup
{
    std::string dataFolder; // the game's data folder (with "settings.cfg")
    std::string userFolder; // user storage; empty for the default location
    int detailLevel = 2;    // the device's graphics detail (see deviceDefaultsFor)
    bool parallelTasks = true;
};

// The game's application object: the launch that creates every service and game state in order,
// the settings applied at launch, the render pipeline chosen from the detail level, the safe-mode
// marker, background and foreground, the frame step, the central save, the pending-reward message
// and the orderly shutdown. One instance (cSingleton<cApplication>::mSingleton). Main thread only.
class cApplication final : public Tesk::cWeakPtrBase, public IStateApplication
{
public:
    explicit cApplication(const sAppSetup& setup);
    ~cApplication() override;
    cApplication(const cApplication&) = delete;
    cApplication& operator=(const cApplication&) = delete;

    virtual bool applicationDidFinishLaunching();
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    // One frame: joins last frame's tasks, hands the queued input to the GUI, runs the engine.
    virtual bool step(float dt);

    // The central save: the detail level, achievements and progress into the configuration, then
    // the configuration to storage. Nothing before the splash made progress and achievements.
    void saveAll() override;
    // Chooses the pipeline from the detail level (safe mode lowers it to 0 unless forced).
    void applyRenderPipeline(bool force) override;
    void applySettings(bool found);
    void checkSafeModeMarker();
    void setSafeModeMarker() override;
    void clearSafeModeMarker() override;
    void showPendingReward() override;
    // The daily news check (at launch and on coming to the foreground) and the news counts.
    void checkNews();
    int getUnseenNewsCount() const override;
    void openNewsPage() override;
    // Pushes the window-closed request: the frame loop ends through the background (everything
    // saved) and the orderly shutdown, as when the player closes the window.
    void requestQuit() override;
    bool openDeveloperStorePage() override;
    // A modal busy overlay on top of the GUI root under `tag`: it swallows every touch, dims the
    // screen and turns a progress indicator until the caller removes the root's child with the tag.
    void showBusyOverlay(int32_t tag);
    // The store page's loading progress: the busy overlay (tag kStoreBusyTag) covers the screen while
    // it loads (true) and goes when it is done (false).
    void onStorePageProgress(bool loading);
    void pauseUpdates() { mUpdatesRunning = false; }
    void resumeUpdates() { mUpdatesRunning = true; }
    void onSocialEvent() {}
    void listenToSocialGaming(cSocialGaming& social) override;
    void showInterstitialAd() {}
    bool isVideoAdAvailable() const { return false; }
    void showVideoAd(int rewardKind, int amount) {}

    bool areUpdatesRunning() const { return mUpdatesRunning; }
    bool areSettingsApplied() const override { return mSettingsApplied; }
    bool isSafeMode() const { return mSafeMode; }
    bool isMarkerSet() const { return mMarkerSet; }
    int32_t getDetailLevel() const override { return mDetailLevel; }
    // The settings window's choice; applied by applyRenderPipeline.
    void setDetailLevel(int32_t level) override { mDetailLevel = level; }
    int32_t getScreenWidth() const { return mScreenWidth; }
    int32_t getScreenHeight() const { return mScreenHeight; }
    int32_t getPendingReward() const { return mPendingReward; }
    const std::string& getPipelineName() const override { return mPipelineName; }
    cDeviceAndSystem* getDeviceAndSystem() const override { return mDeviceAndSystem.get(); }
    const std::string& getShaderDefines() const { return mShaderDefines; }
    void setSafeAreaInsets(float left, float right, float top, float bottom);
    const float* getSafeAreaInsets() const { return mInsets; }

    // The store page's busy overlay.
    static constexpr int32_t kStoreBusyTag = 796;

private:
    void onRewardButton(cMessageBox* box);

    int32_t mPendingReward = 0;
    bool mUpdatesRunning = false;
    int32_t mScreenWidth = 960;
    int32_t mScreenHeight = 640;
    int32_t mDetailLevel = -1;
    float mInsets[4] = {0, 0, 0, 0};
    bool mSafeMode = false;
    bool mMarkerSet = false;
    std::string mPipelineName;
    std::string mShaderDefines;
    bool mParallelTasks = true;
    bool mSettingsApplied = false;

    sAppSetup mSetup;
    Tesk::cGameEngine* mEngine = nullptr;
    std::unique_ptr<cGSSplash> mSplash;
    std::unique_ptr<cGSRuxGame> mRuxGame;
    std::unique_ptr<cGSMenu> mMenu;
    std::unique_ptr<cGSIntro> mIntro;
    std::unique_ptr<cDeviceAndSystem> mDeviceAndSystem;
    std::unique_ptr<cNews> mNews;
};

// The platform-facing application: forwards the lifecycle and the frame to cApplication.
class MyApplication : public cocos2d::CCApplication
{
public:
    explicit MyApplication(const sAppSetup& setup);
    ~MyApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    bool step(float dt) override;

    cApplication* getApplication() const { return mApplication; }

private:
    cApplication* mApplication = nullptr;
};
