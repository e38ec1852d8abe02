/*
 * Fills the class registry with the actor types that levels are built from. Each registerClass()
 * names its parent class by string, so a new class belongs after its parent in the list.
 */
#include "game/actors/LevelActors.h"

#include "engine/root/cGameWorld.h"
#include "game/actors/Bridges.h"
#include "game/actors/Hazards.h"
#include "game/actors/LivingObjects.h"
#include "game/actors/Markers.h"
#include "game/actors/Pickups.h"
#include "game/actors/Prefabs.h"
#include "game/actors/ReactiveBridges.h"
#include "game/actors/cActorMultiMesh.h"
#include "game/actors/cActorRope.h"
#include "game/actors/cActorRuxMesh.h"
#include "game/vehicles/cActorVehicle.h"

using namespace Tesk;

void registerLevelActorClasses()
{
    // The class pointer of cActorRuxMesh doubles as the "already done" mark. It is the first game
    // class registered below, so a second call stops here before anything is registered twice.
    if (cActorRuxMesh::sClass != nullptr)
        return;
    // The engine classes come first because names such as cActorMesh and cActor are given as
    // parents further down.
    cGameWorld::registerEngineClasses();
    cActorRuxMesh::registerClass();
    cActorTrigger::registerClass();
    cActorStartGate::registerClass();
    cActorEndGate::registerClass();
    cActorLava::registerClass();
    cActorNitro::registerClass();
    cActorVehicle::registerClass();
    cActorBreakable::registerClass();
    cActorExplodingObject::registerClass();
    cActorMovingBridge::registerClass();
    cActorGravityModifier::registerClass();
    cActorMine::registerClass();
    cActorPickable::registerClass();
    cActorIgnot::registerClass();
    cActorPickupCloud::registerClass();
    cActorFallingBridge::registerClass();
    cActorDescendingBridge::registerClass();
    cActorExplodingBridge::registerClass();
    cActorConstrained::registerClass();
    cActorRocketed::registerClass();
    cActorMultiMesh::registerClass();
    cActorPrefab::registerClass();
    cActorChainBridge::registerClass();
    cActorRope::registerClass();
    cActorSpeedRamp::registerClass();
    cActorLivingObject::registerClass();
    cActorAnimated::registerClass();
}
