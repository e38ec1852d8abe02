#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/core/cLogger.h"
#include "engine/gui/cSprite.h"
#include "game/data/cUserData.h"
#include "game/states/StateSupport.h"
#include "game/states/cGameStates.h"

#include <cstring>

void cGSRuxGame::enter(const char* previous, const char* parameter)
{
    states::logEnter("ruxgame", previous);
    mParameter = parameter ? parameter : "";
    const bool challenge = mParameter == "challenge";
    Tesk::logMessage(Tesk::kLogInfo, "Race: %s race", challenge ? "challenge" : "story");
    // A race was started.
    if (cUserData* progress = states::service<cUserData>())
        progress->setFeature(0x04);

    // Until the race world comes: a dark screen that names the race.
    states::removeWidget(mLayout.get());
    mLayout = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, Tesk::sGuiVec2(960.0f, 640.0f), true);
    Tesk::cSprite* backdrop = states::makeBlackBackdrop();
    backdrop->setColor(Tesk::sGuiColor3f(0.08f, 0.12f, 0.2f));
    mLayout->addChildWithTag(backdrop, -1, 999);
    auto* label = new Tesk::cLabel(challenge ? "CHALLENGE RACE" : "STORY RACE", "fonts/font.fnt");
    label->setAnchorPoint(Tesk::sGuiVec2(0.5f, 0.5f));
    label->setPosition(480.0f, 320.0f);
    mLayout->addChildWithTag(label, 0, 1);
    if (Tesk::cWidget* root = states::guiRoot())
        root->addChild(mLayout.get(), 0);
}

void cGSRuxGame::leave(const char* next)
{
    states::removeWidget(mLayout.get());
    mLayout.reset();
    states::logLeave("ruxgame", next);
}
