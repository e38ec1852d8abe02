#pragma once

#include "game/menus/IMenuApplication.h"

class cDeviceAndSystem;
class cSocialGaming;

// What the game states ask of the application object above them, beside what the menu windows ask:
// the application makes the states and hands itself to each. A state made without one (tests) does
// without. Main thread only.
class IStateApplication : public IMenuApplication
{
public:
    // The settings stored at launch are applied (detail and pipeline): the splash boots after that.
    virtual bool areSettingsApplied() const = 0;
    // The start reached the menu: the next start need not fall back to the lowest detail.
    virtual void clearSafeModeMarker() = 0;
    virtual cDeviceAndSystem* getDeviceAndSystem() const = 0;
    // The application listens to the social service the splash makes: its dashboard holds the frame
    // updates while it shows; a change of player is told.
    virtual void listenToSocialGaming(cSocialGaming& social) = 0;
    // Ends the launch overlay that covers the GL view until the splash and intro states have their
    // own screen up. The desktop window shows the GL view from its first frame, so there is no
    // overlay to dismiss and the application does nothing.
    virtual void dismissLaunchScreen() {}
};
