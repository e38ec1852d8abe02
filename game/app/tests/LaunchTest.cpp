/*
 * Launches the whole application over temporary folders and checks what the launch leaves behind:
 * services, stored defaults, detail level, render pipeline, safe-mode entry and state transitions.
 * The fixture's constructor prepares the folders, launch starts the application, and boot or
 * reachMenu run frames until later services or states exist, so a check has to come after the step
 * that makes its subject. Results are read through the singletons, the configuration and captured
 * log lines. The device table alone needs no fixture, since it calls a plain function.
 */
#include "engine/core/cFileManager.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cWidget.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/root/cGameEngine.h"
#include "game/app/AppDelegate.h"
#include "game/app/tests/AppTestSupport.h"
#include "engine/root/tests/RootTestSupport.h"
#include "game/online/cOnlineServices.h"
#include "game/states/cGameStates.h"
#include "game/worlds/cHints.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using app_test::AppFixture;

namespace
{

// A reverse search from position 0 can match only at the start of the line, which makes it a
// prefix test. The lines keep their logged order, so comparing the result with a list checks the
// order too.
std::vector<std::string> linesStartingWith(const testing_support::LogCapture& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log.texts())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// The device's detail level 1 becomes the stored default because no configuration exists yet. The
// log capture is made before the fixture, so it also sees the lines of construction and launch.
TEST(LaunchTest, FirstRunCreatesServicesInOrderWritesDefaultsAndEntersSplash)
{
    testing_support::LogCapture log;
    AppFixture f(1);
    f.launch();
    cApplication& app = f.app();
    EXPECT_TRUE(app.areUpdatesRunning());
    EXPECT_TRUE(app.areSettingsApplied());
    EXPECT_EQ(app.getScreenWidth(), 960);
    EXPECT_EQ(app.getScreenHeight(), 640);

    // Each fallback of -1 differs from the expected default, so a key the launch never wrote fails
    // its check.
    Tesk::cConfig& config = f.config();
    EXPECT_EQ(config.getFloatOr("FxVolume", -1.0f), 1.0f);
    EXPECT_EQ(config.getFloatOr("MusicVolume", -1.0f), 0.5f);
    EXPECT_EQ(config.getIntOr("ControlMethod", -1), 1);
    EXPECT_EQ(config.getIntOr("LevelOfDetail", -1), 1);
    EXPECT_EQ(config.getSaveCounter(), 1u) << "the defaults are saved at once";
    EXPECT_EQ(cSingleton<Tesk::cAudioEngine>::mSingleton->getMusicVolume(), 0.5f);
    EXPECT_EQ(app.getPipelineName(), "forward_bloom.pipeline");
    EXPECT_TRUE(f.hasSafeModeEntry());
    EXPECT_EQ(log.count("detail: load Detail : 1"), 3u);

    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    EXPECT_EQ(gui->getSize(), Tesk::sGuiVec2(960.0f, 640.0f));
    EXPECT_EQ(gui->getDpi(), 160);
    EXPECT_NE(dynamic_cast<Tesk::cDockLayout*>(gui->getRootWidget()), nullptr);
    EXPECT_NE(cSingleton<cContentDbClient>::mSingleton, nullptr);
    EXPECT_NE(cSingleton<cDropboxClient>::mSingleton, nullptr);
    EXPECT_NE(cSingleton<cContentManager>::mSingleton, nullptr);
    // The interval counts steps of 1/60 s: 1 is full rate, and the power-save case below expects
    // 2.
    EXPECT_EQ(cocos2d::CCDirectorCaller::sharedDirectorCaller()->getInterval(), 1);

    Tesk::cGameStateManager& states = cSingleton<Tesk::cGameEngine>::mSingleton->getStateManager();
    ASSERT_NE(states.getCurrentStateName(), nullptr);
    EXPECT_STREQ(states.getCurrentStateName(), "splash");
    for (const char* name : {"splash", "ruxgame", "menu", "intro"})
        EXPECT_NE(states.findState(name), nullptr) << name;

    // The splash goes on to the intro, two taps lead on to the menu, which ends safe mode.
    f.reachMenu();
    EXPECT_STREQ(states.getCurrentStateName(), "menu");
    EXPECT_FALSE(f.hasSafeModeEntry());
    EXPECT_FALSE(app.isMarkerSet());
    // The complete list is compared, so a repeated, extra or reordered transition fails as well as
    // a missing one.
    EXPECT_EQ(linesStartingWith(log, "State "),
              (std::vector<std::string>{"State splash: enter from invalid state", "State splash: leave to intro",
                                        "State intro: enter from splash", "State intro: leave to menu",
                                        "State menu: enter from intro"}));
}

// The device suggests level 2, so the rows with 1 and -3 show that the stored value wins over it.
// Clamping turns 250 into 100 and -3 into 0. Level 0 takes the plain pipeline, 1 adds bloom, and 2
// adds shadows; 100 gets the same pipeline as 2.
TEST(LaunchTest, StoredDetailIsClampedAndPicksThePipeline)
{
    const struct
    {
        int stored;
        int detail;
        const char* pipeline;
    } cases[] = {{250, 100, "forward_shadow_bloom.pipeline"},
                 {-3, 0, "forward.pipeline"},
                 {1, 1, "forward_bloom.pipeline"},
                 {2, 2, "forward_shadow_bloom.pipeline"}};
    for (const auto& c : cases)
    {
        AppFixture f(2);
        // storeConfig takes a plain function pointer, which a capturing lambda cannot become, so
        // the value travels in a static. It is assigned on its own line because a static's
        // initialiser would run for the first case alone.
        static int stored;
        stored = c.stored;
        f.storeConfig([](Tesk::cConfig& config) {
            config.setInt("LevelOfDetail", stored);
            config.setInt("PowerSaveMode", 1);
            config.setInt("REW", 0x10005);
        });
        f.launch();
        EXPECT_EQ(f.app().getDetailLevel(), c.detail) << c.stored;
        EXPECT_EQ(f.app().getPipelineName(), c.pipeline) << c.stored;
        EXPECT_EQ(f.config().getSaveCounter(), 1u) << "a stored configuration is not saved at launch";
        EXPECT_EQ(cocos2d::CCDirectorCaller::sharedDirectorCaller()->getInterval(), 2) << "power save: 1/30 s";
        // The launch moves a reward from REW to REW_C and leaves 0 behind; REW_C is where the
        // application looks when it shows a pending reward.
        EXPECT_EQ(f.config().getIntOr("REW_C", -1), 0x10005);
        EXPECT_EQ(f.config().getIntOr("REW", -1), 0);
    }
}

TEST(LaunchTest, ALaunchWithoutUsableDataStopsNamingEveryFile)
{
    // An empty data folder: the boot reads what it can, then the game stops with its own exit code
    // instead of running empty screens, one line per file it cannot use.
    AppFixture f(2, true);
    testing_support::LogCapture log;
    f.launch();
    cocos2d::sRunOptions options;
    options.fixedFrameTime = 1.0 / 60.0;
    // A ceiling of ten seconds of game time: a boot that failed to stop would end here, and the
    // frame count check below would then fail.
    options.frames = 600;
    EXPECT_EQ(cocos2d::CCDirectorCaller::sharedDirectorCaller()->run(options), cGSSplash::kExitUnusableData);
    EXPECT_LT(cocos2d::CCDirectorCaller::sharedDirectorCaller()->getFramesRun(), 600);
    // The level library, themes and voxel description live for the program: an earlier launch in
    // this process may have read them from its own data folder.
    std::vector<std::string> expected = {
        "Start refused: vehicles/vehicles.xml: missing",    "Start refused: levels/tracks.json: missing",
        "Start refused: levels/pro_tracks.json: missing",   "Start refused: levels/garage.json: missing",
        "Start refused: models/driver/skins.json: missing", "Start refused: fonts/font.fnt: missing",
        "Start refused: fonts/font_small.fnt: missing",     "Start refused: fonts/numbers.fnt: missing",
        "Start refused: images/title.png: missing",         "Start refused: images/button_play.png: missing",
    };
    // The lines that depend on earlier launches in this process are dropped whether present or
    // not, so the result is the same when the test runs alone. The remaining lines must match in
    // order.
    std::vector<std::string> refused = linesStartingWith(log, "Start refused: ");
    for (const char* kept :
         {"Start refused: levels/project.json: missing", "Start refused: levels/themes.json: missing",
          "Start refused: levels/voxeldesc.json: missing"})
        refused.erase(std::remove(refused.begin(), refused.end(), kept), refused.end());
    EXPECT_EQ(refused, expected);
    EXPECT_TRUE(log.contains("Splash: no game package data.tpk (missing); reading the loose data folder"));
    EXPECT_FALSE(log.contains("State intro: enter"));
}

// The launch writes the safe-mode entry and reaching the menu removes it. A restart before the
// menu keeps the storage with the entry still in it, so the second launch takes it as a sign of
// failure and starts at detail 0.
TEST(LaunchTest, ALaunchThatNeverReachedTheMenuForcesSafeMode)
{
    AppFixture f(2);
    f.launch();
    EXPECT_FALSE(f.app().isSafeMode());
    f.restart(); // the first run never reached the menu
    f.launch();
    EXPECT_TRUE(f.app().isSafeMode());
    EXPECT_EQ(f.app().getDetailLevel(), 0);
    EXPECT_EQ(f.app().getPipelineName(), "forward.pipeline");
    f.boot(); // the splash makes progress and achievements, so saves go through
    f.app().saveAll();
    EXPECT_EQ(f.config().getIntOr("LevelOfDetail", -1), 0);

    // The settings window's forced choice is not lowered; an unforced one still is.
    f.app().setDetailLevel(2);
    // The argument is the force flag. Safe mode is still on and the level is 2 in both calls:
    // forced, level 2 gets its own pipeline; unforced, safe mode brings it down to the plain one.
    f.app().applyRenderPipeline(true);
    EXPECT_EQ(f.app().getPipelineName(), "forward_shadow_bloom.pipeline");
    f.app().applyRenderPipeline(false);
    EXPECT_EQ(f.app().getPipelineName(), "forward.pipeline");
}

TEST(LaunchTest, ALaunchRemovesTheTemporaryFileOfAKilledSave)
{
    AppFixture f;
    // The file is put in place after the fixture has made the folder and before the launch that
    // must remove it. The temporary stream closes at the end of its statement, so the text is on
    // disk by then.
    const std::string leftOver = f.userFolder() + "/.config.dat.Q7w2Lx";
    std::ofstream(leftOver) << "half a configuration";
    f.launch();
    EXPECT_FALSE(std::filesystem::exists(leftOver));
    EXPECT_TRUE(f.hasSafeModeEntry());
}

TEST(LaunchTest, DeviceModelsPickDetailScaleCapAndInterval)
{
    // The number after the comma matters: iPod4,1 gets detail 0 while iPod4,2 gets 2, and iPad3,2
    // runs at 1/30 s while iPad3,4 runs at 1/60 s. The caps 1.75 and 2.0 are exact in binary, so
    // they can be compared without a tolerance.
    const struct
    {
        const char* model;
        int detail;
        float cap;
        double interval;
    } cases[] = {
        {"iPhone4,1", 1, 2.0f, 1.0 / 60.0}, {"iPad3,4", 2, 1.75f, 1.0 / 60.0}, {"iPhone3,1", 0, 1.75f, 1.0 / 30.0},
        {"desktop", 2, 2.0f, 1.0 / 60.0},   {"iPod4,1", 0, 1.75f, 1.0 / 30.0}, {"iPad3,2", 1, 1.75f, 1.0 / 30.0},
        {"iPad2,5", 1, 2.0f, 1.0 / 60.0},   {"iPod3,1", 0, 2.0f, 1.0 / 30.0},  {"iPhone2,1", 0, 2.0f, 1.0 / 30.0},
        {"iPad1,1", 0, 2.0f, 1.0 / 30.0},   {"iPod5,1", 1, 2.0f, 1.0 / 60.0},  {"iPod4,2", 2, 1.75f, 1.0 / 30.0},
    };
    for (const auto& c : cases)
    {
        const sDeviceDefaults d = deviceDefaultsFor(c.model);
        EXPECT_EQ(d.detailLevel, c.detail) << c.model;
        EXPECT_EQ(d.contentScaleCap, c.cap) << c.model;
        EXPECT_DOUBLE_EQ(d.frameInterval, c.interval) << c.model;
    }
}

// The inner block destroys the fixture while the log capture is still alive, so the lines of the
// teardown are caught. The singleton pointers must be null afterwards, or a later fixture in the
// same process would find pointers to destroyed services.
TEST(LaunchTest, ShutdownDestroysTheServicesInReverseOrder)
{
    testing_support::LogCapture log;
    {
        AppFixture f(2);
        f.launch();
        f.reachMenu();
        EXPECT_NE(cSingleton<cHints>::mSingleton, nullptr) << "the boot made the hints";
    }
    EXPECT_EQ(root_test::serviceLog(log), root_test::expectedServiceLog());
    EXPECT_EQ(log.count("State menu: leave to invalid state"), 1u);
    EXPECT_EQ(cSingleton<cApplication>::mSingleton, nullptr);
    EXPECT_EQ(cSingleton<cContentManager>::mSingleton, nullptr);
    EXPECT_EQ(cSingleton<cHints>::mSingleton, nullptr);
}

} // namespace
