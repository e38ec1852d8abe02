#include "game/worlds/cGameWorldRUX.h"

#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cViewport3D.h"
#include "engine/physics/BulletRigidBody.h"
#include "engine/physics/BulletShape.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>

// Start-up, frame, camera and streaming: the skeleton; the operations below do nothing yet.

cGameWorldRUX::cGameWorldRUX(cRuxGameCallback* callback) : Tesk::cGameWorld(false, false, true), mCallback(callback) {}

cGameWorldRUX::~cGameWorldRUX() = default;

void cGameWorldRUX::update(float dt) {}
void cGameWorldRUX::updateSoundCooldowns(float dt) {}
void cGameWorldRUX::start() {}
void cGameWorldRUX::buildHud() {}
void cGameWorldRUX::buildProgress() {}
void cGameWorldRUX::updateProgress() {}

float& cGameWorldRUX::impactCooldown(int material)
{
    return mSoundCooldowns[material >= 0 && material < 6 ? material : 0];
}

void cGameWorldRUX::applyLiftImpulse(float x, float y, float z, float force, float zMin, float zMax) {}
float cGameWorldRUX::getCarDistance() const
{
    return 0.0f;
}
float cGameWorldRUX::getCarFront() const
{
    return 0.0f;
}
float cGameWorldRUX::getGroundHeight(float z) const
{
    return 0.0f;
}
int32_t cGameWorldRUX::countAffordableUpgrades() const
{
    return 0;
}
bool cGameWorldRUX::storeBestDistance(float distance)
{
    return false;
}
float cGameWorldRUX::getBestDistance() const
{
    return 0.0f;
}
void cGameWorldRUX::setTimeScaleFor(float duration, float scale) {}
void cGameWorldRUX::applyLiftImpulse(float force, float zMin, float zMax) {}
void cGameWorldRUX::buildTrackBounds() {}
void cGameWorldRUX::placeCarAtStart() {}
void cGameWorldRUX::updateBackWall() {}
void cGameWorldRUX::updateCameraAndStreaming(float dt) {}
cLevelComponent_Heightmap* cGameWorldRUX::getHeightmap() const
{
    return nullptr;
}
void cGameWorldRUX::loadNodeStreamFromStart() {}
void cGameWorldRUX::showFirstGroundSegments() {}
