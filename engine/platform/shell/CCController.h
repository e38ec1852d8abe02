#pragma once

#include <map>
#include <set>

namespace cocos2d
{

// Controller button codes of the button records.
struct eControllerButton
{
    enum Enum
    {
        None = 0,
        A = 1,
        B = 2,
        DpadLeft = 3,
        DpadRight = 4,
        DpadUp = 5,
        DpadDown = 6,
        Pause = 7,
        X = 8,
        Y = 9,
        LeftShoulder = 10,
        RightShoulder = 11,
    };
};

// Controller kinds of the connect and disconnect records.
struct eControllerKind
{
    enum Enum
    {
        Gamepad = 3,
        ExtendedGamepad = 4,
    };
};

// Turns controller arrivals, departures and button changes into input records: numbers the
// players, keeps the held buttons per player and drops repeated reports of an unchanged button.
// The platform glue (CCDirectorCaller's event pump) calls it. Main thread only.
class MyControllerDelegate
{
public:
    // The lowest player number not in use.
    static int lowestFreePlayer(const std::set<int>& used);

    // A controller arrived as the given player: resets its buttons and pushes the connect record.
    void gameControllerDidConnect(int player, int kind);
    // Removes the player's buttons and pushes the disconnect record; held buttons get no release.
    void gameControllerDidDisconnect(int player, int kind);
    // Pushes 13 (pressed) or 14 (released) when the button's state changes; code 0 does nothing.
    void onControllerButton(int player, int code, bool pressed);
    // The pause (menu) button: always a press and a release of code 7.
    void onControllerPause(int player);

    bool hasPlayer(int player) const { return mButtons.count(player) != 0; }

private:
    std::map<int, int> mButtons; // player -> bit n set = button n held
};

// Owns the controller delegate; one per program, created by the director's initialisation.
class CCControllerDispatcher
{
public:
    CCControllerDispatcher();
    ~CCControllerDispatcher();
    CCControllerDispatcher(const CCControllerDispatcher&) = delete;
    CCControllerDispatcher& operator=(const CCControllerDispatcher&) = delete;

    static CCControllerDispatcher* sharedDispatcher() { return sm_pSharedDispatcher; }
    MyControllerDelegate& getDelegate() { return mDelegate; }

private:
    static CCControllerDispatcher* sm_pSharedDispatcher;
    MyControllerDelegate mDelegate;
};

} // namespace cocos2d
