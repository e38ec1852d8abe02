/*
 * Shows a stored run as a moving model. The replay's clock and the model are handled apart:
 * postPhysicsUpdate advances the replay, while update copies its current position and rotation to
 * the render node. Playback needs loadReplay and then startPlayback; until the replay reports its
 * playing state, update leaves the model where it was.
 */
#include "game/vehicles/cActorReplayObject.h"

#include "engine/core/cObject.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"

using namespace Tesk;

sClassInfo* cActorReplayObject::sClass = nullptr;

void cActorReplayObject::registerClass()
{
    if (sClass == nullptr)
        sClass = Tesk::registerClass("cActorReplayObject", "cActorMesh", &newInstance);
}

void cActorReplayObject::postPhysicsUpdate(float step)
{
    // The ghost has no physics body, so null is passed in its place. At playback speed 0.5 a step
    // of 0.02 s moves the replay on by 0.01 s.
    if (mReplay)
        mReplay->update(nullptr, mPlaybackSpeed * step);
}

void cActorReplayObject::update(float dt)
{
    cActorMesh::update(dt);
    // Without a model (a car with no ghost, a model that failed to load) there is nothing to place.
    cRenderNodeModel* node = getModelNode();
    if (!mReplay || mReplay->getState() != cReplay::kPlaying || node == nullptr || node->getNode() == 0)
        return;
    const float3& p = mReplay->getPosition();
    const float4& q = mReplay->getRotation();
    node->setTransformComponents(p.x + kSideOffset, p.y, p.z, q.x, q.y, q.z, q.w, 1, 1, 1);
}

bool cActorReplayObject::loadReplay(const char* fileName, int32_t replayId)
{
    // An existing replay is emptied and reused rather than replaced, so a pointer taken from
    // getReplay stays valid across a second load.
    if (mReplay)
        mReplay->clearFrames();
    else
        mReplay = std::make_unique<cReplay>();
    return mReplay->load(fileName, replayId);
}

void cActorReplayObject::startPlayback()
{
    if (mReplay)
        mReplay->startPlayback();
}

void cActorReplayObject::resetPlayback()
{
    if (mReplay)
        mReplay->stop();
    mPlaybackSpeed = 1.0f;
}

void cActorReplayObject::setHidden(bool hidden)
{
    if (cRenderNodeModel* node = getModelNode(); node != nullptr && node->getNode() != 0)
        node->setFlags(hidden ? kHiddenFlags : 0, true);
}

void cActorReplayObject::setOpacity(float alpha)
{
    cRenderNodeModel* node = getModelNode();
    if (node == nullptr || node->getNode() == 0)
        return;
    const std::vector<H3DNodeId> meshes = cRenderNodeModel::collectMeshNodes(node->getNode(), true);
    if (meshes.empty())
        return;
    cRenderResourceMaterial material(cRenderNodeModel::getMeshMaterial(meshes.front()));
    material.setUniform("diffuseColor", false, 1, 1, 1, alpha);
}

float3 cActorReplayObject::getPose() const
{
    return mReplay && mReplay->getState() == cReplay::kPlaying ? mReplay->getPosition() : float3{};
}
