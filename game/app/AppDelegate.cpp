/*
 * Turns a command line into checked options and runs the game with them from launch to shutdown.
 * parseCommandLine fills an sCommandLine or stops at the first error, and runPexaro takes that
 * result, checks the data folder and input script, and loads the settings. The settings name a
 * device model, from which deviceDefaultsFor derives detail, scale cap and frame interval. The
 * application object is built before the view, the director caller then runs the frames, and
 * teardown follows in a fixed order.
 */
#include "game/app/AppDelegate.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cTimer.h"
#include "engine/horde3d/extensions/Pyro.h"
#include "engine/platform/shell/CCDirector.h"
#include "engine/platform/shell/CCDirectorCaller.h"
#include "engine/platform/shell/cInputScript.h"
#include "engine/platform/shell/cSdlView.h"
#include "game/app/cApplication.h"
#include "game/online/OnlineHttp.h"
#include "game/online/cContentDbClient.h"
#include "game/online/cDropboxClient.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// The wall clock of a run at a fixed frame time: 2026-01-01 00:00 UTC.
const int64_t kFixedRunUnixTime = 1767225600;

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Succeeds only if the whole text is one number: "12" passes, while "12x" and an empty string
// fail. The output is written even on failure, so callers must test the result first.
bool parseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && *end == '\0';
}
} // namespace

// Three independent tables are matched against the model, and a field that no row matches keeps
// its sDeviceDefaults value. "iPad3,1" gets detail 1, cap 1.75 and 30 frames a second; "iPad3,4"
// gets only the cap.
sDeviceDefaults deviceDefaultsFor(const std::string& m)
{
    sDeviceDefaults d;
    if (m == "iPod4,1" || contains(m, "iPhone3,") || contains(m, "iPad1,") || m == "iPod3,1" || m == "iPhone2,1")
        d.detailLevel = 0;
    else if (m == "iPod5,1" || contains(m, "iPad2,") || m == "iPad3,1" || m == "iPad3,2" || m == "iPad3,3" ||
             contains(m, "iPhone4,"))
        d.detailLevel = 1;
    if (contains(m, "iPad3,") || contains(m, "iPhone3,") || contains(m, "iPod4,"))
        d.contentScaleCap = 1.75f;
    if (contains(m, "iPad1,") || m == "iPad3,1" || m == "iPad3,2" || m == "iPad3,3" || contains(m, "iPhone3,") ||
        contains(m, "iPhone2,") || contains(m, "iPod3,") || contains(m, "iPod4,"))
        d.frameInterval = 1.0 / 30.0;
    return d;
}

const char* commandLineUsage()
{
    return "usage: pexaro [options]\n"
           "  --frames N            run N frames, then quit\n"
           "  --screenshot FILE     write the last frame as a PNG\n"
           "  --input FILE          replay timed input from FILE (see the README)\n"
           "  --data DIR            the game's data folder (default: next to the program)\n"
           "  --fixed-dt SECONDS    every frame lasts SECONDS (deterministic runs)\n"
           "  --help                show this text\n";
}

// Parsing ends at the first error, but options read before it stay in the result, so callers must
// look at the error before using them. A repeated option keeps its last value.
sCommandLine parseCommandLine(int argc, const char* const* argv)
{
    sCommandLine c;
    for (int i = 1; i < argc && c.error.empty(); ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            // Help does not end the parsing, so a bad option after it still sets the error.
            c.help = true;
            continue;
        }
        const bool takesValue =
            arg == "--frames" || arg == "--screenshot" || arg == "--input" || arg == "--data" || arg == "--fixed-dt";
        if (!takesValue)
        {
            c.error = "unknown option " + arg;
            break;
        }
        if (i + 1 >= argc)
        {
            c.error = arg + " needs a value";
            break;
        }
        // Advancing the index here keeps the value from being read as an option. Whatever follows
        // is taken, even if it starts with dashes: "--frames --help" fails as a bad number.
        const char* value = argv[++i];
        double number = 0.0;
        if (arg == "--frames")
        {
            // The round trip through int refuses fractions: 2.5 becomes 2, which differs. Zero is
            // accepted.
            if (!parseNumber(value, number) || number < 0 || number > 1e9 || number != double(int(number)))
                c.error = "--frames needs a whole number of frames";
            else
                c.frames = int(number);
        }
        else if (arg == "--fixed-dt")
        {
            // The negated comparison also refuses NaN, for which "number <= 0.0" would be false.
            if (!parseNumber(value, number) || !(number > 0.0) || number > 1.0)
                c.error = "--fixed-dt needs seconds above 0 and at most 1";
            else
                c.fixedFrameTime = number;
        }
        else if (arg == "--screenshot")
            c.screenshot = value;
        else if (arg == "--input")
            c.inputScript = value;
        else
            c.dataFolder = value;
    }
    return c;
}

int runPexaro(const sCommandLine& options, const std::string& defaultDataFolder)
{
    const std::string dataFolder = options.dataFolder.empty() ? defaultDataFolder : options.dataFolder;
    // Everything the command line names is checked before the launch writes its safe-mode marker:
    // a run that stops here must not send the next one into safe mode.
    struct stat folder = {};
    if (stat(dataFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    {
        Tesk::logMessage(Tesk::kLogError, "Application: no data folder %s", dataFolder.c_str());
        // Exit code 2 means that something named on the command line is unusable; 1 means that the
        // launch itself failed.
        return options.dataFolder.empty() ? 1 : 2;
    }
    std::unique_ptr<cocos2d::cInputScript> script;
    if (!options.inputScript.empty())
    {
        script = std::make_unique<cocos2d::cInputScript>();
        if (!script->load(options.inputScript))
            return 2;
        // A script's "wait" lets the servers answer: requests, database workers and a sign-in.
        script->setBusyCheck([] {
            // Looked up on each call, because the client may not exist at that moment; a null
            // pointer counts as not signing in.
            const cDropboxClient* files = cSingleton<cDropboxClient>::mSingleton;
            return getRunningHttpRequestCount() > 0 || getRunningDbWorkerCount() > 0 || (files && files->isSigningIn());
        });
    }

    Tesk::cSettings settings;
    if (!settings.load(dataFolder + "/settings.cfg"))
        Tesk::logMessage(Tesk::kLogWarning, "Application: no settings in %s; using defaults", dataFolder.c_str());

    // The device model is a setting, so the launch tables can be chosen and tested on a desktop.
    const std::string model = settings.getString("device_model", "desktop");
    // The fallback "desktop" matches no table, so the defaults stay unchanged.
    const sDeviceDefaults device = deviceDefaultsFor(model);
    Tesk::logMessage(Tesk::kLogInfo, "Application: device %s, detail %d", model.c_str(), device.detailLevel);

    sAppSetup setup;
    setup.dataFolder = dataFolder;
    setup.detailLevel = device.detailLevel;
    // A run at a fixed frame time repeats itself, wall clock included.
    if (options.fixedFrameTime > 0.0)
    {
        // Both calls come before the application is constructed, so its start-up code already sees
        // the fixed clock and seed.
        Tesk::setUnixTimeOverride(kFixedRunUnixTime);
        // The particles' generator would seed itself from the processor time the launch took.
        h3dSeedPyroRandom(uint32_t(kFixedRunUnixTime));
    }
    auto app = std::make_unique<MyApplication>(setup);
    cocos2d::CCDirector* director = cocos2d::CCDirector::sharedDirector();
    director->setSmoothDeltaTime(true);

    std::unique_ptr<cocos2d::cSdlView> view(cocos2d::cSdlView::create({}));
    if (!view)
        return 1;
    // A desktop window has no safe-area insets and a content scale of 1.
    director->setAnimationInterval(device.frameInterval);

    app->run();
    cocos2d::sRunOptions run;
    run.frames = options.frames;
    run.screenshot = options.screenshot;
    // Null when no script was given. The caller gets a plain pointer, so the script must outlive
    // the run below.
    run.inputScript = script.get();
    run.fixedFrameTime = options.fixedFrameTime;
    const int code = cocos2d::CCDirectorCaller::sharedDirectorCaller()->run(run);
    script.reset(); // its controllers go while SDL still runs
    // The application goes before the director caller and the view, and SDL_Quit comes last, once
    // the window's owner is gone.
    app.reset();
    Tesk::logMessage(Tesk::kLogInfo, "Application: shut down");
    cocos2d::CCDirectorCaller::destroy();
    view.reset();
    SDL_Quit();
    return code;
}
