#pragma once

class IRaceWorld;

namespace Tesk
{
class cActor;
class cGameWorld;
} // namespace Tesk

// The second base of the level actors that ask the race world for something (cActorRuxMesh,
// cActorPickable, cActorPickupCloud). The race world hands itself to every actor it takes
// (handRaceWorld, from Tesk::cGameWorld::onActorAdding); other worlds hand nothing and these actors
// do without. Main thread only.
class cRaceWorldUser
{
public:
    virtual ~cRaceWorldUser() = default;
    void setRaceWorld(IRaceWorld* race) { mRaceWorld = race; }

protected:
    // The race world handed down while the actor is in a world (the actor's getWorld()), else null.
    IRaceWorld* raceWorldIn(const Tesk::cGameWorld* world) const { return world != nullptr ? mRaceWorld : nullptr; }

private:
    IRaceWorld* mRaceWorld = nullptr;
};

// What a race world does for every actor it takes: an actor that asks for the race world is handed
// it; other actors are left alone.
void handRaceWorld(Tesk::cActor& actor, IRaceWorld* race);
