#pragma once

#include "engine/core/IBaseState.h"
#include "engine/core/cSmartPtr.h"

#include <memory>
#include <string>

namespace Tesk
{
class cGameWorld;
class cRenderSampleScene;
class cViewport3D;
} // namespace Tesk

// The four game states, registered as "splash", "ruxgame", "menu" and "intro". For now each is the
// least of itself: the splash creates the game singletons and moves on to the intro, the intro to
// the menu, and the menu marks the start-up as completed (the safe-mode marker goes) and shows the
// engine's sample scene through the pipeline of the graphics level in place of the farm hub.
// Windows and loading arrive with the game states themselves. Constructing one creates nothing.
class cGameStateBase : public Tesk::IBaseState
{
public:
    explicit cGameStateBase(const char* name) : mName(name) {}
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override {}
    void leave(const char* next) override;
    const std::string& getName() const { return mName; }

private:
    std::string mName;
};

class cGSSplash : public cGameStateBase
{
public:
    cGSSplash() : cGameStateBase("splash") {}
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;

private:
    // The game singletons in their start-up order, and the catalogs.
    void createGameData();

    bool mLeaving = false;
};

class cGSRuxGame : public cGameStateBase
{
public:
    cGSRuxGame() : cGameStateBase("ruxgame") {}
};

class cGSMenu : public cGameStateBase
{
public:
    cGSMenu();
    ~cGSMenu() override;
    void enter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void leave(const char* next) override;

    Tesk::cGameWorld* getWorld() const { return mWorld.get(); }

private:
    void closeWorld();

    std::unique_ptr<Tesk::cGameWorld> mWorld;
    std::unique_ptr<Tesk::cRenderSampleScene> mScene;
    // The scene's picture in the GUI root at z 0, under every window, as the hub's will be.
    Tesk::cSmartPtr<Tesk::cViewport3D> mViewport;
};

class cGSIntro : public cGameStateBase
{
public:
    cGSIntro() : cGameStateBase("intro") {}
    void update(float dt) override;

private:
    bool mLeaving = false;
};
