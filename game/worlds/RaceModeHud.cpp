/*
 * Builds and refreshes the coin and corn counters, picks wheel effects by theme name and forms
 * replay file names. The label pointers filled by buildCurrencyCounters are what
 * updateCurrencyCounters later takes.
 */
#include "game/worlds/RaceModeHud.h"

#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cUserData.h"
#include "game/vehicles/cActorVehicle.h"
#include "game/worlds/cGameWorldRUX.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

void buildCurrencyCounters(cGameWorldRUX& world, Tesk::cLabel*& coins, Tesk::cLabel*& corn)
{
    Tesk::cDockLayout* hud = world.getHudRoot();
    // Leaves both label pointers as the caller set them, so they should start as null, which
    // updateCurrencyCounters skips.
    if (!hud)
        return;
    const float right = world.hudRight(), top = world.hudTop();
    const char* pictures[2] = {"images/coin.png", "images/corn.png"};
    Tesk::cLabel** labels[2] = {&coins, &corn};
    for (int i = 0; i < 2; ++i)
    {
        // The coin row lies 45 below the safe top and the corn row 75.
        const float y = top - 45.0f - 30.0f * float(i);
        auto* picture = new Tesk::cSprite(pictures[i]);
        picture->setPosition(right - 10.0f, y);
        picture->setScale(0.6f);
        hud->addChild(picture, 1);
        auto* label = new Tesk::cLabel("0", "fonts/font_small.fnt");
        label->setScale(0.7f);
        // Anchored at its right edge, the text grows to the left and keeps clear of the picture as
        // the number gets longer.
        label->setAnchorPoint(Tesk::sGuiVec2(1.0f, 0.5f));
        label->setPosition(right - 20.0f, y);
        hud->addChild(label, 1);
        *labels[i] = label;
    }
}

void updateCurrencyCounters(Tesk::cLabel* coins, Tesk::cLabel* corn)
{
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (!progress)
        return;
    if (coins)
        coins->setText(Tesk::formatGuiText("%u", progress->getCurrency(eCurrency::Coins)));
    if (corn)
        corn->setText(Tesk::formatGuiText("%u", progress->getCurrency(eCurrency::Corn)));
}

sThemeEffects themeEffects(const char* theme, bool ignoreCase)
{
    // A null theme matches no name and so ends at the last pair, like an unknown one.
    auto is = [&](const char* name) {
        return theme && (ignoreCase ? strcasecmp(theme, name) == 0 : std::strcmp(theme, name) == 0);
    };
    if (is("green") || is("islands"))
        return {"particles/smoke.pyro", "particles/dirtbrown.pyro"};
    if (is("sahara"))
        return {"particles/smoke_sahara.pyro", "particles/dirtsahara.pyro"};
    if (is("winter"))
        return {"particles/smokewhite.pyro", "particles/dirtwhite.pyro"};
    return {"particles/smoke_sahara.pyro", "particles/smokewhite.pyro"};
}

void applyThemeEffects(cActorVehicle* car, const char* theme, bool ignoreCase)
{
    // Stops on a null theme before that fallback applies, so the car keeps the effects it has.
    if (!car || !theme)
        return;
    const sThemeEffects effects = themeEffects(theme, ignoreCase);
    car->setWheelSmokeEffect(effects.smoke);
    car->setWheelDirtEffect(effects.dirt);
}

std::string replayFileName(int32_t kind, int32_t trackId)
{
    // Two int values take at most 11 characters each, so the longest name needs 34 plus the
    // terminator and fits in 48.
    char name[48];
    std::snprintf(name, sizeof(name), "replay_%d_%d.rpl", int(kind), int(trackId));
    return name;
}
