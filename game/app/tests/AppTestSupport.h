#pragma once

#include "engine/core/cConfig.h"
#include "engine/core/cSettings.h"
#include "engine/platform/shell/cSdlView.h"
#include "game/app/cApplication.h"
#include "testing/TempDir.h"

#include <memory>
#include <string>

namespace app_test
{

// A whole application over the build's data folder (or an empty one) and a temporary user folder,
// with a real (offscreen) GL window. Launching runs the application's launch; frames pump SDL
// events and draw through the director with a fixed frame time.
class AppFixture
{
public:
    explicit AppFixture(int detailLevel = 2, bool emptyDataFolder = false);
    ~AppFixture();

    void launch();
    void frame(int count = 1);
    // Frames until the splash has run its boot sequence (progress, achievements and catalogs exist).
    void boot();
    // Frames through the splash, taps through the intro (completing it, then leaving) and frames
    // until the menu is current.
    void reachMenu();
    // Frames until the state is current; false when it is not within the count.
    bool frameUntil(const char* state, int maxFrames);
    // Relaunches over the same folders (a fresh application, the same storage).
    void restart();
    // Stores a configuration as if an earlier run had saved it.
    void storeConfig(void (*fill)(Tesk::cConfig&));

    cApplication& app() { return *mApp->getApplication(); }
    Tesk::cConfig& config() { return *cSingleton<Tesk::cConfig>::mSingleton; }
    bool hasSafeModeEntry() const;
    const std::string& userFolder() const { return mUser.path(); }

private:
    testing_support::TempDir mEmptyData;
    std::string mData;
    testing_support::TempDir mUser;
    Tesk::cSettings mSettings;
    int mDetail;
    std::unique_ptr<cocos2d::cSdlView> mView;
    std::unique_ptr<MyApplication> mApp;
};

} // namespace app_test
