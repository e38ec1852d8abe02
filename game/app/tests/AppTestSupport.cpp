/*
 * Runs the real application inside a test and advances it by hand, one frame at a time. A test
 * constructs the fixture, may store a configuration, launches, and then steps to the point it
 * needs: booted services, a named state or the menu. The user folder belongs to the fixture and
 * survives a restart, so a second run sees what the first one saved.
 */
#include "game/app/tests/AppTestSupport.h"

#include "engine/core/cUserStorage.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/CCEGLView.h"
#include "engine/root/cGameEngine.h"
#include "game/data/cAchievementManager.h"
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

namespace app_test
{

namespace
{
// The application gets this pair through the settings and storeConfig uses it directly; both must
// match for the launch to read a configuration prepared by a test.
const char* const kSalt = "test-salt-of-21-chars";
const char* const kSalt2 = "saltsalt";
} // namespace

// mData is taken from mEmptyData, so mEmptyData must be declared before it in the class.
AppFixture::AppFixture(int detailLevel, bool emptyDataFolder)
    : mData(emptyDataFolder ? mEmptyData.path() : std::string(PEXARO_DATA_DIR)), mDetail(detailLevel)
{
    mSettings.set("config_salt", kSalt);
    mSettings.set("config_salt2", kSalt2);
    mView.reset(cocos2d::cSdlView::create({}));
    // The engine view and the director outlive each fixture: a touch an earlier test left down
    // would hold its slot, and its records would reach this test's GUI.
    cocos2d::CCEGLView::sharedView().cancelAllTouches();
    cocos2d::sInputEvent leftover;
    while (cocos2d::CCDirector::sharedDirector()->popInputEvent(leftover))
    {}
    // Set before the launch, which seeds the random numbers from a clock that is pinned at a fixed
    // frame time.
    cocos2d::CCDirector::sharedDirector()->setFixedFrameTime(1.0 / 60.0);
    sAppSetup setup;
    setup.dataFolder = mData;
    setup.userFolder = mUser.path();
    setup.detailLevel = detailLevel;
    mApp = std::make_unique<MyApplication>(setup);
}

// The application goes first because its destructor still uses the director; SDL closes last,
// after the view.
AppFixture::~AppFixture()
{
    mApp.reset();
    cocos2d::CCDirectorCaller::destroy();
    mView.reset();
    SDL_Quit();
}

void AppFixture::launch()
{
    mApp->run();
}

// Events are pumped before the main loop so that input can be handled in the same frame.
void AppFixture::frame(int count)
{
    for (int i = 0; i < count; ++i)
    {
        cocos2d::CCDirectorCaller::sharedDirectorCaller()->pumpEvents();
        cocos2d::CCDirector::sharedDirector()->mainLoop();
    }
}

// Needs a launched application, as the engine is used unchecked. The state is tested before each
// frame, so no frame runs if it is already reached, and once more after the last.
bool AppFixture::frameUntil(const char* state, int maxFrames)
{
    Tesk::cGameStateManager& states = cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager();
    for (int i = 0; i < maxFrames; ++i)
    {
        const char* current = states.getCurrentStateName();
        if (current && std::string(current) == state)
            return true;
        frame(1);
    }
    const char* current = states.getCurrentStateName();
    return current && std::string(current) == state;
}

void AppFixture::boot()
{
    // The launch countdown (1.5 s at program start), the splash's fade-in frames, three counted frames.
    for (int i = 0; i < 400 && !cSingleton<cAchievementManager>::mSingleton; ++i)
        frame(1);
    ASSERT_NE(cSingleton<cAchievementManager>::mSingleton, nullptr) << "the splash never booted";
}

// A failed ASSERT leaves just this function, so the calling test goes on unless it checks for the
// failure.
void AppFixture::reachMenu()
{
    ASSERT_TRUE(frameUntil("intro", 600));
    testing_support::GuiDriver driver(*cSingleton<Tesk::cGuiManager>::mSingleton);
    driver.tap({480.0f, 320.0f}); // completes the pages
    frame(1);
    driver.tap({480.0f, 320.0f}); // leaves through the loading window
    ASSERT_TRUE(frameUntil("menu", 600));
}

// The old application is destroyed before the new one is built; otherwise its destructor would
// clear the singleton the new one had just set. The caller has to launch again.
void AppFixture::restart()
{
    mApp.reset();
    sAppSetup setup;
    setup.dataFolder = mData;
    setup.userFolder = mUser.path();
    setup.detailLevel = mDetail;
    mApp = std::make_unique<MyApplication>(setup);
}

// Call it before launch, which loads the stored file.
void AppFixture::storeConfig(void (*fill)(Tesk::cConfig&))
{
    Tesk::cConfig stored("config.dat", kSalt, kSalt2, Tesk::cUserStorage(mUser.path()));
    fill(stored);
    stored.save();
}

// Matches setSafeModeMarker's 32-bit 1, stored low byte first as 1, 0, 0, 0.
bool AppFixture::hasSafeModeEntry() const
{
    std::vector<uint8_t> bytes;
    return Tesk::cUserStorage(mUser.path()).load("safemode", bytes) && bytes.size() == 4 && bytes[0] == 1;
}

} // namespace app_test
