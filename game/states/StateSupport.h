#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "game/menus/cLoadingWindow.h"

#include <string>

namespace Tesk
{
class cSprite;
class cWidget;
} // namespace Tesk

namespace states
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

std::string setting(const char* key);
// Queues a change of the game state, due at once, with an empty parameter when none is given.
void changeState(const char* name, const char* parameter = "");
// The GUI root, or null without a GUI.
Tesk::cWidget* guiRoot();
// A sprite of the GUI's white image, scale 1000, black: hides whatever lies behind a screen.
Tesk::cSprite* makeBlackBackdrop();
// Takes the widget out of its parent when it has one.
void removeWidget(Tesk::cWidget* widget);
void logEnter(const char* state, const char* previous);
// Leaves a scene through the loading window: `ready` once its picture covers the screen (tear the
// scene down), `done` when the state may change; both bound weakly to the owner.
template <class T>
void leaveThroughLoading(T* owner, bool waitForCloud, bool menuPicture, void (T::*ready)(), void (T::*done)())
{
    Tesk::cSmartPtr<cLoadingWindow> loading = new cLoadingWindow(waitForCloud);
    loading->getReadyEvent().addListener(fastdelegate::MakeDelegate(owner, ready), owner);
    loading->getDoneEvent().addListener(fastdelegate::MakeDelegate(owner, done), owner);
    loading->show(menuPicture);
}
void logLeave(const char* state, const char* next);
} // namespace states
