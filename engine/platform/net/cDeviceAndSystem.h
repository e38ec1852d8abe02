#pragma once

#include "engine/core/FastDelegate.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The platform services the game reaches outside its own scene: opening links in the desktop browser,
// asking whether the internet is reachable, and local notifications. One instance for the whole
// program, reachable through mInstance, which its constructor sets. Main thread only.
class cDeviceAndSystem
{
public:
    // A scheduled local notification, as recorded by the stand-in.
    struct sNotification
    {
        std::string identifier;
        int seconds = 0;
        std::string title;
        std::string body;
    };

    // `opener` is the program that hands a link to the desktop browser; it gets the link as its only
    // argument and is started directly, never through a shell, without the program's "PEXARO_"
    // environment variables (they hold secrets).
    explicit cDeviceAndSystem(const std::string& opener = "xdg-open");
    ~cDeviceAndSystem();
    cDeviceAndSystem(const cDeviceAndSystem&) = delete;
    cDeviceAndSystem& operator=(const cDeviceAndSystem&) = delete;

    // Opens an http or https link in the desktop browser, which also serves as the in-app web page
    // (`inApp`) and the store page. Without a connection it tells the player "Connection failed" /
    // "Please check your internet connection." and returns false; also false for any other kind of
    // link or when the opener cannot be started. `progress` is for a store sheet that loads in
    // place; the browser has none, so it is never called.
    bool openURL(const char* url, bool inApp, fastdelegate::FastDelegate1<bool> progress);

    // From the setting "internet_reachable" (1 when absent).
    bool isInternetReachable() const;

    // Local notifications: a stand-in that records and logs what is scheduled and cancelled.
    void registerNotifications();
    void scheduleLocalNotification(const char* identifier, int seconds, const char* title, const char* body);
    void cancelLocalNotification(const char* identifier);
    bool areNotificationsRegistered() const { return mNotificationsRegistered; }
    const std::vector<sNotification>& getScheduledNotifications() const { return mNotifications; }

    static inline cDeviceAndSystem* mInstance = nullptr;

private:
    // Collects openers that have finished, so none is left as a zombie.
    void reapOpeners();
    void removeNotification(const std::string& identifier);

    std::string mOpener;
    std::vector<pid_t> mOpeners;
    bool mNotificationsRegistered = false;
    std::vector<sNotification> mNotifications;
};
