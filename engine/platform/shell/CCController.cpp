/*
 * Turns controller reports into input records on the director's queue, which the application step
 * later drains. The delegate keeps one bit mask of held buttons per player, and connecting,
 * disconnecting and button changes keep that mask in step with the records sent. The dispatcher
 * owns the delegate and registers itself as the shared one when constructed.
 */
#include "engine/platform/shell/CCController.h"

#include "engine/platform/shell/CCApplication.h"
#include "engine/platform/shell/CCDirector.h"

namespace cocos2d
{

CCControllerDispatcher* CCControllerDispatcher::sm_pSharedDispatcher = nullptr;

CCControllerDispatcher::CCControllerDispatcher()
{
    shellAssert(!sm_pSharedDispatcher, "! sm_pSharedDispatcher");
    sm_pSharedDispatcher = this;
}

CCControllerDispatcher::~CCControllerDispatcher()
{
    if (sm_pSharedDispatcher == this)
        sm_pSharedDispatcher = nullptr;
}

int MyControllerDelegate::lowestFreePlayer(const std::set<int>& used)
{
    int player = 0;
    while (used.count(player))
        ++player;
    return player;
}

void MyControllerDelegate::gameControllerDidConnect(int player, int kind)
{
    mButtons[player] = 0;
    CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::ControllerConnected, player, kind));
}

void MyControllerDelegate::gameControllerDidDisconnect(int player, int kind)
{
    mButtons.erase(player);
    CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(eInputEvent::ControllerDisconnected, player, kind));
}

void MyControllerDelegate::onControllerButton(int player, int code, bool pressed)
{
    // Button n is bit n of an int, so code 30 is the highest that stays clear of the sign bit.
    if (code <= 0 || code > 30)
        return;
    int& bits = mButtons[player];
    const int bit = 1 << code;
    // With A (code 1) held the mask is 2, so a second press is dropped and a release brings it
    // back to 0.
    if (((bits & bit) != 0) == pressed)
        return;
    bits = pressed ? (bits | bit) : (bits & ~bit);
    CCDirector::sharedDirector()->pushInputEvent(sInputEvent::ints(
        pressed ? eInputEvent::ControllerButtonPressed : eInputEvent::ControllerButtonReleased, player, code));
}

void MyControllerDelegate::onControllerPause(int player)
{
    CCDirector* director = CCDirector::sharedDirector();
    // Bypasses the held mask, so each call yields both records.
    director->pushInputEvent(sInputEvent::ints(eInputEvent::ControllerButtonPressed, player, eControllerButton::Pause));
    director->pushInputEvent(
        sInputEvent::ints(eInputEvent::ControllerButtonReleased, player, eControllerButton::Pause));
}

} // namespace cocos2d
