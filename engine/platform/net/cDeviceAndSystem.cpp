/*
 * Opens web links by starting a separate opener program, and keeps a list of local notifications.
 * openURL() checks the connection and the link's scheme before it spawns anything, then stores the
 * process id in mOpeners; reapOpeners() collects finished ones at the next openURL() and at
 * destruction. Notifications are held in memory and logged, with one entry per identifier.
 */
#include "engine/platform/net/cDeviceAndSystem.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/platform/net/HttpGet.h"

#include <algorithm>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
// Building a std::string from null is undefined, so null becomes an empty text.
const char* text(const char* s)
{
    return s ? s : "";
}

// The program's own variables carry its secrets (the database password, the file-storage keys):
// the browser, and whatever it starts in turn, gets the environment without them.
std::vector<char*> openerEnvironment()
{
    std::vector<char*> variables;
    // The list borrows the pointers held in environ rather than copying the strings, so it is
    // built right before the spawn. The null added at the end marks where the array stops.
    for (char** v = environ; v && *v; ++v)
        if (std::strncmp(*v, "PEXARO_", 7) != 0)
            variables.push_back(*v);
    variables.push_back(nullptr);
    return variables;
}
} // namespace

cDeviceAndSystem::cDeviceAndSystem(const std::string& opener) : mOpener(opener)
{
    mInstance = this;
}

cDeviceAndSystem::~cDeviceAndSystem()
{
    reapOpeners();
    // When a newer instance has taken over mInstance, destroying the older one leaves it in place.
    if (mInstance == this)
        mInstance = nullptr;
}

bool cDeviceAndSystem::isInternetReachable() const
{
    Tesk::cSettings* settings = Tesk::cSettings::mSingleton;
    // Just the exact text "0" means offline; without settings the internet counts as reachable.
    return !settings || settings->getString("internet_reachable", "1") != "0";
}

bool cDeviceAndSystem::openURL(const char* url, bool inApp, fastdelegate::FastDelegate1<bool> progress)
{
    (void)inApp;
    (void)progress;
    reapOpeners();
    if (!isInternetReachable())
    {
        Tesk::logMessage(Tesk::kLogInfo, "Connection failed: Please check your internet connection.");
        return false;
    }
    // Only web links reach the browser: a file or program link could run something on this machine.
    if (!Tesk::isHttpUrl(url))
    {
        Tesk::logMessage(Tesk::kLogWarning, "openURL: only http and https links are opened");
        return false;
    }
    // argv needs writable characters, hence the copy. The new process gets its own copy of the
    // arguments, so these locals may end with the call.
    std::string link = url;
    char* argv[] = {mOpener.data(), link.data(), nullptr};
    pid_t pid = 0;
    std::vector<char*> environment = openerEnvironment();
    // Returns an error number directly instead of through errno. Success means that the opener was
    // started, not that a page was shown.
    int error = posix_spawnp(&pid, mOpener.c_str(), nullptr, nullptr, argv, environment.data());
    if (error != 0)
    {
        Tesk::logMessage(Tesk::kLogWarning, "openURL: cannot start %s (error %d)", mOpener.c_str(), error);
        return false;
    }
    mOpeners.push_back(pid);
    return true;
}

void cDeviceAndSystem::reapOpeners()
{
    // With WNOHANG, waitpid returns 0 while the opener still runs, its id once it has ended and -1
    // on an error; the last two drop the entry. The call does not block, so an opener still
    // running at destruction is left to itself.
    mOpeners.erase(
        std::remove_if(mOpeners.begin(), mOpeners.end(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
        mOpeners.end());
}

void cDeviceAndSystem::registerNotifications()
{
    mNotificationsRegistered = true;
    Tesk::logMessage(Tesk::kLogInfo, "Local notifications registered (badge, sound, alert)");
}

void cDeviceAndSystem::scheduleLocalNotification(const char* identifier, int seconds, const char* title,
                                                 const char* body)
{
    removeNotification(text(identifier)); // a new request replaces a pending one of the same name
    mNotifications.push_back({text(identifier), seconds, text(title), text(body)});
    Tesk::logMessage(Tesk::kLogInfo, "Local notification \"%s\" scheduled in %d s: %s / %s", text(identifier), seconds,
                     text(title), text(body));
}

void cDeviceAndSystem::cancelLocalNotification(const char* identifier)
{
    removeNotification(text(identifier));
    Tesk::logMessage(Tesk::kLogInfo, "Local notification \"%s\" cancelled", text(identifier));
}

void cDeviceAndSystem::removeNotification(const std::string& identifier)
{
    mNotifications.erase(std::remove_if(mNotifications.begin(), mNotifications.end(),
                                        [&](const sNotification& n) { return n.identifier == identifier; }),
                         mNotifications.end());
}
