#include "game/worlds/cGameWorldRUX.h"

// End of a run, panels, chest rewards and the in-place restart: not built yet; every operation
// here does nothing.

void cGameWorldRUX::restart() {}
void cGameWorldRUX::finishRace(int32_t reason) {}
void cGameWorldRUX::checkRaceEnd() {}
void cGameWorldRUX::onRaceEnd(int32_t reason) {}
void cGameWorldRUX::commitCollectedChests() {}
void cGameWorldRUX::showCrashedBanner() {}
void cGameWorldRUX::showPausePanel() {}
void cGameWorldRUX::showResultPanel(int32_t reason) {}
void cGameWorldRUX::showChestRewardPanel() {}
void cGameWorldRUX::revealReward(bool next) {}
void cGameWorldRUX::placeChestMarkers() {}
