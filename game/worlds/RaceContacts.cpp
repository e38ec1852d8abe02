#include "game/worlds/cGameWorldRUX.h"

#include <LinearMath/btVector3.h>

// Contacts, pickups, crash, plane constraint, air lean and air time: not built yet; every
// operation here does nothing.

void cGameWorldRUX::onActorContact(Tesk::cActor* actor, Tesk::cActor* other) {}
void cGameWorldRUX::setupMaterialSounds() {}
void cGameWorldRUX::dispatchContacts() {}
void cGameWorldRUX::checkWheelHazards() {}
void cGameWorldRUX::onPhysicsContactAdded(Tesk::cActor* actorA, Tesk::cActor* actorB, const btVector3& positionOnA,
                                          const btVector3& normalOnB)
{}
void cGameWorldRUX::attachPlaneConstraint() {}
void cGameWorldRUX::removePlaneConstraint() {}
void cGameWorldRUX::updateAirLean(float dt) {}
void cGameWorldRUX::updateAirTime(float dt) {}
void cGameWorldRUX::crashCar() {}
void cGameWorldRUX::startSlowMotion(float dt) {}
void cGameWorldRUX::endSlowMotion(float dt) {}
