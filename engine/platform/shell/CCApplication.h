#pragma once

#include <string>

namespace cocos2d
{

// Base of the program's application object. Exactly one exists at a time (a second one, or
// destroying one that is not the shared one, stops the program: these are programming errors).
// Everything here runs on the main thread.
class CCApplication
{
public:
    CCApplication();
    virtual ~CCApplication();
    CCApplication(const CCApplication&) = delete;
    CCApplication& operator=(const CCApplication&) = delete;

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // One frame; dt in seconds.
    virtual bool step(float dt) = 0;

    // The frame clock's period in seconds (rounded down to whole 1/60 s display frames).
    virtual void setAnimationInterval(double seconds);
    // Language code of the user's first preferred language (0 English ... 11 Arabic).
    virtual int getLanguage();
    // 5 tablet, 4 otherwise (the desktop).
    virtual int getTargetPlatform();
    // "short(build)", built once.
    virtual const char* getVersionString();

    static CCApplication* sharedApplication();
    // Null when none exists; for callers that may run before the launch.
    static CCApplication* peekSharedApplication() { return sm_pSharedApplication; }

    // Calls applicationDidFinishLaunching and, when it succeeds, starts the frame clock. The frame
    // loop itself is run by CCDirectorCaller::run.
    int run();

private:
    static CCApplication* sm_pSharedApplication;
    std::string mVersion;
};

// Maps a locale text such as "pt_BR.UTF-8" or "pt-BR" to the language code: "en" 0, "zh" 1, "fr" 2,
// "it" 3, "de" 4, "es" 5, "ru" 6, "ko" 7, "ja" 8, "hu" 9, "pt" 10, "ar" 11; anything else 0.
int languageCodeFromLocale(const char* locale);

// Display density: 132 (tablet), 163 (phone), 160 (other) dots per inch times the screen scale.
struct eDeviceIdiom
{
    enum Enum
    {
        Phone,
        Tablet,
        Other,
    };
};
int screenDPIFor(eDeviceIdiom::Enum idiom, float scale);
// The density of this machine's screen, computed once (a desktop screen at scale 1).
int getScreenDPI();

// Shows a message to the user without waiting for an answer. Here it goes to the log: a modal
// desktop dialog would stop the frame loop.
void showMessageBox(const char* message, const char* title);

// Stops the program with an assertion report when the condition is false (programming errors).
void shellAssert(bool condition, const char* text);

} // namespace cocos2d
