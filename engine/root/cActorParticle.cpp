/*
 * Shows a particle effect at an actor's position and watches for its end. Settings made before the
 * actor enters a world are stored and handed to the effect node when createNode makes it; changing
 * a filename later rebuilds the node. update advances the effect and, once it has run out,
 * restarts it in an editor world or, if asked to, removes the actor elsewhere. Editor worlds also
 * get a marker model, which is the node reported for the actor.
 */
#include "engine/root/cActorParticle.h"

#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameWorld.h"

namespace Tesk
{

sClassInfo* cActorParticle::sClass = nullptr;

void cActorParticle::registerClass()
{
    sClass = Tesk::registerClass("cActorParticle", "cActor", &newInstance);
    sClass->properties.push_back(new cProperty_string(
        "EffectFilename", 0,
        "Group:ActorParticle;Desc:Effect filename(*.effect.xml);editorType:FileOpenDialog;editorTypeInfo:Effect "
        "files(*.xml)|*.xml",
        &cActorParticle::getEffectFilename, &cActorParticle::setEffectFilename));
    sClass->properties.push_back(new cProperty_string(
        "MaterialFilename", 0,
        "Group:ActorParticle;Desc:Material filename(*.material.xml);editorType:FileOpenDialog;editorTypeInfo:Material "
        "files(*.xml)|*.xml",
        &cActorParticle::getMaterialFilename, &cActorParticle::setMaterialFilename));
    sClass->properties.push_back(new cProperty_vec3("EmitterDirection", 0, "", &cActorParticle::getEmitterDirection,
                                                    &cActorParticle::setEmitterDirection));
    sClass->properties.push_back(
        new cProperty_vec3("AirVector", 0, "", &cActorParticle::getAirVector, &cActorParticle::setAirVector));
    sClass->properties.push_back(
        new cProperty_bool("Emitting", 0, "", &cActorParticle::getEmitting, &cActorParticle::setEmitting));
    sClass->properties.push_back(new cProperty_bool("RemoveOnFinish", 0, "", &cActorParticle::getRemoveOnFinish,
                                                    &cActorParticle::setRemoveOnFinish));
}

cActorParticle::cActorParticle() = default;
cActorParticle::~cActorParticle() = default;

void cActorParticle::placeNodes()
{
    // Either node may be missing, as the marker is outside editor worlds. The casts give the
    // braced list a single element type, which the loop needs.
    for (cRenderNode* node :
         {static_cast<cRenderNode*>(mEffectNode.get()), static_cast<cRenderNode*>(mMarkerNode.get())})
        if (node != nullptr)
            node->setTransform(mPosition.x, mPosition.y, mPosition.z, 0, 0, 0, 1, 1, 1);
}

void cActorParticle::createNode(cRenderWorld* world)
{
    cRenderResourceMaterial material(mMaterialFilename.c_str(), 0);
    material.loadFromFile();
    cRenderResourcePyro effect(mEffectFilename.c_str(), 0);
    effect.loadFromFile();
    mEffectNode = std::make_unique<cRenderNodePyro>(world, effect.getHandle(), "", material.getHandle());
    // A fresh node knows none of the actor's settings, so the stored ones are handed over here.
    mEffectNode->setEmitterFactor(mEmitterFactor);
    mEffectNode->setEmitterDirection(mEmitterDirection.x, mEmitterDirection.y, mEmitterDirection.z);
    mEffectNode->setEmitting(mEmitting);
    // The default in mAirVector is not sent: unless setAirVector stored a value before the node
    // existed, the node keeps its own air vector.
    if (mAirVectorSet)
        mEffectNode->setAirVector(mAirVector.x, mAirVector.y, mAirVector.z);

    cGameWorld* gameWorld = getWorld();
    if (gameWorld != nullptr && gameWorld->isEditorWorld())
    {
        cRenderResourceModel marker("engine/models/particle_cube.h3d", 0);
        marker.loadNow();
        // If the marker model can't be loaded, the actor simply has no marker and getRenderNode
        // returns null.
        if (marker.isLoaded())
            mMarkerNode = std::make_unique<cRenderNodeModel>(world, marker);
    }
    placeNodes();
}

void cActorParticle::rebuildNodes()
{
    // Before the actor enters a world there is nothing to rebuild; onAddedToWorld will use the
    // stored names. A rebuild applies the stored direction and air vector, not values that were
    // given to the old node alone.
    if (!mEffectNode)
        return;
    mEffectNode.reset();
    mMarkerNode.reset();
    cGameWorld* world = getWorld();
    createNode(world != nullptr ? world->getRenderWorld() : nullptr);
}

void cActorParticle::setEffectFilename(const char* name)
{
    mEffectFilename = name != nullptr ? name : "";
    rebuildNodes();
}

void cActorParticle::setMaterialFilename(const char* name)
{
    mMaterialFilename = name != nullptr ? name : "";
    rebuildNodes();
}

void cActorParticle::setEmitterDirection(float3 direction)
{
    if (mEffectNode)
        mEffectNode->setEmitterDirection(direction.x, direction.y, direction.z);
    else
        mEmitterDirection = direction;
}

void cActorParticle::setAirVector(float3 air)
{
    if (mEffectNode)
        mEffectNode->setAirVector(air.x, air.y, air.z);
    else
    {
        mAirVector = air;
        mAirVectorSet = true;
    }
}

void cActorParticle::setEmitting(bool emitting)
{
    // Unlike the direction and the air vector, this value is stored even when a node exists, so it
    // survives a rebuild.
    mEmitting = emitting;
    if (mEffectNode)
        mEffectNode->setEmitting(emitting);
}

void cActorParticle::setPosition(const float3& position)
{
    cActor::setPosition(position);
    placeNodes();
}

cRenderNode* cActorParticle::getRenderNode()
{
    return mMarkerNode.get();
}

bool cActorParticle::ownsRenderNode(cRenderNode* node)
{
    // The effect node is not counted as owned here. The null test matters because the marker is
    // null outside editor worlds and would otherwise match a null argument.
    return node != nullptr && node == mMarkerNode.get();
}

void cActorParticle::onAddedToWorld(cGameWorld* world)
{
    cActor::onAddedToWorld(world);
    createNode(world != nullptr ? world->getRenderWorld() : nullptr);
}

void cActorParticle::onRemovedFromWorld()
{
    mEffectNode.reset();
    mMarkerNode.reset();
}

bool cActorParticle::effectFinished(bool active, bool hasParticles, bool& started)
{
    // A new effect that is not yet active gives false, since started is still false. Once it has
    // been active, started stays true; inactive with live particles still gives false, and
    // inactive without particles gives true.
    if (active)
        started = true;
    return started && !active && !hasParticles;
}

void cActorParticle::update(float dt)
{
    if (!mEffectNode)
        return;
    // Advancing comes first, so the test below sees the effect's state after this frame.
    if (mAdvance)
        mEffectNode->advance(dt);
    if (!effectFinished(mEffectNode->isActive(), mEffectNode->hasParticles(), mStarted))
        return;
    // Outside an editor, removeFromWorld only queues the actor, so it is not destroyed inside its
    // own update. With neither case the spent effect stays where it is.
    cGameWorld* world = getWorld();
    if (world != nullptr && world->isEditorWorld())
    {
        // Editors loop the effect.
        onRemovedFromWorld();
        // The hooks are called directly, so the nodes are replaced while the actor stays in the
        // world's list and keeps its state.
        onAddedToWorld(world);
    }
    else if (mRemoveOnFinish)
        removeFromWorld();
}

} // namespace Tesk
