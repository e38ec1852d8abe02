/*
 * Small helpers shared by the game states, built on the engine's singletons. Those that look up a
 * service check it for null first, so states can run without an engine, settings or a GUI, as in
 * tests.
 */
#include "game/states/StateSupport.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/root/cGameEngine.h"

namespace states
{
std::string setting(const char* key)
{
    Tesk::cSettings* settings = service<Tesk::cSettings>();
    // Without settings the result is empty, so callers cannot tell a missing service from an empty
    // value.
    return settings ? settings->getString(key) : std::string();
}

void changeState(const char* name, const char* parameter)
{
    if (Tesk::cGameEngine* engine = service<Tesk::cGameEngine>())
        engine->getStateManager().changeState(name, parameter ? parameter : "", 0, 0.0f);
}

Tesk::cWidget* guiRoot()
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    return gui ? gui->getRootWidget() : nullptr;
}

Tesk::cSprite* makeBlackBackdrop()
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    // Without a GUI the sprite is still made, with a null image, so callers always get a widget to
    // place.
    auto* sprite = new Tesk::cSprite(gui ? gui->getWhiteImage() : nullptr);
    sprite->setScale(1000.0f);
    sprite->setColor(Tesk::sGuiColor3f(0.0f, 0.0f, 0.0f));
    return sprite;
}

void removeWidget(Tesk::cWidget* widget)
{
    if (widget && widget->getParent())
        widget->removeFromParent();
}

void logEnter(const char* state, const char* previous)
{
    Tesk::logMessage(Tesk::kLogInfo, "State %s: enter from %s", state, previous ? previous : "");
}

void logLeave(const char* state, const char* next)
{
    Tesk::logMessage(Tesk::kLogInfo, "State %s: leave to %s", state, next ? next : "");
}
} // namespace states
