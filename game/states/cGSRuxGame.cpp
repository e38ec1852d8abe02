#include "engine/core/cLogger.h"
#include "game/data/cUserData.h"
#include "game/menus/cMessageBox.h"
#include "game/states/StateSupport.h"
#include "game/states/IStateApplication.h"
#include "game/states/cGameStates.h"
#include "game/worlds/cGameDistanceMode.h"
#include "game/worlds/cGameRaceMode.h"

cGSRuxGame::~cGSRuxGame() = default;

IMenuApplication* cGSRuxGame::getApplication()
{
    return mApp;
}

void cGSRuxGame::enter(const char* previous, const char* parameter)
{
    states::logEnter("ruxgame", previous);
    mParameter = parameter ? parameter : "";
    const bool challenge = mParameter == "challenge";
    Tesk::logMessage(Tesk::kLogInfo, "Race: %s race", challenge ? "challenge" : "story");
    mWorld.reset();
    if (challenge)
        mWorld = std::make_unique<cGameRaceMode>(this);
    else
        mWorld = std::make_unique<cGameDistanceMode>(this);
    mWorld->start();
    if (mWorld->isRefused())
    {
        refuseRace(challenge, mWorld->getRefusal());
        return;
    }
    if (cUserData* progress = states::service<cUserData>())
        progress->setFeature(eFeatureFlag::RaceStarted);
}

void cGSRuxGame::refuseRace(bool challenge, std::string why)
{
    // Its data is missing or damaged (the world has logged what): the player is told and taken
    // back to the track select, the farm behind it.
    mWorld.reset();
    Tesk::cSmartPtr<cMessageBox> box(new cMessageBox(
        "RACE NOT STARTED", Tesk::sGuiText(("\nThe race cannot start:\n" + why).c_str(), true), 1, false, 50.0f));
    box->show();
    states::changeState("menu", challenge ? "protrackselect" : "mapselect");
}

void cGSRuxGame::update(float dt)
{
    if (mWorld)
        mWorld->update(dt);
}

void cGSRuxGame::leave(const char* next)
{
    mWorld.reset();
    states::logLeave("ruxgame", next);
}

void cGSRuxGame::pause(const char* pushed)
{
    if (mWorld)
        mWorld->pause();
}

void cGSRuxGame::exitToGarage()
{
    states::leaveThroughLoading(this, false, true, &cGSRuxGame::onLoadingReady, &cGSRuxGame::onExitDone);
}

void cGSRuxGame::restartRace()
{
    states::leaveThroughLoading(this, false, false, &cGSRuxGame::onLoadingReady, &cGSRuxGame::onRestartDone);
}

void cGSRuxGame::onLoadingReady()
{
    // The world's own buttons may have started this: it is deleted from the loading window's event,
    // never from inside its own call.
    mWorld.reset();
}

void cGSRuxGame::onExitDone()
{
    states::changeState("menu");
}

void cGSRuxGame::onRestartDone()
{
    // The same kind of race again: a challenge restarts as a challenge.
    enter("menu", mParameter.c_str());
}
