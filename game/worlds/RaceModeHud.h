#pragma once

#include <cstdint>
#include <string>

namespace Tesk
{
class cLabel;
}
class cActorVehicle;
class cGameWorldRUX;

// What the story and challenge modes share: the coin and corn counters at the HUD's top right, the
// wheel smoke and dirt of the track's theme, and the names of their replay files.

// The two pictures and their labels ("0") on the HUD root; the labels come back through the
// pointers (the GUI tree owns them).
void buildCurrencyCounters(cGameWorldRUX& world, Tesk::cLabel*& coins, Tesk::cLabel*& corn);
// The player's coin and corn totals into the labels (either may be null).
void updateCurrencyCounters(Tesk::cLabel* coins, Tesk::cLabel* corn);
// The wheel smoke and dirt effect files of a theme; `ignoreCase` compares the names without case
// (the challenge tracks' catalog is written by hand).
struct sThemeEffects
{
    const char* smoke;
    const char* dirt;
};
sThemeEffects themeEffects(const char* theme, bool ignoreCase);
// Gives the car the theme's wheel smoke and dirt (nothing without a theme).
void applyThemeEffects(cActorVehicle* car, const char* theme, bool ignoreCase);
// The replay file of a track's best run: "replay_%d_%d.rpl" of the race kind (0 story, 1 challenge)
// and the track id.
std::string replayFileName(int32_t kind, int32_t trackId);
