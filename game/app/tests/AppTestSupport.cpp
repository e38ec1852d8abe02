#include "game/app/tests/AppTestSupport.h"

#include "engine/core/cUserStorage.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/CCEGLView.h"

#include <SDL.h>

#include <vector>

namespace app_test
{

namespace
{
const char* const kSalt = "test-salt-of-21-chars";
const char* const kSalt2 = "saltsalt";
} // namespace

AppFixture::AppFixture(int detailLevel) : mDetail(detailLevel)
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
    cocos2d::CCDirector::sharedDirector()->setFixedFrameTime(1.0 / 60.0);
    sAppSetup setup;
    setup.dataFolder = mData.path();
    setup.userFolder = mUser.path();
    setup.detailLevel = detailLevel;
    mApp = std::make_unique<MyApplication>(setup);
}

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

void AppFixture::frame(int count)
{
    for (int i = 0; i < count; ++i)
    {
        cocos2d::CCDirectorCaller::sharedDirectorCaller()->pumpEvents();
        cocos2d::CCDirector::sharedDirector()->mainLoop();
    }
}

void AppFixture::restart()
{
    mApp.reset();
    sAppSetup setup;
    setup.dataFolder = mData.path();
    setup.userFolder = mUser.path();
    setup.detailLevel = mDetail;
    mApp = std::make_unique<MyApplication>(setup);
}

void AppFixture::storeConfig(void (*fill)(Tesk::cConfig&))
{
    Tesk::cConfig stored("config.dat", kSalt, kSalt2, Tesk::cUserStorage(mUser.path()));
    fill(stored);
    stored.save();
}

bool AppFixture::hasSafeModeEntry() const
{
    std::vector<uint8_t> bytes;
    return Tesk::cUserStorage(mUser.path()).load("safemode", bytes) && bytes.size() == 4 && bytes[0] == 1;
}

} // namespace app_test
