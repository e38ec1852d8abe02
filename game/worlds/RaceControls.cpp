/*
 * Defines the pedal, button, help and pause members of cGameWorldRUX with empty bodies, so calling
 * them in any order leaves the world as it was.
 */
#include "engine/gui/sGuiEvent.h"
#include "game/worlds/cGameWorldRUX.h"

// Pedals, HUD buttons and pause: not built yet; every operation here does nothing.

bool cGameWorldRUX::onGuiEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event)
{
    // Returns true whatever the widget or event, and leaves the event unchanged.
    return true;
}
void cGameWorldRUX::onPedalTouch(bool down, int32_t touchId, float x) {}
void cGameWorldRUX::onButton(Tesk::cWidget* button) {}
void cGameWorldRUX::pause() {}
void cGameWorldRUX::resume() {}
void cGameWorldRUX::beginRace() {}
void cGameWorldRUX::showControlsHelp() {}
void cGameWorldRUX::showControllerHelp() {}
void cGameWorldRUX::removeHelpPopup() {}
void cGameWorldRUX::buildPedals() {}
void cGameWorldRUX::buildPauseAndInfoButtons() {}
void cGameWorldRUX::updatePedalSprites(float dt) {}
void cGameWorldRUX::onUpgradeWindowClosed(cCarUpgradeWindow* window) {}
