/*
 * Turns placed level nodes into something live in the level's world and takes it away again. A
 * node stores only a template id and a transform; create() looks the template up through the level
 * library and builds a render model or an actor from it. The setters in the header change just the
 * stored transform, so applyTransform() must follow for a live instance to move. A mesh node owns
 * its model, while an actor node only watches an actor that the world owns.
 */
#include "game/levels/cNode.h"

#include "engine/core/cLogger.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cActorMesh.h"
#include "engine/root/cGameWorld.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelLibrary.h"

namespace
{

// Null when the level, its world or the render world is missing, so callers need a single test.
Tesk::cRenderWorld* renderWorldOf(const cLevel* level)
{
    Tesk::cGameWorld* world = level != nullptr ? level->getWorld() : nullptr;
    return world != nullptr ? world->getRenderWorld() : nullptr;
}

// The box holds the minimum corner in 0 to 2 and the maximum in 3 to 5. Corners (-1, 0, 2) and (3,
// 2, 4) give centre (1, 1, 3) and full size (4, 2, 2), not half extents.
void boundsFromBox(const float* box, Tesk::float3& centre, Tesk::float3& size)
{
    centre = Tesk::float3{(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
    size = Tesk::float3{box[3] - box[0], box[4] - box[1], box[5] - box[2]};
}

} // namespace

cNode::cNode(cLevel* level, uint32_t templateId, const Tesk::float3& position, float scale)
    : mPosition(position), mScale(scale), mLevel(level), mTemplateId(templateId)
{}

// Looked up afresh on each call and not cached, so a package reload cannot leave the node with a
// dangling pointer; the result is null once the id is gone.
cNodeTemplate* cNode::getTemplate() const
{
    return getNodeTemplate(mTemplateId);
}

// Defined here because the unique_ptr needs the complete cRenderNodeModel to delete it, and the
// header only declares that class.
cNode_Mesh::~cNode_Mesh() = default;

void cNode_Mesh::create()
{
    if (mModel)
        return;
    // The cast gives null both for a missing template and for one of another kind, so one test
    // below covers both.
    const auto* mesh = dynamic_cast<const cNodeTemplate_Mesh*>(getTemplate());
    Tesk::cRenderWorld* renderWorld = renderWorldOf(mLevel);
    if (mesh == nullptr || mesh->getModelFilename().empty() || renderWorld == nullptr)
        return;
    Tesk::cRenderResourceModel model(mesh->getModelFilename().c_str(), 0);
    model.loadNow();
    if (!model.isLoaded())
        return; // the render root reported the missing file
    mModel = std::make_unique<Tesk::cRenderNodeModel>(renderWorld, model);
    // Must come after mModel is set, as applyTransform() does nothing without a model.
    applyTransform();
}

void cNode_Mesh::destroyInstance()
{
    mModel.reset();
}

void cNode_Mesh::applyTransform()
{
    if (mModel)
        mModel->setTransformComponents(mPosition.x, mPosition.y, mPosition.z, mRotation.x, mRotation.y, mRotation.z,
                                       mRotation.w, mScale, mScale, mScale);
}

bool cNode_Mesh::ownsRenderNode(Tesk::cRenderNode* node) const
{
    // The null test matters: without it a node with no model would claim a null render node.
    return mModel != nullptr && mModel.get() == node;
}

// Without a model both outputs are left untouched, so the caller has to initialise them. The actor
// version below always writes them.
void cNode_Mesh::getWorldBounds(Tesk::float3& centre, Tesk::float3& size) const
{
    if (!mModel)
        return;
    float box[6];
    mModel->getWorldAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    boundsFromBox(box, centre, size);
}

void cNode_Mesh::getLocalBounds(Tesk::float3& centre, Tesk::float3& size) const
{
    if (!mModel)
        return;
    float box[6];
    mModel->getLocalAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
    boundsFromBox(box, centre, size);
}

// Destroying the node drops only the weak handle. An actor still in the world stays there unless
// destroyInstance() was called first.
cNode_Actor::~cNode_Actor() = default;

Tesk::cActor* cNode_Actor::getActor() const
{
    return mActor.get();
}

void cNode_Actor::create()
{
    // The reset path returns before the template is read, so the node's transform and the
    // template's properties are not applied again here.
    if (Tesk::cActor* live = mActor.get())
    {
        live->reset();
        return;
    }
    const auto* actorTemplate = dynamic_cast<const cNodeTemplate_Actor*>(getTemplate());
    Tesk::cGameWorld* world = mLevel != nullptr ? mLevel->getWorld() : nullptr;
    if (actorTemplate == nullptr || world == nullptr)
        return;
    // Held here until the world takes its reference; whatever is refused goes with it.
    Tesk::cSmartPtr<Tesk::cObject> object(Tesk::createObject(actorTemplate->getClassName().c_str()));
    if (!object)
        return;
    auto* actor = dynamic_cast<Tesk::cActor*>(object.get());
    if (actor == nullptr)
    {
        Tesk::logMessage(Tesk::kLogError, "Node template %s: class %s is not an actor",
                         actorTemplate->getName().c_str(), actorTemplate->getClassName().c_str());
        return;
    }
    actor->setPosition(mPosition);
    actor->setOrientation(mRotation);
    actor->setScale(mScale);
    // Properties come after the transform, so one that sets the same value overrides the node's.
    // An unknown name is logged and the rest still apply. All of this happens before the actor
    // enters the world.
    for (const auto& [key, value] : actorTemplate->getProperties())
    {
        if (Tesk::cProperty* property = actor->findProperty(key.c_str()))
            property->fromString(actor, value.c_str());
        else
            Tesk::logMessage(Tesk::kLogError, "Invalid node property name:%s", key.c_str());
    }
    world->addActor(actor);
    mActor = actor;
}

void cNode_Actor::destroyInstance()
{
    if (Tesk::cActor* live = mActor.get())
        live->removeFromWorld();
    // Clearing the handle makes the next create() build a new actor instead of resetting the
    // removed one, even if something else still holds it.
    mActor = nullptr;
}

void cNode_Actor::applyTransform()
{
    if (Tesk::cActor* live = mActor.get())
    {
        live->setPosition(mPosition);
        live->setOrientation(mRotation);
        live->setScale(mScale);
    }
}

bool cNode_Actor::ownsRenderNode(Tesk::cRenderNode* node) const
{
    Tesk::cActor* live = mActor.get();
    return live != nullptr && live->ownsRenderNode(node);
}

// Only mesh actors have real bounds. Any other live actor gets a unit cube at its position, and
// without an actor the cube sits at the origin.
void cNode_Actor::getWorldBounds(Tesk::float3& centre, Tesk::float3& size) const
{
    Tesk::cActor* live = mActor.get();
    if (auto* mesh = dynamic_cast<Tesk::cActorMesh*>(live))
    {
        centre = mesh->getWorldBoundsCenter();
        size = mesh->getWorldBoundsSize();
        return;
    }
    centre = live != nullptr ? live->getPosition() : Tesk::float3{};
    size = Tesk::float3{1.0f, 1.0f, 1.0f};
}

void cNode_Actor::getLocalBounds(Tesk::float3& centre, Tesk::float3& size) const
{
    if (auto* mesh = dynamic_cast<Tesk::cActorMesh*>(mActor.get()))
    {
        centre = mesh->getLocalBoundsCenter();
        size = mesh->getLocalBoundsSize();
        return;
    }
    centre = Tesk::float3{};
    size = Tesk::float3{1.0f, 1.0f, 1.0f};
}
