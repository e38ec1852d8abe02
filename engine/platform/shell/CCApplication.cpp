/*
 * Keeps the one application object and answers questions about language, screen density and
 * version. The constructor registers the object and the destructor clears it, so one must exist
 * before sharedApplication is called. Launching and the frame interval both end at
 * CCDirectorCaller, which owns the clock.
 */
#include "engine/platform/shell/CCApplication.h"

#include "engine/core/cLogger.h"
#include "engine/platform/shell/CCDirectorCaller.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef PEXARO_VERSION_SHORT
#define PEXARO_VERSION_SHORT "0.1"
#endif
#ifndef PEXARO_VERSION_BUILD
#define PEXARO_VERSION_BUILD "1"
#endif

namespace cocos2d
{

CCApplication* CCApplication::sm_pSharedApplication = nullptr;

void shellAssert(bool condition, const char* text)
{
    // Unlike the standard assert, this check also runs in builds that define NDEBUG.
    if (!condition)
    {
        std::fprintf(stderr, "Assertion failed: %s\n", text);
        std::abort();
    }
}

CCApplication::CCApplication()
{
    shellAssert(!sm_pSharedApplication, "! sm_pSharedApplication");
    sm_pSharedApplication = this;
}

CCApplication::~CCApplication()
{
    shellAssert(this == sm_pSharedApplication, "this == sm_pSharedApplication");
    sm_pSharedApplication = nullptr;
}

CCApplication* CCApplication::sharedApplication()
{
    shellAssert(sm_pSharedApplication != nullptr, "sm_pSharedApplication");
    return sm_pSharedApplication;
}

int CCApplication::run()
{
    // A failed launch leaves the clock unstarted, yet run still returns 0.
    if (applicationDidFinishLaunching())
        CCDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void CCApplication::setAnimationInterval(double seconds)
{
    CCDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
}

int languageCodeFromLocale(const char* locale)
{
    if (!locale)
        return 0;
    // The language is the letters before the region or encoding part.
    char code[8] = {};
    size_t n = 0;
    // Stops after 7 letters so the zeroed array keeps its terminator. "pt_BR.UTF-8" gives "pt",
    // index 10 below.
    while (locale[n] && std::isalpha(static_cast<unsigned char>(locale[n])) && n < sizeof(code) - 1)
    {
        code[n] = char(std::tolower(static_cast<unsigned char>(locale[n])));
        ++n;
    }
    // The position in this list is the returned code, so new languages go at the end.
    static const char* const kCodes[] = {"en", "zh", "fr", "it", "de", "es", "ru", "ko", "ja", "hu", "pt", "ar"};
    for (int i = 0; i < int(sizeof(kCodes) / sizeof(kCodes[0])); ++i)
        if (std::strcmp(code, kCodes[i]) == 0)
            return i;
    return 0;
}

int CCApplication::getLanguage()
{
    // The first preferred language: LANGUAGE lists them separated by ':'; else the message locale.
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(var);
        // An empty variable is skipped, but the first filled one decides: LANGUAGE "nl:de" gives
        // 0, not German.
        if (value && *value)
            return languageCodeFromLocale(value);
    }
    return 0;
}

int CCApplication::getTargetPlatform()
{
    return 4;
}

const char* CCApplication::getVersionString()
{
    if (mVersion.empty())
        mVersion = PEXARO_VERSION_SHORT "(" PEXARO_VERSION_BUILD ")";
    // The pointer stays valid as long as this object, since the text is never changed once built.
    return mVersion.c_str();
}

int screenDPIFor(eDeviceIdiom::Enum idiom, float scale)
{
    float density = 160.0f;
    if (idiom == eDeviceIdiom::Tablet)
        density = 132.0f;
    else if (idiom == eDeviceIdiom::Phone)
        density = 163.0f;
    // The fraction is cut off: a phone at scale 1.5 gives 244, not 244.5.
    return int(density * scale);
}

int getScreenDPI()
{
    static int dpi = -1;
    if (dpi == -1)
        dpi = screenDPIFor(eDeviceIdiom::Other, 1.0f);
    return dpi;
}

void showMessageBox(const char* message, const char* title)
{
    // Null texts become empty ones, as %s must not receive null.
    Tesk::logMessage(Tesk::kLogInfo, "%s: %s", title ? title : "", message ? message : "");
}

} // namespace cocos2d
